// The render library's scene records: groups and their item lists, objects
// and instances, animations, materials, shaders, images and rays.
//
// These are plain records that the facade and the helpers read and link
// directly; the scene owns them. Names of fields follow their meaning, not
// any byte layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyrrender/vyrmath.h"
#include "vyrrender/vyrrender.h"

struct vyrGroup;
struct vyrGroup_item;
struct vyrMaterial;
struct vyrShader;
struct vyrTrimesh;

// Kinds of group items.
enum vyrGroupItemKind : int32_t {
    VYR_ITEM_OBJECT = 0,
    VYR_ITEM_ANIMATION = 1,
    VYR_ITEM_INSTANCE = 2,
    VYR_ITEM_OLD_ACCELERATION = 3,
    VYR_ITEM_GROUP = 4,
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

// Transform record of a placed object.
struct vyrObject_transform {
    vyrMatrix world_to_object;
    vyrMatrix object_to_world;
    vyrMatrix local_transform;
};

struct vyrGroup_item {
    vyrGroup_item *next = nullptr;
    // The thing the item stands for: vyrObject (kinds 0, 2), vyrAnimation (1),
    // vyrGroup (4), camera (6), binary chunk (9).
    void *ref = nullptr;
    uint32_t id = 0xFFFFFFFFu;
    int32_t kind = VYR_ITEM_OBJECT;
    uint32_t flags = 0;
    vyrGroup *parent = nullptr;
    // Centre of the item's bounds in its group's space.
    vyrVector local_center;

    vyrVector get_local_center() const { return local_center; }
};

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

    vyrMaterial *material = nullptr;
    vyrGroup_item *first_animation = nullptr;
    vyrGroup *parent = nullptr;
    char *name = nullptr;
    uint32_t id = 0xFFFFFFFFu;
    uint32_t ref_count = 0;
    vyrObject_transform *transform = nullptr;
};

// Fills a caller's triangle mesh record.
struct vyrMesh_interface {
    virtual ~vyrMesh_interface() = default;
    virtual bool get_mesh(vyrTrimesh *mesh) = 0;
};

struct vyrAnimation {
    // The group item this animation moves.
    vyrGroup_item *target = nullptr;
    char *name = nullptr;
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
};

struct vyrShader_definition {
    const char *name = nullptr;
};

// Answers shader-settings requests; see vyr_call_info_shader.
using vyrShader_info_fn = int64_t (*)(vyrRay *ray, vyrShader *shader, int request, void *data);

struct vyrShader {
    vyrShader_definition *definition = nullptr;
    char *name = nullptr;
    vyrShader_info_fn info = nullptr;
};

// The library's view of one triangle mesh; the arrays stay the library's.
struct vyrTrimesh {
    const float *positions = nullptr; // 3 floats per vertex
    const float *normals = nullptr;   // 3 floats per normal
    const float *uvs = nullptr;       // 2 floats per coordinate
    const uint32_t *indices = nullptr; // 3 per triangle
    uint32_t vertex_count = 0;
    uint32_t normal_count = 0;
    uint32_t uv_count = 0;
    uint32_t triangle_count = 0;

    bool has_normals() const { return normal_count > 0; }
    bool has_uv() const { return uv_count > 0; }
};

// Lens flag bits of a camera.
enum : uint32_t {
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
};

struct vyrImage {
    char *name = nullptr;
    int32_t ref_count = 0;
};

struct vyrRay_context;

struct vyrRay {
    vyrVector origin;
    double dist = 1e20;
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
};

// Library-side scene options.
struct vyrScene_options {
    float meter_scale = 1.f;
};

// Scene lookups.
vyrScene_options *vyr_scene_options(vyrScene *scene);
vyrObject *vyr_object_from_id(vyrScene *scene, uint32_t id);
vyrMaterial *vyr_material_get(vyrScene *scene, uint32_t id);
// The scene's images in list order.
const std::vector<vyrImage *> &vyr_image_list(vyrScene *scene);
// Shader-settings request N for a shader; 0 when the shader does not answer.
int64_t vyr_call_info_shader(vyrRay *ray, vyrShader *shader, int request, void *data);
