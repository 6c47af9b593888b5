/*
 * Writes colours, vectors, ids, tagged values, rays and matrices as text on an output stream. Many
 * forms go through printList, which puts a comma and a space between items. It is wrapped either
 * by printFixed, which first switches the stream's format, or by printBracketed and similar
 * helpers, which keep the caller's format. Where the format is switched, a vyr_stream_format_save
 * guard holds the old one and puts it back as the function returns. Composite forms such as the
 * ray call the simpler ones on the same stream.
 */
#include "rtapi/values/vyrprint.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iterator>

#include "vyrrender/scene/vyrscene.h"

vyr_stream_format_save::vyr_stream_format_save(std::ostream &s)
    : m_stream(&s), m_flags(s.flags()), m_precision(s.precision()), m_width(s.width())
{
}

vyr_stream_format_save::vyr_stream_format_save(vyr_stream_format_save &&o) noexcept
    : m_stream(o.m_stream), m_flags(o.m_flags), m_precision(o.m_precision), m_width(o.m_width)
{
    // Leaves the source without a stream, so its destructor restores nothing. Otherwise moving a
    // guard out of the function that made it would put the old format back at once.
    o.m_stream = nullptr;
}

// Clearing m_stream at the end makes the restore happen once, however often it is called. The
// stream must outlive a guard that is still active.
void vyr_stream_format_save::restore()
{
    if (!m_stream)
        return;
    m_stream->flags(m_flags);
    m_stream->precision(m_precision);
    m_stream->width(m_width);
    m_stream = nullptr;
}

vyr_stream_format_save vyr_stream_format_set(std::ostream &s, std::ios_base::fmtflags flags,
                                             std::streamsize min_precision)
{
    vyr_stream_format_save guard(s);
    // Replaces the whole flag set, so a caller's hex, fixed or left setting does not reach the
    // form.
    s.flags(flags);
    s.precision(std::max(s.precision(), min_precision));
    // Standard inserters reset the width to 0 after use, so this pads only the next item. With the
    // default precision of 6 and a minimum of 7, precision becomes 7 and width 11.
    s.width(s.precision() + 4);
    return guard;
}

vyr_stream_format_save vyr_stream_format_set_precision(std::ostream &s, std::streamsize min_precision)
{
    vyr_stream_format_save guard(s);
    s.precision(std::max(s.precision(), min_precision));
    s.width(s.precision() + 2);
    return guard;
}

namespace {

// Starts a fixed-format form: showpoint alone, precision at least N.
vyr_stream_format_save fixedFormat(std::ostream &s, std::streamsize n)
{
    // Without the fixed flag, precision counts significant digits, and showpoint keeps the
    // trailing zeros: 0.5 at precision 6 prints as 0.500000.
    return vyr_stream_format_set(s, std::ios_base::showpoint, n);
}

// Writes the values separated by ", ".
template <class It>
std::ostream &printList(std::ostream &s, It first, It last)
{
    for (It it = first; it != last; ++it) {
        if (it != first)
            s << ", ";
        s << *it;
    }
    return s;
}

// Accepts built-in arrays as well as std::array, since std::begin and std::end work on both.
template <class Container>
std::ostream &printList(std::ostream &s, const Container &c)
{
    return printList(s, std::begin(c), std::end(c));
}

// A fixed-format list with an optional opening word and closing text.
template <class Container>
std::ostream &printFixed(std::ostream &s, std::streamsize n, const char *open, const Container &c,
                         const char *close)
{
    // Has to stay in scope until the last item is written. The width it sets goes to the opening
    // word, or to the first value when open is null.
    vyr_stream_format_save guard = fixedFormat(s, n);
    if (open)
        s << open;
    printList(s, c);
    if (close)
        s << close;
    return s;
}

template <class Container>
std::ostream &printBracketed(std::ostream &s, const Container &c)
{
    s << '[';
    printList(s, c);
    return s << ']';
}

std::ostream &printBytes(std::ostream &s, const char *open, const vyrBytes4 &b)
{
    // Widened because a stream writes uint8_t as a character: byte 65 would come out as A.
    const unsigned v[4] = {b[0], b[1], b[2], b[3]};
    s << open;
    printList(s, v);
    return s << ')';
}

template <class Tag>
std::ostream &printId(std::ostream &s, const char *open, vyr::Id<Tag> id)
{
    // The cast fixes the printed form as unsigned 32-bit, so an id value of -1 shows as
    // 4294967295.
    return s << open << uint32_t(id.value) << ')';
}

// Indexed by mapping kind, so the order matters: kind 5 prints Camera. The array's size is also
// the upper limit checked in vyr_print_mapping_kind.
constexpr const char *kMappingKindNames[] = {
    "Planar", "Box", "Cylinder", "Spherical", "Uv", "Camera", "Uv shader",
};

// 180 / pi: 1.5707963 radians print as about 90.
constexpr double kRadToDeg = 57.29577951308232;

} // namespace

std::ostream &vyr_print_rgb(std::ostream &s, const vyrColor &c)
{
    // Gathers the fields into an array that printList can walk. The minimum of 5 leaves a stream
    // at the default precision of 6 unchanged.
    const float v[3] = {c.r, c.g, c.b};
    return printFixed(s, 5, "RGB(", v, ")");
}

std::ostream &vyr_print_rgba(std::ostream &s, const vyrColor_rgba &c)
{
    const float v[4] = {c.r, c.g, c.b, c.a};
    return printFixed(s, 5, "RGBA(", v, ")");
}

// Sets no format of its own, unlike the RGB forms, so the three values follow the stream's current
// flags and precision.
std::ostream &vyr_print_hsv(std::ostream &s, const vyrFloat3 &hsv)
{
    s << "HSV(";
    printList(s, hsv);
    return s << ')';
}

std::ostream &vyr_print_ucrgba(std::ostream &s, const vyrBytes4 &c)
{
    return printBytes(s, "ucrgba(", c);
}

std::ostream &vyr_print_rgbe(std::ostream &s, const vyrBytes4 &c)
{
    return printBytes(s, "RGBE(", c);
}

std::ostream &vyr_print_vector(std::ostream &s, const vyrVector &v)
{
    const double e[3] = {v.x, v.y, v.z};
    return printFixed(s, 7, nullptr, e, nullptr);
}

std::ostream &vyr_print_point(std::ostream &s, const vyrVectorf &v)
{
    const float e[3] = {v.x, v.y, v.z};
    return printFixed(s, 7, nullptr, e, nullptr);
}

std::ostream &vyr_print_vec2d(std::ostream &s, const vyrDouble2 &v)
{
    return printFixed(s, 7, nullptr, v, nullptr);
}

std::ostream &vyr_print_vec2f(std::ostream &s, const vyrFloat2 &v)
{
    return printFixed(s, 7, nullptr, v, nullptr);
}

std::ostream &vyr_print_vec4d(std::ostream &s, const vyrDouble4 &v)
{
    return printFixed(s, 7, nullptr, v, nullptr);
}

std::ostream &vyr_print_vec4f(std::ostream &s, const vyrFloat4 &v)
{
    return printFixed(s, 7, nullptr, v, nullptr);
}

std::ostream &vyr_print_quaternion(std::ostream &s, const vyrQuaternion &q)
{
    vyr_stream_format_save guard = fixedFormat(s, 7);
    return s << q.w << q.x << 'i' << q.y << 'j' << q.z << 'k';
}

std::ostream &vyr_print_int4(std::ostream &s, const vyrInt4 &v)
{
    return printBracketed(s, v);
}

// Takes the same type as vyr_print_vec4f but adds brackets and keeps the stream's current format
// instead of switching it.
std::ostream &vyr_print_float4(std::ostream &s, const vyrFloat4 &v)
{
    return printBracketed(s, v);
}

std::ostream &vyr_print_double2(std::ostream &s, const vyrDouble2 &v)
{
    return printBracketed(s, v);
}

std::ostream &vyr_print_mask4(std::ostream &s, const vyrMask4 &m)
{
    // Letters rather than bools, so the result does not depend on boolalpha. Lanes 0x80000000, 1,
    // 0 and 0xFFFFFFFF print as [T, F, F, T].
    const char lanes[4] = {vyr_mask_lane(m, 0) ? 'T' : 'F', vyr_mask_lane(m, 1) ? 'T' : 'F',
                           vyr_mask_lane(m, 2) ? 'T' : 'F', vyr_mask_lane(m, 3) ? 'T' : 'F'};
    return printBracketed(s, lanes);
}

// The outward bracket marks the excluded upper bound: a 640 by 480 rectangle at the origin prints
// as [0, 640[ x [0, 480[.
std::ostream &vyr_print_rect(std::ostream &s, const vyrRect &r)
{
    return s << '[' << r.x0 << ", " << r.x1 << "[ x [" << r.y0 << ", " << r.y1 << '[';
}

std::ostream &vyr_print_ray(std::ostream &s, const vyrRay &ray)
{
    s << "vyrRay(o = ";
    // Each vector call restores the format before it returns, so the labels and the two distances
    // below are written in the caller's own format.
    vyr_print_vector(s, ray.origin) << ", d = ";
    vyr_print_vector(s, ray.direction);
    return s << ", min = " << ray.min_dist << ", dist = " << ray.dist << ')';
}

std::ostream &vyr_print_group_item_id(std::ostream &s, vyr::GroupItemId id)
{
    return printId(s, "vyr::GroupItemId(", id);
}

std::ostream &vyr_print_image_style_id(std::ostream &s, vyr::ImageStyleId id)
{
    return printId(s, "vyr::ImageStyleId(", id);
}

std::ostream &vyr_print_material_id(std::ostream &s, vyr::MaterialId id)
{
    return printId(s, "vyr::MaterialId(", id);
}

std::ostream &vyr_print_object_id(std::ostream &s, vyr::ObjectId id)
{
    return printId(s, "vyr::ObjectId(", id);
}

// Reads only the field that the type code selects. A matrix has no field in the record, so just
// its name is written, and an unknown code writes nothing.
std::ostream &vyr_print_variant(std::ostream &s, const vyrVariant &v)
{
    switch (v.type) {
    case VYR_VARIANT_NULL:
        return s << "Null";
    case VYR_VARIANT_FLOAT:
        return s << "Float(" << v.real << ')';
    case VYR_VARIANT_INTEGER:
        return s << "Integer(" << v.integer << ')';
    case VYR_VARIANT_BOOLEAN:
        return s << "Boolean(" << (v.boolean ? "true" : "false") << ')';
    case VYR_VARIANT_COLOR:
        return vyr_print_rgb(s, v.color);
    case VYR_VARIANT_STRING:
        // Streaming a null char pointer is undefined behaviour, so a missing text is written as
        // the word null.
        return s << "String(" << (v.text ? v.text : "null") << ')';
    case VYR_VARIANT_MATRIX:
        return s << "Matrix";
    default:
        return s;
    }
}

std::ostream &vyr_print_mapping_kind(std::ostream &s, int32_t kind)
{
    constexpr int32_t count = int32_t(std::size(kMappingKindNames));
    if (kind >= 0 && kind < count)
        s << kMappingKindNames[kind];
    return s;
}

std::ostream &vyr_print_camera_angles(std::ostream &s, const vyrCamera_angles &a)
{
    return s << "a = " << a.alpha * kRadToDeg << ", b = " << a.beta * kRadToDeg
             << ", g = " << a.gamma * kRadToDeg << ", o = <" << a.origin.x << ", " << a.origin.y
             << ", " << a.origin.z << '>';
}

std::ostream &vyr_print_matrix(std::ostream &s, const vyrMatrix &m)
{
    vyr_stream_format_save guard = vyr_stream_format_set_precision(s, 8);
    // Drops the width set by the call above, since numeric elements set their own width of 14. The
    // guard still restores the caller's width at the end.
    s.width(0);
    for (int line = 0; line < 4; ++line) {
        for (int k = 0; k < 4; ++k) {
            const double x = m[line + 4 * k];
            // NaN is tested first because it fails every comparison and would otherwise end up in
            // the last branch as 0. That branch also flattens small magnitudes: 0.00005 prints as
            // 0.
            if (std::isnan(x))
                s << "nan";
            else if (std::fabs(x) > 0.0001)
                s << std::setw(14) << x;
            else
                s << std::setw(14) << 0;
        }
        s << std::endl;
    }
    return s;
}
