// Scene files of the render API: header check, load, import and the
// set-up of a loaded scene for rendering.
#include <cstdio>
#include <unordered_set>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_cameras.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_paths.h"
#include "rtapi/scene/vyrrt_scene_geometry.h"
#include "rtapi/scene/vyrrt_scene_header.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/scene/vyrgeometryupdate.h"
#include "vyrrender/render/vyrpreviewcalls.h"
#include "vyrrender/render/vyrrendercontext.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/scenefile/vyrtexturenames.h"

namespace {

// A null pointer passed to a %s conversion is undefined, so a missing path prints as an empty
// string instead.
const char *orEmpty(const char *text)
{
    return text ? text : "";
}

// True tells the caller to stop. The message is logged here, so each caller only has to pick its
// own return code.
bool notStarted(const vyrRender *render)
{
    if (render)
        return false;
    vyr_critical("API not initialized\n");
    return true;
}

} // namespace

// Opens the file only to learn whether it can be read, and closes it at once. Callers use the
// result directly as a condition, so they rely on VYR_RT_SUCCESS being zero.
vyrRT_RESULT vyrRT_api::scene_open_test(const char *path)
{
    FILE *f = vyr_fopen(path, "rb");
    if (!f) {
        vyr_critical("Cannot open \"%s\"\n", orEmpty(path));
        return VYR_RT_CANNOT_OPEN;
    }
    std::fclose(f);
    return VYR_RT_SUCCESS;
}

// Undoes the store made by scene_header_read. Both scene_load and scene_import call it on every
// path after the header was read, whether they give up or parse.
void vyrRT_api::file_version_restore()
{
    m_file_version.store(m_init.major_version);
}

// The scene's error state is asked first, so a parse that returned true still counts as failed
// when the library has recorded an error.
vyrRT_RESULT vyrRT_api::scene_parse_result(bool parsed)
{
    if (vyr_error_get(m_scene))
        return VYR_RT_LIBRARY_ERROR;
    return parsed ? VYR_RT_SUCCESS : VYR_RT_PARSE_FAILED;
}

void vyrRT_api::search_paths_register()
{
    if (m_options)
        vyrRT_paths::register_search_paths(m_options->vyr_paths);
}

// Leaves the file's own version code in m_file_version for the parse that follows. The caller must
// call file_version_restore afterwards, also when the result is a refusal, because most refusals
// store the code too.
vyrRT_RESULT vyrRT_api::scene_header_read(const char *path)
{
    int32_t code = 0;
    const vyrRT_RESULT result = vyrRT_scene_header::check_header(path, &code);
    // With these three results no usable code was read from the file, so the stored version stays
    // as it was.
    if (result != VYR_RT_CANNOT_OPEN && result != VYR_RT_FILE_TOO_SHORT && result != VYR_RT_NO_SIGNATURE)
        m_file_version.store(code);
    return result;
}

// Checks run from cheap to costly, and each one ends the load with its own result before the
// parser starts. A null path loads the file already named in m_init.
vyrRT_RESULT vyrRT_api::scene_load(const char *path)
{
    if (notStarted(m_render))
        return VYR_RT_LIBRARY_START_FAILED;
    if (path) {
        // m_init.scene_file is a bare pointer, so the path is first copied into a member that
        // outlives the caller's string. The pointer holds until m_scene_file is next changed.
        m_scene_file = path;
        m_init.scene_file = m_scene_file.c_str();
    }
    m_render->set_scene_file(m_init.scene_file);
    scene_base_name_set(m_init.scene_file);
    if (const vyrRT_RESULT opened = scene_open_test(m_init.scene_file))
        return opened;
    // A meter scale of 0 means that the options give none, and the scene's value is left alone.
    if (m_options->meter_scale != 0.0f)
        vyr_scene_options(m_scene)->meter_scale = m_options->meter_scale;

    // This test comes before m_file_version is touched, so returning here needs no restore.
    if (const vyrRT_RESULT quick = vyrRT_scene_header::quick_version_test(m_init.scene_file))
        return quick;
    // Any result but success ends a load. scene_import is more lenient and also goes on with
    // VYR_RT_IMPORT_FILE.
    if (const vyrRT_RESULT header = scene_header_read(m_init.scene_file)) {
        file_version_restore();
        return header;
    }

    vyr_info("Begin parsing\n");
    vyr_begin_timing();
    const bool parsed = m_render->parse();
    file_version_restore();
    // In batch mode the camera is chosen later, by environment_setup_queries.
    if (parsed && !m_init.batch_mode)
        vyrRT_cameras(m_scene, m_primary_ray, m_environment_cell).select_initial();
    vyr_end_timing(true);
    vyr_info("End of parsing\n");
    vyr_print_timing("parsing");
    search_paths_register();
    return scene_parse_result(parsed);
}

// Adds a file to the scene that is already open. Unlike scene_load it keeps m_init.scene_file and
// selects no camera.
vyrRT_RESULT vyrRT_api::scene_import(const char *path)
{
    if (notStarted(m_render))
        return VYR_RT_LIBRARY_START_FAILED;
    // Both values must be taken before the parse, since afterwards the scene and its options may
    // already hold what the file brought.
    const bool had_geometry = vyrRT_scene_has_geometry(m_scene);
    const int32_t render_engine = m_options->render_engine;

    if (const vyrRT_RESULT opened = scene_open_test(path))
        return opened;
    if (const vyrRT_RESULT quick = vyrRT_scene_header::quick_version_test(path))
        return quick;
    const vyrRT_RESULT header = scene_header_read(path);
    if (header != VYR_RT_SUCCESS && header != VYR_RT_IMPORT_FILE) {
        file_version_restore();
        return header;
    }

    bool parsed = false;
    {
        // The braces limit the name mapping to the parse itself.
        vyrTexture_name_scope names(m_texture_name_mapping, VYR_TEXTURE_NAMES_READ);
        parsed = m_render->parse(path);
    }
    file_version_restore();
    // A scene that already had geometry keeps its render engine; an empty
    // one takes the imported engine's mode.
    if (m_options->render_engine != render_engine) {
        if (had_geometry)
            m_options->render_engine = render_engine;
        else
            m_session->render_mode_set(m_scene);
    }
    return scene_parse_result(parsed);
}

// setup calls this once the renderers are installed. Batch and interactive mode ask the
// environment shader for different things, and only batch mode selects a camera here.
void vyrRT_api::environment_setup_queries()
{
    const vyrCamera *camera = vyr_camera_get(m_scene);
    vyrShader *environment = camera ? camera->environment_shader : nullptr;
    if (m_init.batch_mode) {
        if (environment && m_session->environment_query_off) {
            vyrScene_options *so = vyr_scene_options(m_scene);
            // The shader writes straight into the scene options through the pointers passed here.
            vyr_call_info_shader(m_primary_ray, environment, VYR_INFO_GAMMA, &so->gamma);
            vyr_call_info_shader(m_primary_ray, environment, VYR_INFO_GAIN, &so->gain);
        }
        vyr_group_update_new_geometry(m_scene, nullptr);
        // A batch load chose no camera; with or without an environment the
        // render needs its initial one.
        vyrRT_cameras(m_scene, m_primary_ray, m_environment_cell).select_initial();
        return;
    }
    if (!environment)
        return;
    int32_t zero = 0;
    vyr_call_info_shader(m_primary_ray, environment, VYR_INFO_SETUP, &zero);
}

namespace {

// Instances whose only material is a marked one get the hidden flag.
void hideInstances(vyrGroup *group, const std::unordered_set<const vyrMaterial *> &marked,
                   std::unordered_set<const vyrGroup *> &visited)
{
    // A group reached through several parents is walked once, and a group that contains itself
    // cannot cause endless recursion.
    if (!group || !visited.insert(group).second)
        return;
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        if (item->kind == VYR_ITEM_GROUP) {
            hideInstances(static_cast<vyrGroup *>(item->ref), marked, visited);
        } else if (item->kind == VYR_ITEM_INSTANCE && item->ref) {
            auto *object = static_cast<vyrObject *>(item->ref);
            // One entry in the list gives that material, and an empty list falls back to the
            // object's single material. An object with two or more gives null and stays visible,
            // even if all of them are marked.
            const vyrMaterial *only = object->materials.size() == 1 ? object->materials[0]
                                      : object->materials.empty() ? object->material
                                                                  : nullptr;
            if (only && marked.count(only))
                object->flags |= VYR_OBJECT_HIDDEN;
        }
    }
}

} // namespace

// Names must match exactly, and every material that bears a listed name is marked. The scene is
// walked only if something matched.
void vyrRT_api::hide_by_material()
{
    std::unordered_set<const vyrMaterial *> marked;
    for (const std::string &name : m_options->hidden_materials)
        for (const vyrMaterial *material : vyr_in_project_materials(m_scene))
            if (material->name && name == material->name)
                marked.insert(material);
    if (marked.empty())
        return;
    std::unordered_set<const vyrGroup *> visited;
    hideInstances(m_scene->root, marked, visited);
}

vyrRT_RESULT vyrRT_api::setup(bool check_acceleration)
{
    if (notStarted(m_render))
        return VYR_RT_FILE_TOO_SHORT;
    // Each return below this line has to lower the flag again.
    m_in_setup.store(true);
    // The library builds its acceleration from the hierarchy below the
    // root; an empty one is told now rather than by a black first frame.
    if (check_acceleration && !vyrRT_scene_has_geometry(m_scene))
        vyr_vnote("Acceleration check: the scene root holds no geometry\n");
    vyr_mode_set(m_scene, "Setup");
    if (!m_init.batch_mode)
        vyr_scene_options(m_scene)->interactive_setup = 1;
    // The hidden flags are in place before the renderer is started on the scene.
    hide_by_material();
    vyr_options_update(m_scene);
    vyr_camera_update(m_scene);
    settings_copy();
    if (!m_render->renderer_start(-1)) {
        m_in_setup.store(false);
        return VYR_RT_FILE_TOO_SHORT;
    }
    install_renderers(m_primary_ray);
    environment_setup_queries();
    // Comes after the environment queries because in batch mode they may have switched to another
    // camera.
    m_session->camera_shader_update(m_primary_ray);
    m_in_setup.store(false);
    return VYR_RT_SUCCESS;
}
