// Camera operations of the api: reads and creation at once, changes as
// render events.
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_cameras.h"
#include "rtapi/events/vyrrt_event.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

namespace payload = vyrRT_camera_payload;

// The id names a camera now; the render thread checks again.
bool isCamera(vyrScene *scene, uint32_t id, const char *operation)
{
    vyrGroup_item *item = vyr_group_item_from_id(scene, id);
    if (!item) {
        vyr_critical("Invalid id [%u] specified for %s\n", id, operation);
        return false;
    }
    // A camera item without a camera behind it is refused as well.
    if (item->kind != VYR_ITEM_CAMERA || !item->ref) {
        vyr_critical("Not camera id [%u] specified for %s\n", id, operation);
        return false;
    }
    return true;
}

// The new event belongs to the caller until it is passed to one of the post functions.
vyrRT_event *idEvent(uint32_t type, uint32_t id)
{
    auto *event = new vyrRT_event(type);
    event->set<uint32_t>(payload::kId, id);
    return event;
}

} // namespace

bool vyrRT_api::camera_get_active(vyrRT_camera *camera)
{
    const vyrCamera *current = vyr_camera_get(m_scene);
    // Without an active camera this returns false before the record is touched.
    return current && camera_get(current->id, camera);
}

bool vyrRT_api::camera_get(uint32_t camera_id, vyrRT_camera *camera)
{
    return vyrRT_cameras(m_scene, m_primary_ray, m_environment_cell).get(camera_id, camera);
}

// True means that the id was valid and the event was posted, not that the switch has already
// happened.
bool vyrRT_api::camera_use(uint32_t camera_id)
{
    if (!isCamera(m_scene, camera_id, "camera_use"))
        return false;
    post_restarting(idEvent(RT_camera_use, camera_id));
    return true;
}

uint32_t vyrRT_api::camera_create(const char *name)
{
    lock();
    // Runs at once under the lock instead of as an event, because the caller needs the new id as
    // the return value.
    const uint32_t id = vyrRT_cameras(m_scene, m_primary_ray, m_environment_cell).create(name);
    unlock();
    return id;
}

// Takes no camera id and checks only for a null record; camera_set is the variant that addresses a
// particular camera.
bool vyrRT_api::camera_set_active(const vyrRT_camera *camera)
{
    if (!camera)
        return false;
    auto *event = new vyrRT_event(RT_camera_set);
    event->set<vyrRT_camera>(payload::kRecord, *camera);
    post_restarting(event);
    return true;
}

bool vyrRT_api::camera_set(uint32_t camera_id, const vyrRT_camera *camera, bool copy_environment, bool activate)
{
    if (!camera || !isCamera(m_scene, camera_id, "camera_set"))
        return false;
    vyrRT_event *event = idEvent(RT_camera_set2, camera_id);
    event->set<vyrRT_camera>(payload::kSetRecord, *camera);
    // The two switches travel as bytes holding 0 or 1.
    event->set<uint8_t>(payload::kSetCopyEnvironment, copy_environment ? 1 : 0);
    event->set<uint8_t>(payload::kSetActivate, activate ? 1 : 0);
    post_restarting(event);
    return true;
}

bool vyrRT_api::camera_remove(uint32_t camera_id)
{
    if (!isCamera(m_scene, camera_id, "camera_remove"))
        return false;
    // Uses the plain post, as the environment lock below does, while the operations that use or
    // set a camera go through post_restarting.
    post(idEvent(RT_camera_remove, camera_id));
    return true;
}

bool vyrRT_api::camera_set_environment_lock(uint32_t camera_id, bool locked)
{
    if (!isCamera(m_scene, camera_id, "camera_set_environment_lock"))
        return false;
    vyrRT_event *event = idEvent(RT_camera_set_environment_lock, camera_id);
    event->set<uint8_t>(payload::kLockOn, locked ? 1 : 0);
    post(event);
    return true;
}
