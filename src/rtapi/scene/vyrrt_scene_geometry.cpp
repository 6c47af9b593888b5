/*
 * Searches a scene's group tree depth first from the root and stops at the first object or
 * instance whose reference is set.
 */
#include "rtapi/scene/vyrrt_scene_geometry.h"

#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// Deeper than any real hierarchy: a cycle counts as no geometry.
constexpr int kMaxDepth = 1000;

bool groupHasGeometry(const vyrGroup *group, int depth)
{
    if (!group || depth > kMaxDepth)
        return false;
    for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
        // An object or instance with a null reference counts as nothing, and the search goes on to
        // its siblings.
        if ((item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE) && item->ref)
            return true;
        if (item->kind == VYR_ITEM_GROUP && groupHasGeometry(static_cast<const vyrGroup *>(item->ref), depth + 1))
            return true;
    }
    return false;
}

} // namespace

bool vyrRT_scene_has_geometry(const vyrScene *scene)
{
    return scene && groupHasGeometry(scene->root, 0);
}
