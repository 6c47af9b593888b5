// Render events of objects, groups, animation time and the scene options
// that go with them.
#include "rtapi/events/vyrrt_event_handlers.h"

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/scene/vyrrt_object_events.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/scene/vyrrt_scene_update.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/scene/vyrgroupmove.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrrender/scene/vyrscenesettings.h"

namespace vyrRT_event_handlers {

namespace {

namespace ev = vyrRT_object_events;

// Stands for "no item" wherever an item id is expected: the root as parent, no previous item, or a
// group without an item of its own.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The mode bits combine: 1 is fast, 2 is absolute and 3 is both.
constexpr uint8_t kItemFast = 0x1;
constexpr uint8_t kItemAbsolute = 0x2;

vyrScene *sceneOf(const vyrRT_session &session)
{
    return session.api ? session.api->scene_get() : nullptr;
}

// Starts the picture, the illumination and the environment over, but leaves batch.update to the
// caller.
void restart(vyrRT_batch &batch)
{
    batch.result = batch.illumination_reset = batch.environment_update = true;
}

// Records a move for the scene update, if the session has one.
void itemChanged(vyrRT_session &session, uint32_t id)
{
    if (session.scene_update)
        session.scene_update->item_changed(id, vyrRT_scene_update::ITEM_TRANSFORMED);
}

// The render must leave the object out (or take it in) from the next frame.
void objectFlagChanged(vyrRT_batch &batch)
{
    batch.update = true;
    restart(batch);
    batch.scene_modified = true;
}

// The event carries the object's pointer, not its id, so the object must still exist when the
// event is handled. The flags are raised even if the object was already in the wanted state.
void setHidden(vyrRT_batch &batch, vyrRT_event &event, bool hidden)
{
    auto *object = event.get<vyrObject *>(ev::kHideObject);
    if (!object)
        return;
    if (hidden)
        object->flags |= VYR_OBJECT_HIDDEN;
    else
        object->flags &= ~uint32_t(VYR_OBJECT_HIDDEN);
    objectFlagChanged(batch);
}

void onObjectHide(vyrRT_session &, vyrRT_batch &batch, vyrRT_event &event) { setHidden(batch, event, true); }
void onObjectUnhide(vyrRT_session &, vyrRT_batch &batch, vyrRT_event &event) { setHidden(batch, event, false); }

// Deleting only sets a flag on the object, which stays in memory and in the hierarchy. That is why
// undelete can bring it back by clearing the same flag.
void setDeleted(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event, bool deleted)
{
    const uint32_t id = event.get<uint32_t>(ev::kDeleteId);
    vyrGroup_item *item = vyr_group_item_from_id(sceneOf(session), id);
    // An unknown id, or one that belongs to a group or another kind of item, is ignored without a
    // message.
    if (!item || (item->kind != VYR_ITEM_OBJECT && item->kind != VYR_ITEM_INSTANCE))
        return;
    auto *object = static_cast<vyrObject *>(item->ref);
    if (!object) {
        vyr_critical("Missing object for id #%u\n", id);
        return;
    }
    // Instances are invalidated on both delete and undelete, before the flag changes.
    if (object->flags & VYR_OBJECT_INSTANCE)
        object->invalidate();
    if (deleted)
        object->flags |= VYR_OBJECT_DELETED;
    else
        object->flags &= ~uint32_t(VYR_OBJECT_DELETED);
    objectFlagChanged(batch);
}

void onObjectDelete(vyrRT_session &s, vyrRT_batch &batch, vyrRT_event &event) { setDeleted(s, batch, event, true); }
void onObjectUndelete(vyrRT_session &s, vyrRT_batch &batch, vyrRT_event &event) { setDeleted(s, batch, event, false); }

void onRoundedEdges(vyrRT_session &, vyrRT_batch &batch, vyrRT_event &event)
{
    auto *object = event.get<vyrObject *>(ev::kRoundedObject);
    if (!object)
        return;
    // The two values go to the object as one array through its general info call, so their order
    // matters.
    float values[2] = {event.get<float>(ev::kRoundedFirst), event.get<float>(ev::kRoundedSecond)};
    object->object_info(nullptr, VYR_OBJECT_INFO_ROUNDED_EDGES_SET, values);
    batch.result = true;
    batch.scene_modified = true;
}

// Shared end of the object and group transforms. A fast move still restarts the picture and
// reports changed geometry, but keeps the illumination and environment as they are, which suits a
// run of small moves. A normal move resets those too.
void placed(vyrRT_session &session, vyrRT_batch &batch, uint32_t id, bool fast)
{
    itemChanged(session, id);
    batch.result = batch.geometry_changed = true;
    if (!fast)
        batch.illumination_reset = batch.environment_update = true;
    batch.scene_modified = true;
}

void objectTransform(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event, bool fast)
{
    auto *object = event.get<vyrObject *>(ev::kTransform2Object);
    if (!object)
        return;
    // Only instances may be moved this way. Other objects are reported and left alone, with no
    // batch flag raised.
    if (!(object->flags & VYR_OBJECT_INSTANCE)) {
        vyr_critical("Need instance for material assignment (\"%s\" [%d] is not an instance)\n",
                     object->name ? object->name : "", int32_t(object->id));
        return;
    }
    // Both matrices come ready from the event. transform_update() follows once both are in place,
    // so that it does not work with one new and one old matrix.
    object->set_local_transform(event.get<vyrMatrix>(ev::kTransform2Local));
    object->set_transform(event.get<vyrMatrix>(ev::kTransform2Matrix));
    object->transform_update();
    placed(session, batch, object->id, fast);
}

void onObjectTransform2(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e) { objectTransform(s, b, e, false); }
void onObjectTransform2Fast(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e) { objectTransform(s, b, e, true); }

// A group without an item of its own, such as the root, gives kNone.
uint32_t itemIdOf(const vyrGroup &group)
{
    return group.own_item ? group.own_item->id : kNone;
}

// The event's matrix is applied to the group's present local transform rather than set in its
// place, so successive events build on each other. Like the object events, it relies on a pointer
// that must still be valid; onGroupItemTransform goes by id instead.
void groupTransform(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event, bool fast)
{
    auto *group = event.get<vyrGroup *>(ev::kGroupGroup);
    if (!group)
        return;
    group->apply_local_transform(event.get<vyrMatrix>(ev::kGroupMatrix));
    placed(session, batch, itemIdOf(*group), fast);
}

void onGroupTransform(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e) { groupTransform(s, b, e, false); }
void onGroupTransformFast(vyrRT_session &s, vyrRT_batch &b, vyrRT_event &e) { groupTransform(s, b, e, true); }

// The group may have gone since the event was posted.
void onGroupItemTransform(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    const uint32_t id = event.get<uint32_t>(ev::kItemId);
    vyrGroup_item *item = vyr_group_item_from_id(sceneOf(session), id);
    if (!item || item->kind != VYR_ITEM_GROUP || !item->ref)
        return;
    auto *group = static_cast<vyrGroup *>(item->ref);
    const uint8_t mode = event.get<uint8_t>(ev::kItemMode);
    // In absolute mode the local transform is first reset to vyrMatrix(1.0), so earlier moves drop
    // out of the result. Without the bit the matrix builds on them. Mode 3, for example, resets,
    // applies the matrix and then reports a fast move.
    if (mode & kItemAbsolute)
        group->set_local_transform(vyrMatrix(1.0));
    group->apply_local_transform(event.get<vyrMatrix>(ev::kItemMatrix));
    placed(session, batch, id, (mode & kItemFast) != 0);
}

void onMoveGroupItem(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    vyrScene *scene = sceneOf(session);
    const uint32_t itemId = event.get<uint32_t>(ev::kMoveItem);
    const uint32_t parentId = event.get<uint32_t>(ev::kMoveParent);
    uint32_t previousId = event.get<uint32_t>(ev::kMovePrevious);
    // Set before the ids are checked, so a move that fails still marks the scene as modified.
    // batch.result, in contrast, is set only when the move succeeds.
    batch.scene_modified = true;
    vyrGroup_item *item = vyr_group_item_from_id(scene, itemId);
    if (!item) {
        vyr_critical("Cannot find node #%d\n", int32_t(itemId));
        return;
    }
    // The root group has no item of its own, so no id: it goes by none.
    vyrGroup *parent = parentId == kNone ? vyr_scene_hierarchy_get(scene)
                                         : vyr_item_group(vyr_group_item_from_id(scene, parentId));
    if (!parent) {
        vyr_critical("Cannot find parent group with id %d?\n", int32_t(parentId));
        return;
    }
    if (previousId == parentId) {
        vyr_critical("Bad previous node id (ignoring)\n");
        previousId = kNone;
    }
    // An id that no longer finds an item gives null here, the same as naming no previous item.
    vyrGroup_item *previous = previousId == kNone ? nullptr : vyr_group_item_from_id(scene, previousId);
    if (vyr_group_item_move(scene, item, parent, previous))
        batch.result = true;
}

// Only records the wanted time in the batch and asks for the whole update; the scene's own
// current_time is not written here.
void onSetTime(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    const float time = event.get<float>(ev::kTime);
    const vyrScene_options *so = vyr_scene_options(sceneOf(session));
    const float current = so ? so->current_time : 0.f;
    // The event is dropped only if the time equals both the scene's time and the one in the render
    // options. If the scene is at 2.0 but the options still hold 1.0, an event for 2.0 goes
    // through.
    if (time == current && time == session.render_options_get().animation_set_time)
        return;
    batch.time_changed = true;
    batch.time = time;
    batch.update = true;
    batch.result = batch.environment_update = true;
}

void onAnimationEditSet(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    auto *edit = event.get<vyrAnimation_edit *>(ev::kAnimationEdit);
    if (!edit)
        return;
    edit->set_parameters();
    // New animation parameters take effect through a time change, even if the time itself stays
    // the same. A time already set in this batch is kept: after a change to 2.5 the edit is
    // evaluated at 2.5. With none set, the scene's current time is used, or 0 without scene
    // options.
    if (!batch.time_changed) {
        const vyrScene_options *so = vyr_scene_options(sceneOf(session));
        batch.time_changed = true;
        batch.time = so ? so->current_time : 0.f;
    }
    batch.result = true;
    batch.scene_modified = true;
}

// The edit record is used by onAnimationEditSet and deleted only here, so this event must come
// after the last one that uses the record. Clearing the payload leaves no pointer to the freed
// record.
void onAnimationEditFree(vyrRT_session &, vyrRT_batch &, vyrRT_event &event)
{
    delete event.get<vyrAnimation_edit *>(ev::kAnimationEdit);
    event.set<vyrAnimation_edit *>(ev::kAnimationEdit, nullptr);
}

void onToggleRenderNurbs(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    // Despite the name, nothing is flipped: the value in the event is stored as it is, so sending
    // the same event twice gives the same setting.
    if (vyrScene_options *so = vyr_scene_options(sceneOf(session)))
        so->nurbs = event.get<uint8_t>(ev::kNurbsOn);
    batch.nurbs_toggled = batch.update = true;
    restart(batch);
    batch.time_changed = true;
    batch.time = 0.f;
    batch.scene_modified = true;
}

// The scale is kept in both the session's options and the scene's, and both are written here so
// that they agree. Each is skipped if it does not exist.
void onChangeMeterScale(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    const float scale = event.get<float>(ev::kMeterScale);
    if (session.options)
        session.options->meter_scale = scale;
    if (vyrScene_options *so = vyr_scene_options(sceneOf(session)))
        so->meter_scale = scale;
    batch.result = batch.illumination_reset = batch.geometry_changed = true;
    batch.scene_modified = true;
}

void onSetSceneSet(vyrRT_session &session, vyrRT_batch &batch, vyrRT_event &event)
{
    const char *name = event.get<const char *>(ev::kSceneSetName);
    // A null name is treated as an empty one. Choosing the set that is already active ends the
    // handler below without a new update.
    const std::string wanted = name ? name : "";
    if (!session.options || session.options->active_scene_set == wanted)
        return;
    session.options->active_scene_set = wanted;
    if (vyrScene *scene = sceneOf(session)) {
        // The setting is a char pointer that must outlive this function, so it gets a copy of its
        // own rather than the buffer of the local string.
        if (vyrParam_list::Entry *entry = vyr_scene_settings(scene)->options.set("active scene set", VYR_TYPE_STRING))
            *static_cast<char **>(entry->slot) = vyr_string_dup(wanted.c_str());
    }
    batch.update = batch.result = batch.environment_update = true;
}

void onUseThreads(vyrRT_session &session, vyrRT_batch &, vyrRT_event &event)
{
    const int32_t count = event.get<int32_t>(ev::kThreadCount);
    // Zero and negative counts are ignored, which leaves the present thread count in force. No
    // batch flag is raised for a valid count either, so the picture goes on without a restart.
    if (count <= 0)
        return;
    // The real-time sampler takes the count at its next pass; the world it
    // built stays.
    if (vyrScene_options *so = vyr_scene_options(sceneOf(session)))
        so->threads = count;
}

// Pairs such as hide and unhide, or normal and fast transforms, have a row each, and their thin
// handlers call one shared function with a different bool.
constexpr Entry kHandlers[] = {
    {RT_object_hide, onObjectHide},
    {RT_object_unhide, onObjectUnhide},
    {RT_object_delete, onObjectDelete},
    {RT_object_undelete, onObjectUndelete},
    {RT_object_rounded_edges, onRoundedEdges},
    {RT_object_transform2, onObjectTransform2},
    {RT_object_transform2_fast, onObjectTransform2Fast},
    {RT_group_transform, onGroupTransform},
    {RT_group_transform_fast, onGroupTransformFast},
    {RT_group_item_transform, onGroupItemTransform},
    {RT_move_group_item, onMoveGroupItem},
    {RT_set_time, onSetTime},
    {RT_animation_edit_set, onAnimationEditSet},
    {RT_animation_edit_free, onAnimationEditFree},
    {RT_toggle_render_nurbs, onToggleRenderNurbs},
    {RT_change_meter_scale, onChangeMeterScale},
    {RT_set_scene_set, onSetSceneSet},
    {RT_use_threads, onUseThreads},
};

} // namespace

// The returned group points into kHandlers, which exists for the whole run of the program, so
// callers may keep it.
Group object_handlers()
{
    return group(kHandlers);
}

} // namespace vyrRT_event_handlers
