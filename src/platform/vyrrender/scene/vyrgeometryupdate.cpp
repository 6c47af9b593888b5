/*
 * Checks its arguments, then makes one vyr_render_update call for the scene, whichever group item
 * was named.
 */
#include "vyrrender/scene/vyrgeometryupdate.h"

#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"

bool vyr_group_update_new_geometry(vyrScene *scene, vyrGroup_item *item)
{
    if (!scene || (item && (item->kind != VYR_ITEM_GROUP || !item->ref)))
        return false;
    vyr_render_update(scene);
    return true;
}
