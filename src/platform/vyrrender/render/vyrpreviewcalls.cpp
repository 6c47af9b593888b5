/*
 * Searches a scene for materials, makes private copies of them, and traces single camera rays to a
 * colour. The use test walks the group tree recursively from the scene's root, while the lookup by
 * name scans the registry under its mutex. Option and camera updates compute nothing here; they
 * only mark the trace world stale.
 */
#include "vyrrender/render/vyrpreviewcalls.h"

#include "vyrrender/render/vyrrenderers.h"
#include <cstring>
#include <mutex>

#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

bool usesMaterial(const vyrObject *object, const vyrMaterial *material)
{
    if (object->material == material)
        return true;
    for (const vyrMaterial *m : object->materials)
        if (m == material)
            return true;
    return false;
}

// The depth limit ends the recursion should groups contain one another. The root is depth 0, so a
// material used only below depth 256 counts as not in use.
bool groupUses(const vyrGroup *group, const vyrMaterial *material, int depth)
{
    if (!group || depth > 256)
        return false;
    for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
        if (!item->ref)
            continue;
        if (item->kind == VYR_ITEM_GROUP && groupUses(static_cast<const vyrGroup *>(item->ref), material, depth + 1))
            return true;
        if ((item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE) &&
            usesMaterial(static_cast<const vyrObject *>(item->ref), material))
            return true;
    }
    return false;
}

} // namespace

// `out` must not be null: it is set to black before anything can fail, so a false return still
// leaves a defined colour.
bool vyrRay::trace_primary(vyrColor *out, int32_t x, int32_t y, double dx, double dy)
{
    *out = vyrColor(0.f);
    coverage = 0.f;
    vyrIllum_api *module = vyr_get_illum_api(scene);
    if (!module || !make_primary_ray(x, y, dx, dy))
        return false;
    return module->compute_radiance(out, this) != 0;
}

void vyr_options_update(vyrScene *scene)
{
    if (scene)
        vyr_scene_trace_world_mark_stale(scene);
}

void vyr_camera_update(vyrScene *scene)
{
    if (scene)
        vyr_scene_trace_world_mark_stale(scene);
}

bool vyr_material_active(vyrScene *scene, const vyrMaterial *material)
{
    return scene && material && groupUses(scene->root, material, 0);
}

vyrMaterial *vyr_material_clone_temporary(vyrScene *, const vyrMaterial *material)
{
    if (!material)
        return nullptr;
    vyrMaterial *clone = new vyrMaterial(*material);
    // The member-wise copy shares the source's name pointer; without its own string, freeing the
    // clone would free the source's name.
    clone->name = vyr_string_dup(material->name ? material->name : "");
    // The sub-material list stays the source's.
    clone->related = nullptr;
    clone->id = 0xFFFFFFFFu;
    return clone;
}

void vyr_material_temporary_free(vyrMaterial *clone)
{
    if (!clone)
        return;
    vyr_free(clone->name);
    delete clone;
}

vyrMaterial *vyr_extra_material_find(vyrScene *scene, const char *name)
{
    if (!scene || !name)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    vyrMaterial *found = nullptr;
    for (const auto &entry : scene->state->materials.byId) {
        vyrMaterial *m = entry.second;
        // Comparing ids makes the result independent of the map's order: of two namesakes with ids
        // 7 and 3, 3 wins.
        if (m->name && std::strcmp(m->name, name) == 0 && (!found || m->id < found->id))
            found = m;
    }
    return found;
}
