/*
 * Walks the engine's linked lists of group items depth first and creates scene nodes for the items
 * that qualify. buildItem picks the node class by item kind and recurses through buildChildren and
 * buildItems, so a group's contents exist before its own collapse is decided. Cameras take a
 * separate path: addCameraNode hands them to the scene manager and, if there is one, the camera
 * manager. Once the walk is over, build falls back to the scene's own camera if none is active,
 * then has the camera events resolved.
 */
#include "kscene/scene/nodes/kscenetreebuilder.h"

#include <algorithm>
#include <cstring>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace {

bool itemFlagSet(const vyrGroup_item *item) { return item->own_flags & VYR_ITEM_OWN_VISIBLE; }

} // namespace

SceneTreeBuilder::SceneTreeBuilder(vyrScene_manager *sceneManager, KCameraManager *cameraManager)
    : m_sceneManager(sceneManager), m_cameraManager(cameraManager)
{
}

KGroupNode *SceneTreeBuilder::build(vyrRT_api *api)
{
    vyrScene *scene = api ? api->scene_get() : nullptr;
    vyrGroup *rootGroup = vyr_scene_hierarchy_get(scene);
    if (!rootGroup)
        return nullptr;
    // Held for the whole walk; released on every path.
    vyrRT_api_lock lock(*api);
    auto *root = new KGroupNode(m_sceneManager, m_sceneManager->rootItemFor(rootGroup), nullptr);
    buildChildren(root, rootGroup);
    // The walk may leave no active camera. The cameraNode lookup keeps a camera the walk has
    // already registered from getting a second node, and addCameraNode may still refuse this one.
    if (!m_cameraManager || !m_cameraManager->activeCamera()) {
        vyrCamera *camera = vyr_camera_get(scene);
        vyrGroup_item *item = camera ? vyr_group_item_from_id(scene, camera->id) : nullptr;
        if (item && item->kind == VYR_ITEM_CAMERA && !m_sceneManager->cameraNode(vyr::ObjectId(int32_t(item->id))))
            addCameraNode(root, item);
    }
    // Comes last, when the cameras from the walk and the fallback have been added.
    if (m_cameraManager)
        m_cameraManager->resolveCameraEvents();
    return root;
}

void SceneTreeBuilder::buildChildren(KNode *node, vyrGroup *group)
{
    if (group)
        buildItems(node, group->first_item);
}

void SceneTreeBuilder::buildItems(KNode *node, vyrGroup_item *first)
{
    for (vyrGroup_item *item = first; item; item = item->next)
        buildItem(node, item);
}

void SceneTreeBuilder::buildItem(KNode *node, vyrGroup_item *item)
{
    switch (item->kind) {
    // Objects never become nodes here; the flag only decides whether the skip is logged.
    case VYR_ITEM_OBJECT:
        if (itemFlagSet(item)) {
            auto *object = static_cast<vyrObject *>(item->ref);
            vyr_critical("Not expecting object %s here (ignoring)\n", object && object->name ? object->name : "");
        }
        return;
    case VYR_ITEM_ANIMATION: node->addAnimationNode(item); return;
    case VYR_ITEM_INSTANCE: {
        if (!itemFlagSet(item) || !item->ref)
            return;
        auto *part = new KPartNode(m_sceneManager, item, node);
        // Animations hang off the instanced object, not the item, so their list is walked with the
        // new part as parent.
        buildItems(part, static_cast<vyrObject *>(item->ref)->first_animation);
        node->appendChild(part);
        return;
    }
    case VYR_ITEM_GROUP: {
        auto *group = static_cast<vyrGroup *>(item->ref);
        if (!group || !group->has_contents)
            return;
        // Tested before the model-set flag, so a group with both flags becomes a part. Of its
        // members, only animations are built as nodes.
        if (group->flags & KGF_PART_GROUP) {
            auto *part = new KPartNode(m_sceneManager, item, node);
            node->appendChild(part);
            for (vyrGroup_item *sub = group->first_item; sub; sub = sub->next)
                if (sub->kind == VYR_ITEM_ANIMATION)
                    buildItem(part, sub);
        } else if (group->flags & KGF_MODEL_SET) {
            auto *set = new KModelSetNode(m_sceneManager, item, node->asGroup());
            buildChildren(set, group);
            node->appendChild(set);
        } else if (group->first_item) {
            // A plain group without items gets no node, whereas a part group or model set gets one
            // even then.
            auto *child = new KGroupNode(m_sceneManager, item, node);
            buildChildren(child, group);
            node->appendChild(child);
            collapse(child);
        }
        return;
    }
    case VYR_ITEM_CAMERA:
        if (KGroupNode *group = node->asGroup()) {
            addCameraNode(group, item);
        } else {
            auto *camera = static_cast<vyrCamera *>(item->ref);
            vyr_critical("Camera %s cannot be added to this node: %s (ignoring)\n",
                         camera && camera->name ? camera->name : "", node->name().toUtf8().constData());
        }
        return;
    default: return;
    }
}

// Needs the children in place, as it counts them. In root > A > B > part, B has one child and a
// grandparent, so it leaves the shown tree; A stays because its parent, the root, has no parent.
void SceneTreeBuilder::collapse(KGroupNode *group)
{
    KNode *parent = group->parent();
    if (!group->noCollapse() && parent && parent->parent() && !parent->isModelSet() &&
        group->children().size() == 1)
        group->setShownInTree(false);
    // A group still shown here is pinned, so a later pass won't collapse it if it drops to one
    // child.
    if (group->shownInTree())
        group->setNoCollapse(true);
    const auto &children = group->children();
    // all_of is true for an empty list, so without this check a group whose items were all skipped
    // would be marked hidden.
    if (!children.empty())
        group->setHiddenState(std::all_of(children.begin(), children.end(), [](KNode *n) { return n->isHidden(); }));
}

KCameraNode *SceneTreeBuilder::addCameraNode(KGroupNode *group, vyrGroup_item *item)
{
    auto *camera = static_cast<vyrCamera *>(item->ref);
    if (!camera)
        return nullptr;
    const char *name = camera->name ? camera->name : "";
    // The free camera is exempt from both skip rules below, even with KCF_SKIPPED set.
    const bool free = std::strcmp(name, KCameraNode::kEngineFreeCameraName) == 0;
    if (!free && (std::strcmp(name, "last_active") == 0 || (camera->flags & KCF_SKIPPED)))
        return nullptr;
    auto *node = new KCameraNode(m_sceneManager, item, group);
    // Unlike parts and groups, the camera isn't appended to its parent here, so the manager must
    // own it.
    m_sceneManager->adoptDetachedNode(node);
    if (m_cameraManager)
        m_cameraManager->addCamera(node);
    return node;
}
