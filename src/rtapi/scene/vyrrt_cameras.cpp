/*
 * Reads scene cameras into world-space records, writes records back, and decides which camera the
 * frames show. The shown camera is normally a working copy named "active": make_active copies the
 * chosen camera into it and requests the render updates, while set_active edits the current camera
 * and refreshes that copy. Environments are shared through one cell that lives outside the object,
 * except that a locked camera keeps a shader of its own. Edits therefore go to a camera first and
 * reach the picture through make_active.
 */
#include "rtapi/scene/vyrrt_cameras.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshadercalls.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

// The working copy is recognised by this name alone: make_active looks it up, remove refuses to
// delete it and select_initial passes over it.
constexpr const char *kActive = "active";
// A scene that holds a camera of this name starts with it, see select_initial.
constexpr const char *kLastActive = "last_active";
// Stands for the current camera in a record passed to set_active, for failure in create, and for
// an id not yet given in copy_of.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// pi / 360: the tangent of half the field of view.
constexpr double kHalfDegree = 0.00872664600997139;

// A null camera or one without a name matches nothing.
bool named(const vyrCamera *camera, const char *name)
{
    return camera && camera->name && std::strcmp(camera->name, name) == 0;
}

vyrVector widened(const float v[3]) { return {v[0], v[1], v[2]}; }

void narrowed(const vyrVectorf &v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

vyrVectorf narrow(const vyrVector &v) { return {float(v.x), float(v.y), float(v.z)}; }

// The groups of fields of a set, in the order they apply.
using FieldApply = void (*)(vyrCamera &camera, const vyrRT_camera &record);

// Ties one update_mask bit to the code that copies its fields into the camera.
struct MaskStep {
    uint8_t bit;
    FieldApply apply;
};

// The order matters when several bits are set. The extent step follows the field of view step and
// wins: a fov of 45 first sets four halves of 22.5, then an extent of 30, 30, 40, 40 leaves fov at
// 60. The flags step is last, so it sees the pivot flag set by the pivot step and keeps it.
constexpr MaskStep kMaskSteps[] = {
    {VYR_RT_CAMERA_POSITION, [](vyrCamera &c, const vyrRT_camera &r) { c.position = widened(r.position); }},
    {VYR_RT_CAMERA_DIRECTION, [](vyrCamera &c, const vyrRT_camera &r) { c.direction = widened(r.direction); }},
    {VYR_RT_CAMERA_UP, [](vyrCamera &c, const vyrRT_camera &r) { c.up = widened(r.up); }},
    {VYR_RT_CAMERA_PIVOT,
     [](vyrCamera &c, const vyrRT_camera &r) {
         c.pivot = widened(r.pivot);
         // The flag records that a pivot was set through a record, even when the record says
         // has_pivot is false.
         c.flags |= VYR_RT_CAMERA_FLAG_PIVOT;
         c.has_pivot = r.has_pivot ? 1 : 0;
     }},
    {VYR_RT_CAMERA_FOV,
     [](vyrCamera &c, const vyrRT_camera &r) {
         c.fov = r.fov;
         c.v_a = c.v_b = c.h_a = c.h_b = r.fov * 0.5f;
     }},
    {VYR_RT_CAMERA_FOV_EXTENT,
     [](vyrCamera &c, const vyrRT_camera &r) {
         c.v_a = r.fov_extent[0];
         c.v_b = r.fov_extent[1];
         c.h_a = r.fov_extent[2];
         c.h_b = r.fov_extent[3];
         // Only the first two half-angles make up the field of view, which matches what get
         // reports.
         c.fov = c.v_a + c.v_b;
         c.orthographic = r.orthographic ? 1 : 0;
     }},
    {VYR_RT_CAMERA_FLAGS,
     [](vyrCamera &c, const vyrRT_camera &r) {
         // A record cannot change the lock, because locking also needs a cloned shader.
         // environment_lock does both together.
         const uint32_t kept = c.flags & VYR_RT_CAMERA_FLAG_ENV_LOCK;
         const uint32_t sticky = c.flags & (VYR_RT_CAMERA_FLAG_PIVOT | VYR_RT_CAMERA_FLAG_FROM_RECORD);
         // A record can add the sticky bits but not clear them. With camera flags 0x30 and record
         // flags 0x08 the result is 0x38: 0x08 from the record, the lock 0x10 and the pivot 0x20
         // from the camera.
         c.flags = (r.flags & ~uint32_t(VYR_RT_CAMERA_FLAG_ENV_LOCK)) | kept | sticky;
     }},
};

// Compares the name of the shader's definition, not the name of the shader itself. Anything
// missing on the way counts as no match.
bool isLens(const vyrShader *shader, const char *definition)
{
    return shader && shader->definition && shader->definition->name &&
           std::strcmp(shader->definition->name, definition) == 0;
}

// Whether the camera's lens settings are depth of field. A panorama camera
// says its lens is not (flag 0x1000); the panorama lens never is, whatever
// the camera type (a stereo perspective camera uses it too): its settings
// read as depth of field would be nonsense.
bool lensIsDepthOfField(const vyrCamera *camera)
{
    return camera->lens_shader && !(camera->flags & VYR_RT_CAMERA_FLAG_LENS_OFF) &&
           !isLens(camera->lens_shader, "lens_panorama_map");
}

// Every value of the camera that a frame renders or the view turns it
// about, the lens's own settings aside.
bool sameView(const vyrCamera &a, const vyrCamera &b)
{
    // Values are compared exactly, without a tolerance, so even the smallest move of the camera
    // counts as a change.
    auto same = [](const vyrVector &u, const vyrVector &v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
    return std::memcmp(&a.transform, &b.transform, sizeof a.transform) == 0 && a.fov == b.fov && a.v_a == b.v_a &&
           a.v_b == b.v_b && a.h_a == b.h_a && a.h_b == b.h_b && a.flags == b.flags && a.fov_flag == b.fov_flag &&
           same(a.position, b.position) && same(a.direction, b.direction) && same(a.up, b.up) &&
           same(a.pivot, b.pivot) && a.has_pivot == b.has_pivot && a.orthographic == b.orthographic &&
           std::equal(a.window, a.window + 4, b.window) && a.lens_shader == b.lens_shader &&
           a.environment_shader == b.environment_shader && a.pixel_shader == b.pixel_shader;
}

// The depth-of-field settings of the camera's lens; false when it has none.
bool dofSettings(vyrRay *ray, const vyrCamera *camera, vyrRT_dof_settings &out)
{
    // A lens that is not depth of field is never queried. A lens whose info call returns 0 is
    // treated as having no settings.
    return lensIsDepthOfField(camera) && vyr_call_info_shader(ray, camera->lens_shader, VYR_INFO_LENS_GET, &out) != 0;
}

// The slot is written as a float without a type check, so the named parameter must be one. If no
// slot is found the value is dropped silently.
void setFloat(vyrShader *shader, const char *name, float value)
{
    if (auto *slot = static_cast<float *>(vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, name))))
        *slot = value;
}

// The same as setFloat for a parameter that must be a 32-bit integer.
void setInt(vyrShader *shader, const char *name, int32_t value)
{
    if (auto *slot = static_cast<int32_t *>(vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, name))))
        *slot = value;
}

} // namespace

// Callers may build this object for a single call, so the shared environment is kept in the
// caller's cell and not in the object.
vyrRT_cameras::vyrRT_cameras(vyrScene *scene, vyrRay *ray, vyrShader **environment_cell)
    : m_scene(scene), m_ray(ray), m_cell(environment_cell)
{
}

// The two messages are formats that may print the id with %u. Passing null for one makes that
// failure silent, and both failures return null.
vyrCamera *vyrRT_cameras::lookup(vyrScene *scene, uint32_t id, const char *invalid, const char *not_camera)
{
    vyrGroup_item *item = vyr_group_item_from_id(scene, id);
    if (!item) {
        if (invalid)
            vyr_critical(invalid, id);
        return nullptr;
    }
    if (item->kind != VYR_ITEM_CAMERA || !item->ref) {
        if (not_camera)
            vyr_critical(not_camera, id);
        return nullptr;
    }
    return static_cast<vyrCamera *>(item->ref);
}

// Without a cell there is no place for a shared environment, and the call does nothing.
void vyrRT_cameras::shared_environment_set(vyrShader *shader)
{
    if (m_cell)
        *m_cell = shader;
}

// Returns false for a bad id or a null record. The id is looked up first, so a bad one is logged
// in either case.
bool vyrRT_cameras::get(uint32_t id, vyrRT_camera *out) const
{
    const vyrCamera *camera = lookup(m_scene, id, "Invalid id [%u] specified for camera_get\n",
                                     "The id specified [%u] is not a camera\n");
    if (!camera || !out)
        return false;
    // Positions and directions go through different transforms, because a direction must turn with
    // the placement but not be shifted by it.
    const vyrMatrix placement = vyr_camera_placement(*camera);
    narrowed(placement.transform_pos(narrow(camera->position)), out->position);
    narrowed(placement.transform_pos(narrow(camera->pivot)), out->pivot);
    narrowed(placement.transform_dir(narrow(camera->direction)), out->direction);
    narrowed(placement.transform_dir(narrow(camera->up)), out->up);
    // Taken from the half-angles and not from the stored fov, for example 22.5 + 22.5 gives 45.
    out->fov = camera->v_a + camera->v_b;
    const float extent[4] = {camera->v_a, camera->v_b, camera->h_a, camera->h_b};
    std::memcpy(out->fov_extent, extent, sizeof extent);
    out->orthographic = camera->orthographic != 0;
    out->id = camera->id;
    out->flags = camera->flags;
    out->has_pivot = camera->has_pivot != 0;
    out->environment_locked = (camera->flags & VYR_RT_CAMERA_FLAG_ENV_LOCK) != 0;

    // Cleared first, so that a record used again does not keep the image name of an earlier
    // camera.
    out->environment_image = nullptr;
    vyrImage *image = nullptr;
    if (camera->environment_shader &&
        vyr_call_info_shader(m_ray, camera->environment_shader, VYR_INFO_ENV_IMAGE, &image) != 0 && image)
        out->environment_image = image->name;

    vyrRT_dof_settings lens;
    if (dofSettings(m_ray, camera, lens)) {
        out->fstop = lens.fstop;
        out->focal_distance = lens.focus_distance;
        out->focal_length = lens.focal_length;
        out->depth_of_field = true;
    } else {
        // The other lens fields keep whatever the record held, so callers must look at this flag
        // before using them.
        out->depth_of_field = false;
    }
    return true;
}

// Makes a separate shader of the same definition and registers it with the scene. Returns null
// when the source is null, has no definition or cannot be created, and callers have to check for
// that.
vyrShader *vyrRT_cameras::shader_clone(const vyrShader *shader)
{
    if (!shader || !shader->definition)
        return nullptr;
    vyrShader *clone = vyr_shader_create(shader->definition);
    if (!clone)
        return nullptr;
    vyr_shader_copy_settings(clone, shader);
    clone->subshaders = shader->subshaders;
    clone->info = shader->info;
    clone->info_state = shader->info_state;
    // The name is duplicated so that the two shaders do not share one string.
    if (shader->name)
        clone->name = vyr_string_dup(shader->name);
    vyr_shader_attributes_set(clone, shader->attributes);
    vyr_scene_add_shader(m_scene, clone);
    return clone;
}

// Copies the camera member by member, then replaces what two cameras must not share. The copy
// still points to the source's lens and environment shaders, and its name is null, so callers set
// these themselves.
vyrCamera *vyrRT_cameras::copy_of(const vyrCamera *source)
{
    if (!source) {
        vyr_critical("Need an existing camera to create a new one\n");
        return nullptr;
    }
    auto *camera = new vyrCamera(*source);
    camera->next = nullptr;
    camera->name = nullptr;
    camera->first_item = nullptr;

    vyrGroup_item *templateItem = vyr_group_item_from_id(m_scene, source->id);
    const char *name = source->name ? source->name : "";
    // A wrong id is only logged. Without an item to copy, the new camera gets a fresh one below
    // the scene root.
    if (!templateItem)
        vyr_critical("Camera \"%s\" does not have a valid id %u\n", name, source->id);
    else if (templateItem->kind != VYR_ITEM_CAMERA)
        vyr_critical("Existing camera \"%s:%u\" has an invalid id?\n", name, source->id);

    auto *item = templateItem ? new vyrGroup_item(*templateItem) : new vyrGroup_item;
    vyrGroup *group = templateItem && templateItem->parent ? templateItem->parent : m_scene->root;
    item->kind = VYR_ITEM_CAMERA;
    // The copied item still carries the source's link, reference and id. They are replaced before
    // the item enters the group, and the id the camera gets is the one returned by the add.
    item->next = nullptr;
    item->ref = camera;
    item->id = kNone;
    camera->id = vyr_group_add_item(m_scene, group, item);
    vyr_scene_add_camera(m_scene, camera);
    return camera;
}

// Copies the current camera under a new name but does not activate it. Returns kNone on failure,
// and a null name becomes an empty one.
uint32_t vyrRT_cameras::create(const char *name)
{
    vyrCamera *source = vyr_camera_get(m_scene);
    if (!source) {
        vyr_critical("No active camera?\n");
        return kNone;
    }
    vyrCamera *camera = copy_of(source);
    if (!camera) {
        vyr_critical("Could not create new camera\n");
        return kNone;
    }
    camera->name = vyr_string_dup(name ? name : "");
    // 0x13 is the reset bit 0x01, the last-active-items bit 0x02 and the environment lock 0x10.
    // The new camera thus starts unlocked, with the environment of its source.
    camera->flags &= ~uint32_t(0x13);
    camera->environment_shader = source->environment_shader;
    camera->lens_shader = nullptr;
    if (source->lens_shader) {
        // The lens is cloned so that changing the settings of one camera's lens leaves the other's
        // alone.
        camera->lens_shader = shader_clone(source->lens_shader);
        if (!camera->lens_shader) {
            vyr_critical("Could not create new camera\n");
            return kNone;
        }
    }
    return camera->id;
}

// Copies the content and keeps the target shader itself, so every camera that points to it sees
// the new environment. Null shaders and copying a shader onto itself are ignored.
void vyrRT_cameras::copy_environment(vyrShader *to, vyrShader *from) const
{
    if (!to || !from || to == from)
        return;
    vyr_shader_copy_settings(to, from);
    to->info_state = from->info_state;
    vyr_call_info_shader(m_ray, to, VYR_INFO_ENV_COPY_BEGIN, nullptr);
    vyrImage *image = nullptr;
    // An image is handed over only if the source reports one; the second image is treated the same
    // way.
    if (vyr_call_info_shader(m_ray, from, VYR_INFO_ENV_IMAGE, &image) != 0 && image)
        vyr_call_info_shader(m_ray, to, VYR_INFO_ENV_TAKE_IMAGE, image);
    void *second = nullptr;
    if (vyr_call_info_shader(m_ray, from, VYR_INFO_ENV_IMAGE2, &second) != 0 && second)
        vyr_call_info_shader(m_ray, to, VYR_INFO_ENV_TAKE_IMAGE2, second);
}

// Copies the camera into the working copy, which is created on first use, and makes that copy
// current. The given camera may be the working copy itself; then only the flag, the selection and
// the updates remain to be done.
void vyrRT_cameras::make_active(vyrCamera *camera)
{
    if (!camera)
        return;
    vyrCamera *active = vyr_camera_get(m_scene, kActive);
    if (!active) {
        active = copy_of(camera);
        if (active) {
            // copy_of leaves the source's lens in place, so the working copy gets a clone of its
            // own here.
            active->lens_shader = camera->lens_shader ? shader_clone(camera->lens_shader) : nullptr;
            active->name = vyr_string_dup(kActive);
        }
        if (!active || (camera->lens_shader && !active->lens_shader)) {
            vyr_critical("Could not create new camera\n");
            return;
        }
    }
    // A locked environment copied into the shared one changes more than
    // the camera.
    bool environment_copied = false;
    if (active != camera) {
        // The working copy keeps what makes it a camera of its own: list
        // link, name, id and installer items, and its lens.
        vyrCamera *const next = active->next;
        char *const name = active->name;
        const uint32_t id = active->id;
        vyrGroup_item *const items = active->first_item;
        vyrShader *const lens = active->lens_shader;
        *active = *camera;
        // The first camera activated supplies the shared environment if none has been set yet.
        if (!shared_environment())
            shared_environment_set(camera->environment_shader);
        // The locked environment is copied into the shared shader instead of being shown directly,
        // so later edits of the shared one do not reach the locked camera.
        if ((camera->flags & VYR_RT_CAMERA_FLAG_ENV_LOCK) && camera->environment_shader) {
            copy_environment(shared_environment(), camera->environment_shader);
            environment_copied = true;
        }
        active->environment_shader = shared_environment();
        active->lens_shader = lens;
        active->next = next;
        active->name = name;
        active->id = id;
        // Lets set_active accept the id of the camera being shown. If camera 7 is copied into a
        // working copy with id 12, a record with either id is taken.
        active->source_id = camera->id;
        active->first_item = items;
    }
    // The refresh is done now. While this bit is set, set_active does not treat the working copy
    // as up to date.
    active->flags &= ~uint32_t(VYR_RT_CAMERA_FLAG_RESET);
    vyr_camera_use(m_scene, kActive);
    // The meshes stay whatever the camera brings.
    if (environment_copied)
        vyr_render_update_environment(m_scene);
    vyr_render_update_camera(m_scene);
}

void vyrRT_cameras::activate(vyrCamera *camera)
{
    if (!camera) {
        vyr_critical("Trying to activate non-existing camera??\n");
        return;
    }
    // The environments have to be compared before make_active, which may overwrite the very camera
    // that current points to.
    const vyrCamera *current = vyr_camera_get(m_scene);
    if (current && current->environment_shader && current->environment_shader != camera->environment_shader)
        vyr_render_update_environment(m_scene);
    make_active(camera);
}

// The half width is given and the height follows the resolution. A half width of 2 at 1920 by 1080
// gives a ratio of 0.5625 and the window -2, 2, -1.125, 1.125.
void vyrRT_cameras::ortho_window_set(vyrCamera *camera, float half_width)
{
    const vyrScene_options *options = vyr_scene_options(m_scene);
    const int32_t width = options ? options->width : 0;
    const int32_t height = options ? options->height : 0;
    // Without a resolution the window stays square.
    const double ratio = width > 0 && height > 0 ? double(height) / double(width) : 1.0;
    const float half_height = float(half_width * ratio);
    camera->window[0] = -half_width;
    camera->window[1] = half_width;
    camera->window[2] = -half_height;
    camera->window[3] = half_height;
}

// Turns depth of field on or off as the record says, and creates a lens shader if the camera has
// none. A lens already present is kept and only receives new settings.
void vyrRT_cameras::lens_apply(vyrCamera *camera, const vyrRT_camera &record)
{
    if (!record.depth_of_field) {
        // Turning it off detaches the lens from the camera but does not delete the shader. A
        // lens_hdri lens stays, whatever the record says.
        if (camera->lens_shader && !isLens(camera->lens_shader, "lens_hdri"))
            camera->lens_shader = nullptr;
        return;
    }
    vyrRT_dof_settings settings;
    settings.fstop = record.fstop;
    settings.focus_distance = record.focal_distance;
    settings.focal_length = record.focal_length;
    settings.applied = 1;
    settings.meter_scale = 1;
    settings.enabled = 1;
    if (!camera->lens_shader) {
        // If the definition is unknown, the camera stays without a lens and no message is given.
        const vyrShader_definition *definition = vyr_shader_definition_find("rtrt_dof_effect");
        vyrShader *lens = definition ? vyr_shader_create(definition) : nullptr;
        if (!lens)
            return;
        setFloat(lens, "focal_dist", record.focal_distance);
        // The parameter takes a thousandth of the record's millimetres, so 50 becomes 0.05. The
        // settings sent through the info call keep the 50.
        setFloat(lens, "focal_length", record.focal_length * 0.001f);
        setFloat(lens, "fstop", record.fstop);
        setInt(lens, "meter_scale", 1);
        vyr_scene_add_shader(m_scene, lens);
        camera->lens_shader = lens;
    }
    // A panorama lens, or a camera flagged 0x1000, is skipped because these settings do not
    // describe its lens.
    if (lensIsDepthOfField(camera))
        vyr_call_info_shader(m_ray, camera->lens_shader, VYR_INFO_LENS_SET, &settings);
}

// Writes the masked groups of the record into the camera, then the parts that depend on them. It
// needs a camera that was already looked up, and a null one is ignored.
void vyrRT_cameras::apply(vyrCamera *camera, const vyrRT_camera &record, bool activate)
{
    if (!camera)
        return;
    for (const MaskStep &step : kMaskSteps)
        if (record.update_mask & step.bit)
            step.apply(*camera, record);
    camera->flags |= VYR_RT_CAMERA_FLAG_FROM_RECORD;
    // The record's values are already in world space, and an old transform would move them a
    // second time.
    camera->transform = vyrMatrix(1.0);
    if (record.update_mask & VYR_RT_CAMERA_FOV) {
        camera->orthographic = record.orthographic ? 1 : 0;
        // For an orthographic camera the angle sets the window size. A fov of 90 gives a tangent
        // of 1, so an ortho_scale of 2 makes the half width 2.
        if (record.orthographic)
            ortho_window_set(camera, float(std::tan(record.fov * kHalfDegree) * record.ortho_scale));
    }
    // Has to follow the mask steps, since the lens code reads the flag 0x1000 that the flags step
    // may just have changed.
    if (record.update_mask & VYR_RT_CAMERA_LENS)
        lens_apply(camera, record);
    // Comes last so that the working copy receives the finished values.
    if (activate)
        make_active(camera);
}

void vyrRT_cameras::set(uint32_t id, const vyrRT_camera &record, bool copy_environment_flag, bool activate)
{
    vyrCamera *camera = lookup(m_scene, id, "Invalid id [%u] specified for camera_set\n",
                               "Not camera id [%u] specified for camera_set\n");
    if (!camera)
        return;
    vyrShader *shared = shared_environment();
    // The record's lock bit counts here although apply never writes it into the camera. A camera
    // that uses the shared shader itself needs no copy.
    const bool locked = (camera->flags & VYR_RT_CAMERA_FLAG_ENV_LOCK) || (record.flags & VYR_RT_CAMERA_FLAG_ENV_LOCK);
    if (copy_environment_flag && shared && camera->environment_shader != shared && locked)
        copy_environment(camera->environment_shader, shared);
    apply(camera, record, activate);
}

// Returns true only if the working copy was refreshed. A missing camera, an id that belongs to
// another camera and a record that changes nothing all give false.
bool vyrRT_cameras::set_active(const vyrRT_camera &record)
{
    vyrCamera *current = vyr_camera_get(m_scene);
    if (!current) {
        vyr_critical("No active camera?\n");
        return false;
    }
    // The working camera keeps its own id: edits of the camera it shows are
    // its edits.
    if (record.id != kNone && record.id != current->id && record.id != current->source_id)
        return false;
    // Only the working copy, once made, may stay as it is: any other camera
    // is copied into it.
    const bool working = current == vyr_camera_get(m_scene, kActive) && !(current->flags & VYR_RT_CAMERA_FLAG_RESET);
    // The lens settings live in the shader, not in the camera, so comparing cameras would miss a
    // change to them. They are read separately before and after the edit.
    const vyrCamera before = *current;
    vyrRT_dof_settings lensBefore, lensAfter;
    const bool hadLens = dofSettings(m_ray, current, lensBefore);
    apply(current, record, false);
    const bool hasLens = dofSettings(m_ray, current, lensAfter);
    if (working && sameView(before, *current) && hadLens == hasLens &&
        (!hasLens || std::memcmp(&lensBefore, &lensAfter, sizeof lensAfter) == 0))
        return false;
    make_active(current);
    return true;
}

// The working copy cannot be removed, because make_active and the current selection depend on it.
void vyrRT_cameras::remove(uint32_t id)
{
    vyrCamera *camera = lookup(m_scene, id, "Internal error with id for camera_remove\n",
                               "Internal error with id for camera_remove\n");
    if (!camera)
        return;
    if (named(camera, kActive)) {
        vyr_critical("Cannot remove active camera\n");
        return;
    }
    // The library keeps the current camera by address: move it off first.
    if (vyr_camera_get(m_scene) == camera)
        vyr_camera_use(m_scene, kActive);
    vyr_scene_remove_camera(m_scene, camera);
}

// Locking gives the camera its own clone of the environment, and unlocking returns it to the
// shared one. Neither touches the working copy.
void vyrRT_cameras::environment_lock(uint32_t id, bool on)
{
    const char *message = "Internal error with id for camera_environment_lock\n";
    vyrCamera *camera = lookup(m_scene, id, message, message);
    if (!camera)
        return;
    if (on) {
        // A second lock must not clone again, or the camera's own environment would be replaced by
        // the shared one.
        if (camera->flags & VYR_RT_CAMERA_FLAG_ENV_LOCK)
            return;
        vyrShader *shared = shared_environment() ? shared_environment() : camera->environment_shader;
        if (vyrShader *clone = shader_clone(shared))
            camera->environment_shader = clone;
        camera->flags |= VYR_RT_CAMERA_FLAG_ENV_LOCK;
        return;
    }
    // From here on the camera no longer shows changes made to its own clone.
    if (shared_environment())
        camera->environment_shader = shared_environment();
    camera->flags &= ~uint32_t(VYR_RT_CAMERA_FLAG_ENV_LOCK);
}

// Keeps the width of the window and fits the height to the new resolution. A half width of 2 at
// 800 by 600 gives a top of 1.5 and a bottom of -1.5. Perspective cameras are left alone.
void vyrRT_cameras::ortho_aspect_update(int32_t width, int32_t height)
{
    vyrCamera *camera = vyr_camera_get(m_scene);
    if (!camera || !camera->orthographic || width <= 0)
        return;
    const float top = float(double(camera->window[1]) * height / width);
    camera->window[3] = top;
    camera->window[2] = -top;
}

void vyrRT_cameras::lens_exit()
{
    // The samplers take the lens with the camera.
    const vyrCamera *camera = vyr_camera_get(m_scene);
    if (camera && camera->lens_shader)
        vyr_render_update_camera(m_scene);
}

// Picks the camera a loaded scene starts with: "last_active" if there is one, otherwise the
// library's current camera.
void vyrRT_cameras::select_initial()
{
    vyrCamera *chosen = nullptr;
    if (vyrCamera *last = vyr_camera_get(m_scene, kLastActive)) {
        // Making it current first also sets where the loop starts, since the loop begins at the
        // current camera and follows the list from there.
        vyr_camera_use(m_scene, kLastActive);
        for (vyrCamera *c = vyr_camera_get(m_scene); c; c = c->next) {
            if ((c->flags & VYR_RT_CAMERA_FLAG_LAST_ACTIVE_ITEMS) && c->name && !named(c, kLastActive) &&
                !named(c, kActive)) {
                // The items are moved, not shared, so that only one camera holds the list. The
                // search stops at the first flagged camera.
                last->first_item = c->first_item;
                c->first_item = nullptr;
                break;
            }
        }
        chosen = last;
    } else {
        chosen = vyr_camera_get(m_scene);
    }
    if (!chosen) {
        vyr_critical("No camera available?\n");
        return;
    }
    // Set before make_active, which would otherwise keep an environment left in the cell from
    // earlier.
    shared_environment_set(chosen->environment_shader);
    // A camera with this flag only supplies the shared environment; no working copy is made from
    // it here.
    if (!(chosen->flags & VYR_RT_CAMERA_FLAG_NO_INITIAL))
        make_active(chosen);
}
