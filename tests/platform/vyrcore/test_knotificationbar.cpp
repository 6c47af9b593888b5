// The notification area of a view, the lock mark of list rows, mouse
// shortcuts and size-adjusted tool button icons.
#include <gtest/gtest.h>

#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

#include <memory>

#include "support/qtapp.h"
#include "vyrwidgets/basic/knotificationaction.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/panels/knotificationbar.h"
#include "vyrwidgets/panels/ktreeitemdelegate.h"
#include "vyrwidgets/view/kmouseactionsettings.h"
#include "vyrwidgets/view/kmouseshortcut.h"

namespace {

TEST(KNotificationBar, ShowsVisibleActionsByPriorityAndHidesWhenNoneIs)
{
    testsupport::widgetApp();
    QWidget view;
    view.resize(400, 300);
    // The view is the bar's parent and deletes it.
    auto *bar = new KNotificationBar(&view);
    // A child widget counts as visible only when its parents are shown, so without this the later
    // checks for a visible bar could not pass.
    view.show();
    KNotificationAction low(QIcon(), QStringLiteral("Low")), high(QIcon(), QStringLiteral("High"));
    QAction plain(QStringLiteral("Plain"), nullptr);
    low.setPriority(10);
    high.setPriority(100);
    // The actions are hidden before they are added, so the bar starts with nothing to show. High
    // comes last here, so its first place later must come from sorting and not from the order of
    // adding.
    for (QAction *a : {static_cast<QAction *>(&low), &plain, static_cast<QAction *>(&high)}) {
        a->setVisible(false);
        bar->addNotificationAction(a);
    }
    bar->addNotificationAction(&low); // twice is once
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(bar->shownActions().isEmpty());

    QSignalSpy changes(bar, &KNotificationBar::layoutChanged);
    low.setVisible(true);
    plain.setVisible(true);
    EXPECT_TRUE(bar->isVisible());
    // The plain QAction was given no priority and sorts behind Low with its 10.
    EXPECT_EQ(bar->shownActions(), (QList<QAction *>{&low, &plain}));
    high.setVisible(true);
    EXPECT_EQ(bar->shownActions(), (QList<QAction *>{&high, &low, &plain}));
    // Three actions became visible, so three signals are the least; the bar may send more.
    EXPECT_GE(changes.count(), 3);
    // The buttons stand left to right in that order.
    EXPECT_LT(bar->buttonFor(&high)->x(), bar->buttonFor(&low)->x());
    EXPECT_LT(bar->buttonFor(&low)->x(), bar->buttonFor(&plain)->x());

    // A new priority re-sorts; a click on a button triggers its action.
    low.setPriority(200);
    // 200 now beats the 100 of High, which stood first until here.
    EXPECT_EQ(bar->shownActions().first(), &low);
    QSignalSpy triggered(&low, &QAction::triggered);
    QTest::mouseClick(bar->buttonFor(&low), Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);

    for (QAction *a : {static_cast<QAction *>(&low), &plain, static_cast<QAction *>(&high)})
        a->setVisible(false);
    EXPECT_FALSE(bar->isVisible());
}

TEST(KNotificationBar, MarksHighlightedActionsAndForgetsDeletedOnes)
{
    testsupport::widgetApp();
    KNotificationBar bar;
    // Held by pointer so that the action can be deleted while the bar still lists it.
    auto gone = std::make_unique<KNotificationAction>(QIcon(), QStringLiteral("Gone"));
    KNotificationAction loud(QIcon(), QStringLiteral("Loud"));
    loud.setFlag(KNotificationAction::Highlighted);
    bar.addNotificationAction(gone.get());
    bar.addNotificationAction(&loud);
    // The mark is a property on the button, set from the action's flag; the action without the
    // flag reads false.
    EXPECT_TRUE(bar.buttonFor(&loud)->property("highlighted").toBool());
    EXPECT_FALSE(bar.buttonFor(gone.get())->property("highlighted").toBool());
    // QPointer turns null when its object is deleted, so the check below never touches a dead
    // button.
    QPointer<QToolButton> button = bar.buttonFor(gone.get());
    gone.reset();
    // Lets queued events run before the button is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(button.isNull());
    EXPECT_EQ(bar.shownActions(), QList<QAction *>{&loud});
    bar.removeNotificationAction(&loud);
    // A removed action loses its button although the action itself lives on.
    EXPECT_EQ(bar.buttonFor(&loud), nullptr);
    EXPECT_FALSE(bar.isVisibleTo(nullptr));
}

// A list of three rows; the middle one locked, the last without a lock.
struct LockedList {
    // Builds widgets, so the application object must exist first; both tests call widgetApp before
    // making a list.
    LockedList()
    {
        for (int i = 0; i < 3; ++i) {
            auto *item = new QStandardItem(QStringLiteral("row %1").arg(i));
            // Row 0 holds false, row 1 true and row 2 nothing. An unset role gives an invalid
            // QVariant, which is how "no lock" differs from "not locked".
            if (i < 2)
                item->setData(i == 1, kLockRole);
            model.appendRow(item);
        }
        view.setModel(&model);
        view.setHeaderHidden(true);
        view.setItemDelegate(delegate);
        view.resize(240, 200);
        view.show();
        // Row rectangles and the grabbed image are wanted from a window that is really on screen,
        // so the constructor waits for it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Roles from Qt::UserRole up are free for application use, so this one cannot clash with Qt's
    // own.
    static constexpr int kLockRole = Qt::UserRole + 2;
    // The order of these members matters. The view is destroyed before the model it shows, and the
    // delegate's initializer needs the view as its parent, which then deletes it; setItemDelegate
    // takes no ownership.
    QStandardItemModel model;
    QTreeView view;
    KTreeItemDelegate *delegate = new KTreeItemDelegate(kLockRole, &view);
};

TEST(KTreeItemDelegate, HitsTheLockMarkAtTheRowsRightEndOnly)
{
    testsupport::widgetApp();
    LockedList list;
    const QModelIndex first = list.model.index(0, 0), third = list.model.index(2, 0);
    const QRect row = list.view.visualRect(first);
    // lockRect works from a row rectangle alone, so the same call finds the mark's place for every
    // row, even one that has no lock.
    const QRect mark = KTreeItemDelegate::lockRect(row);
    EXPECT_LE(mark.right(), row.right());
    EXPECT_GT(mark.left(), row.center().x());
    EXPECT_TRUE(list.delegate->hitLock(mark.center(), first));
    // Five pixels in from the left end is on the row but well off the mark.
    EXPECT_FALSE(list.delegate->hitLock(QPoint(row.left() + 5, row.center().y()), first));
    // The mark of the first row is not the second's.
    EXPECT_FALSE(list.delegate->hitLock(mark.center(), list.model.index(1, 0)));
    // A row without a lock value has no mark.
    EXPECT_FALSE(list.delegate->hitLock(KTreeItemDelegate::lockRect(list.view.visualRect(third)).center(), third));
    // The position is that of a real mark, so only the invalid index can cause the refusal.
    EXPECT_FALSE(list.delegate->hitLock(mark.center(), QModelIndex()));
}

TEST(KTreeItemDelegate, DrawsAClosedLockOnlyOnLockedRows)
{
    testsupport::widgetApp();
    LockedList list;
    // The viewport is grabbed, not the whole view, because visualRect gives viewport coordinates
    // and the pixels are looked up with them.
    const QImage shot = list.view.viewport()->grab().toImage();
    // Dark pixels of the mark: the open lock is drawn faint, the closed solid.
    auto inked = [&](int row) {
        const QRect mark = KTreeItemDelegate::lockRect(list.view.visualRect(list.model.index(row, 0)));
        int n = 0;
        // The right and bottom of a QRect lie inside it, so both loops include them.
        for (int y = mark.top(); y <= mark.bottom(); ++y)
            for (int x = mark.left(); x <= mark.right(); ++x)
                n += qGray(shot.pixel(x, y)) < 100;
        return n;
    };
    // Only the locked row needs solid ink. Row 0 counts zero because its open lock is too faint
    // for the threshold, row 2 because it has no lock.
    EXPECT_GT(inked(1), 20);
    EXPECT_EQ(inked(0), 0);
    EXPECT_EQ(inked(2), 0);
}

TEST(KMouseShortcut, MatchesClicksAndReadsAsAUserSeesIt)
{
    testsupport::widgetApp();
    // Without a third argument the shortcut is for the left button, as the cases below show.
    const KMouseShortcut plain(KMouseShortcut::Click, Qt::NoModifier);
    const KMouseShortcut ctrl(KMouseShortcut::Click, Qt::ControlModifier);
    const KMouseShortcut right(KMouseShortcut::Click, Qt::ShiftModifier, Qt::RightButton);
    // The modifiers must match exactly, so an extra Shift spoils Ctrl+Click. The keypad modifier
    // is the exception and is ignored.
    struct Case {
        const KMouseShortcut *shortcut;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        bool match;
    } cases[] = {
        {&plain, Qt::LeftButton, Qt::NoModifier, true},
        {&plain, Qt::LeftButton, Qt::KeypadModifier, true},
        {&plain, Qt::LeftButton, Qt::ControlModifier, false},
        {&plain, Qt::RightButton, Qt::NoModifier, false},
        {&ctrl, Qt::LeftButton, Qt::ControlModifier, true},
        {&ctrl, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, false},
        {&right, Qt::RightButton, Qt::ShiftModifier, true},
        {&right, Qt::LeftButton, Qt::ShiftModifier, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.shortcut->clickMatch(c.buttons, c.modifiers), c.match)
            << c.shortcut->toString().toStdString() << " buttons " << int(c.buttons) << " modifiers "
            << int(c.modifiers);
    EXPECT_EQ(plain.toString(), QStringLiteral("Click"));
    EXPECT_EQ(ctrl.toString(), QStringLiteral("Ctrl+Click"));
    EXPECT_EQ(right.toString(), QStringLiteral("Shift+Right Click"));
    // The button and modifiers would fit, but the kind is not Click, so nothing matches.
    EXPECT_FALSE(KMouseShortcut(5, Qt::NoModifier).clickMatch(Qt::LeftButton, Qt::NoModifier));

    KMouseAction action(QStringLiteral("env.setHighlight"), 0, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(action.getShortcut(), plain);
    // The new shortcut must change both the text shown to the user and the clicks that match.
    action.setShortcut(ctrl);
    EXPECT_EQ(action.publicShortcutText(), QStringLiteral("Ctrl+Click"));
    EXPECT_TRUE(action.getShortcut().clickMatch(Qt::LeftButton, Qt::ControlModifier));
}

TEST(KToolButton, SizeAdjustedIconsFollowTheButtonsFont)
{
    testsupport::widgetApp();
    KToolButton button;
    button.setupSizeAdjustedIcons();
    // The expected size is asked from the style for this button, so the test does not depend on
    // one platform's icon size.
    const int base = button.style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, &button);
    EXPECT_EQ(button.iconSize(), QSize(base, base));
    QFont big = QApplication::font();
    // QFontInfo gives the size in pixels even when the font was set in points, where
    // QFont::pixelSize returns -1.
    big.setPixelSize(QFontInfo(QApplication::font()).pixelSize() * 2);
    button.setFont(big);
    // Twice the font size gives twice the icon size, with one pixel left for rounding.
    EXPECT_NEAR(button.iconSize().width(), 2 * base, 1);
    EXPECT_EQ(button.iconSize().width(), button.iconSize().height());
}

} // namespace
