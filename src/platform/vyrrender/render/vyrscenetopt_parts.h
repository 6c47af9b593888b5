// The pieces of the scene-to-tracer conversion, one file per kind of record:
// cameras and their lenses, environments, materials, lights.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "vyrrender/pt/ptscene.h"

struct vyrScene;
struct vyrCamera;
struct vyrShader;
struct vyrMaterial;
struct vyrSurface_mapping;
struct vyrScene_options;

// `width` x `height` gives the aspect; 0 leaves it to the image.
vyr::pt::Camera vyr_camera_to_pt(const vyrCamera &camera, int width, int height);
// The camera's environment shader; null gives black.
// Guards the environment images kept in the shaders' state: scenes are
// converted on the render thread and by fresh trace worlds elsewhere.
std::mutex &vyr_environment_image_mutex();
// The environment without its image.
vyr::pt::Environment vyr_environment_settings_to_pt(const vyrShader *shader);
// The image of an "rtrt_environment" shader into such an environment, with
// its gain: through the loader the scene registered for its extension
// (painted maps), else from the file. With a map, `mapMean` (when given) is
// set to its vyr_rtrt_map_mean, kept with the image so that a rebuild does
// not read the pixels again.
void vyr_environment_image_to_pt(const vyrShader *shader, vyrScene *scene, vyr::pt::Environment &env,
                                 vyrColor *mapMean = nullptr);
class vyrTexture_cache;
// What the camera sees behind the scene: the environment's visibility
// switches and its settings record's background (the map, a colour or a
// backplate image, read through `textures` when given). The scene options'
// gain and gamma stay out: they are the display's, kept in step with the
// image style that applies them to the whole frame, and would count twice
// on the background.
vyr::pt::Background vyr_background_to_pt(const vyrShader *shader, vyrTexture_cache *textures = nullptr);
// The environment's shadow ground; off for shaders that have none.
vyr::pt::ShadowGround vyr_ground_to_pt(const vyrShader *shader);
// The texture images of a scene's conversions: each file is read once, by
// the name vyr_fpath resolves it to, and again only when it changed on disk;
// one that cannot be read is reported once and gives null (its material then
// shows the plain colour). Their decoded texels are bounded: one image above
// `maxTexels` is scaled down, and once the set holds `budgetTexels` a further
// one is refused; both are reported. A texel takes three floats (four where
// the image's alpha is not 1 throughout, counted as a third of a texel more)
// and an image's mip levels a third more: the defaults are 256 MiB for one
// image and 1 GiB for the set.
//
// A set kept from one conversion to the next (a material edit) hands the
// new world the images the old one holds, rather than a second copy of
// them: begin_pass() starts a conversion, whose images alone count against
// the budget (each read as a set of its own would read it), and
// drop_unused() after it forgets the images it did not ask for.
class vyrTexture_cache {
public:
    static constexpr size_t kMaxTexels = size_t(4096) * 4096;
    static constexpr size_t kBudgetTexels = size_t(4) * kMaxTexels;
    // Smaller than this, what is left of the budget takes no more images.
    static constexpr size_t kMinTexels = size_t(64) * 64;

    explicit vyrTexture_cache(size_t maxTexels = kMaxTexels, size_t budgetTexels = kBudgetTexels)
        : m_maxTexels(maxTexels), m_budgetTexels(budgetTexels)
    {
    }
    std::shared_ptr<const vyr::pt::Texture> get(const char *name);
    // Of the current pass.
    size_t texels() const { return m_texels; }
    void begin_pass();
    void drop_unused();

private:
    struct Entry {
        std::shared_ptr<const vyr::pt::Texture> texture;
        std::string stamp;    // the file's size and times when read
        bool refused = false; // over the budget
        bool scaled = false;  // read at `limit` texels, smaller than the file
        size_t limit = 0;
        unsigned pass = 0; // the last pass that asked for it
    };
    std::map<std::string, Entry> m_images;
    size_t m_maxTexels;
    size_t m_budgetTexels;
    size_t m_texels = 0;
    unsigned m_pass = 0;
};

// False when the material's shader is none the tracer knows (it then renders
// in the neutral default). Texture files are read through `textures`;
// without one, textured materials answer their plain colour.
// The material's name and the scene time (seconds: the frame of a
// sequence texture) go to its texture networks.
// With `uncut` a cutaway material does not cut (an object its exclude list
// names).
bool vyr_material_to_pt(const vyrMaterial *material, vyr::pt::Material &out, vyrTexture_cache *textures = nullptr,
                        float time = 0.f, bool uncut = false);
// Whether the material is a cutaway whose exclude list names the object
// (its id).
bool vyr_material_spares(const vyrMaterial *material, uint32_t object);
// The same for one surface shader: wrappers (bump map, fade, cutaway,
// composite, texture preview) answer for the material inside them.
bool vyr_surface_shader_to_pt(const vyrShader *shader, vyr::pt::Material &out,
                              vyrTexture_cache *textures = nullptr, const char *name = nullptr, float time = 0.f);
// What the path tracer leaves out of a shader of the row's definition with
// its values: the row's features, but for those a parameter switches off;
// empty when it renders all of it.
std::string vyr_surface_left_out(const vyrShader *shader, const vyrSurface_mapping &row);
// The faces a surface shader emits from ("apply to front/back of
// geometry", "twosided"; both where it names neither) and which rays meet
// it ("visible to the eye", "in reflections", "in shadows").
void vyr_emitter_switches_to_pt(const vyrShader *shader, vyr::pt::Material &out);
// A mesh light whose output is its "power" (watts, or lumens where its
// "lumen" says so) sets the emission of its converted `material` to spread
// that power over the faces it emits from, of `area` in all (world units),
// and answers true; false where "intensity" gives the radiance.
bool vyr_mesh_light_power_to_pt(const vyrShader *shader, double area, vyr::pt::Material &material);
// A point, spot or IES light shader on an object placed by `objectToWorld`
// appends its light at the middle of `carrier` (the object's geometry) and
// answers true; the caller names the carrier's instance in the light, so
// that its shadow rays pass through it. False for any other shader.
// A texture on a spot's colour is read through `textures` (none: images
// answer their plain colour) at the scene time `time`.
bool vyr_light_to_pt(const vyrShader *shader, const vyrMatrix &objectToWorld, const vyr::pt::Mesh &carrier,
                     vyr::pt::SceneDesc &out, vyrTexture_cache *textures = nullptr, float time = 0.f);
