// Under ThreadSanitizer, with the project's suppressions: a race of ours
// must be reported even when it runs on oneTBB's worker threads, or in a
// widget's event handler, where the frames of libraries whose own calls are
// passed over stand below ours. Each race runs in a child process of this
// program, which reports it and fails; the test reads its report.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

// oneTBB before Qt: Qt's emit macro breaks its headers.
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include "support/qtapp.h"
#include "support/testsupport.h"

extern char **environ;

namespace {

constexpr const char *kChildVariable = "VYR_TSAN_RACE_CHILD";

// Two iterations that meet on two threads, then both write one plain int.
// The meeting uses relaxed atomics only, which order nothing.
int raceInsideParallelFor()
{
    int shared = 0;
    std::atomic<int> entered{0};
    tbb::task_arena arena(2);
    arena.execute([&] {
        tbb::parallel_for(0, 2, [&](int) {
            entered.fetch_add(1, std::memory_order_relaxed);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (entered.load(std::memory_order_relaxed) < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            shared = shared + 1;
        });
    });
    return shared;
}

// A widget's event handler and a plain thread that both write one int: the
// handler runs below QApplication::notify(), in QtWidgets' frames.
class RacingWidget : public QWidget {
public:
    int shared = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QWidget::event(e);
        shared = shared + 1;
        return true;
    }
};

int raceInsideWidgetEvent()
{
    testsupport::widgetApp();
    RacingWidget widget;
    std::thread other([&] { widget.shared = widget.shared + 1; });
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&widget, &e);
    other.join();
    return widget.shared;
}

// Disabled: it runs only in the child that ARaceOfOursIsReported starts.
TEST(TsanSuppressions, DISABLED_RaceChild)
{
    const char *kind = std::getenv(kChildVariable);
    ASSERT_NE(kind, nullptr) << "runs in the child that ARaceOfOursIsReported starts";
    EXPECT_GT(std::string(kind) == "widget" ? raceInsideWidgetEvent() : raceInsideParallelFor(), 0);
}

struct Race {
    const char *kind;
    const char *function;
};

void PrintTo(const Race &race, std::ostream *out) { *out << race.kind; }

class ARaceOfOursIsReported : public testing::TestWithParam<Race> {};

TEST_P(ARaceOfOursIsReported, UnderTheSuppressions)
{
    const Race race = GetParam();
    testsupport::TempDir dir;
    const std::string log = dir.file("child.log");
    const std::string options = std::string("TSAN_OPTIONS=suppressions=") + VYR_TSAN_SUPPRESSIONS +
                                " exitcode=66 halt_on_error=0 log_path=" + log;
    std::string child = std::string(kChildVariable) + "=" + race.kind;
    std::vector<char *> env;
    for (char **e = environ; *e; ++e)
        if (std::string(*e).rfind("TSAN_OPTIONS=", 0) != 0)
            env.push_back(*e);
    env.push_back(const_cast<char *>(options.c_str()));
    env.push_back(child.data());
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=TsanSuppressions.DISABLED_RaceChild";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char *argv[] = {const_cast<char *>("/proc/self/exe"), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()), 0);

    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the child did not end";
    }
    // log_path gets the child's pid appended.
    std::ifstream in(log + "." + std::to_string(pid));
    std::stringstream report;
    report << in.rdbuf();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 66) << report.str();
    EXPECT_NE(report.str().find("WARNING: ThreadSanitizer: data race"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find(race.function), std::string::npos) << report.str();
}

INSTANTIATE_TEST_SUITE_P(TsanSuppressions, ARaceOfOursIsReported,
                         testing::Values(Race{"tbb", "raceInsideParallelFor"},
                                         Race{"widget", "raceInsideWidgetEvent"}),
                         [](const testing::TestParamInfo<Race> &info) { return std::string(info.param.kind); });

} // namespace
