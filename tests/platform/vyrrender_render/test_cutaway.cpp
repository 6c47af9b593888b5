// A cutaway material in the tracer's picture: its cut lets the rays through
// every object it paints but those its exclude list names.
#include "tracerpicture.h"

using namespace tracerpicture;

namespace {

// Half of the facing quad, from x0 to x1, as object `id`.
std::string half(const char *name, int id, float x0, float x1)
{
    vyr::pt::Mesh m;
    m.positions = {{x0, -1.5f, -5}, {x1, -1.5f, -5}, {x1, 1.5f, -5}, {x0, 1.5f, -5}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return std::string("object \"") + name + "\" visible {\n  id " + std::to_string(id) + "\n" + meshText(m) +
           "  material_ref 0\n}\n";
}

// Both halves under one cutaway over a grey diffuse, before a bright blue
// sky (the background), lit by it.
Picture cutaway(const std::string &values)
{
    const std::string text =
        "//---tovrin:oss:010---\n"
        "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.5, 0.5, 0.5)\n  specular 0\n  roughness 1\n}\n"
        "shader \"vyr_cutaway\" 2 {\n  \"shader\" @1\n" +
        values + "}\nmaterial \"Cut\" {\n  slot 0 @2\n  id 0\n}\n" + half("Left", 21, -1.5f, 0.f) +
        half("Right", 22, 0.f, 1.5f) +
        "camera \"Camera 1\" {\n  fov 40.0\n  nested {\n    shader \"rtrt_environment\" 90 {\n"
        "      color rgb(0.2, 0.2, 1)\n    }\n  }\n  \"reflection map\" @90\n}\n";
    return render(text, 48, 2);
}

// The mean blue of a block: 1 for the sky, half as much for the surface.
float blue(const Picture &p, int x0, int x1)
{
    double sum = 0;
    int n = 0;
    for (int y = 18; y <= 30; ++y)
        for (int x = x0; x <= x1; ++x, ++n)
            sum += p.at(x, y).b;
    return float(sum / n);
}

TEST(Cutaway, TheCutShowsTheBackgroundButOverExcludedObjects)
{
    const struct {
        const char *name;
        const char *values;
        bool leftCut, rightCut;
    } cases[] = {
        {"not cut", "  cut false\n  exclude int[1](22)\n", false, false},
        {"cut", "  cut true\n", true, true},
        {"cut, the right excluded", "  cut true\n  exclude int[1](22)\n", true, false},
        {"cut, both excluded", "  cut true\n  exclude int[2](21, 22)\n", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = cutaway(c.values);
        const float left = blue(p, 12, 20), right = blue(p, 28, 36);
        EXPECT_NEAR(left, c.leftCut ? 1.f : 0.5f, 0.12f);
        EXPECT_NEAR(right, c.rightCut ? 1.f : 0.5f, 0.12f);
    }
}

}  // namespace
