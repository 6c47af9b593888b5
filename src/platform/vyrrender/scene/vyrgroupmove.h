// Moving items in the scene hierarchy.
#pragma once

#include "vyrrender/scene/vyrscene.h"

// Takes the item out of its group and puts it into `parent` right after
// `previous` (null: first). False, nothing moved, for a null item or
// parent, a `previous` that is not in `parent`, or a group moved into
// itself or below itself.
bool vyr_group_item_move(vyrScene *scene, vyrGroup_item *item, vyrGroup *parent, vyrGroup_item *previous);
