// The map controller: names of new elements, where they go, deleting and
// moving with locks, drops of files and of elements, and the background
// brushes it remembers.
#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtTest/QSignalSpy>

#include <algorithm>
#include <memory>

#include "editorfixture.h"
#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/elementcommands.h"
#include "kscene/hdri/editor/models/elementitemmodel.h"

using namespace editortest;

namespace {

// Builds small element trees, edits them through the map controller or the command factories, and
// compares child names in order, the current element and the undo stack. The fixture's pinIn() and
// groupIn() add elements without pushing steps, so the counts cover the edits under test alone.
// Refusals come back as false or a null command and must leave the stack untouched. Undo and redo
// are then run over the same tree to show that places, and not just members, are restored.
class MapCtrl : public Document {
protected:
    GroupPtr root() { return env->map()->root(); }
    // Replaces the selection with whole rows. QItemSelectionModel::select does not move the
    // current index, so a test that needs a current element sets it separately with
    // setCurrentElement().
    void select(const std::vector<DrawElementPtr> &elements)
    {
        QItemSelectionModel *selection = map->selectionModel();
        selection->clearSelection();
        for (const DrawElementPtr &e : elements)
            selection->select(map->itemModel()->indexOf(e), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Reads the last command on the stack, whether or not it has been undone, while undoText()
    // follows the undo position. The stack must hold at least one command.
    QString topText() { return stack.command(stack.count() - 1)->text(); }
    KCommandId topId() { return stack.command(stack.count() - 1)->id(); }
};

} // namespace

TEST_F(MapCtrl, NewElementsAreNumberedPerBase)
{
    map->addPin();
    map->addPin();
    const PinPtr third = map->addPin();
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"Pin #1", "Pin #2", "Pin #3"}));
    ASSERT_TRUE(map->controller(root()->child(1))->setName("Pin #9"));
    // The next number is one above the highest in use: after the rename the pins are 1, 9 and 3,
    // so the new one is 10. The gap left at 2 is not filled.
    EXPECT_EQ(map->addPin()->name(), "Pin #10");
    // The base is compared as a whole, so the existing "Pin" names do not push up the number of a
    // "Gradient Pin".
    EXPECT_EQ(map->addGradientPin()->name(), "Gradient Pin #1");
    EXPECT_EQ(map->addGroup()->name(), "Group #1");

    // A copy goes beside its source, whatever is current.
    const GroupPtr group = groupIn(root(), "Box");
    map->setCurrentElement(group);
    const DrawElementPtr copy = map->duplicate(third);
    ASSERT_TRUE(copy);
    // The copy of "Pin #3" is numbered from its base like a new pin, which gives 11 after 10.
    EXPECT_EQ(copy->name(), "Pin #11");
    EXPECT_EQ(copy->parent(), root());
    EXPECT_EQ(group->childCount(), 0);
    EXPECT_EQ(topText(), QStringLiteral("Add Pin"));
    EXPECT_EQ(topId(), CmdAddElement);
}

// Each kind of new pin comes with its brush, shape and falloff kind.
TEST_F(MapCtrl, NewPinsCarryTheirKindsDefaults)
{
    const PinPtr plain = map->addPin();
    EXPECT_EQ(plain->shape(), PinShape::Circle);
    EXPECT_EQ(plain->falloffType(), Falloff::RadialEdge);
    ASSERT_EQ(plain->brush()->kind(), KindColor);
    EXPECT_EQ(std::static_pointer_cast<BrushColor>(plain->brush())->color(), vyrColor(1, 1, 1));

    const PinPtr gradient = map->addGradientPin();
    EXPECT_EQ(gradient->falloffType(), Falloff::RadialCosine);
    ASSERT_EQ(gradient->brush()->kind(), KindGradient);
    const auto stops = std::static_pointer_cast<BrushGradient>(gradient->brush());
    ASSERT_EQ(stops->colorStops().size(), 2u);
    EXPECT_EQ(stops->colorAt(0), vyrColor(1, 0, 0));
    EXPECT_EQ(stops->colorAt(1), vyrColor(0, 0, 1));
    // Colour and alpha run together here: transparent red at the start to opaque blue at the end.
    EXPECT_EQ(stops->alphaAt(0), 0);
    EXPECT_EQ(stops->alphaAt(1), 1);

    const PinPtr copy = map->addCopyPin();
    EXPECT_EQ(copy->name(), "Copy Pin #1");
    ASSERT_EQ(copy->brush()->kind(), KindCopy);
    EXPECT_EQ(std::static_pointer_cast<BrushCopy>(copy->brush())->sourceAzimuth(), 20);
    EXPECT_EQ(std::static_pointer_cast<BrushCopy>(copy->brush())->sourceInclination(), 10);

    const PinPtr image = map->addImagePin(QStringLiteral("maps/sky.hdr"));
    // The base name comes from the file without its folder and suffix: "maps/sky.hdr" gives "sky",
    // then the number.
    EXPECT_EQ(image->name(), "sky #1");
    EXPECT_EQ(image->shape(), PinShape::Rectangle);
    EXPECT_EQ(image->falloffType(), Falloff::SquareEdge);
    ASSERT_EQ(image->brush()->kind(), KindImage);
    // The brush stores an absolute path, so a later change of the working directory does not
    // redirect it.
    EXPECT_EQ(std::static_pointer_cast<BrushImage>(image->brush())->filename(),
              QFileInfo(QStringLiteral("maps/sky.hdr")).absoluteFilePath().toStdString());
    EXPECT_EQ(stack.count(), 4);

    // The lock toggles through the row's controller, one step each way.
    map->toggleLock(map->itemModel()->indexOf(plain));
    EXPECT_TRUE(plain->isLocked());
    map->toggleLock(map->itemModel()->indexOf(plain));
    EXPECT_FALSE(plain->isLocked());
    // Four adds and two toggles make six. The two toggles cancel out in effect but are not merged.
    EXPECT_EQ(stack.count(), 6);
}

TEST_F(MapCtrl, NewPinsGoIntoTheCurrentPinsGroup)
{
    const GroupPtr group = groupIn(root(), "Box");
    const PinPtr inside = pinIn(group, "Inside");
    map->setCurrentElement(inside);
    // The current element is a pin, which cannot hold children, so the new pin goes to that pin's
    // parent.
    EXPECT_EQ(map->addPin()->parent(), group);
    map->selectBackground();
    EXPECT_EQ(map->addPin()->parent(), root());
    EXPECT_EQ(stack.count(), 2);
    // Undo runs backwards: the pin in the root goes first, then the one in the group. "Inside"
    // stays because the fixture added it without a step.
    stack.undo();
    stack.undo();
    EXPECT_EQ(names(*group), (std::vector<std::string>{"Inside"}));
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"Box"}));
}

TEST_F(MapCtrl, DeletingSkipsLockedPinsInOneStep)
{
    const PinPtr a = pinIn(root(), "A");
    const PinPtr b = pinIn(root(), "B");
    const PinPtr c = pinIn(root(), "C");
    pinIn(root(), "D");
    b->setLocked(true);
    select({a, b, c});
    map->removeSelected();
    // A and C go, the locked B is passed over, and D was not selected.
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"B", "D"}));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Delete Pin"));
    // The background takes over as current element once the selected pins have been removed.
    EXPECT_EQ(map->currentElement(), map->background());
    stack.undo();
    // A and C return to places 0 and 2 around B, so the one step has to remember where each stood.
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"A", "B", "C", "D"}));
    stack.redo();
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"B", "D"}));

    // Named after the first element actually deleted.
    const GroupPtr g = groupIn(root(), "G");
    select({g});
    map->removeSelected();
    EXPECT_EQ(stack.undoText(), QStringLiteral("Delete Group"));

    // Everything selected locked: nothing to undo.
    const int steps = stack.count();
    select({b});
    map->removeSelected();
    // An empty step must not be pushed, or the user would get an undo that does nothing.
    EXPECT_EQ(stack.count(), steps);
}

TEST_F(MapCtrl, MovingStopsAtEitherEndWithoutAStep)
{
    const PinPtr a = pinIn(root(), "A");
    const PinPtr b = pinIn(root(), "B");
    map->setCurrentElement(a);
    map->moveCurrentUp();
    // A is already at index 0, so moving up is a no-op and not a step.
    EXPECT_EQ(stack.count(), 0);
    map->moveCurrentDown();
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(map->currentElement(), a) << "the moved pin stays current";
    // The selection model has to follow the row too, or the tree view would highlight a different
    // element than the controller edits.
    EXPECT_EQ(map->selectionModel()->currentIndex(), map->itemModel()->indexOf(a));
    map->moveCurrentDown();
    EXPECT_EQ(stack.count(), 1) << "already at the last place";
    EXPECT_EQ(stack.undoText(), QStringLiteral("Move Pin"));
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"B", "A"}));
    map->moveCurrentUp();
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"A", "B"}));
    stack.undo();
    stack.undo();
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"A", "B"}));
    (void)b;
}

TEST_F(MapCtrl, DroppedElementsKeepTheirOrderAndComeBackTogether)
{
    const GroupPtr source = groupIn(root(), "Source");
    const PinPtr a = pinIn(source, "A");
    const PinPtr b = pinIn(source, "B");
    pinIn(source, "Z");
    const GroupPtr target = groupIn(root(), "Target");
    pinIn(target, "X");
    pinIn(target, "Y");
    // Elements are named by their controllers' serials here, so the call needs no element
    // pointers.
    const QList<qint64> serials{map->controller(a)->serial(), map->controller(b)->serial()};
    ASSERT_TRUE(map->moveElements(serials, 1, target));
    // The result is that of inserting at index 1 in turn: X A Y, then X B A Y. The element given
    // later therefore ends up in front.
    EXPECT_EQ(names(*target), (std::vector<std::string>{"X", "B", "A", "Y"}));
    EXPECT_EQ(names(*source), (std::vector<std::string>{"Z"}));
    EXPECT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(names(*target), (std::vector<std::string>{"X", "Y"}));
    // Both elements go back to their old places ahead of Z, with a single undo.
    EXPECT_EQ(names(*source), (std::vector<std::string>{"A", "B", "Z"}));
    stack.redo();
    EXPECT_EQ(names(*target), (std::vector<std::string>{"X", "B", "A", "Y"}));
}

TEST_F(MapCtrl, AGroupCannotBeDroppedIntoItself)
{
    const GroupPtr outer = groupIn(root(), "Outer");
    const GroupPtr inner = groupIn(outer, "Inner");
    pinIn(inner, "P");
    const qint64 serial = map->controller(outer)->serial();
    // Inner is a descendant of outer, so this move would close a loop in the tree. The next call
    // covers the group dropped straight onto itself.
    EXPECT_FALSE(map->moveElements({serial}, 0, inner));
    EXPECT_FALSE(map->moveElements({serial}, 0, outer));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(outer->parent(), root());
    EXPECT_EQ(names(*outer), (std::vector<std::string>{"Inner"}));
    // The factories refuse as well, with a null command, so a caller has to check before pushing.
    EXPECT_EQ(cmdMoveElement(outer, inner, 0, nullptr), nullptr);
    EXPECT_EQ(cmdAddElement(inner, outer), nullptr);

    // Dragged in the tree onto its own child: refused, the tree as it was.
    ElementItemModel *model = map->itemModel();
    const QModelIndex innerRow = model->indexOf(inner);
    // mimeData() hands its object to the caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> drag(model->mimeData({model->indexOf(outer)}));
    // Row -1 with a valid parent means a drop on that row itself, not between its children.
    EXPECT_FALSE(model->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, innerRow));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(model->parent(innerRow), model->indexOf(outer));
    EXPECT_EQ(names(*inner), (std::vector<std::string>{"P"}));
}

TEST_F(MapCtrl, LocksRefuseAddsAndMoves)
{
    const GroupPtr locked = groupIn(root(), "Locked");
    const PinPtr inside = pinIn(locked, "Inside");
    locked->setLocked(true);
    EXPECT_EQ(cmdAddElement(locked, Pin::createDefault(PinShape::Circle)), nullptr);
    // The pin itself is not locked. The lock of the group around it is enough to refuse a move
    // out, and the deletion below as well.
    EXPECT_EQ(cmdMoveElement(inside, root(), 0, nullptr), nullptr);
    EXPECT_EQ(cmdRemoveElement(inside, nullptr), nullptr);
    const PinPtr free = pinIn(root(), "Free");
    EXPECT_FALSE(map->moveElements({map->controller(free)->serial()}, 0, locked));
    // A locked pin among others stays where it is; the rest move.
    const GroupPtr target = groupIn(root(), "Target");
    const PinPtr pinned = pinIn(root(), "Pinned");
    pinned->setLocked(true);
    // One movable element makes the call succeed; the locked one in the same list does not cancel
    // it.
    ASSERT_TRUE(
        map->moveElements({map->controller(pinned)->serial(), map->controller(free)->serial()}, 0, target));
    EXPECT_EQ(names(*target), (std::vector<std::string>{"Free"}));
    EXPECT_EQ(pinned->parent(), root());
}

TEST_F(MapCtrl, DroppedFilesBecomeImagePinsOnceEach)
{
    testsupport::TempDir dir;
    const QString png = QString::fromStdString(dir.path() + "/wall.png");
    const QString exr = QString::fromStdString(dir.path() + "/sky.exr");
    const QString zlf = QString::fromStdString(dir.path() + "/studio.zlf");
    QMimeData data;
    // Four URLs give two pins: the second wall.png repeats the first and the .zlf makes no pin. No
    // file is written, so the test needs just the names.
    data.setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(exr), QUrl::fromLocalFile(png),
                  QUrl::fromLocalFile(zlf)});
    EXPECT_TRUE(map->canDropImages(&data));
    EXPECT_TRUE(map->addDroppedImages(&data, 40, 10));
    ASSERT_EQ(root()->childCount(), 2);
    // Unlike a multiple delete or move, a drop pushes one step per pin.
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Add Pin"));
    for (const DrawElementPtr &e : *root()) {
        const auto pin = std::static_pointer_cast<Pin>(e);
        EXPECT_EQ(pin->azimuth(), 40);
        EXPECT_EQ(pin->inclination(), 10);
        EXPECT_EQ(pin->shape(), PinShape::Rectangle);
        EXPECT_EQ(pin->brush()->kind(), KindImage);
    }
    // Sorted because this test does not fix which of the two pins comes first.
    std::vector<std::string> made = names(*root());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"sky #1", "wall #1"}));

    QMimeData text;
    text.setText("wall.png");
    EXPECT_FALSE(map->canDropImages(&text));
    EXPECT_FALSE(map->addDroppedImages(&text));
}

TEST_F(MapCtrl, BackgroundBrushesAreRememberedAndReused)
{
    const BrushPtr first = map->background();
    ASSERT_EQ(first->kind(), KindColor);
    EXPECT_EQ(map->lastColorBrush(), first);
    const BrushPtr gradient = map->useGradientBackground();
    // Going back to colour returns the very same brush, so its earlier settings survive the detour
    // through the gradient.
    EXPECT_EQ(map->useColorBackground(), first);
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(topId(), CmdBackgroundType);
    EXPECT_EQ(topText(), QStringLiteral("HDR Background Type"));
    stack.undo();
    EXPECT_EQ(map->background(), gradient);
    stack.undo();
    EXPECT_EQ(map->background(), first);
    EXPECT_EQ(map->lastGradientBrush(), gradient) << "undo never forgets a brush";

    EXPECT_EQ(map->useImageBackground(), nullptr);
    // A push would discard the two undone steps. A count of 2 at index 0 shows that both can still
    // be redone.
    EXPECT_EQ(stack.count(), 2) << "nothing pushed: the redo steps stay";
    EXPECT_EQ(stack.index(), 0);
    const BrushPtr image = map->setBackgroundImage("plate.png");
    map->useColorBackground();
    // Image now works without a file, because setBackgroundImage() left a brush to remember.
    EXPECT_EQ(map->useImageBackground(), image);
}

TEST_F(MapCtrl, FreshBackgroundsOfAMapThatNeverHadThem)
{
    const MapPtr other = Map::create(nullptr);
    other->setBackground(BrushGradient::create());
    // A controller on a second map, sharing the fixture's stack. The local name hides the
    // fixture's own ctrl.
    KMapCtrl ctrl(other);
    ctrl.setUndoStack(&stack);
    // This map has had a gradient background so far, so there is no colour brush to reuse and the
    // next call has to make one.
    EXPECT_EQ(ctrl.lastColorBrush(), nullptr);
    const BrushPtr color = ctrl.useColorBackground();
    ASSERT_EQ(color->kind(), KindColor);
    EXPECT_EQ(color->colorModifier().gain, 0.5f);
    const auto sky = std::static_pointer_cast<BrushSky>(ctrl.useSkyBackground());
    EXPECT_EQ(sky->groundColor().r, 0.5f);
    EXPECT_EQ(sky->groundColor().g, 0.5f);
    EXPECT_EQ(stack.count(), 2) << "background steps never merge";
}

TEST_F(MapCtrl, WithoutAStackEditsApplyAtOnce)
{
    ctrl->setUndoStack(nullptr);
    map->addPin();
    EXPECT_EQ(root()->childCount(), 1);
    EXPECT_EQ(stack.count(), 0);
    // Clearing the stack on ctrl reaches the map controller too, which is why addPin() above
    // pushed nothing yet still changed the tree.
    EXPECT_EQ(map->undoStack(), nullptr);
}

TEST_F(MapCtrl, TheRootAndForeignElementsCannotBeCurrent)
{
    QSignalSpy current(map, &KMapCtrl::currentChanged);
    map->setCurrentElement(root());
    map->setCurrentElement(Pin::createDefault(PinShape::Circle));
    // Neither the root nor a pin outside this map is accepted. Staying silent matters, since a
    // signal would make listeners refresh for no change.
    EXPECT_EQ(current.count(), 0);
    EXPECT_EQ(map->currentElement(), map->background());
}
