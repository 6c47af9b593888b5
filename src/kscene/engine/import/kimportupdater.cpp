// The add mode of the import step and the operations both modes share.
#include "kscene/engine/import/kimportupdater.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kscene/engine/import/kimportitems.h"
#include "kscene/engine/import/kimportoptions.h"
#include "kscene/engine/krtengine.h"
#include "rtapi/scene/vyrrt_group_items.h"
#include "rtapi/geometry/vyrupaxis.h"
#include "vyrrender/scene/vyrimportmerge.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/scene/vyrscenedb.h"

using namespace kimport;

// The options are copied into members, so they need not outlive the constructor. The scene pointer
// is fetched once, which ties the updater to the scene the engine has at this moment.
KImportUpdater::KImportUpdater(KRTEngine &engine, const KImportOptions &options)
    : m_scene(engine.scene()),
      m_updateIds(options.update_item_ids),
      m_upAxis(vyr_matrix_up_axis_rotation(options.up_vector)),
      m_matchByName(options.match_by_name)
{
}

// The order matters. Sources, chunks and cameras are taken over as they are before addGroups()
// clones the rest, since addGroups() has no test that would leave them out. Animations are
// remapped only after all cloning, because one may target an item that is cloned later than itself
// and the id map is complete only then.
void KImportUpdater::addMode(vyrGroup *liveRoot, vyrGroup *importedRoot)
{
    vyr_make_hierarchy_instances(m_scene, importedRoot->own_item);
    collectSourceObjects(liveRoot, importedRoot);
    moveChunks(liveRoot, importedRoot);
    moveCameras(liveRoot, importedRoot, vyrMatrix());
    itemIdMap.clear();
    addGroups(liveRoot, importedRoot, itemIdMap);
    forEachItem(liveRoot, [&](vyrGroup_item *item) { remapAnimations(item, itemIdMap); });
    unsetInstanceSources(importedRoot);
}

// Sources of instances stay in the scene when the imported root goes.
void KImportUpdater::collectSourceObjects(vyrGroup *liveRoot, vyrGroup *group)
{
    // Instances carry an object too, so the kind is tested as well as the object flag. Sources
    // that are placed in the hierarchy are not moved here.
    forEachItemBelow(group, [&](vyrGroup_item *item) {
        vyrObject *object = objectOf(item);
        if (item->kind == VYR_ITEM_OBJECT && object && !placed(item) && (object->flags & VYR_OBJECT_SOURCE))
            vyr_group_item_prepend(*liveRoot, item);
    });
}

// Looks only at the direct items of the imported root and moves the chunks themselves, so
// importedChunks holds the same pointers the parse made, not clones.
void KImportUpdater::moveChunks(vyrGroup *liveRoot, vyrGroup *importedRoot)
{
    forEachItem(importedRoot, [&](vyrGroup_item *item) {
        if (item->kind != VYR_ITEM_BINARY_CHUNK)
            return;
        vyr_group_item_append(*liveRoot, item);
        importedChunks.insert(item);
    });
}

// Cameras from every depth end up directly under the live root. Each frame is transformed by the
// inverse of the placement of the group the camera sits in, while `placement` is handed down
// unchanged and becomes the camera's transform; add mode passes an identity.
void KImportUpdater::moveCameras(vyrGroup *liveRoot, vyrGroup *group, const vyrMatrix &placement)
{
    const vyrMatrix inverse = inverseOr(vyr_group_in_parent(group));
    forEachItem(group, [&](vyrGroup_item *item) {
        if (vyrGroup *sub = vyr_item_group(item)) {
            moveCameras(liveRoot, sub, placement);
            return;
        }
        vyrCamera *camera = cameraOf(item);
        if (!camera || consumed(item))
            return;
        vyr_group_item_append(*liveRoot, item);
        transformCameraFrame(*camera, inverse);
        camera->transform = placement;
        newItems.insert(item);
    });
}

// Merges one level of the imported hierarchy into one live level. A model set with a counterpart
// is not cloned: its contents are merged into that counterpart by recursion, where the lookup
// starts afresh among the sets inside it. Other items go to the live sets chosen by id, or into
// `live` itself when this level has none.
void KImportUpdater::addGroups(vyrGroup *live, vyrGroup *imported, KImportIdMap &map)
{
    // Both are filled before anything is cloned, so sets added below are never merge targets. Two
    // imported sets named "Bolt" with no live "Bolt" therefore become two new sets.
    std::map<std::string, vyrGroup_item *> byName;
    std::vector<vyrGroup *> targets;
    forEachItem(live, [&](vyrGroup_item *item) {
        if (!isModelSet(item))
            return;
        const vyrGroup *group = vyr_item_group(item);
        // Unnamed sets share the empty key, and of several live sets with one name the last in the
        // list is kept.
        byName[group->name ? group->name : ""] = item;
        if (m_updateIds.count(item->id))
            targets.push_back(vyr_item_group(item));
    });
    forEachItem(imported, [&](vyrGroup_item *item) {
        if (isModelSet(item)) {
            const vyrGroup *set = vyr_item_group(item);
            vyrGroup *target = nullptr;
            if (m_matchByName) {
                auto it = byName.find(set->name ? set->name : "");
                target = it == byName.end() ? nullptr : vyr_item_group(it->second);
            } else if (!targets.empty()) {
                // Without name matching, all imported sets of this level merge into the first
                // chosen live set, even when more were chosen.
                target = targets.front();
            }
            if (target) {
                // What named the imported set names the set it joined.
                if (target->own_item)
                    map[item->id] = target->own_item->id;
                addGroups(target, vyr_item_group(item), map);
            }
            else
                cloneInto(live, item, map, true);
        } else if (item->kind != VYR_ITEM_OLD_ACCELERATION) {
            // With two chosen sets the item is cloned twice, once into each. Both clones write the
            // same map key, so the map ends up with the id of the later one.
            if (targets.empty())
                cloneInto(live, item, map, false);
            for (vyrGroup *target : targets)
                cloneInto(target, item, map, false);
        }
    });
}

// A cloned model set lists its items as new, not itself.
void KImportUpdater::cloneInto(vyrGroup *target, vyrGroup_item *item, KImportIdMap &map, bool listGroupItems)
{
    vyrGroup_item *clone = cloneItem(target, item, map);
    if (!clone)
        return;
    if (!listGroupItems) {
        newItems.insert(clone);
        return;
    }
    forEachItem(vyr_item_group(clone), [&](vyrGroup_item *child) { newItems.insert(child); });
}

// Clones an item with everything below it and records old id to new id at each level, so
// animations can later find a nested item as well as the top one. Returns null, with nothing added
// to the map or the target, when the item itself cannot be cloned; a failing child is merely left
// out of its group.
vyrGroup_item *KImportUpdater::cloneItem(vyrGroup *target, vyrGroup_item *item, KImportIdMap &map)
{
    vyrGroup_item *clone = vyr_group_item_clone(m_scene, item);
    if (!clone)
        return nullptr;
    if (vyrGroup *group = vyr_item_group(clone)) {
        forEachItem(vyr_item_group(item), [&](vyrGroup_item *child) { cloneItem(group, child, map); });
    } else if (vyrObject *object = objectOf(clone)) {
        // Animations attached to an object are pointed straight at the clone, without waiting for
        // the id map.
        for (vyrGroup_item *attached = object->first_animation; attached; attached = attached->next)
            if (vyrAnimation *animation = vyr_item_animation(attached))
                animation->target = clone;
    }
    map[item->id] = clone->id;
    vyr_group_item_append(*target, clone);
    return clone;
}

namespace {

// An animation holds its target by item: the item's id is the one the
// parse gave it, the key of the map.
void remapAnimation(vyrScene *scene, vyrAnimation *animation, const KImportIdMap &map)
{
    // With a map of 12 to 40, a target with id 12 becomes item 40, while a target with id 7 stays
    // as it is. The old target is also kept when the scene has no item of the mapped id.
    if (!animation->target || animation->target->id == kNoId)
        return;
    auto it = map.find(animation->target->id);
    if (it == map.end() || it->second == kNoId)
        return;
    if (vyrGroup_item *target = vyr_group_item_from_id(scene, it->second))
        animation->target = target;
}

} // namespace

// Descends through groups and through the animation lists of objects. It may run over the whole
// live hierarchy, because targets whose ids are not in the map are left alone.
void KImportUpdater::remapAnimations(vyrGroup_item *item, const KImportIdMap &map)
{
    if (vyrGroup *group = vyr_item_group(item)) {
        forEachItem(group, [&](vyrGroup_item *child) { remapAnimations(child, map); });
    } else if (vyrObject *object = objectOf(item)) {
        for (vyrGroup_item *attached = object->first_animation; attached; attached = attached->next)
            remapAnimations(attached, map);
    } else if (vyrAnimation *animation = vyr_item_animation(item)) {
        remapAnimation(m_scene, animation, map);
    }
}

void KImportUpdater::unsetInstanceSources(vyrGroup *group)
{
    forEachItemBelow(group, [](vyrGroup_item *item) {
        vyrObject *object = objectOf(item);
        if (item->kind != VYR_ITEM_INSTANCE || !vyr_instance_source_get(object))
            return;
        // The source is read back because a set that did not take shows only there. It costs a
        // warning and the walk goes on.
        vyr_instance_source_set(object, nullptr);
        if (vyr_instance_source_get(object))
            vyr_warning("Failed to unset child!");
    });
}

// Only objects that served as sources and lost their last instance go: a
// hidden object of the user's own stays. The walk goes on past an instance
// without an object, so that nothing unused is left behind it.
void KImportUpdater::removeUnusedObjects(vyrGroup *group)
{
    forEachItemBelow(group, [&](vyrGroup_item *item) {
        vyrObject *object = objectOf(item);
        if (item->kind == VYR_ITEM_INSTANCE && (!object || (object->flags & VYR_OBJECT_DELETED))) {
            // The item is only given another kind here, not taken out of its list.
            item->kind = VYR_ITEM_REMOVED;
            return;
        }
        if (item->kind == VYR_ITEM_OBJECT && object && !placed(item) && object->ref_count == 0 &&
            (object->flags & VYR_OBJECT_SOURCE))
            vyr_group_item_delete(m_scene, item);
    });
}

// ------------------------------------------------------------ name rules

bool KImportUpdater::nameMatches(const char *candidate, const char *reference)
{
    if (!candidate || !reference)
        return candidate == reference;
    const size_t n = std::strlen(reference);
    if (std::strcmp(candidate, reference) == 0)
        return true;
    // For "Bolt" the candidate needs at least 7 characters: "Bolt #3" passes and "Bolt #" does
    // not. The rule works one way only, so the candidate "Bolt" does not match the reference "Bolt
    // #3".
    return std::strlen(candidate) >= n + 3 && std::strncmp(candidate, reference, n) == 0 &&
           std::strncmp(candidate + n, " #", 2) == 0;
}

namespace {

std::string withoutNamePrefix(const std::string &text, const std::string &name)
{
    size_t colons = 0;
    for (char c : text)
        colons += c == ':';
    // At least four colons are needed before the name is cut, along with the character after it.
    // With the name "Steel", "Steel:a:b:c:d" becomes "a:b:c:d", while "Steel:a:b:c" stays whole.
    // The size test keeps the substr() start within the text.
    if (text.size() > name.size() && colons > 3 && text.compare(0, name.size(), name) == 0)
        return text.substr(name.size() + 1);
    return text;
}

} // namespace

// Both texts are stripped of the live name, then compared by nameMatches() with the live text as
// candidate, so a numbered live text matches its unnumbered import but not the reverse.
bool KImportUpdater::materialTextMatches(std::string liveText, std::string importedText, const char *liveName)
{
    const std::string name = liveName ? liveName : "";
    liveText = withoutNamePrefix(liveText, name);
    importedText = withoutNamePrefix(importedText, name);
    return nameMatches(liveText.c_str(), importedText.c_str());
}
