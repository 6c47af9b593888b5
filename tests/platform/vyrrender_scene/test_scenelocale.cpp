/*
 * Checks that reading and writing scene numbers ignores the locale of the process. A shared helper
 * parses a scene, compares the values, writes it and reads the text back. Each test first puts a
 * decimal comma in force, once for the C library and once for C++ streams, and proves it with a
 * probe, since otherwise the helper would pass without testing anything.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

#include "scenetest.h"
#include "support/testsupport.h"
#include "vyrrender/shaders/vyrshader.h"

using scenetest::Scene;
using scenetest::write;

namespace {

// These numbers are exact in binary, so the checks can compare with ==, and 1000.125 is large
// enough to show a thousands separator.
const char *const kScene = R"(shader "rtrt_surface" 1 {
  roughness 0.25
  base_color rgb(0.5, 1.5, 1000.125)
}
material "m" {
  slot 0 @1
  id 0
}
camera "c" {
  position vec(1.5, -2.25, 3.125)
  fov 37.5
}
)";

// Reads the scene, checks the numbers, writes it and checks the text.
void expectNumbersUntouchedByTheLocale()
{
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, kScene, error)) << error;
    const vyrShader *shader = vyr_material_get(scene, 0)->shader;
    float roughness, color[3];
    std::memcpy(&roughness, vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, "roughness")), 4);
    std::memcpy(color, vyr_shader_parameter_slot(shader, 0), sizeof color);
    EXPECT_EQ(roughness, 0.25f);
    EXPECT_EQ(color[2], 1000.125f);
    EXPECT_EQ(vyr_camera_list(scene)[0]->position, vyrVector(1.5, -2.25, 3.125));
    EXPECT_EQ(vyr_camera_list(scene)[0]->fov, 37.5f);

    const std::string text = write(scene);
    EXPECT_NE(text.find("roughness 0.25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rgb(0.5, 1.5, 1000.125)"), std::string::npos) << text;
    EXPECT_NE(text.find("vec(1.5, -2.25, 3.125)"), std::string::npos) << text;
    EXPECT_EQ(text.find("0,25"), std::string::npos) << text;
    Scene again;
    ASSERT_TRUE(vyr_scene_parse_text(again, text, error)) << error;
    EXPECT_EQ(write(again), text);
}

TEST(SceneLocale, DecimalCommaCLocaleChangesNothing)
{
    testsupport::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.active()) << testsupport::DecimalCommaLocale::kMissing;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 0.25);
    ASSERT_STREQ(probe, "0,25") << "the C locale is in force";
    expectNumbersUntouchedByTheLocale();
}

struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits, so 1234.5 prints as 1.234,5.
    std::string do_grouping() const override { return "\3"; }
};

TEST(SceneLocale, DecimalCommaGlobalStreamLocaleChangesNothing)
{
    // The new locale owns the facet and deletes it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    std::ostringstream probe;
    probe << 1234.5;
    EXPECT_EQ(probe.str(), "1.234,5") << "the stream locale is in force";
    expectNumbersUntouchedByTheLocale();
    // A failed ASSERT in the helper returns from the helper alone, so the global locale is still
    // put back.
    std::locale::global(previous);
}

} // namespace
