// JSON forms of the render library's small value types and of a traced
// ray. Each converter replaces what the JSON value held.
#pragma once

#include <nlohmann/json.hpp>

#include "vyrrender/optics/vyrmultilayerspectrum.h"
#include "rtapi/values/vyrvaluetypes.h"
#include "vyrrender/math/vyrmath.h"

struct vyrRay;

// [a, b, c]; floats are stored widened, not rounded to their decimal form.
void vyr_json_from_floats3(nlohmann::json &j, const vyrVectorf &v);
void vyr_json_from_floats3(nlohmann::json &j, const vyrColor &c);
void vyr_json_from_vector(nlohmann::json &j, const vyrVector &v);
void vyr_json_from_floats2(nlohmann::json &j, const vyrFloat2 &v);
void vyr_json_from_ints4(nlohmann::json &j, const vyrInt4 &v);
void vyr_json_from_floats4(nlohmann::json &j, const vyrFloat4 &v);
// [b0, b1, b2, b3], true for a lane with its sign bit set.
void vyr_json_from_mask4(nlohmann::json &j, const vyrMask4 &m);
void vyr_json_from_spectrum(nlohmann::json &j, const vyr::MultiLayerSpectrum &s);
// null for the identity, else the four columns.
void vyr_json_from_matrix(nlohmann::json &j, const vyrMatrix &m);
// "origin", "direction", "min_dist", "dist", "hit_pos", "hit_normal",
// "geom_normal".
void vyr_json_from_ray(nlohmann::json &j, const vyrRay &ray);
