// Every surface shader of the mapping table renders in the path tracer: its
// main colour pushed through an edit record changes the picture, one that
// conserves energy sends back no more light than a white furnace gives, and
// every material type of the catalogue has a row that says what the tracer
// leaves out of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/testsupport.h"

#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/render/vyrsurfacemapping.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/shaders/vyrshaderdef.h"

namespace {

constexpr int kSize = 32;
constexpr double kDistance = 4.0;
constexpr double kRadius = 1.2;

// A sphere in front of the camera, in a material of the given shader, under
// a uniform environment of the given radiance.
std::string sphereScene(const char *shader, float environment, const std::string &material = "Sphere")
{
    constexpr int kRings = 16, kSegments = 32;
    std::ostringstream text;
    text << "//---tovrin:oss:010---\n"
         << "shader \"" << shader << "\" 1 {\n";
    // Glass keeps its colour across the sphere, not across a centimetre.
    const vyrGlass_mapping *glass = vyr_glass_mapping_find(shader);
    if (glass && glass->distance)
        text << "  \"" << glass->distance << "\" " << 2 * kRadius << "\n";
    text << "}\n"
         << "material \"" << material << "\" {\n  slot 0 @1\n  id 0\n}\n"
         << "object \"Sphere\" visible {\n  mesh {\n    positions " << (kRings + 1) * (kSegments + 1) << " (\n";
    for (int r = 0; r <= kRings; ++r) {
        const double theta = M_PI * r / kRings;
        for (int s = 0; s <= kSegments; ++s) {
            const double phi = 2 * M_PI * s / kSegments;
            text << "      " << kRadius * std::sin(theta) * std::cos(phi) << ' ' << kRadius * std::cos(theta) << ' '
                 << -kDistance + kRadius * std::sin(theta) * std::sin(phi) << '\n';
        }
    }
    text << "    )\n    triangles " << 2 * kRings * kSegments << " (\n";
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            const int a = r * (kSegments + 1) + s, b = a + kSegments + 1;
            // Counter-clockwise seen from outside.
            text << "      " << a << ' ' << a + 1 << ' ' << b << '\n'
                 << "      " << a + 1 << ' ' << b + 1 << ' ' << b << '\n';
        }
    text << "    )\n  }\n  material_ref 0\n}\n"
         << "camera \"Camera 1\" {\n  fov 40.0\n  nested {\n    shader \"rtrt_environment\" 2 {\n      color rgb("
         << environment << ", " << environment << ", " << environment
         << ")\n      ground_shadows false\n    }\n  }\n  \"reflection map\" @2\n}\n";
    return text.str();
}

// Pixels whose ray meets the inner part of the sphere, away from its rim.
bool onSphere(int x, int y)
{
    const double t = std::tan(20.0 * M_PI / 180.0);
    const double dx = ((x + 0.5) / (kSize / 2.0) - 1.0) * t;
    const double dy = (1.0 - (y + 0.5) / (kSize / 2.0)) * t;
    // Distance of the ray from the centre, at the centre's depth.
    return std::hypot(dx, dy) * kDistance < 0.8 * kRadius;
}

struct Picture {
    vyrColor sphere{0.f};      // mean over the sphere's inner pixels
    vyrColor background{0.f};  // mean over the corners
    bool finite = true;        // every pixel's every channel
};

class SurfaceScene {
public:
    explicit SurfaceScene(const char *shader, float environment = 1.f, const std::string &material = "Sphere")
        : m_scene(vyr_scene_new())
    {
        std::string error;
        m_parsed = vyr_scene_parse_text(m_scene, sphereScene(shader, environment, material), error);
        EXPECT_TRUE(m_parsed) << shader << ": " << error;
        m_ray.scene = m_scene;
    }
    ~SurfaceScene() { vyr_scene_delete(m_scene); }
    SurfaceScene(const SurfaceScene &) = delete;
    SurfaceScene &operator=(const SurfaceScene &) = delete;

    bool parsed() const { return m_parsed; }

    // What the tracer says it leaves out of the sphere's shader.
    std::string leftOut(const vyrSurface_mapping &row) const
    {
        const vyrMaterial *material = vyr_material_get(m_scene, 0);
        return material ? vyr_surface_left_out(material->shader, row) : std::string("(no material)");
    }

    // Pushes a colour into the named parameter of the sphere's shader the
    // way the graph does: an edit record of the material, written back.
    bool pushColor(const char *name, const vyrColor &color)
    {
        vyrMaterial *material = vyr_material_get(m_scene, 0);
        if (!material)
            return false;
        vyrShader_edit *edit = vyr_shader_edit_create(nullptr, &m_ray, material, material->shader);
        if (!edit)
            return false;
        bool found = false;
        for (int32_t i = 0; i < edit->count; ++i) {
            vyrShader_edit_parm &p = edit->parms[size_t(i)];
            if (std::strcmp(p.name, name) != 0 || (p.type != VYR_TYPE_COLOR && p.type != VYR_TYPE_COLOR_RGBA))
                continue;
            const float rgb[3] = {color.r, color.g, color.b};
            std::memcpy(p.value, rgb, sizeof rgb);
            found = true;
        }
        if (found)
            vyr_shader_edit_apply(nullptr, &m_ray, edit, nullptr);
        delete edit;
        return found;
    }

    Picture render(int passes)
    {
        vyr::pt::RenderSettings settings;
        settings.interactive = false;
        settings.seed = 7;
        settings.threads = 2;
        vyr::pt::Renderer renderer(settings);
        renderer.setResolution(kSize, kSize);
        renderer.setScene(vyr_scene_to_pt(m_scene, kSize, kSize));
        for (int pass = 0; pass < passes; ++pass)
            EXPECT_TRUE(renderer.renderPass());
        vyr::pt::FloatFrame frame;
        EXPECT_TRUE(renderer.takeFrame(frame));
        Picture picture;
        if (frame.rgba.size() != size_t(4 * kSize * kSize))
            return picture;
        int inside = 0, corners = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const float *p = &frame.rgba[size_t(4 * (y * kSize + x))];
                const vyrColor c(p[0], p[1], p[2]);
                picture.finite &= std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
                if (onSphere(x, y)) {
                    picture.sphere = picture.sphere + c;
                    ++inside;
                } else if ((x < 3 || x >= kSize - 3) && (y < 3 || y >= kSize - 3)) {
                    picture.background = picture.background + c;
                    ++corners;
                }
            }
        picture.sphere = picture.sphere * (1.f / float(inside));
        picture.background = picture.background * (1.f / float(corners));
        return picture;
    }

private:
    vyrScene *m_scene;
    vyrRay m_ray;
    bool m_parsed = false;
};

float largest(const vyrColor &c) { return std::max(c.r, std::max(c.g, c.b)); }

TEST(SurfaceMapping, EveryRowNamesAShaderOfTheCatalogueAndItsParameters)
{
    size_t count = 0;
    const vyrSurface_mapping *rows = vyr_surface_mappings(&count);
    ASSERT_GT(count, 40u);
    for (size_t i = 0; i < count; ++i) {
        const vyrSurface_mapping &row = rows[i];
        SCOPED_TRACE(row.shader);
        EXPECT_EQ(vyr_surface_mapping_find(row.shader), &row);
        const vyrShader_definition *def = vyr_shader_definition_find(row.shader);
        ASSERT_NE(def, nullptr);
        for (const char *name : {row.color, row.specular, row.weight, row.roughness, row.ior, row.intensity,
                                 row.emission, row.metallic, row.transmission, row.opacity, row.inner})
            if (name) {
                EXPECT_GE(vyr_shader_definition_parameter_find(def, name), 0) << name;
            }
        EXPECT_EQ(row.model == vyrSurface_model::Wrapper, row.color == nullptr);
        EXPECT_EQ(row.model == vyrSurface_model::Wrapper, row.inner != nullptr);
        ASSERT_NE(row.missing, nullptr);
    }
    EXPECT_EQ(vyr_surface_mapping_find("vyr_wood"), nullptr);
    EXPECT_EQ(vyr_surface_mapping_find(nullptr), nullptr);
}

TEST(SurfaceMapping, PushingTheMainColourChangesThePicture)
{
    size_t count = 0;
    const vyrSurface_mapping *rows = vyr_surface_mappings(&count);
    for (size_t i = 0; i < count; ++i) {
        const vyrSurface_mapping &row = rows[i];
        // A shadow catcher's colour shows only where a shadow falls; a
        // measured metal's comes from its refractive index; a thin film's
        // tints only the little it reflects.
        if (!row.color || std::strcmp(row.shader, "vyr_ground") == 0 ||
            std::strcmp(row.shader, "vyr_metal_coated") == 0 || std::strcmp(row.shader, "vyr_thinfilm") == 0)
            continue;
        SCOPED_TRACE(row.shader);
        SurfaceScene scene(row.shader);
        ASSERT_TRUE(scene.parsed());
        ASSERT_TRUE(scene.pushColor(row.color, vyrColor(0.2f, 0.5f, 0.9f)));
        const Picture blue = scene.render(4);
        ASSERT_TRUE(scene.pushColor(row.color, vyrColor(0.9f, 0.5f, 0.2f)));
        const Picture orange = scene.render(4);
        // Blue-minus-red swings from one sign to the other.
        const float before = blue.sphere.b - blue.sphere.r;
        const float after = orange.sphere.b - orange.sphere.r;
        EXPECT_GT(before - after, 0.1f) << "blue " << before << ", orange " << after;
    }
}

TEST(SurfaceMapping, NoEnergyConservingSurfaceOutshinesAWhiteFurnace)
{
    size_t count = 0;
    const vyrSurface_mapping *rows = vyr_surface_mappings(&count);
    for (size_t i = 0; i < count; ++i) {
        const vyrSurface_mapping &row = rows[i];
        if (!row.color || !row.conserving)
            continue;
        SCOPED_TRACE(row.shader);
        SurfaceScene scene(row.shader);
        ASSERT_TRUE(scene.parsed());
        ASSERT_TRUE(scene.pushColor(row.color, vyrColor(1.f)));
        const Picture picture = scene.render(32);
        EXPECT_NEAR(largest(picture.background), 1.f, 1e-3f);
        // Noise of a mean over a few hundred pixels of 32 samples is far
        // below this; a surface that makes light is well above it.
        EXPECT_LE(largest(picture.sphere), 1.01f);
        EXPECT_GT(largest(picture.sphere), 0.2f);
    }
}

// The material types and aliases of the render library's shader table: its
// section of materials, up to that of the textures.
std::vector<std::string> catalogueMaterialTypes()
{
    std::ifstream in(VYR_SHADER_TABLE);
    std::vector<std::string> types;
    bool materials = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ---", 0) == 0)
            materials = line.find(" materials") != std::string::npos;
        std::istringstream words(line);
        std::string first, name;
        words >> first >> name;
        // Definitions start their line; parameters of type shader do not.
        if (materials && !line.empty() && line[0] != ' ' && (first == "shader" || first == "alias"))
            types.push_back(name);
    }
    return types;
}

TEST(SurfaceMapping, EveryMaterialTypeRendersAsItsKindAndSaysWhatItLeavesOut)
{
    const std::vector<std::string> types = catalogueMaterialTypes();
    ASSERT_GT(types.size(), 40u);
    for (const std::string &type : types) {
        SCOPED_TRACE(type);
        const vyrSurface_mapping *row = vyr_surface_mapping_find(type.c_str());
        ASSERT_NE(row, nullptr) << "a material type without a row in the tracer's table";
        const std::string material = "Table " + type;
        testsupport::MessageCapture log;
        SurfaceScene scene(type.c_str(), 0.25f, material);
        ASSERT_TRUE(scene.parsed());
        const Picture picture = scene.render(4);
        EXPECT_TRUE(picture.finite);
        const std::string said = log.all();
        // A wrapper with nothing inside says so and falls back.
        if (row->model == vyrSurface_model::Wrapper) {
            EXPECT_NE(said.find("material \"" + material + "\" has no surface"), std::string::npos) << said;
            continue;
        }
        EXPECT_EQ(said.find("default grey plastic"), std::string::npos) << said;
        // The log names the material with what is left out of it: the
        // row's words, but for those its values switch off.
        const std::string left = scene.leftOut(*row);
        EXPECT_NE(std::string(row->missing).find(left.substr(0, left.find(','))), std::string::npos) << left;
        if (!left.empty()) {
            EXPECT_EQ(log.count(VYR_MSG_INFO, "material \"" + material + "\": the path tracer leaves out " +
                                                  row->shader + ": " + left),
                      1)
                << said;
        } else {
            EXPECT_EQ(said.find(material), std::string::npos) << said;
        }
        // Its kind's look under a uniform sky of 0.25.
        const float sphere = largest(picture.sphere);
        switch (row->model) {
        case vyrSurface_model::Emission:
            EXPECT_GT(sphere, 0.3f) << "glows";
            break;
        case vyrSurface_model::Glass:
            EXPECT_GT(sphere, 0.05f) << "lets the sky through";
            break;
        case vyrSurface_model::Layered:
        case vyrSurface_model::Conductor:
        case vyrSurface_model::Wrapper:
            EXPECT_GT(sphere, 0.f) << "sends some light back";
            EXPECT_LT(sphere, 0.26f) << "makes none";
            break;
        }
    }
}

TEST(SurfaceMapping, AShaderWithoutARowIsLoggedWithItsFallback)
{
    testsupport::MessageCapture log;
    SurfaceScene scene("vyr_wood", 0.25f, "Rowless");
    ASSERT_TRUE(scene.parsed());
    const Picture picture = scene.render(2);
    EXPECT_TRUE(picture.finite);
    EXPECT_EQ(log.count(VYR_MSG_WARNING, "material \"Rowless\" is of shader \"vyr_wood\""), 1) << log.all();
    EXPECT_TRUE(log.contains("default grey plastic"));
    // Prepared again, the scene says nothing more.
    scene.render(1);
    EXPECT_EQ(log.count(VYR_MSG_WARNING, "Rowless"), 1);
}

} // namespace
