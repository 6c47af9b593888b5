// Object, group, picking and animation operations of the api.
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/scene/vyrrt_object_events.h"
#include "rtapi/scene/vyrrt_object_mesh.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

namespace ev = vyrRT_object_events;

const char *nameOf(const vyrObject &object)
{
    // The result goes into %s in the messages, where a null pointer must not end up.
    return object.name ? object.name : "";
}

vyrObject *objectOrReport(vyrScene *scene, uint32_t id)
{
    vyrObject *object = vyr_object_from_id(scene, id);
    if (!object)
        vyr_critical("Cannot find object with id %d\n", int32_t(id));
    return object;
}

vyrObject *instanceOrReport(vyrScene *scene, uint32_t id)
{
    vyrObject *object = objectOrReport(scene, id);
    if (object && !(object->flags & VYR_OBJECT_INSTANCE)) {
        vyr_critical("Need instance for material assignment (\"%s\" [%d] is not an instance)\n", nameOf(*object),
                     int32_t(object->id));
        return nullptr;
    }
    return object;
}

bool isObjectItem(const vyrGroup_item *item, bool instances)
{
    return item->kind == VYR_ITEM_OBJECT || (instances && item->kind == VYR_ITEM_INSTANCE);
}

// The object that carries the mesh of an item's object: an instance stands
// for its source.
vyrObject *meshObjectOf(vyrObject *object)
{
    // Null passes through unchanged, and an instance may also yield a null source; the caller has
    // to handle both.
    return object && (object->flags & VYR_OBJECT_INSTANCE) ? object->instance_source() : object;
}

// The mesh object of a kind 0 item (kind 2 too with `instances`); reports
// what keeps it from being one.
vyrObject *meshObjectOrReport(vyrScene *scene, uint32_t id, bool instances)
{
    vyrGroup_item *item = vyr_group_item_from_id(scene, id);
    if (!item) {
        vyr_critical("Invalid id [%u] specified for object_mesh_get\n", id);
        return nullptr;
    }
    if (!isObjectItem(item, instances)) {
        vyr_critical(instances ? "Invalid id [%u] for object_mesh_get. Only objects and instances are supported\n"
                               : "Invalid id [%u] for object_mesh_get. Only objects are supported\n",
                     id);
        return nullptr;
    }
    // For an instance the result is its source, not the instance. A caller that needs the
    // instance's own transform or material must look that up by id.
    vyrObject *object = meshObjectOf(static_cast<vyrObject *>(item->ref));
    if (!vyr_object_is_trimesh(object)) {
        vyr_critical("Object \"%s\" [id %u] is not a triangle mesh object\n", object ? nameOf(*object) : "", id);
        return nullptr;
    }
    return object;
}

vyrRT_event *eventWith(uint32_t type)
{
    return new vyrRT_event(type);
}

// Hide and unhide carry the object itself; false for an unknown id.
bool postObjectEvent(vyrScene *scene, uint32_t type, uint32_t id, vyrRT_api &api)
{
    vyrObject *object = objectOrReport(scene, id);
    if (!object)
        return false;
    auto *event = eventWith(type);
    // The event carries the pointer found here, so an unknown id is reported to the caller now and
    // no event is posted for it.
    event->set(ev::kHideObject, object);
    api.post(event);
    return true;
}

// Deletes carry the id unchecked: the render thread looks it up.
void postIdEvent(uint32_t type, uint32_t id, vyrRT_api &api)
{
    auto *event = eventWith(type);
    event->set(ev::kDeleteId, id);
    api.post(event);
}

} // namespace

bool vyrRT_api::pick(int32_t x, int32_t y, vyrRT_pick *result, uint32_t flags)
{
    if (!result)
        return false;
    // The guard holds the api lock until the return, since the pick works on the primary ray
    // shared by the api's operations.
    vyrRT_api_lock guard(*this);
    return vyrRT_picking::pick(m_primary_ray, x, y, flags, *result);
}

bool vyrRT_api::primary_ray_get(int32_t x, int32_t y, vyrVector *origin, vyrVector *direction)
{
    vyrRT_api_lock guard(*this);
    if (!m_primary_ray)
        return false;
    // The ray is reused between calls, so the hit of an earlier use is cleared before the new ray
    // is made.
    m_primary_ray->hit_object = nullptr;
    m_primary_ray->make_primary_ray(x, y, 0.0, 0.0);
    if (origin)
        *origin = m_primary_ray->origin;
    if (direction)
        *direction = m_primary_ray->direction;
    return true;
}

// The caller supplies mesh.mesh as the place to fill; without it the call fails. The other fields
// are written only after the mesh has been obtained, so a failure leaves them as they were.
bool vyrRT_api::object_mesh_get(uint32_t object_id, vyrRT_object_mesh &mesh)
{
    vyrRT_api_lock guard(*this);
    vyrObject *source = meshObjectOrReport(m_scene, object_id, true);
    if (!source)
        return false;
    if (!mesh.mesh || source->object_info(m_primary_ray, VYR_OBJECT_INFO_MESH_GET, mesh.mesh) == 0) {
        vyr_critical("Object \"%s\" [id %u] does not have a mesh available\n", nameOf(*source), object_id);
        return false;
    }
    vyrObject *object = vyr_object_from_id(m_scene, object_id);
    mesh.object = object;
    // The mesh comes from the source while transform and material come from the object asked for.
    // If object 12 is an instance of 5, mesh_id becomes 5 and the rest describes 12.
    mesh.mesh_id = source->id;
    mesh.transform = object->transform ? object->transform->local_transform : vyrMatrix();
    mesh.material = object->material;
    return true;
}

// The render thread may change the hierarchy between the check and the
// update, so the object is looked up again once the update holds the lock.
bool vyrRT_api::object_mesh_set(uint32_t object_id, const vyrRT_object_mesh &mesh)
{
    {
        // The inner block releases the guard before the update begins. Checking here first lets a
        // bad id fail without starting an update.
        vyrRT_api_lock guard(*this);
        if (!meshObjectOrReport(m_scene, object_id, false))
            return false;
    }
    hierarchy_update_begin();
    // Beginning an update returns no result, so its success is read from the state. On failure
    // there is nothing to end.
    if (!in_hierarchy_update())
        return false;
    // Instances are refused on both checks, so a source mesh cannot be replaced by way of one of
    // its instances.
    vyrObject *object = meshObjectOrReport(m_scene, object_id, false);
    const bool accepted =
        object && mesh.mesh && object->object_info(m_primary_ray, VYR_OBJECT_INFO_MESH_SET, mesh.mesh) != 0;
    if (accepted)
        vyr_render_update(m_scene);
    // Has to be reached whether or not the mesh was accepted, or the update would stay open. That
    // is why a refusal is remembered and reported only afterwards.
    hierarchy_update_end();
    // A failed lookup has already been reported by meshObjectOrReport; this message is only for an
    // object that was found but got no mesh.
    if (object && !accepted)
        vyr_critical("Object \"%s\" [id %u] does not allow setting a mesh\n", nameOf(*object), object_id);
    return accepted;
}

bool vyrRT_api::object_hide(uint32_t object_id)
{
    return postObjectEvent(m_scene, RT_object_hide, object_id, *this);
}

bool vyrRT_api::object_unhide(uint32_t object_id)
{
    return postObjectEvent(m_scene, RT_object_unhide, object_id, *this);
}

// Returns true even for an id that does not exist, since nothing is looked up on this side.
bool vyrRT_api::object_delete(uint32_t object_id)
{
    postIdEvent(RT_object_delete, object_id, *this);
    return true;
}

bool vyrRT_api::object_undelete(uint32_t object_id)
{
    postIdEvent(RT_object_undelete, object_id, *this);
    return true;
}

bool vyrRT_api::object_center_get(uint32_t instance_id, vyrVector *center)
{
    if (!m_session) {
        vyr_warning("API not initialized\n");
        return false;
    }
    vyrVector low, high;
    if (!object_bounds_get(instance_id, &low, &high))
        return false;
    // The middle of the world box: low (0, 0, 0) and high (4, 2, 6) give (2, 1, 3). A null
    // `center` is accepted and leaves the call as a plain check.
    if (center)
        *center = (low + high) * 0.5;
    return true;
}

bool vyrRT_api::object_bounds_get(uint32_t instance_id, vyrVector *low, vyrVector *high)
{
    vyrObject *object = instanceOrReport(m_scene, instance_id);
    // Working on local values leaves the caller's vectors untouched on failure, and either of them
    // may be null.
    vyrVector lo, hi;
    if (!object || !vyr_object_world_bounds(object, lo, hi))
        return false;
    if (low)
        *low = lo;
    if (high)
        *high = hi;
    return true;
}

bool vyrRT_api::object_rounded_edges(uint32_t object_id, float first, float second)
{
    vyrObject *object = objectOrReport(m_scene, object_id);
    if (!object)
        return false;
    auto *event = eventWith(RT_object_rounded_edges);
    event->set(ev::kRoundedObject, object);
    event->set(ev::kRoundedFirst, first);
    event->set(ev::kRoundedSecond, second);
    post(event);
    return true;
}

bool vyrRT_api::object_rounded_edges_get(uint32_t object_id, float *first, float *second)
{
    // Inside a hierarchy update the lock is already held, so the guard is told not to take it
    // again.
    vyrRT_api_lock guard(*this, !in_hierarchy_update());
    vyrObject *object = objectOrReport(m_scene, object_id);
    float values[2] = {0.f, 0.f};
    if (!object || object->object_info(m_primary_ray, VYR_OBJECT_INFO_ROUNDED_EDGES_GET, values) == 0)
        return false;
    if (first)
        *first = values[0];
    if (second)
        *second = values[1];
    return true;
}

bool vyrRT_api::object_transform2(uint32_t object_id, const vyrMatrix &transform, const vyrMatrix &local_transform,
                                  uint8_t fast)
{
    if (!m_session) {
        vyr_warning("API not initialized\n");
        return false;
    }
    vyrObject *object = objectOrReport(m_scene, object_id);
    if (!object)
        return false;
    // `fast` only selects the event type; the payload is the same for both.
    auto *event = eventWith(fast ? RT_object_transform2_fast : RT_object_transform2);
    event->set(ev::kTransform2Matrix, transform);
    event->set(ev::kTransform2Local, local_transform);
    event->set(ev::kTransform2Object, object);
    post(event);
    return true;
}

// Posts the group as given; true means the event was queued, not that the group has moved.
bool vyrRT_api::group_transform(vyrGroup *group, const vyrMatrix &matrix, uint8_t fast)
{
    auto *event = eventWith(fast ? RT_group_transform_fast : RT_group_transform);
    event->set(ev::kGroupMatrix, matrix);
    event->set(ev::kGroupGroup, group);
    post(event);
    return true;
}

bool vyrRT_api::group_item_transform(uint32_t group_id, const vyrMatrix &matrix, uint32_t mode)
{
    const vyrGroup_item *item = vyr_group_item_from_id(m_scene, group_id);
    if (!item) {
        vyr_critical("Invalid id [%u] specified for group_item_transform\n", group_id);
        return false;
    }
    if (item->kind != VYR_ITEM_GROUP) {
        vyr_critical("group_item_transform only supports groups at the moment [%u is not a group]\n", group_id);
        return false;
    }
    auto *event = eventWith(RT_group_item_transform);
    event->set(ev::kItemMatrix, matrix);
    // Sends the id and not the item found above, so the check here serves only to report a wrong
    // id to the caller.
    event->set(ev::kItemId, group_id);
    // Only the low byte of the mode is sent: 0x101 arrives as 1.
    event->set(ev::kItemMode, uint8_t(mode & 0xFFu));
    post(event);
    return true;
}

bool vyrRT_api::set_time(float time)
{
    // The new time counts once the event is handled, so a read right after this call may still see
    // the old one.
    auto *event = eventWith(RT_set_time);
    event->set(ev::kTime, time);
    post(event);
    return true;
}

vyrAnimation_edit *vyrRT_api::animation_edit_get(vyrAnimation *animation)
{
    // The edit is created at once because the caller needs the pointer, under the lock unless a
    // hierarchy update already holds it.
    vyrRT_api_lock guard(*this, !in_hierarchy_update());
    return vyr_animation_edit_create(m_session, animation);
}

bool vyrRT_api::animation_edit_set(vyrAnimation_edit *edit)
{
    auto *event = eventWith(RT_animation_edit_set);
    // The event carries only the pointer, so the edit has to stay alive after this call returns.
    event->set(ev::kAnimationEdit, edit);
    post(event);
    return true;
}

void vyrRT_api::animation_edit_free(vyrAnimation_edit *edit)
{
    // Posted instead of freed here, because an earlier animation_edit_set may still be waiting
    // with the same pointer. The caller must not use the edit after this call.
    auto *event = eventWith(RT_animation_edit_free);
    event->set(ev::kAnimationEdit, edit);
    post(event);
}

// The three ids are sent unchecked and nothing is returned, so the caller does not learn here
// whether the move was possible.
void vyrRT_api::move_group_item(uint32_t item_id, uint32_t parent_id, uint32_t previous_id)
{
    auto *event = eventWith(RT_move_group_item);
    event->set(ev::kMoveItem, item_id);
    event->set(ev::kMoveParent, parent_id);
    event->set(ev::kMovePrevious, previous_id);
    post(event);
}
