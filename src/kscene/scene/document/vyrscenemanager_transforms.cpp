/*
 * Moves, measures and scales scene nodes and keeps the engine's matrices in step with them. Most
 * setters turn the wanted result into a matrix T, multiply it onto the node's world and local
 * matrices, and then call pushTransforms, which updates the nodes below and sends the changed node
 * to the engine. Change notices go through a mutex-guarded relay, possibly by way of a renderer
 * call-back, and come out as signals from a queued call on the manager. Scaling the scene combines
 * these steps with changes to part edges and cameras while rendering is paused, and the camera
 * import step reuses the same camera code.
 */
#include "kscene/scene/document/vyrscenemanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <QtCore/QPointer>

#include "kscene/engine/import/kimportsession.h"
#include "kscene/engine/import/kimportstep.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/nodes/ktransformrelay.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/scene/vyranimationedit.h"
#include "vyrrender/math/vyrmatrixsplit.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;
// Translations below this are noise of the matrix products.
constexpr float kTranslationEpsilon = 1e-5f;
// The empty box: the single-precision 1e20 widened to double.
constexpr double kEmptyBox = double(1e20f);
// Group-item transform mode: the matrix replaces the local transform.
constexpr uint32_t kItemTransformAbsolute = 0x2;
// Render update request after a scene-wide change.
constexpr uint8_t kSceneScaleRefresh = 0x40;
constexpr uint32_t kAnimatedObjectFlag = 0x10;
const char *const kGroundShader = "vyr_ground";

vyrMatrix inverted(vyrMatrix m)
{
    m.invert();
    return m;
}

void emptyBox(double min[3], double max[3])
{
    // The box starts inside out, with min at +1e20 and max at -1e20, so the first point merged in
    // by plain min and max sets both corners.
    for (int i = 0; i < 3; ++i) {
        min[i] = kEmptyBox;
        max[i] = -kEmptyBox;
    }
}

bool validBox(const double min[3], const double max[3])
{
    // Rejects NaN corners and minima below the range. A box left empty passes this test, but its
    // extent is negative, so the size test in fitToSize turns it away.
    for (int i = 0; i < 3; ++i)
        if (std::isnan(min[i]) || std::isnan(max[i]) || min[i] < -kEmptyBox)
            return false;
    return true;
}

vyrGroup *itemGroup(const KNode *node) { return vyr_item_group(node ? node->groupItem() : nullptr); }

bool isInstanceItem(const KNode *node)
{
    return node && node->groupItem() && node->groupItem()->kind == VYR_ITEM_INSTANCE;
}

vyr::ObjectId nodeId(const KNode *node)
{
    // The node must not be null. One without a group item gives a default id, and
    // takeTransformUpdates reads an invalid id as the root.
    const vyrGroup_item *item = node->groupItem();
    return item ? vyr::ObjectId(int32_t(item->id)) : vyr::ObjectId();
}

// One significant digit, rounded down, below 1; whole numbers above.
double fitScale(float size)
{
    // 12.7 gives 12. For 0.037, log10 is about -1.43, so p is -2; 0.037 * 100 = 3.7 is floored to
    // 3, and the result is 0.03. The size must be above zero for the logarithm, which fitToSize
    // checks beforehand.
    if (size >= 1.f)
        return std::floor(size);
    const double p = std::floor(std::log10(double(size)));
    return std::floor(double(size) * std::pow(10.0, -p)) * std::pow(10.0, p);
}

bool usesGroundMaterial(vyrScene *scene, KNode *node)
{
    if (!node->isPart() || !node->materialId().isValid())
        return false;
    const vyrMaterial *material = vyr_material_get(scene, uint32_t(node->materialId().value));
    return material && material->shader && material->shader->name &&
           std::strcmp(material->shader->name, kGroundShader) == 0;
}

// Gathers the parts the walk reaches without filtering, so deleted and hidden parts are included.
class PartCollector : public KNodeVisitor {
public:
    bool visitPart(KNode *node) override
    {
        parts.push_back(node->asPart());
        return false;
    }
    std::vector<KPartNode *> parts;
};

// The matrices of the named array entry; null when there is none.
vyrMatrix *matrixArray(InstallerParameters &parameters, const char *name, uint32_t &count)
{
    // The type must be exactly an array of matrices, since the block is cast without a further
    // check. The pointer returned is the entry's own block, so writes through it edit the
    // parameter in place.
    vyrShader_edit_parm *entry = parameters.find(QString::fromLatin1(name));
    count = 0;
    if (!entry || entry->type != (VYR_TYPE_MATRIX | VYR_TYPE_ARRAY) || !entry->block())
        return nullptr;
    count = entry->block_count();
    return static_cast<vyrMatrix *>(entry->block());
}

// What a call-back carries through the renderer. The weak pointer means a call-back still waiting
// does not keep the relay alive, and the node travels as an id, so nothing dangles if it is
// deleted meanwhile.
struct TransformCallBack {
    std::weak_ptr<KTransformRelay> relay;
    vyr::ObjectId id;
};

bool transformCallBack(void *data)
{
    const auto *record = static_cast<const TransformCallBack *>(data);
    // The locked pointer holds the relay for the length of the post; if the relay is already gone,
    // the notice is dropped.
    if (auto relay = record->relay.lock())
        relay->post(record->id);
    return false;
}

// Re-bases the cameras an import brought in by the matrix each carries.
class TransformCameraImportStep : public KImportStep {
public:
    explicit TransformCameraImportStep(vyrScene_manager *manager) : m_manager(manager) {}

    void after() override
    {
        // The manager is held by a QPointer, which turns null if the manager is destroyed before
        // the import ends. Nothing is touched unless the import was asked for cameras.
        if (!m_manager || !session() || !scene() || !session()->options().camera_import)
            return;
        const std::set<vyrGroup_item *> items = session()->newItems();
        for (vyrGroup_item *item : items)
            if (item && item->kind == VYR_ITEM_CAMERA && item->ref) {
                auto *camera = static_cast<vyrCamera *>(item->ref);
                m_manager->rebaseCameraAnimations(camera, camera->extra_transform);
            }
    }

private:
    QPointer<vyrScene_manager> m_manager;
};

} // namespace

void KTransformRelay::post(vyr::ObjectId id)
{
    // The mutex guards both the manager pointer and the list of pending ids. After detach the
    // pointer is null and posts are dropped.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_manager)
        return;
    // Posting is thread-safe, and the manager cannot go while the lock is
    // held; a pending call dies with the manager. One call takes every id
    // posted before it runs.
    m_pending.push_back(id);
    // Only the post that finds the list empty queues a call. If 7, 9 and 7 are posted before it
    // runs, one call is queued and it takes all three.
    if (m_pending.size() == 1)
        QMetaObject::invokeMethod(m_manager, &vyrScene_manager::takeTransformUpdates, Qt::QueuedConnection);
}

std::vector<vyr::ObjectId> KTransformRelay::take()
{
    // Emptying the list under the lock is what lets the next post see a size of 1 and queue a new
    // call.
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_pending, {});
}

void vyrScene_manager::takeTransformUpdates()
{
    // The ids are taken out as a separate list and the lock is released before any signal goes
    // out, so a slot may move nodes and post again without a deadlock. Ids whose node no longer
    // exists are skipped, and repeated ids are signalled repeatedly.
    for (const vyr::ObjectId id : m_transformRelay->take()) {
        KNode *node = id.isValid() ? nodeForId(id) : root();
        if (node)
            emit transformationUpdated(node);
    }
}

void KTransformRelay::detach()
{
    // Taking the lock waits for a post in progress, so once this returns no other thread is using
    // the manager through the relay.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manager = nullptr;
}

void vyrScene_manager::notifyTransformationUpdated(KNode *node)
{
    if (!node)
        return;
    // Until the render thread runs, nothing would take the call-back.
    if (m_api && m_api->session() && m_api->renderer_running()) {
        // The record is heap-allocated because the call-back runs later; the delete function
        // passed along with it frees it.
        m_api->call_back(&transformCallBack, new TransformCallBack{m_transformRelay, nodeId(node)},
                         &vyrRT_callback_delete<TransformCallBack>);
    } else {
        // The same call-back function runs at once on a local record. The signal still comes
        // later, since post only queues it.
        TransformCallBack record{m_transformRelay, nodeId(node)};
        transformCallBack(&record);
    }
}

namespace {

// Sends one node's matrices to the engine. The facade's group transform
// multiplies onto the engine's local matrix from the other side than the
// node does, so groups with an id get their local matrix as a whole.
void sendToEngine(vyrRT_api *api, KNode *node, const vyrMatrix &P, bool fast)
{
    // Without the API only the nodes' own matrices change. Instances and groups with a usable item
    // id are sent whole matrices; a group without one gets just the change P. Other nodes send
    // nothing.
    if (!api)
        return;
    if (isInstanceItem(node)) {
        api->object_transform2(node->groupItem()->id, node->worldTransform(), node->localTransform(), fast);
    } else if (vyrGroup *group = itemGroup(node)) {
        if (group->own_item && group->own_item->id != 0xFFFFFFFFu)
            api->group_item_transform(group->own_item->id, node->localTransform(),
                                      kItemTransformAbsolute | (fast ? 1u : 0u));
        else
            api->group_transform(group, P, fast);
    }
}

} // namespace

// P has two meanings. With push true, the caller has already updated the node, P is the change
// applied to it, and the node is sent to the engine. With push false, P is the parent's world
// matrix, from which the node's own is rebuilt as local * input * P. For example, a local shift of
// 2 under a parent shifted by 5 gives 7.
void vyrScene_manager::pushTransforms(KNode *node, const vyrMatrix &P, bool push, bool fast)
{
    if (!node)
        return;
    auto apply = [&] {
        if (push) {
            sendToEngine(m_api, node, P, fast);
            notifyTransformationUpdated(node);
        } else {
            node->setWorldTransform(node->localTransform() * node->inputTransform() * P);
        }
    };
    KPartNode *part = node->asPart();
    if (node->kind() == KN_GROUP && !part) {
        // This must come before the loop, because the children are placed by the world matrix it
        // may just have rebuilt.
        apply();
        for (KNode *child : node->children())
            pushTransforms(child, node->worldTransform(), false, fast);
    } else if (part && part->isPartGroup()) {
        apply();
        // Sub-parts sit in the part group, so its new world places them.
        for (KPartNode *sub : part->subParts())
            pushTransforms(sub, node->worldTransform(), false, fast);
    } else if (part) {
        // A plain part does not place its children by its own matrix; they get the same P as the
        // part itself.
        for (KNode *child : node->children())
            pushTransforms(child, P, false, fast);
        apply();
    } else {
        // Nodes of other kinds add no matrix of their own and hand P on unchanged.
        for (KNode *child : node->children())
            pushTransforms(child, P, false, fast);
    }
}

void vyrScene_manager::pushAllTransforms() { pushTransforms(m_root, vyrMatrix(), true, false); }

bool vyrScene_manager::applyNodeTransform(KNode *node, const vyrMatrix &m, bool fast)
{
    if (!node)
        return false;
    // World is local * input * parent, so multiplying both matrices by m from the left keeps that
    // relation intact. m therefore acts in the node's own space, before its existing transform.
    node->setWorldTransform(m * node->worldTransform());
    node->setLocalTransform(m * node->localTransform());
    pushTransforms(node, m, true, fast);
    return true;
}

bool vyrScene_manager::setNodeTransformRelative(KNode *node, const vyrMatrix &m)
{
    if (!node)
        return false;
    // Despite the name, m is the value that local * input is to have afterwards. Solving T * local
    // * input = m gives this T. With plain scales of local 2, input 3 and m 12, T is 2, local
    // becomes 4, and 4 * 3 = 12.
    const vyrMatrix T = m * inverted(node->inputTransform()) * inverted(node->localTransform());
    node->setWorldTransform(T * node->worldTransform());
    node->setLocalTransform(T * node->localTransform());
    pushTransforms(node, T, true, false);
    return true;
}

void vyrScene_manager::setNodeWorldTransform(KNode *node, const vyrMatrix &m)
{
    if (!node)
        return;
    // With this argument the T worked out in setNodeTransformRelative reduces to m *
    // inverse(world), so the new world matrix, T * world, is exactly m.
    setNodeTransformRelative(node,
                             m * inverted(node->worldTransform()) * node->localTransform() * node->inputTransform());
    notifyTransformationUpdated(node);
}

void vyrScene_manager::setNodeMatrices(KNode *node, const vyrMatrix &world, const vyrMatrix &local)
{
    if (!node)
        return;
    // T is derived from the local matrices alone and the world matrix is stored as given, so the
    // caller must pass a pair that belongs together.
    const vyrMatrix T = local * inverted(node->localTransform());
    node->setWorldTransform(world);
    node->setLocalTransform(local);
    pushTransforms(node, T, true, false);
}

void vyrScene_manager::setNodeScaleRotateTranslate(KNode *node, const double scale[3], const double rotationDeg[3],
                                                   const double translation[3], double uniform)
{
    vyrMatrix m;
    // The uniform factor multiplies each axis: 2 with (1, 1.5, 1) scales by (2, 3, 2). The matrix
    // becomes the product local * input, the same one decomposeTransform takes apart, so values
    // read there can be changed and put back here.
    m.scale(uniform * scale[0], uniform * scale[1], uniform * scale[2]);
    m.rotate_deg(rotationDeg[0], rotationDeg[1], rotationDeg[2]);
    m.translate(translation[0], translation[1], translation[2]);
    setNodeTransformRelative(node, m);
}

bool vyrScene_manager::decomposeTransform(KNode *node, double scale[3], double rotationDeg[3], double translation[3],
                                          double &uniform)
{
    if (!node)
        return false;
    vyrVector s, r, t;
    if (!vyr_matrix_get_transformation(node->localTransform() * node->inputTransform(), s, r, t))
        return false;
    const double sv[3] = {s.x, s.y, s.z}, rv[3] = {r.x, r.y, r.z}, tv[3] = {t.x, t.y, t.z};
    // The smallest axis scale becomes the uniform factor: (2, 4, 6) splits into 2 and (1, 2, 3).
    // Signs stay with the axes, so (-2, 4, 6) gives 2 and (-1, 2, 3).
    uniform = std::min({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    for (int i = 0; i < 3; ++i) {
        scale[i] = sv[i] / uniform;
        rotationDeg[i] = rv[i] * kRadToDeg;
        translation[i] = std::fabs(tv[i]) < double(kTranslationEpsilon) ? 0.0 : tv[i];
    }
    return true;
}

void vyrScene_manager::resetNodeTransforms(KNode *node)
{
    if (!node)
        return;
    if (node->kind() == KN_GROUP || node->kind() == KN_INSTANCE) {
        // T cancels the local matrix, and applying it to the world matrix leaves input * parent.
        // The local matrix is set to the identity directly, which avoids rounding residue from the
        // product.
        const vyrMatrix T = inverted(node->localTransform());
        node->setLocalTransform(vyrMatrix());
        node->setWorldTransform(T * node->worldTransform());
        pushTransforms(node, T, true, false);
        return;
    }
    // Other nodes are only passed through. The search ends at the first group or instance on each
    // branch, so groups nested inside a reset one keep their own local matrices.
    for (KNode *child : node->children())
        resetNodeTransforms(child);
}

bool vyrScene_manager::centerAndSnapToGround(const std::vector<KNode *> &nodes, bool snapToGround, bool center)
{
    double min[3], max[3];
    // Without any box there is nothing to place by.
    if (!boundsOfNodes(nodes, min, max, nullptr))
        return false;
    // One box is taken over all the nodes, so they move together. A box from (2, 1, 4) to (6, 3,
    // 8) is shifted by -4 in x and -6 in z for centring, and by -1 in y to stand on the ground.
    vyrMatrix m;
    if (center)
        m.translate(-(min[0] + max[0]) * 0.5, 0, -(min[2] + max[2]) * 0.5);
    if (snapToGround)
        m.translate(0, -min[1], 0);
    for (KNode *node : nodes) {
        // Turns the world-space shift m into a left-hand factor: T * world equals world * m, so
        // the shift acts after the node's own transform.
        const vyrMatrix T = node->worldTransform() * m * inverted(node->worldTransform());
        node->setLocalTransform(T * node->localTransform());
        node->setWorldTransform(T * node->worldTransform());
        pushTransforms(node, T, true, false);
    }
    return true;
}

bool vyrScene_manager::setObjectTransform(int objectId, const vyrMatrix &m, bool relative, bool preview)
{
    KNode *node = nodeForObjectId(objectId);
    if (!node || !m_api)
        return false;
    // A relative m is taken in world space, as in centerAndSnapToGround; otherwise it is
    // multiplied on as it stands, in the node's own space.
    const vyrMatrix T = relative ? node->worldTransform() * m * inverted(node->worldTransform()) : m;
    const vyrMatrix world = T * node->worldTransform();
    const vyrMatrix local = T * node->localTransform();
    // A preview goes to the engine only. The node keeps its matrices, so each further preview
    // starts from the same base instead of adding to the last.
    if (!preview) {
        node->setWorldTransform(world);
        node->setLocalTransform(local);
    }
    m_api->object_transform2(uint32_t(objectId), world, local, preview);
    notifyTransformationUpdated(node);
    return true;
}

bool vyrScene_manager::setObjectWorldTransform(int objectId, const vyrMatrix &m)
{
    if (KNode *node = nodeForObjectId(objectId)) {
        setNodeTransformRelative(node, m * inverted(node->worldTransform()) * node->localTransform());
        notifyTransformationUpdated(node);
    }
    return true;
}

bool vyrScene_manager::objectTransform(int objectId, vyrMatrix &out) const
{
    const KNode *node = nodeForObjectId(objectId);
    // The output is set to the identity when no node is found.
    out = node ? node->worldTransform() : vyrMatrix();
    return node != nullptr;
}

KNode *vyrScene_manager::nodeForObjectId(int objectId) const
{
    vyrScene *scene = engineScene();
    const vyrObject *object = objectId < 0 ? nullptr : vyr_object_from_id(scene, uint32_t(objectId));
    if (!object)
        return nullptr;
    // A flagged object is first looked up under its own id; if that finds no node, the search goes
    // on through its parents, and the nearest group with a node wins.
    if (object->flags & kAnimatedObjectFlag)
        if (KNode *node = nodeForId(vyr::ObjectId(int32_t(object->id))))
            return node;
    // An object inside a part group: the part group's node stands for it.
    for (const vyrGroup *group = object->parent; group; group = group->parent)
        if (group->own_item)
            if (KNode *node = nodeForId(vyr::ObjectId(int32_t(group->own_item->id))))
                return node;
    return nullptr;
}

bool vyrScene_manager::nodeMatrices(KNode *node, vyrMatrix &world, vyrMatrix &local) const
{
    if (!node)
        return false;
    world = node->worldTransform();
    local = node->localTransform();
    return true;
}

bool vyrScene_manager::objectBounds(int objectId, double min[3], double max[3]) const
{
    vyrObject *object = objectId < 0 ? nullptr : vyr_object_from_id(engineScene(), uint32_t(objectId));
    vyrVector low, high;
    if (!object || !object->bounding_box(low, high))
        return false;
    const double l[3] = {low.x, low.y, low.z}, h[3] = {high.x, high.y, high.z};
    std::copy(l, l + 3, min);
    std::copy(h, h + 3, max);
    return true;
}

bool vyrScene_manager::boundsOfNodes(const std::vector<KNode *> &nodes, double min[3], double max[3],
                                     const KNode::SkipPredicate &filter) const
{
    emptyBox(min, max);
    // In the loop extendBounds stands to the left of the ||, so it runs for each node even after
    // one has succeeded. The other way round, the box would stop growing at the first hit.
    bool any = false;
    for (KNode *node : nodes)
        if (node)
            any = node->extendBounds(min, max, filter) || any;
    return any;
}

bool vyrScene_manager::centerOfNode(KNode *node, double centre[3]) const
{
    double min[3], max[3];
    // A null node is skipped by boundsOfNodes, so it ends here as a failure with the centre left
    // unset.
    if (!boundsOfNodes({node}, min, max, nullptr))
        return false;
    for (int i = 0; i < 3; ++i)
        centre[i] = (min[i] + max[i]) * 0.5;
    return true;
}

bool vyrScene_manager::fitToSize(KNode *node, float factor)
{
    if (!node)
        return false;
    vyrScene *scene = engineScene();
    // The node is measured whatever its own state.
    auto leaveOut = [node, scene](KNode *n) {
        if (n == node)
            return false;
        KModelSetNode *set = n->asModelSet();
        // Hidden nodes, inactive model sets and ground parts are kept out so that they do not
        // enlarge the measured box.
        return n->isHidden() || (set && !set->isActive()) || usesGroundMaterial(scene, n);
    };
    double min[3], max[3];
    if (!boundsOfNodes({node}, min, max, leaveOut) || !validBox(min, max))
        return false;
    const double largest = std::max({max[0] - min[0], max[1] - min[1], max[2] - min[2]});
    const float size = float(double(factor) * largest);
    // A zero or non-finite size has no scale to fit.
    if (!(size > 0.f) || !std::isfinite(size))
        return false;
    const double h = fitScale(size);
    vyrMatrix S;
    S.scale(h, h, h);
    // The scale is wrapped in the world matrix and its inverse so that it works about the world
    // origin and along the world axes, not the node's own.
    applyNodeTransform(node, node->worldTransform() * S * inverted(node->worldTransform()), false);
    return true;
}

void vyrScene_manager::scaleScene(float factor)
{
    if (!m_api)
        return;
    // Rendering is held until all nodes, edges and cameras have changed, so no frame mixes old and
    // new sizes. The refresh is requested before the render is let go.
    m_api->pause_render(true, true);
    for (KModelSetNode *set : m_modelSetManager->usableModelSets(true)) {
        for (KNode *child : set->children()) {
            // Only the groups and instances directly below a model set are scaled; deeper nodes
            // follow through their parent's world matrix.
            if (child->kind() != KN_GROUP && child->kind() != KN_INSTANCE)
                continue;
            double scale[3], rotation[3], translation[3], uniform = 1.0;
            if (!decomposeTransform(child, scale, rotation, translation, uniform))
                continue;
            // Scaling positions and the uniform factor alike scales the scene about its origin.
            // With factor 10, a shift of (1, 0, 2) and a uniform 0.5 become (10, 0, 20) and 5,
            // while the rotation stays.
            for (double &t : translation)
                t *= factor;
            setNodeScaleRotateTranslate(child, scale, rotation, translation, uniform * factor);
            notifyTransformationUpdated(child);
            if (vyrGroup *group = itemGroup(child))
                group->texture_to_world.scale(factor);
        }
    }
    PartCollector parts;
    if (m_root)
        m_root->accept(parts);
    for (KPartNode *part : parts.parts) {
        // The rounding radius is a length stored on the part, so it needs scaling separately; the
        // angle does not depend on size. Parts without a valid range are left alone.
        KRoundedEdgeRange range;
        part->roundedEdges(range);
        if (range.valid)
            part->setRoundedEdges(range.minRadius * factor, range.minAngle);
    }
    // The cameras change while the render thread is still held.
    scaleCameras(factor);
    m_api->refresh_render(kSceneScaleRefresh);
    m_api->pause_render(false, true);
}

void vyrScene_manager::scaleCameras(float factor)
{
    vyrScene *scene = engineScene();
    vyrCamera *first = vyr_camera_get(scene);
    if (!first)
        return;
    vyr_camera_scale_lengths(first, factor);
    vyrMatrix m;
    m.scale(factor, factor, factor);
    const std::vector<vyrCamera *> cameras = vyr_camera_list(scene);
    // The first camera has had its lengths scaled above and must not be scaled twice. Cameras
    // without a name, with the first one's name, or named "last_active" are passed over too.
    for (vyrCamera *camera : cameras) {
        if (camera == first || !camera->name || (first->name && std::strcmp(camera->name, first->name) == 0) ||
            std::strcmp(camera->name, "last_active") == 0)
            continue;
        camera->pivot = camera->pivot * double(factor);
        vyr_camera_scale_lengths(camera, factor);
        rebaseCameraAnimations(camera, m);
    }
}

void vyrScene_manager::rebaseCameraAnimations(vyrCamera *camera, const vyrMatrix &m)
{
    if (!camera)
        return;
    // Frames stored as full matrices are re-based as inverse * frame * m. For a uniform scale of 2
    // this keeps the rotation and turns a shift of 3 into 6.
    const vyrMatrix inverse = inverted(m);
    // A camera path only scales its positions by the matrix's x scale.
    vyrVector scale, rotation, translation;
    // If m cannot be taken apart, the factor stays 1 and the path positions do not move.
    const double c = vyr_matrix_get_transformation(m, scale, rotation, translation) ? scale.x : 1.0;
    for (vyrGroup_item *item = camera->first_item; item; item = item->next) {
        vyrAnimation *animation = vyr_item_animation(item);
        const char *installer = vyrInstaller_get_name(animation);
        const bool fbx = std::strcmp(installer, "fbx_animation") == 0;
        const bool path = std::strcmp(installer, "camera_path") == 0;
        if (!fbx && !path)
            continue;
        InstallerParameters parameters(m_api, animation);
        uint32_t count = 0;
        vyrMatrix *matrices = matrixArray(parameters, fbx ? "matrices" : "camera_transform", count);
        if (!matrices)
            continue;
        for (uint32_t i = 0; i < count; ++i) {
            if (fbx) {
                matrices[i] = inverse * matrices[i] * m;
            } else {
                // Moves the position from t to t * c and leaves the rotation alone: with t = 3 and
                // c = 2 the shift is -(3 - 6) = 3, which gives 6.
                const vyrVector t = matrices[i].get_transformed_origin();
                matrices[i].translate(-(t.x - t.x * c), -(t.y - t.y * c), -(t.z - t.z * c));
            }
        }
        // The matrices were edited in place, so one commit after the loop covers the whole array.
        parameters.commit();
    }
    vyr_camera_update_transform(camera, camera->extra_transform * m);
    // Cleared once it has been passed on above, so that a later call does not apply it a second
    // time.
    camera->extra_transform = vyrMatrix();
}

// The manager keeps no pointer to the new step, so the caller takes it over.
KImportStep *vyrScene_manager::transformCameraImportStep() { return new TransformCameraImportStep(this); }
