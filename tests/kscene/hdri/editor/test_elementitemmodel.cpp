// The element tree model: reversed rows with the background last, flags,
// edits through the controllers, the drag payload and where drops land.
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtTest/QSignalSpy>

#include <memory>

#include "editorfixture.h"
#include "kscene/hdri/editor/models/elementitemmodel.h"
#include "kscene/hdri/editor/models/elementpayload.h"

using namespace editortest;

namespace {

// Ties the Document fixture to the element model of its map. The tests build the tree straight
// through pinIn and groupIn, act on it through the model's rows, and then check both sides: what
// the model shows and how the children of the root and the undo stack have changed.
class ElementModel : public Document {
protected:
    void SetUp() override
    {
        // The base set-up has to run before the next line, which reads map from the base fixture.
        Document::SetUp();
        model = map->itemModel();
    }
    GroupPtr root() { return env->map()->root(); }
    QString rowName(int row, const QModelIndex &parent = QModelIndex())
    {
        return model->data(model->index(row, 0, parent)).toString();
    }
    // Looks each serial up through the element's controller and keeps the order given, so the
    // order a test passes is the order the payload carries.
    QList<qint64> serialsOf(const std::vector<DrawElementPtr> &elements)
    {
        QList<qint64> out;
        for (const DrawElementPtr &e : elements)
            out << map->controller(e)->serial();
        return out;
    }
    // The caller owns the result. The drop tests pass get() of the temporary, which lives until
    // the end of that full expression, so the data outlasts the drop call but nothing may keep the
    // pointer afterwards.
    std::unique_ptr<QMimeData> payload(const QList<qint64> &ids)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(kElementMimeType, writeElementIds(ids));
        return data;
    }
    ElementItemModel *model = nullptr;
};

// Writes the count apart from the ids, so that the two can disagree. A count of 5 with two ids
// gives 4 + 2 * 8 = 20 bytes, where an honest payload for 5 would have 44.
QByteArray rawPayload(qint32 count, const QList<qint64> &ids)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << count;
    for (qint64 id : ids)
        out << id;
    return bytes;
}

} // namespace

TEST_F(ElementModel, AnEmptyMapShowsTheBackgroundAlone)
{
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->columnCount(), 1);
    EXPECT_EQ(rowName(0), QStringLiteral("Background"));
    EXPECT_EQ(model->backgroundIndex(), model->index(0, 0));
    // The root has no row of its own. Its children are the top-level rows, and the invalid index
    // stands for it as their parent.
    EXPECT_FALSE(model->indexOf(root()).isValid());
    EXPECT_FALSE(model->parent(model->index(0, 0)).isValid());
}

TEST_F(ElementModel, ChildrenAreListedLastFirstWithTheBackgroundBelow)
{
    pinIn(root(), "A");
    const GroupPtr b = groupIn(root(), "B");
    pinIn(root(), "C");
    pinIn(b, "B1");
    pinIn(b, "B2");
    // Three children of the root and the background; B1 and B2 count under their group instead.
    ASSERT_EQ(model->rowCount(), 4);
    // With n children, child i shows at row n - 1 - i: C is child 2 of 3 and so takes row 0, while
    // A, child 0, takes row 2.
    EXPECT_EQ(rowName(0), QStringLiteral("C"));
    EXPECT_EQ(rowName(1), QStringLiteral("B"));
    EXPECT_EQ(rowName(2), QStringLiteral("A"));
    EXPECT_EQ(rowName(3), QStringLiteral("Background"));
    const QModelIndex group = model->index(1, 0);
    // A group reverses its children in the same way but has no background row, so two children
    // make two rows.
    EXPECT_EQ(model->rowCount(group), 2);
    EXPECT_EQ(rowName(0, group), QStringLiteral("B2"));
    EXPECT_EQ(rowName(1, group), QStringLiteral("B1"));
    EXPECT_EQ(model->parent(model->index(0, 0, group)), group);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
    // Row 4 is one past the background at row 3, and column 1 is past the single column. Both give
    // an invalid index instead of a wrong element.
    EXPECT_FALSE(model->index(4, 0).isValid());
    EXPECT_FALSE(model->index(0, 1).isValid());
    EXPECT_EQ(model->elementAt(model->index(2, 0))->kind(), 1);
}

TEST_F(ElementModel, FlagsFollowKindAndLock)
{
    const PinPtr pin = pinIn(root(), "P");
    const GroupPtr group = groupIn(root(), "G");
    // The whole Qt::ItemFlags sums are compared, so a flag too many fails as well as one missing.
    // The 8 lets empty space take drops. The background's 161 is 128 + 32 + 1: no children,
    // enabled, selectable.
    EXPECT_EQ(int(model->flags(QModelIndex())), 8);
    EXPECT_EQ(int(model->flags(model->backgroundIndex())), 161);
    EXPECT_EQ(int(model->flags(model->indexOf(group))), 63);
    EXPECT_EQ(int(model->flags(model->indexOf(pin))), 191);
    group->setLocked(true);
    pin->setLocked(true);
    // Locking takes 14 = 2 + 4 + 8 from both kinds, 63 to 49 and 191 to 177: editing, dragging and
    // dropping go, while selecting and the check box flag stay.
    EXPECT_EQ(int(model->flags(model->indexOf(group))), 49);
    EXPECT_EQ(int(model->flags(model->indexOf(pin))), 177);
    EXPECT_EQ(model->data(model->indexOf(pin), ElementItemModel::LockedRole).toBool(), true);
    EXPECT_FALSE(model->data(model->backgroundIndex(), Qt::CheckStateRole).isValid());
    // The lock and the enabled state are separate, so the locked group still reads as checked.
    EXPECT_EQ(model->data(model->indexOf(group), Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

TEST_F(ElementModel, EditsGoThroughTheControllersAsSteps)
{
    const PinPtr pin = pinIn(root(), "P");
    const QModelIndex row = model->indexOf(pin);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(model->setData(row, "P", Qt::EditRole)) << "the name it has";
    EXPECT_TRUE(model->setData(row, "Key", Qt::EditRole));
    EXPECT_EQ(pin->name(), "Key");
    EXPECT_TRUE(model->setData(row, int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_FALSE(pin->isEnabled());
    EXPECT_FALSE(model->setData(row, "x", Qt::ToolTipRole));
    // One step for the new name and one for the check box. The equal name and the role that cannot
    // be edited returned false and left no step.
    EXPECT_EQ(stack.count(), 2);
    EXPECT_GE(changed.count(), 2);
    // The newest step goes first: this undo enables the pin again, the next one brings the name
    // back.
    stack.undo();
    stack.undo();
    EXPECT_EQ(pin->name(), "P");
    EXPECT_TRUE(pin->isEnabled());

    const GroupPtr locked = groupIn(root(), "L");
    locked->setLocked(true);
    // A lock refuses the name and the check box alike, and an invalid index has no element to
    // edit.
    EXPECT_FALSE(model->setData(model->indexOf(locked), "M", Qt::EditRole));
    EXPECT_FALSE(model->setData(model->indexOf(locked), int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_FALSE(model->setData(QModelIndex(), "M", Qt::EditRole));
}

TEST_F(ElementModel, TheDragPayloadIsACountAndBigEndianSerials)
{
    const PinPtr a = pinIn(root(), "A");
    const PinPtr b = pinIn(root(), "B");
    // B is the upper row of the two. The payload keeps the order of the indexes it is given, which
    // the comparison with b before a relies on.
    const QModelIndexList rows{model->indexOf(b), model->indexOf(a)};
    std::unique_ptr<QMimeData> data(model->mimeData(rows));
    const QByteArray bytes = data->data(kElementMimeType);
    // Four bytes of count and two serials of eight bytes each.
    ASSERT_EQ(bytes.size(), 20);
    QByteArray expected = QByteArray::fromHex("00000002");
    // Built by shifting from the top byte down, so the expected bytes depend neither on
    // QDataStream nor on the byte order of the machine.
    for (const qint64 serial : serialsOf({b, a}))
        for (int i = 7; i >= 0; --i)
            expected.append(char((serial >> (8 * i)) & 0xff));
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    QList<qint64> back;
    ASSERT_TRUE(readElementIds(bytes, back));
    EXPECT_EQ(back, serialsOf({b, a}));
}

TEST_F(ElementModel, BrokenPayloadsReadAsNothing)
{
    // Starts with an id in it, to show that a failed read empties the list instead of leaving old
    // ids behind.
    QList<qint64> ids{7};
    EXPECT_FALSE(readElementIds(rawPayload(5, {1, 2}), ids));
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_FALSE(readElementIds(rawPayload(-1, {}), ids));
    // The largest count with a single id after it: 2147483647 * 8 bytes does not fit in 32 bits,
    // and the read must still refuse it.
    EXPECT_FALSE(readElementIds(rawPayload(0x7fffffff, {1}), ids));
    EXPECT_FALSE(readElementIds(rawPayload(1, {1}) + "x", ids)) << "trailing bytes";
    // Two bytes are too few even for the count.
    EXPECT_FALSE(readElementIds(QByteArray("\0\0", 2), ids));
    EXPECT_FALSE(readElementIds(QByteArray(), ids));
    // A count of zero with nothing after it is a valid payload and reads as an empty list.
    EXPECT_TRUE(readElementIds(rawPayload(0, {}), ids));
    EXPECT_TRUE(ids.isEmpty());

    const PinPtr a = pinIn(root(), "A");
    QMimeData data;
    data.setData(kElementMimeType, rawPayload(5, {map->controller(a)->serial()}));
    // The broken payload passes this first question and is refused at the drop itself. The one
    // real serial in it must not move on its own, so the stack stays empty.
    EXPECT_TRUE(model->canDropMimeData(&data, Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_FALSE(model->dropMimeData(&data, Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(ElementModel, DropRowsMapToReversedIndexes)
{
    const PinPtr a = pinIn(root(), "A");
    const PinPtr b = pinIn(root(), "B");
    const PinPtr c = pinIn(root(), "C");
    const GroupPtr source = groupIn(root(), "Source");
    const PinPtr moved = pinIn(source, "M");
    // Rows: Source, C, B, A, Background. Row 2 (between C and B in the
    // list) is index 4 - 2 = 2 of the root, below Source.
    ASSERT_TRUE(model->dropMimeData(payload(serialsOf({moved})).get(), Qt::MoveAction, 2, 0, QModelIndex()));
    // M comes out of Source, so the root's indexes do not shift before the insert: M takes index 2
    // and pushes C to 3 and Source to 4.
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"A", "B", "M", "C", "Source"}));
    // Puts M back into Source, so that the next drop starts from the same four children of the
    // root.
    stack.undo();
    // Row -1 on the empty space: the end of the root, the top row.
    ASSERT_TRUE(model->dropMimeData(payload(serialsOf({moved})).get(), Qt::MoveAction, -1, 0, QModelIndex()));
    EXPECT_EQ(names(*root()), (std::vector<std::string>{"A", "B", "C", "Source", "M"}));
    EXPECT_EQ(rowName(0), QStringLiteral("M"));
    EXPECT_EQ(map->currentElement(), moved);
    stack.undo();

    // Onto a pin inside a group: to the root's end, not into the group.
    const PinPtr inside = pinIn(source, "Inside");
    ASSERT_TRUE(model->dropMimeData(payload(serialsOf({a})).get(), Qt::MoveAction, -1, 0, model->indexOf(inside)));
    // A moves within its own parent, so the count stays at 4 and A goes from index 0 to index 3.
    EXPECT_EQ(root()->child(root()->childCount() - 1), a);
    stack.undo();
    // Onto a group: into it, at its top.
    ASSERT_TRUE(model->dropMimeData(payload(serialsOf({b})).get(), Qt::MoveAction, 0, 0, model->indexOf(source)));
    // Row 0 of a group with two children is index 2 - 0 = 2, the end of the list and the top row
    // on screen.
    EXPECT_EQ(names(*source), (std::vector<std::string>{"M", "Inside", "B"}));
    stack.undo();
    (void)c;
}

TEST_F(ElementModel, LockedTargetsAndPinsStayPut)
{
    const PinPtr a = pinIn(root(), "A");
    const PinPtr b = pinIn(root(), "B");
    const GroupPtr locked = groupIn(root(), "Locked");
    locked->setLocked(true);
    EXPECT_FALSE(model->dropMimeData(payload(serialsOf({a})).get(), Qt::MoveAction, 0, 0, model->indexOf(locked)));
    const GroupPtr open = groupIn(root(), "Open");
    a->setLocked(true);
    // A locked pin is left out and the rest of the payload still moves, so the drop counts as done
    // although A stayed.
    ASSERT_TRUE(model->dropMimeData(payload(serialsOf({a, b})).get(), Qt::MoveAction, 0, 0, model->indexOf(open)));
    EXPECT_EQ(names(*open), (std::vector<std::string>{"B"}));
    EXPECT_EQ(a->parent(), root());
}

TEST_F(ElementModel, FileDropsBecomeImagePins)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/plate.jpg")});
    EXPECT_TRUE(model->canDropMimeData(&data, Qt::CopyAction, 0, 0, QModelIndex()));
    EXPECT_TRUE(model->dropMimeData(&data, Qt::CopyAction, 0, 0, QModelIndex()));
    ASSERT_EQ(root()->childCount(), 1);
    // The pin is named after the file without its suffix, with a number added. The test never
    // creates the file, so the drop does not depend on reading it.
    EXPECT_EQ(root()->child(0)->name(), "plate #1");
    QMimeData nothing;
    EXPECT_FALSE(model->canDropMimeData(&nothing, Qt::CopyAction, 0, 0, QModelIndex()));
}

TEST_F(ElementModel, UndoingADeleteAnnouncesOneRowAtItsPlace)
{
    pinIn(root(), "A");
    const PinPtr b = pinIn(root(), "B");
    pinIn(root(), "C");
    map->removeElement(b);
    EXPECT_EQ(model->rowCount(), 3);
    // Attached after the removal, so the spy counts what the undo announces and nothing earlier.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    stack.undo();
    ASSERT_EQ(inserted.count(), 1);
    // The arguments are the parent, the first row and the last row. B is child 1 of 3, so its row
    // is 3 - 1 - 1 = 1 at the top level.
    EXPECT_FALSE(inserted[0][0].value<QModelIndex>().isValid());
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    EXPECT_EQ(rowName(1), QStringLiteral("B"));
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    stack.redo();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
}
