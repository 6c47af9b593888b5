// Material, texture and environment-settings operations of the api.
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"

#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/events/vyrrt_event_handlers_materials.h"
#include "rtapi/materials/vyrrt_material_file.h"
#include "vyrrender/scene/vyrmaterialflags.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/materials/vyrrt_textures.h"

namespace ev = vyrRT_material_events;

namespace {

vyrRT_event *newEvent(uint32_t type) { return new vyrRT_event(type); }

// Reports an unknown id itself, so callers only have to return their own failure value on null.
vyrMaterial *findMaterial(vyrScene *scene, uint32_t id)
{
    vyrMaterial *material = vyr_material_get(scene, id);
    if (!material)
        vyr_critical("Cannot find material with id %d\n", int(id));
    return material;
}

// Gives an empty text for an unnamed material, since the result goes straight into %s.
const char *nameOf(const vyrMaterial *material) { return material->name ? material->name : ""; }

} // namespace

// Checks both ids at once but leaves the assignment to the event. True therefore means that the
// event was posted, not that the instance already has the material.
bool vyrRT_api::material_assign(uint32_t material_id, uint32_t object_id)
{
    vyrObject *object = vyr_object_from_id(scene_get(), object_id);
    if (!object) {
        vyr_critical("Cannot find object with id %d\n", int(object_id));
        return false;
    }
    // Only instances take a material; any other object is reported by name and id and nothing is
    // posted.
    if (!(object->flags & VYR_OBJECT_INSTANCE)) {
        vyr_critical("Need instance for material assignment (\"%s\" [%d] is not an instance)\n",
                     object->name ? object->name : "", int(object->id));
        return false;
    }
    vyrMaterial *material = findMaterial(scene_get(), material_id);
    if (!material)
        return false;
    vyrRT_event *event = newEvent(RT_material_assign);
    event->set<vyrObject *>(ev::kAssignObject, object);
    event->set<vyrMaterial *>(ev::kAssignMaterial, material);
    post(event);
    return true;
}

// The id is not looked up here, so an unknown one gives the caller no error.
void vyrRT_api::material_delete(uint32_t material_id)
{
    vyrRT_event *event = newEvent(RT_material_delete);
    event->set<uint32_t>(ev::kMaterialId, material_id);
    post(event);
}

void vyrRT_api::material_rename(uint32_t material_id, const char *name)
{
    vyrRT_event *event = newEvent(RT_material_rename);
    event->set<uint32_t>(ev::kMaterialId, material_id);
    // The event carries a copy, so the caller may free its own name as soon as this returns. A
    // null name is passed on as null.
    event->set<char *>(ev::kRenameName, name ? vyr_string_dup(name) : nullptr);
    post(event);
}

bool vyrRT_api::material_select(uint32_t material_id, uint32_t index)
{
    vyrMaterial *material = findMaterial(scene_get(), material_id);
    if (!material)
        return false;
    // Both are needed: the flag marks a multi material, and the list is what the index counts
    // into.
    if (!(material->flags & VYR_MATERIAL_SUB) || !material->related) {
        vyr_critical("Material \"%s\" is not a multi material\n", nameOf(material));
        return false;
    }
    const uint32_t length = uint32_t(material->related->size());
    // The index counts from 0: with 3 materials in the list, 0 to 2 pass and 3 is refused.
    if (index >= length) {
        vyr_critical("Material \"%s\" does not contain %u materials (limit is %u)\n", nameOf(material), index,
                     length);
        return false;
    }
    vyrRT_event *event = newEvent(RT_material_select);
    event->set<uint32_t>(ev::kSelectMaterial, material_id);
    event->set<uint32_t>(ev::kSelectIndex, index);
    post_restarting(event);
    return true;
}

void vyrRT_api::execute_geometry_shaders(uint32_t material_id)
{
    vyrRT_event *event = newEvent(RT_execute_geometry_shaders);
    event->set<uint32_t>(ev::kMaterialId, material_id);
    post(event);
}

// Works directly on the scene under the lock instead of posting an event, because the caller wants
// the new id as the result. 0xFFFFFFFF stands for failure: unknown material, no name or no copy.
uint32_t vyrRT_api::material_clone(uint32_t material_id, uint32_t flags)
{
    // A caller that holds the lock (the material graph does) keeps it.
    vyrRT_api_lock_unless_held lock(this);
    vyrMaterial *material = findMaterial(scene_get(), material_id);
    if (!material)
        return 0xFFFFFFFFu;
    char *name = vyr_material_create_unique_name_for_copy(scene_get(), material);
    if (!name)
        return 0xFFFFFFFFu;
    vyrMaterial *clone = vyr_material_clone(scene_get(), material, name);
    // The unique name was made for this call only and is freed whether or not the clone succeeded.
    vyr_free(name);
    (void)flags; // the library's copy keeps every part of the material
    return clone ? clone->id : 0xFFFFFFFFu;
}

// Builds the edit under the lock, so the values are read in one go. Without a shader, the
// material's surface shader is edited.
vyrShader_edit *vyrRT_api::material_edit_get(uint32_t material_id, vyrShader *shader)
{
    // A caller that holds the lock (the material graph does) keeps it.
    vyrRT_api_lock_unless_held lock(this);
    vyrMaterial *material = findMaterial(scene_get(), material_id);
    if (!material)
        return nullptr;
    return vyr_shader_edit_create(session(), ray_get(), material, shader ? shader : material->shader);
}

// A null edit counts as success and posts nothing.
bool vyrRT_api::material_edit_set(vyrShader_edit *edit)
{
    if (!edit)
        return true;
    // Cleared before posting, because the edit is handed over with the event. An edit that was
    // applied before can so be sent again.
    edit->flags &= ~uint32_t(VYR_EDIT_APPLIED);
    vyrRT_event *event = newEvent(RT_material_edit_set);
    event->set<vyrShader_edit *>(ev::kEdit, edit);
    post_restarting(event);
    return true;
}

// Does not delete the edit itself but passes it on in an event, as material_edit_set does. Null is
// ignored.
void vyrRT_api::material_edit_free(vyrShader_edit *edit)
{
    if (!edit)
        return;
    vyrRT_event *event = newEvent(RT_material_edit_free);
    event->set<vyrShader_edit *>(ev::kEdit, edit);
    post(event);
}

// Replaces the contents of ids with those of the project's materials, leaving out the ones flagged
// as unsaved.
bool vyrRT_api::material_ids_get(std::vector<uint32_t> &ids)
{
    ids.clear();
    for (const vyrMaterial *material : vyr_in_project_materials(scene_get()))
        if (!(material->flags & VYR_MATERIAL_UNSAVED))
            ids.push_back(material->id);
    return true;
}

// Returns the file's version, or 0 when nothing could be read. The checks run from cheap to
// costly: open the file, look at its version, then parse it. Each failure has its own message.
int32_t vyrRT_api::material_file_read(const char *file_name, std::vector<vyrMaterial *> &materials)
{
    namespace file = vyrRT_material_file;
    // Cleared before the first check, so a failed read leaves the list empty.
    materials.clear();
    if (!m_scene || !file_name)
        return 0;
    std::string text;
    if (!file::load(file_name, text)) {
        vyr_warning("Cannot open file \"%s\"\n", file_name);
        return 0;
    }
    const int32_t version = file::version(text.data(), text.size());
    if (version == file::NOT_A_MATERIAL_FILE) {
        vyr_warning("\"%s\" is not a material file\n", file_name);
        return 0;
    }
    if (version == file::UNSUPPORTED_VERSION) {
        vyr_critical("Unsupported version in material file \"%s\"\n", file_name);
        return 0;
    }
    // With this option off the materials are still read, but each one is noted in the log further
    // down.
    const bool library = vyr_scene_options(m_scene)->material_instance != 0;
    // The file's version is in force only while the file is being read. It is put back before the
    // result is looked at, so the failure path below restores it too.
    m_file_version.store(version);
    file::Result result = file::read(m_scene, text, library);
    file_version_restore();
    if (result.version == file::PARSE_FAILED) {
        vyr_critical("Failed reading material file \"%s\": %s\n", file_name, result.error.c_str());
        // Resets the flag so that a failed read does not leave the scene marked for aborting.
        m_scene->abort_flag.store(0);
        return 0;
    }
    // Bad materials do not fail the read: each gets one message, and the materials that were read
    // are still returned.
    for (size_t i = 0; i < result.bad.size(); ++i)
        vyr_critical("Bad material in file \"%s\"", file_name);
    if (!library)
        for (const vyrMaterial *material : result.materials)
            vyr_info("Reading material \"%s\" outside material library api\n", material->name ? material->name : "");
    // Moves the list out, so it has to come after the loop above that reads it.
    materials = std::move(result.materials);
    vyr_vnote("Loaded material file \"%s\"\n", file_name);
    return version;
}


// ------------------------------------------------------------- textures

bool vyrRT_api::material_textures_get(vyrMaterial *material, vyrRT_texture_list &textures)
{
    vyrRT_textures::material_collect(scene_get(), ray_get(), material, textures);
    return true;
}

bool vyrRT_api::textures_get(vyrRT_texture_list &textures)
{
    // The inner block limits the hold to collecting from the scene. Resolving works on the
    // collected list alone and runs after the hold has ended.
    textures.clear();
    {
        vyrRT_textures::RenderHold hold(*this);
        vyrRT_textures::scene_collect(*this, textures);
    }
    vyrRT_textures::resolve(textures);
    return true;
}

bool vyrRT_api::texture_reload(const char *path)
{
    vyrRT_textures::RenderHold hold(*this);
    vyrRT_textures::reload(scene_get(), ray_get(), path);
    // The restart is requested from the hold itself, so this must come before hold goes out of
    // scope.
    hold.restart_after();
    return true;
}

// Both names are required. The rename runs under a hold, with sync called before the hold is
// taken.
bool vyrRT_api::texture_rename(const char *from, const char *to, uint8_t reinitialise)
{
    if (!from || !to) {
        vyr_critical("Cannot rename NULL textures\n");
        return false;
    }
    sync();
    {
        vyrRT_textures::RenderHold hold(*this);
        vyrRT_textures::rename(scene_get(), ray_get(), from, to, reinitialise != 0);
    }
    // The inner block has ended the hold by now, so the refresh is not requested while rendering
    // is held.
    if (renderer_running())
        refresh_render(0);
    return true;
}

// ------------------------------------------------- environment settings

bool vyrRT_api::environment_settings_get(vyrRT_environment_settings *settings, uint32_t camera_id)
{
    // Three cases give false: no place for the answer, no environment shader for the camera, and a
    // shader that does not answer the request.
    if (!settings)
        return false;
    vyrShader *environment = vyrRT_textures::camera_environment(scene_get(), camera_id);
    if (!environment)
        return false;
    // The lock covers only the call into the shader; the result is kept in a local so that unlock
    // comes before the return.
    lock();
    const bool answered = vyr_call_info_shader(ray_get(), environment, VYR_INFO_ENV_SETTINGS_GET, settings) != 0;
    unlock();
    return answered;
}

bool vyrRT_api::environment_settings_set(const vyrRT_environment_settings *settings)
{
    if (!settings)
        return true;
    // This one setting is stored in the session right away; the full set travels in the event.
    if (vyrRT_session *s = session())
        s->adjust_backplate = settings->adjust_backplate != 0;
    vyrRT_event *event = newEvent(RT_environment_settings_set);
    // The event gets a copy, so the caller's settings need not outlive this call.
    event->set<vyrRT_environment_settings *>(ev::kSettings, vyrRT_environment_settings_copy(*settings));
    post_restarting(event);
    return true;
}
