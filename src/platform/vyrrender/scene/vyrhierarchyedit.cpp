/*
 * Deep-copies an item subtree and lets scene-description calls write into a chosen group of a live
 * scene. vyr_group_clone first copies the subtree while recording originals beside their copies,
 * then uses that map to turn copied animations towards copied targets. vyrScene_block lets a
 * builder append at the root's end, having noted where the root's list ended before;
 * group_deselect then moves what came after that point into the selected group, or deletes it when
 * the builder failed.
 */
#include "vyrrender/scene/vyrhierarchyedit.h"

#include <unordered_map>
#include <vector>

#include "vyrrender/scene/vyrgroupmove.h"
#include "vyrrender/scene/vyrimportmerge.h"
#include "vyrrender/shaders/vyrparams.h"
#include "vyrrender/scenefile/vyrscenebuilder.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

using ItemMap = std::unordered_map<const vyrGroup_item *, vyrGroup_item *>;

vyrObject *objectOf(const vyrGroup_item *item)
{
    const bool object = item && (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE);
    return object ? static_cast<vyrObject *>(item->ref) : nullptr;
}

// The library copies an object's attached chain in order; pair them up so
// that their targets can follow.
void mapAttached(const vyrGroup_item *from, vyrGroup_item *to, ItemMap &map)
{
    for (; from && to; from = from->next, to = to->next)
        map[from] = to;
}

vyrGroup_item *copyTree(vyrScene *scene, const vyrGroup_item *item, ItemMap &map)
{
    vyrGroup_item *copy = vyr_group_item_clone(scene, item);
    if (!copy)
        return nullptr;
    map[item] = copy;
    if (const vyrObject *object = objectOf(item))
        mapAttached(object->first_animation, objectOf(copy)->first_animation, map);
    const vyrGroup *group = vyr_item_group(item);
    vyrGroup *target = vyr_item_group(copy);
    if (!group || !target)
        return copy;
    // vyr_group_item_clone gives a group copy without items, so the children are copied here; a
    // child that yields no copy is left out.
    for (const vyrGroup_item *child = group->first_item; child; child = child->next) {
        vyrGroup_item *childCopy = copyTree(scene, child, map);
        if (!childCopy)
            continue;
        if (vyrObject *object = objectOf(childCopy))
            object->parent = target;
        vyr_group_add_item(scene, target, childCopy);
    }
    return copy;
}

// An animation names what it moves by pointer, by its "target" entry (an
// item id) or both; each follows to the copy.
void retarget(const ItemMap &map)
{
    // Keyed by the original's id: if item 7 was copied as item 42, a "target" entry of 7 becomes
    // 42. The id of an item outside the copied subtree matches nothing and stays as it is.
    std::unordered_map<uint32_t, const vyrGroup_item *> byId;
    for (const auto &entry : map)
        byId[entry.first->id] = entry.second;
    for (const auto &entry : map) {
        if (entry.second->kind != VYR_ITEM_ANIMATION || !entry.second->ref)
            continue;
        auto *animation = static_cast<vyrAnimation *>(entry.second->ref);
        auto it = map.find(animation->target);
        if (it != map.end())
            animation->target = it->second;
        vyrParam_list::Entry *target = animation->parameters.find("target");
        if (!target || target->type != VYR_TYPE_INT)
            continue;
        auto *id = static_cast<int32_t *>(target->slot);
        auto copy = byId.find(uint32_t(*id));
        if (copy != byId.end())
            *id = int32_t(copy->second->id);
    }
}

} // namespace

vyrGroup_item *vyr_group_clone(vyrScene *scene, const vyrGroup_item *item, bool)
{
    if (!scene || !item)
        return nullptr;
    ItemMap map;
    vyrGroup_item *copy = copyTree(scene, item, map);
    // Needs the complete map, since an animation may come before the item it moves.
    if (copy)
        retarget(map);
    return copy;
}

vyrScene_block::vyrScene_block(vyrScene *scene, uint32_t flags) : m_scene(scene), m_flags(flags) {}

vyrScene_block::~vyrScene_block() { close(); }

bool vyrScene_block::group_select(vyrGroup *group)
{
    if (!m_scene || !group || m_selected)
        return false;
    m_selected = group;
    // A builder appends at the root's end: everything after the mark is
    // this selection's.
    m_mark = nullptr;
    // The mark stays null when the root has no items; group_deselect then starts at the root's
    // first item.
    for (vyrGroup_item *item = m_scene->root->first_item; item; item = item->next)
        m_mark = item;
    m_builder = std::make_unique<vyrScene_builder>(m_scene);
    return true;
}

// The pointer is good only until group_deselect, which destroys the builder.
vyrScene_api *vyrScene_block::writer() { return m_selected ? m_builder.get() : nullptr; }

bool vyrScene_block::group_deselect()
{
    if (!m_selected)
        return false;
    m_builder->finish();
    const bool ok = !m_builder->failed();
    // Each moved item becomes the new tail, which keeps the written order; a null tail puts the
    // first one at the front of an empty group.
    vyrGroup_item *tail = m_selected->first_item;
    while (tail && tail->next)
        tail = tail->next;
    vyrGroup_item *item = m_mark ? m_mark->next : m_scene->root->first_item;
    while (item) {
        // Read first, because the delete and the move both destroy or rewrite item->next.
        vyrGroup_item *next = item->next;
        if (!ok)
            vyr_group_item_delete(m_scene, item);
        else if (vyr_group_item_move(m_scene, item, m_selected, tail))
            tail = item;
        item = next;
    }
    // Sticky: a later good selection does not clear it, so close() still reports the earlier
    // failure.
    m_failed = m_failed || !ok;
    m_builder.reset();
    m_selected = nullptr;
    m_mark = nullptr;
    return ok;
}

bool vyrScene_block::close()
{
    if (m_selected)
        group_deselect();
    return !m_failed;
}
