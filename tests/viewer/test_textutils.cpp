// Text formatting, file-name and address checks, and window placement on
// the offscreen platform's screen.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "support/qtapp.h"
#include "viewer/app/textutils.h"
#include "viewer/app/windowplacement.h"

namespace {

using namespace viewer;

// Checks pure text helpers against fixed values, then the placing of real widgets on the primary
// screen. The text tests need no application object, while the placement test creates one first
// and derives its rectangles from the screen's available area, so it does not depend on a
// particular resolution. Null and out-of-range arguments are expected to be refused or corrected.
TEST(TextUtils, RatesSizesAndDurations)
{
    // The plain byte unit has an extra space, which gives it the same width as " KB/s".
    EXPECT_EQ(formatRate(512.f, 2), QStringLiteral("512.00  B/s"));
    // A rate of exactly 1024 still counts as bytes, whereas formatSize below already moves to MB
    // at exactly 1048576.
    EXPECT_EQ(formatRate(1024.f, 0), QStringLiteral("1024  B/s"));
    EXPECT_EQ(formatRate(1536.f, 1), QStringLiteral("1.5 KB/s"));
    EXPECT_EQ(formatRate(3.f * 1024 * 1024, 0), QStringLiteral("3 MB/s"));
    // 1e30 is far above 1024 EB, yet the unit stops at EB and the number grows instead.
    EXPECT_TRUE(formatRate(1e30f, 0).endsWith(QStringLiteral(" EB/s")));

    EXPECT_EQ(formatSize(1023, 0), QStringLiteral("1023 B"));
    EXPECT_EQ(formatSize(1048576, 2), QStringLiteral("1.00 MB"));
    EXPECT_EQ(formatSize(1536, 1), QStringLiteral("1.5 KB"));
    // The ll suffix makes the product 64-bit; 3221225472 does not fit a 32-bit int.
    EXPECT_EQ(formatSize(3ll * 1024 * 1024 * 1024, 0), QStringLiteral("3 GB"));

    // 3723004 ms is 1 h, 2 m, 3 s and 4 ms. Compact keeps the first two parts, here "1h 2m".
    // Milliseconds appear when asked for, even as zero, and also when nothing larger exists, as
    // with 999 or 0. A zero part in between is dropped, so 60000 gives "1m 0ms" without seconds.
    struct {
        qint64 ms;
        bool showMs, compact;
        const char *text;
    } const durations[] = {
        {0, false, false, "0ms"},          {3723004, false, false, "1h 2m 3s"}, {3723004, true, false, "1h 2m 3s 4ms"},
        {3723004, false, true, "1h 2m"},   {3004, false, true, "3s"},           {999, false, false, "999ms"},
        {60000, true, false, "1m 0ms"},
    };
    for (const auto &d : durations)
        EXPECT_EQ(formatDuration(d.ms, d.showMs, d.compact), QString::fromLatin1(d.text)) << d.ms;
}

TEST(TextUtils, UtcOffsetAndShift)
{
    // Starts as true, so the first call must actively write false. The sign travels in this flag
    // because a QTime cannot be negative: an offset of -5 hours is 05:00 with the flag set.
    bool negative = true;
    const QDateTime utcMidnight(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(utcOffsetAt(utcMidnight, negative), QTime(0, 0));
    EXPECT_FALSE(negative);
    const QDateTime behind(QDate(2026, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, -5 * 3600);
    EXPECT_EQ(utcOffsetAt(behind, negative), QTime(5, 0));
    EXPECT_TRUE(negative);
    const QDateTime ahead(QDate(2026, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, 5 * 3600 + 1800);
    EXPECT_EQ(utcOffsetAt(ahead, negative), QTime(5, 30));
    EXPECT_FALSE(negative);
    // The result depends on the machine's time zone, so the call is made without a check.
    utcOffset(negative);

    const QDateTime start(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    // The flag true subtracts: 10:00 minus 2:30 is 7:30. The result is marked as local time
    // although the start was UTC.
    const QDateTime shifted = shiftByOffset(start, QTime(2, 30), true);
    EXPECT_EQ(shifted.time(), QTime(7, 30));
    EXPECT_EQ(shifted.timeSpec(), Qt::LocalTime);
}

TEST(TextUtils, NamesAndAddresses)
{
    // Both slashes are accepted, so a relative path passes, not just a bare name.
    EXPECT_TRUE(isValidFileName(QStringLiteral("a/b\\c.png")));
    for (const char *bad : {"a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b"})
        EXPECT_FALSE(isValidFileName(QString::fromLatin1(bad))) << bad;
    // Each refused character becomes one underscore without merging: two spaces give two, ":"
    // gives one, and "?" plus the tab give two.
    EXPECT_EQ(sanitizeFileName(QStringLiteral("a  b:c?\td")), QStringLiteral("a__b_c__d"));
    // The address may stand anywhere in the text, but its domain needs a dot, so "a@b" fails.
    EXPECT_TRUE(looksLikeEmailAddress(QStringLiteral("mail me at a.b@example.org please")));
    EXPECT_FALSE(looksLikeEmailAddress(QStringLiteral("a@b")));
    EXPECT_EQ(stripIpv4MappedPrefix(QStringLiteral("::FFFF:10.0.0.1")), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(stripIpv4MappedPrefix(QStringLiteral("10.0.0.1")), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(translate("Open", "NoSuchContext"), QStringLiteral("Open"));
    // Halves round upwards: 1.5 becomes 2 and 2.5 becomes 3, while -1.5 in the next line becomes
    // -1.
    EXPECT_EQ(unscaledSize(QSize(3, 5), 2.0), QSize(2, 3));
    EXPECT_EQ(unscaledSize(QSize(-3, 10), 2.0), QSize(-1, 5));
}

TEST(WindowPlacement, WindowsStayOnTheScreens)
{
    testsupport::widgetApp();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();

    EXPECT_EQ(screenAt(area.center()), screen);
    EXPECT_EQ(screenAt(area.bottomRight() + QPoint(50, 50)), nullptr);
    // QRect::right() is the last column inside, so a rectangle starting at right - 99 has exactly
    // 100 of its 200 columns visible.
    EXPECT_EQ(visibleSizeOnScreens(QRect(area.right() - 99, area.top() + 50, 200, 100)), QSize(100, 100));

    QWidget w;
    const QRect inside(area.left() + 50, area.top() + 50, 200, 150);
    EXPECT_TRUE(placeOnScreen(&w, inside));
    EXPECT_EQ(w.geometry(), inside);
    // The title strip above every screen, less than half the width visible.
    EXPECT_FALSE(placeOnScreen(&w, QRect(area.left() + 50, area.top() - 5, 200, 150)));
    // Just 51 of the 300 columns are on the screen, less than the 150 that half the width would
    // need.
    EXPECT_FALSE(placeOnScreen(&w, QRect(area.right() - 50, area.top() + 50, 300, 150)));
    EXPECT_FALSE(placeOnScreen(&w, QRect()));
    EXPECT_FALSE(placeOnScreen(nullptr, inside));

    collapseGeometry(&w);
    EXPECT_EQ(w.size(), QSize(0, 0));

    QWidget parent;
    parent.setGeometry(area.left() + 100, area.top() + 100, 400, 300);
    // Qt::Window makes the child a top-level window despite its parent, so its position is in
    // screen coordinates.
    QWidget child(&parent, Qt::Window);
    child.resize(200, 100);
    centerOnParent(&child, &parent);
    // Centred: 100 + (400 - 200) / 2 = 200 across and 100 + (300 - 100) / 2 = 200 down, both from
    // the area's corner.
    EXPECT_EQ(child.pos(), QPoint(area.left() + 200, area.top() + 200));

    // Near the edge the child would leave the area: centred in it instead.
    parent.setGeometry(area.right() - 50, area.top() + 10, 100, 100);
    QWidget wide(&parent, Qt::Window);
    wide.resize(300, 200);
    centerOnParent(&wide, &parent);
    EXPECT_TRUE(area.contains(wide.frameGeometry().topLeft()));
    EXPECT_TRUE(area.contains(QRect(wide.pos(), wide.size())));

    QWidget lonely;
    // Wider than the area by 500, so the window has to be shrunk and start at the left edge.
    lonely.resize(area.width() + 500, 100);
    centerOnScreen(&lonely, nullptr);
    EXPECT_LE(lonely.width(), area.width());
    EXPECT_EQ(lonely.pos().x(), area.left());

    QLabel bold(QStringLiteral("bold"));
    setBoldFont(&bold);
    EXPECT_EQ(bold.font().weight(), 75);
}

} // namespace
