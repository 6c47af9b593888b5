// The setup progress dialog: the operation count from other threads, when
// the dialog opens and closes, and what its bar shows. Its clock and timers
// are driven by hand, so no rule depends on how busy the machine is.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QProgressDialog>

#include <atomic>
#include <thread>

#include "support/qtapp.h"
#include "viewer/dialogs/ksetupprogressdialog.h"
#include "vyrrender/core/vyrrender.h"

namespace {

struct FixedObserver : KSetupProgressDialog::Observer {
    explicit FixedObserver(float value) : value(value) {}
    bool canShow() override { return true; }
    float progress() override { return value; }
    const char *modeText() override { return "Building"; }
    float value;
};

// The dialog's clock, set by hand.
struct FakeClock {
    std::atomic<double> now{100.0};
    KSetupProgressDialog::Clock clock()
    {
        return [this] { return now.load(); };
    }
};

// Runs the timer's connections as its expiry would; a single-shot one stops.
void fire(KSetupProgressDialog &progressDialog, const char *name)
{
    auto *timer = progressDialog.findChild<QTimer *>(QLatin1String(name));
    ASSERT_TRUE(timer) << name;
    if (timer->isSingleShot())
        timer->stop();
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout")) << name;
}

// The close timer runs, with the delay the dialog was made with.
bool closeTimerRuns(KSetupProgressDialog &progressDialog, int delayMs)
{
    auto *timer = progressDialog.findChild<QTimer *>(QStringLiteral("closeTimer"));
    return timer && timer->isActive() && timer->interval() == delayMs;
}

// The engine announces its operations from the thread that runs them.
template <class Call>
void onOtherThread(Call call)
{
    std::thread(call).join();
}

// What the dialog showed during its modal run.
struct Seen {
    bool opened = false;
    bool closing = false;
    bool stayedWhileClosing = false;
    int value = -1;
    QString label;
};

} // namespace

TEST(SetupProgressDialog, ShortOperationsNeverShowADialog)
{
    testsupport::widgetApp();
    FakeClock clock;
    KSetupProgressDialog progressDialog(nullptr, new FixedObserver(0.5f), 500);
    progressDialog.setClock(clock.clock());
    bool opened = false;
    // A dialog opened by mistake would hold the test in its modal run.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (progressDialog.isShowing()) {
            opened = true;
            progressDialog.dialog()->reject();
        }
    });
    watch.start();
    progressDialog.begin();
    for (double elapsed : {0.3, 0.5}) {
        clock.now = 100.0 + elapsed;
        fire(progressDialog, "checkTimer");
        EXPECT_FALSE(opened) << elapsed;
    }
    progressDialog.end();
    clock.now = 200.0;
    fire(progressDialog, "checkTimer");
    EXPECT_FALSE(opened);
    EXPECT_FALSE(progressDialog.dialog());
}

TEST(SetupProgressDialog, LongOperationOpensAfterHalfASecondAndClosesAfterTheDelay)
{
    testsupport::widgetApp();
    FakeClock clock;
    KSetupProgressDialog progressDialog(nullptr, new FixedObserver(0.125f), 500);
    progressDialog.setClock(clock.clock());
    onOtherThread([&] { progressDialog.begin(); });
    clock.now = 100.5;
    fire(progressDialog, "checkTimer");
    EXPECT_FALSE(progressDialog.dialog());

    // The dialog's modal run nests in the check that opens it; this runs
    // inside that run, once the dialog shows.
    Seen seen;
    QTimer script;
    script.setInterval(0);
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!progressDialog.isShowing())
            return;
        script.stop();
        seen.opened = true;
        fire(progressDialog, "updateTimer");
        seen.value = progressDialog.dialog()->value();
        seen.label = progressDialog.dialog()->labelText();
        // The operation ends; the dialog stays until the close delay is out.
        onOtherThread([&] { progressDialog.end(); });
        fire(progressDialog, "checkTimer");
        seen.closing = closeTimerRuns(progressDialog, 500);
        fire(progressDialog, "checkTimer");
        seen.stayedWhileClosing = progressDialog.isShowing() && closeTimerRuns(progressDialog, 500);
        fire(progressDialog, "closeTimer");
        // Ends the run should the close not have.
        if (progressDialog.isShowing())
            progressDialog.dialog()->reject();
    });
    script.start();
    clock.now = 100.6;
    fire(progressDialog, "checkTimer");
    script.stop();

    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(seen.closing);
    EXPECT_TRUE(seen.stayedWhileClosing);
    EXPECT_FALSE(progressDialog.isShowing());
    EXPECT_EQ(seen.value, 13);
    EXPECT_EQ(seen.label, QStringLiteral("Building"));
}

TEST(SetupProgressDialog, CountsNestedOperationsAndIgnoresUnbalancedEnds)
{
    testsupport::widgetApp();
    KSetupProgressDialog progressDialog(nullptr, new FixedObserver(0), 500);
    EXPECT_TRUE(progressDialog.end()) << "an end without a begin";
    EXPECT_TRUE(progressDialog.begin());
    EXPECT_FALSE(progressDialog.begin()) << "nested";
    EXPECT_FALSE(progressDialog.end());
    EXPECT_TRUE(progressDialog.end());
    progressDialog.setDisabled(true);
    EXPECT_FALSE(progressDialog.begin());
    EXPECT_TRUE(progressDialog.end());
    progressDialog.setDisabled(false);
    EXPECT_TRUE(progressDialog.begin()) << "enabling starts from no open operation";
}

TEST(SetupProgressDialog, ProgressShowsAsWholePercent)
{
    const std::pair<float, int> cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.125f, 13}, {0.994f, 99},
                                           {0.996f, 100}, {1.0f, 100}, {3.0f, 100}};
    for (const auto &c : cases)
        EXPECT_EQ(KSetupProgressDialog::percent(c.first), c.second) << c.first;
}
