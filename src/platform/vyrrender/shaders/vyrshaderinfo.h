// Request numbers of vyr_call_info_shader, the library's protocol between
// callers and shaders. A shader that does not know a request answers 0.
#pragma once

#include <cstddef>

#include "vyrrender/scene/vyrscene.h"

enum vyrShader_info : int {
    // Surface: the diffuse colour at the ray's hit into a vyrColor.
    VYR_INFO_DIFFUSE_EVAL = 0,
    // Surface: the 1-based layer of the material's label stack that covers
    // the ray's hit, the top one, as the answer and into an int32 when data
    // is given; 0 where none does.
    VYR_INFO_LABEL_LAYER = 8,
    // Surface: transmission colour into the record's colour (three floats at
    // byte 44); nonzero when the surface transmits.
    VYR_INFO_TRANSMISSION = 4,
    // Texture: where its own 2D placement puts the ray's hit, into a
    // vyrTexture_place; 0 for a shader without one or a ray without a hit.
    VYR_INFO_TEXTURE_PLACE = 6,
    // Environment: radiance along the ray's direction into a vyrColor.
    VYR_INFO_ENV_COLOR = 11,
    // Environment: map file name (const char *) and second environment text.
    VYR_INFO_ENV_MAP_NAME = 704,
    VYR_INFO_ENV_TEXT2 = 713,
    // Environment: scene resolution changed (data: the scene).
    VYR_INFO_RESOLUTION = 715,
    // Environment: prepare anew after an update (no data).
    VYR_INFO_ENV_UPDATE = 706,
    // Environment: the environment values (four floats) after a gamma change.
    VYR_INFO_ENV_GAMMA = 723,
    // Environment: take up changed settings (no data).
    VYR_INFO_ENV_REFRESH = 745,
    // Environment: the backplate follows the session's environment settings.
    VYR_INFO_BACKPLATE = 752,
    // Environment: mean colour into three floats.
    VYR_INFO_ENV_MEAN = 719,
    // Environment: settings were copied in; the session's environment values
    // (four floats) are handed over.
    VYR_INFO_ENV_COPIED = 750,
    VYR_INFO_ENV_VALUES = 751,
    // Surface: number of texture file names (int64 answer), then the names
    // into an array of that many const char * (null entries allowed).
    VYR_INFO_TEXTURE_COUNT = 4097,
    VYR_INFO_TEXTURE_NAMES = 4098,
    // Surface: nonzero when the shader must also be the material's secondary.
    VYR_INFO_SECONDARY = 4099,
    // Surface: nonzero when a change of it needs more than a new frame.
    VYR_INFO_CHANGED = 4105,
    // Surface: a pick hit this surface; nonzero when the ray goes on.
    VYR_INFO_RESOLVE_HIT = 4107,
    // Surface: nonzero when rays pass through it (cut away).
    VYR_INFO_PASS_THROUGH = 4103,
    // Environment: nonzero when it suits real-time rendering.
    VYR_INFO_REALTIME = 4108,
    // Lens: its settings into / from a vyrLens_settings; nonzero when the
    // lens has them (depth of field).
    VYR_INFO_LENS_GET = 4109,
    VYR_INFO_LENS_SET = 4110,
    // Environment: copying settings in: the image handle (8195) and the
    // second handle (8196) taken over, the copy begins (8197), the second
    // handle given out (8199, as 8198 gives the image).
    VYR_INFO_ENV_TAKE_IMAGE = 8195,
    VYR_INFO_ENV_TAKE_IMAGE2 = 8196,
    VYR_INFO_ENV_COPY_BEGIN = 8197,
    VYR_INFO_ENV_IMAGE2 = 8199,
    // Environment: the image it shows (vyrImage **); nonzero when one.
    VYR_INFO_ENV_IMAGE = 8198,
    // Environment: background gamma and gain into a float.
    VYR_INFO_GAMMA = 8200,
    VYR_INFO_GAIN = 8201,
    // Environment: set-up done (data: int32 0).
    VYR_INFO_SETUP = 8210,
    // Environment: ground indirect illumination on or off (int32).
    VYR_INFO_GROUND_INDIRECT = 8211,
};

// What VYR_INFO_TEXTURE_PLACE answers, 80 bytes.
struct vyrTexture_place {
    // The hit in the hit object's own space, and the shading normal there.
    double local_point[3];
    double local_normal[3];
    // The mesh's texture coordinates.
    float mesh_uv[2];
    // Where in the image the hit shows: the texture coordinates after the
    // placement's shift, turn, scale and repeat.
    float texel[2];
    // The placement's own coordinates, before its shift and in its units:
    // a current mapping shifted by them shows the image's middle at the
    // hit, a legacy one (counting from the image's corner) shifted by them
    // less 0.5. A legacy cylinder counts u from its current shift.
    float coordinates[2];
    // What the coordinates come from (vyr::pt::Projection: 0 planar, 1 box,
    // 2 cylinder, 3 sphere, 4 the mesh's, 5 the camera's frame).
    int32_t projection;
    // 1 where the placement reaches the hit (it clips nothing there and
    // shows on that side).
    int32_t inside;
};
static_assert(sizeof(vyrTexture_place) == 80 && offsetof(vyrTexture_place, coordinates) == 64,
              "the texture place record keeps its layout");

// Byte offset of the colour (three floats) in the record of
// VYR_INFO_TRANSMISSION.
constexpr size_t kVyrTransmissionColorOffset = 44;

// The answers of a built-in shader definition ("rtrt_surface",
// "rtrt_environment"); null for any other name.
vyrShader_info_fn vyr_builtin_shader_info(const char *definition);
// The answers of "rtrt_environment" and of "rtrt_surface".
int64_t vyr_environment_info(vyrRay *ray, vyrShader *shader, int request, void *data);
int64_t vyr_surface_info(vyrRay *ray, vyrShader *shader, int request, void *data);

// The settings of a depth-of-field lens (VYR_INFO_LENS_GET / _SET), 24 bytes.
struct vyrLens_settings {
    float fstop = 0.f;
    float focus_distance = 0.f;
    // Millimetres.
    float focal_length = 0.f;
    int32_t applied = 0;
    int32_t meter_scale = 0;
    uint8_t enabled = 0;
    uint8_t padding[3] = {};
};
static_assert(sizeof(vyrLens_settings) == 24, "lens settings keep their layout");

// The settings of the panorama lens "lens_panorama_map" (VYR_INFO_LENS_GET /
// _SET), 20 bytes at the start of the request's block.
enum vyrPanorama_type : int32_t {
    VYR_PANORAMA_SPHERICAL = 0,
    VYR_PANORAMA_CUBE = 1,
    VYR_PANORAMA_STEREO_PERSPECTIVE = 2,
};
struct vyrPanorama_settings {
    // Distance between the eyes of a stereo pair, millimetres.
    float eye_separation = 65.f;
    uint32_t stereo = 0;
    int32_t type = VYR_PANORAMA_SPHERICAL;
    // Nonzero: the stereo pair side by side (left eye left), zero: one
    // above the other (left eye on top).
    int32_t side_by_side = 1;
    // Latitude, radians, beyond which the eye separation of a stereo
    // panorama fades out towards the poles.
    float pole_fade = 1.0471976f;
};
static_assert(sizeof(vyrPanorama_settings) == 20, "panorama settings keep their layout");

// Environment settings requests. Switches are 8-bit unless noted; a set
// request answers 1 once stored.
enum vyrShader_info_environment : int {
    VYR_INFO_ENV_VISIBLE = 705,
    VYR_INFO_GROUND_SHADOWS = 707,
    // Preview renders: ground off (8-bit) and the preview mode (int32).
    VYR_INFO_PREVIEW_GROUND = 708,
    VYR_INFO_GROUND_FORMAT = 709,
    VYR_INFO_DETAILED_SHADOWS = 710,
    // Three floats.
    VYR_INFO_FADED_COLOR = 711,
    VYR_INFO_GROUND_REFLECTION = 712,
    // Float; scales the radiance.
    VYR_INFO_BRIGHTNESS = 714,
    // Backplate transform: set from a vyrMatrix *; the get answers the
    // shader's own const vyrMatrix * as its result.
    VYR_INFO_BACKPLATE_SET = 717,
    VYR_INFO_BACKPLATE_GET = 718,
    // Environment transform (vyrMatrix *): the fast form for dragging, the
    // full one, and back to identity (no data).
    VYR_INFO_ENV_MATRIX_FAST = 720,
    VYR_INFO_ENV_MATRIX = 721,
    VYR_INFO_ENV_MATRIX_RESET = 729,
    VYR_INFO_BACKGROUND_VISIBLE = 722,
    // Floats.
    VYR_INFO_SHADOW_QUALITY = 724,
    VYR_INFO_PREVIEW_MODE = 725,
    // A record whose first float is the radius.
    VYR_INFO_RADIUS = 727,
    // int32.
    VYR_INFO_AO_SHADOWS = 732,
    // Float.
    VYR_INFO_GROUND_SIZE = 733,
    // Read the map again (no data).
    VYR_INFO_ENV_RELOAD = 735,
    VYR_INFO_SHADOW_COLOR = 738,
    // A model clear begins (int32 * with 1) or ends (null).
    VYR_INFO_MODEL_CLEAR = 740,
    VYR_INFO_TEXTURES_CHANGED = 744,
    // Float: height of the environment's centre over the ground.
    VYR_INFO_ENV_OFFSET = 8212,
    // Fills a vyrEnvironment_report.
    VYR_INFO_ENV_REPORT = 8213,
    // Fills a settings record (kVyrEnvSettingsSize bytes); VYR_INFO_BACKPLATE
    // applies one.
    VYR_INFO_ENV_SETTINGS = 8214,
};

// What VYR_INFO_ENV_REPORT tells about an environment.
struct vyrEnvironment_report {
    uint8_t environment_visible = 1;
    uint8_t background_visible = 1;
    uint8_t ground_format = 1;
    uint8_t ground_reflection = 0;
    uint8_t ground_shadows = 1;
    uint8_t ao_shadows = 0;
    uint8_t detailed_shadows = 1;
    uint8_t has_base_matrix = 0;
    vyrColor faded_color{1.f, 1.f, 1.f};
    vyrColor shadow_color;
    float gamma = 1.f;
    float brightness = 1.f;
    float radius = 0.f;
    float shadow_quality = 1.f;
    float ground_size = 0.f;
    vyrMatrix base_matrix;
    vyrMatrix matrix;
};

// The environment settings record: its size and the parts callers use.
constexpr size_t kVyrEnvSettingsSize = 208;
constexpr size_t kVyrEnvSettingsTransform = 0;     // 16 doubles
constexpr size_t kVyrEnvSettingsShadowColor = 144; // 3 floats
constexpr size_t kVyrEnvSettingsBackgroundColor = 156; // 3 floats
constexpr size_t kVyrEnvSettingsMapSize = 168;     // float
constexpr size_t kVyrEnvSettingsGroundSize = 172;  // float
constexpr size_t kVyrEnvSettingsHeight = 184;      // float
constexpr size_t kVyrEnvSettingsBackgroundMode = 188; // int32: 0 map, 1 colour, 2 backplate
constexpr size_t kVyrEnvSettingsBackplateChanged = 192;
constexpr size_t kVyrEnvSettingsFlatten = 195;
constexpr size_t kVyrEnvSettingsGroundReflection = 196;
constexpr size_t kVyrEnvSettingsGroundShadows = 197;
constexpr size_t kVyrEnvSettingsOcclusionShadows = 198;
constexpr size_t kVyrEnvSettingsText1 = 128;   // char *
constexpr size_t kVyrEnvSettingsText2 = 136;   // char *
constexpr size_t kVyrEnvSettingsExposure1 = 176; // float
constexpr size_t kVyrEnvSettingsExposure2 = 180; // float
constexpr size_t kVyrEnvSettingsImageChanged = 193;
constexpr size_t kVyrEnvSettingsAdjustBackplate = 194;
constexpr size_t kVyrEnvSettingsRefresh = 199;
constexpr size_t kVyrEnvSettingsReset = 200;
