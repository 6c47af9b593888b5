// The render library's scene records: groups and their item lists, objects
// and instances, animations, materials, shaders, images and rays.
//
// These are plain records that the facade and the helpers read and link
// directly; the scene owns them. Names of fields follow their meaning, not
// any byte layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vyrrender/images/vyrfloatbuffer.h"
#include "vyrrender/math/vyrmath.h"
#include "vyrrender/shaders/vyrparams.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/shaders/vyrtype.h"

struct vyrGroup;
struct vyrAnimation;
struct vyrGroup_item;
struct vyrMaterial;
struct vyrShader;
struct vyrTrimesh;
struct vyrScene_api;
struct vyrBinary_chunk;

// Kinds of group items.
enum vyrGroupItemKind : int32_t {
    VYR_ITEM_OBJECT = 0,
    VYR_ITEM_ANIMATION = 1,
    VYR_ITEM_INSTANCE = 2,
    VYR_ITEM_OLD_ACCELERATION = 3,
    VYR_ITEM_GROUP = 4,
    VYR_ITEM_PLACEMENT = 5,
    VYR_ITEM_CAMERA = 6,
    VYR_ITEM_REMOVED = 8,
    VYR_ITEM_BINARY_CHUNK = 9,
};

// Group flag bits.
enum : uint32_t {
    VYR_GROUP_BODY = 0x10000,
    VYR_GROUP_MODEL_SET = 0x20000,
};

// Group item flag bits.
enum : uint32_t {
    VYR_ITEM_FLAG_NOT_IN_PLAIN_GROUP = 0x1,
};

// Bits of an item's own flag byte.
enum : uint8_t {
    VYR_ITEM_OWN_VISIBLE = 0x1,
};

// A named text attribute of a group, object or material.
struct vyrAttribute {
    std::string name;
    std::string value;
};

// Transform record of a placed object.
struct vyrObject_transform {
    vyrMatrix world_to_object;
    vyrMatrix object_to_world;
    vyrMatrix local_transform;
};

struct vyrGroup_item {
    vyrGroup_item *next = nullptr;
    // The thing the item stands for: vyrObject (kinds 0, 2), vyrAnimation (1),
    // vyrGroup (4), vyrPlacement (5), vyrCamera (6), vyrBinary_chunk (9).
    void *ref = nullptr;
    uint32_t id = 0xFFFFFFFFu;
    int32_t kind = VYR_ITEM_OBJECT;
    uint32_t flags = 0;
    vyrGroup *parent = nullptr;
    // Centre of the item's bounds in its group's space.
    vyrVector local_center;
    // The item's own flag byte (VYR_ITEM_OWN_VISIBLE).
    uint8_t own_flags = VYR_ITEM_OWN_VISIBLE;

    vyrVector get_local_center() const { return local_center; }
};

// What the item stands for when it is of that kind; null otherwise.
inline vyrGroup *vyr_item_group(const vyrGroup_item *item)
{
    return item && item->kind == VYR_ITEM_GROUP ? static_cast<vyrGroup *>(item->ref) : nullptr;
}
inline vyrAnimation *vyr_item_animation(const vyrGroup_item *item)
{
    return item && item->kind == VYR_ITEM_ANIMATION ? static_cast<vyrAnimation *>(item->ref) : nullptr;
}

struct vyrGroup {
    char *name = nullptr;
    vyrGroup *parent = nullptr;
    vyrGroup_item *first_item = nullptr;
    // The item that stands for this group in its parent; null for the root.
    vyrGroup_item *own_item = nullptr;
    int32_t number = 0;
    vyrMatrix input_transform;
    vyrMatrix local_transform;
    vyrMatrix full_transform;
    // Group-to-world transform used by texture spaces.
    vyrMatrix texture_to_world;
    uint32_t flags = 0;
    // Only a group with contents is walked by the writers.
    uint8_t has_contents = 1;
    // Set: input_transform is the group's plain transform; clear: it is its
    // named "group_transform".
    uint8_t transform_mode = 0;
    std::vector<vyrAttribute> attributes;
    // Model-set thumbnail (image file bytes); empty when none.
    std::vector<uint8_t> thumbnail;

    // Appends a binary-chunk item that takes over `chunk` (see
    // vyr_group_add_item); id 0xFFFFFFFF asks for a fresh one.
    vyrGroup_item *add_binary_chunk(vyrScene *scene, vyrBinary_chunk *chunk, uint32_t id);

    // The group sits in its parent by input_transform, then local_transform
    // (the interactive placement the facade edits).
    void set_local_transform(const vyrMatrix &matrix) { local_transform = matrix; }
    void apply_local_transform(const vyrMatrix &matrix) { local_transform = local_transform * matrix; }
};

// An object or an instance placed in a group.
struct vyrObject {
    virtual ~vyrObject() = default;

    // The object an instance stands for; null for a plain object.
    virtual vyrObject *instance_source() { return nullptr; }
    // Interface request 2 answers the mesh interface (vyrMesh_interface).
    virtual void *query_interface(int request) { return nullptr; }
    // Centre of the object's bounds.
    virtual void get_center(float out[3]) const { out[0] = out[1] = out[2] = 0.f; }
    // Writes the object's geometry: 0 failure, 1 written and the object has
    // a transform of its own, 2 written without one.
    virtual int save(vyrScene_api *writer) { return 0; }

    vyrMaterial *material = nullptr;
    vyrGroup_item *first_animation = nullptr;
    vyrGroup *parent = nullptr;
    char *name = nullptr;
    uint32_t id = 0xFFFFFFFFu;
    uint32_t ref_count = 0;
    vyrObject_transform *transform = nullptr;
    uint32_t flags = 0;
    // The object's materials; when empty, `material` alone.
    std::vector<vyrMaterial *> materials;
    std::vector<vyrAttribute> attributes;
    // The two rounded-edge values (object info requests 114 and 115).
    float rounded_edges[2] = {0.f, 0.f};

    // Object info requests (vyrobjectinfo.h); 0 when not answered.
    virtual int64_t object_info(vyrRay *ray, int request, void *data);
    // Corners of the object's bounds placed by its own transform; false when
    // it has no geometry.
    virtual bool bounding_box(vyrVector &low, vyrVector &high);
    // An instance runs this before its deleted bit changes.
    virtual void invalidate() {}
    // The placement kept with the object (made when missing): the local
    // transform, and the object-to-world transform with its inverse.
    void set_local_transform(const vyrMatrix &matrix);
    void set_transform(const vyrMatrix &matrix);
    // Runs after a transform change.
    virtual void transform_update() {}
};

// Object flag bits.
enum : uint32_t {
    VYR_OBJECT_TRIMESH = 0x08,
    VYR_OBJECT_INSTANCE = 0x10,
    // Hidden and deleted objects are not rendered.
    VYR_OBJECT_HIDDEN = 0x4000,
    VYR_OBJECT_DELETED = 0x8000,
};

// Fills a caller's triangle mesh record.
struct vyrMesh_interface {
    virtual ~vyrMesh_interface() = default;
    virtual bool get_mesh(vyrTrimesh *mesh) = 0;
};

// An item made by a named installer: an animation in a group, or an extra
// attached to an object or a camera.
struct vyrAnimation {
    // The group item this animation moves.
    vyrGroup_item *target = nullptr;
    char *name = nullptr;
    // Name of the installer that made it (vyr_malloc memory).
    char *installer = nullptr;
    vyrParam_list parameters;
    // Evaluation mark of the facade's animation walks: 0 none, 1 in
    // progress, 2 done.
    uint8_t mark = 0;
};

// Set on an object's or instance's group item while the animation evaluator
// places it: it is then drawn by its placement's object_to_world.
enum : uint32_t {
    VYR_ITEM_FLAG_MOTION = 0x100,
};

// Material flag bits.
enum : uint32_t {
    VYR_MATERIAL_SUB = 0x800,
    VYR_MATERIAL_METER_SCALED = 0x1000,
};

struct vyrMaterial {
    vyrShader *shader = nullptr;
    char *name = nullptr;
    uint32_t id = 0xFFFFFFFFu;
    // Sub-materials of one multi-material share this key.
    uint64_t group_key = 0;
    // Ids of the related sub-materials; null when there are none.
    std::vector<uint32_t> *related = nullptr;
    uint32_t flags = 0;
    // The second (geometry) shader.
    vyrShader *geometry_shader = nullptr;
    // Preview image bytes; empty when none.
    std::vector<uint8_t> icon;
    // Newest first: the writers write them from the last to the first.
    std::vector<vyrAttribute> attributes;
};

// One parameter of a shader definition: where its value sits in a shader's
// value block.
struct vyrShader_parameter_def {
    const char *name = nullptr;
    int32_t type = VYR_TYPE_NONE;
    int32_t offset = 0;
    int32_t size = 0;
    // Nonzero when the parameter may carry a sub shader.
    int32_t link = 0;
    // Help text; holds markers such as "-tex-", "-color-", "-file-".
    const char *help = nullptr;
    // Initial components of numeric values.
    double defaults[4] = {0, 0, 0, 0};
};

// Answers shader-settings requests; see vyr_call_info_shader.
using vyrShader_info_fn = int64_t (*)(vyrRay *ray, vyrShader *shader, int request, void *data);

// Output type codes of a definition (the value a shader of it gives where
// it feeds a parameter): the parameter type codes, plus these.
enum : int32_t {
    VYR_OUTPUT_NONE = 0,
    // A texture mapping (feeds parameters of type VYR_TYPE_MAPPING_INPUT).
    VYR_OUTPUT_MAPPING = 0x15,
};

struct vyrShader_definition {
    const char *name = nullptr;
    // `parameter_count` entries; the catalogue's tables are also ended by
    // an entry of type VYR_TYPE_NONE after the last one.
    const vyrShader_parameter_def *parameters = nullptr;
    int32_t parameter_count = 0;
    // What a shader of the definition gives: VYR_TYPE_COLOR,
    // VYR_TYPE_COLOR_RGBA, VYR_TYPE_FLOAT, VYR_OUTPUT_MAPPING or none.
    int32_t output_type = VYR_OUTPUT_NONE;
    // Bytes of a shader's value block.
    int32_t value_size = 0;
    // What shaders of the definition answer requests with; null: nothing.
    vyrShader_info_fn info = nullptr;
};

// Settings handed to a shader through info requests (vyrshaderinfo.h) that
// have no parameter of their own.
struct vyrShader_info_state {
    std::string map_name;
    std::string second_text;
    int32_t ground_indirect = 0;
    // Environment: transforms, handles and the settings record handed over
    // through the info requests (see vyrshaderinfo.h).
    vyrMatrix environment_matrix;
    vyrMatrix base_matrix;
    bool has_base_matrix = false;
    vyrMatrix backplate;
    void *handle2 = nullptr;
    int32_t preview_mode = 0;
    uint8_t preview_ground = 0;
    bool clearing = false;
    unsigned char settings[208] = {};
    std::string settings_texts[2];
    // The environment image the tracer read last, kept until a settings
    // record asks for it again or names another image.
    struct Environment_image {
        std::string name;
        int32_t width = 0;
        int32_t height = 0;
        // Top row first; shared with the tracer's scenes, never changed.
        std::shared_ptr<const vyrFloat_buffer> rgb;
        // vyr_rtrt_map_mean of the pixels, summed when first asked for.
        vyrColor mean;
        bool mean_known = false;
        bool stale = true;
        uint64_t generation = 0;  // records that asked for the image again
        // Once the tracer has made its tables from the pixels they may go
        // back (rgb null), leaving their sample at the size thumbnails ask
        // for (vyr_environment_image_keep_sample); a conversion reads the
        // image again.
        bool given_back = false;
        std::shared_ptr<const vyrFloat_buffer> sample;
        int32_t sample_width = 0;
        int32_t sample_height = 0;
    };
    mutable Environment_image environment_image;
};

struct vyrShader {
    vyrShader_definition *definition = nullptr;
    char *name = nullptr;
    vyrShader_info_fn info = nullptr;
    // Value block laid out by the definition (vyr_malloc memory).
    void *values = nullptr;
    // Sub shader per parameter index (a texture on a colour); may be shorter
    // than the parameter count.
    std::vector<vyrShader *> subshaders;
    // The shader's attribute text (vyr_malloc memory) or null.
    char *attributes = nullptr;
    vyrShader_info_state info_state;
};

// The library's view of one triangle mesh; the arrays stay the library's.
struct vyrTrimesh {
    const float *positions = nullptr; // 3 floats per vertex
    const float *normals = nullptr;   // 3 floats per normal
    const float *uvs = nullptr;       // 2 floats per coordinate
    const float *colors = nullptr;    // the colour set: RGBA per vertex
    const uint32_t *indices = nullptr; // 3 per triangle
    uint32_t vertex_count = 0;
    uint32_t normal_count = 0;
    uint32_t uv_count = 0;
    uint32_t color_count = 0;
    uint32_t triangle_count = 0;

    bool has_normals() const { return normal_count > 0; }
    bool has_uv() const { return uv_count > 0; }
};

// Flag bits of a camera.
enum : uint32_t {
    VYR_CAMERA_SELECTED = 0x01,
    // The camera keeps its environment settings when others are used.
    VYR_CAMERA_ENV_LOCK = 0x10,
    VYR_CAMERA_FOV_HORIZONTAL = 0x1000,
    VYR_CAMERA_FOV_DIAGONAL = 0x2000,
    VYR_CAMERA_FOV_VERTICAL = 0x4000,
    VYR_CAMERA_FOV_FOCAL = 0x8000,
    VYR_CAMERA_FOV_FIXED = 0x10000,
};

struct vyrCamera {
    char *name = nullptr;
    // Camera-to-world placement.
    vyrMatrix transform;
    // Field of view and the edge angles of the frame, in degrees.
    float fov = 45.f;
    float v_a = 22.5f, v_b = 22.5f;
    float h_a = 22.5f, h_b = 22.5f;
    uint32_t flags = 0;
    uint8_t fov_flag = 0;
    // Placement local to the camera.
    vyrVector position;
    vyrVector direction{0, 0, -1};
    vyrVector up{0, 1, 0};
    vyrVector pivot;
    uint8_t has_pivot = 0;
    uint8_t orthographic = 0;
    // Orthographic window: left, right, bottom, top.
    float window[4] = {-1.f, 1.f, -1.f, 1.f};
    // Equal to the id of the camera's group item.
    uint32_t id = 0xFFFFFFFFu;
    // The working camera: the id of the camera it was last made from, whose
    // edits it takes; none otherwise.
    uint32_t source_id = 0xFFFFFFFFu;
    vyrShader *lens_shader = nullptr;
    vyrShader *environment_shader = nullptr;
    vyrShader *pixel_shader = nullptr;
    // Installer items attached to the camera (kind 1 items, chained by next).
    vyrGroup_item *first_item = nullptr;
    // Next camera of the scene's list.
    vyrCamera *next = nullptr;
    // A placement change still to be applied to the camera and its
    // animations (an import's re-base); identity when none.
    vyrMatrix extra_transform;
};

// The matrix that takes a camera's local position, direction, up and pivot
// to the world: its transform.
vyrMatrix vyr_camera_placement(const vyrCamera &camera);
// Camera-to-world of the camera's view (looking along -z, +y up).
vyrMatrix vyr_camera_view(const vyrCamera &camera);

// An opaque block of bytes tagged with a type id, held by an item of kind 9.
// The record and its data are vyr_malloc memory; the scene frees both.
struct vyrBinary_chunk {
    uint8_t *data = nullptr;
    uint32_t size = 0;
    int32_t type_id = 0;
};

// An item of kind 5: a material and a transform of its own.
struct vyrPlacement {
    char *name = nullptr;
    vyrMaterial *material = nullptr;
    vyrMatrix transform;
};

struct vyrImage {
    char *name = nullptr;
    int32_t ref_count = 0;
    // Pixels, when the image holds them: rows top first, `channels` (3, 4)
    // components per pixel of `component_type` (1: 8-bit unsigned, 3: 32-bit
    // float), tightly packed; empty otherwise.
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t component_type = 0;
    std::vector<uint8_t> pixels;
    // Held by vyr_image_lock; while above 0 the pixels stay as they are. A
    // release asked for meanwhile is carried out by the last unlock.
    int32_t lock_count = 0;
    bool release_pending = false;
};

struct vyrRay_context;

// A ray of the library's tracing interface. Rays handed out by new_ray
// belong to the thread's ray context (vyrraycontext.h).
struct vyrRay {
    // Nearest hit beyond min_dist and closer than dist in the scene's trace
    // world: fills dist, hit_object, hit_material, hit_pos, hit_normal (the
    // shading normal, turned to face the ray), geom_normal (outside by
    // winding, so its side tells entering from leaving) and the hit_local
    // fields. False (the ray
    // unchanged) when nothing is hit, the scene has no trace world, or the
    // ray is not a ray (no scene, a zero or non-finite direction or origin,
    // an empty or non-finite interval).
    bool intersect();
    // A continuation ray from the calling thread's ray context, starting at
    // this ray's hit with this ray's scene and flags, depth one more, and a
    // min_dist that steps off the surface. Type 0 is the only type. Reserves
    // 512 bytes of the context's ray mark; null (the mark unchanged) for
    // another type or when the context already has
    // vyrRay_context::kMaxRays out.
    vyrRay *new_ray(int type);
    // The primary ray of the scene's current camera through the image point
    // (x + dx, y + dy) in pixels of the scene options' resolution, (0, 0) at
    // the top left: origin and direction, no hit (dist kNoHit); min_dist
    // stays. False (the ray unchanged) without a scene or camera.
    bool make_primary_ray(int32_t x, int32_t y, double dx, double dy);
    // make_primary_ray, then intersect.
    bool intersect_primary(int32_t x, int32_t y, double dx, double dy);
    // One sample through the image point with the scene's current
    // illumination module: the colour into `out`, the coverage into the
    // ray's coverage field. False (black, coverage 0) without a module or
    // camera.
    bool trace_primary(vyrColor *out, int32_t x, int32_t y, double dx, double dy);
    // The library's lights have no surface a ray could meet: always false.
    bool intersect_light() { return false; }

    // A dist of this or more: no hit yet.
    static constexpr double kNoHit = 1e20;

    vyrVector origin;
    double dist = kNoHit;
    vyrVector direction;
    double min_dist = 0;
    vyrRay_context *context = nullptr;
    vyrScene *scene = nullptr;
    int32_t depth = 0;
    uint32_t flags = 0;
    uint32_t effective_flags = 0;
    uint32_t state_flags = 0;
    float coverage = 0.f;
    vyrObject *hit_object = nullptr;
    vyrMaterial *hit_material = nullptr;
    vyrVector hit_pos;
    vyrVector hit_normal;
    vyrVector geom_normal;
    // The hit in the hit object's own space (its mesh's coordinates): the
    // point and the shading normal as textures read them (not turned to
    // face the ray), and the mesh's texture coordinates ((0, 0) where it
    // has none).
    vyrVector hit_local;
    vyrVector hit_local_normal;
    double hit_uv[2] = {0, 0};
};

// Library-side scene options. The facade and its render modes write them
// between frames; render threads only read them while a frame renders.
struct vyrScene_options {
    // Scattering events a path may take in the real-time render, and the
    // same for the final render.
    int32_t trace_depth = 4;
    int32_t trace_depth_final = 4;
    int32_t indirect_depth = 1;
    uint32_t flags = 0;
    uint8_t gi = 0;
    uint8_t caustics = 0;
    uint8_t product_caustics = 0;
    uint8_t performance = 0;
    // Interior lighting model; the byte after it is its second switch.
    uint8_t interior = 0;
    uint8_t interior2 = 0;
    uint8_t product_v2 = 0;
    uint8_t interior_lighting = 0;
    uint8_t fast_update = 0;
    uint8_t ground_indirect = 0;
    uint8_t animation_ordering = 0;
    uint8_t motion_blur = 0;
    uint8_t nurbs = 0;
    uint8_t realtime_rgba = 0;
    uint8_t realtime_float = 0;
    uint8_t material_instance = 0;
    uint8_t interactive_setup = 0;
    uint8_t memory_debug = 0;
    uint8_t hierarchy_check = 0;
    // The pass the renderer is asked for and the step between samples.
    int32_t pass = 1;
    int32_t sample_step = 1;
    int32_t threads = 0;
    int32_t scene_value = 0;
    int32_t file_version = 0;
    int32_t width = 640;
    int32_t height = 480;
    float current_time = 0.f;
    float caustics_quality = 0.f;
    float update_threshold = 0.f;
    float meter_scale = 1.f;
    // Image scale, samples per pixel and the pixel filter with its width
    // (previews and final renders).
    float scale = 1.f;
    int32_t samples_per_pixel = 1;
    const char *pixel_filter = "box";
    float filter_width = 1.5f;
    // Background gain and gamma from the environment shader.
    float gain = 1.f;
    float gamma = 1.f;
    // The backplate takes the environment's brightness and gamma.
    bool adjust_backplate = false;
};

// Scene lookups.
vyrScene_options *vyr_scene_options(vyrScene *scene);
vyrObject *vyr_object_from_id(vyrScene *scene, uint32_t id);
vyrMaterial *vyr_material_get(vyrScene *scene, uint32_t id);
// The scene's materials in id order.
std::vector<vyrMaterial *> vyr_in_project_materials(vyrScene *scene);
// The scene's images in list order.
const std::vector<vyrImage *> &vyr_image_list(vyrScene *scene);
// Shader-settings request N for a shader; 0 when the shader does not answer.
int64_t vyr_call_info_shader(vyrRay *ray, vyrShader *shader, int request, void *data);
