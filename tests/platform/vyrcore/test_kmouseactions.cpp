// The widget library's mouse-action table and adaptive timer.
#include <gtest/gtest.h>

#include "support/qtapp.h"
#include "vyrwidgets/view/kadaptivetimer.h"
#include "vyrwidgets/view/kmouseactionsettings.h"

TEST(MouseActions, DefaultBindingsNavigate)
{
    KMouseActionSettings table;
    struct Case {
        int kind;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        // Slot in the table. The checks compare pointers, so findAction must return the table's
        // own entry and not a copy.
        int position;
    };
    // Wheel actions are looked up with no button; only the modifiers tell them apart.
    const Case cases[] = {
        {KMouseAction::Drag, Qt::LeftButton, Qt::NoModifier, 0},
        {KMouseAction::Drag, Qt::MiddleButton, Qt::NoModifier, 1},
        {KMouseAction::Drag, Qt::LeftButton, Qt::ShiftModifier, 2},
        {KMouseAction::Drag, Qt::RightButton, Qt::NoModifier, 3},
        {KMouseAction::Wheel, Qt::NoButton, Qt::NoModifier, 4},
        {KMouseAction::Drag, Qt::LeftButton, Qt::AltModifier, 5},
        {KMouseAction::Wheel, Qt::NoButton, Qt::ControlModifier, 8},
        {KMouseAction::Wheel, Qt::NoButton, Qt::ShiftModifier, 9},
        {KMouseAction::Drag, Qt::LeftButton, Qt::ControlModifier, 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(table.findAction(c.kind, c.buttons, c.modifiers), table.action(c.position)) << c.position;
    EXPECT_EQ(table.findAction(KMouseAction::Wheel, Qt::NoButton, Qt::AltModifier), nullptr);
    EXPECT_EQ(table.action(6), nullptr);
    EXPECT_EQ(table.action(11), nullptr);
    // The entry stays in its slot, but the lookup passes over it, so the right drag that matched
    // above now finds nothing.
    table.action(3)->enabled = false;
    EXPECT_EQ(table.findAction(KMouseAction::Drag, Qt::RightButton, Qt::NoModifier), nullptr);
}

TEST(MouseActions, TheDefaultLeftActionStandsInForTheUsersBinding)
{
    KMouseActionSettings table;
    // Slot 1 is the middle-button drag. While it stands in, a plain left drag finds it, and slot 0
    // is still reported as the user's own binding.
    table.setDefaultLeftMouseAction(table.action(1));
    EXPECT_EQ(table.findAction(KMouseAction::Drag, Qt::LeftButton, Qt::NoModifier), table.action(1));
    EXPECT_EQ(table.getSettingsNonDefaultLeftMouseAction(), table.action(0));
    // Only the unmodified left button is replaced; Shift with left keeps its action.
    EXPECT_EQ(table.findAction(KMouseAction::Drag, Qt::LeftButton, Qt::ShiftModifier), table.action(2));
    // Null ends the replacement and brings slot 0 back.
    table.setDefaultLeftMouseAction(nullptr);
    EXPECT_EQ(table.findAction(KMouseAction::Drag, Qt::LeftButton, Qt::NoModifier), table.action(0));
}

TEST(AdaptiveTimer, ReportsChangedIntervalsWithinItsLimit)
{
    testsupport::widgetApp();
    KAdaptiveTimer timer(512);
    EXPECT_TRUE(timer.setNewInterval(20));
    EXPECT_FALSE(timer.setNewInterval(20));
    EXPECT_TRUE(timer.setNewInterval(10));
    EXPECT_EQ(timer.interval(), 10);
    // 5000 is cut to the limit of 512, which differs from the current 10, so a change is reported.
    EXPECT_TRUE(timer.setNewInterval(5000));
    EXPECT_EQ(timer.interval(), 512);
    // 600 is cut to 512 as well, which is already set, so the answer is false.
    EXPECT_FALSE(timer.setNewInterval(600));
}
