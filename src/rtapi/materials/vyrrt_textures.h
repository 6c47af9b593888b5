// Texture files of the scene's shader networks, and the settings record of
// an environment shader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "vyrrender/scene/vyrscene.h"

class vyrRT_api;
using vyrRT_texture_list = std::map<std::string, std::string>;

// Exchanged with an environment shader (read 8214, apply 752); the facade
// relies on the fields named here, the rest is the shader's.
struct vyrRT_environment_settings {
    unsigned char head[128];
    char *first_text;
    char *second_text;
    unsigned char middle[32];
    float exposure[2];
    unsigned char before_backplate[10];
    uint8_t adjust_backplate;
    unsigned char before_refresh[4];
    uint8_t refresh;
    uint8_t reset;
    unsigned char tail[7];
};
static_assert(sizeof(vyrRT_environment_settings) == 208, "settings record size");
static_assert(offsetof(vyrRT_environment_settings, first_text) == 128, "settings layout");
static_assert(offsetof(vyrRT_environment_settings, exposure) == 176, "settings layout");
static_assert(offsetof(vyrRT_environment_settings, adjust_backplate) == 194, "settings layout");
static_assert(offsetof(vyrRT_environment_settings, refresh) == 199, "settings layout");
static_assert(offsetof(vyrRT_environment_settings, reset) == 200, "settings layout");

constexpr int VYR_INFO_ENV_SETTINGS_GET = 8214;
constexpr int VYR_INFO_ENV_SETTINGS_APPLY = 752;

// A vyr_malloc copy with private copies of the two texts; freed by
// vyrRT_environment_settings_free.
vyrRT_environment_settings *vyrRT_environment_settings_copy(const vyrRT_environment_settings &settings);
void vyrRT_environment_settings_free(vyrRT_environment_settings *settings);

namespace vyrRT_textures {

// Stops the render thread for a walk over the library's shaders: holds the
// scene lock when the render was paused already, else pauses and waits.
class RenderHold {
public:
    explicit RenderHold(vyrRT_api &api);
    ~RenderHold();
    RenderHold(const RenderHold &) = delete;
    RenderHold &operator=(const RenderHold &) = delete;
    // On release: restart (paused before: next batch restarts; otherwise
    // the render is refreshed).
    void restart_after() { m_restart = true; }

private:
    vyrRT_api &m_api;
    bool m_locked = false;
    bool m_restart = false;
};

// Adds the textures of one shader network (sub shaders, linked shaders and
// shader lists; each shader visited once).
void shader_collect(vyrRay *ray, vyrShader *shader, vyrRT_texture_list &textures);
void material_collect(vyrScene *scene, vyrRay *ray, vyrMaterial *material, vyrRT_texture_list &textures);
void scene_collect(vyrRT_api &api, vyrRT_texture_list &textures);
// Values become the full paths found through the search paths.
void resolve(vyrRT_texture_list &textures);
// Exits every shader that uses a file of the path's file name.
void reload(vyrScene *scene, vyrRay *ray, const char *path);
void rename(vyrScene *scene, vyrRay *ray, const char *from, const char *to, bool reinitialise);
// The environment shader of the camera (0xFFFFFFFF: the current one), with
// the messages of a failed lookup.
vyrShader *camera_environment(vyrScene *scene, uint32_t camera_id);

} // namespace vyrRT_textures
