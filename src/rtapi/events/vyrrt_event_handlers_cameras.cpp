// Render events of cameras.
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_cameras.h"
#include "rtapi/events/vyrrt_event_handlers.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/settings/vyrrt_settings_events.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshadercalls.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace vyrRT_event_handlers {

namespace {

namespace payload = vyrRT_camera_payload;

// Gives null when the session has no api, as rayOf does.
vyrScene *sceneOf(const vyrRT_session &session) { return session.api ? session.api->scene_get() : nullptr; }
vyrRay *rayOf(const vyrRT_session &session) { return session.api ? session.api->ray_get() : nullptr; }

// Builds a new vyrRT_cameras for each call from the session's scene, ray and environment cell, so
// the handlers here hold no camera object between events.
vyrRT_cameras camerasOf(const vyrRT_session &session)
{
    return vyrRT_cameras(sceneOf(session), rayOf(session), session.environment_cell);
}

// The batch flags go up only when set_active returns true. Otherwise the batch stays as earlier
// events left it.
void onCameraSet(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    if (camerasOf(session).set_active(event.get<vyrRT_camera>(payload::kRecord)))
        batch.result = batch.illumination_reset = batch.camera_changed = true;
}

void onCameraSet2(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    const bool activate = event.get<uint8_t>(payload::kSetActivate) != 0;
    // The record is handed over under its id whether or not the camera is to become active.
    // Without activation no batch flag is raised, and unlike onCameraSet this path leaves
    // illumination_reset alone.
    camerasOf(session).set(event.get<uint32_t>(payload::kId), event.get<vyrRT_camera>(payload::kSetRecord),
                           event.get<uint8_t>(payload::kSetCopyEnvironment) != 0, activate);
    if (activate)
        batch.result = batch.camera_changed = true;
}

// The environment of a camera with a lock of its own becomes the batch's
// environment, with its image and background values.
void lockedEnvironmentTake(vyrRT_session &session, vyrRT_batch &batch, vyrShader *environment)
{
    vyrRay *ray = rayOf(session);
    vyr_call_info_shader(ray, environment, VYR_INFO_ENV_COPIED, nullptr);
    vyr_call_exit_shader(sceneOf(session), environment);
    // If the batch already uses this environment, the image name kept in the session still belongs
    // to it and is not asked for again. For a new one, the name is replaced only if the shader
    // answers and the image has a name.
    if (environment != batch.environment) {
        batch.environment = environment;
        vyrImage *image = nullptr;
        if (vyr_call_info_shader(ray, environment, VYR_INFO_ENV_IMAGE, &image) != 0 && image && image->name)
            session.environment_image = image->name;
    }
    // With the query switched off, the session keeps the gamma and gain it has. The reread below
    // runs in both cases.
    if (!session.environment_query_off) {
        vyr_call_info_shader(ray, environment, VYR_INFO_GAMMA, &session.background_gamma);
        vyr_call_info_shader(ray, environment, VYR_INFO_GAIN, &session.background_gain);
    }
    vyrRT_environment_reread(session, ray, environment);
}

// The flags are raised before the lookup, so an id that finds no camera still marks the batch and
// the scene as changed.
void onCameraUse(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    batch.result = batch.camera_changed = batch.camera_used = true;
    batch.scene_modified = true;
    vyrScene *scene = sceneOf(session);
    const uint32_t id = event.get<uint32_t>(payload::kId);
    const char *message = "Internal error with id for camera_use\n";
    // The lookup takes one text for an unknown id and one for an id that is not a camera. Here
    // both get the same text.
    vyrCamera *camera = vyrRT_cameras::lookup(scene, id, message, message);
    if (!camera)
        return;
    // This must come before activate(), which may change what vyr_camera_get returns. The lock
    // tested is that of the camera about to be used, while the values saved come from the
    // environment of the camera being left.
    const vyrCamera *current = vyr_camera_get(scene);
    if ((camera->flags & VYR_RT_CAMERA_FLAG_ENV_LOCK) && current && current->environment_shader)
        vyr_call_info_shader(rayOf(session), current->environment_shader, VYR_INFO_ENV_VALUES,
                             session.environment_values);
    camerasOf(session).activate(camera);
    // The active camera is read again from the scene, so the environment taken is that of the
    // camera really in force after activate().
    const vyrCamera *active = vyr_camera_get(scene);
    if (active && (active->flags & VYR_RT_CAMERA_FLAG_ENV_LOCK) && active->environment_shader)
        lockedEnvironmentTake(session, batch, active->environment_shader);
}

// Marks the scene as modified without setting batch.result.
void onCameraRemove(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    camerasOf(session).remove(event.get<uint32_t>(payload::kId));
    batch.scene_modified = true;
}

void onEnvironmentLock(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    camerasOf(session).environment_lock(event.get<uint32_t>(payload::kId), event.get<uint8_t>(payload::kLockOn) != 0);
    batch.scene_modified = true;
}

void onCustomLens(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    vyrScene *scene = sceneOf(session);
    const uint32_t id = event.get<uint32_t>(payload::kId);
    // Id 0 stands for the scene's current camera; other ids must name an existing camera.
    vyrCamera *camera = id == 0 ? vyr_camera_get(scene)
                                : vyrRT_cameras::lookup(scene, id, "Invalid id [%u] specified for camera_get\n",
                                                        "The id specified [%u] is not a camera\n");
    if (!camera)
        return;
    const char *name = event.get<const char *>(payload::kLensName);
    // The lens stays null when the event has no name, and storing null below takes the custom lens
    // off the camera.
    vyrShader *lens = nullptr;
    if (name) {
        const vyrShader_definition *definition = vyr_shader_definition_find(name);
        lens = definition ? vyr_shader_create(definition) : nullptr;
        if (lens) {
            vyr_scene_add_shader(scene, lens);
            // The shader receives the address of this local copy, which is valid only during the
            // call.
            vyrRT_dof_settings settings = event.get<vyrRT_dof_settings>(payload::kLensSettings);
            vyr_call_info_shader(rayOf(session), lens, VYR_INFO_LENS_SET, &settings);
        } else {
            vyr_critical("Cannot find lens \"%s\"\n", name);
        }
    }
    camera->lens_shader = lens;
    vyr_render_update(scene);
    batch.result = true;
    batch.scene_modified = true;
}

// An event type reaches its handler through its row here. group() takes the row count from the
// array itself, so a new row needs no count to be changed.
constexpr Entry kHandlers[] = {
    {RT_camera_set, onCameraSet},
    {RT_camera_set2, onCameraSet2},
    {RT_camera_use, onCameraUse},
    {RT_camera_remove, onCameraRemove},
    {RT_camera_set_environment_lock, onEnvironmentLock},
    {RT_camera_set_custom_lens, onCustomLens},
};

} // namespace

Group camera_handlers()
{
    return group(kHandlers);
}

} // namespace vyrRT_event_handlers
