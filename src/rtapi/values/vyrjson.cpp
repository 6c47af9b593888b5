/*
 * Builds JSON values from the render library's vectors, colours, masks, matrices and rays. Each
 * converter first completes a new value and then hands it to assign, which swaps it into the
 * caller's variable. Single-precision components pass through number on the way.
 */
#include "rtapi/values/vyrjson.h"

#include <utility>

#include "vyrrender/scene/vyrscene.h"

using nlohmann::json;

namespace {

// Widened, never printed and re-read: the JSON number holds the float exactly.
json number(float f)
{
    return json(double(f));
}

// The swap leaves the old content in the by-value parameter, which frees it on return. As the new
// value is complete by then, an exception while building it leaves the target unchanged.
void assign(json &target, json value)
{
    target.swap(value);
}

json vectorJson(const vyrVector &v)
{
    return json::array({v.x, v.y, v.z});
}

} // namespace

void vyr_json_from_floats3(json &j, const vyrVectorf &v)
{
    assign(j, json::array({number(v.x), number(v.y), number(v.z)}));
}

void vyr_json_from_floats3(json &j, const vyrColor &c)
{
    assign(j, json::array({number(c.r), number(c.g), number(c.b)}));
}

void vyr_json_from_vector(json &j, const vyrVector &v)
{
    assign(j, vectorJson(v));
}

void vyr_json_from_floats2(json &j, const vyrFloat2 &v)
{
    assign(j, json::array({number(v[0]), number(v[1])}));
}

void vyr_json_from_ints4(json &j, const vyrInt4 &v)
{
    assign(j, json::array({v[0], v[1], v[2], v[3]}));
}

void vyr_json_from_floats4(json &j, const vyrFloat4 &v)
{
    assign(j, json::array({number(v[0]), number(v[1]), number(v[2]), number(v[3])}));
}

void vyr_json_from_mask4(json &j, const vyrMask4 &m)
{
    assign(j, json::array({vyr_mask_lane(m, 0), vyr_mask_lane(m, 1), vyr_mask_lane(m, 2),
                           vyr_mask_lane(m, 3)}));
}

void vyr_json_from_spectrum(json &j, const vyr::MultiLayerSpectrum &s)
{
    // Starts as an array so that a spectrum without values gives [] and not null.
    json a = json::array();
    for (float v : s)
        a.push_back(number(v));
    assign(j, std::move(a));
}

void vyr_json_from_matrix(json &j, const vyrMatrix &m)
{
    if (m.is_identity()) {
        assign(j, json(nullptr));
        return;
    }
    json columns = json::array();
    // Gathers every fourth element: i = 1 takes m[1], m[5], m[9] and m[13].
    for (int i = 0; i < 4; ++i)
        columns.push_back(json::array({m[i], m[4 + i], m[8 + i], m[12 + i]}));
    assign(j, std::move(columns));
}

void vyr_json_from_ray(json &j, const vyrRay &ray)
{
    // nlohmann::json sorts object keys by name, so the order of these assignments does not show in
    // the output; "direction" comes first.
    json o = json::object();
    o["origin"] = vectorJson(ray.origin);
    o["direction"] = vectorJson(ray.direction);
    o["min_dist"] = ray.min_dist;
    o["dist"] = ray.dist;
    o["hit_pos"] = vectorJson(ray.hit_pos);
    o["hit_normal"] = vectorJson(ray.hit_normal);
    o["geom_normal"] = vectorJson(ray.geom_normal);
    assign(j, std::move(o));
}
