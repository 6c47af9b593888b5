// Material previews: one material rendered into a caller's 8-bit RGBA
// buffer, on a sphere in front of a fixed camera or on the geometry of a
// preview scene. A preview borrows the scene's options, camera,
// illumination module and image sampler from begin until end.
#pragma once

#include <cstdint>

#include "rtapi/materials/vyrrt_textures.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/scene/vyrscene.h"

struct vyrIllum_api;
struct vyrPreview_sphere;
class vyrRT_session;

class vyrRT_preview {
public:
    vyrRT_preview();
    ~vyrRT_preview();
    vyrRT_preview(const vyrRT_preview &) = delete;
    vyrRT_preview &operator=(const vyrRT_preview &) = delete;

    // Type 1: 4 samples, 2: 16 samples, other: 9. A second begin before end
    // is ignored.
    void sphere_begin(vyrScene *scene, vyrRT_session *session, int32_t type);
    // The preview file is parsed and its camera "view_ball" is in the scene.
    bool scene_begin(vyrScene *scene, int32_t samples);
    void render_material(vyrScene *scene, vyrMaterial *material, uint32_t width, uint32_t height, float meter_scale,
                         uint8_t *buffer);
    void end(vyrScene *scene, vyrRT_session *session);

    bool sphere_mode() const { return m_sphere_mode != 0; }
    vyrPreview_sphere *sphere() const { return m_sphere; }
    // The preview scene's "Material", which a scene preview renders with.
    vyrMaterial *render_material_target() const { return m_render_material; }

private:
    void options_save(vyrScene_options &options);
    void environment_prepare(vyrCamera *camera);
    void renderer_select(vyrScene *scene, const char *name);
    void sphere_release();

    vyrRay *m_ray = nullptr;
    vyrPreview_sphere *m_sphere = nullptr;
    int32_t m_saved_width = 0, m_saved_height = 0;
    int32_t m_sphere_mode = 0;
    float m_saved_meter_scale = 1.f;
    float m_saved_scale = 1.f;
    int32_t m_saved_indirect = 1;
    vyrCamera m_saved_camera;
    vyrCamera *m_camera = nullptr;
    vyrMaterial *m_render_material = nullptr;
    vyrIllum_api *m_saved_module = nullptr;
    vyrImage_sampler *m_saved_sampler = nullptr;
    vyrRT_environment_settings m_saved_environment{};
    // The sphere's clone of the material rendered last.
    vyrMaterial *m_clone = nullptr;
    bool m_begun = false;
};

// Renders one preview frame through the scene's current illumination
// module on eight worker threads.
class vyrRT_preview_sampler : public vyrImage_sampler {
public:
    vyrRT_preview_sampler(uint8_t *target, uint32_t width, uint32_t height, float brightness, float inverse_gamma,
                          bool sphere_mode)
        : m_target(target), m_width(width), m_height(height), m_brightness(brightness),
          m_inverse_gamma(inverse_gamma), m_sphere_mode(sphere_mode)
    {
    }

    const char *name() const override { return "sphere_image"; }
    // Returns 1 once every worker has finished.
    int32_t render(vyrScene *scene);

    bool begin(vyrScene *scene) override { return scene != nullptr; }
    bool render_frame(vyrScene *scene, int) override { return render(scene) != 0; }
    void end() override {}
    void set_resolution(int, int) override {}
    void mark_changed() override {}
    bool frame_take8(vyr::pt::Frame8 &) override { return false; }
    bool frame_take(vyr::pt::FloatFrame &) override { return false; }

private:
    uint8_t *m_target;
    uint32_t m_width, m_height;
    float m_brightness;
    float m_inverse_gamma;
    bool m_sphere_mode;
};
