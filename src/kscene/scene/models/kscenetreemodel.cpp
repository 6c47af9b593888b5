/*
 * Mirrors the scene's node tree as items under three fixed rows and serves them to Qt as a
 * two-column model. Items enter the model's live and serial tables when built and leave them when
 * deleted; the node table, which finds a node's row, follows insertion and removal. Scene manager
 * signals drive the structure: a whole rebuild inside a model reset, or single rows for added and
 * moved nodes, with the rebuild as the way out when a move cannot be followed. Edits from the
 * views run the other way, as undo commands or calls to the scene controller.
 */
#include "kscene/scene/models/kscenetreemodel.h"

#include <QtGui/QBrush>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPalette>

#include <algorithm>
#include <atomic>
#include <iterator>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/models/kkeyboardmodifiers.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/commands/knodecommands.h"
#include "kscene/scene/document/kselection.h"
#include "kscene/scene/iscenecontroller.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/kundostack.h"

namespace {

struct AnimationIcon {
    int kind;
    const char *icon;
    const char *linkedIcon;
};

constexpr AnimationIcon kAnimationIcons[] = {
    {KAK_TURNTABLE, ":/ui/project/animation_turntable_icon.png", ":/ui/project/animation_turntable_linked_icon.png"},
    {KAK_TRANSLATION, ":/ui/project/animation_translation_icon.png",
     ":/ui/project/animation_translation_linked_icon.png"},
    {KAK_ROTATION, ":/ui/project/animation_rotation_icon.png", ":/ui/project/animation_rotation_linked_icon.png"},
    {KAK_FADE, ":/ui/project/animation_fade_icon.png", ":/ui/project/animation_fade_linked_icon.png"},
    {KAK_DOLLY_INVERTED, ":/ui/project/animation_dolly_icon.png", ":/ui/project/animation_dolly_linked_icon.png"},
    {KAK_CAMERA_SWITCH_EVENT, ":ui/project/animation_switch_icon.png", ":ui/project/animation_switch_icon.png"},
    {KAK_PANORAMA, ":/ui/project/animation_panorama_icon.png", ":/ui/project/animation_panorama_linked_icon.png"},
    {KAK_INCLINATION, ":/ui/project/animation_camera_inclination_icon.png",
     ":/ui/project/animation_camera_inclination_linked_icon.png"},
    {KAK_CAMERA_DOF, ":/ui/project/animation_dof_icon.png", ":/ui/project/animation_dof_linked_icon.png"},
    {KAK_CAMERA_ZOOM, ":/ui/project/animation_camera_zoom_icon.png",
     ":/ui/project/animation_camera_zoom_linked_icon.png"},
    {KAK_ORBIT, ":/ui/project/animation_camera_orbit_icon.png", ":/ui/project/animation_camera_orbit_linked_icon.png"},
    {KAK_CAMERA_PATH, ":/ui/project/animation_path_icon.png", ":/ui/project/animation_path_linked_icon.png"},
};
constexpr const char *kDefaultAnimationIcon = ":ui/project/animation_default_icon.png";
constexpr const char *kCameraInactiveIcon = ":/ui/project/project_camera_icon_inactive.png";
constexpr const char *kCameraActiveIcon = ":/ui/project/project_camera_icon_active.png";
constexpr const char *kModelSetActiveIcon = ":/ui/project/model_sets_icon_active.png";
constexpr const char *kModelSetLockedIcon = ":/ui/project/model_sets_icon_disabled.png";
constexpr const char *kGroupIcon = ":/ui/project/group.png";
constexpr const char *kPartIcon = ":/ui/project/geometry.png";
constexpr const char *kLightIcon = ":/ui/project/light.png";

// A link id alone does not make an animation linked: the list found for it must hold at least two,
// so the last one left gets the plain icon. Kinds without a table entry get the default icon.
QString animationIconPath(KAnimationNode *animation)
{
    bool linked = false;
    if (animation->linkId() != -1 && animation->sceneManager())
        linked = animation->sceneManager()->animation_get_linked(animation->linkId(), false).size() >= 2;
    for (const AnimationIcon &entry : kAnimationIcons)
        if (entry.kind == animation->animationKind())
            return QString::fromLatin1(linked ? entry.linkedIcon : entry.icon);
    return QString::fromLatin1(kDefaultAnimationIcon);
}

bool isActiveCamera(KNode *node)
{
    KCameraManager *cameras = node->sceneManager() ? node->sceneManager()->cameraManager() : nullptr;
    return cameras && cameras->activeCamera() && static_cast<KNode *>(cameras->activeCamera()) == node;
}

} // namespace

// ---- KSceneItem

KSceneItem::KSceneItem(KSceneBaseModel *model, KNode *node)
    : m_node(node), m_kind(node && node->isModelSet() ? KSI_MODEL_SET : (node ? node->kind() : KSI_LABEL)),
      m_model(model)
{
    // From here on the model knows the item by serial and as live. The node table gets it only in
    // insertChild, when it has a parent.
    if (m_model)
        m_model->registerItem(this);
}

KSceneItem::KSceneItem(KSceneBaseModel *model, const QString &label, int32_t kind)
    : m_label(label), m_kind(kind), m_model(model)
{
    if (m_model)
        m_model->registerItem(this);
}

KSceneItem::~KSceneItem()
{
    // Each child unregisters itself in turn, so the model has to outlive its items. An item does
    // not remove itself from its parent's list; take it out with takeChild before deleting it.
    for (KSceneItem *child : m_children)
        delete child;
    if (m_model)
        m_model->unregisterItem(this);
}

KSceneItem *KSceneItem::child(int row) const
{
    if (row < 0 || row >= childCount())
        return nullptr;
    return m_children[size_t(row)];
}

// Searches from the end, where freshly appended items sit. With four siblings, the item at index 1
// is found two steps from the back; the distance on to rend is 2, minus 1 gives 1. An item its
// parent does not list gives -1.
int KSceneItem::row() const
{
    if (!m_parent)
        return 0;
    const auto &siblings = m_parent->m_children;
    const auto it = std::find(siblings.rbegin(), siblings.rend(), this);
    return it == siblings.rend() ? -1 : int(std::distance(it, siblings.rend())) - 1;
}

bool KSceneItem::contains(const KSceneItem *other) const
{
    for (const KSceneItem *up = other ? other->m_parent : nullptr; up; up = up->m_parent)
        if (up == this)
            return true;
    return false;
}

void KSceneItem::appendChild(KSceneItem *item) { insertChild(childCount(), item); }

// Takes over the item and pulls the row into range, so -5 becomes 0. The parent is set before
// enterInMap, which reads it to leave out rows under "Model Sets". Only the item itself is
// entered, not what already hangs below it.
void KSceneItem::insertChild(int row, KSceneItem *item)
{
    row = std::clamp(row, 0, childCount());
    m_children.insert(m_children.begin() + row, item);
    item->m_parent = this;
    if (m_model) {
        item->m_model = m_model;
        m_model->enterInMap(item);
    }
}

void KSceneItem::insertAfter(KNode *node, KSceneItem *item)
{
    int row = 0;
    if (node) {
        const auto it = std::find_if(m_children.begin(), m_children.end(),
                                     [node](const KSceneItem *child) { return child->m_node == node; });
        if (it != m_children.end())
            row = int(std::distance(m_children.begin(), it)) + 1;
    }
    insertChild(row, item);
}

// Hands ownership to the caller. The item stays registered under its serial and its children stay
// in the node table, so a taken item can be inserted elsewhere without building the subtree again.
KSceneItem *KSceneItem::takeChild(int row)
{
    KSceneItem *item = child(row);
    if (!item)
        return nullptr;
    m_children.erase(m_children.begin() + row);
    if (m_model)
        m_model->forgetInMap(item);
    item->m_parent = nullptr;
    return item;
}

void KSceneItem::collectNodesOfKinds(const QSet<int32_t> &kinds, QSet<KNode *> &result) const
{
    if (m_node && kinds.contains(m_node->kind()))
        result.insert(m_node);
    for (const KSceneItem *child : m_children)
        child->collectNodesOfKinds(kinds, result);
}

void KSceneItem::notifyChanged()
{
    if (!m_model)
        return;
    const QModelIndex index = m_model->indexForItem(this);
    if (index.isValid())
        emit m_model->dataChanged(index, index, {Qt::EditRole, Qt::CheckStateRole});
}

QString KSceneItem::text() const { return !m_label.isNull() ? m_label : (m_node ? m_node->name() : QString()); }

// The same model set can have two rows: the one right under "Models" has no check box, the one
// under "Model Sets" has, unless the set is always active. Cameras and nodes without a parent have
// none.
bool KSceneItem::isCheckable() const
{
    if (m_kind == KSI_MODEL_SET && m_model && m_parent == m_model->modelsRoot())
        return false;
    if (!m_node)
        return false;
    if (KModelSetNode *set = m_node->asModelSet(); set && set->isAlwaysActive())
        return false;
    return m_node->parent() && !m_node->isCamera();
}

// A hidden group is unchecked whatever its children say. Otherwise the children that are not
// deleted decide: all checked gives checked, all unchecked gives unchecked, a mixture or one
// partial child gives partial, and no child left to count gives checked.
std::optional<Qt::CheckState> KSceneItem::checkState() const
{
    if (!isCheckable())
        return std::nullopt;
    if (KModelSetNode *set = m_node->asModelSet())
        return set->isActive() ? Qt::Checked : Qt::Unchecked;
    if (m_node->isHidden() || m_children.empty())
        return m_node->isHidden() ? Qt::Unchecked : Qt::Checked;
    bool anyChecked = false;
    bool anyUnchecked = false;
    for (const KSceneItem *child : m_children) {
        if (!child->m_node || child->m_node->isDeleted())
            continue;
        const Qt::CheckState state = child->checkState().value_or(Qt::Unchecked);
        if (state == Qt::PartiallyChecked)
            return Qt::PartiallyChecked;
        (state == Qt::Checked ? anyChecked : anyUnchecked) = true;
    }
    if (anyChecked && anyUnchecked)
        return Qt::PartiallyChecked;
    return anyUnchecked ? Qt::Unchecked : Qt::Checked;
}

QString KSceneItem::iconPath() const
{
    if (!m_node) {
        const bool camerasRoot = m_model && this == m_model->camerasRoot();
        return camerasRoot ? QString::fromLatin1(kCameraInactiveIcon) : QString();
    }
    if (KAnimationNode *animation = m_node->asAnimation())
        return animationIconPath(animation);
    switch (m_node->type()) {
    case KNT_PART: return QString::fromLatin1(kPartIcon);
    case KNT_CAMERA: return QString::fromLatin1(isActiveCamera(m_node) ? kCameraActiveIcon : kCameraInactiveIcon);
    case KNT_SHADED_PART: return QString::fromLatin1(kLightIcon);
    case KNT_MODEL_SET: return QString::fromLatin1(m_node->isLocked() ? kModelSetLockedIcon : kModelSetActiveIcon);
    case KNT_GROUP:
    case KNT_TOP_LEVEL_GROUP:
        // The scene root stands for the "Models" row when several sets show.
        return QString::fromLatin1(!m_node->parent() && childCount() >= 2 ? kModelSetActiveIcon : kGroupIcon);
    default: return QString();
    }
}

QIcon KSceneItem::icon() const
{
    const QString path = iconPath();
    return path.isEmpty() ? QIcon() : KGlobalIconCache::get(path);
}

// A node that is not shown does not take its children with it: they hang from the nearest shown
// one above. With A shown, B under it not and C under B shown, C becomes a child of A. No row
// signals are sent, so callers wrap this in a reset or a row insertion.
void KSceneItem::addNodeSubtree(KSceneItem *parent, KNode *node)
{
    if (!parent || !node)
        return;
    KSceneItem *under = parent;
    if (node->shownInTree()) {
        under = new KSceneItem(parent->m_model, node);
        parent->appendChild(under);
    }
    for (KNode *child : node->children())
        addNodeSubtree(under, child);
}

// ---- KSceneBaseModel: structure

KSceneBaseModel::KSceneBaseModel(vyrScene_manager *sceneManager, KUndoStack *undoStack, bool showAllModelSets,
                                 bool skipRebuild)
    : m_sceneManager(sceneManager), m_undoStack(undoStack), m_showAllModelSets(showAllModelSets)
{
    // The hidden root owns the three rows; the raw members only point at them and stay valid
    // because a rebuild empties the rows without deleting them. No scene content is read here;
    // that takes a sceneRebuilt.
    m_root = std::make_unique<KSceneItem>(this, QStringLiteral(""), KSI_LABEL);
    m_modelsRoot = new KSceneItem(this, tr("Models"), KSI_LABEL);
    m_camerasRoot = new KSceneItem(this, tr("Cameras"), KN_CAMERA);
    m_modelSetsRoot = new KSceneItem(this, tr("Model Sets"), KSI_LABEL);
    m_root->appendChild(m_modelsRoot);
    m_root->appendChild(m_camerasRoot);
    m_root->appendChild(m_modelSetsRoot);
    connectSceneManager(skipRebuild);
}

KSceneBaseModel::~KSceneBaseModel()
{
    // Items unregister themselves as they are deleted, so the tree goes here, while the tables
    // still exist, and not with the other members.
    m_nodeItems.clear();
    m_root.reset();
}

void KSceneBaseModel::connectSceneManager(bool skipRebuild)
{
    vyrScene_manager *manager = m_sceneManager;
    if (!manager)
        return;
    // With skipRebuild someone has to call sceneRebuilt when the scene is replaced; the smaller
    // updates below are followed either way. Direct connections mean the tree is already up to
    // date when the manager's emit returns.
    if (!skipRebuild) {
        connect(manager, &vyrScene_manager::sceneRebuilt, this, &KSceneBaseModel::sceneRebuilt, Qt::DirectConnection);
        connect(manager, &vyrScene_manager::modelSetsActivated, this, &KSceneBaseModel::sceneRebuilt,
                Qt::DirectConnection);
    }
    connect(manager, &vyrScene_manager::clearScene, this, &KSceneBaseModel::clearScene, Qt::DirectConnection);
    connect(manager, &vyrScene_manager::nodeAdded, this, &KSceneBaseModel::nodeAdded, Qt::DirectConnection);
    connect(manager, &vyrScene_manager::nodeRenamed, this, &KSceneBaseModel::nodeRenamed, Qt::DirectConnection);
    connect(manager, &vyrScene_manager::visibilityUpdated, this, &KSceneBaseModel::updateView, Qt::DirectConnection);
    connect(manager, &vyrScene_manager::refreshMaterials, this, &KSceneBaseModel::updateView, Qt::DirectConnection);
    connect(manager, &vyrScene_manager::deleteStateUpdated, this, &KSceneBaseModel::updateItemVisibility,
            Qt::DirectConnection);
    connect(manager, &vyrScene_manager::modelSetUpdated, this, &KSceneBaseModel::modelSetUpdated,
            Qt::DirectConnection);
    if (KCameraManager *cameras = manager->cameraManager())
        connect(cameras, &KCameraManager::activeCameraChanged, this, &KSceneBaseModel::activeCameraChanged,
                Qt::DirectConnection);
    connect(manager, &vyrScene_manager::movedNodes, this, &KSceneBaseModel::movedNodes, Qt::DirectConnection);
}

void KSceneBaseModel::registerItem(KSceneItem *item)
{
    // One counter for every model of the process: a payload of another
    // model never names an item of this one either.
    static std::atomic<quint64> nextSerial{1};
    // Counting starts at 1 and a serial is not given out again, so one kept past its item's life
    // finds nothing instead of a different item.
    item->setSerial(nextSerial++);
    m_liveItems.insert(item);
    m_itemsBySerial[item->serial()] = item;
}

void KSceneBaseModel::unregisterItem(KSceneItem *item)
{
    m_liveItems.erase(item);
    m_itemsBySerial.erase(item->serial());
    forgetInMap(item);
    if (m_dropTarget == item)
        m_dropTarget = nullptr;
}

// Rows under "Model Sets" stay out, so that looking up a set finds its row in the "Models" part,
// where its nodes hang.
void KSceneBaseModel::enterInMap(KSceneItem *item)
{
    if (item->node() && item->parent() != m_modelSetsRoot)
        m_nodeItems[item->node()] = item;
}

void KSceneBaseModel::forgetInMap(KSceneItem *item)
{
    // Only the node's own entry: the same node may also show elsewhere.
    const auto it = item->node() ? m_nodeItems.find(item->node()) : m_nodeItems.end();
    if (it != m_nodeItems.end() && it->second == item)
        m_nodeItems.erase(it);
}

KSceneItem *KSceneBaseModel::itemForNode(const KNode *node) const
{
    const auto it = node ? m_nodeItems.find(node) : m_nodeItems.end();
    return it == m_nodeItems.end() ? nullptr : it->second;
}

QModelIndex KSceneBaseModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column > 1 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    KSceneItem *parentItem = itemForIndex(parent);
    KSceneItem *child = parentItem ? parentItem->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex KSceneBaseModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    KSceneItem *item = itemForIndex(index);
    KSceneItem *parentItem = item ? item->parent() : nullptr;
    if (!parentItem || parentItem == m_root.get())
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int KSceneBaseModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    KSceneItem *item = itemForIndex(parent);
    return item ? item->childCount() : 0;
}

int KSceneBaseModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() && parent.column() > 0 ? 0 : 2;
}

bool KSceneBaseModel::hasChildren(const QModelIndex &parent) const
{
    // Only column 0 has children, as rowCount says.
    if (parent.column() > 0)
        return false;
    KSceneItem *item = itemForIndex(parent);
    return item && item->childCount() > 0;
}

QVariant KSceneBaseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Item");
    if (section == 1)
        return tr("Detail");
    return QVariant();
}

bool KSceneBaseModel::insertRows(int, int, const QModelIndex &)
{
    // Rows come from the node tree only.
    return false;
}

bool KSceneBaseModel::removeRows(int row, int count, const QModelIndex &parent)
{
    KSceneItem *parentItem = itemForIndex(parent);
    if (!parentItem || row < 0 || count <= 0 || row + count > parentItem->childCount() || parent.column() > 0)
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    // The rows behind close up after each removal, so the same row is taken count times. Only
    // items are deleted; the nodes stay as they are.
    for (int i = 0; i < count; ++i)
        delete parentItem->takeChild(row);
    endRemoveRows();
    return true;
}

QModelIndex KSceneBaseModel::indexForItem(const KSceneItem *item) const
{
    if (!item || item == m_root.get() || !item->parent() || !isLiveItem(item))
        return QModelIndex();
    return createIndex(item->row(), 0, const_cast<KSceneItem *>(item));
}

QModelIndex KSceneBaseModel::indexForNode(const KNode *node) const { return indexForItem(itemForNode(node)); }

// An invalid index means the hidden root, as Qt uses it for the top level, so callers that want a
// real row test validity first. An index of another model, such as a proxy's, gives null because
// its internal pointer is no KSceneItem.
KSceneItem *KSceneBaseModel::itemForIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return m_root.get();
    if (index.model() != this)
        return nullptr;
    return static_cast<KSceneItem *>(index.internalPointer());
}

KNode *KSceneBaseModel::nodeForIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    KSceneItem *item = itemForIndex(index);
    return item ? item->node() : nullptr;
}

std::vector<KSceneItem *> KSceneBaseModel::itemsForNodes(const std::vector<KNode *> &nodes) const
{
    std::vector<KSceneItem *> items;
    for (KNode *node : nodes)
        if (KSceneItem *item = itemForNode(node))
            items.push_back(item);
    return items;
}

void KSceneBaseModel::appendItem(KSceneItem *item, const QModelIndex &parent)
{
    KSceneItem *parentItem = itemForIndex(parent);
    if (!item || !parentItem)
        return;
    beginInsertRows(parent, parentItem->childCount(), parentItem->childCount());
    parentItem->appendChild(item);
    endInsertRows();
}

void KSceneBaseModel::removeIndexRow(const QModelIndex &index)
{
    if (index.isValid())
        removeRows(index.row(), 1, index.parent());
}

bool KSceneBaseModel::isFreeCamera(const KNode *camera)
{
    return camera && camera->name() == KCameraNode::freeCameraName();
}

// ---- data and flags

QVariant KSceneBaseModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() < 0 || index.column() > 1)
        return QVariant();
    KSceneItem *item = itemForIndex(index);
    if (!item)
        return QVariant();
    KNode *node = item->node();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() == 0)
            return item->text();
        if (!item->label().isNull() || !node)
            return QString();
        return node->materialId().isValid() ? QString::fromUtf8(node->materialName()) : QStringLiteral("-");
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(item->icon()) : QVariant();
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (node && node->isLocked())
            return QBrush(QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
        return QVariant();
    case Qt::CheckStateRole:
        // Asking flags first keeps the box off the "Models" row, which can carry a node but is
        // never user-checkable.
        if (index.column() == 0 && (flags(index) & Qt::ItemIsUserCheckable))
            if (const auto state = item->checkState())
                return int(*state);
        return QVariant();
    case Qt::UserRole:
        if (KModelSetNode *set = node ? node->asModelSet() : nullptr)
            return set->userData();
        return QVariant();
    case kLockRole: return node ? node->isLocked() : false;
    default: return QVariant();
    }
}

Qt::ItemFlags KSceneBaseModel::flags(const QModelIndex &index) const
{
    KSceneItem *item = index.isValid() ? itemForIndex(index) : nullptr;
    if (!item)
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() != 0)
        return result;
    if (item->isCheckable() && item != m_modelsRoot)
        result |= Qt::ItemIsUserCheckable;
    // A locked group, animation or instance can still be dragged but takes no drops. Model sets
    // take drops and cannot be dragged.
    switch (item->kind()) {
    case KSI_MODEL_SET: result |= Qt::ItemIsDropEnabled; break;
    case KN_ANIMATION:
    case KN_GROUP:
    case KN_INSTANCE:
        result |= Qt::ItemIsDragEnabled;
        if (item->node() && !item->node()->isLocked())
            result |= Qt::ItemIsDropEnabled;
        break;
    default: break;
    }
    return result;
}

// ---- edits

bool KSceneBaseModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    KSceneItem *item = index.isValid() ? itemForIndex(index) : nullptr;
    switch (role) {
    case Qt::CheckStateRole:
        if (!item || index.column() != 0)
            return false;
        return setCheckState(item, index, value);
    case Qt::EditRole:
        if (!item || index.column() != 0)
            return false;
        return rename(item, index, value.toString());
    case Qt::UserRole:
        if (!item)
            return false;
        emit dataChanged(index, index, {Qt::UserRole});
        return true;
    case kLockRole:
        if (!item)
            return false;
        if (item->node() && m_undoStack) {
            m_undoStack->push(new KNodeLockStateCommand(std::vector<KNode *>{item->node()}, value.toBool()));
            emit dataChanged(index, index, {kLockRole});
        }
        return true;
    default: return false;
    }
}

// What a tick does depends on the node and the Alt key. Only a part or a node without children
// follows the ticked value; a group with children is switched from its own state and ignores it.
bool KSceneBaseModel::setCheckState(KSceneItem *item, const QModelIndex &index, const QVariant &value)
{
    KNode *node = item->node();
    if (!node)
        return false;
    // Comes before the lock test, so a locked set can still be switched. Activation may rebuild
    // the whole tree and delete the item, so neither item nor index is used afterwards.
    if (KModelSetNode *set = node->asModelSet()) {
        toggleModelSet(set);
        return true;
    }
    if (node->isLocked())
        return false;
    if (KKeyboardModifiers::current() == Qt::AltModifier) {
        showOnly(node);
    } else if (!node->children().empty() && !node->isPart()) {
        toggleGroupHidden(node);
    } else if (value.toInt() == Qt::Unchecked) {
        pushHide(node, true);
        emit clearSelection();
    } else {
        pushHide(node, false);
    }
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

// The controller gets the complete list of sets to be active, not the change. With A and B active,
// clicking B passes A, clicking C passes A, B and C, and Alt-clicking C passes C alone. Switching
// off the last active set passes an empty list.
void KSceneBaseModel::toggleModelSet(KModelSetNode *modelSet)
{
    ISceneController *controller = m_sceneManager ? m_sceneManager->sceneController() : nullptr;
    if (!controller)
        return;
    if (KKeyboardModifiers::current() == Qt::AltModifier) {
        controller->activateModelSets({modelSet});
        return;
    }
    std::vector<KModelSetNode *> active = m_sceneManager->modelSetManager()->activeModelSets();
    const auto it = std::find(active.begin(), active.end(), modelSet);
    if (it != active.end())
        active.erase(it);
    else
        active.push_back(modelSet);
    controller->activateModelSets(active);
}

// The order matters: the root is hidden first and the node shown after it, as hiding the root last
// would cover the node again. The macro makes both one undo step, and a node already shown alone
// adds no step at all.
void KSceneBaseModel::showOnly(KNode *node)
{
    if (!m_undoStack || !m_sceneManager || !m_sceneManager->root() || isShownAlone(std::vector<KNode *>{node}))
        return;
    m_undoStack->beginMacro(tr("Show Only"));
    m_undoStack->push(new KNodeHiddenStateCommand(std::vector<KNode *>{m_sceneManager->root()}, true, false));
    m_undoStack->push(new KNodeHiddenStateCommand(std::vector<KNode *>{node}, false, true));
    m_undoStack->endMacro();
}

void KSceneBaseModel::toggleGroupHidden(KNode *node)
{
    if (!node->asGroup())
        return;
    // A group with primitives is judged by its children: it is shown again only when all are
    // hidden, so with one of three still visible the click hides it. Other groups go by their own
    // hidden flag.
    const bool show = node->hasPrimitives() ? node->allChildrenHidden() : node->isHidden();
    pushHide(node, !show);
    if (!show)
        emit clearSelection();
}

void KSceneBaseModel::pushHide(KNode *node, bool hide)
{
    if (m_undoStack)
        m_undoStack->push(new KNodeHiddenStateCommand(std::vector<KNode *>{node}, hide, true));
}

bool KSceneBaseModel::rename(KSceneItem *item, const QModelIndex &index, const QString &name)
{
    KNode *node = item->node();
    if (!node)
        return false;
    // A model set may not take the name of another one. A change of case only skips the lookup, so
    // "car" may become "Car".
    if (node->isModelSet() && name.compare(node->name(), Qt::CaseInsensitive) != 0 && m_sceneManager) {
        // The lookup already leaves soft-deleted sets out; an inactive set
        // still owns its name.
        const KModelSetNode *other = m_sceneManager->modelSetManager()->modelSetByName(name);
        if (other && other != node)
            return false;
    }
    if (name != node->name() && m_undoStack)
        m_undoStack->push(new KNodeRenameCommand(name, node));
    emit dataChanged(index, index, {Qt::EditRole});
    return true;
}

// ---- following the scene manager

std::vector<KModelSetNode *> KSceneBaseModel::shownModelSets() const
{
    if (!m_sceneManager)
        return {};
    KModelSetManager *sets = m_sceneManager->modelSetManager();
    return m_showAllModelSets ? sets->usableModelSets(true) : sets->activeModelSets();
}

void KSceneBaseModel::updateModelsRootLabel()
{
    const std::vector<KModelSetNode *> shown = shownModelSets();
    // The set is named only if it is one of several: "Sedan" shown alone out of three gives "Sedan
    // Model Set", two shown out of three give the plain label. Without a scene manager no set is
    // shown, so the size test fails before the manager is used.
    const bool named = shown.size() == 1 && m_sceneManager->modelSetManager()->usableModelSets(true).size() >= 2;
    m_modelsRoot->setLabel(named ? tr("%1 Model Set").arg(shown.front()->name()) : tr("Model Sets"));
}

void KSceneBaseModel::setRootLabels()
{
    m_camerasRoot->setLabel(tr("Cameras"));
    m_modelSetsRoot->setLabel(tr("Model Sets"));
    m_modelsRoot->setLabel(tr("Models"));
}

// Empties the three rows but keeps them, as members point at them. Taking from the end moves no
// siblings. The node table and the "Models" node are dropped too, since both point into the old
// scene. No row signals are sent; callers hold a model reset open.
void KSceneBaseModel::clearRoots()
{
    m_nodeItems.clear();
    for (KSceneItem *root : {m_modelsRoot, m_camerasRoot, m_modelSetsRoot})
        while (root->childCount() > 0)
            delete root->takeChild(root->childCount() - 1);
    m_modelsRoot->setNode(nullptr);
}

void KSceneBaseModel::addModelSetItem(KModelSetNode *modelSet)
{
    auto *item = new KSceneItem(this, modelSet);
    // Decoded once and kept as the set's user data, which data() hands out for Qt::UserRole. Bytes
    // that do not decode leave it null, so the next rebuild tries again.
    if (modelSet->hasIcon() && modelSet->userData().isNull()) {
        // The first byte of the stored icon is not part of the image.
        const QByteArray bytes = modelSet->icon().mid(1);
        QImage image;
        if (image.loadFromData(bytes))
            modelSet->setUserData(image, true);
    }
    m_modelSetsRoot->appendChild(item);
}

void KSceneBaseModel::sceneRebuilt()
{
    beginResetModel();
    // While this is set, modelSetUpdated stays silent, so storing a set's icon below sends no
    // dataChanged in the middle of the reset.
    m_resetting = true;
    clearRoots();
    setRootLabels();
    if (m_sceneManager && m_sceneManager->root()) {
        const std::vector<KModelSetNode *> shown = shownModelSets();
        // With one set shown, "Models" stands for that set and its children hang right below. With
        // several it stands for the scene root and the sets get a level of their own. With none it
        // has no node.
        if (shown.size() == 1) {
            m_modelsRoot->setNode(shown.front());
            // setNode is not an insertion, so the entry is made by hand; without it
            // addNodeIncrementally would find no row for a new child of the set.
            enterInMap(m_modelsRoot);
            for (KNode *child : shown.front()->children())
                KSceneItem::addNodeSubtree(m_modelsRoot, child);
        } else if (shown.size() >= 2) {
            m_modelsRoot->setNode(m_sceneManager->root());
            enterInMap(m_modelsRoot);
            for (KModelSetNode *set : shown)
                KSceneItem::addNodeSubtree(m_modelsRoot, set);
        }
        if (KCameraManager *cameras = m_sceneManager->cameraManager())
            for (KCameraNode *camera : cameras->cameras(false, false))
                KSceneItem::addNodeSubtree(m_camerasRoot, camera);
        for (KModelSetNode *set : m_sceneManager->modelSetManager()->usableModelSets(true))
            addModelSetItem(set);
    }
    if (m_sceneManager)
        updateModelsRootLabel();
    m_resetting = false;
    endResetModel();
}

void KSceneBaseModel::clearScene()
{
    beginResetModel();
    clearRoots();
    endResetModel();
}

// Replaces all camera rows through row signals instead of a reset, which leaves the rest of the
// tree and its expansion in the views alone.
void KSceneBaseModel::rebuildCameras()
{
    const QModelIndex camerasIndex = indexForItem(m_camerasRoot);
    if (m_camerasRoot->childCount() > 0) {
        beginRemoveRows(camerasIndex, 0, m_camerasRoot->childCount() - 1);
        while (m_camerasRoot->childCount() > 0)
            delete m_camerasRoot->takeChild(m_camerasRoot->childCount() - 1);
        endRemoveRows();
    }
    KCameraManager *cameras = m_sceneManager ? m_sceneManager->cameraManager() : nullptr;
    const std::vector<KCameraNode *> list = cameras ? cameras->cameras(false, false) : std::vector<KCameraNode *>();
    std::vector<KCameraNode *> shown;
    // beginInsertRows needs the exact count beforehand. A camera that is not shown has to be left
    // out here, or addNodeSubtree would hang its children right under "Cameras" as unannounced
    // rows.
    std::copy_if(list.begin(), list.end(), std::back_inserter(shown), [](KCameraNode *c) { return c->shownInTree(); });
    if (shown.empty())
        return;
    beginInsertRows(camerasIndex, 0, int(shown.size()) - 1);
    for (KCameraNode *camera : shown)
        KSceneItem::addNodeSubtree(m_camerasRoot, camera);
    endInsertRows();
}

// Climbs to the nearest ancestor that has a row. If there is none, nothing is added for the node
// or its children.
void KSceneBaseModel::addNodeIncrementally(KNode *node)
{
    KNode *ancestor = node->parent();
    KSceneItem *ancestorItem = nullptr;
    for (; ancestor && !(ancestorItem = itemForNode(ancestor)); ancestor = ancestor->parent()) {
    }
    if (!ancestorItem)
        return;
    // Nodes the tree builder leaves out of the tree stay out here too; one
    // already shown is not shown twice.
    if (node->shownInTree() && !itemForNode(node)) {
        const auto &siblings = ancestor->children();
        const auto it = std::find(siblings.begin(), siblings.end(), node);
        // The row follows the node's place among its siblings, capped because siblings that are
        // not shown have no row: as fifth child under a row with three items it goes to row 3. A
        // node whose direct parent has no row is not found among them and goes to row 0.
        const int position = it == siblings.end() ? 0 : int(std::distance(siblings.begin(), it));
        const int row = std::min(position, ancestorItem->childCount());
        beginInsertRows(indexForItem(ancestorItem), row, row);
        ancestorItem->insertChild(row, new KSceneItem(this, node));
        endInsertRows();
    }
    // The node's own row has to exist by now, as its children look it up through itemForNode.
    for (KNode *child : node->children())
        addNodeIncrementally(child);
}

void KSceneBaseModel::nodeAdded(KNode *node)
{
    if (!node)
        return;
    // A camera's subtree brings its children along.
    if (node->isCamera())
        rebuildCameras();
    else
        addNodeIncrementally(node);
    // The proxies tested the new rows while they were inserted, against item sets that did not
    // know them yet, so an active filter has to be run again.
    emit refreshFilteredView();
}

void KSceneBaseModel::nodeRenamed(KNode *node)
{
    const QModelIndex index = indexForNode(node);
    if (index.isValid())
        emit dataChanged(index, index, {Qt::EditRole});
    if (node && node->isModelSet())
        updateModelsRootLabel();
}

void KSceneBaseModel::activeCameraChanged(KCameraNode *)
{
    const int rows = m_camerasRoot->childCount();
    if (rows == 0)
        return;
    const QModelIndex camerasIndex = indexForItem(m_camerasRoot);
    // The camera that was active before is not known here, so all rows are refreshed: its icon has
    // to change as well as the new one's.
    emit dataChanged(index(0, 0, camerasIndex), index(rows - 1, 0, camerasIndex), {Qt::DecorationRole});
}

void KSceneBaseModel::modelSetUpdated(KModelSetNode *modelSet)
{
    // A reset in progress announces every row anyway.
    if (m_resetting)
        return;
    const QModelIndex index = indexForNode(modelSet);
    if (index.isValid())
        emit dataChanged(index, index, {Qt::UserRole});
}

// False asks the caller for a full rebuild. That covers model sets, nodes without a row, a new
// parent without a row and a move into the item's own subtree.
bool KSceneBaseModel::moveItemOf(KNode *node)
{
    KSceneItem *item = itemForNode(node);
    if (node->isModelSet() || !item || !item->parent() || item->parent() == m_root.get())
        return false;
    KSceneItem *oldParent = item->parent();
    KSceneItem *newParent = itemForNode(node->parent());
    if (!newParent || newParent == item || item->contains(newParent))
        return false;
    const int sourceRow = item->row();
    int destination = 0;
    // Counts rows as they are before the move, as beginMoveRows wants. With A, B, C, D and A moved
    // behind C this gives 3; once A is taken out C sits at 1, so insertAfter looks it up again and
    // puts A at row 2. A previous sibling without a row leaves 0.
    if (KNode *previous = node->previousSibling()) {
        const auto &children = newParent->children();
        const auto it = std::find_if(children.begin(), children.end(),
                                     [previous](const KSceneItem *c) { return c->node() == previous; });
        if (it != children.end())
            destination = int(std::distance(children.begin(), it)) + 1;
    }
    // Already in place. beginMoveRows refuses both of these destinations under the same parent,
    // and that would end in a needless rebuild.
    if (oldParent == newParent && (destination == sourceRow || destination == sourceRow + 1))
        return true;
    if (!beginMoveRows(indexForItem(oldParent), sourceRow, sourceRow, indexForItem(newParent), destination))
        return false;
    oldParent->takeChild(sourceRow);
    newParent->insertAfter(node->previousSibling(), item);
    endMoveRows();
    return true;
}

// Views lose their selection in a model reset, so the scene's selection is announced again for
// them to take up.
void KSceneBaseModel::fallBackToRebuild()
{
    sceneRebuilt();
    if (KSelection *selection = m_sceneManager ? m_sceneManager->selection() : nullptr)
        emit selection->nodesSelected(selection->nodes());
}

void KSceneBaseModel::movedNodes(std::vector<KNode *> nodes)
{
    nodes.erase(std::remove(nodes.begin(), nodes.end(), nullptr), nodes.end());
    // Top to bottom, so that a previous sibling moved in the same batch already stands in its new
    // place when the next node looks for it. Null nodes are gone by now, as the comparison reads
    // each one.
    std::stable_sort(nodes.begin(), nodes.end(), [](KNode *a, KNode *b) { return a->treeRow() < b->treeRow(); });
    for (KNode *node : nodes) {
        if (!moveItemOf(node)) {
            // The rebuild reads the current node tree, so the nodes not yet handled need no move
            // of their own.
            fallBackToRebuild();
            return;
        }
    }
}
