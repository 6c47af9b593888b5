// The render library's loader of painted environment images (names made of
// a colon, the environment id and ".dhdr"), and the builder of the engine's
// environment settings record from the served environment's change bits.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "kscene/hdri/environment.h"
#include "kscene/hdri/ipainter.h"
#include "vyrrender/images/vyrimageloader.h"

struct vyrScene;
struct vyrRT_environment_settings;

namespace vyr {
namespace hdri {

class Painter;

// The record's layout as the render library reads it.
struct EngineSettings {
    double transform[16];
    char *image_name;
    char *backplate_name;
    float ground_shadow_color[3];
    float background_color[3];
    float size;
    float ground_size;
    float gain;
    float gamma;
    float height;
    int32_t background_mode;
    uint8_t backplate_changed;
    uint8_t image_changed;
    uint8_t backplate_adjust;
    uint8_t ground_flatten;
    uint8_t ground_reflection;
    uint8_t ground_shadows;
    uint8_t ground_occlusion_shadows;
    uint8_t update_environment;
    uint8_t restart_render;
    uint8_t padding[7];
};
static_assert(sizeof(EngineSettings) == 208, "engine settings record");

class EnvironmentImageLoader : public vyrImage_io {
public:
    explicit EnvironmentImageLoader(vyrScene &scene);
    ~EnvironmentImageLoader() override;
    EnvironmentImageLoader(const EnvironmentImageLoader &) = delete;
    EnvironmentImageLoader &operator=(const EnvironmentImageLoader &) = delete;

    // Called by the render library on its threads; never throws.
    vyrByte_image *read() override { return nullptr; }
    vyrByte_image *load(const char *name) override;
    bool load_rgb_float(const char *name, vyrFloat_buffer &rgb, int32_t &width, int32_t &height,
                        std::string *error) override;

    bool setEnvironment(const EnvironmentPtr &environment);
    EnvironmentPtr environment() const;
    EnvironmentId environmentId() const;
    bool hasEnvironment() const { return environment() != nullptr; }

    void prepare();
    EnvironmentImagePtr paint();
    // The same paint as top-first RGB floats; false when paint() gives none.
    bool paintRgb(vyrFloat_buffer &rgb, int32_t &width, int32_t &height);
    void resetPainter();

    // Fills the record (its two strings are the caller's to free with
    // vyr_free) and clears the served environment's change bits.
    EngineSettings &buildEngineSettings(EngineSettings &out);
    vyrRT_environment_settings &buildEngineSettings(vyrRT_environment_settings &out);

    // Scene units per metre; 1 for a value that is not positive.
    float unitScale() const;
    void setUnitScale(float scale) { m_unitScale = scale; }

    const std::string &imageName() const { return m_imageName; }
    bool interactive() const { return m_interactive; }
    bool imageUpdated() const { return m_imageUpdated; }
    bool servesPaintedImage() const { return !m_imageName.empty() && m_imageName[0] == ':'; }
    bool isPreview() const { return m_preview; }
    bool groundEffectsOff() const { return m_groundEffectsOff; }
    void setGroundEffectsOff(bool off) { m_groundEffectsOff = off; }

    static bool needsEnvironmentUpdate(const Environment &environment);
    static bool needsRenderRestart(const Environment &environment);

private:
    // Whether the name is the served map's painted image.
    bool servesPainted(const char *name) const;
    // The painter when it is ready to paint; m_mutex held.
    Painter *readyPainter();

    vyrScene *m_scene;
    // Read by the library's threads while the module swaps it.
    mutable std::mutex m_environmentMutex;
    EnvironmentPtr m_environment;
    std::string m_imageName;
    bool m_interactive = false;
    bool m_imageUpdated = false;
    std::atomic<bool> m_groundEffectsOff{false};
    std::mutex m_mutex;
    std::atomic<bool> m_preview{false};
    std::shared_ptr<Painter> m_painter;
    float m_unitScale = 1;
};

} // namespace hdri
} // namespace vyr
