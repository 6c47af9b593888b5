// The setup progress dialog: the operation count from other threads, when
// the dialog opens and closes, and what its bar shows.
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

// Runs one operation of `seconds` on another thread while the GUI thread
// spins; answers when the dialog was first and last seen open, in seconds
// from the operation's start (negative: never).
struct Seen {
    double opened = -1, closed = -1;
    int value = -1;
    QString label;
};

Seen runOperation(double seconds, float progress)
{
    testsupport::widgetApp();
    KSetupProgressDialog progressDialog(nullptr, new FixedObserver(progress), 500);
    Seen seen;
    const double start = vyr_get_time();
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const double t = vyr_get_time() - start;
        if (progressDialog.isShowing()) {
            if (seen.opened < 0)
                seen.opened = t;
            seen.value = progressDialog.dialog()->value();
            seen.label = progressDialog.dialog()->labelText();
        } else if (seen.opened >= 0 && seen.closed < 0) {
            seen.closed = t;
        }
    });
    watch.start();
    std::thread operation([&] {
        progressDialog.begin();
        vyr_sleep(uint32_t(seconds * 1000));
        progressDialog.end();
    });
    // The dialog's modal run nests inside this wait. A busy machine may
    // close it late: wait for that rather than fail on the clock.
    QTest::qWait(int(seconds * 1000) + 1500);
    (void)QTest::qWaitFor([&] { return seen.opened < 0 || seen.closed >= 0; }, 30000);
    operation.join();
    return seen;
}

} // namespace

TEST(SetupProgressDialog, ShortOperationsNeverShowADialog)
{
    const Seen seen = runOperation(0.3, 0.5f);
    EXPECT_LT(seen.opened, 0);
}

TEST(SetupProgressDialog, LongOperationOpensAfterHalfASecondAndClosesAfterTheDelay)
{
    // Long enough that a busy machine still shows the dialog while it runs.
    // Lower bounds are the behaviour; upper ones only say "while it ran" and
    // "soon after", loosely, since the watching timer may be served late.
    const Seen seen = runOperation(4.0, 0.125f);
    ASSERT_GE(seen.opened, 0.5);
    EXPECT_LT(seen.opened, 4.0);
    ASSERT_GE(seen.closed, 4.0 + 0.45);
    EXPECT_LT(seen.closed, 4.0 + 10.0);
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
