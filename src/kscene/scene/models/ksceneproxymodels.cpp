/*
 * Decides which rows of the shared scene tree a view gets to see and what those rows show and
 * allow. A changed filter setting marks the item sets stale and re-filters the proxy; the row
 * tests then ask acceptsItem, which has the "Models" subtree walked once, fills two sets and
 * answers from them until they go stale again. Row tests settle the root rows first, then
 * deletion, then the filter. The sets hold plain item pointers, so they have to be emptied around
 * a reset of the tree model. The camera list has its own row test and does not ask the filter.
 */
#include "kscene/scene/models/ksceneproxymodels.h"

#include <QtCore/QCoreApplication>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/knode.h"

namespace {

// The turntable nodes of the turntable and VR web export.
constexpr const char *kExportTurntableNames[] = {"__vro__", "__vrc__"};

bool isExportTurntable(const KNode *node)
{
    if (!node->isAnimation())
        return false;
    for (const char *name : kExportTurntableNames)
        if (node->name() == QLatin1String(name))
            return true;
    return false;
}

// One word is enough, and it may sit inside a longer one: the words "whe" and "door" find "Front
// Wheel". An empty list matches nothing; filterItem relies on that for groups and tests for
// emptiness itself for other nodes.
bool containsAnyWord(const QString &text, const QStringList &words)
{
    for (const QString &word : words)
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    return false;
}

// An inactive model set counts as deleted for the engine, but the "Model
// Sets" rows are where it is ticked again: only a soft delete hides it.
bool isGone(KNode *node) { return node->isModelSet() ? node->KNode::isDeleted() : node->isDeleted(); }

QStringList wordsOf(const QString &text) { return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts); }

} // namespace

// ---- KSceneModelFilter

KSceneModelFilter::KSceneModelFilter(KSceneModel *model) : m_model(model) {}

void KSceneModelFilter::setFilterText(const QString &nameText, const QString &materialText)
{
    m_nameWords = wordsOf(nameText);
    m_materialWords = wordsOf(materialText);
    refilter();
}

void KSceneModelFilter::setTypeMask(int32_t mask)
{
    m_typeMask = mask;
    refilter();
}

void KSceneModelFilter::setRenderLayers(const QSet<int32_t> &layers)
{
    m_renderLayers = layers;
    refilter();
}

void KSceneModelFilter::setExcludedNodes(const QSet<KNode *> &nodes)
{
    m_excluded = nodes;
    refilter();
}

// The stale mark has to come first: re-filtering the proxy runs the row tests, and acceptsItem
// would otherwise answer from sets made for the old settings.
void KSceneModelFilter::refilter()
{
    invalidate();
    if (m_model)
        m_model->refilter();
}

// Marks the sets stale but does not re-filter, because KSceneModel calls it around a model reset,
// when the proxy tests its rows anew anyway. The sets are emptied at once since a rebuild deletes
// their items.
void KSceneModelFilter::reset()
{
    m_renderLayers.clear();
    m_excluded.clear();
    m_typeMask = AllTypes;
    m_accepted.clear();
    m_visible.clear();
    m_nameWords.clear();
    m_materialWords.clear();
    m_stale = true;
}

bool KSceneModelFilter::anyFilter() const
{
    return !m_nameWords.isEmpty() || !m_materialWords.isEmpty() || m_typeMask != AllTypes ||
           !m_renderLayers.isEmpty() || !m_excluded.isEmpty();
}

bool KSceneModelFilter::acceptsItem(KSceneItem *item)
{
    if (m_stale)
        recompute();
    KNode *node = item ? item->node() : nullptr;
    // recompute starts at the "Models" row and never reaches the rows under "Cameras" and "Model
    // Sets", so these nodes are let through here; a text filter would otherwise empty both lists.
    if (node && (node->isCamera() || node->isModelSet()))
        return true;
    // Render layers count as a filter too: a layer nothing lies on shows
    // nothing rather than everything.
    if (m_visible.isEmpty() && !anyFilter())
        return true;
    return m_visible.contains(item) || m_accepted.contains(item);
}

QList<KSceneItem *> KSceneModelFilter::visibleItems()
{
    if (m_stale)
        recompute();
    return m_visible.values();
}

void KSceneModelFilter::recompute()
{
    m_accepted.clear();
    m_visible.clear();
    if (anyFilter() && m_model && m_model->baseModel())
        filterItem(m_model->baseModel()->modelsRoot());
    // Cleared before the announcement, so that a listener asking acceptsItem or visibleItems does
    // not start the walk again.
    m_stale = false;
    if (m_model)
        m_model->announceFilterUpdated();
}

// The full mask, 15, takes everything, and the hidden bit takes a hidden node of whatever type.
// Mask 9 thus passes animations and also a hidden part, while a shown part needs bit 2. Types
// without a bit of their own pass in these two ways only.
bool KSceneModelFilter::typeAccepted(int32_t mask, int type, KNode *node)
{
    if ((mask & AllTypes) == AllTypes || (node && node->isHidden() && (mask & HiddenNodes)))
        return true;
    switch (type) {
    case KNT_ANIMATION: return mask & Animations;
    case KNT_PART: return mask & Parts;
    case KNT_SHADED_PART: return mask & LightParts;
    default: return false;
    }
}

bool KSceneModelFilter::nameMatches(const QString &name) const { return containsAnyWord(name, m_nameWords); }

bool KSceneModelFilter::materialMatches(const QString &material) const
{
    return containsAnyWord(material, m_materialWords);
}

// A refused node ends the descent, so whatever hangs below it is not accepted this way either.
// Only m_accepted is filled: the items are shown, but being here does not make visibleItems report
// them.
void KSceneModelFilter::acceptSubtree(KSceneItem *item)
{
    KNode *node = item->node();
    if (!node || !typeAccepted(m_typeMask, node->type(), node))
        return;
    m_accepted.insert(item);
    for (KSceneItem *child : item->children())
        acceptSubtree(child);
}

bool KSceneModelFilter::filterItem(KSceneItem *item)
{
    if (!item->parent()) {
        m_visible.insert(item);
        return true;
    }
    KNode *node = item->node();
    if (!node)
        return false;
    KModelSetNode *set = node->asModelSet();
    if (m_excluded.contains(node) || (set && !set->isActive()))
        return false;
    if (node->isGroup()) {
        const bool named = nameMatches(node->name());
        if (named) {
            m_visible.insert(item);
            acceptSubtree(item);
        }
        bool result = named;
        // The call stands on the left of the || because the other way round the first match would
        // skip the remaining children, and their matches would be missing from the sets.
        for (KSceneItem *child : item->children())
            result = filterItem(child) || result;
        // A group without a match goes when a text or layer filter is set. With only a type mask
        // or exclusions it stays if the mask takes it, for instance a hidden group with the hidden
        // bit.
        if (!result) {
            if (!m_nameWords.isEmpty() || !m_materialWords.isEmpty() || !m_renderLayers.isEmpty())
                return false;
            result = typeAccepted(m_typeMask, node->kind(), node);
        }
        // A row whose parent is refused does not show up in the proxy, so the groups above a match
        // must be accepted as well.
        if (result)
            m_accepted.insert(item);
        return result;
    }
    for (KSceneItem *child : item->children())
        if (filterItem(child))
            return true;
    // The two texts widen each other. With name "wheel" and material "chrome", a rubber "Wheel 1"
    // passes by name and a chrome "Door" by material; with a material text alone only the material
    // counts. Type mask and layers then narrow the result.
    const bool nameResult = m_nameWords.isEmpty() || nameMatches(node->name());
    bool result = nameResult;
    if (!m_materialWords.isEmpty() && !(!m_nameWords.isEmpty() && nameResult))
        result = materialMatches(QString::fromUtf8(node->materialName()));
    if (!result || !typeAccepted(m_typeMask, node->type(), node))
        return false;
    if (!m_renderLayers.isEmpty() && !m_renderLayers.contains(node->renderLayer()))
        return false;
    m_visible.insert(item);
    return true;
}

// ---- KSceneModel

KSceneModel::KSceneModel(std::shared_ptr<KSceneBaseModel> baseModel)
    : m_baseModel(std::move(baseModel)), m_filter(std::make_unique<KSceneModelFilter>(this))
{
    KSceneBaseModel *base = m_baseModel.get();
    setSourceModel(base);
    // Only the proxy is invalidated here: deletion is read from the node in filterAcceptsRow, not
    // from the filter's sets.
    connect(base, &KSceneBaseModel::updateItemVisibility, this, [this] { invalidate(); }, Qt::DirectConnection);
    connect(base, &KSceneBaseModel::updateView, this, &KSceneModel::updateView, Qt::DirectConnection);
    connect(base, &KSceneBaseModel::dropColor, this, &KSceneModel::dropColor, Qt::DirectConnection);
    connect(base, &KSceneBaseModel::dropMaterial, this, &KSceneModel::dropMaterial, Qt::DirectConnection);
    // The base model's dataChanged reaches views through the proxy's own
    // mapping; its indexes belong to the base model and are not re-sent.
    connect(
        base, &KSceneBaseModel::refreshFilteredView, this,
        [this] {
            m_filter->invalidate();
            invalidate();
        },
        Qt::DirectConnection);
    // Also before the reset: the proxy re-filters the new rows before it
    // passes modelReset on, and the old item sets must not answer then.
    connect(base, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_filter->reset(); },
            Qt::DirectConnection);
    // Filter settings do not survive a model reset; text, mask, layers and exclusions have to be
    // set again afterwards.
    connect(base, &QAbstractItemModel::modelReset, this, [this] { m_filter->reset(); }, Qt::DirectConnection);
}

KSceneModel::~KSceneModel()
{
    // The filter asks the proxy while it goes; detach the source first.
    setSourceModel(nullptr);
}

KSceneItem *KSceneModel::sourceItem(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = m_baseModel->index(sourceRow, 0, sourceParent);
    return index.isValid() ? m_baseModel->itemForIndex(index) : nullptr;
}

// The root rows are told apart by pointer before any node is looked at, because "Models" can carry
// a node itself, a model set or the scene root. Refusing one of the other two roots takes all rows
// under it away as well.
bool KSceneModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    KSceneItem *item = sourceItem(sourceRow, sourceParent);
    if (!item)
        return false;
    if (item == m_baseModel->modelsRoot())
        return true;
    if (item == m_baseModel->modelSetsRoot())
        return m_showModelSets;
    if (item == m_baseModel->camerasRoot())
        return m_showCameras;
    KNode *node = item->node();
    if (node && node->parent() && isGone(node))
        return false;
    if (node && isExportTurntable(node))
        return false;
    return m_filter->acceptsItem(item);
}

bool KSceneModel::filterAcceptsColumn(int sourceColumn, const QModelIndex &) const
{
    return m_showDetailColumn || sourceColumn == 0;
}

int KSceneModel::columnCount(const QModelIndex &parent) const
{
    const int count = QSortFilterProxyModel::columnCount(parent);
    return m_showDetailColumn ? count : std::min(count, 1);
}

QVariant KSceneModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::CheckStateRole && !m_showCheckStates)
        return QVariant();
    return QSortFilterProxyModel::data(index, role);
}

bool KSceneModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const bool done = m_baseModel->setData(mapToSource(index), value, role);
    if (done)
        emit updateView();
    return done;
}

bool KSceneModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                  const QModelIndex &parent) const
{
    // The row counts among the shown rows; the base model wants its own.
    int sourceRow = row;
    // Row -1, a drop onto the parent itself, is passed on as it is. With source rows 0 to 3 and
    // row 1 filtered out, shown row 1 becomes 2, and 3, past the last shown row, becomes 4, the
    // end.
    if (row >= 0) {
        const QModelIndex child = index(row, 0, parent);
        sourceRow = child.isValid() ? mapToSource(child).row() : m_baseModel->rowCount(mapToSource(parent));
    }
    return m_baseModel->canDropMimeData(data, action, sourceRow, column, mapToSource(parent));
}

Qt::ItemFlags KSceneModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QSortFilterProxyModel::flags(index);
    if (!m_camerasEditable || !index.isValid())
        return result;
    result |= Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    KNode *node = nodeForIndex(index);
    if (index.column() == 0 && node && node->isCamera() && !KSceneBaseModel::isFreeCamera(node))
        result |= Qt::ItemIsEditable;
    return result;
}

void KSceneModel::setShowCheckStates(bool on)
{
    m_showCheckStates = on;
    invalidateFilter();
}

void KSceneModel::setShowDetailColumn(bool on)
{
    // A column count change is a layout change: remap everything.
    m_showDetailColumn = on;
    invalidate();
}

void KSceneModel::setCamerasEditable(bool on)
{
    m_camerasEditable = on;
    invalidateFilter();
}

QModelIndex KSceneModel::camerasRootIndex() const { return indexForItem(m_baseModel->camerasRoot()); }

QModelIndex KSceneModel::modelSetsRootIndex() const { return indexForItem(m_baseModel->modelSetsRoot()); }

QModelIndex KSceneModel::modelsRootIndex() const { return indexForItem(m_baseModel->modelsRoot()); }

QModelIndex KSceneModel::indexForItem(const KSceneItem *item) const
{
    return mapFromSource(m_baseModel->indexForItem(item));
}

QModelIndex KSceneModel::indexForNode(const KNode *node) const
{
    return mapFromSource(m_baseModel->indexForNode(node));
}

// The test for a valid index is needed: the base model answers an invalid one with its hidden root
// item.
KSceneItem *KSceneModel::itemForIndex(const QModelIndex &index) const
{
    return index.isValid() ? m_baseModel->itemForIndex(mapToSource(index)) : nullptr;
}

KNode *KSceneModel::nodeForIndex(const QModelIndex &index) const
{
    KSceneItem *item = itemForIndex(index);
    return item ? item->node() : nullptr;
}

// visibleItems recomputes stale sets first, so the result fits the new texts even if no row was
// tested in between. It comes from a hash set, in no fixed order.
QList<KSceneItem *> KSceneModel::setFilterText(const QString &nameText, const QString &materialText)
{
    m_filter->setFilterText(nameText, materialText);
    if (m_filter->nameWords().isEmpty() && m_filter->materialWords().isEmpty())
        return {};
    return m_filter->visibleItems();
}

// ---- KCameraModel

KCameraModel::KCameraModel(std::shared_ptr<KSceneBaseModel> baseModel) : KSceneModel(std::move(baseModel)) {}

// Replaces the base class test as a whole, so neither the filter nor setShowCameras affects this
// list.
bool KCameraModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    KSceneItem *item = sourceItem(sourceRow, sourceParent);
    if (!item)
        return false;
    if (item == baseModel()->camerasRoot())
        return true;
    KNode *node = item->node();
    return node && node->isCamera() && !node->isDeleted() &&
           (m_showFreeCamera || !KSceneBaseModel::isFreeCamera(node));
}

bool KCameraModel::filterAcceptsColumn(int sourceColumn, const QModelIndex &) const { return sourceColumn == 0; }

int KCameraModel::columnCount(const QModelIndex &parent) const
{
    return std::min(QSortFilterProxyModel::columnCount(parent), 1);
}

QVariant KCameraModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole && !m_showIcons)
        return QVariant();
    return QSortFilterProxyModel::data(index, role);
}

QVariant KCameraModel::headerData(int, Qt::Orientation, int) const
{
    return QCoreApplication::translate("KCameraModel", "Cameras");
}

Qt::ItemFlags KCameraModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QSortFilterProxyModel::flags(index);
    if (!index.isValid())
        return result;
    // A disabled camera loses every flag, so this test comes before the bits are added.
    KNode *node = nodeForIndex(index);
    if (node && m_disabledCameras.contains(node))
        return Qt::NoItemFlags;
    result |= Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == 0 && node && node->isCamera() && !KSceneBaseModel::isFreeCamera(node))
        result |= Qt::ItemIsEditable;
    return result;
}

void KCameraModel::setDisabledCameras(const QList<KNode *> &cameras)
{
    m_disabledCameras = cameras;
    refilter();
}
