// The scene tree model, its drag and drop and the scene and camera proxies,
// on the scene-document fixture (set A active with Body > Panel, Wheels,
// Holder > Bolt; sets B and C inactive; the cameras "Free Camera" and
// "Camera 1"). Every model runs under QAbstractItemModelTester.
#include <gtest/gtest.h>

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <functional>
#include <memory>
#include <vector>

#include "kscene/scene/iscenecontroller.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/models/kkeyboardmodifiers.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/models/kscenedragdrop.h"
#include "kscene/scene/models/ksceneproxymodels.h"
#include "kscene/scene/models/kscenetreemodel.h"
#include "kscene/scene/document/kselection.h"
#include "scenedoctest.h"
#include "vyrcore/kcolor.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/kundostack.h"

#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
// Prints one quoted line per entry, each with a trailing comma, so a failed comparison has the
// same layout as the expected lists in the tests.
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << "\n";
    for (const QString &line : list)
        *os << "  \"" << line.toStdString() << "\",\n";
}

namespace {

using namespace scenedoctest::ids;

using Tester = QAbstractItemModelTester;

// Activates what it is asked to and remembers each request.
class RecordingController : public ISceneController {
public:
    // The log belongs to the caller and is only pointed to, so it must outlive the controller.
    RecordingController(vyrScene_manager *manager, std::vector<std::vector<KModelSetNode *>> *log)
        : m_manager(manager), m_log(log)
    {
    }
    bool activateModelSets(const std::vector<KModelSetNode *> &sets) override
    {
        // Logged before the activation, because activating makes the model rebuild its rows and a
        // test wants the request as it was made.
        m_log->push_back(sets);
        m_manager->modelSetManager()->activateModelSets(sets);
        return true;
    }

private:
    vyrScene_manager *m_manager;
    std::vector<std::vector<KModelSetNode *>> *m_log;
};

QString checkLetter(const QVariant &state)
{
    if (!state.isValid())
        return QStringLiteral("-");
    // Indexes the literal by Qt's enum values: Unchecked is 0 and gives U, PartiallyChecked is 1
    // and gives P, Checked is 2 and gives C.
    return QString(QLatin1Char("UPC"[state.toInt()]));
}

// One line per row, indented by depth: column-0 text, check state (U, P,
// C or - for none) and the detail column when there is one.
QStringList rows(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex(), int depth = 0)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        QString line = QString(depth * 2, QLatin1Char(' ')) + index.data().toString() + QLatin1Char(' ') +
                       checkLetter(index.data(Qt::CheckStateRole));
        // One-column models such as KCameraModel get no detail part, so their lines end with the
        // check letter.
        if (model.columnCount(parent) > 1)
            line += QLatin1Char(' ') + model.index(r, 1, parent).data().toString();
        out << line;
        // Children follow their parent directly, which makes the list a depth-first picture of the
        // tree. A group without children adds nothing here.
        out << rows(model, index, depth + 1);
    }
    return out;
}

// Wraps raw bytes as a scene item drag without checking them, so that tests can also pass in
// damaged payloads. The caller owns the result.
QMimeData *payload(const QByteArray &bytes)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(KMimeTypes::SCENE_ITEM), bytes);
    return data;
}

// Material drops carry their id as a streamed QString, not as a number, which is why tests can
// send text such as "x".
QByteArray materialPayload(const QString &text)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << text;
    return bytes;
}

// Puts a KSceneBaseModel with its undo stack on top of the scene document. Model edits land in
// stack, requests to the controller in activations, and the Fatal tester aborts the run as soon as
// the model breaks a rule of Qt's item models.
class TreeModel : public scenedoctest::SceneDoc {
protected:
    void SetUp() override
    {
        SceneDoc::SetUp();
        m_manager->setSceneController(new RecordingController(m_manager.get(), &activations));
        model = std::make_shared<KSceneBaseModel>(m_manager.get(), &stack);
        tester = std::make_unique<Tester>(model.get(), Tester::FailureReportingMode::Fatal);
        // Comes last so that the model and its tester are already listening when the scene is
        // built; the rows are then filled by the manager's signals, as in later rebuilds.
        m_manager->rebuild();
    }

    void TearDown() override
    {
        // The modifier source is static and would otherwise carry a held Alt key over into the
        // next test.
        KKeyboardModifiers::setSource({});
        // Taken down in reverse order: the tester watches the model, and the model holds a plain
        // pointer to the manager that the base fixture looks after.
        tester.reset();
        model.reset();
        SceneDoc::TearDown();
    }

    static void holdModifiers(Qt::KeyboardModifiers modifiers)
    {
        // The lambda copies the modifiers, so the source stays valid after this function returns
        // and reports them until it is replaced.
        KKeyboardModifiers::setSource([modifiers] { return modifiers; });
    }

    // Looks the row up afresh on each call. Tests call it again after a change, since a plain
    // QModelIndex must not be kept across changes to the model.
    QModelIndex indexOf(int id) const { return model->indexForNode(node(id)); }
    KSceneItem *itemOf(int id) const { return model->itemForNode(node(id)); }

    QByteArray payloadOf(const std::vector<int> &ids) const
    {
        QModelIndexList indexes;
        for (int id : ids)
            indexes << indexOf(id);
        // mimeData() returns null when there is nothing to drag, which becomes an empty byte array
        // here.
        std::unique_ptr<QMimeData> data(model->mimeData(indexes));
        return data ? data->data(QString::fromLatin1(KMimeTypes::SCENE_ITEM)) : QByteArray();
    }

    // Goes through the bytes and a new QMimeData, as a real drag would, so nothing of the model's
    // own object reaches the drop.
    std::unique_ptr<QMimeData> dragOf(const std::vector<int> &ids) const { return std::unique_ptr<QMimeData>(payload(payloadOf(ids))); }

    KUndoStack stack;
    std::vector<std::vector<KModelSetNode *>> activations;
    std::shared_ptr<KSceneBaseModel> model;
    std::unique_ptr<Tester> tester;
};

} // namespace

// ---- structure

TEST_F(TreeModel, RebuildShowsTheActiveSetUnderModelsAndEverySetUnderModelSets)
{
    // Holder, a group with one child, is merged with Bolt in the tree.
    EXPECT_EQ(rows(*model), QStringList({
                                "A Model Set - ",
                                "  Fade 1 C -",
                                "  Body C Red",
                                "    Panel C Red",
                                "      Spin 1 C -",
                                "    Wheels C Red",
                                "    Bolt C Red",
                                "Cameras - ",
                                "  Free Camera - -",
                                "  Camera 1 - -",
                                "    Switch 1 C -",
                                "Model Sets - ",
                                "  A C ",
                                "  B U ",
                                "  C U ",
                            }));
    KSceneItem *models = model->modelsRoot();
    // With exactly one active set the "Models" root stands for that set itself: it carries its
    // node, name and icon. The same set also has a row under "Model Sets", yet a lookup by node
    // finds the root.
    EXPECT_EQ(models->node(), node(kSetA));
    EXPECT_EQ(model->itemForNode(node(kSetA)), models);
    EXPECT_EQ(models->iconPath(), ":/ui/project/model_sets_icon_active.png");
    // The set is switched through its row under "Model Sets", so the root offers no check box
    // although it carries a set's node.
    EXPECT_FALSE(model->flags(model->indexForItem(models)) & Qt::ItemIsUserCheckable);
    for (KSceneItem *set : model->modelSetsRoot()->children())
        EXPECT_EQ(set->kind(), KSI_MODEL_SET);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Item");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Detail");
    EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());
}

TEST_F(TreeModel, TwoActiveSetsShowAsSetRowsThatOnlyModelSetsCanTick)
{
    m_manager->modelSetManager()->activateModelSets({m_manager->modelSetById(vyr::ObjectId(kSetA)),
                                                     m_manager->modelSetById(vyr::ObjectId(kSetB))});
    KSceneItem *models = model->modelsRoot();
    // With more than one active set the root falls back to the scene root and a plain label, and
    // each active set becomes a row of its own.
    EXPECT_EQ(models->node(), m_manager->root());
    EXPECT_EQ(models->text(), "Model Sets");
    ASSERT_EQ(models->childCount(), 2);
    for (KSceneItem *set : models->children()) {
        EXPECT_EQ(set->kind(), KSI_MODEL_SET);
        EXPECT_FALSE(set->isCheckable());
    }
    for (KSceneItem *set : model->modelSetsRoot()->children())
        EXPECT_TRUE(set->isCheckable()) << set->text().toStdString();
    // A set that is marked as always active cannot be switched off, so its row loses the check
    // box. Set C is child 2 in the order A, B, C.
    m_manager->modelSetById(vyr::ObjectId(kSetC))->setAlwaysActive(true);
    EXPECT_FALSE(model->modelSetsRoot()->child(2)->isCheckable());
}

TEST_F(TreeModel, ClearingEmptiesTheRootsAndKeepsTheirLabels)
{
    m_manager->clear();
    // The label still names set A although the node is gone; it changes only at the next rebuild,
    // which the second half of the test triggers.
    EXPECT_EQ(rows(*model), QStringList({"A Model Set - ", "Cameras - ", "Model Sets - "}));
    EXPECT_EQ(model->modelsRoot()->node(), nullptr);
    EXPECT_FALSE(model->indexForNode(node(kBolt)).isValid());

    // Rebuilt over a scene without model sets: "Models" is empty and reads
    // like the third root.
    model->sceneRebuilt();
    EXPECT_EQ(rows(*model), QStringList({"Model Sets - ", "Cameras - ", "Model Sets - "}));
}

TEST_F(TreeModel, CheckStatesSummariseTheVisibleChildren)
{
    KNode *bolt = node(kBolt);
    KNode *body = node(kBody);
    // Fetches the index again for each question, so no index is held while nodes are hidden or
    // deleted.
    auto stateOf = [this](int id) { return checkLetter(indexOf(id).data(Qt::CheckStateRole)); };
    EXPECT_EQ(stateOf(kBody), "C");
    bolt->hide(false, true);
    EXPECT_EQ(stateOf(kBolt), "U");
    // Panel and Wheels are still shown and Bolt is not, which makes Body partially checked. Once
    // Bolt is deleted only the two shown children count, and Body reads checked again.
    EXPECT_EQ(stateOf(kBody), "P");
    bolt->setDeleted(true, false);
    EXPECT_EQ(stateOf(kBody), "C") << "a deleted child is not counted";
    bolt->setDeleted(false, false);
    body->hide(false, true);
    EXPECT_EQ(stateOf(kBody), "U") << "a hidden group reads unchecked whatever its children say";
    // Hiding the group does not write to its children, so Panel keeps its own tick while Body
    // reads unchecked.
    EXPECT_EQ(stateOf(kPanel), "C");

    // A camera child has no check box and counts as unticked.
    KSceneItem *camera = model->camerasRoot()->child(1);
    EXPECT_FALSE(camera->checkState());
    EXPECT_EQ(camera->child(0)->checkState(), Qt::Checked);

    // Parts of different materials leave the group's detail empty.
    ASSERT_TRUE(static_cast<KPartNode *>(bolt)->setMaterial(vyr::MaterialId(1)));
    // Body showed Red while all its parts agreed. One Green part is enough to replace the common
    // name with "-".
    EXPECT_EQ(indexOf(kBody).siblingAtColumn(1).data().toString(), "-");
    EXPECT_EQ(indexOf(kBolt).siblingAtColumn(1).data().toString(), "Green");
}

// ---- edits

TEST_F(TreeModel, UntickingAPartPushesAHideThatUndoRestores)
{
    QSignalSpy cleared(model.get(), &KSceneBaseModel::clearSelection);
    // The edit goes through the undo stack instead of straight to the node, and pushing the
    // command carries it out, so the node is hidden as soon as setData returns.
    ASSERT_TRUE(model->setData(indexOf(kBolt), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), "Hide");
    EXPECT_TRUE(node(kBolt)->isHidden());
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(checkLetter(indexOf(kBolt).data(Qt::CheckStateRole)), "U");
    ASSERT_TRUE(stack.undo());
    EXPECT_FALSE(node(kBolt)->isHidden());
    // Looks at the parent as well, since undoing has to refresh the summary state of Body and not
    // just the row of Bolt.
    EXPECT_EQ(checkLetter(indexOf(kBody).data(Qt::CheckStateRole)), "C");
}

TEST_F(TreeModel, TickingAGroupTogglesItAsAWhole)
{
    auto *body = node(kBody)->asGroup();
    // For a group the value passed in is ignored and the current flag is flipped. A partially
    // checked group could otherwise not be hidden with one click, as the view would ask for
    // Checked.
    ASSERT_TRUE(model->setData(indexOf(kBody), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(body->isHidden()) << "a shown group is hidden whatever the box says";
    EXPECT_TRUE(body->groupFlags() & KGF_HIDDEN);
    ASSERT_TRUE(model->setData(indexOf(kBody), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(body->groupFlags() & KGF_HIDDEN);
    // Each toggle is a command of its own; the second does not cancel or merge with the first.
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(TreeModel, AltTickShowsOnlyThatNodeOnceAndThenPushesNothing)
{
    holdModifiers(Qt::AltModifier);
    ASSERT_TRUE(model->setData(indexOf(kBolt), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), "Show Only");
    // The hides are children of one command, so a single undo brings the other nodes back
    // together.
    EXPECT_EQ(stack.command(0)->childCount(), 2);
    EXPECT_TRUE(node(kPanel)->isHidden());
    EXPECT_FALSE(node(kBolt)->isHidden());
    // Bolt is already the only one shown, so there is nothing left to hide and no empty command
    // may land on the stack.
    ASSERT_TRUE(model->setData(indexOf(kBolt), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(stack.count(), 1);
    ASSERT_TRUE(stack.undo());
    EXPECT_FALSE(node(kPanel)->isHidden());
}

TEST_F(TreeModel, RefusedEditsPushNothing)
{
    // Locks the node directly, past the model, so that the stack is still empty when the refusals
    // are counted.
    node(kBolt)->setLocked(true, false);
    const QModelIndex label = model->indexForItem(model->camerasRoot());
    EXPECT_FALSE(model->setData(indexOf(kBolt), Qt::Unchecked, Qt::CheckStateRole)) << "locked";
    // Only column 0 carries a check box; the same role on the detail column is refused.
    EXPECT_FALSE(model->setData(indexOf(kBolt).siblingAtColumn(1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model->setData(label, Qt::Unchecked, Qt::CheckStateRole)) << "label";
    EXPECT_FALSE(model->setData(label, QStringLiteral("x"), Qt::EditRole)) << "label";
    EXPECT_FALSE(model->setData(indexOf(kPanel), QStringLiteral("x"), Qt::ToolTipRole));
    // The lock role is the exception among the label edits: it reports success and still pushes
    // nothing, so the return value alone does not show that something changed.
    EXPECT_TRUE(model->setData(label, true, KSceneBaseModel::kLockRole));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_TRUE(indexOf(kBolt).data(KSceneBaseModel::kLockRole).toBool());
    // A locked row gets a text colour of its own, while an unlocked one leaves the role unset and
    // uses the view's default.
    EXPECT_TRUE(indexOf(kBolt).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(indexOf(kPanel).data(Qt::ForegroundRole).isValid());
}

TEST_F(TreeModel, LockRolePushesALock)
{
    ASSERT_TRUE(model->setData(indexOf(kPanel), true, KSceneBaseModel::kLockRole));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_TRUE(node(kPanel)->isLocked());
    // Locking also withdraws the drop flag, so a view does not offer the row as a target.
    EXPECT_FALSE(model->flags(indexOf(kPanel)) & Qt::ItemIsDropEnabled);
}

TEST_F(TreeModel, RenamePushesOnlyARealChange)
{
    struct Case {
        int id;
        const char *name;
        bool accepted;
        const char *command;
    };
    // Rows run in order on one scene. Entering the present name succeeds without a command. A set
    // may not take the name of another set, hence "B" is refused, but "a" differs from its own old
    // name in case and counts as a real change.
    const Case cases[] = {
        {kPanel, "Panel", true, nullptr},
        {kPanel, "Door", true, "Rename Node"},
        {kSetA, "B", false, nullptr},
        {kSetA, "a", true, "Rename Model Set"},
    };
    for (const Case &c : cases) {
        const int before = stack.count();
        EXPECT_EQ(model->setData(indexOf(c.id), QString::fromLatin1(c.name), Qt::EditRole), c.accepted) << c.name;
        // A row without a command text expects the count to stay as it was, whether the name was
        // accepted or refused.
        EXPECT_EQ(stack.count(), before + (c.command ? 1 : 0)) << c.name;
        if (c.command) {
            EXPECT_EQ(stack.undoText(), c.command);
            EXPECT_EQ(node(c.id)->name(), c.name);
        }
    }
    // The root's label is built from the name of the active set and has to follow the rename.
    EXPECT_EQ(model->modelsRoot()->text(), "a Model Set");
}

TEST_F(TreeModel, ModelSetTickAsksTheControllerAndAltActivatesOnlyThatSet)
{
    KModelSetNode *a = m_manager->modelSetById(vyr::ObjectId(kSetA));
    KModelSetNode *b = m_manager->modelSetById(vyr::ObjectId(kSetB));
    const QModelIndex setB = model->indexForItem(model->modelSetsRoot()->child(1));
    ASSERT_EQ(model->itemForIndex(setB)->node(), b);
    EXPECT_EQ(checkLetter(setB.data(Qt::CheckStateRole)), "U");
    ASSERT_TRUE(model->setData(setB, Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(activations.size(), 1u);
    // A plain tick adds to the sets already active, so the request holds A as well as B and not
    // only the row that was ticked.
    EXPECT_EQ(activations.back(), (std::vector<KModelSetNode *>{a, b}));
    EXPECT_EQ(model->modelsRoot()->childCount(), 2) << "the model follows the activation";
    holdModifiers(Qt::AltModifier);
    // The index is looked up again because the first activation changed the rows, and setB may no
    // longer be valid. With Alt held the request contains this set alone.
    ASSERT_TRUE(model->setData(model->indexForItem(model->modelSetsRoot()->child(1)), Qt::Checked,
                               Qt::CheckStateRole));
    EXPECT_EQ(activations.back(), std::vector<KModelSetNode *>{b});
    EXPECT_EQ(model->modelsRoot()->node(), b);
}

TEST_F(TreeModel, ModelSetTickWithoutControllerChangesNothing)
{
    m_manager->setSceneController(nullptr);
    const QModelIndex setB = model->indexForItem(model->modelSetsRoot()->child(1));
    // The edit counts as handled even though nobody is there to act on it. Only the controller
    // activates sets, so set B stays inactive.
    EXPECT_TRUE(model->setData(setB, Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(m_manager->modelSetById(vyr::ObjectId(kSetB))->isActive());
}

// ---- incremental updates

TEST_F(TreeModel, AddedNodeGetsItsRowUnderTheNearestShownAncestor)
{
    // Bolt's own parent (Holder) has no item: it lands under Body, first.
    KSceneItem *body = itemOf(kBody);
    // Takes away the row but not the node, which sets up a scene where the model has yet to hear
    // of Bolt.
    model->removeIndexRow(indexOf(kBolt));
    ASSERT_EQ(body->childCount(), 2);
    EXPECT_FALSE(indexOf(kBolt).isValid());
    QSignalSpy refreshed(model.get(), &KSceneBaseModel::refreshFilteredView);
    // Emits the manager's signal by hand, so just the model's reaction is tested and the scene
    // itself stays unchanged.
    emit m_manager->nodeAdded(node(kBolt));
    ASSERT_EQ(body->childCount(), 3);
    // Bolt is the first child of Holder, and that position is used under Body too. It therefore
    // lands in row 0, although a rebuild lists it behind Panel and Wheels.
    EXPECT_EQ(body->child(0)->node(), node(kBolt));
    EXPECT_EQ(refreshed.count(), 1);
    emit m_manager->nodeAdded(node(kBolt));
    EXPECT_EQ(body->childCount(), 3) << "a node shown already is not shown twice";

    // Below a part of the tree without items nothing appears.
    KNode *bolt = node(kBolt);
    model->clearScene();
    emit m_manager->nodeAdded(bolt);
    EXPECT_EQ(model->modelsRoot()->childCount(), 0);
}

TEST_F(TreeModel, AddedCameraRebuildsTheCameraListInTheManagersOrder)
{
    KCameraNode *camera = node(kCamera1)->asCamera();
    ASSERT_NE(camera, nullptr);
    // The copy is wanted only for the notification it causes; the test reads the result from the
    // model and the camera manager.
    camera->clone(camera->parent(), true);
    QStringList names;
    for (KSceneItem *item : model->camerasRoot()->children())
        names << item->text();
    QStringList expected;
    // The expected order comes from the camera manager instead of being written out, because the
    // rule is that both agree, wherever the new camera is put.
    for (KCameraNode *c : m_cameras->cameras(false, false))
        expected << c->name();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.size(), 3);
}

TEST_F(TreeModel, MovedNodesFollowAndAFailedMoveRebuilds)
{
    // The last argument is the sibling to insert behind: Panel goes from the front to behind
    // Wheels, which gives Wheels, Panel, Bolt. A null sibling, as in the second move, means the
    // front of the new parent.
    m_manager->moveNodes({node(kPanel)}, node(kBody), node(kWheels));
    KSceneItem *body = itemOf(kBody);
    EXPECT_EQ(body->child(1)->node(), node(kPanel));
    EXPECT_EQ(body->child(2)->node(), node(kBolt));
    m_manager->moveNodes({node(kPanel)}, node(kSetA), nullptr);
    EXPECT_EQ(model->modelsRoot()->child(0)->node(), node(kPanel));
    EXPECT_EQ(body->childCount(), 2);

    // The spy on nodesSelected can only record its arguments if Qt's meta-type system knows their
    // type.
    qRegisterMetaType<std::vector<KNode *>>();
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy reselected(m_manager->selection(), &KSelection::nodesSelected);
    // Without a row for Panel the model cannot carry out the move it is told about. It then
    // rebuilds itself, and because a reset loses the view's selection, the selection is announced
    // again.
    model->removeIndexRow(indexOf(kPanel));
    emit m_manager->movedNodes({node(kPanel)});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(reselected.count(), 1);
    EXPECT_TRUE(indexOf(kPanel).isValid());
}

// ---- drag and drop: payloads

TEST_F(TreeModel, DragPayloadKeepsOnlyTheOutermostItems)
{
    // Bolt and Panel lie below Body and travel with it, so only Body and Fade are written. Keeping
    // them would move the same nodes twice.
    const QByteArray bytes = payloadOf({kBody, kBolt, kFade, kPanel});
    const auto entries = KSceneItemPayload::decode(bytes);
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, (std::vector<quintptr>{quintptr(itemOf(kBody)->serial()), quintptr(itemOf(kFade)->serial())}));
    // The layout is an 8-byte process token, a 4-byte count and 8 bytes for each entry: 8 + 4 + 16
    // = 28 bytes for two items.
    EXPECT_EQ(bytes.size(), 8 + 4 + 2 * 8);
    // Fixes the byte order: the token is written with its highest byte first and the count of 0
    // follows as four zero bytes.
    EXPECT_EQ(KSceneItemPayload::encode({}, 0x0102030405060708u).toHex(), "010203040506070800000000");
    EXPECT_NE(KSceneItemPayload::processToken(), 0u);
    // An empty selection yields no drag object at all, not one with an empty list.
    EXPECT_EQ(model->mimeData({}), nullptr);
    const auto items = model->decodeSceneItems(dragOf({kPanel, kFade}).get());
    EXPECT_EQ(items, (std::vector<KSceneItem *>{itemOf(kPanel), itemOf(kFade)}));
}

TEST_F(TreeModel, ForgedOrStalePayloadsAreRefusedWithoutBeingFollowed)
{
    // Builds a payload by hand in the layout of the encoder. The count is independent of the
    // entries and cut removes bytes from the end, so the header can disagree with what follows it.
    auto bytes = [](qint32 count, std::vector<qint64> entries, int cut = 0,
                    quint64 token = KSceneItemPayload::processToken()) {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream << token << count;
        for (qint64 e : entries)
            stream << e;
        out.chop(cut);
        return out;
    };
    // Taken before the rebuild, so it holds the serial of an item that the rebuild replaces.
    const QByteArray stale = payloadOf({kBolt});
    m_manager->rebuild();
    struct Case {
        const char *what;
        QByteArray bytes;
        bool decodes;
    };
    // decodes says whether the bytes are well formed, not whether they name an item: the first
    // three rows decode and still find nothing. A payload for one item has 20 bytes, so left(17)
    // keeps the header and 5 of the 8 entry bytes, while left(10) ends inside the count. The token
    // is flipped with XOR, so it is sure to differ from that of this process.
    const Case cases[] = {
        {"random address", bytes(1, {qint64(0x7f5a12345678)}), true},
        {"address of a live item", bytes(1, {qint64(reinterpret_cast<quintptr>(itemOf(kBolt)))}), true},
        {"stale item of an earlier rebuild", stale, true},
        // Another running instance numbers its rows the same way.
        {"another process's token", bytes(1, {qint64(itemOf(kBolt)->serial())}, 0,
                                          KSceneItemPayload::processToken() ^ 0x5a5a5a5a5a5a5a5au), false},
        {"no token", payloadOf({kBolt}).mid(8), false},
        {"huge count", bytes(0x7FFFFFFF, {1}), false},
        {"negative count", bytes(-1, {}), false},
        {"truncated entry", payloadOf({kBolt}).left(17), false},
        {"count beyond the bytes", bytes(3, {1, 2}), false},
        {"short header", payloadOf({kBolt}).left(10), false},
        {"empty", QByteArray(), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bool(KSceneItemPayload::decode(c.bytes)), c.decodes) << c.what;
        std::unique_ptr<QMimeData> data(payload(c.bytes));
        // Entries are looked up as serials among the present items and not used as pointers, which
        // is why even the address of a live item finds nothing.
        EXPECT_TRUE(model->decodeSceneItems(data.get()).empty()) << c.what;
        // Both calls are checked because a drop can arrive without a preceding query, so each has
        // to refuse by itself.
        EXPECT_FALSE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, 0, indexOf(kBody))) << c.what;
        EXPECT_FALSE(model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, indexOf(kBody))) << c.what;
    }
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(TreeModel, ColourAndMaterialDropsAreHandedOn)
{
    // Both signals carry custom types, which must be registered before a QSignalSpy can record
    // them.
    qRegisterMetaType<KColor>();
    qRegisterMetaType<vyr::MaterialId>();
    QSignalSpy colours(model.get(), &KSceneBaseModel::dropColor);
    QSignalSpy materials(model.get(), &KSceneBaseModel::dropMaterial);

    // The drag holds scene items and a colour at once, so the test shows which of the two wins.
    std::unique_ptr<QMimeData> colour(payload(payloadOf({kBolt})));
    QByteArray colourBytes;
    QDataStream out(&colourBytes, QIODevice::WriteOnly);
    out << KColor(QStringLiteral("Signal red"), vyrColor(1, 0, 0));
    colour->setData(QStringLiteral("solvane/kcolor"), colourBytes);
    EXPECT_TRUE(model->canDropMimeData(colour.get(), Qt::CopyAction, -1, 0, indexOf(kPanel)));
    // A colour needs a target that can take it: the panel does, the animation and the camera row
    // do not.
    EXPECT_FALSE(model->canDropMimeData(colour.get(), Qt::CopyAction, -1, 0, indexOf(kSpin)));
    EXPECT_FALSE(model->canDropMimeData(colour.get(), Qt::CopyAction, -1, 0, indexOf(kCamera1)));
    ASSERT_TRUE(model->dropMimeData(colour.get(), Qt::CopyAction, -1, 0, indexOf(kPanel)));
    ASSERT_EQ(colours.count(), 1);
    EXPECT_EQ(colours.at(0).at(1).toString(), "Signal red");
    EXPECT_EQ(stack.count(), 0) << "a colour drop with scene items is a colour drop";

    // setData replaces the earlier bytes of that type, so the same drag now carries a cut-off
    // colour next to intact scene items. The drop must fail as a whole and not fall back to moving
    // the items.
    colour->setData(QStringLiteral("solvane/kcolor"), colourBytes.left(6));
    EXPECT_FALSE(model->dropMimeData(colour.get(), Qt::CopyAction, -1, 0, indexOf(kPanel)));
    EXPECT_EQ(colours.count(), 1) << "a damaged colour is not handed on";

    struct Case {
        const char *type;
        const char *text;
        int id;
        bool library;
    };
    // The type decides the library flag and the text gives the id. Text that is no number, a
    // negative one, and 4294967295, which does not fit a signed 32-bit id, all arrive as -1; the
    // drop is still accepted and handed on.
    const Case cases[] = {
        {KMimeTypes::MATERIAL, "42", 42, true},
        {KMimeTypes::INPROJECT_MATERIAL, "42", 42, false},
        {KMimeTypes::INPROJECT_MATERIAL, "x", -1, false},
        {KMimeTypes::MATERIAL, "-3", -1, true},
        {KMimeTypes::MATERIAL, "4294967295", -1, true},
    };
    for (const Case &c : cases) {
        QMimeData data;
        data.setData(QString::fromLatin1(c.type), materialPayload(QString::fromLatin1(c.text)));
        ASSERT_TRUE(model->dropMimeData(&data, Qt::CopyAction, -1, 0, indexOf(kPanel))) << c.text;
        // Reads the latest signal, as the spy keeps collecting over all rows of the table.
        EXPECT_EQ(materials.last().at(0).value<vyr::MaterialId>().value, c.id) << c.text;
        EXPECT_EQ(materials.last().at(1).toBool(), c.library) << c.text;
    }
    node(kPanel)->setLocked(true, false);
    QMimeData material;
    material.setData(QString::fromLatin1(KMimeTypes::MATERIAL), materialPayload(QStringLiteral("1")));
    EXPECT_FALSE(model->canDropMimeData(&material, Qt::CopyAction, -1, 0, indexOf(kPanel)));
}

TEST_F(TreeModel, DropRulesRefuseWhatCannotMoveThere)
{
    // Locked for the whole table, which uses Wheels once as the target and once as the dragged
    // item.
    node(kWheels)->setLocked(true, false);
    KNode *event = m_cameras->cameraEvents(node(kCamera1)->asCamera()).front();
    ASSERT_TRUE(event->isCameraAnimation());
    struct Case {
        const char *what;
        std::vector<KSceneItem *> dragged;
        QModelIndex parent;
        bool allowed;
    };
    // A row of -1, passed for every case, means a drop onto the item itself. An animation as the
    // target accepts another animation but no part, and a locked node can neither be moved nor
    // receive anything.
    const Case cases[] = {
        {"part onto a group", {itemOf(kBolt)}, indexOf(kBody), true},
        {"onto a locked node", {itemOf(kBolt)}, indexOf(kWheels), false},
        {"onto its own descendant", {itemOf(kBody)}, indexOf(kBolt), false},
        {"onto itself", {itemOf(kBody)}, indexOf(kBody), false},
        {"onto a camera row", {itemOf(kBolt)}, indexOf(kCamera1), false},
        {"a camera animation", {model->itemForNode(event)}, indexOf(kBody), false},
        {"a locked node", {itemOf(kWheels)}, indexOf(kBody), false},
        {"a part onto an animation", {itemOf(kBolt)}, indexOf(kSpin), false},
        {"an animation onto an animation", {itemOf(kFade)}, indexOf(kSpin), true},
        {"onto a label row", {itemOf(kBolt)}, model->indexForItem(model->camerasRoot()), false},
    };
    for (const Case &c : cases) {
        // A null item would make the refusals pass for the wrong reason, so each dragged item is
        // checked first.
        for (KSceneItem *item : c.dragged)
            ASSERT_NE(item, nullptr) << c.what;
        EXPECT_EQ(model->canDropItems(model->itemForIndex(c.parent), -1, c.dragged), c.allowed) << c.what;
    }
    std::unique_ptr<QMimeData> drag = dragOf({kBolt});
    EXPECT_TRUE(model->canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, indexOf(kBody)));
    EXPECT_FALSE(model->canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, QModelIndex())) << "empty area";
    // Qt's convention is that an ignored action can be accepted anywhere, even where a move is
    // refused.
    EXPECT_TRUE(model->canDropMimeData(drag.get(), Qt::IgnoreAction, -1, 0, QModelIndex()));
}

// ---- drag and drop: drops

TEST_F(TreeModel, MoveDropPushesOneMoveThatUndoPutsBack)
{
    // Onto the "Models" row: into set A, first.
    QSignalSpy hierarchy(model.get(), &KSceneBaseModel::aboutToChangeHierarchy);
    std::unique_ptr<QMimeData> drag = dragOf({kPanel});
    // The "Models" row stands for set A here, so dropping on it makes Panel a direct child of the
    // set, in front of Fade 1 and Body.
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, model->indexForItem(model->modelsRoot())));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.command(0)->id(), 32);
    EXPECT_EQ(node(kPanel)->parent(), node(kSetA));
    EXPECT_EQ(model->modelsRoot()->child(0), itemOf(kPanel));
    EXPECT_EQ(hierarchy.count(), 0) << "a move into a model set is not announced";
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(node(kPanel)->parent(), node(kBody));
    EXPECT_EQ(itemOf(kPanel)->parent(), itemOf(kBody));
    // Undo has to restore the position as well as the parent: Panel was the first child of Body.
    EXPECT_EQ(itemOf(kPanel)->row(), 0);

    // Onto a part: right behind it, under its parent (Bolt moves with the
    // group it is merged with).
    drag = dragOf({kBolt});
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, indexOf(kPanel)));
    EXPECT_EQ(hierarchy.count(), 1);
    // The tree shows only Bolt, but the node that moves is its group Holder. Moving Bolt alone
    // would leave an empty group behind and break the merged row apart.
    EXPECT_EQ(node(kHolder)->previousSibling(), node(kPanel));
    EXPECT_EQ(itemOf(kBolt)->parent(), itemOf(kBody));
    EXPECT_EQ(itemOf(kBolt)->row(), itemOf(kPanel)->row() + 1);

    // Onto an item of its own subtree: refused, nothing pushed.
    drag = dragOf({kBody});
    // The stack already holds the earlier drops, so the count is compared with its value before
    // the refused one.
    const int before = stack.count();
    EXPECT_FALSE(model->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, indexOf(kBolt)));
    EXPECT_EQ(stack.count(), before);
}

TEST_F(TreeModel, DropOntoAnotherModelSetCopiesInOneMacro)
{
    KModelSetNode *b = m_manager->modelSetById(vyr::ObjectId(kSetB));
    const size_t childrenBefore = b->children().size();
    std::unique_ptr<QMimeData> drag = dragOf({kBolt});
    const QModelIndex setB = model->indexForItem(model->modelSetsRoot()->child(1));
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::CopyAction, -1, 0, setB));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), "Copy Node");
    const KUndoCommand *macro = stack.command(0);
    // The macro makes a duplicate and then moves it into set B. Both steps are one entry on the
    // stack, so one undo takes the whole copy back.
    ASSERT_EQ(macro->childCount(), 2);
    EXPECT_EQ(macro->child(0)->text(), "Duplicate node");
    EXPECT_EQ(macro->child(1)->id(), 32);
    ASSERT_EQ(b->children().size(), childrenBefore + 1);
    // The set's existing child has the id kSetB + 1. The copy is whichever end of the list is not
    // that child, so the test does not depend on where it was inserted.
    KNode *copy = b->children().back() == node(kSetB + 1) ? b->children().front() : b->children().back();
    EXPECT_EQ(copy->name(), "Bolt");
    EXPECT_EQ(node(kBolt)->parent(), node(kHolder)) << "the original stays";
    ASSERT_TRUE(stack.undo());
    // Undo marks the copy as deleted but keeps the node, so the pointer can still be used here and
    // a redo could bring it back.
    EXPECT_TRUE(copy->isDeleted());

    // A set that already holds one of the dragged nodes moves them.
    drag = dragOf({kBolt});
    const QModelIndex setA = model->indexForItem(model->modelSetsRoot()->child(0));
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, setA));
    // index() is the number of commands in effect, so the entry before it is the one just pushed.
    // The undone copy no longer counts.
    EXPECT_EQ(stack.command(stack.index() - 1)->id(), 32);
}

TEST_F(TreeModel, DropTargetOverrideRedirectsTheDrop)
{
    // The override stands for "in front of this row".
    model->setDropTargetItem(itemOf(kPanel));
    std::unique_ptr<QMimeData> drag = dragOf({kBolt});
    // The call names the empty area as its target, which gives way to the override: Bolt ends up
    // in row 0 of Body and Panel slips to row 1.
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    EXPECT_EQ(itemOf(kBolt)->parent(), itemOf(kBody));
    EXPECT_EQ(itemOf(kBolt)->row(), 0);
    EXPECT_EQ(itemOf(kPanel)->row(), 1);

    // The "Cameras" row stands for the end of "Models".
    model->setDropTargetItem(model->camerasRoot());
    drag = dragOf({kPanel});
    // Row 0 of Body is passed in, and the override must win over that too. Panel becomes the last
    // row of "Models".
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, 0, 0, indexOf(kBody)));
    EXPECT_EQ(node(kPanel)->parent(), node(kSetA));
    EXPECT_EQ(model->modelsRoot()->children().back(), itemOf(kPanel));

    // An override whose item goes away is forgotten: the drop on the empty
    // area then lands in the one active set.
    model->setDropTargetItem(itemOf(kWheels));
    // The rebuild replaces the items, so the one set as override no longer exists and the model
    // must not hold on to it.
    m_manager->rebuild();
    drag = dragOf({kWheels});
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    EXPECT_EQ(node(kWheels)->parent(), node(kSetA));
}

// ---- proxies

class SceneProxy : public TreeModel {
protected:
    // Adds the filtering KSceneModel over the same base model, with a second tester so that both
    // layers are checked on every change.
    void SetUp() override
    {
        TreeModel::SetUp();
        proxy = std::make_unique<KSceneModel>(model);
        proxyTester = std::make_unique<Tester>(proxy.get(), Tester::FailureReportingMode::Fatal);
    }
    // The proxy shares ownership of the base model, so it has to go before the base class lets go
    // of its own reference and takes the scene down.
    void TearDown() override
    {
        proxyTester.reset();
        proxy.reset();
        TreeModel::TearDown();
    }
    // The column-0 texts of the "Models" rows.
    QStringList shownModels()
    {
        QStringList out;
        // A std::function, because a lambda held in an auto variable cannot call itself by name.
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int r = 0; r < proxy->rowCount(parent); ++r) {
                const QModelIndex index = proxy->index(r, 0, parent);
                out << index.data().toString();
                walk(index);
            }
        };
        walk(proxy->modelsRootIndex());
        return out;
    }
    std::unique_ptr<KSceneModel> proxy;
    std::unique_ptr<Tester> proxyTester;
};

TEST_F(SceneProxy, DefaultsShowEveryRootWithCheckBoxesAndTwoColumns)
{
    EXPECT_EQ(rows(*proxy), rows(*model)) << "inactive sets stay listed under \"Model Sets\"";
    EXPECT_EQ(proxy->columnCount(), 2);
    proxy->setShowCameras(false);
    proxy->setShowCheckStates(false);
    proxy->setShowDetailColumn(false);
    // A root that is switched off has no index at all, so callers must check it before they use it
    // as a parent.
    EXPECT_FALSE(proxy->camerasRootIndex().isValid());
    EXPECT_EQ(proxy->columnCount(), 1);
    // Hiding the check boxes means that the role returns an invalid value, not an unchecked one,
    // which would still draw a box.
    EXPECT_FALSE(proxy->indexForNode(node(kBolt)).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(proxy->nodeForIndex(proxy->indexForNode(node(kBolt))), node(kBolt));
}

TEST_F(SceneProxy, DeletedAndExportTurntableNodesNeverShow)
{
    node(kBolt)->setDeleted(true, false);
    // Emitted by hand to make the proxy filter again after the node was marked directly.
    emit m_manager->deleteStateUpdated();
    EXPECT_FALSE(proxy->indexForNode(node(kBolt)).isValid());
    // The name alone marks the node to be hidden. Its parent Panel has to stay visible, which the
    // last check confirms.
    node(kSpin)->setName(QStringLiteral("__vro__"));
    emit model->updateItemVisibility();
    EXPECT_FALSE(proxy->indexForNode(node(kSpin)).isValid());
    EXPECT_TRUE(proxy->indexForNode(node(kPanel)).isValid());
}

TEST_F(SceneProxy, FilterWordsAndTypeMask)
{
    struct Case {
        const char *name;
        const char *material;
        int mask;
        QStringList shown;
    };
    // Words are trimmed and matched without regard to case. A match brings its ancestors along, so
    // "bolt" also shows Body, while a name match on Body shows all below it. Name and material are
    // alternatives: "bolt" with "zzz" still finds Bolt. A material match on Body does not pull in
    // Spin 1, which has no material. Mask 2 leaves out the animations Fade 1 and Spin 1.
    const Case cases[] = {
        {"  bOLt   ", "", 15, {"Body", "Bolt"}},
        {"body", "", 15, {"Body", "Panel", "Spin 1", "Wheels", "Bolt"}},
        {"bolt", "zzz", 15, {"Body", "Bolt"}},
        {"zzz", "red", 15, {"Body", "Panel", "Wheels", "Bolt"}},
        {"", "", 2, {"Body", "Panel", "Wheels", "Bolt"}},
        {"", "", 15, {"Fade 1", "Body", "Panel", "Spin 1", "Wheels", "Bolt"}},
    };
    for (const Case &c : cases) {
        proxy->filter()->setTypeMask(c.mask);
        proxy->setFilterText(QString::fromLatin1(c.name), QString::fromLatin1(c.material));
        EXPECT_EQ(shownModels(), c.shown) << c.name << "|" << c.material << "|" << c.mask;
    }
    EXPECT_EQ(proxy->filter()->nameWords(), QStringList());
    QSignalSpy updated(proxy.get(), &KSceneModel::filterUpdated);
    proxy->setFilterText(QStringLiteral("bolt"), QString());
    m_manager->rebuild();
    EXPECT_TRUE(proxy->filter()->nameWords().isEmpty()) << "a rebuild resets the filter";
    // A lower bound, since further updates are harmless; what matters is that listeners hear of
    // both the new text and the reset.
    EXPECT_GE(updated.count(), 2);
}

TEST_F(SceneProxy, DropChecksCountTheShownRows)
{
    // With animations filtered out, shown row 0 of "Models" is Body, while
    // the base model's row 0 is the animation Fade 1.
    proxy->filter()->setTypeMask(KSceneModelFilter::Parts);
    const QModelIndex models = proxy->modelsRootIndex();
    ASSERT_EQ(proxy->nodeForIndex(proxy->index(0, 0, models)), node(kBody));
    std::unique_ptr<QMimeData> drag = dragOf({kPanel});
    // Row 0 must be translated to the base model's numbering first. Taken as it stands it would
    // mean the hidden Fade 1, and the check would judge the wrong row.
    EXPECT_TRUE(proxy->canDropMimeData(drag.get(), Qt::MoveAction, 0, 0, models));
    EXPECT_FALSE(proxy->canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, QModelIndex()));
}

TEST_F(SceneProxy, CameraModelListsTheCameras)
{
    KCameraModel cameras(model);
    Tester cameraTester(&cameras, Tester::FailureReportingMode::Fatal);
    // The camera model drops the detail column and the event below Camera 1, so each line has just
    // its text and a "-" for the missing check box.
    EXPECT_EQ(rows(cameras), QStringList({"Cameras -", "  Free Camera -", "  Camera 1 -"}));
    cameras.setShowFreeCamera(false);
    cameras.setDisabledCameras({node(kCamera1)});
    EXPECT_EQ(rows(cameras), QStringList({"Cameras -", "  Camera 1 -"}));
    // A disabled camera stays in the list, as the rows above show, but can be neither selected nor
    // used.
    EXPECT_EQ(cameras.flags(cameras.indexForNode(node(kCamera1))), Qt::NoItemFlags);
    EXPECT_EQ(cameras.headerData(0, Qt::Vertical).toString(), "Cameras");
    EXPECT_EQ(cameras.columnCount(), 1);
}
