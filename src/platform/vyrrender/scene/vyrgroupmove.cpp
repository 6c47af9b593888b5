/*
 * Moves an item within or between sibling lists: every check runs before the first change, so a
 * false return leaves the lists untouched, then the item is unlinked, spliced in and its parent
 * pointers are repaired.
 */
#include "vyrrender/scene/vyrgroupmove.h"

namespace {

bool contains(const vyrGroup *group, const vyrGroup_item *item)
{
    for (const vyrGroup_item *i = group->first_item; i; i = i->next)
        if (i == item)
            return true;
    return false;
}

// Climbs from the destination upwards: with group A above group B, moving A into B meets A and is
// refused.
bool wouldCycle(const vyrGroup_item *item, const vyrGroup *parent)
{
    if (item->kind != VYR_ITEM_GROUP)
        return false;
    for (const vyrGroup *g = parent; g; g = g->parent)
        if (g == item->ref)
            return true;
    return false;
}

void unlink(vyrGroup_item *item)
{
    vyrGroup *from = item->parent;
    if (!from)
        return;
    for (vyrGroup_item **link = &from->first_item; *link; link = &(*link)->next) {
        if (*link == item) {
            *link = item->next;
            break;
        }
    }
    item->next = nullptr;
}

void reparent(vyrGroup_item *item, vyrGroup *parent)
{
    item->parent = parent;
    if (!item->ref)
        return;
    if (item->kind == VYR_ITEM_GROUP)
        static_cast<vyrGroup *>(item->ref)->parent = parent;
    else if (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE)
        static_cast<vyrObject *>(item->ref)->parent = parent;
}

} // namespace

bool vyr_group_item_move(vyrScene *, vyrGroup_item *item, vyrGroup *parent, vyrGroup_item *previous)
{
    if (!item || !parent || item == previous || wouldCycle(item, parent))
        return false;
    if (previous && !contains(parent, previous))
        return false;
    unlink(item);
    vyrGroup_item **link = previous ? &previous->next : &parent->first_item;
    // Read after unlink: in A, B, C, moving B behind A must find C here; before the unlink it
    // would find B and link it to itself.
    item->next = *link;
    *link = item;
    reparent(item, parent);
    return true;
}
