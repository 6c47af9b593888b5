// The camera operations of a render session. Reads run on any thread; the
// changes run on the render thread under the scene lock (from the event
// handlers, after a batch and after a scene load).
//
// The camera named "active" is the working copy that renders: making a
// camera active copies its state into "active". Every camera without an
// environment lock renders with the shared environment shader, which lives
// in a cell the api object owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtapi/scene/vyrrt_camera.h"
#include "vyrrender/scene/vyrscene.h"

class vyrRT_cameras {
public:
    vyrRT_cameras(vyrScene *scene, vyrRay *ray, vyrShader **environment_cell);

    // The camera of a group-item id, or null with the operation's messages
    // ("Invalid id [%u] specified for <what>\n", "<not_camera> [%u] ...").
    static vyrCamera *lookup(vyrScene *scene, uint32_t id, const char *invalid, const char *not_camera);

    // World-space record of a camera; false for an unknown id or one that
    // is not a camera.
    bool get(uint32_t id, vyrRT_camera *out) const;
    // A copy of the current camera under a fresh id; 0xFFFFFFFF on failure.
    uint32_t create(const char *name);

    // False when the current camera renders as it did: an equal record is
    // no change, and nothing restarts for it.
    bool set_active(const vyrRT_camera &record);
    void set(uint32_t id, const vyrRT_camera &record, bool copy_environment, bool activate);
    void activate(vyrCamera *camera);
    void make_active(vyrCamera *camera);
    void remove(uint32_t id);
    void environment_lock(uint32_t id, bool on);
    void ortho_aspect_update(int32_t width, int32_t height);
    void lens_exit();
    void select_initial();

    // The record's masked fields into the camera; its matrix becomes the
    // identity, since the record's values are world-space.
    void apply(vyrCamera *camera, const vyrRT_camera &record, bool activate);
    // Settings of one environment shader into another, with the image
    // handles they hold.
    void copy_environment(vyrShader *to, vyrShader *from) const;

    vyrShader *shared_environment() const { return m_cell ? *m_cell : nullptr; }

private:
    void shared_environment_set(vyrShader *shader);
    // A copy of the template with its own group item, listed in the scene;
    // no name and no installer items yet.
    vyrCamera *copy_of(const vyrCamera *source);
    vyrShader *shader_clone(const vyrShader *shader);
    void lens_apply(vyrCamera *camera, const vyrRT_camera &record);
    // Half-width w of the window: right w, top w times height over width.
    void ortho_window_set(vyrCamera *camera, float half_width);

    vyrScene *m_scene;
    vyrRay *m_ray;
    vyrShader **m_cell;
};

// Payload offsets of the camera events.
namespace vyrRT_camera_payload {
constexpr size_t kRecord = 0;          // RT_camera_set: vyrRT_camera
constexpr size_t kId = 0;              // uint32_t (every event with an id)
constexpr size_t kSetRecord = 8;       // RT_camera_set2: vyrRT_camera
constexpr size_t kSetCopyEnvironment = kSetRecord + sizeof(vyrRT_camera); // uint8_t
constexpr size_t kSetActivate = kSetCopyEnvironment + 1;                  // uint8_t
constexpr size_t kLockOn = 4;          // RT_camera_set_environment_lock: uint8_t
constexpr size_t kLensName = 8;        // RT_camera_set_custom_lens: char * (vyr_malloc, the event's), or null
constexpr size_t kLensSettings = 16;   // vyrRT_dof_settings
} // namespace vyrRT_camera_payload
