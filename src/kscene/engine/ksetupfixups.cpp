/*
 * Reshapes a scene after setup, partly by editing its item lists directly and partly by calls to
 * the facade. finishSceneSetup tests the root first: a root not organised in model sets gets a
 * default one, and the events are flushed; otherwise the name of the active set is posted. Nested
 * cameras are lifted out last, in both cases. The functions that edit the lists hold the facade's
 * lock while they do, collect ids, names or items under it, and release it before they post
 * settings or moves.
 */
#include "kscene/engine/ksetupfixups.h"

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "rtapi/scene/vyrrt_group_items.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// Stands for "no id" throughout: a camera without one, the request for the active camera's record,
// and a move with no predecessor.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The flags below belong to three different words: this one to the scene camera, the next three to
// the facade's camera record, and the last three to a group. Equal bits in another word mean
// something else.
constexpr uint32_t kCameraMarked = 0x02;
constexpr uint32_t kLensOff = 0x1000;
constexpr uint32_t kShifted = 0x2000;
constexpr uint32_t kFixedWidth = 0x10000;
constexpr uint32_t kLeftOut = 0x800;
constexpr uint32_t kDefaultModelSet = 0x200;
constexpr uint32_t kActiveModelSet = 0x800000;
constexpr int kActiveSceneSetSetting = 54;
constexpr const char *kModelSetAttribute = "model set";

// Animations of these kinds stay at the top level.
constexpr const char *kTopLevelAnimations[] = {"camera_switch_event", "vr", "vr_camera", "vr_object"};

bool isModelSet(const vyrGroup *group) { return group && (group->flags & VYR_GROUP_MODEL_SET); }

const std::string *modelSetName(const vyrGroup *group)
{
    for (const vyrAttribute &a : group->attributes)
        if (a.name == kModelSetAttribute)
            return &a.value;
    return nullptr;
}

// The cast holds only for animation items, so the kind must be checked first, as movesIntoDefault
// does. An animation without an installer matches none of the kinds and therefore moves.
bool staysAtTop(const vyrGroup_item *item)
{
    const auto *animation = static_cast<const vyrAnimation *>(item->ref);
    const char *installer = animation && animation->installer ? animation->installer : "";
    for (const char *kind : kTopLevelAnimations)
        if (std::strcmp(kind, installer) == 0)
            return true;
    return false;
}

// Model sets are never nested in the default one, and cameras and other kinds not listed here stay
// where they are. A group item whose group is null stays too.
bool movesIntoDefault(const vyrGroup_item *item)
{
    switch (item->kind) {
    case VYR_ITEM_ANIMATION: return !staysAtTop(item);
    case VYR_ITEM_INSTANCE:
    case VYR_ITEM_PLACEMENT: return true;
    case VYR_ITEM_GROUP: return vyr_item_group(item) && !isModelSet(vyr_item_group(item));
    default: return false;
    }
}

vyrCamera *markedCamera(vyrScene *scene)
{
    for (vyrCamera *camera = vyr_camera_get(scene); camera; camera = camera->next)
        if (camera->flags & kCameraMarked)
            return camera;
    return nullptr;
}

// NaN compares unequal, so it counts as shifted.
bool shifted(const float (&e)[4]) { return !(e[3] == e[2] && e[2] == e[0] && e[0] == e[1]); }

// With a direction of unit length the scale becomes the distance from position to pivot: position
// (0,0,0), pivot (0,0,5) and direction (0,0,1) give v = (0,0,-5) and a scale of 5. When the two
// points practically coincide the old scale is kept, since a scale of zero would result.
void orthoScaleFromPivot(vyrRT_camera &record)
{
    const vyrVector position{record.position[0], record.position[1], record.position[2]};
    const vyrVector pivot{record.pivot[0], record.pivot[1], record.pivot[2]};
    const vyrVector direction{record.direction[0], record.direction[1], record.direction[2]};
    const vyrVector v = -direction * (pivot - position).length();
    if (v.dot(v) > 1e-10)
        record.ortho_scale = float(-v.dot(direction));
}

// Gathers depth first and changes nothing, so the caller can relink the items once the walk is
// over.
void collectCameras(const vyrGroup *group, std::vector<vyrGroup_item *> &out)
{
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        if (item->kind == VYR_ITEM_CAMERA)
            out.push_back(item);
        else if (const vyrGroup *sub = vyr_item_group(item))
            collectCameras(sub, out);
    }
}

// The name is stored twice because it is read in two places: defaultModelSetName looks at the
// attribute, postActiveModelSetName at the group's own name.
vyrGroup *addModelSet(vyrScene *scene, vyrGroup *root, const std::string &name)
{
    auto *group = new vyrGroup;
    group->name = vyr_string_dup(name.c_str());
    group->flags |= VYR_GROUP_MODEL_SET | kDefaultModelSet;
    group->attributes.push_back({kModelSetAttribute, name});
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_GROUP;
    item->ref = group;
    vyr_group_add_item(scene, root, item);
    return group;
}

} // namespace

// Takes the record of the active camera, makes the marked camera the active one and writes the
// record to it. Nothing changes when no camera is marked or no active record can be read.
void KSetupFixups::fixCameraLensShift(vyrRT_api &api)
{
    const vyrCamera *marked = markedCamera(api.scene_get());
    if (!marked || marked->id == kNone)
        return;
    const uint32_t id = marked->id;
    vyrRT_camera record;
    record.update_mask = 0xEF;
    record.id = kNone;
    if (!api.camera_get_active(&record))
        return;
    // The cases exclude each other, in this order. A lens that is off is left out of the update;
    // uneven extents such as {30, 30, 25, 35} are sent as four values in place of the single field
    // of view; only an unshifted camera gets its scale from the pivot.
    if (record.flags & kLensOff)
        record.update_mask &= ~VYR_RT_CAMERA_LENS;
    else if ((record.flags & kShifted) || shifted(record.fov_extent))
        record.update_mask = (record.update_mask & ~VYR_RT_CAMERA_FOV) | VYR_RT_CAMERA_FOV_EXTENT;
    else if ((record.flags & kFixedWidth) || record.orthographic)
        orthoScaleFromPivot(record);
    // The record was read without an id, so it is addressed to the marked camera only after the
    // switch to it succeeded.
    if (api.camera_use(id)) {
        record.id = id;
        api.camera_set_active(&record);
    }
}

void KSetupFixups::finishSceneSetup(vyrRT_api &api)
{
    vyrScene *scene = api.scene_get();
    vyrGroup *root = scene ? scene->root : nullptr;
    if (!root)
        return;
    if (!organisedInModelSets(root)) {
        createDefaultModelSet(api, root);
        api.events_flush(true);
    } else {
        postActiveModelSetName(api, root);
    }
    hoistNestedCameras(api, root);
}

// Sets that are left out are skipped even when marked active. The name is copied under the lock
// because the setting is posted after its release; an empty name posts nothing.
void KSetupFixups::postActiveModelSetName(vyrRT_api &api, const vyrGroup *root)
{
    std::string name;
    api.lock();
    for (const vyrGroup_item *item = root->first_item; item; item = item->next) {
        const vyrGroup *group = vyr_item_group(item);
        if (isModelSet(group) && !(group->flags & kLeftOut) && (group->flags & kActiveModelSet)) {
            name = group->name ? group->name : "";
            break;
        }
    }
    api.unlock();
    if (name.empty())
        return;
    vyrRT_settings record{};
    vyrRT_settings_words::put<const char *>(record, 0, name.c_str());
    api.settings_set(kActiveSceneSetSetting, &record);
}

// One plain group at the top makes the answer false, while items that are not groups have no say.
// At least one set must not be left out: a root with no groups, or with left-out sets only, counts
// as not organised.
bool KSetupFixups::organisedInModelSets(const vyrGroup *root)
{
    bool shown = false;
    for (const vyrGroup_item *item = root->first_item; item; item = item->next) {
        const vyrGroup *group = vyr_item_group(item);
        if (!group)
            continue;
        if (!isModelSet(group))
            return false;
        shown = shown || !(group->flags & kLeftOut);
    }
    return shown;
}

// Only sets that are not left out reserve their names. With "Default" and "Default 1" taken the
// result is "Default 2"; a null root gives "Default".
std::string KSetupFixups::defaultModelSetName(const vyrGroup *root)
{
    std::set<std::string> taken;
    for (const vyrGroup_item *item = root ? root->first_item : nullptr; item; item = item->next) {
        const vyrGroup *group = vyr_item_group(item);
        if (!isModelSet(group) || (group->flags & kLeftOut))
            continue;
        if (const std::string *name = modelSetName(group))
            taken.insert(*name);
    }
    std::string name = "Default";
    for (int counter = 1; taken.count(name); ++counter)
        name = "Default " + std::to_string(counter);
    return name;
}

void KSetupFixups::createDefaultModelSet(vyrRT_api &api, vyrGroup *root)
{
    vyrScene *scene = api.scene_get();
    if (!scene || !root)
        return;
    std::vector<uint32_t> moving;
    api.lock();
    // Must be settled before addModelSet, whose new group would otherwise be found here. Left-out
    // model sets count as well, so a default set made beside one is not marked active.
    bool alone = true;
    for (const vyrGroup_item *item = root->first_item; item && alone; item = item->next)
        alone = !isModelSet(vyr_item_group(item));
    const std::string name = defaultModelSetName(root);
    vyrGroup *group = addModelSet(scene, root, name);
    // The only set is the one the document activates when it first builds
    // its tree: marked so already, that activation changes nothing and the
    // render does not start over.
    if (alone)
        group->flags |= kActiveModelSet;
    const uint32_t groupId = group->own_item ? group->own_item->id : kNone;
    // Only ids are noted here, because the moves are requested after the lock is released and
    // would disturb this walk.
    for (const vyrGroup_item *item = root->first_item; item; item = item->next)
        if (item->ref != group && movesIntoDefault(item))
            moving.push_back(item->id);
    api.unlock();
    if (alone) {
        // Its name too, in the first batch of the render loop, before the
        // first frame.
        vyrRT_settings record{};
        vyrRT_settings_words::put<const char *>(record, 0, name.c_str());
        api.settings_set(kActiveSceneSetSetting, &record);
    }
    vyr_info("Creating default model set.\n");
    // Each move names the item moved before it, so the items keep their order: for 4, 7 and 9 the
    // predecessors are none, 4 and 7.
    uint32_t after = kNone;
    for (uint32_t id : moving) {
        vyr_info("Moving item %d to group: %d\n", int(id), int(groupId));
        api.move_group_item(id, groupId, after);
        after = id;
    }
}

void KSetupFixups::hoistNestedCameras(vyrRT_api &api, vyrGroup *root)
{
    std::vector<vyrGroup_item *> cameras;
    api.lock();
    // Only the groups below the root are searched, so cameras already at the top level are not
    // touched. All are gathered before the first append, which changes the lists being walked.
    for (const vyrGroup_item *item = root->first_item; item; item = item->next)
        if (const vyrGroup *group = vyr_item_group(item))
            collectCameras(group, cameras);
    for (vyrGroup_item *camera : cameras)
        vyr_group_item_append(*root, camera);
    api.unlock();
}
