/*
 * Builds the node tree that stands for the engine's scene, looks nodes up by id, pick or layer,
 * and exchanges settings with the engine. rebuild() empties the old state through clear(), lets
 * SceneTreeBuilder make the new tree, then activates a model set and derives names, counts, camera
 * pivots and units from it. Questions about the tree are answered by small visitors, while the
 * counts walk the engine's own item lists. Settings travel in a vyrRT_settings record whose
 * numbered entries mean something different for each setting. The render thread works on the same
 * scene, so the object count and the pivot update hold the api lock, and layer names stay stored
 * until that thread has taken them.
 */
#include "kscene/scene/document/vyrscenemanager.h"

#include <algorithm>
#include <cstring>

#include <QtCore/QEvent>

#include "kscene/scene/iscenecontroller.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/document/krenderlayernamestore.h"
#include "kscene/scene/nodes/kscenetreebuilder.h"
#include "kscene/scene/document/kselection.h"
#include "kscene/scene/nodes/ktransformrelay.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace {

namespace words = vyrRT_settings_words;

// roundedEdgeAmount() ends its walk once the sum is above this, so its result tells whether there
// is noticeable rounding and is not a full total.
constexpr double kRoundedEdgeStop = 0.001;

// Gives null for groups and for a null item. An instance comes back as the instance object itself;
// a caller that needs what it refers to has to resolve it.
vyrObject *itemObject(const vyrGroup_item *item)
{
    if (item && (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE))
        return static_cast<vyrObject *>(item->ref);
    return nullptr;
}

// Once a part has matched, no further group is entered.
class AnyPartNodePredicate : public KNodeVisitor {
public:
    explicit AnyPartNodePredicate(bool (KNode::*test)() const) : m_test(test) {}

    // Returning false for a deleted group keeps parts below it from matching, even if they are not
    // marked deleted themselves.
    bool visitGroup(KNode *node) override { return !found && !node->isDeleted(); }
    bool visitModelSet(KNode *node) override { return !found && !node->isDeleted(); }
    bool visitPart(KNode *node) override
    {
        if (!found && !node->isDeleted() && (node->*m_test)())
            found = true;
        return false;
    }

    bool found = false;

private:
    bool (KNode::*m_test)() const;
};

// A null root counts as a tree without parts and gives false.
bool anyPartBelow(KNode *root, bool (KNode::*test)() const)
{
    AnyPartNodePredicate predicate(test);
    if (root)
        root->accept(predicate);
    return predicate.found;
}

// Asks the engine for each part's layer, where PartsByLayerVisitor goes by the layer held in the
// node. Parts without an engine object (id -1) are passed over, and a layer of -2 is not
// collected.
class RenderLayerVisitor : public KNodeVisitor {
public:
    explicit RenderLayerVisitor(vyrScene *scene) : m_scene(scene) {}

    bool visitPart(KNode *node) override
    {
        if (!node->isDeleted() && node->engineObjectId() != -1) {
            const int layer = vyr_object_render_layer_get(m_scene, uint32_t(node->engineObjectId()));
            if (layer != -2)
                layers.insert(layer);
        }
        return false;
    }

    QSet<int> layers;

private:
    vyrScene *m_scene;
};

// Keeps only a reference to the wanted layers, so the caller's set must outlive the visitor.
class PartsByLayerVisitor : public KNodeVisitor {
public:
    explicit PartsByLayerVisitor(const std::set<int> &wanted) : m_wanted(wanted) {}

    bool visitPart(KNode *node) override
    {
        if (!node->isDeleted() && m_wanted.count(node->renderLayer()))
            parts.append(node);
        return false;
    }

    QList<KNode *> parts;

private:
    const std::set<int> &m_wanted;
};

// Travels with the call-back to the render thread. The weak pointer lets the store go away while a
// call-back is still pending; the generation says which handout the engine has taken.
struct LayerApplied {
    std::weak_ptr<KRenderLayerNameStore> store;
    uint64_t generation;
};

bool layerNamesApplied(void *data)
{
    const auto *applied = static_cast<const LayerApplied *>(data);
    if (auto store = applied->store.lock())
        store->applied(applied->generation);
    // Done: the render thread is not to call again.
    return false;
}

} // namespace

vyrScene_manager::vyrScene_manager(QObject *cameraManager)
    : QObject(nullptr),
      m_modelSetManager(new KModelSetManager(this)),
      m_cameraManager(cameraManager),
      m_selection(new KSelection),
      m_layerNames(KRenderLayerNameStore::instance()),
      m_transformRelay(std::make_shared<KTransformRelay>(this))
{
    // The selection is the context object of both connections, so they end with it. clear() emits
    // clearScene before it deletes nodes, which lets the selection drop its entries while they
    // still exist.
    connect(this, &vyrScene_manager::clearScene, m_selection, [this] { m_selection->clear(true); });
    connect(this, &vyrScene_manager::modelSetsActivated, m_selection, [this] { m_selection->clear(true); });
}

// The relay is detached first, so that call-backs from the render thread no longer reach a manager
// that is being taken apart. Signals are blocked during clear() to keep listeners from being
// called back into it.
vyrScene_manager::~vyrScene_manager()
{
    m_transformRelay->detach();
    const bool blocked = blockSignals(true);
    clear();
    blockSignals(blocked);
    delete m_sceneController;
    delete m_selection;
}

void vyrScene_manager::setRenderApi(vyrRT_api *api)
{
    m_api = api;
    if (KCameraManager *cameras = cameraManager())
        cameras->setEngine(api);
}

vyrScene *vyrScene_manager::engineScene() const
{
    return m_api ? m_api->scene_get() : nullptr;
}

void vyrScene_manager::setSceneController(ISceneController *controller)
{
    // Without this test, setting the same controller again would delete it and then store the
    // dangling pointer.
    if (controller == m_sceneController)
        return;
    delete m_sceneController;
    m_sceneController = controller;
}

KCameraManager *vyrScene_manager::cameraManager() const
{
    // The QPointer turns null when the camera manager is destroyed, so callers test the result
    // each time and do not keep it.
    return qobject_cast<KCameraManager *>(m_cameraManager.data());
}

// One item is made on first use and then reused: a later call points it at the new root, and
// pointers handed out earlier see that change too.
vyrGroup_item *vyrScene_manager::rootItemFor(vyrGroup *root)
{
    if (!m_rootItem)
        m_rootItem.reset(new vyrGroup_item);
    m_rootItem->kind = VYR_ITEM_GROUP;
    m_rootItem->ref = root;
    return m_rootItem.get();
}

void vyrScene_manager::rebuild()
{
    emit startOfSetup();
    clear();
    SceneTreeBuilder builder(this, cameraManager());
    m_root = builder.build(m_api);
    if (m_root) {
        // The order matters: the name written next is that of the set activated here, and
        // activation has to come before the count because countItems() skips inactive groups.
        chooseActiveModelSets();
        writeActiveModelSetName();
        updateStatistics();
        updateCameraPivots();
        updateUnits();
        emit sceneRebuilt();
    }
    // The render loop waits for this before its first frame, whatever the
    // build gave.
    releaseStartHold();
}

// Sets that are already active win, then the set named in the engine's settings, then the last
// usable one. With usable sets A, B and C, an empty or unknown name activates C, while the name A
// activates A.
void vyrScene_manager::chooseActiveModelSets()
{
    const std::vector<KModelSetNode *> active = m_modelSetManager->activeModelSets();
    if (!active.empty()) {
        m_modelSetManager->activateModelSets(active);
        return;
    }
    const std::vector<KModelSetNode *> usable = m_modelSetManager->usableModelSets(true);
    KModelSetNode *candidate = usable.empty() ? nullptr : usable.back();
    vyrRT_settings record{};
    if (m_api && m_api->settings_get(KSS_ACTIVE_SCENE_SET, &record)) {
        const char *name = words::get<const char *>(record, 0);
        if (name && *name)
            if (KModelSetNode *named = m_modelSetManager->modelSetByName(QString::fromUtf8(name)))
                candidate = named;
    }
    if (candidate)
        m_modelSetManager->activateModelSets({candidate});
}

// Only the first active set is recorded, even when several are active. Nothing is written when
// there is none or it has no engine group.
void vyrScene_manager::writeActiveModelSetName()
{
    const std::vector<KModelSetNode *> active = m_modelSetManager->activeModelSets();
    if (const vyrGroup *group = active.empty() ? nullptr : active.front()->engineGroup())
        m_modelSetManager->setActiveSceneSetName(group->name ? group->name : "");
}

// If the engine does not give the meter scale, both unit managers keep their earlier values.
void vyrScene_manager::updateUnits()
{
    vyrRT_settings record{};
    if (!m_api || !m_api->settings_get(KSS_METER_SCALE, &record))
        return;
    const double scale = words::get<float>(record, 0);
    m_currentUnits.setCurrentFromMeterScale(scale);
    m_currentUnits.setDisplayFromMeterScale(scale);
    m_displayUnits.setDisplayFromMeterScale(scale);
}

void vyrScene_manager::releaseStartHold()
{
    if (!m_api)
        return;
    vyrRT_settings record{};
    words::put<uint32_t>(record, 0, 0u);
    m_api->settings_set(KSS_RENDER_LOOP_HOLD, &record);
}

void vyrScene_manager::clear()
{
    // Listeners must let go of their node pointers now, while the nodes are still alive.
    emit clearScene();
    m_currentAnimation = nullptr;
    m_copiedTransformValid = false;
    emit transformCopyUpdated(false);
    m_animationCounters.clear();
    // Detached nodes that found a parent listing them go with that parent.
    std::vector<KNode *> unlisted;
    // Reads parents and their child lists, so it must finish before the tree is deleted. A camera
    // listed by its parent is freed with the tree; deleting it from the detached list as well
    // would free it twice.
    for (KNode *node : m_detachedNodes) {
        KNode *parent = node->parent();
        const bool listed = parent && std::find(parent->children().begin(), parent->children().end(), node) !=
                                          parent->children().end();
        if (!listed)
            unlisted.push_back(node);
    }
    m_detachedNodes.clear();
    delete m_root;
    m_root = nullptr;
    for (KNode *node : unlisted)
        delete node;
    // The map holds plain pointers and owns nothing, so it must not outlast the nodes deleted
    // above.
    m_nodeMap.clear();
    m_nextLinkId = 1;
    m_linkIds.clear();
    if (KCameraManager *cameras = cameraManager())
        cameras->clear();
}

void vyrScene_manager::registerNode(vyr::ObjectId id, KNode *node)
{
    if (id.isValid())
        m_nodeMap[id] = node;
}

KNode *vyrScene_manager::nodeForId(vyr::ObjectId id) const
{
    auto it = m_nodeMap.find(id);
    return it == m_nodeMap.end() ? nullptr : it->second;
}

// Ids without a node are left out, so positions in the result need not match those in `ids`. For
// 5, 9, 5 with 9 unknown, the node of 5 comes back twice.
std::vector<KNode *> vyrScene_manager::nodesForIds(const std::vector<vyr::ObjectId> &ids) const
{
    std::vector<KNode *> nodes;
    for (vyr::ObjectId id : ids)
        if (KNode *node = nodeForId(id))
            nodes.push_back(node);
    return nodes;
}

KModelSetNode *vyrScene_manager::modelSetById(vyr::ObjectId id) const
{
    KNode *node = nodeForId(id);
    return node ? node->asModelSet() : nullptr;
}

KCameraNode *vyrScene_manager::cameraNode(vyr::ObjectId id) const
{
    KNode *node = nodeForId(id);
    return node ? node->asCamera() : nullptr;
}

// Looks only at the root's direct children and does not test whether a set is deleted.
std::vector<KModelSetNode *> vyrScene_manager::modelSets() const
{
    std::vector<KModelSetNode *> sets;
    if (m_root)
        for (KNode *child : m_root->children())
            if (KModelSetNode *set = child->asModelSet())
                sets.push_back(set);
    return sets;
}

// Needs a ray that hit an object. The id 0xFFFFFFFF is turned away before the cast, which would
// make it -1.
KNode *vyrScene_manager::nodeForPickResult(const vyrRT_pick &pick) const
{
    if (!pick.ray || !pick.ray->hit_object || pick.object_id == 0xFFFFFFFFu)
        return nullptr;
    return nodeForId(vyr::ObjectId(int32_t(pick.object_id)));
}

bool vyrScene_manager::pick(int x, int y, vyrRT_pick *out)
{
    return m_api && out && m_api->pick(x, y, out, 0);
}

KNode *vyrScene_manager::pickNode(int x, int y)
{
    vyrRT_pick record;
    if (!pick(x, y, &record))
        return nullptr;
    return nodeForId(vyr::ObjectId(int32_t(record.object_id)));
}

// Each output may be null. On a miss none of them is written, and the object id is given even if
// no node is registered for it.
bool vyrScene_manager::pickIds(int x, int y, int *objectId, int *secondId, vyrVector *hitPoint)
{
    vyrRT_pick record;
    if (!pick(x, y, &record))
        return false;
    if (hitPoint)
        *hitPoint = record.hit_point;
    if (objectId)
        *objectId = int32_t(record.object_id);
    if (secondId)
        *secondId = record.pick_extra;
    return true;
}

// A paused render is resumed before the bracket opens, and endHierarchyUpdate() does not pause it
// again. The flag is no counter: the first end clears it, so brackets must not be nested.
void vyrScene_manager::beginHierarchyUpdate()
{
    if (!m_api)
        return;
    bool paused = false, finished = false;
    m_api->pause_state_get(&paused, &finished);
    if (paused)
        m_api->pause_render(false, true);
    m_inHierarchyUpdate = true;
    m_api->hierarchy_update_begin();
}

void vyrScene_manager::endHierarchyUpdate()
{
    if (m_api)
        m_api->hierarchy_update_end();
    // Cleared even without an api, so the flag cannot stay set if the api was taken away inside
    // the bracket.
    m_inHierarchyUpdate = false;
}

void vyrScene_manager::refreshRender(int mode)
{
    // Only the low eight bits of the mode are passed on: 256 would arrive as 0.
    if (m_api)
        m_api->refresh_render(uint8_t(mode));
}

namespace {

// `triangles`, `flag1000000` and `flag20` add up primitives; `nurbs` and `objects` count objects.
struct Counters {
    int64_t triangles = 0;
    int64_t flag1000000 = 0;
    int32_t nurbs = 0;
    int32_t objects = 0;
    int32_t flag20 = 0;
};

// Adds up one item list and the groups below it. Groups nested deeper than 256 levels are left
// out, which bounds the recursion.
void countItems(const vyrGroup_item *first, Counters &c, int depth)
{
    if (depth > 256)
        return;
    for (const vyrGroup_item *item = first; item; item = item->next) {
        if (item->kind == VYR_ITEM_GROUP) {
            const auto *group = static_cast<const vyrGroup *>(item->ref);
            if (!group || (group->flags & (KGF_INACTIVE | KGF_DELETED)))
                continue;
            if (group->flags & KGF_PART_GROUP) {
                // A part group counts as one object whatever it holds, but its primitives are all
                // added. With 4 objects so far and three meshes inside, the count goes to 5, the
                // walk takes it to 8, and it is set back to 5.
                const int32_t objects = ++c.objects;
                countItems(group->first_item, c, depth + 1);
                c.objects = objects;
            } else {
                countItems(group->first_item, c, depth + 1);
            }
            continue;
        }
        vyrObject *object = itemObject(item);
        // Deletion and visibility are tested on the item as listed, before an instance is
        // resolved, so a hidden instance does not count even if its source is visible.
        if (!object || (object->flags & KOF_DELETED) || !(item->own_flags & VYR_ITEM_OWN_VISIBLE))
            continue;
        // From here on flags and primitives are those of the resolved object. Two visible
        // instances of a mesh with 1000 triangles therefore add 2000 triangles and 2 objects.
        if (object->flags & KOF_INSTANCE)
            object = vyr_object_resolve(object, 1);
        if (!object)
            continue;
        ++c.objects;
        const int64_t count = vyr_object_primitive_count(object);
        if (object->flags & KOF_TRIANGLE_MESH)
            c.triangles += count;
        else if (object->flags & KOF_NURBS)
            ++c.nurbs;
        else if (object->flags & KOF_FLAG_20)
            c.flag20 += int32_t(count);
        // Independent of the chain above: a triangle mesh with this flag adds its primitives to
        // both totals.
        if (object->flags & KOF_FLAG_1000000)
            c.flag1000000 += count;
    }
}

} // namespace

// A full recount that replaces whatever addTriangles() and its siblings have added since the last
// one. Without a root all counts become zero.
void vyrScene_manager::updateStatistics()
{
    Counters c;
    const vyrGroup_item *rootItem = m_root ? m_root->groupItem() : nullptr;
    if (rootItem && rootItem->kind == VYR_ITEM_GROUP && rootItem->ref) {
        // The render thread changes objects' flags under the scene lock.
        vyrRT_api_lock_unless_held lock(m_api);
        countItems(static_cast<const vyrGroup *>(rootItem->ref)->first_item, c, 0);
    }
    m_triangleCount = c.triangles;
    m_flag1000000Count = c.flag1000000;
    m_nurbsCount = c.nurbs;
    m_objectCount = c.objects;
    m_flag20Count = c.flag20;
}

// Qt delivers posted events with types from QEvent::User upwards here. Geometry shaders can change
// what the objects contain, so the counts are taken anew once they are done.
void vyrScene_manager::customEvent(QEvent *event)
{
    if (event->type() == QEvent::Type(kGeometryShaderDoneEvent)) {
        updateStatistics();
        event->accept();
        return;
    }
    event->ignore();
}

// The walk tests deletion but not visibility or active groups as countItems() does, so this can be
// true while isEmpty() is true as well.
bool vyrScene_manager::hasTriangleMeshParts() const { return anyPartBelow(m_root, &KNode::isTriangleMesh); }

bool vyrScene_manager::hasExtendedParts() const { return anyPartBelow(m_root, &KNode::hasObjectFlag1000000); }

// Sums the amounts depth first and stops early. With objects of 0.0005, 0.0006 and 0.5, the sum is
// 0.0011 after the second, and the third is never asked for.
float vyrScene_manager::roundedEdgeAmount(vyrGroup_item *first) const
{
    float sum = 0.f;
    for (vyrGroup_item *item = first; item && sum <= kRoundedEdgeStop; item = item->next) {
        if (item->kind == VYR_ITEM_GROUP) {
            if (item->ref)
                sum += roundedEdgeAmount(static_cast<vyrGroup *>(item->ref)->first_item);
            continue;
        }
        vyrObject *object = itemObject(item);
        if (!object || (object->flags & KOF_DELETED) || !m_api)
            continue;
        vyrRT_settings record{};
        // The record works both ways: the object id goes in as entry 0, then entry 3 says whether
        // the amount in entry 1 applies. An instance is asked for under its own id.
        words::put<uint32_t>(record, 0, object->id);
        if (m_api->settings_get(KSS_ROUNDED_EDGES, &record) && words::getBool(record, 3))
            sum += words::get<float>(record, 1);
    }
    return sum;
}

void vyrScene_manager::updateCameraPivots()
{
    if (m_api)
        fillCameraPivots(*m_api);
}

void vyrScene_manager::fillCameraPivots(vyrRT_api &api)
{
    vyrScene *scene = api.scene_get();
    if (!scene)
        return;
    vyrVector low, high;
    // The middle of the bounding box: corners (0, 0, 0) and (4, 2, 6) give (2, 1, 3). Without
    // bounds a default vector is used.
    const vyrVector centre = vyr_scene_bounds_get(scene, low, high) ? (low + high) * 0.5 : vyrVector();
    vyrRT_api_lock lock(api);
    for (vyrCamera *camera : vyr_camera_list(scene)) {
        // Unnamed cameras, skipped ones and the one called "last_active" are left alone. A pivot
        // that is already set is kept, so repeated calls do not move it.
        if (!camera->name || !*camera->name || (camera->flags & KCF_SKIPPED) ||
            std::strcmp(camera->name, "last_active") == 0 || camera->has_pivot)
            continue;
        camera->pivot = centre;
        camera->has_pivot = 1;
    }
}

QStringList vyrScene_manager::renderLayerNames() const
{
    QStringList names;
    vyrRT_settings record{};
    if (!m_api || !m_api->settings_get(KSS_RENDER_LAYER_NAMES, &record))
        return names;
    const auto *array = words::get<const char *const *>(record, 0);
    const uint64_t count = words::get<uint64_t>(record, 2);
    // A null name is entered as an empty string instead of being dropped, so the names after it
    // keep their positions.
    for (uint64_t i = 0; array && i < count; ++i)
        names << QString::fromUtf8(array[i] ? array[i] : "");
    return names;
}

bool vyrScene_manager::setRenderLayerNames(const QStringList &names)
{
    if (!m_api)
        return false;
    // The record carries only a pointer to the names, so the store has to own them for as long as
    // the engine may read them.
    const KRenderLayerNameStore::Handout handout = m_layerNames->add(names);
    vyrRT_settings record{};
    words::put<const char *const *>(record, 0, handout.names);
    words::put<uint64_t>(record, 2, handout.count);
    if (!m_api->settings_set(KSS_RENDER_LAYER_NAMES, &record))
        return false;
    // The previous generation stays until the render thread has this one.
    if (m_api->session()) {
        // With a session the render thread reports when it gets to the call-back; without one the
        // generation is marked as applied at once. The deleter passed along frees the
        // LayerApplied.
        m_api->call_back(&layerNamesApplied, new LayerApplied{m_layerNames, handout.generation},
                         &vyrRT_callback_delete<LayerApplied>);
    } else {
        m_layerNames->applied(handout.generation);
    }
    emit renderLayersUpdated();
    return true;
}

// The nodes must not be null. Parts that share a layer give a single entry.
QSet<int> vyrScene_manager::getRenderLayers(const std::vector<KNode *> &nodes) const
{
    RenderLayerVisitor visitor(engineScene());
    for (KNode *node : nodes)
        node->accept(visitor);
    return visitor.layers;
}

QList<KNode *> vyrScene_manager::getPartsByLayerId(const std::set<int> &layers) const
{
    PartsByLayerVisitor visitor(layers);
    if (m_root)
        m_root->accept(visitor);
    return visitor.parts;
}

bool vyrScene_manager::copyTransform(KNode *node)
{
    // Reset first, so a failed copy also invalidates an earlier one. The old matrix stays in
    // place, which is why callers must ask hasCopiedTransform() before using it.
    m_copiedTransformValid = false;
    const vyrGroup_item *item = node ? node->groupItem() : nullptr;
    // Only instances and groups have a world transform to copy here; a plain object item ends with
    // false. The signal goes out in either case.
    if (item && item->kind == VYR_ITEM_INSTANCE && item->ref) {
        m_copiedTransform = vyr_object_to_world(static_cast<vyrObject *>(item->ref));
        m_copiedTransformValid = true;
    } else if (item && item->kind == VYR_ITEM_GROUP && item->ref) {
        m_copiedTransform = vyr_group_to_world(static_cast<vyrGroup *>(item->ref));
        m_copiedTransformValid = true;
    }
    emit transformCopyUpdated(m_copiedTransformValid);
    return m_copiedTransformValid;
}

// A null node or one of another kind is refused and the current animation stays. The pointer is
// not owned; clear() resets it.
bool vyrScene_manager::setCurrentAnimation(KNode *node)
{
    if (!node || node->kind() != KN_ANIMATION)
        return false;
    m_currentAnimation = node;
    return true;
}

// A kind not counted yet gives 0, so nextAnimationNumber() starts at 1.
int vyrScene_manager::animationCount(int kind) const
{
    auto it = m_animationCounters.find(kind);
    return it == m_animationCounters.end() ? 0 : it->second;
}

void vyrScene_manager::dumpTree()
{
    if (m_root)
        m_root->dump(0, 0);
}
