// Render events of materials and textures.
#include "rtapi/events/vyrrt_event_handlers.h"

#include <algorithm>
#include <cstring>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/events/vyrrt_event_handlers_materials.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/scene/vyrrt_scene_update.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/materials/vyrrt_textures.h"
#include "vyrrender/shaders/vyrshadercalls.h"

namespace vyrRT_event_handlers {

namespace {

namespace ev = vyrRT_material_events;

vyrScene *sceneOf(vyrRT_session &session) { return session.api ? session.api->scene_get() : nullptr; }
vyrRay *rayOf(vyrRT_session &session) { return session.api ? session.api->ray_get() : nullptr; }

// Does not set batch.update; handlers that need the whole update, as for lights, set it
// themselves.
void restart(vyrRT_batch &batch) { batch.result = batch.illumination_reset = batch.environment_update = true; }

// A null material counts as no light, so callers may pass an object's empty material slot.
bool isLight(vyrRT_session &session, const vyrMaterial *material)
{
    return material && vyr_shader_is_light(&session, material->shader);
}

void onAssign(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    auto *object = event.get<vyrObject *>(ev::kAssignObject);
    auto *material = event.get<vyrMaterial *>(ev::kAssignMaterial);
    batch.scene_modified = true;
    if (!object || !material)
        return;
    // The first entry of the materials list takes precedence over the single material pointer,
    // which counts only while the list is empty.
    vyrMaterial *current = object->materials.empty() ? object->material : object->materials.front();
    if (current != material) {
        // Either side matters: a light that goes away changes the lighting as much as one that
        // arrives.
        if (isLight(session, current) || isLight(session, material))
            batch.update = true;
        if (session.scene_update)
            session.scene_update->item_changed(object->id, vyrRT_scene_update::ITEM_MATERIAL_ASSIGNED);
        // Only the first entry is replaced and the rest of the list stays: with materials A and B,
        // assigning C gives C and B. The single pointer is set as well, so both places name the
        // same material.
        if (!object->materials.empty())
            object->materials.front() = material;
        object->material = material;
    }
    // The objects keep their meshes; a light among the materials has asked
    // for the whole update above.
    batch.materials_update = true;
    restart(batch);
}

// Adds each id once, in order of first request: 7, 9, 7 leaves 7 and 9 in the list.
void requestGeometryShaders(vyrRT_batch &batch, uint32_t id)
{
    batch.geometry_shaders = true;
    auto &list = batch.geometry_shader_materials;
    if (std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

void onSelect(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    batch.scene_modified = true;
    vyrMaterial *multi = vyr_material_get(sceneOf(session), event.get<uint32_t>(ev::kSelectMaterial));
    const uint32_t index = event.get<uint32_t>(ev::kSelectIndex);
    // The index must lie within the list of related materials: with three of them, 0 to 2 pass and
    // 3 is refused. On refusal the material stays as it was.
    if (!multi || !(multi->flags & VYR_MATERIAL_SUB) || !multi->related || index >= multi->related->size()) {
        vyr_critical("Invalid material selection\n");
        return;
    }
    // The list holds material ids, not pointers, so the sub-material is looked up afresh and may
    // turn out to be gone.
    vyrMaterial *sub = vyr_material_get(sceneOf(session), (*multi->related)[index]);
    if (!sub || !sub->shader) {
        vyr_critical("Invalid sub material (%u) in select material?\n", index);
        return;
    }
    // Both this test and the geometry shader comparison need the old values of the multi-material,
    // so they must run before the assignments below overwrite them.
    if (isLight(session, multi) || isLight(session, sub))
        batch.update = true;
    if (sub->geometry_shader != multi->geometry_shader)
        requestGeometryShaders(batch, multi->id);
    multi->shader = sub->shader;
    multi->geometry_shader = sub->geometry_shader;
    // The flags come from the sub-material, but the SUB flag is put back. Without it the next
    // selection on this material could be refused by the check at the top.
    multi->flags = sub->flags | VYR_MATERIAL_SUB;
    batch.materials_update = true;
    restart(batch);
}

void onEditSet(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    batch.scene_modified = true;
    auto *edit = event.get<vyrShader_edit *>(ev::kEdit);
    vyrRay *ray = rayOf(session);
    if (!edit || !ray)
        return;
    vyr_image_free_mode(true, false);
    bool lightChanged = false;
    // A true result asks for an environment update and starts the session's image_free_countdown
    // at 10. It is separate from lightChanged, which leads to a whole update.
    if (vyr_shader_edit_apply(&session, ray, edit, &lightChanged)) {
        batch.environment_update = true;
        session.image_free_countdown = 10;
    }
    // The edit record outlives this event, marked as applied. Deleting it is left to onEditFree.
    edit->flags |= VYR_EDIT_APPLIED;
    // With render engine 1 an edit to a shader of whatever kind resets the illumination; with
    // other engines only an edit to a light does.
    const bool engineOne = session.options && session.options->render_engine == 1;
    if (vyr_shader_is_light(&session, edit->shader) || engineOne)
        batch.illumination_reset = true;
    if (lightChanged)
        batch.update = true;
    if (session.scene_update && edit->material)
        session.scene_update->material_changed(edit->material->id);
    batch.result = true;
    // The frame shows the scene through a converted copy: take the new
    // values up.
    batch.materials_update = true;
}

// Owns the final delete of the edit record. The payload is then cleared so that the event no
// longer points at freed memory; a null record is harmless to delete.
void onEditFree(vyrRT_session &, vyrRT_batch &, vyrRT_event &event)
{
    delete event.get<vyrShader_edit *>(ev::kEdit);
    event.set<vyrShader_edit *>(ev::kEdit, nullptr);
}

void onDelete(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    const uint32_t id = event.get<uint32_t>(ev::kMaterialId);
    // The graveyard is created at the first deletion and kept by the session, so later deletions
    // go to the same one.
    if (!session.material_graveyard)
        session.material_graveyard = std::make_shared<vyrRT_material_graveyard>();
    if (!vyr_material_remove(sceneOf(session), id, *session.material_graveyard))
        vyr_critical("Cannot find material with id %d\n", int(id));
    (void)batch;
}

void onRename(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    batch.scene_modified = true;
    const uint32_t id = event.get<uint32_t>(ev::kMaterialId);
    char *name = event.get<char *>(ev::kRenameName);
    // The handler takes the name over from the event, and the single vyr_free at the end covers
    // the failure paths too. The rename gets a pointer that is valid only until then.
    event.set<char *>(ev::kRenameName, nullptr);
    vyrMaterial *material = vyr_material_get(sceneOf(session), id);
    if (!material)
        vyr_critical("Invalid material id %d\n", int(id));
    else if (!name)
        vyr_critical("Missing material name for rename\n");
    else
        vyr_material_rename(material, name);
    vyr_free(name);
}

void onGeometryShaders(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    batch.scene_modified = true;
    const uint32_t id = event.get<uint32_t>(ev::kMaterialId);
    // Read before this event's id joins the list. If the batch has so far asked for exactly one
    // material, that one is passed on: with 5 in the list and 8 arriving, it is material 5. With
    // none or several, null is passed.
    vyrMaterial *before = batch.geometry_shader_materials.size() == 1
                              ? vyr_material_get(sceneOf(session), batch.geometry_shader_materials.front())
                              : nullptr;
    requestGeometryShaders(batch, id);
    if (session.scene_update)
        session.scene_update->geometry_changed(before);
}

// Mapping events have an empty handler: they need no work here, and the row keeps them from being
// reported as a type without a handler.
constexpr Entry kHandlers[] = {
    {RT_material_assign, onAssign},
    {RT_material_select, onSelect},
    {RT_material_edit_set, onEditSet},
    {RT_material_edit_free, onEditFree},
    {RT_material_delete, onDelete},
    {RT_material_rename, onRename},
    {RT_execute_geometry_shaders, onGeometryShaders},
    {RT_material_mapping, [](vyrRT_session &, vyrRT_batch &, vyrRT_event &) {}},
};

} // namespace

Group material_handlers()
{
    return group(kHandlers);
}

} // namespace vyrRT_event_handlers
