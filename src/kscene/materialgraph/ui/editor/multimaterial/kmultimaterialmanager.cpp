/*
 * Keeps a row model, a selection and five actions in step with one shader graph. Control runs both
 * ways: a row the user makes current reaches the graph through activateCurrent, while an
 * activation reported by the graph comes back through selectSubMaterial, with m_updating keeping
 * the second from triggering the first. The list rows are not edited here; the operations change
 * the graph and the row model follows the graph's signals. Without a graph the operations return
 * at once and updateActions disables every action.
 */
#include "kscene/materialgraph/ui/editor/multimaterial/kmultimaterialmanager.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QAction>

#include "kscene/materialgraph/core/editing/kgraphcopier.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/ui/editor/multimaterial/ksubmaterialitemmodel.h"
#include "kscene/materialgraph/ui/editor/multimaterial/multimaterialstyledelegate.h"
#include "vyrwidgets/basic/kaction.h"

namespace vyrMaterialGraph {

namespace {

// The actions in the order they are made: object name, text, tool tip
// (empty: the text), icon base.
struct ActionRow {
    const char *name;
    const char *text;
    const char *tip;
    const char *icon;
};
// The constructor picks the actions up by position, so the row order and the indices into made
// have to change together: row 2, for instance, is the remove action. QT_TRANSLATE_NOOP only marks
// the strings for extraction under the class's context; the tr() calls in the constructor do the
// lookup.
constexpr ActionRow kActions[] = {
    {"duplicate", "", QT_TRANSLATE_NOOP("vyrMaterialGraph::KMultiMaterialManager", "Duplicate Material"),
     ":ui/materialgraph/duplicate_material_icon"},
    {"duplicateLinked",
     QT_TRANSLATE_NOOP("vyrMaterialGraph::KMultiMaterialManager", "Duplicate Material and Link Textures"), "",
     ":ui/materialgraph/duplicate_material_link_icon"},
    {"remove", QT_TRANSLATE_NOOP("vyrMaterialGraph::KMultiMaterialManager", "Delete Material"), "",
     ":ui/project/trash_icon"},
    {"new", QT_TRANSLATE_NOOP("vyrMaterialGraph::KMultiMaterialManager", "New Plastic"), "",
     ":ui/materialgraph/add_material_icon"},
    {"cycle", QT_TRANSLATE_NOOP("vyrMaterialGraph::KMultiMaterialManager", "Cycle Sub-Materials"), "",
     ":ui/materialgraph/multi_mat"},
};

QIcon stateIcon(const QString &base)
{
    QIcon icon;
    icon.addFile(base + QStringLiteral(".png"));
    return icon;
}

} // namespace

KMultiMaterialManager::KMultiMaterialManager(KMaterialManager *manager, QObject *parent)
    : IMultiMaterialManager(parent), m_manager(manager), m_model(new KSubMaterialItemModel(this)),
      m_selection(new QItemSelectionModel(m_model, this))
{
    QAction *made[5] = {};
    for (int i = 0; i < 5; ++i) {
        const ActionRow &row = kActions[i];
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(row.name));
        const QString text = tr(row.text);
        action->setText(text);
        action->setToolTip(*row.tip ? tr(row.tip) : text);
        action->setIcon(stateIcon(QLatin1String(row.icon)));
        made[i] = action;
    }
    m_duplicate = made[0];
    m_duplicateLinked = made[1];
    m_remove = made[2];
    m_new = made[3];
    m_cycle = made[4];
    m_cycle->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_B));
    // This context lets the shortcut fire only while the focus is in a widget the action was added
    // to, or in one of its children, so the action needs adding to such a widget for the keys to
    // work.
    m_cycle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    new KAction(QStringLiteral("mat.dMultiMatCycle"), m_cycle, this);

    connect(m_remove, &QAction::triggered, this, &KMultiMaterialManager::removeSubMaterials);
    connect(m_duplicate, &QAction::triggered, this, [this] { duplicateSubMaterials(false); });
    connect(m_duplicateLinked, &QAction::triggered, this, [this] { duplicateSubMaterials(true); });
    connect(m_new, &QAction::triggered, this, &KMultiMaterialManager::newSubMaterial);
    connect(m_cycle, &QAction::triggered, this, &KMultiMaterialManager::cycleSubMaterials);
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, &KMultiMaterialManager::updateActions);
    connect(m_selection, &QItemSelectionModel::currentChanged, this, &KMultiMaterialManager::activateCurrent);
    updateActions();
}

KMultiMaterialManager::~KMultiMaterialManager() = default;

IMaterialModel *KMultiMaterialManager::graph() const { return m_graph.data(); }

QAbstractItemModel *KMultiMaterialManager::itemModel() const { return m_model; }

void KMultiMaterialManager::setMaterial(vyr::MaterialId id)
{
    setGraph(m_manager ? m_manager->graphOf(id, -1) : nullptr);
}

// The row model gets the graph before this class selects a row or connects, so that rows exist for
// selectSubMaterial and the model's own slot for a graph signal runs ahead of the ones here.
// Passing null, or a model that is no KShaderGraph, leaves an empty list with its actions
// disabled.
void KMultiMaterialManager::setGraph(IMaterialModel *model)
{
    if (m_graph)
        disconnect(m_graph, nullptr, this, nullptr);
    m_graph = qobject_cast<KShaderGraph *>(model);
    m_model->setGraph(m_graph.data());
    updateActions();
    if (m_graph) {
        selectSubMaterial(m_graph->activeSubMaterialId());
        connect(m_graph, &IMaterialModel::materialActivated, this, &KMultiMaterialManager::selectSubMaterial);
        // Queued, so the update runs after the graph's destructor has finished and m_graph reads
        // null.
        connect(m_graph, &QObject::destroyed, this, &KMultiMaterialManager::updateActions, Qt::QueuedConnection);
    }
}

std::unique_ptr<QAbstractItemDelegate> KMultiMaterialManager::styledItemDelegate() const
{
    return std::make_unique<MultiMaterialStyleDelegate>();
}

std::vector<vyr::MaterialId> KMultiMaterialManager::selectedMaterialIds() const
{
    std::vector<vyr::MaterialId> ids;
    // selectedRows counts a row only if all its columns are selected, and the placeholder row
    // drops out because its id is invalid.
    for (const QModelIndex &index : m_selection->selectedRows(0)) {
        const vyr::MaterialId id = materialIdAt(index);
        if (id.isValid())
            ids.push_back(id);
    }
    return ids;
}

vyr::MaterialId KMultiMaterialManager::materialIdAt(const QModelIndex &index) const
{
    if (!m_graph || !index.isValid())
        return vyr::MaterialId();
    // A single material has its own id in row 0; row 1 is the placeholder and yields an invalid
    // id.
    if (!m_graph->isMultiMaterial())
        return index.row() == 0 ? m_graph->materialId() : vyr::MaterialId();
    const KMaterialNode *root = m_model->rootAt(index.row());
    return root ? root->subMaterialId() : vyr::MaterialId();
}

QModelIndex KMultiMaterialManager::indexOf(vyr::MaterialId id) const
{
    if (!m_graph)
        return QModelIndex();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (materialIdAt(index) == id)
            return index;
    }
    return QModelIndex();
}

QAction *KMultiMaterialManager::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName, Qt::FindDirectChildrenOnly);
}

void KMultiMaterialManager::selectSubMaterial(vyr::MaterialId id)
{
    const std::vector<vyr::MaterialId> selected = selectedMaterialIds();
    // When the activation began with a click in the list, the row is already the sole selection
    // and the round trip ends here.
    if (selected.size() == 1 && selected.front() == id)
        return;
    // setCurrentIndex emits currentChanged synchronously, and the flag makes activateCurrent
    // ignore it; without it, following an activation would activate again. The Rows flag matters
    // too, since selectedMaterialIds sees whole rows only.
    m_updating = true;
    const QModelIndex index = indexOf(id);
    if (index.isValid())
        m_selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        m_selection->clearSelection();
    m_updating = false;
}

void KMultiMaterialManager::updateActions()
{
    QAction *all[] = {m_duplicate, m_duplicateLinked, m_remove, m_new, m_cycle};
    if (!m_graph || !m_graph->isMultiMaterial()) {
        for (QAction *action : all)
            action->setEnabled(false);
        return;
    }
    const size_t n = m_graph->subMaterialIds().size();
    const bool selected = !selectedMaterialIds().empty();
    // With nothing selected, the active sub-material is selected first. That emits
    // selectionChanged, which calls this method again with a selection, so the nested call sets
    // the actions and this one can return.
    if (n > 0 && !selected && m_model->rowCount() > 0) {
        const QModelIndex active = indexOf(m_graph->activeSubMaterialId());
        if (active.isValid()) {
            selectSubMaterial(m_graph->activeSubMaterialId());
            return;
        }
    }
    m_new->setEnabled(true);
    m_duplicate->setEnabled(selected);
    m_duplicateLinked->setEnabled(selected);
    m_remove->setEnabled(selected && n >= 2);
    m_cycle->setEnabled(true);
}

void KMultiMaterialManager::activateCurrent(const QModelIndex &current)
{
    if (!m_graph || m_updating)
        return;
    const vyr::MaterialId id = materialIdAt(current);
    if (!id.isValid())
        return;
    // Passive selection skips the activation but still emits the signal, so a listener learns the
    // row without the graph changing.
    if (!m_passive) {
        m_graph->createChangeCommand(false, NodeId());
        m_graph->activateSubMaterial(id);
    }
    emit subMaterialActivated(m_graph->materialId(), id);
}

void KMultiMaterialManager::cycleSubMaterials()
{
    if (!m_graph || !m_graph->isMultiMaterial())
        return;
    const std::vector<vyr::MaterialId> list = m_graph->subMaterialIds();
    const vyr::MaterialId active = m_graph->activeSubMaterialId();
    const auto at = std::find(list.begin(), list.end(), active);
    if (at == list.end())
        return;
    m_graph->createChangeCommand(false, NodeId());
    // The step wraps around in the graph's order: with three sub-materials and the last active, (2
    // + 1) % 3 gives 0, the first. A lone one maps to itself.
    m_graph->activateSubMaterial(list[size_t((at - list.begin() + 1) % std::ptrdiff_t(list.size()))]);
}

void KMultiMaterialManager::newSubMaterial()
{
    if (!m_graph)
        return;
    // The root comes first because the surface node's descriptor needs its id as the target of the
    // connection.
    ShaderNodeDescriptor root(QStringLiteral("__root"));
    root.setNewSubMaterial(true);
    const NodeId r = m_graph->createNode(root);
    ShaderNodeDescriptor surface(QStringLiteral("vyr_plastic_simple"));
    surface.setTarget(r, QStringLiteral("surface"));
    m_graph->createNode(surface);
    emitSubMaterialAdded(r);
}

void KMultiMaterialManager::duplicateSubMaterials(bool link)
{
    if (!m_graph)
        return;
    const std::vector<vyr::MaterialId> ids = selectedMaterialIds();
    if (ids.empty())
        return;
    // Both modes copy the selected roots in one pass and differ in what comes along. Linked copies
    // add just the surface node and keep the outside inputs, so original and copy share the same
    // textures; full copies pull in the nodes upstream as well.
    KGraphCopier copier(m_graph.data());
    QList<NodeId> roots;
    for (vyr::MaterialId id : ids) {
        KMaterialNode *root = m_graph->subMaterialRoot(id);
        if (!root)
            continue;
        if (link && root->surfaceNode())
            copier.copyNode(root->surfaceNodeId());
        copier.copyNode(root->id());
        roots.append(root->id());
    }
    if (roots.isEmpty())
        return;
    if (link)
        copier.setKeepExternalInputs(true);
    else
        copier.addUpstreamNodes();
    copier.finish();
    // The copied roots are sub-materials of their own.
    for (NodeId root : roots) {
        KShaderNode *copy = m_graph->findNode(copier.mappedId(root));
        if (KMaterialNode *copied = copy ? copy->asMaterialNode() : nullptr)
            m_graph->enterNewSubMaterial(copied, false);
    }
    // The copier maps an original id to that of its copy. The first selected root's copy becomes
    // the active sub-material.
    const NodeId first = copier.mappedId(roots.first());
    if (!first.isValid())
        return;
    m_graph->activateSubMaterialOfNode(first);
    emitSubMaterialAdded(first);
}

void KMultiMaterialManager::removeSubMaterials()
{
    if (!m_graph || m_graph->subMaterialIds().size() <= 1)
        return;
    // The ids are taken before anything is deleted, because deletions change the rows and with
    // them the selection.
    const std::vector<vyr::MaterialId> ids = selectedMaterialIds();
    if (ids.empty())
        return;
    m_graph->createChangeCommand(false, NodeId());
    for (vyr::MaterialId id : ids)
        m_graph->deleteNode(m_graph->rootNodeOfSubMaterial(id));
    m_graph->pruneUnconnectedNodes(NodeId());
}

void KMultiMaterialManager::emitSubMaterialAdded(NodeId r)
{
    if (!r.isValid() || !m_graph)
        return;
    KShaderNode *node = m_graph->findNode(r);
    KMaterialNode *root = node ? node->asMaterialNode() : nullptr;
    if (!root)
        return;
    // The row is there only if the model has already handled the graph's materialAdded; a missing
    // row gives -1 and no signal.
    const int row = m_model->rowOf(root->subMaterialId());
    if (row >= 0)
        emit subMaterialAdded(m_model->index(row, 0));
}

} // namespace vyrMaterialGraph
