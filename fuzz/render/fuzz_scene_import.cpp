// Feeds bytes as a file imported into a scene that already holds a model:
// the live hierarchy is parked, the text parsed into the empty root, merged,
// every imported item cloned into the live root, the import deleted and the
// live hierarchy put back. Nothing may be freed twice or left dangling (the
// sanitizers watch), and the live items must all still be there.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vyrrender/scene/vyrimportmerge.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

const char kLive[] = R"(
object "Source" hidden { id 1 mesh { positions 3 ( 0 0 0 1 0 0 0 1 0 ) triangles 1 ( 0 1 2 ) } }
group "Set" { id 2 flags 0x20000
  object "Bolt" visible { id 3 geometry 1 }
  item "turntable" "Spin" { id 4 }
}
camera "Camera" { "id" 5 }
chunk 1 2 "AQI=" { id 6 }
)";

size_t countItems(const vyrGroup *group)
{
    size_t n = 0;
    for (const vyrGroup_item *item = group->first_item; item; item = item->next, ++n)
        if (item->kind == VYR_ITEM_GROUP && item->ref)
            n += countItems(static_cast<const vyrGroup *>(item->ref));
    return n;
}

void cloneAll(vyrScene *scene, vyrGroup *target, const vyrGroup *from, int depth)
{
    if (depth > 8)
        return;
    for (const vyrGroup_item *item = from->first_item; item; item = item->next) {
        vyrGroup_item *clone = vyr_group_item_clone(scene, item);
        if (item->kind == VYR_ITEM_GROUP && item->ref && clone->ref)
            cloneAll(scene, static_cast<vyrGroup *>(clone->ref), static_cast<const vyrGroup *>(item->ref), depth + 1);
        vyr_group_add_item(scene, target, clone);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vyrScene *scene = vyr_scene_new();
    std::string error;
    if (!vyr_scene_parse_text(scene, kLive, error))
        std::abort();
    const size_t live = countItems(scene->root);
    vyr_initialize_import(scene);
    vyrGroup *parked = vyr_scene_hierarchy_take(scene);
    const bool parsed = vyr_scene_parse_text(scene, std::string(reinterpret_cast<const char *>(data), size), error);
    vyrGroup *imported = vyr_scene_hierarchy_take(scene);
    vyr_scene_hierarchy_put(scene, parked);
    if (parsed) {
        vyr_make_hierarchy_instances(scene, imported->own_item);
        vyr_scene_hierarchy_merge(scene, imported, true, true);
        cloneAll(scene, scene->root, imported, 0);
    } else {
        vyr_extra_materials_clear(scene);
    }
    vyr_group_delete(scene, imported);
    vyr_finalize_import(scene, false);
    if (countItems(scene->root) < live)
        std::abort();
    vyr_scene_delete(scene);
    return 0;
}
