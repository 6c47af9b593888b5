// Text forms of the engine's value types for output streams. Each form
// writes to the stream and returns it, so that calls chain.
//
// Forms that use a fixed format switch the stream to showpoint alone with a
// minimum precision for their duration and leave its flags, precision and
// width as they found them.
#pragma once

#include <cstdint>
#include <ios>
#include <ostream>

#include "rtapi/values/vyrids.h"
#include "rtapi/values/vyrvaluetypes.h"
#include "vyrrender/math/vyrmath.h"

struct vyrRay;

// Remembers a stream's flags, precision and width and puts them back when
// restored or destroyed, whichever comes first.
class vyr_stream_format_save {
public:
    explicit vyr_stream_format_save(std::ostream &s);
    vyr_stream_format_save(vyr_stream_format_save &&o) noexcept;
    vyr_stream_format_save(const vyr_stream_format_save &) = delete;
    vyr_stream_format_save &operator=(const vyr_stream_format_save &) = delete;
    vyr_stream_format_save &operator=(vyr_stream_format_save &&) = delete;
    ~vyr_stream_format_save() { restore(); }

    void restore();

private:
    std::ostream *m_stream;
    std::ios_base::fmtflags m_flags;
    std::streamsize m_precision;
    std::streamsize m_width;
};

// Puts the saved format back now; later restores do nothing.
inline void vyr_stream_format_restore(vyr_stream_format_save &g) { g.restore(); }

// flags = F, precision = max(current, N), width = precision + 4.
[[nodiscard]] vyr_stream_format_save vyr_stream_format_set(std::ostream &s, std::ios_base::fmtflags flags,
                                                           std::streamsize min_precision);
// Flags unchanged, precision = max(current, N), width = precision + 2.
[[nodiscard]] vyr_stream_format_save vyr_stream_format_set_precision(std::ostream &s,
                                                                     std::streamsize min_precision);

// Colours.
std::ostream &vyr_print_rgb(std::ostream &s, const vyrColor &c);
std::ostream &vyr_print_rgba(std::ostream &s, const vyrColor_rgba &c);
std::ostream &vyr_print_hsv(std::ostream &s, const vyrFloat3 &hsv);
std::ostream &vyr_print_ucrgba(std::ostream &s, const vyrBytes4 &c);
std::ostream &vyr_print_rgbe(std::ostream &s, const vyrBytes4 &c);

// Vectors and tuples.
std::ostream &vyr_print_vector(std::ostream &s, const vyrVector &v);
std::ostream &vyr_print_point(std::ostream &s, const vyrVectorf &v);
std::ostream &vyr_print_vec2d(std::ostream &s, const vyrDouble2 &v);
std::ostream &vyr_print_vec2f(std::ostream &s, const vyrFloat2 &v);
std::ostream &vyr_print_vec4d(std::ostream &s, const vyrDouble4 &v);
std::ostream &vyr_print_vec4f(std::ostream &s, const vyrFloat4 &v);
std::ostream &vyr_print_quaternion(std::ostream &s, const vyrQuaternion &q);
std::ostream &vyr_print_int4(std::ostream &s, const vyrInt4 &v);
std::ostream &vyr_print_float4(std::ostream &s, const vyrFloat4 &v);
std::ostream &vyr_print_double2(std::ostream &s, const vyrDouble2 &v);
std::ostream &vyr_print_mask4(std::ostream &s, const vyrMask4 &m);
std::ostream &vyr_print_rect(std::ostream &s, const vyrRect &r);

std::ostream &vyr_print_ray(std::ostream &s, const vyrRay &ray);

// Identifiers, unsigned (none is 4294967295).
std::ostream &vyr_print_group_item_id(std::ostream &s, vyr::GroupItemId id);
std::ostream &vyr_print_image_style_id(std::ostream &s, vyr::ImageStyleId id);
std::ostream &vyr_print_material_id(std::ostream &s, vyr::MaterialId id);
std::ostream &vyr_print_object_id(std::ostream &s, vyr::ObjectId id);

std::ostream &vyr_print_variant(std::ostream &s, const vyrVariant &v);
// Texture mapping kinds 0..6 by name; other kinds write nothing.
std::ostream &vyr_print_mapping_kind(std::ostream &s, int32_t kind);
// Angles in degrees.
std::ostream &vyr_print_camera_angles(std::ostream &s, const vyrCamera_angles &a);
// Four lines, line i holding column i (elements i, i + 4, i + 8, i + 12).
std::ostream &vyr_print_matrix(std::ostream &s, const vyrMatrix &m);
