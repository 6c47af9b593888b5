// The map editor's highlight mode: "Add Pin" switches it on, a click on the
// product aims the current pin at the reflection of the viewing ray there,
// Ctrl and click adds one, and a click on nothing changes nothing.
#include <QtWidgets/QAction>

#include "editorfixture.h"
#include "kscene/hdri/editor/controllers/kpinctrl.h"
#include "kscene/hdri/editor/ui/mapeditor/kmapeditor.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "kscene/manipulators/picking/kimageclickcontroller.h"

using namespace editortest;

namespace {

class HighlightMode : public Document {
protected:
    void SetUp() override
    {
        Document::SetUp();
        editor = std::make_unique<KMapEditor>();
        clicks = new KImageClickController(QStringLiteral("Click and drag to position pin"), &context, nullptr,
                                           false, true);
        // As the page sets it: clicks on nothing reach the editor too.
        clicks->setClickType(1);
        editor->setClickController(clicks);
        editor->setMapCtrl(map);
    }
    void TearDown() override
    {
        editor.reset();
        Document::TearDown();
    }
    // A click on an object whose surface faces +x, seen along -x: the
    // reflection leaves along +x, which is azimuth -90 on the horizon.
    bool click(Qt::KeyboardModifiers modifiers = Qt::NoModifier, int object = 3)
    {
        KImageClickData data;
        data.objectId = object;
        data.normal[0] = 1;
        data.direction[0] = -1;
        data.modifiers = modifiers;
        return context.dispatchClick(data);
    }
    QAction *action(const char *name) { return editor->action(QLatin1String(name)); }
    PinPtr currentPin() { return std::dynamic_pointer_cast<Pin>(std::const_pointer_cast<Element>(map->currentElement())); }

    KImageClickContext context;
    std::unique_ptr<KMapEditor> editor;
    KImageClickController *clicks = nullptr;
};

} // namespace

TEST_F(HighlightMode, AddPinSwitchesItOnAndAClickAimsThePinAsOneUndoStep)
{
    action("map.addPin")->trigger();
    const PinPtr pin = currentPin();
    ASSERT_TRUE(pin);
    EXPECT_TRUE(editor->isHighlightModeOn());
    EXPECT_TRUE(action("map.setHighlight")->isChecked());
    EXPECT_EQ(clicks->labelText(), QStringLiteral("Ctrl+Click to add highlight, Click and drag to position"));
    const int before = stack.count();

    EXPECT_TRUE(click());
    EXPECT_NEAR(pin->azimuth(), -90, 1e-3);
    EXPECT_NEAR(pin->inclination(), 0, 1e-3);
    EXPECT_EQ(stack.count(), before + 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Pin Move"));
    stack.undo();
    EXPECT_NEAR(pin->azimuth(), 0, 1e-3);

    // A click on nothing is taken and changes nothing.
    EXPECT_TRUE(click(Qt::NoModifier, -1));
    EXPECT_EQ(stack.count(), before + 1);
    EXPECT_NEAR(pin->azimuth(), 0, 1e-3);

    // "Add Pin" again switches the mode off; so does the Done button's end.
    action("map.addPin")->trigger();
    EXPECT_FALSE(editor->isHighlightModeOn());
    EXPECT_FALSE(action("map.setHighlight")->isChecked());
    action("map.setHighlight")->trigger();
    EXPECT_TRUE(editor->isHighlightModeOn());
    clicks->deactivate();
    EXPECT_FALSE(action("map.setHighlight")->isChecked());
    EXPECT_FALSE(click());
}

TEST_F(HighlightMode, CtrlClickAddsACopyOfThePinOrANewOneAimedThere)
{
    action("map.addPin")->trigger();
    const PinPtr first = currentPin();
    ASSERT_TRUE(first);
    first->setRadius(7);
    EXPECT_TRUE(click(Qt::ControlModifier));
    const PinPtr copy = currentPin();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, first);
    EXPECT_FLOAT_EQ(copy->radius(), 7);
    EXPECT_NEAR(copy->azimuth(), -90, 1e-3);
    EXPECT_NEAR(first->azimuth(), 0, 1e-3);
    EXPECT_EQ(env->map()->root()->childCount(), 2);

    map->selectBackground();
    EXPECT_TRUE(click(Qt::ControlModifier));
    EXPECT_EQ(env->map()->root()->childCount(), 3);
    ASSERT_TRUE(currentPin());
    EXPECT_NEAR(currentPin()->azimuth(), -90, 1e-3);
    // A plain click with the background current aims nothing.
    const int steps = stack.count();
    map->selectBackground();
    click();
    EXPECT_EQ(stack.count(), steps);
}

TEST_F(HighlightMode, ALockedPinEndsTheModeAndIsNotAimed)
{
    action("map.addPin")->trigger();
    const PinPtr pin = currentPin();
    ASSERT_TRUE(editor->isHighlightModeOn());
    static_cast<KPinCtrl *>(map->controller(pin))->setLocked(true);
    EXPECT_FALSE(editor->isHighlightModeOn());
    EXPECT_FALSE(action("map.setHighlight")->isChecked());
    clicks->activate();
    click();
    EXPECT_NEAR(pin->azimuth(), 0, 1e-3);
    // Binding another map ends it as well.
    editor->setMapCtrl(nullptr);
    EXPECT_FALSE(editor->isHighlightModeOn());
}
