// The model-set scene model over the scene tree model of the scene-document
// fixture (sets A, B and C; Body lies in A with Panel below it), under
// QAbstractItemModelTester: its rows, flags, check boxes and drops.
#include <gtest/gtest.h>

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <memory>
#include <set>
#include <vector>

#include "kscene/scene/commands/kmodelsetcommands.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/models/kscenedragdrop.h"
#include "kscene/scene/models/kscenetreemodel.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/scenedoctest.h"
#include "kscene/studios/modelsets/kcopytomodelsetcommand.h"
#include "kscene/studios/modelsets/kmodelsetscenemodel.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/kundostack.h"

namespace {

using namespace scenedoctest::ids;

// Stands in for the object that owns the check marks, so a test can see what the model asks of it
// and writes to it. It keeps plain id sets and emits nothing.
class Provider : public KModelSetSceneModel::CustomCheckState {
public:
    // Uses the Qt::CheckState values: 2 is checked, 0 unchecked. The partial state, 1, is never
    // reported.
    int checkState(uint32_t id) override { return checked.count(id) ? 2 : 0; }
    bool setCheckState(uint32_t id, int state) override
    {
        // Any state other than 2 removes the mark, so a partial check counts as none.
        if (state == 2)
            checked.insert(id);
        else
            checked.erase(id);
        return true;
    }
    // Ids are checkable unless locked, so a fresh provider allows a check on every set.
    bool isCheckable(uint32_t id) override { return !locked.count(id); }
    void setCheckable(uint32_t id, bool on) override
    {
        if (on)
            locked.erase(id);
        else
            locked.insert(id);
    }
    QSet<uint32_t> checkedModelSets() override { return QSet<uint32_t>(checked.begin(), checked.end()); }
    // The two sets are independent: locking an id keeps its mark, which the flags test uses to get
    // a row that is both checked and disabled.
    std::set<uint32_t> checked, locked;
};

// Wraps raw bytes in the scene-item MIME type without going through the tree model, so a test can
// hand over payloads that mimeData() would not produce.
std::unique_ptr<QMimeData> payload(const QByteArray &bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(KMimeTypes::SCENE_ITEM), bytes);
    return data;
}

// Stacks the model under test on a scene tree model, which in turn sits on the fixture's scene
// manager and an undo stack. Drags are taken from the tree model and dropped on the model under
// test, as when a user drags from one view to another.
class ModelSetModel : public scenedoctest::SceneDoc {
protected:
    // The base SetUp() has to run first, since the tree model is built from m_manager. Tests start
    // with an editable model.
    void SetUp() override
    {
        SceneDoc::SetUp();
        tree = std::make_shared<KSceneBaseModel>(m_manager.get(), &stack);
        m_manager->rebuild();
        make(true);
    }
    void TearDown() override
    {
        // Released from the top down: the tester watches the model, the model uses the tree, and
        // the tree uses the manager that the base class takes down.
        tester.reset();
        model.reset();
        tree.reset();
        SceneDoc::TearDown();
    }
    // Replaces the model, so a test can switch between editable and not. Indexes taken from the
    // previous model must not be used afterwards.
    void make(bool editable)
    {
        // The old tester has to go before the assignment below destroys the model it watches.
        tester.reset();
        model = std::make_unique<KModelSetSceneModel>(tree, editable);
        // In Fatal mode a broken model rule ends the test run at once instead of adding a failure
        // to the list.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // The names under the root, in order.
    QStringList setRows() const
    {
        QStringList out;
        const QModelIndex root = model->modelSetsRootIndex();
        for (int r = 0; r < model->rowCount(root); ++r)
            out << model->index(r, 0, root).data().toString();
        return out;
    }
    // An index in the model under test, fit as a drop target; setRowOf() gives the index of the
    // same set in the tree model.
    QModelIndex setIndex(int id) const { return model->indexForModelSet(node(id)); }
    // Searches only the direct children of the tree's "Model Sets" item and returns an invalid
    // index if the set has no row there.
    QModelIndex setRowOf(KNode *set) const
    {
        for (KSceneItem *child : tree->modelSetsRoot()->children())
            if (child->node() == set)
                return tree->indexForItem(child);
        return {};
    }
    // Encodes the nodes through the tree model, so the payload carries real serials and this
    // process's token. The caller owns the result.
    std::unique_ptr<QMimeData> dragOf(const std::vector<int> &ids) const
    {
        QModelIndexList indexes;
        // A set is dragged from its row under "Model Sets".
        for (int id : ids)
            indexes << (node(id)->isModelSet() ? setRowOf(node(id)) : tree->indexForNode(node(id)));
        return std::unique_ptr<QMimeData>(tree->mimeData(indexes));
    }
    // Row -1 with the set as parent means dropping onto the set itself, not between two rows.
    bool drop(const std::vector<int> &ids, int ontoSet)
    {
        auto data = dragOf(ids);
        return model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, setIndex(ontoSet));
    }

    // Declared before the tree that holds its address, so it is destroyed after it.
    KUndoStack stack;
    std::shared_ptr<KSceneBaseModel> tree;
    std::unique_ptr<KModelSetSceneModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

// The model is a single root row with the sets below it, and nothing below those.
TEST_F(ModelSetModel, ShowsTheRootAndTheLiveSetsOnly)
{
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex root = model->modelSetsRootIndex();
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.row(), 0);
    EXPECT_EQ(model->itemForIndex(root), tree->modelSetsRoot());
    EXPECT_EQ(setRows(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(model->columnCount(root), 1);
    EXPECT_EQ(model->headerData(3, Qt::Vertical).toString(), "Model Sets");
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    for (int r = 0; r < 3; ++r) {
        const QModelIndex set = model->index(r, 0, root);
        EXPECT_FALSE(set.data(Qt::DecorationRole).isValid());
        EXPECT_EQ(model->rowCount(set), 0) << "parts never appear";
        // A set row resolves to its model set; the root row and an invalid index, checked below,
        // resolve to null.
        EXPECT_NE(model->modelSetForIndex(set), nullptr);
    }
    EXPECT_EQ(model->nodeForIndex(QModelIndex()), nullptr);
    EXPECT_EQ(model->modelSetForIndex(root), nullptr);
    // Body is a real node of the scene but no model set, so it has no index here.
    EXPECT_FALSE(model->indexForModelSet(node(kBody)).isValid());

    // A deleted set loses its row without a new model being built, and undo brings it back in its
    // old place, not at the end.
    ASSERT_TRUE(stack.push(new KModelSetDeleteCommand(m_manager->modelSetById(vyr::ObjectId(kSetC)))));
    EXPECT_EQ(setRows(), QStringList({"A", "B"}));
    stack.undo();
    EXPECT_EQ(setRows(), QStringList({"A", "B", "C"}));
}

// Flags are read in three setups: not editable, editable, and editable with a check-state
// provider.
TEST_F(ModelSetModel, FlagsFollowEditableAndTheProvider)
{
    const Qt::ItemFlags edit = Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    make(false);
    Qt::ItemFlags f = model->flags(setIndex(kSetA));
    EXPECT_FALSE(f & Qt::ItemIsSelectable);
    make(true);
    f = model->flags(setIndex(kSetA));
    // Compares against the whole mask, since a plain bit test would pass with only one of the
    // three flags set.
    EXPECT_EQ(f & edit, edit);
    EXPECT_FALSE(f & Qt::ItemIsUserCheckable);

    Provider provider;
    provider.setCheckable(kSetB, false);
    // B gets its mark although it is locked, so the checks below can tell the two states apart.
    provider.setCheckState(kSetB, 2);
    model->setCheckStateProvider(&provider);
    const Qt::ItemFlags checkable = model->flags(setIndex(kSetA)), locked = model->flags(setIndex(kSetB));
    EXPECT_TRUE(checkable & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(checkable & Qt::ItemIsEditable);
    EXPECT_TRUE(checkable & Qt::ItemIsEnabled);
    EXPECT_FALSE(locked & Qt::ItemIsEnabled);
    for (Qt::ItemFlags flags : {checkable, locked, model->flags(model->modelSetsRootIndex())})
        EXPECT_FALSE(flags & Qt::ItemIsSelectable);

    EXPECT_EQ(setIndex(kSetB).data(Qt::CheckStateRole).toInt(), 2);
    EXPECT_EQ(setIndex(kSetA).data(Qt::CheckStateRole).toInt(), 0);
    // The spies start after the provider is set, so they count only what the check mark itself
    // causes.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy view(model.get(), &KModelSetSceneModel::updateView);
    // The model passes the state on to the provider, where A joins B. It announces nothing itself:
    // neither signal fires and no undo step appears.
    EXPECT_TRUE(model->setData(setIndex(kSetA), 2, Qt::CheckStateRole));
    EXPECT_EQ(provider.checked, (std::set<uint32_t>{kSetA, kSetB}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(view.count(), 0);
    EXPECT_TRUE(stack.count() == 0) << "a check mark is no scene edit";
    // The provider is a local that dies before TearDown() releases the model, so the model must
    // let go of it here.
    model->setCheckStateProvider(nullptr);
}

// Unlike a check mark, an edit of the name reaches the scene node and asks for a view update.
TEST_F(ModelSetModel, ARenameGoesToTheSceneModel)
{
    QSignalSpy view(model.get(), &KModelSetSceneModel::updateView);
    ASSERT_TRUE(model->setData(setIndex(kSetB), QStringLiteral("Blue"), Qt::EditRole));
    EXPECT_EQ(view.count(), 1);
    EXPECT_EQ(m_manager->modelSetById(vyr::ObjectId(kSetB))->name(), "Blue");
    // An invalid index is refused, and the update count stays at 1.
    EXPECT_FALSE(model->setData(QModelIndex(), QStringLiteral("x"), Qt::EditRole));
    EXPECT_EQ(view.count(), 1);
}

// A set, or a part lying directly in a set, may be dragged. One nested part is enough to refuse
// the whole drag, as with B beside Panel.
TEST_F(ModelSetModel, WhichDragsItTakes)
{
    const struct {
        const char *what;
        std::vector<int> ids;
        bool accepted;
    } cases[] = {
        {"a part lying in a set", {kBody}, true},
        {"a set", {kSetB}, true},
        {"two sets", {kSetB, kSetC}, true},
        {"a set and a part", {kSetB, kBody}, true},
        {"a part nested in a part", {kPanel}, false},
        {"a set beside a nested part", {kSetB, kPanel}, false},
        {"two nested parts", {kPanel, kBolt}, false},
    };
    for (const auto &c : cases) {
        auto data = dragOf(c.ids);
        ASSERT_TRUE(data) << c.what;
        // The answer depends on what is dragged, not on the target: B is accepted over B here,
        // though a drop of a set onto itself returns false in ADragWithASetNeverCopies.
        EXPECT_EQ(model->canDropMimeData(data.get(), Qt::CopyAction, -1, 0, setIndex(kSetB)), c.accepted) << c.what;
    }
}

// Serials mean nothing outside this process, and a payload naming items
// the scene model no longer holds must not be followed.
TEST_F(ModelSetModel, ForeignStaleAndMalformedPayloadsAreRefused)
{
    // Writes the payload layout by hand: an 8-byte token, a 4-byte count, then 8 bytes for each
    // serial. One item makes 20 bytes, so the case cut to 10 ends inside the count.
    auto bytes = [](quint64 token, qint32 count, std::vector<qint64> entries) {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream << token << count;
        for (qint64 e : entries)
            stream << e;
        return out;
    };
    // With the right token, a refusal has to come from the count or the serials and not from the
    // origin check.
    const quint64 ours = KSceneItemPayload::processToken();
    const qint64 body = qint64(tree->itemForNode(node(kBody))->serial());
    // Must be taken before the rebuild below, which replaces the items and so turns these serials
    // stale.
    const QByteArray stale = dragOf({kBody})->data(QString::fromLatin1(KMimeTypes::SCENE_ITEM));
    m_manager->rebuild();
    // Apart from the stale drag and the empty one, each case bends one part of the layout. A count
    // of 4 with one serial, for example, promises 44 bytes and delivers 20.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"another process's payload", bytes(ours ^ 0x1234567890abcdefu, 1, {body})},
        {"a stale item", stale},
        {"an unknown serial", bytes(ours, 1, {qint64(0x7fffffffffff)})},
        {"a count beyond the bytes", bytes(ours, 4, {body})},
        {"a negative count", bytes(ours, -1, {})},
        {"no items", bytes(ours, 0, {})},
        {"a cut header", bytes(ours, 1, {body}).left(10)},
        {"nothing", QByteArray()},
    };
    // Both entry points are tried, because a drop can arrive without canDropMimeData() having been
    // asked first.
    for (const auto &c : cases) {
        auto data = payload(c.bytes);
        EXPECT_FALSE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, 0, setIndex(kSetB))) << c.what;
        EXPECT_FALSE(model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, setIndex(kSetB))) << c.what;
    }
    QMimeData other;
    other.setData(QStringLiteral("text/plain"), "Body");
    EXPECT_FALSE(model->canDropMimeData(&other, Qt::MoveAction, -1, 0, setIndex(kSetB)));
    EXPECT_FALSE(model->canDropMimeData(nullptr, Qt::MoveAction, -1, 0, setIndex(kSetB)));
    EXPECT_FALSE(model->dropMimeData(&other, Qt::MoveAction, -1, 0, setIndex(kSetB)));
    // None of the refused drops left an undo step behind.
    EXPECT_EQ(stack.count(), 0);
    // The same drag from this process, fresh, is taken.
    auto good = payload(bytes(ours, 1, {qint64(tree->itemForNode(node(kBody))->serial())}));
    // The serial was read again after the rebuild. This shows that the refusals above came from
    // the payloads and not from the target.
    EXPECT_TRUE(model->canDropMimeData(good.get(), Qt::MoveAction, -1, 0, setIndex(kSetB)));
}

// Follows one copy through drop, undo and redo by its id.
TEST_F(ModelSetModel, PartsDroppedOnASetAreCopiedAsOneStepThatUndoesAndRedoesTheSameCopies)
{
    ASSERT_TRUE(drop({kBody}, kSetB));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), "Copy to Model Set");
    const auto *command = dynamic_cast<const KCopyToModelSetCommand *>(stack.command(0));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->id(), 16);
    // Held by value, so the list from before the undo can be compared with the one after the redo.
    const std::vector<uint32_t> copies = command->copies();
    ASSERT_FALSE(copies.empty());
    KNode *copy = m_manager->nodeForId(vyr::ObjectId(int32_t(copies.front())));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isDescendantOf(node(kSetB)));
    EXPECT_FALSE(copy->isDeleted());

    stack.undo();
    // Undo marks the copy as deleted but keeps the node, so its id still resolves and redo can
    // revive it.
    EXPECT_TRUE(m_manager->nodeForId(vyr::ObjectId(int32_t(copies.front())))->isDeleted());
    stack.redo();
    EXPECT_EQ(command->copies(), copies) << "the same nodes come back";
    EXPECT_FALSE(m_manager->nodeForId(vyr::ObjectId(int32_t(copies.front())))->isDeleted());

    // Onto nothing there is no set to copy into.
    auto data = dragOf({kBody});
    EXPECT_FALSE(model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    // Qt::IgnoreAction is refused even over a valid set. The count of 1 below shows that neither
    // attempt added a step.
    EXPECT_FALSE(model->dropMimeData(data.get(), Qt::IgnoreAction, -1, 0, setIndex(kSetB)));
    EXPECT_EQ(stack.count(), 1);
}

// A drag holding a set moves (never copies): the set goes before the one
// it is dropped on; a set onto itself has nothing to move or copy.
TEST_F(ModelSetModel, ADragWithASetNeverCopies)
{
    // B goes before A, and Body, dragged along with it, is left alone. The resulting order is
    // checked at the end.
    drop({kSetB, kBody}, kSetA);
    // Looks through every step on the stack, so a copy hidden behind a move would be found too.
    for (int i = 0; i < stack.count(); ++i)
        EXPECT_EQ(dynamic_cast<const KCopyToModelSetCommand *>(stack.command(i)), nullptr);
    EXPECT_EQ(node(kBody)->parent(), node(kSetA)) << "the part stays where it was";
    const int steps = stack.count();
    EXPECT_FALSE(drop({kSetA}, kSetA));
    EXPECT_EQ(stack.count(), steps);
    EXPECT_EQ(setRows(), QStringList({"B", "A", "C"}));
}

// Sets dropped onto a set go just after that set's previous sibling, that
// is before it, as one step that undoes.
TEST_F(ModelSetModel, SetsDroppedOnASetMoveBeforeItAsOneStep)
{
    ASSERT_EQ(setRows(), QStringList({"A", "B", "C"}));
    // C lands between A and B, just after B's previous sibling A.
    ASSERT_TRUE(drop({kSetC}, kSetB));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(setRows(), QStringList({"A", "C", "B"}));
    // The moved set stays directly under the scene root and is not nested in B.
    EXPECT_EQ(node(kSetC)->parent(), m_manager->root());
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(setRows(), QStringList({"A", "B", "C"}));
    ASSERT_TRUE(stack.redo());
    EXPECT_EQ(setRows(), QStringList({"A", "C", "B"}));
}
