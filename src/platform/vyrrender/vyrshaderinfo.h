// Request numbers of vyr_call_info_shader, the library's protocol between
// callers and shaders. A shader that does not know a request answers 0.
#pragma once

#include <cstddef>

#include "vyrrender/vyrscene.h"

enum vyrShader_info : int {
    // Surface: the diffuse colour at the ray's hit into a vyrColor.
    VYR_INFO_DIFFUSE_EVAL = 0,
    // Surface: transmission colour into the record's colour (three floats at
    // byte 44); nonzero when the surface transmits.
    VYR_INFO_TRANSMISSION = 4,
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
    // Surface: nonzero when rays pass through it (cut away).
    VYR_INFO_PASS_THROUGH = 4103,
    // Environment: nonzero when it suits real-time rendering.
    VYR_INFO_REALTIME = 4108,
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

// Byte offset of the colour (three floats) in the record of
// VYR_INFO_TRANSMISSION.
constexpr size_t kVyrTransmissionColorOffset = 44;

// The answers of a built-in shader definition ("rtrt_surface",
// "rtrt_environment"); null for any other name.
vyrShader_info_fn vyr_builtin_shader_info(const char *definition);
// The answers of "rtrt_environment" and of "rtrt_surface".
int64_t vyr_environment_info(vyrRay *ray, vyrShader *shader, int request, void *data);
int64_t vyr_surface_info(vyrRay *ray, vyrShader *shader, int request, void *data);
