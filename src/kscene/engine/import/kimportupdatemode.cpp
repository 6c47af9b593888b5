// The update mode of the import step: the imported groups, instances,
// animations and cameras are matched with the live ones by name and bring
// them up to date; the live items keep their ids and places.
#include <cstring>
#include <string>
#include <vector>

#include "kscene/engine/import/kimportitems.h"
#include "kscene/engine/import/kimportupdater.h"
#include "rtapi/scene/vyrrt_group_items.h"
#include "rtapi/geometry/vyrupaxis.h"
#include "vyrrender/scene/vyrimportmerge.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/scene/vyrscenedb.h"

using namespace kimport;

namespace {

constexpr uint32_t kPassedModelSet = 0x800000;
constexpr uint32_t kLeaveAlone = 0x1000;
constexpr uint32_t kRemoveUnmatchedGroups = 0x8000;
constexpr uint32_t kRemoveUnmatchedInstances = 0x400;

bool sameText(const char *a, const char *b)
{
    // Two missing names count as equal, a missing and a present one do not, so unnamed items can
    // match each other.
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

const char *nameOf(const vyrGroup_item *item)
{
    if (const vyrObject *object = objectOf(item))
        return object->name;
    if (const vyrAnimation *animation = vyr_item_animation(item))
        return animation->name;
    if (const vyrGroup *group = vyr_item_group(item))
        return group->name;
    if (const vyrCamera *camera = cameraOf(item))
        return camera->name;
    return nullptr;
}

bool flagBit(const vyrGroup *group)
{
    return group && group->own_item && placed(group->own_item);
}

// Wipes the marks below and on the group so the same imported content can be matched against
// another live model set. Cameras keep theirs: one that updateCamera has taken must not look new
// to takeNewItems later.
void clearConsumed(vyrGroup *group)
{
    forEachItem(group, [](vyrGroup_item *item) {
        if (vyrGroup *sub = vyr_item_group(item))
            clearConsumed(sub);
        if (item->kind != VYR_ITEM_CAMERA)
            item->flags &= ~kConsumed;
    });
    if (group && group->own_item)
        group->own_item->flags &= ~kConsumed;
}

// The frame of the live model where imported cameras without a match go.
bool activeModelSetMatrix(vyrGroup *group, vyrMatrix &m)
{
    // The first subgroup that is not a model set decides the frame. Otherwise the search descends
    // into the first model set without kPassedModelSet and returns whatever that gives, without
    // trying later siblings. On false, m is untouched.
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        vyrGroup *sub = vyr_item_group(item);
        if (!sub)
            continue;
        if (!isModelSet(item)) {
            m = inverseOr(sub->input_transform) * vyr_group_in_parent(sub);
            return true;
        }
        if (!(sub->flags & kPassedModelSet))
            return activeModelSetMatrix(sub, m);
    }
    return false;
}

bool topLevel(vyrScene *scene, const vyrGroup *group)
{
    const vyrGroup *parent = group->parent;
    return parent && (parent == scene->root || (parent->flags & VYR_GROUP_MODEL_SET));
}

// Returns the first imported group whose placed state and name both fit the live one. A consumed
// group is normally skipped, but a top-level live group may match it again, so two live copies
// named alike can both be updated from one imported group.
vyrGroup_item *findGroup(vyrScene *scene, vyrGroup *imported, vyrGroup *live)
{
    const bool top = topLevel(scene, live);
    for (vyrGroup_item *item = imported->first_item; item; item = item->next) {
        const vyrGroup *group = vyr_item_group(item);
        if (!group || isModelSet(item) || (consumed(item) && !top))
            continue;
        if (placed(item) == flagBit(live) && KImportUpdater::nameMatches(live->name, group->name))
            return item;
    }
    return nullptr;
}

const char *materialName(const vyrObject *object)
{
    return object->material ? object->material->name : nullptr;
}

// Material texts are compared when both sides have one, then the live text with the imported
// material name, then the two names. With a live text "Steel" and an imported material named
// "Steel" without text, the second comparison applies. An imported text facing a live object
// without one is not used; the names decide, and a missing name means no match.
bool materialsAgree(const vyrObject *live, const vyrObject *imported)
{
    const char *name = live->name;
    if (!live->material && !imported->material)
        return true;
    const std::string *liveText = materialText(live);
    const std::string *importedText = materialText(imported);
    if (liveText && importedText)
        return KImportUpdater::materialTextMatches(*liveText, *importedText, name);
    if (!materialName(imported))
        return false;
    if (liveText)
        return KImportUpdater::materialTextMatches(*liveText, materialName(imported), name);
    if (!materialName(live))
        return false;
    return KImportUpdater::materialTextMatches(materialName(live), materialName(imported), name);
}

// The name must fit in either case. With exact set it is enough by itself and the materials are
// not compared; without it they must agree as well.
vyrGroup_item *findInstance(const vyrObject *live, vyrGroup *imported, bool exact)
{
    for (vyrGroup_item *item = imported->first_item; item; item = item->next) {
        const vyrObject *object = objectOf(item);
        if (consumed(item) || item->kind != VYR_ITEM_INSTANCE || !object || !(object->flags & VYR_OBJECT_INSTANCE))
            continue;
        if (!KImportUpdater::nameMatches(live->name, object->name))
            continue;
        if (exact || materialsAgree(live, object))
            return item;
    }
    return nullptr;
}

vyrGroup_item *findAnimation(const vyrAnimation *live, vyrGroup *imported)
{
    for (vyrGroup_item *item = imported->first_item; item; item = item->next) {
        const vyrAnimation *animation = vyr_item_animation(item);
        if (!consumed(item) && animation && sameText(animation->name, live->name) &&
            sameText(animation->installer, live->installer))
            return item;
    }
    return nullptr;
}

void takeMaterial(vyrObject *to, const vyrObject *from)
{
    // materialsAgree reads the text before the name, so the text has to change together with the
    // material for later matching to see the new one.
    to->material = from->material;
    to->materials = from->materials;
    setMaterialText(to, materialText(from));
}

vyrObject *firstInstance(vyrGroup *group)
{
    for (vyrGroup_item *item = group->first_item; item; item = item->next)
        if (item->kind == VYR_ITEM_INSTANCE && objectOf(item))
            return objectOf(item);
    return nullptr;
}

// The view of a camera: what an update takes; the live camera keeps its id,
// flags, name, placement and attached items.
void takeView(vyrCamera &live, const vyrCamera &imported)
{
    live.position = imported.position;
    live.direction = imported.direction;
    live.up = imported.up;
    live.pivot = imported.pivot;
    live.has_pivot = imported.has_pivot;
    live.fov = imported.fov;
    live.v_a = imported.v_a;
    live.v_b = imported.v_b;
    live.h_a = imported.h_a;
    live.h_b = imported.h_b;
    std::memcpy(live.window, imported.window, sizeof live.window);
    live.orthographic = imported.orthographic;
    live.fov_flag = imported.fov_flag;
}

} // namespace

// The order matters. Cameras go before groups, because the marks left on matched cameras keep
// takeNewItems from cloning them. The imported instance sources are unset after updateGroups,
// since replaceInstanceSource reads them from the imported objects.
void KImportUpdater::updateMode(vyrGroup *liveRoot, vyrGroup *importedRoot)
{
    vyr_make_hierarchy_instances(m_scene, importedRoot->own_item);
    collectSourceObjects(liveRoot, importedRoot);
    updateCameras(liveRoot, importedRoot);
    vyrMatrix m;
    activeModelSetMatrix(liveRoot, m);
    moveCameras(liveRoot, importedRoot, m);
    updateGroups(liveRoot, importedRoot);
    unsetInstanceSources(importedRoot);
    removeUnusedObjects(liveRoot);
}

// ---------------------------------------------------------------- cameras

void KImportUpdater::updateCameras(vyrGroup *live, vyrGroup *importedRoot)
{
    forEachItemBelow(live, [&](vyrGroup_item *item) {
        if (cameraOf(item))
            updateCamera(item, importedRoot);
    });
}

// Searches the imported hierarchy recursively, using the placement of the group that directly
// holds the camera. The search does not stop at a match, so if several imported cameras share the
// name, the last one visited sets the view.
void KImportUpdater::updateCamera(vyrGroup_item *liveItem, vyrGroup *imported)
{
    vyrCamera *live = cameraOf(liveItem);
    const vyrMatrix inverse = inverseOr(vyr_group_in_parent(imported));
    forEachItem(imported, [&](vyrGroup_item *item) {
        if (vyrGroup *sub = vyr_item_group(item)) {
            updateCamera(liveItem, sub);
            return;
        }
        const vyrCamera *camera = cameraOf(item);
        if (!camera || !sameText(camera->name, live->name))
            return;
        // The view must be copied before the transforms, which work on the live camera in place:
        // first the inverse of the imported group's placement, then the live camera's own
        // transform, which takeView leaves alone.
        takeView(*live, *camera);
        transformCameraFrame(*live, inverse);
        transformCameraFrame(*live, live->transform);
        replaceAttached(live->first_item, camera->first_item, liveItem);
        consume(item);
    });
}

// Matching attached items take the imported payload; the others are cloned
// onto the end of the live chain.
void KImportUpdater::replaceAttached(vyrGroup_item *&liveFirst, vyrGroup_item *importedFirst, vyrGroup_item *owner)
{
    for (vyrGroup_item *live = liveFirst; live; live = live->next)
        for (vyrGroup_item *item = importedFirst; item; item = item->next)
            if (!consumed(item) && sameText(nameOf(live), nameOf(item)))
                replacePayload(live, item, owner);
    // Points at the link to fill rather than at the last item, so an empty live chain needs no
    // special case: the first clone then lands in liveFirst itself.
    vyrGroup_item **tail = &liveFirst;
    while (*tail)
        tail = &(*tail)->next;
    for (vyrGroup_item *item = importedFirst; item; item = item->next) {
        if (consumed(item))
            continue;
        consume(item);
        vyrGroup_item *clone = vyr_group_item_clone(m_scene, item);
        if (!clone)
            continue;
        if (vyrAnimation *animation = vyr_item_animation(clone))
            animation->target = owner;
        vyr_scene_add_attached_item(m_scene, clone);
        *tail = clone;
        tail = &clone->next;
    }
}

// Swapping the payload references lets the live item keep its id and its place in the chain. If
// item 12 holds X and the clone holds Y, item 12 ends with Y and the clone is deleted with X. The
// animation target is read before the swap, while the live item still has its old animation. If
// cloning fails, the live item stays as it was, but the imported one is already consumed.
void KImportUpdater::replacePayload(vyrGroup_item *live, vyrGroup_item *imported, vyrGroup_item *owner)
{
    consume(imported);
    vyrGroup_item *clone = vyr_group_item_clone(m_scene, imported);
    if (!clone)
        return;
    if (vyrAnimation *animation = vyr_item_animation(clone))
        animation->target = vyr_item_animation(live) && vyr_item_animation(live)->target ? vyr_item_animation(live)->target : owner;
    // The clone's record goes with the live item's old payload.
    std::swap(live->ref, clone->ref);
    vyr_group_item_delete(m_scene, clone);
}

// ----------------------------------------------------------------- groups

void KImportUpdater::updateGroups(vyrGroup *liveRoot, vyrGroup *importedRoot)
{
    forEachItem(importedRoot, [&](vyrGroup_item *item) {
        if (isModelSet(item))
            updateModelSet(liveRoot, item);
        else if (item->kind == VYR_ITEM_BINARY_CHUNK)
            vyr_group_item_prepend(*liveRoot, item);
    });
    forEachItem(liveRoot, [&](vyrGroup_item *item) {
        if (isModelSet(item) && m_updateIds.count(item->id)) {
            // Cleared again for each chosen live set: with ids 5 and 9 in m_updateIds, both are
            // updated from the whole imported root, not the second from what the first left over.
            clearConsumed(importedRoot);
            updateTopLevel(item, importedRoot);
        }
    });
}

// The map gathers imported id to live id over the whole subtree. Animations are remapped after
// that, because a target may be visited later than the animation that refers to it.
void KImportUpdater::updateTopLevel(vyrGroup_item *liveSet, vyrGroup *imported)
{
    KImportIdMap map;
    updateGroup(vyr_item_group(liveSet), imported, true, map);
    remapAnimations(liveSet, map);
}

// With m_matchByName the imported set updates live sets of the same name, and is cloned into the
// live root if there is none. Without it the set updates all live model sets directly under the
// root, with the marks cleared before each, and is never cloned.
void KImportUpdater::updateModelSet(vyrGroup *liveRoot, vyrGroup_item *imported)
{
    vyrGroup *set = vyr_item_group(imported);
    clearConsumed(set);
    forEachItem(liveRoot, [&](vyrGroup_item *item) {
        if (!isModelSet(item))
            return;
        if (m_matchByName && !sameText(vyr_item_group(item)->name, set->name))
            return;
        if (!m_matchByName)
            clearConsumed(set);
        updateTopLevel(item, set);
    });
    // updateGroup consumes the set's own item before anything else, so a set still unconsumed here
    // met no live set of its name.
    if (!m_matchByName || consumed(imported))
        return;
    KImportIdMap map;
    vyrGroup_item *clone = cloneItem(liveRoot, imported, map);
    consume(imported);
    if (!clone)
        return;
    forEachItem(vyr_item_group(clone), [&](vyrGroup_item *child) {
        if (vyr_item_group(child))
            newItems.insert(child);
    });
    remapAnimations(clone, map);
}

void KImportUpdater::updateGroup(vyrGroup *live, vyrGroup *imported, bool top, KImportIdMap &map)
{
    // Marked before the kLeaveAlone test, so the counterpart of a group that is left alone still
    // counts as matched and is not cloned beside it as new.
    if (imported->own_item)
        consume(imported->own_item);
    if (live->flags & kLeaveAlone)
        return;
    live->input_transform = imported->input_transform;
    // Instances are matched in two passes, so that a match by name alone cannot take an imported
    // instance that fits another live one in material too. Take live Bolt red and Bolt blue,
    // imported Bolt blue and Bolt green: the first pass pairs the blues and keeps red back, the
    // second gives red the green one with its material.
    std::vector<vyrGroup_item *> kept;
    forEachItem(live, [&](vyrGroup_item *item) {
        if (vyrAnimation *animation = vyr_item_animation(item)) {
            if (vyrGroup_item *found = findAnimation(animation, imported))
                replacePayload(item, found, live->own_item);
        } else if (item->kind == VYR_ITEM_INSTANCE && objectOf(item) &&
                   (objectOf(item)->flags & VYR_OBJECT_INSTANCE)) {
            if (vyrGroup_item *found = findInstance(objectOf(item), imported, false)) {
                replaceInstanceSource(item, found);
                map[found->id] = item->id;
            } else {
                kept.push_back(item);
            }
        } else if (vyr_item_group(item) && !isModelSet(item)) {
            updateSubGroup(item, imported, top, map);
        }
    });
    for (vyrGroup_item *item : kept) {
        vyrObject *object = objectOf(item);
        if (vyrGroup_item *found = findInstance(object, imported, true)) {
            replaceInstanceSource(item, found);
            takeMaterial(object, objectOf(found));
        } else if (imported->flags & kRemoveUnmatchedInstances) {
            vyr_group_item_delete(m_scene, item);
        }
    }
    // Has to come last: what is still unconsumed after both passes is taken as new.
    takeNewItems(live, imported, top, map);
}

void KImportUpdater::updateSubGroup(vyrGroup_item *item, vyrGroup *imported, bool top, KImportIdMap &map)
{
    vyrGroup *group = vyr_item_group(item);
    vyrGroup_item *found = findGroup(m_scene, imported, group);
    if (!found) {
        // The imported group decides whether live groups it does not contain are removed; without
        // the flag they stay unchanged.
        if (imported->flags & kRemoveUnmatchedGroups) {
            consume(item);
            vyr_group_item_delete(m_scene, item);
        }
        return;
    }
    vyrGroup *match = vyr_item_group(found);
    updateGroup(group, match, false, map);
    if (top) {
        // Frees the match for a further top-level live group of the same name. This also clears
        // the mark on the found item itself, which is set again at once, or takeNewItems would
        // clone it as new.
        clearConsumed(match);
        consume(found);
        int32_t code = 0;
        if (vyr_matrix_up_axis(group->local_transform, code)) {
            // Takes the present up-axis rotation out before m_upAxis goes in, so rotations do not
            // pile up. For a local transform R * L with R the detected rotation, inverse(R) * R *
            // L leaves L, and the result is m_upAxis * L.
            group->local_transform = inverseOr(vyr_matrix_up_axis_rotation(code)) * group->local_transform;
            group->local_transform = m_upAxis * group->local_transform;
        }
        updatedItems.insert(item);
    }
    map[found->id] = item->id;
}

void KImportUpdater::takeNewItems(vyrGroup *live, vyrGroup *imported, bool top, KImportIdMap &map)
{
    // Looked up before cloning, so the material comes from an instance already in the live group
    // and not from a clone just added. It is applied to cloned objects directly in this group, not
    // to those inside cloned subgroups.
    const vyrObject *first = flagBit(live) ? firstInstance(live) : nullptr;
    forEachItem(imported, [&](vyrGroup_item *item) {
        if (consumed(item) || isModelSet(item))
            return;
        vyrGroup_item *clone = cloneItem(live, item, map);
        // Consumed even when the clone failed, so the item is not tried again until the marks are
        // cleared.
        consume(item);
        if (!clone)
            return;
        if (top)
            newItems.insert(clone);
        if (first && objectOf(clone))
            takeMaterial(objectOf(clone), first);
    });
}

// --------------------------------------------------------------- instances

void KImportUpdater::replaceInstanceSource(vyrGroup_item *live, vyrGroup_item *imported)
{
    vyrObject *liveObject = objectOf(live);
    vyrObject *importedObject = objectOf(imported);
    vyrObject *source = vyr_instance_source_get(importedObject);
    // Without a source nothing is changed and the imported item stays unconsumed.
    if (!source)
        return;
    vyrObject *old = vyr_instance_source_get(liveObject);
    // Rounded edges are stored on the source, which is about to be replaced, so the live values
    // are carried over. If the old source has 0.2 and 3 and the new one 0 and 0, the new source
    // ends with 0.2 and 3. Without an old source the new one keeps its own values.
    const float edges[2] = {old ? old->rounded_edges[0] : source->rounded_edges[0],
                            old ? old->rounded_edges[1] : source->rounded_edges[1]};
    vyr_instance_source_set(liveObject, source);
    consume(imported);
    replaceAttached(liveObject->first_animation, importedObject->first_animation, live);
    source->rounded_edges[0] = edges[0];
    source->rounded_edges[1] = edges[1];
}
