// The controller panels: their texts and signals, placement on show and the
// pixmap cache of their children.
#include <gtest/gtest.h>

#include "kscene/manipulators/tools/kmanipulatorcontroller.h"
#include "kscene/manipulators/tools/krealtimecontroller.h"
#include "manipulatortestscene.h"
#include "support/qtapp.h"
#include "vyrwidgets/basic/ktoolbutton.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>

#include <memory>

namespace {

// Collects the warnings Qt's message handler sees while it lives.
class WarningCapture {
public:
    WarningCapture()
    {
        // The list is shared by all captures, so it is emptied before the handler goes in; text
        // left by an earlier capture could otherwise satisfy contains().
        messages().clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and has to
        // reach the list through the static messages(). It stores text of any message type, and
        // the handler it displaces is kept for the destructor.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            messages() << m;
        });
    }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    bool contains(const QString &text) const
    {
        for (const QString &m : messages())
            if (m.contains(text))
                return true;
        return false;
    }

private:
    QtMessageHandler previous_;
};

class Controllers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The cache needs high-DPI scaling, which must be set before the
        // application exists.
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        testsupport::widgetApp();
    }
};

// Searches the whole subtree and returns the first widget whose text matches exactly, or nullptr.
// Callers that dereference the result at once depend on the text being present.
template <class T> T *childWithText(QWidget *root, const QString &text)
{
    for (T *w : root->findChildren<T *>())
        if (w->text() == text)
            return w;
    return nullptr;
}

} // namespace

TEST_F(Controllers, DefaultLayoutHasAxisChoiceAndButtons)
{
    KManipulatorController panel;
    panel.createDefaultLayout();
    ASSERT_NE(childWithText<QLabel>(&panel, "Axis:"), nullptr);
    QRadioButton *local = childWithText<QRadioButton>(&panel, "Local");
    QRadioButton *global = childWithText<QRadioButton>(&panel, "Global");
    ASSERT_TRUE(local && global);
    EXPECT_TRUE(local->isChecked());
    EXPECT_FALSE(global->isChecked());
    EXPECT_EQ(local->styleSheet(), "margin-bottom: 0px");
    EXPECT_FALSE(panel.isGlobal());

    // The spies are created after the layout, so the initial choice of Local is not counted. Each
    // button is then clicked once, which gives one signal each.
    QSignalSpy globals(&panel, &KManipulatorController::globalClicked);
    QSignalSpy locals(&panel, &KManipulatorController::localClicked);
    global->click();
    EXPECT_TRUE(panel.isGlobal());
    local->click();
    EXPECT_FALSE(panel.isGlobal());
    EXPECT_EQ(globals.count(), 1);
    EXPECT_EQ(locals.count(), 1);

    const auto buttons = panel.findChildren<KToolButton *>();
    // The two buttons are not told apart. Each is clicked once, so one done and one cancel must
    // arrive whatever order findChildren returns them in.
    ASSERT_EQ(buttons.size(), 2);
    QSignalSpy done(&panel, &KManipulatorController::doneClicked);
    QSignalSpy cancel(&panel, &KManipulatorController::cancelClicked);
    for (KToolButton *b : buttons) {
        EXPECT_EQ(b->borderStyle(), 1);
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        b->click();
    }
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(cancel.count(), 1);
}

TEST_F(Controllers, VisibilityBoxesExistOnlyAfterTheirRow)
{
    KManipulatorController panel;
    QSignalSpy translation(&panel, &KManipulatorController::translationVisibilityChanged);
    // Without the row there is no box to change: the setter emits nothing and the getter answers
    // false.
    panel.setTranslationChecked(false);
    EXPECT_EQ(translation.count(), 0);
    EXPECT_FALSE(panel.isTranslationChecked());

    // The test owns the row. Being declared after the panel, it is destroyed first.
    std::unique_ptr<QWidget> row(panel.createVisibilityRow());
    ASSERT_NE(childWithText<QLabel>(row.get(), "Show:"), nullptr);
    EXPECT_EQ(row->layout()->contentsMargins(), QMargins(10, 0, 10, 0));
    // The false set before the row existed was not remembered; both boxes start checked.
    EXPECT_TRUE(panel.isTranslationChecked());
    EXPECT_TRUE(panel.isRotationChecked());
    panel.setTranslationChecked(false);
    ASSERT_EQ(translation.count(), 1);
    EXPECT_FALSE(translation.at(0).at(0).toBool());
    QSignalSpy rotation(&panel, &KManipulatorController::rotationVisibilityChanged);
    // The box starts checked, so one click unchecks it and emits once.
    childWithText<QCheckBox>(row.get(), "Rotate")->click();
    ASSERT_EQ(rotation.count(), 1);
    EXPECT_FALSE(panel.isRotationChecked());
}

TEST_F(Controllers, ShowingPlacesThePanelOrWarns)
{
    {
        // The inner scope ends the first capture before the second begins, which restores the
        // message handlers in the right order and keeps the two sets of messages apart.
        KRealtimeController orphan;
        orphan.setStyleSheet("color: red");
        WarningCapture warnings;
        QSignalSpy visible(&orphan, &KRealtimeController::visibilityChanged);
        orphan.show();
        EXPECT_TRUE(warnings.contains("KRealtimeController::ensureCorrectScene() has a nullptr scene"));
        // Without a scene the style sheet stays as it was. The second half differs: with a scene
        // but no view, the style sheet becomes a single space.
        EXPECT_EQ(orphan.styleSheet(), "color: red");
        orphan.hide();
        ASSERT_EQ(visible.count(), 2);
        EXPECT_TRUE(visible.at(0).at(0).toBool());
        EXPECT_FALSE(visible.at(1).at(0).toBool());
    }
    PlainToolScene scene;
    KRealtimeController viewless;
    // The panel is given its scene directly and not through addController, so it stays a stack
    // object that is destroyed before the scene.
    viewless.setScene(&scene);
    WarningCapture warnings;
    viewless.show();
    EXPECT_TRUE(warnings.contains("Calling KRealtimeController::ensureCorrectScene without a known view?!"));
    EXPECT_EQ(viewless.styleSheet(), " ");
}

TEST_F(Controllers, StateTextsTellWhenAChildMustBeDrawnAgain)
{
    QCheckBox box("Snap");
    box.setChecked(true);
    // The check state is part of the text, so toggling a box changes its state text although its
    // label stays "Snap".
    EXPECT_EQ(KRealtimeController::stateText(&box), "Snap/Chk");
    box.setChecked(false);
    EXPECT_EQ(KRealtimeController::stateText(&box), "Snap/nChk");
    QLabel label("Axis:");
    EXPECT_EQ(KRealtimeController::stateText(&label), "Axis:");
    QWidget plain;
    EXPECT_EQ(KRealtimeController::stateText(&plain), "");
}

TEST_F(Controllers, ChildrenAreServedFromCachedPixmapsUntilTheyChange)
{
    ASSERT_TRUE(QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling));
    PlainToolScene scene;
    QGraphicsView view(&scene);
    view.resize(400, 200);
    view.show();
    // On a scaled screen the cache is not used and the counts below would fail for no good reason,
    // so the test is skipped there.
    if (view.window()->devicePixelRatioF() != 1.0)
        GTEST_SKIP() << "the cache serves 1:1 screens only";

    auto *panel = new KRealtimeController;
    auto *layout = new QHBoxLayout(panel);
    auto *label = new QLabel("Prompt");
    auto *box = new QCheckBox("Snap");
    auto *plain = new QWidget;
    // An empty QWidget has no size hint of its own; the minimum gives it an area to be drawn in.
    plain->setMinimumSize(10, 10);
    layout->addWidget(label);
    layout->addWidget(box);
    layout->addWidget(plain);
    scene.addController(panel);
    panel->show();
    // repaint() draws before it returns, whereas update() would only schedule a paint. The keys
    // can therefore be compared straight after each call.
    auto paint = [&] { view.viewport()->repaint(); };
    // Lets the pending show and layout events run, so that the keys below are taken from a settled
    // panel.
    QTest::qWait(50);
    paint();

    ASSERT_EQ(panel->cachedPixmapCount(), 3);
    // An equal key later means the same pixmap was served, a different key that the child was
    // drawn again.
    const qint64 labelKey = panel->cachedPixmapKey(label);
    const qint64 boxKey = panel->cachedPixmapKey(box);
    const qint64 plainKey = panel->cachedPixmapKey(plain);
    paint();
    EXPECT_EQ(panel->cachedPixmapKey(label), labelKey) << "an unchanged label keeps its pixmap";
    EXPECT_NE(panel->cachedPixmapKey(plain), plainKey) << "a widget without a state text is drawn every time";

    // The state text goes from "Snap/nChk" to "Snap/Chk", which makes the cached pixmap stale.
    box->setChecked(true);
    paint();
    EXPECT_NE(panel->cachedPixmapKey(box), boxKey);

    layout->addWidget(new QLabel("More"));
    paint();
    EXPECT_EQ(panel->cachedPixmapCount(), 4) << "a new child empties and refills the cache";
    // The label's text is unchanged, so its new key can only come from the whole cache having been
    // emptied.
    EXPECT_NE(panel->cachedPixmapKey(label), labelKey);
}

TEST_F(Controllers, WithoutAViewOrHighDpiScalingTheCacheStaysEmpty)
{
    PlainToolScene scene;
    auto *panel = new KRealtimeController;
    auto *layout = new QHBoxLayout(panel);
    layout->addWidget(new QLabel("Prompt"));
    scene.addController(panel);
    panel->show();
    panel->repaint();
    EXPECT_EQ(panel->cachedPixmapCount(), 0);

    // From here the scene has a view, so the missing attribute alone must keep the cache empty.
    QGraphicsView view(&scene);
    view.show();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, false);
    QTest::qWait(20);
    view.viewport()->repaint();
    // The attribute is process-wide and the suite sets it only once, so it is put back for the
    // tests that follow.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    EXPECT_EQ(panel->cachedPixmapCount(), 0);
}
