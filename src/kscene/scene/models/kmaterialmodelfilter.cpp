/*
 * Decides which rows of the material model are shown by collecting the material ids used in the
 * scene tree. setMode picks what to watch and refilters at once; later scene signals start a timer
 * that leads to refilter. That rebuilds the accepted ids with a visitor and invalidates the proxy,
 * after which filterAcceptsRow looks rows up in the finished set. Sorting is independent of the
 * mode.
 */
#include "kscene/scene/models/kmaterialmodelfilter.h"

#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/models/kprojectmaterialmodel.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrcore/knames.h"

namespace {

// How each mode walks the tree.
struct ModeWalk {
    int mode;
    bool includeHidden;
    bool multiMaterialsOnly;
};

constexpr ModeWalk kModeWalks[] = {
    {KMaterialModelFilter::ActiveModelSets, true, false},
    {KMaterialModelFilter::VisibleParts, false, false},
    {KMaterialModelFilter::VisibleMultiMaterials, false, true},
};

// Null for AllMaterials and for unknown modes, which need no walk of the tree.
const ModeWalk *walkFor(int mode)
{
    for (const ModeWalk &walk : kModeWalks) {
        if (walk.mode == mode)
            return &walk;
    }
    return nullptr;
}

} // namespace

KMaterialModelFilter::NodeMaterialVisitor::NodeMaterialVisitor(KMaterialModelFilter *filter,
                                                               vyrMaterialGraph::IMaterialManager *manager,
                                                               bool includeHidden, bool multiMaterialsOnly)
    : m_filter(filter), m_manager(manager), m_includeHidden(includeHidden), m_multiMaterialsOnly(multiMaterialsOnly)
{
}

// Returns false on every path because a part has nothing further to visit; the result does not say
// whether its material was accepted.
bool KMaterialModelFilter::NodeMaterialVisitor::visitPart(KNode *node)
{
    if (node->isDeleted() || (node->isHidden() && !m_includeHidden))
        return false;
    const vyr::MaterialId material = node->materialId();
    if (node->engineObjectId() == -1 || !material.isValid() || !node->acceptsMaterial())
        return false;
    // Without a material manager no material can be shown to have sub-materials, so this mode then
    // accepts none.
    if (m_multiMaterialsOnly && !(m_manager && !m_manager->subMaterials(material).empty()))
        return false;
    m_filter->accept(material);
    return false;
}

// A refused group keeps the walk out of everything below it, so parts under a hidden group do not
// count as visible.
bool KMaterialModelFilter::NodeMaterialVisitor::visitGroup(KNode *node)
{
    return !node->isDeleted() && (m_includeHidden || !node->isHidden());
}

bool KMaterialModelFilter::NodeMaterialVisitor::visitModelSet(KNode *node)
{
    // Inactive sets are entered too: only the set's own deleted state counts.
    return !node->KNode::isDeleted() && !node->isHidden();
}

KMaterialModelFilter::KMaterialModelFilter(KProjectMaterialModel *source) : QSortFilterProxyModel(source), m_source(source)
{
    m_accepted.reserve(8);
    m_timer.setSingleShot(true);
    // A zero interval with a single shot waits for the event loop, so a burst of scene signals
    // costs one walk instead of one each.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &KMaterialModelFilter::refilter);
    if (!source)
        return;
    setSourceModel(source);
    connect(source, &QAbstractItemModel::modelReset, this, &KMaterialModelFilter::startRefilter);
    // Setting the same mode again is deliberate: it connects to the scene and material manager
    // that the source has by then.
    connect(source, &KProjectMaterialModel::apiInitialized, this, [this] { setMode(m_mode); });
}

KMaterialModelFilter::~KMaterialModelFilter()
{
    m_timer.stop();
    disconnectScene();
}

void KMaterialModelFilter::disconnectScene()
{
    for (const QMetaObject::Connection &connection : m_sceneConnections)
        disconnect(connection);
    m_sceneConnections.clear();
}

// Has no shortcut for an unchanged mode, since the managers behind it may have changed. Old
// connections go first, or each call would add another set.
void KMaterialModelFilter::setMode(int mode)
{
    if (!m_source)
        return;
    m_mode = mode;
    disconnectScene();
    vyrScene_manager *scene = m_source->sceneManager();
    vyrMaterialGraph::IMaterialManager *materials = m_source->materialManager();
    if (scene && walkFor(mode)) {
        m_sceneConnections.push_back(
            connect(scene, &vyrScene_manager::modelSetsActivated, this, &KMaterialModelFilter::startRefilter));
        // ActiveModelSets counts hidden parts too, so it does not listen to visibility changes.
        if (mode >= VisibleParts)
            m_sceneConnections.push_back(
                connect(scene, &vyrScene_manager::visibilityUpdated, this, &KMaterialModelFilter::startRefilter));
    }
    // Sub-materials matter in this mode alone, and a material edit can add or remove them.
    if (materials && mode == VisibleMultiMaterials)
        m_sceneConnections.push_back(connect(materials, &vyrMaterialGraph::IMaterialManager::materialChanged, this,
                                             &KMaterialModelFilter::startRefilter));
    refilter();
    emit filterChanged();
}

void KMaterialModelFilter::accept(vyr::MaterialId id) { m_accepted.insert(id); }

void KMaterialModelFilter::refilter()
{
    if (!m_source)
        return;
    // Starts from nothing, so materials no longer in use drop out. Without a scene or root the set
    // stays empty and a filtering mode hides every row.
    m_accepted = KMaterialIdSet();
    vyrScene_manager *scene = m_source->sceneManager();
    const ModeWalk *walk = walkFor(m_mode);
    if (scene && scene->root() && walk) {
        if (m_mode == ActiveModelSets && scene->modelSetManager()->activeModelSets().empty()) {
            // Nothing is active: show everything until told otherwise.
            setMode(AllMaterials);
            return;
        }
        NodeMaterialVisitor visitor(this, m_source->materialManager(), walk->includeHidden, walk->multiMaterialsOnly);
        scene->root()->accept(visitor);
    }
    invalidateFilter();
}

vyr::MaterialId KMaterialModelFilter::materialIdAt(const QModelIndex &proxyIndex) const
{
    if (!m_source)
        return vyr::MaterialId();
    return m_source->materialIdAt(mapToSource(proxyIndex));
}

bool KMaterialModelFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // AllMaterials never consults the accepted set, which is empty in that mode.
    if (!m_source || m_mode == AllMaterials)
        return true;
    const vyr::MaterialId id = m_source->materialIdAt(m_source->index(sourceRow, 0, sourceParent));
    return m_accepted.contains(id);
}

bool KMaterialModelFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QAbstractItemModel *model = sourceModel();
    if (!model)
        return false;
    // Reads a given column of the index's row, because names and types are both needed whichever
    // column is being sorted.
    auto text = [model](const QModelIndex &index, int column) {
        return model->data(model->index(index.row(), column, index.parent()), Qt::DisplayRole).toString();
    };
    const QString leftName = text(left, 0);
    const QString rightName = text(right, 0);
    if (sortColumn() == 0)
        return nameLessThan(leftName, rightName);
    const QString leftType = text(left, 1);
    const QString rightType = text(right, 1);
    // Equal types fall back to the name: "Glass 2" of type A comes before "Car" of type B, but
    // after "Car" of type A.
    if (leftType == rightType)
        return nameLessThan(leftName, rightName);
    return leftType < rightType;
}
