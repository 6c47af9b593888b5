// The material manager over the real facade: its graph cache, new and
// copied materials, animation and sub-material questions, geometry-shader
// events and the shader-edit comparison and print.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrrender/render/vyrspectralsurface.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrwidgets/editors/kgradient.h"

using namespace vyrMaterialGraph;

namespace {

// Exercises a material manager running on a loaded engine scene, and the free functions beside it
// that compare shader-edit records and turn gradients into them. The fixture tests mostly make a
// round trip: they call the manager or a graph, let it change the engine's state, and read that
// state back through the manager or the scene. The comparison tests need no scene and work on
// hand-made records that point at the test's own data. The last two tests build their own manager,
// one for each scene text and one with a null api, since the fixture's ready scene does not serve
// them.
class MaterialManager : public materialgraphtest::GraphEngineFixture {};

TEST_F(MaterialManager, KeepsOneGraphPerMaterialUntilItGoes)
{
    EXPECT_EQ(manager->graph(vyr::MaterialId(), vyr::ObjectId()), nullptr);
    KShaderGraph *g = graph(0);
    ASSERT_NE(g, nullptr);
    // Asking with an object gives back the cached graph and moves its mapping part to that object,
    // so a second caller changes the part for the first one too.
    EXPECT_EQ(manager->graph(vyr::MaterialId(0), vyr::ObjectId(3)), g);
    EXPECT_EQ(g->mappingPart(), 3);
    // The graph is deleted behind the manager's back. The manager has to drop its cache entry by
    // itself, or the next request would return a dangling pointer.
    delete g;
    KShaderGraph *again = graph(0);
    ASSERT_NE(again, nullptr);
    // The material id is checked rather than the pointer against g, because the allocator may hand
    // out the same address again.
    EXPECT_EQ(again->materialId(), vyr::MaterialId(0));
    EXPECT_EQ(graph(77), nullptr);
}

// The fixture's cube (object 11) is a unit cube raised by half its height.
TEST_F(MaterialManager, ObjectBoundsAreTheObjectsPlacedBox)
{
    // Filled with 7, a value no expected corner has, so a call that returns true without writing
    // would fail the comparisons below.
    double low[3] = {7, 7, 7}, high[3] = {7, 7, 7};
    ASSERT_TRUE(manager->objectBounds(11, low, high));
    // A unit cube around the origin spans -0.5 to 0.5 on each axis. Raised by 0.5 it spans 0 to 1
    // in y, while x and z stay as they were.
    const double wantLow[3] = {-0.5, 0, -0.5}, wantHigh[3] = {0.5, 1, 0.5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(low[i], wantLow[i], 1e-6) << i;
        EXPECT_NEAR(high[i], wantHigh[i], 1e-6) << i;
    }
    // On failure the caller's arrays must keep their contents, so a caller may preset a fallback
    // box and ignore a false answer.
    for (int id : {-1, 10, 999}) {
        double l[3] = {7, 7, 7}, h[3] = {7, 7, 7};
        EXPECT_FALSE(manager->objectBounds(id, l, h)) << id;
        EXPECT_EQ(l[0], 7) << "untouched";
    }
}

TEST_F(MaterialManager, CreateMaterialAnswersTheIdAlsoForAnUnknownType)
{
    // The capture has to stand before the calls, as the failed shader creation shows in the
    // message log and not in the returned id.
    materialgraphtest::QtMessages log;
    const vyr::MaterialId made = manager->createMaterial(QStringLiteral("vyr_diffuse"), QStringLiteral("Fresh"));
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(manager->materialName(made), QStringLiteral("Fresh"));
    EXPECT_EQ(manager->materialTypeName(made), QStringLiteral("vyr_diffuse"));
    const vyr::MaterialId bare = manager->createMaterial(QStringLiteral("no_such_shader"), QStringLiteral("Bare"));
    ASSERT_TRUE(bare.isValid());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to create a shader with type")));
    // Its graph has a root and no surface; users of it check.
    KShaderGraph *g = graph(bare.value);
    if (g) {
        EXPECT_EQ(g->surfaceNode(), nullptr);
        // A graph without a surface still commits with success, so the missing shader alone does
        // not make a later commit fail.
        EXPECT_TRUE(g->commitGraph(true));
    }
    EXPECT_EQ(manager->materialTypeName(bare), QString());
}

TEST_F(MaterialManager, CopyWithoutAnimationBuildsNoGraph)
{
    const vyr::MaterialId copy = manager->copyMaterialDefault(vyr::MaterialId(0), 0);
    ASSERT_TRUE(copy.isValid());
    EXPECT_NE(copy, vyr::MaterialId(0));
    // The copy's name is the source's name with " copy" added, here from "Cube paint".
    EXPECT_EQ(manager->materialName(copy), QStringLiteral("Cube paint copy"));
    EXPECT_EQ(manager->materialTypeName(copy), QStringLiteral("vyr_diffuse"));
}

TEST_F(MaterialManager, MultiMaterialsListingEachOtherAreAskedOnce)
{
    vyrScene *s = api->scene_get();
    vyrMaterial *a = vyr_material_get(s, 0);
    vyrMaterial *b = vyr_material_get(s, 1);
    // Each list names the other material and its own, so a walk that keeps no record of visited
    // materials would never end.
    std::vector<uint32_t> toB{1, 0}, toA{0, 1};
    a->flags |= VYR_MATERIAL_SUB;
    b->flags |= VYR_MATERIAL_SUB;
    a->related = &toB;
    b->related = &toA;
    EXPECT_FALSE(manager->isAnimated(vyr::MaterialId(0)));
    // Two ids answer, however often the lists lead back to materials already seen.
    EXPECT_EQ(manager->subMaterials(vyr::MaterialId(0)).size(), 2u);
    // The materials hold raw pointers to the two local vectors. They must be cleared before the
    // test returns, or the scene's teardown could read freed memory.
    a->related = nullptr;
    b->related = nullptr;
    a->flags &= ~VYR_MATERIAL_SUB;
    b->flags &= ~VYR_MATERIAL_SUB;
    EXPECT_FALSE(manager->isAnimated(vyr::MaterialId(0)));
}

TEST_F(MaterialManager, RenamingTheRootRenamesTheEngineMaterial)
{
    QSignalSpy renamed(manager.get(), &IMaterialManager::materialRenamed);
    ASSERT_TRUE(manager->renameMaterial(vyr::MaterialId(0), QStringLiteral("Lacquer")));
    EXPECT_EQ(manager->materialName(vyr::MaterialId(0)), QStringLiteral("Lacquer"));
    ASSERT_EQ(renamed.count(), 1);
    // Setting the name the root already has succeeds but sends no second signal; the count stays
    // at 1.
    EXPECT_TRUE(graph(0)->rootNode()->setName(QStringLiteral("Lacquer")));
    EXPECT_EQ(renamed.count(), 1);
    // Moving the root writes the graph's metadata into the material.
    graph(0)->rootNode()->setPosition(QPointF(40, 60));
    const vyrMaterial *m = vyr_material_get(api->scene_get(), 0);
    ASSERT_FALSE(m->attributes.empty());
    EXPECT_EQ(m->attributes.front().name, "matgraph");
    // rfind with start position 0 can match at the front only, which makes this a test for the
    // prefix.
    EXPECT_EQ(m->attributes.front().value.rfind("--MATMETA--", 0), 0u);
    settle();
    // A second manager builds its own graph for the material, so the position and name it shows
    // must have come through the engine's material and not from the first graph's memory.
    std::unique_ptr<KMaterialManager> again = makeManager();
    EXPECT_EQ(again->graphOf(vyr::MaterialId(0))->rootNode()->position(), QPointF(40, 60));
    EXPECT_EQ(again->graphOf(vyr::MaterialId(0))->rootNode()->name(), QStringLiteral("Lacquer"));
}

TEST_F(MaterialManager, GeometryShaderQueueWaitsForItsEvent)
{
    manager->markForGeometryShaders(vyr::MaterialId(0));
    manager->markForGeometryShaders(vyr::MaterialId(1));
    EXPECT_EQ(manager->markedForGeometryShaders().size(), 2);
    manager->executeMarkedGeometryShaders();
    // Executing moves the whole queue out at once and marks the manager busy until the done event
    // arrives.
    EXPECT_TRUE(manager->markedForGeometryShaders().isEmpty());
    EXPECT_TRUE(manager->geometryShadersBusy());
    manager->markForGeometryShaders(vyr::MaterialId(0));
    // While busy, executing starts nothing and leaves the new mark queued, so the request is kept
    // rather than lost.
    manager->executeMarkedGeometryShaders();
    EXPECT_EQ(manager->markedForGeometryShaders().size(), 1);
    KRTEngineEvent done(new vyrRT_feedback_event(KMaterialManager::kGeometryShadersDoneEvent));
    // Calling event() directly delivers the event at once, without a running event loop.
    static_cast<QObject *>(manager.get())->event(&done);
    EXPECT_FALSE(manager->geometryShadersBusy());
}

// ------------------------------------------------------------ comparison

vyrShader_edit_parm entry(const char *name, int32_t type)
{
    vyrShader_edit_parm p;
    // Copies at most one byte less than the field holds. strncpy fills up a shorter name with
    // zeros, and a longer one is cut.
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.type = type;
    return p;
}

TEST(ShaderEditCompare, ParametersCompareByTypeAndValue)
{
    vyrShader_edit_parm a = entry("roughness", 3), b = entry("roughness", 3);
    float half = 0.5f, nan = std::nanf("");
    std::memcpy(a.value, &half, 4);
    std::memcpy(b.value, &half, 4);
    EXPECT_TRUE(parameterEquals(a, b));
    std::memcpy(a.value, &nan, 4);
    std::memcpy(b.value, &nan, 4);
    // Both records hold the same four bytes, yet they differ, because NaN is unequal to itself.
    // The comparison therefore works on the float and not on raw memory, and a NaN parameter
    // counts as changed.
    EXPECT_FALSE(parameterEquals(a, b));
    vyrShader_edit_parm s = entry("file", 10), t = entry("file", 10);
    // Two strings that were never set are equal, but a set string of length zero differs from an
    // unset one.
    EXPECT_TRUE(parameterEquals(s, t));
    char empty[] = "";
    t.block_set(empty);
    EXPECT_FALSE(parameterEquals(s, t));
    vyrShader_edit_parm c = entry("colours", 0x8002), d = entry("colours", 0x8002);
    // Eight floats with a count of 2 make two colours of four floats. The arrays are separate, so
    // equality has to come from their contents.
    float one[8] = {1, 0, 0, 1, 0, 1, 0, 1}, other[8] = {1, 0, 0, 1, 0, 1, 0, 1};
    c.block_set(one);
    c.block_count_set(2);
    d.block_set(other);
    d.block_count_set(2);
    EXPECT_TRUE(parameterEquals(c, d));
    // Index 5 is the second component of the second colour (5 = 4 + 1). The record points at the
    // array, so the change shows without setting the block again.
    other[5] = 0.5f;
    EXPECT_FALSE(parameterEquals(c, d));
    vyrShader_edit_parm tex = entry("map", 0x10001), tex2 = entry("map", 0x10001);
    int x = 0, y = 0;
    tex.block_set(&x);
    tex2.block_set(&y);
    // For this type the block pointers differ and the records still compare equal, so a changed
    // pointer here is not noticed as an edit.
    EXPECT_TRUE(parameterEquals(tex, tex2));
}

TEST(ShaderEditCompare, GradientsGoBothWays)
{
    KGradient g;
    g.addColorStop(0, QColor(255, 0, 0));
    g.addAlphaStop(0.3, 0.5);
    g.addColorStop(0.5, QColor(0, 255, 0));
    g.addAlphaStop(0.7, 0.2);
    g.setSlopes(g.addColorStop(1, QColor(0, 0, 255)), 0.25, 0.75);
    vyrShader_edit_parm colours = entry("colors", 0x8002), locations = entry("locations", 0x8003),
                        in = entry("in", 0x8003), out = entry("out", 0x8003);
    ASSERT_TRUE(gradientToParameters(g, colours, locations, in, out));
    // Three colour stops give three entries; the two alpha stops add none of their own.
    ASSERT_EQ(colours.block_count(), 3u);
    const float *c = static_cast<const float *>(colours.block());
    EXPECT_FLOAT_EQ(c[3], 1.f);
    // With four floats a stop, index 11 is 2 * 4 + 3, the alpha of the third stop.
    EXPECT_FLOAT_EQ(c[11], 1.f);
    EXPECT_FLOAT_EQ(static_cast<const float *>(locations.block())[1], 0.5f);
    EXPECT_FLOAT_EQ(static_cast<const float *>(out.block())[2], 0.75f);
    // Locations now claims 2 entries while colours still has 3. The reader must stop at the
    // shorter list, which leaves two stops.
    locations.block_count_set(2);
    KGradient back;
    ASSERT_TRUE(gradientFromParameters(back, colours, locations, in, out));
    EXPECT_EQ(back.colorStopCount(), 2);
    // Nothing to write is no success.
    KGradient none;
    EXPECT_FALSE(gradientToParameters(none, colours, locations, in, out));
    for (vyrShader_edit_parm *p : {&colours, &locations, &in, &out}) {
        // The blocks written by gradientToParameters are released by its caller, with the engine's
        // own vyr_free. Clearing the pointer afterwards keeps the record from naming freed memory.
        vyr_free(p->block());
        p->block_set(nullptr);
    }
}

TEST_F(MaterialManager, PrintWritesTheTreeIntoTheInfoLog)
{
    // Must exist before the print, since it collects messages from its construction on.
    testsupport::MessageCapture capture;
    KShaderGraph *g = graph(2);
    g->printShaderEdits();
    EXPECT_TRUE(capture.contains("Material = Textured plastic"));
    EXPECT_TRUE(capture.contains("Shader = vyr_plastic"));
    EXPECT_TRUE(capture.contains("\"roughness\" float = 0.3"));
    EXPECT_TRUE(capture.contains("Subshader:"));
    EXPECT_TRUE(capture.contains("Shader = edgeshader_float_rgb"));
    EXPECT_TRUE(capture.contains("nullptr shader edit"));
}

} // namespace

// Shader trees a scene file may hold that no graph of ours wrote: wrappers
// without their inputs, edge shaders with nothing to convert, unknown
// shader types, a link into nothing. Each loads to a graph or to none, and
// a graph that loads prints.
TEST(MaterialManagerInput, MalformedShaderTreesLoadCleanly)
{
    testsupport::widgetApp();
    // Every tree has its root at slot 40, which the material text added below refers to. The bump
    // shader links to itself, so following inputs without a guard would not end, and 1e39 is
    // beyond the largest float (about 3.4e38).
    const char *const trees[] = {
        "shader \"vyr_composite\" 40 {\n}\n",
        "shader \"edgeshader_float_rgb\" 40 {\n}\n",
        "shader \"vyr_texture_preview\" 40 {\n}\n",
        "shader \"no_such_shader\" 40 {\n  diffuse rgb(1, 0, 0)\n}\n",
        "shader \"vyr_label\" 41 {\n}\nshader \"vyr_composite\" 40 {\n  link layer @41\n  link layer @41\n}\n",
        "shader \"vyr_bump\" 41 {\n  link input @41\n}\nshader \"vyr_plastic\" 40 {\n  link bump @41\n}\n",
        "shader \"vyr_plastic\" 40 {\n  roughness \"rough\"\n  diffuse rgb(2, -1, 1e39)\n}\n",
    };
    const std::string exe = testsupport::binaryDir() + "/test_materialgraph_engine";
    int loaded = 0;
    for (const char *tree : trees) {
        testsupport::TempDir dir;
        const std::string scene = dir.file("malformed.qsn");
        testsupport::writeFile(scene, std::string("//---tovrin:oss:010---\nload \"vyrrtopt.so\" {\n  \"ext\" 10,\n}\n") +
                                          tree + "material \"Odd\" {\n  slot 0 @40\n  id 0\n}\n"
                                          "camera \"Front\" {\n  position vec(0, 0, 5)\n  direction vec(0, 0, -1)\n"
                                          "  up vec(0, 1, 0)\n  fov 40.0\n}\n");
        // Declared before the manager, so the manager is destroyed first and the facade outlives
        // it.
        std::unique_ptr<materialgraphtest::CountingApi, materialgraphtest::CountingApiExit> api(
            new materialgraphtest::CountingApi);
        api->set_version(9, 0, 0);
        vyrRT_init_record record;
        // The record keeps plain character pointers; scene and exe are declared before the facade
        // and so outlive it.
        record.scene_file = scene.c_str();
        record.executable_path = exe.c_str();
        record.major_version = 9;
        // The calls run in this order and stop at the first failure. A refused scene is skipped
        // and does not fail the test.
        if (api->init(record) != VYR_RT_SUCCESS || api->scene_load(scene.c_str()) != VYR_RT_SUCCESS ||
            api->setup(false) != VYR_RT_SUCCESS)
            continue;  // refused by the scene reader: nothing to load
        ++loaded;
        KMaterialManager manager(api.get());
        KUndoStack stack;
        manager.setUndoStack(&stack);
        if (KShaderGraph *graph = manager.graphOf(vyr::MaterialId(0)))
            graph->dump();
        EXPECT_EQ(manager.graphOf(vyr::MaterialId(7)), nullptr) << tree;
    }
    // Without this floor the test would pass even if all seven scenes were refused and no graph
    // was ever built.
    EXPECT_GE(loaded, 4) << "the scene reader takes most of these";
}

// The program makes no other call that hands the tracer its film reader: a
// multi-layer film in a loaded scene renders its build-up once a manager is
// there, not the plastic of its colour.
TEST(MaterialManagerFilms, TheManagerHandsTheTracerItsFilmReader)
{
    // The reader is global state. Clearing it first proves that the one found below was set by
    // constructing the manager, which needs no api for that.
    vyr_set_multilayer_reader(nullptr);
    {
        KMaterialManager manager(nullptr);
        const vyrMultilayer_reader *reader = vyr_multilayer_reader();
        ASSERT_NE(reader, nullptr);
        EXPECT_NE(reader->stack(R"({"film": {"n": 1.5}, "layers": [{"material": "film", "thickness": 100},
            {"material": "film"}]})", false),
                  nullptr);
    }
    // Cleared again so that later tests in this process do not inherit the reader.
    vyr_set_multilayer_reader(nullptr);
}
