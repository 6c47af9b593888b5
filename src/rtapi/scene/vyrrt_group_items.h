// The item list of a group: linking, unlinking and moving items with the
// item's list pointer and the referenced object's or sub-group's parent
// pointer kept in step. The list's tail is its last item. No locking: the
// callers serialise access to the scene.
#pragma once

#include "vyrrender/scene/vyrscene.h"

using vyr_group_list_ref = vyrGroup &;

// Link only: the item must not be in a list.
void vyr_group_list_push_back(vyr_group_list_ref list, vyrGroup_item *item);
void vyr_group_list_push_front(vyr_group_list_ref list, vyrGroup_item *item);
// `after` must be in the list; without it the item goes to the front.
void vyr_group_list_insert_after(vyr_group_list_ref list, vyrGroup_item *after, vyrGroup_item *item);
bool vyr_group_list_empty(const vyrGroup &list);

// Takes the item out of its list; its list and parent pointers are cleared
// even when the list does not hold it.
void vyr_group_item_unlink(vyrGroup_item *item);
// Nothing happens when the item is already in this list.
void vyr_group_item_append(vyr_group_list_ref list, vyrGroup_item *item);
void vyr_group_item_prepend(vyr_group_list_ref list, vyrGroup_item *item);
// Into the list of `after`, right after it. Nothing happens when `after`
// is the item itself or belongs to no list.
void vyr_group_item_move_after(vyrGroup_item *after, vyrGroup_item *item);
// The new item takes the old one's place; the old one is unlinked.
void vyr_group_item_replace(vyrGroup_item *old_item, vyrGroup_item *new_item);
