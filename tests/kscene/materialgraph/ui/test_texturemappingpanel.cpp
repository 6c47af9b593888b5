// The texture mapping panel over the real-time view: the rows each kind of
// move controller allows, the Position button switching click positioning
// and the translation handles, the fit and centre controls reaching the
// controller (and nothing without one), and the view's pick action switched
// off while the panel shows and put back as it was when it hides.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "kscene/materialgraph/ui/mapping/ktexturemappingctrl.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/view/kmouseactionsettings.h"
#include "support/qtapp.h"

using namespace vyrMaterialGraph;

namespace {

// Stands in for a real controller: it records the axes and the centre it is given, so a test can
// read back what the panel's buttons sent, and it ignores the other callbacks.
class StubController : public KMoveController {
public:
    // The flags are set in the body, after the base constructor has run, so the tests show the
    // panel only once the controller is complete.
    StubController(std::shared_ptr<KManipulator> m, const std::vector<int> &bits) : KMoveController(std::move(m), nullptr)
    {
        for (int bit : bits)
            setFlag(bit, true);
    }
    void fitToAxis(int axis) override { fits.push_back(axis); }
    void setCenterOn(int mode) override { center = mode; }
    int centerOn() const override { return center; }
    void syncManipulator() override {}
    void accept() override {}
    void cancel() override {}
    void manipulatorMoved() override {}
    std::vector<int> fits;
    // Starts at 2, which is why the rows test expects centre button 2 to be checked before
    // anything is clicked.
    int center = 2;
};

// Builds a new panel and manipulator for each test. The panel is held by a raw pointer and goes
// away through the manipulator, so a test must not delete it itself.
class TextureMappingPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        panel = new KTextureMappingCtrl;
        manipulator = std::make_shared<KManipulator>(panel);
        panel->setManipulator(manipulator);
    }
    void TearDown() override
    {
        // Controllers are locals of the test bodies and are gone by now, so this drops the
        // fixture's own hold on the manipulator. No event loop runs between tests, hence the
        // deferred deletes are flushed by hand below.
        manipulator.reset();
        // The manipulator hands its panel to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The settings are one instance shared by all tests. They are reset last because deleting
        // a shown panel still writes to its mouse action.
        KMouseActionSettings::instance()->reset();
    }
    // Asks whether the widget would appear if its parent did, so a row hidden further up does not
    // affect the answer.
    static bool shown(QWidget *w) { return w->isVisibleTo(w->parentWidget()); }

    KTextureMappingCtrl *panel = nullptr;
    std::shared_ptr<KManipulator> manipulator;
};

TEST_F(TextureMappingPanel, ShowsTheRowsTheControllersOptionsAllow)
{
    using C = KMoveController;
    // The bits go to the controller as flags; the bools are the visibility expected from them. One
    // bool, axis, covers the axis row, the visibility row and the rotate hint.
    struct Case {
        const char *kind;
        std::vector<int> bits;
        bool axis, fit, position, clickHint, center, legacy;
    };
    // Clicking to position gives the button when handles are used too, as in the first and last
    // cases, and only the hint when it stands alone, as in the second.
    const Case cases[] = {
        {"2D mapping", {C::UsesHandles, C::FitsToAxis, C::PositionsByClick, C::ChoosesCenter}, true, true, true, false,
         true, false},
        {"click only", {C::PositionsByClick}, false, false, false, true, false, false},
        // The legacy radio is made visible inside a hidden row.
        {"3D legacy", {C::UsesHandles, C::PositionsByClick, C::OffersLegacyCenter}, true, false, true, false, false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Lives for one pass of the loop, so each case registers a fresh controller and the last
        // one is gone before the null check after the loop.
        StubController controller(manipulator, c.bits);
        ASSERT_EQ(panel->controller(), &controller) << "the controller registers itself";
        panel->show();
        EXPECT_EQ(shown(panel->axisRow()), c.axis);
        EXPECT_EQ(shown(panel->visibilityRow()), c.axis);
        EXPECT_EQ(shown(panel->rotateHint()), c.axis);
        EXPECT_EQ(shown(panel->fitRow()), c.fit);
        EXPECT_EQ(shown(panel->positionButton()), c.position);
        EXPECT_EQ(shown(panel->clickHint()), c.clickHint);
        EXPECT_EQ(shown(panel->centerRow()), c.center);
        // Measured against the centre row itself, so the last case can expect true here while the
        // row is hidden.
        EXPECT_EQ(panel->centerButton(0)->isVisibleTo(panel->centerRow()), c.legacy);
        EXPECT_TRUE(panel->centerButton(2)->isChecked()) << "the controller's centre is checked";
        panel->hide();
    }
    EXPECT_EQ(panel->controller(), nullptr) << "a deleted controller leaves the panel";
    EXPECT_EQ(panel->rotateHint()->text(), QStringLiteral("Hold shift to rotate in 15\u00B0 increments"));
}

TEST_F(TextureMappingPanel, PositionSwitchesClickPlacementAndTheTranslationHandles)
{
    using C = KMoveController;
    StubController controller(manipulator, {C::UsesHandles, C::FitsToAxis, C::PositionsByClick, C::ChoosesCenter});
    panel->show();
    ASSERT_TRUE(panel->isTranslationChecked());
    // The first click turns click positioning on and hides only the translation handles; the
    // second one below undoes both, with rotation untouched throughout.
    QTest::mouseClick(panel->positionButton(), Qt::LeftButton);
    EXPECT_TRUE(controller.mode());
    EXPECT_FALSE(manipulator->isTranslationVisible());
    EXPECT_TRUE(manipulator->isRotationVisible());
    EXPECT_FALSE(panel->isTranslationChecked());
    EXPECT_TRUE(panel->isRotationChecked());
    QTest::mouseClick(panel->positionButton(), Qt::LeftButton);
    EXPECT_FALSE(controller.mode());
    EXPECT_TRUE(manipulator->isTranslationVisible());
    EXPECT_TRUE(panel->isTranslationChecked());
    EXPECT_TRUE(panel->isRotationChecked());

    // The controller's own mode comes back on the next show.
    panel->hide();
    // Set while the panel is hidden, so the button can only pick the mode up from the controller
    // when shown.
    controller.setMode(true);
    panel->show();
    EXPECT_TRUE(panel->positionButton()->isChecked());
    EXPECT_FALSE(manipulator->isTranslationVisible());
}

TEST_F(TextureMappingPanel, FitAndCentreReachTheControllerAndNothingWithoutOne)
{
    using C = KMoveController;
    {
        StubController controller(manipulator, {C::UsesHandles, C::FitsToAxis, C::PositionsByClick, C::ChoosesCenter});
        panel->show();
        // The axes are clicked out of order, so the recorded list shows that each button passes
        // its own index and not a running count.
        for (int axis : {2, 0, 1})
            QTest::mouseClick(panel->fitButton(axis), Qt::LeftButton);
        EXPECT_EQ(controller.fits, (std::vector<int>{2, 0, 1}));
        QTest::mouseClick(panel->centerButton(1), Qt::LeftButton);
        EXPECT_EQ(controller.center, 1);
        panel->hide();
    }
    ASSERT_EQ(panel->controller(), nullptr);
    panel->show();
    // With no controller, the fit and centre clicks only have to be survived; the Position click
    // is also checked for its effect on the handles.
    QTest::mouseClick(panel->fitButton(0), Qt::LeftButton);
    QTest::mouseClick(panel->centerButton(2), Qt::LeftButton);
    QTest::mouseClick(panel->positionButton(), Qt::LeftButton);
    EXPECT_TRUE(manipulator->isTranslationVisible()) << "Position without a controller leaves the handles";
}

TEST_F(TextureMappingPanel, ThePickActionIsOffWhileShownAndReturnsAsItWas)
{
    KMouseActionSettings *settings = KMouseActionSettings::instance();
    KMouseAction *pick = settings->actionNamed(KTextureMappingCtrl::suspendedMouseAction());
    ASSERT_NE(pick, nullptr);
    ASSERT_TRUE(pick->enabled);
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Confirms that Ctrl and a left drag find this action first, so the null result after the show
    // comes from its being disabled.
    ASSERT_EQ(settings->findAction(KMouseAction::Drag, Qt::LeftButton, ctrl), pick);
    panel->show();
    EXPECT_FALSE(pick->enabled);
    EXPECT_EQ(settings->findAction(KMouseAction::Drag, Qt::LeftButton, ctrl), nullptr);
    EXPECT_TRUE(settings->actionNamed(QStringLiteral("Tumble"))->enabled) << "only that action";
    panel->hide();
    EXPECT_TRUE(pick->enabled);

    // Off before: the panel's hide does not switch it on.
    pick->enabled = false;
    panel->show();
    panel->hide();
    EXPECT_FALSE(pick->enabled);
    // Switched back on first, since a panel that restores the earlier state would otherwise
    // rightly leave it off.
    pick->enabled = true;

    // A panel deleted while shown gives the action back.
    panel->show();
    // No controller shares the manipulator here, so this reset releases it and the panel is
    // deleted without a hide call. The reset in TearDown then acts on an empty pointer and does
    // nothing.
    manipulator.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pick->enabled);
}

} // namespace
