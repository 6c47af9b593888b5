/*
 * Keeps a group's singly linked item list and the parent pointers in agreement. The push and
 * insert functions only link the item and then set its owner, so they rely on it being out of
 * every list; append, prepend, move and replace unlink it first and then build on them. No tail is
 * stored, so linking at the end walks the whole list.
 */
#include "vyrrt_group_items.h"

namespace {

// The parent link of what the item stands for.
void setOwner(vyrGroup_item *item, vyrGroup *group)
{
    item->parent = group;
    if (!item->ref)
        return;
    if (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE)
        static_cast<vyrObject *>(item->ref)->parent = group;
    else if (item->kind == VYR_ITEM_GROUP)
        static_cast<vyrGroup *>(item->ref)->parent = group;
}

bool holds(const vyrGroup &list, const vyrGroup_item *item)
{
    for (const vyrGroup_item *i = list.first_item; i; i = i->next)
        if (i == item)
            return true;
    return false;
}

} // namespace

void vyr_group_list_push_back(vyr_group_list_ref list, vyrGroup_item *item)
{
    if (!item)
        return;
    item->next = nullptr;
    // The link starts as the head pointer itself, so an empty list needs no case of its own.
    vyrGroup_item **link = &list.first_item;
    while (*link)
        link = &(*link)->next;
    *link = item;
    setOwner(item, &list);
}

void vyr_group_list_push_front(vyr_group_list_ref list, vyrGroup_item *item)
{
    if (!item)
        return;
    item->next = list.first_item;
    list.first_item = item;
    setOwner(item, &list);
}

void vyr_group_list_insert_after(vyr_group_list_ref list, vyrGroup_item *after, vyrGroup_item *item)
{
    if (!item)
        return;
    if (!after) {
        vyr_group_list_push_front(list, item);
        return;
    }
    item->next = after->next;
    after->next = item;
    setOwner(item, &list);
}

bool vyr_group_list_empty(const vyrGroup &list) { return list.first_item == nullptr; }

void vyr_group_item_unlink(vyrGroup_item *item)
{
    if (!item)
        return;
    if (vyrGroup *list = item->parent) {
        vyrGroup_item *previous = nullptr;
        // The list has no back links, so the predecessor is found by a scan from the head.
        for (vyrGroup_item *i = list->first_item; i; previous = i, i = i->next) {
            if (i != item)
                continue;
            (previous ? previous->next : list->first_item) = item->next;
            item->next = nullptr;
            break;
        }
    }
    setOwner(item, nullptr);
}

void vyr_group_item_append(vyr_group_list_ref list, vyrGroup_item *item)
{
    // The parent pointer alone does not settle it: an item that names this list but is not linked
    // in it still gets appended.
    if (!item || (item->parent == &list && holds(list, item)))
        return;
    vyr_group_item_unlink(item);
    vyr_group_list_push_back(list, item);
}

void vyr_group_item_prepend(vyr_group_list_ref list, vyrGroup_item *item)
{
    if (!item || (item->parent == &list && holds(list, item)))
        return;
    vyr_group_item_unlink(item);
    vyr_group_list_push_front(list, item);
}

void vyr_group_item_move_after(vyrGroup_item *after, vyrGroup_item *item)
{
    // Linking an item after itself would make the list a loop.
    if (!after || !item || after == item || !after->parent)
        return;
    vyr_group_item_unlink(item);
    vyr_group_list_insert_after(*after->parent, after, item);
}

void vyr_group_item_replace(vyrGroup_item *old_item, vyrGroup_item *new_item)
{
    if (!old_item || !new_item || old_item == new_item || !old_item->parent)
        return;
    // From a, old, b the list becomes a, old, new, b and then a, new, b. Unlinking the old item
    // first would lose the position.
    vyr_group_item_move_after(old_item, new_item);
    vyr_group_item_unlink(old_item);
}
