// The tab widget whose tabs share its width, the integer slider's steps and
// the shortcut registration of an action.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>

#include "support/qtapp.h"
#include "vyrwidgets/basic/kaction.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/panels/ktabwidgets.h"

namespace {

// The titles differ widely in length on purpose: the tabs must ignore that and split the width
// evenly.
TEST(EqualSizeTabs, TabsShareTheWidgetWidthLessItsMargins)
{
    testsupport::widgetApp();
    KDecoratedTabWidget<KEqualSizeTabBar> tabs;
    tabs.setContentsMargins(5, 0, 7, 0);
    for (const char *t : {"Properties", "Textures", "A much longer third title"})
        tabs.addTab(new QLabel, QLatin1String(t));
    tabs.resize(614, 300);
    tabs.show();
    QApplication::processEvents();
    EXPECT_EQ(tabs.decoratedTabBar()->tabWidgetWidth(), 614 - 5 - 7 - 2);
    // The 14 is both margins plus the 2 pixels the widget keeps back: 614 - 14 = 600, so each tab
    // gets 200. After the second resize it is 300 / 3 = 100.
    const int each = (614 - 14) / 3;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tabs.tabBar()->tabRect(i).width(), each) << i;
    tabs.resize(314, 300);
    QApplication::processEvents();
    EXPECT_EQ(tabs.tabBar()->tabRect(2).width(), (314 - 14) / 3);
}

TEST(IntegerSliderSteps, StepsStayInTheRangeAndSignalOnlyChanges)
{
    testsupport::widgetApp();
    int value = 32;
    // The slider works on the caller's variable through this pointer, so each step shows up in
    // value as well as in position().
    KIntegerSlider slider(nullptr, 16, 128, &value);
    slider.setSingleStep(16);
    QSignalSpy updated(&slider, &KIntegerSlider::valueUpdated);
    const struct {
        bool up;
        int times;
        int value;
        // The emitted counts are running totals, since the spy is never cleared. From 48, five of
        // the six steps reach 128 and signal, the sixth is held at the limit: 1 + 5 = 6. Going
        // down, seven of eight steps reach 16: 6 + 7 = 13.
        int emitted;
    } steps[] = {{true, 1, 48, 1}, {true, 6, 128, 6}, {true, 1, 128, 6}, {false, 8, 16, 13}, {false, 1, 16, 13}};
    for (const auto &s : steps) {
        for (int i = 0; i < s.times; ++i)
            s.up ? slider.singleStepIncrease() : slider.singleStepDecrease();
        EXPECT_EQ(value, s.value);
        EXPECT_EQ(slider.position(), s.value);
        EXPECT_EQ(updated.count(), s.emitted);
    }
    // Writing the variable alone does not tell the slider; updateValue() makes it read the new
    // number.
    value = 64;
    slider.updateValue();
    EXPECT_EQ(slider.position(), 64);
    EXPECT_EQ(updated.count(), 13) << "a programmatic set is silent";
}

TEST(ActionRegistration, KeepsTheIdAndTheDefaultKeys)
{
    testsupport::widgetApp();
    QObject owner;
    QAction action(QStringLiteral("Cut"), nullptr);
    action.setShortcut(QKeySequence::Cut);
    // The owner deletes the registered object as its QObject parent, so the test must not delete
    // it.
    auto *registered = new KAction(QStringLiteral("gen.aCut"), &action, &owner);
    EXPECT_EQ(registered->shortcutId(), QStringLiteral("gen.aCut"));
    EXPECT_EQ(registered->defaultShortcut(), QKeySequence(QKeySequence::Cut));
    EXPECT_EQ(action.property("shortcutId").toString(), QStringLiteral("gen.aCut"));
    EXPECT_EQ(registered->parent(), &owner);
}

} // namespace
