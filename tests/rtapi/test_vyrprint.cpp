/*
 * Checks the exact text that the value printers write to a stream, and what they do to that
 * stream's format. Simple forms are rows of one table: each row holds a callable that prints a
 * value and the text expected from it, and a parameterised test runs the callable on a new stream
 * and compares. Separate tests cover what needs a prepared stream or a longer set-up: restoring
 * flags, precision and width, the guard objects that do the restoring, and the matrix layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>

#include "rtapi/values/vyrprint.h"
#include "vyrrender/scene/vyrscene.h"

namespace {

// Each call gets its own stream with the default format, precision 6 and width 0, so no case can
// affect the next.
std::string printed(const std::function<void(std::ostream &)> &form)
{
    std::ostringstream s;
    form(s);
    return s.str();
}

// The value to print is built inside the callable, so one table can hold cases for unrelated
// types. The name also becomes the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct FormCase {
    const char *name;
    std::function<void(std::ostream &)> form;
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in messages instead
// of the object's bytes.
void PrintTo(const FormCase &c, std::ostream *os) { *os << c.name; }

class PrintForms : public testing::TestWithParam<FormCase> {};

TEST_P(PrintForms, WritesExpectedText)
{
    EXPECT_EQ(printed(GetParam().form), GetParam().expected);
}

// An on lane has just the top bit set, an off lane has every bit but the top one. A printer that
// tested for non-zero would therefore write T for the off lanes too; the expected text needs the
// sign bit alone to decide.
vyrMask4 lanes(bool a, bool b, bool c, bool d)
{
    auto lane = [](bool on) { return on ? 0x80000000u : 0x7FFFFFFFu; };
    return {lane(a), lane(b), lane(c), lane(d)};
}

// Sets the type only; a case then fills the member that goes with it. The string_null case leaves
// text as constructed and expects null to be printed.
vyrVariant variant(int32_t type)
{
    vyrVariant v;
    v.type = type;
    return v;
}

// clang-format off
const FormCase kFormCases[] = {
    {"rgb", [](std::ostream &s) { vyr_print_rgb(s, {0.5f, 1.f, 0.f}); },
     "      RGB(0.500000, 1.00000, 0.00000)"},
    {"rgba", [](std::ostream &s) { vyr_print_rgba(s, {0.25f, 0.f, 1.f, 0.5f}); },
     "     RGBA(0.250000, 0.00000, 1.00000, 0.500000)"},
    {"hsv", [](std::ostream &s) { vyr_print_hsv(s, {120.f, 0.5f, 1.f}); }, "HSV(120, 0.5, 1)"},
    {"ucrgba", [](std::ostream &s) { vyr_print_ucrgba(s, {255, 0, 7, 128}); },
     "ucrgba(255, 0, 7, 128)"},
    {"rgbe", [](std::ostream &s) { vyr_print_rgbe(s, {128, 64, 32, 129}); }, "RGBE(128, 64, 32, 129)"},
    {"vector", [](std::ostream &s) { vyr_print_vector(s, {1, 2, 3}); },
     "   1.000000, 2.000000, 3.000000"},
    {"point", [](std::ostream &s) { vyr_print_point(s, {1.f, -0.5f, 0.f}); },
     "   1.000000, -0.5000000, 0.000000"},
    {"vec2d", [](std::ostream &s) { vyr_print_vec2d(s, {0.5, 2}); }, "  0.5000000, 2.000000"},
    {"vec4f", [](std::ostream &s) { vyr_print_vec4f(s, {1.f, 2.f, 3.f, 4.f}); },
     "   1.000000, 2.000000, 3.000000, 4.000000"},
    {"quaternion", [](std::ostream &s) { vyr_print_quaternion(s, {1, 0, 0.5, 0}); },
     "   1.0000000.000000i0.5000000j0.000000k"},
    {"int4", [](std::ostream &s) { vyr_print_int4(s, {1, -2, 3, 4}); }, "[1, -2, 3, 4]"},
    {"float4", [](std::ostream &s) { vyr_print_float4(s, {0.5f, 1.f, 2.f, 3.f}); }, "[0.5, 1, 2, 3]"},
    {"double2", [](std::ostream &s) { vyr_print_double2(s, {0.25, -1}); }, "[0.25, -1]"},
    {"mask4", [](std::ostream &s) { vyr_print_mask4(s, lanes(true, false, true, false)); },
     "[T, F, T, F]"},
    {"rect", [](std::ostream &s) { vyr_print_rect(s, {0, 1, 640, 480}); }, "[0, 640[ x [1, 480["},
    {"group_item_id", [](std::ostream &s) { vyr_print_group_item_id(s, vyr::GroupItemId(7)); },
     "vyr::GroupItemId(7)"},
    {"object_id_none", [](std::ostream &s) { vyr_print_object_id(s, vyr::ObjectId()); },
     "vyr::ObjectId(4294967295)"},
    {"material_id", [](std::ostream &s) { vyr_print_material_id(s, vyr::MaterialId(3)); },
     "vyr::MaterialId(3)"},
    {"image_style_id", [](std::ostream &s) { vyr_print_image_style_id(s, vyr::ImageStyleId(0)); },
     "vyr::ImageStyleId(0)"},
    {"variant_null", [](std::ostream &s) { vyr_print_variant(s, variant(0)); }, "Null"},
    {"variant_float", [](std::ostream &s) { auto v = variant(1); v.real = 1.5f; vyr_print_variant(s, v); },
     "Float(1.5)"},
    {"variant_integer", [](std::ostream &s) { auto v = variant(2); v.integer = -4; vyr_print_variant(s, v); },
     "Integer(-4)"},
    {"variant_boolean", [](std::ostream &s) { auto v = variant(3); v.boolean = true; vyr_print_variant(s, v); },
     "Boolean(true)"},
    {"variant_color", [](std::ostream &s) { auto v = variant(4); v.color = {0.5f, 1.f, 0.f}; vyr_print_variant(s, v); },
     "      RGB(0.500000, 1.00000, 0.00000)"},
    {"variant_string", [](std::ostream &s) { auto v = variant(5); v.text = "abc"; vyr_print_variant(s, v); },
     "String(abc)"},
    {"variant_string_null", [](std::ostream &s) { vyr_print_variant(s, variant(5)); }, "String(null)"},
    {"variant_matrix", [](std::ostream &s) { vyr_print_variant(s, variant(6)); }, "Matrix"},
    {"variant_unknown", [](std::ostream &s) { vyr_print_variant(s, variant(7)); }, ""},
    {"mapping_kind_planar", [](std::ostream &s) { vyr_print_mapping_kind(s, 0); }, "Planar"},
    {"mapping_kind_uv_shader", [](std::ostream &s) { vyr_print_mapping_kind(s, 6); }, "Uv shader"},
    {"mapping_kind_unknown", [](std::ostream &s) { vyr_print_mapping_kind(s, 7); }, ""},
    {"mapping_kind_negative", [](std::ostream &s) { vyr_print_mapping_kind(s, -1); }, ""},
    {"camera_angles", [](std::ostream &s) {
         // The angles are held in radians and printed in degrees, so pi / 2 becomes 90.
         vyrCamera_angles a;
         a.alpha = M_PI / 2; a.beta = M_PI; a.origin = {1, 2, 3};
         vyr_print_camera_angles(s, a); },
     "a = 90, b = 180, g = 0, o = <1, 2, 3>"},
    {"ray", [](std::ostream &s) {
         // Origin and direction come out in the padded vector form, while min and dist use the
         // stream's own format.
         vyrRay r;
         r.origin = {0, 1, 2}; r.direction = {0, 0, -1}; r.min_dist = 0.5; r.dist = 10;
         vyr_print_ray(s, r); },
     "vyrRay(o =    0.000000, 1.000000, 2.000000, d =    0.000000, 0.000000, -1.000000, "
     "min = 0.5, dist = 10)"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(All, PrintForms, testing::ValuesIn(kFormCases),
                         [](const testing::TestParamInfo<FormCase> &info) { return info.param.name; });

// The stream starts with settings that differ from the defaults, so a printer that reset them to
// defaults would fail as well. Width matters most: formatted output normally sets it back to 0, so
// finding 9 afterwards means it was put back on purpose.
TEST(PrintForms, FixedFormatsRestoreTheStreamFormat)
{
    std::ostringstream s;
    s.setf(std::ios_base::scientific | std::ios_base::showpos);
    s.precision(3);
    s.width(9);
    const auto flags = s.flags();
    vyr_print_rgb(s, {0.5f, 1.f, 0.f});
    vyr_print_vector(s, {1, 2, 3});
    vyr_print_quaternion(s, {});
    vyr_print_matrix(s, vyrMatrix());
    EXPECT_EQ(s.flags(), flags);
    EXPECT_EQ(s.precision(), 3);
    EXPECT_EQ(s.width(), 9);
}

// A vector has seven significant digits on a default stream. A stream already set to nine keeps
// them, which gives 1.00000000.
TEST(PrintForms, FixedFormatKeepsAHigherStreamPrecision)
{
    std::ostringstream s;
    s.precision(9);
    vyr_print_vector(s, {1, 2, 3});
    // Width is precision + 4 = 13 for the first number.
    EXPECT_EQ(s.str(), "   1.00000000, 2.00000000, 3.00000000");
}

TEST(PrintForms, FormatSettersSetFlagsPrecisionAndWidth)
{
    std::ostringstream s;
    {
        // The returned guard must be kept in a variable: its destructor restores the format at the
        // end of the block, where precision 6 and width 0 are expected again.
        vyr_stream_format_save g = vyr_stream_format_set(s, std::ios_base::showpoint, 8);
        EXPECT_EQ(s.flags(), std::ios_base::showpoint);
        EXPECT_EQ(s.precision(), 8);
        EXPECT_EQ(s.width(), 12);
    }
    EXPECT_EQ(s.precision(), 6);
    EXPECT_EQ(s.width(), 0);
    {
        // Asking for 2 digits does not lower the stream's precision of 6, but the width is still
        // changed, here to 8.
        vyr_stream_format_save g = vyr_stream_format_set_precision(s, 2);
        EXPECT_EQ(s.precision(), 6);
        EXPECT_EQ(s.width(), 8);
        vyr_stream_format_restore(g);
        EXPECT_EQ(s.width(), 0);
        s.width(5);
    }
    // An explicit restore ends the guard: the destructor leaves later changes alone.
    EXPECT_EQ(s.width(), 5);
}

// Each output line takes every fourth element: the first has m[0], m[4], m[8] and m[12], which is
// why 2.5 ends the first line and the NaN in m[13] ends the second. Numbers are padded to 14
// columns, so a single digit follows 13 spaces.
TEST(PrintForms, MatrixIsWrittenColumnByColumnWithSmallValuesAsZero)
{
    vyrMatrix m;
    // Both small values must print as a plain 0, the negative one without a minus sign.
    m[1] = 0.00005;
    m[4] = -0.00005;
    m[12] = 2.5;
    // A NaN is not taken for a small value, and its text is written without padding.
    m[13] = std::numeric_limits<double>::quiet_NaN();
    std::ostringstream s;
    vyr_print_matrix(s, m);
    const std::string pad13(13, ' ');
    EXPECT_EQ(s.str(), pad13 + "1" + pad13 + "0" + pad13 + "0" + "           2.5\n"
                       + pad13 + "0" + pad13 + "1" + pad13 + "0" + "nan\n"
                       + pad13 + "0" + pad13 + "0" + pad13 + "1" + pad13 + "0\n"
                       + pad13 + "0" + pad13 + "0" + pad13 + "0" + pad13 + "1\n");
}

TEST(PrintForms, MatrixUsesAtLeastEightDigits)
{
    vyrMatrix m;
    // The stream's default of 6 digits would give 0.333333. Eight digits make 10 characters, and 4
    // spaces fill the 14 columns.
    m[0] = 1.0 / 3.0;
    std::ostringstream s;
    vyr_print_matrix(s, m);
    EXPECT_EQ(s.str().substr(0, 14), "    0.33333333");
}

} // namespace
