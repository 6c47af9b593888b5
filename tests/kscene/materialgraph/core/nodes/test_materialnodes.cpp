// The nodes of particular materials on the fixture scene's graph: the metal
// switching between its colour and measured shaders, with its presets,
// spectral index files and film; the cloth's weave and its array form; the
// measured material taking its engine shader from the file it reads; and
// the anisotropic mode placing its mapping; and the table of every engine
// entry these nodes use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/nodes/nodechecks.h"
#include "kscene/materialgraph/core/nodes/materials/kanisotropic.h"
#include "kscene/materialgraph/core/nodes/materials/kclothnode.h"
#include "kscene/materialgraph/core/nodes/materials/kdarezunode.h"
#include "kscene/materialgraph/core/nodes/materials/kmeasuredmaterial.h"
#include "kscene/materialgraph/core/nodes/materials/kmetalnode.h"
#include "kscene/materialgraph/core/nodes/materials/kmultilayernode.h"
#include "kscene/materialgraph/core/multilayer/cipher/specificationcipher.h"
#include "kscene/materialgraph/core/multilayer/cipher/specificationkey.h"
#include "kscene/materialgraph/core/nodes/materials/kweavepattern.h"
#include "rtapi/materials/vyrrt_edit_records.h"

using namespace vyrMaterialGraph;

namespace {

// The helpers look at a node from both sides: its own values through the node, and what the engine
// holds through its edit holder. Most tests depend on that difference. A value set on the node is
// not in the engine until pushParameters(), and pullParameters() brings the engine's value back
// over the node's. Each test runs on a new fixture object, so graph and directory start afresh.
class MaterialNodes : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        // The base has to be set up first, since graph(0) comes from it. A fatal failure there
        // only returns from the base function, so it is checked for here before the graph is used.
        GraphEngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        g = graph(0);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(dir.isValid());
    }
    // Makes a node of the named type in graph g and returns it as T. The tests check the result
    // for null before using it.
    template <typename T> T *make(const char *typeName) { return materialgraphtest::makeNode<T>(g, typeName); }
    QString file(const char *name, const QByteArray &bytes)
    {
        // Puts the bytes under the test's temporary directory. The QFile closes when it goes out
        // of scope, so the bytes are on disk before the caller passes the path on. Using a name
        // twice replaces the first file.
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Copies the entry's block as floats, so it suits only entries that hold floats. A missing
    // entry and an entry without a block both give an empty vector, so an empty result does not
    // tell them apart.
    static std::vector<float> engineArray(KShaderNode *node, const char *name)
    {
        const vyrShader_edit_parm *e = node->editHolder()->find(name);
        if (!e || !e->block())
            return {};
        const auto *v = static_cast<const float *>(e->block());
        return std::vector<float>(v, v + e->block_count());
    }
    // The name of the engine shader the node has now. For metals and measured materials it changes
    // at the push, not when the type or file is set.
    static QString shaderOf(KShaderNode *node) { return node->editHolder()->definitionName(); }

    KShaderGraph *g = nullptr;
    // Removes the directory and the files in it when the fixture is destroyed, so no test sees the
    // files of another.
    QTemporaryDir dir;
};

TEST_F(MaterialNodes, AMetalTypeChoosesItsEngineShaderAtThePush)
{
    auto *metal = make<KMetalNode>("vyr_metal");
    ASSERT_NE(metal, nullptr);
    metal->pushParameters();
    EXPECT_EQ(shaderOf(metal), QStringLiteral("vyr_metal"));
    EXPECT_EQ(metal->metalType(), 0);

    // Only 0 and 1 are metal types.
    metal->parameter(QStringLiteral("metal_type"))->value()->setInt(2);
    // The parameter accepts the 2, but metalType() reads a value outside the two types as 0.
    EXPECT_EQ(metal->metalType(), 0);

    metal->parameter(QStringLiteral("metal_type"))->value()->setInt(1);
    EXPECT_EQ(shaderOf(metal), QStringLiteral("vyr_metal")) << "nothing changes before the push";
    metal->pushParameters();
    EXPECT_EQ(shaderOf(metal), QStringLiteral("vyr_metal_coated"));
    // Nobody chose a preset here, so 1 is what a new measured metal starts with.
    EXPECT_EQ(metal->engineInt("preset"), 1);
    EXPECT_TRUE(engineArray(metal, "spectral_ior").empty()) << "a preset releases the spectrum";

    // Back to colour and measured again: the film values survive in the node.
    metal->parameter(QStringLiteral("film_thickness"))->value()->setFloat(250.f);
    metal->parameter(QStringLiteral("metal_preset"))->value()->setInt(5);
    // Thickness 250, preset 5 and the coating are all set after the last measured push, and the
    // next push is a colour one. The measured shader first gets them at the push after
    // setMetalType(1), so they must have been kept in the node meanwhile.
    metal->setCoated(true);
    metal->setMetalType(0);
    metal->pushParameters();
    EXPECT_EQ(shaderOf(metal), QStringLiteral("vyr_metal"));
    metal->setMetalType(1);
    metal->pushParameters();
    EXPECT_EQ(shaderOf(metal), QStringLiteral("vyr_metal_coated"));
    EXPECT_EQ(metal->engineInt("preset"), 5);
    EXPECT_FLOAT_EQ(metal->engineFloat("film_thickness"), 250.f);
    EXPECT_TRUE(metal->engineBool("coated"));
}

TEST_F(MaterialNodes, AnIndexFileBecomesTheCustomSpectrumAndTheNextPushCopiesIt)
{
    auto *metal = make<KMetalNode>("vyr_metal");
    ASSERT_NE(metal, nullptr);
    // With the name cleared first, the name checked below can only come from the file:
    // anodised.csv gives "anodised".
    ASSERT_TRUE(metal->setName(QString()));
    metal->setMetalType(1);
    ASSERT_TRUE(metal->loadIorFile(file("anodised.csv", "400,0.2,3.5\n500,0.3,3.1\n")));
    // The rows are laid end to end in reading order, so two rows of three numbers give six floats.
    const std::vector<float> expected{400.f, 0.2f, 3.5f, 500.f, 0.3f, 3.1f};
    EXPECT_EQ(metal->spectralIor(), expected);
    EXPECT_EQ(metal->metalPreset(), KMetalNode::kCustomPreset);
    EXPECT_TRUE(metal->isCustomIor());
    EXPECT_EQ(metal->name(), QStringLiteral("anodised"));
    metal->pushParameters();
    EXPECT_EQ(engineArray(metal, "spectral_ior"), expected);
    // The engine is given -1 for the custom preset, next to the spectrum itself.
    EXPECT_EQ(metal->engineInt("preset"), -1);

    // Files that give nothing change nothing.
    EXPECT_FALSE(metal->loadIorFile(file("empty.csv", "")));
    EXPECT_FALSE(metal->loadIorFile(dir.filePath(QStringLiteral("missing.csv"))));
    EXPECT_EQ(metal->spectralIor(), expected);
    EXPECT_EQ(metal->metalPreset(), KMetalNode::kCustomPreset);

    // A pulled measured metal reads the preset, the spectrum and the film.
    metal->setCoated(true);
    metal->pushParameters();
    // Changed on the node only, after the push. The coating can be true again below only if the
    // pull reads it from the engine.
    metal->setCoated(false);
    metal->pullParameters();
    EXPECT_EQ(metal->metalType(), 1);
    EXPECT_EQ(metal->spectralIor(), expected);
    EXPECT_TRUE(metal->isCoated());

    // Choosing a preset releases the engine's spectrum.
    metal->parameter(QStringLiteral("metal_preset"))->value()->setInt(2);
    metal->pushParameters();
    EXPECT_TRUE(engineArray(metal, "spectral_ior").empty());
}

TEST_F(MaterialNodes, ACustomPresetWithoutSpectrumBecomesTheFirstPreset)
{
    auto *metal = make<KMetalNode>("vyr_metal");
    ASSERT_NE(metal, nullptr);
    metal->setMetalType(1);
    // Custom is chosen but no file was loaded, so there is no spectrum to push. The push then
    // settles on preset 1 and writes it to the node as well as the engine, so both sides agree
    // afterwards.
    metal->parameter(QStringLiteral("metal_preset"))->value()->setInt(KMetalNode::kCustomPreset);
    metal->pushParameters();
    EXPECT_EQ(metal->metalPreset(), 1);
    EXPECT_EQ(metal->engineInt("preset"), 1);

    // A colour metal pulled back leaves the measured fields as they were.
    metal->parameter(QStringLiteral("metal_preset"))->value()->setInt(7);
    metal->setMetalType(0);
    metal->pushParameters();
    metal->pullParameters();
    EXPECT_EQ(metal->metalType(), 0);
    // The 7 was set after the only measured push, so the measured shader never received it. It is
    // still here because the pull of a colour metal leaves the field alone.
    EXPECT_EQ(metal->metalPreset(), 7);
}

TEST(WeavePattern, ArrayFormNormalisesCellsAndRefusesWhatDoesNotFit)
{
    KWeavePattern weave;
    // The array is width, height, then the cells row by row. Here the rows are 0 5 and 1 0, and
    // since anything but zero counts as 1, the 5 comes back as 1. In the text form 0 is written x
    // and 1 is written |.
    ASSERT_TRUE(weave.fromArray({2, 2, 0, 5, 1, 0}));
    EXPECT_EQ(weave.toArray(), (std::vector<int32_t>{2, 2, 0, 1, 1, 0}));
    EXPECT_EQ(weave.toText(), QStringLiteral("x|\n|x\n"));

    // Three by one needs three cells: 5, 0, 7 become 1, 0, 1, and the 9 is left over.
    ASSERT_TRUE(weave.fromArray({3, 1, 5, 0, 7, 9}));
    EXPECT_EQ(weave.width(), 3);
    EXPECT_EQ(weave.height(), 1);
    EXPECT_EQ(weave.toArray(), (std::vector<int32_t>{3, 1, 1, 0, 1})) << "entries past the cells are ignored";

    const KWeavePattern kept = weave;
    // In order: no sides at all, one side only, two cells where six are needed, three where four
    // are needed, a zero side, a negative side, and sides without any cells. In the last, 65536 x
    // 65536 is 2^32, which wraps to 0 in 32 bits, so a product taken in 32 bits would find the
    // single cell enough.
    const std::vector<std::vector<int32_t>> refused{
        {}, {3}, {3, 2, 1, 1}, {2, 2, 0, 1, 1}, {0, 2, 1, 1}, {2, -1, 1, 1}, {101, 1}, {65536, 65536, 1}};
    for (const auto &array : refused) {
        EXPECT_FALSE(weave.fromArray(array)) << array.size();
        // A refusal leaves sides and cells as they were, so the checks must be finished before
        // anything is stored.
        EXPECT_EQ(weave, kept);
    }
    // A count that would overflow 32 bits is refused before anything is
    // allocated.
    const int32_t huge[] = {65536, 65536};
    // The sides ask for 2^32 cells and the count claims 2^33 entries, so a comparison of lengths
    // alone would let this pass. The array really has two entries, so the refusal must also come
    // before any cell is read.
    EXPECT_FALSE(weave.fromArray(huge, size_t(1) << 33));
    EXPECT_EQ(weave, kept);
}

TEST(WeavePattern, CellsWrapAndResizingClears)
{
    KWeavePattern empty;
    EXPECT_EQ(empty.cell(3, -2), 0) << "no cells, no division";
    // Writing to an empty pattern does nothing: there is no cell to wrap to, and the pattern does
    // not grow.
    empty.setCell(1, 1, 1);
    empty.toggle(0, 0);
    EXPECT_TRUE(empty.isEmpty());

    KWeavePattern weave(4, 3);
    weave.setCell(3, 0, 1);
    // The % of C++ gives -1 for -1 % 4, so wrapping has to bring negative remainders back into
    // range.
    EXPECT_EQ(weave.cell(-1, 0), 1) << "column -1 is column 3";
    // Column 5 of 4 is column 1 and row 7 of 3 is row 1, so this sets cell (1, 1).
    weave.setCell(5, 7, 1);
    EXPECT_EQ(weave.cell(1, 1), 1);
    weave.toggle(1, 1);
    EXPECT_EQ(weave.cell(1, 1), 0);

    weave.resize(0, 3);
    EXPECT_EQ(weave.width(), 4) << "a side below 1 changes nothing";
    EXPECT_EQ(weave.cell(3, 0), 1);
    weave.resize(4, 3);
    EXPECT_EQ(weave.cell(3, 0), 0) << "the same size still clears";
    weave.resize(300, 2);
    // A side that is too large is cut to the limit, while a side below 1 makes resize() do
    // nothing. The array form then has two rows of kMaxThreads cells and the two sides in front.
    EXPECT_EQ(weave.width(), KWeavePattern::kMaxThreads);
    EXPECT_EQ(weave.toArray().size(), size_t(KWeavePattern::kMaxThreads * 2 + 2));
}

TEST_F(MaterialNodes, ANewClothPushesThePlainWeaveAndReadsTheEnginesBack)
{
    auto *cloth = make<KClothNode>("vyr_cloth_textured");
    ASSERT_NE(cloth, nullptr);
    // Reads the engine's weave as 32-bit integers, which engineArray() cannot do because it reads
    // floats. The entry is looked up at each call, so no pointer into the engine is kept across a
    // push.
    auto weaveArray = [&] {
        const vyrShader_edit_parm *e = cloth->editHolder()->find("weave");
        const auto *v = e && e->block() ? static_cast<const int32_t *>(e->block()) : nullptr;
        return v ? std::vector<int32_t>(v, v + e->block_count()) : std::vector<int32_t>();
    };
    EXPECT_TRUE(weaveArray().empty()) << "the engine starts without a weave";
    cloth->pushParameters();
    // The node already holds the plain weave, although the engine had none: two by two threads
    // with the ones on one diagonal.
    EXPECT_EQ(weaveArray(), (std::vector<int32_t>{2, 2, 0, 1, 1, 0}));

    // resize() clears, so only the two cells set next are 1 and the row reads 1 0 1.
    cloth->weave().resize(3, 1);
    cloth->weave().setCell(0, 0, 1);
    cloth->weave().setCell(2, 0, 1);
    cloth->pushParameters();
    EXPECT_EQ(weaveArray(), (std::vector<int32_t>{3, 1, 1, 0, 1}));
    // The node goes back to the plain weave while the engine keeps the three by one. Only a pull
    // that really reads the engine can give the latter back.
    cloth->weave() = KClothNode::plainWeave();
    cloth->pullParameters();
    EXPECT_EQ(cloth->weave().toArray(), (std::vector<int32_t>{3, 1, 1, 0, 1}));

    // The flag picks the thread: false is the warp, true the weft.
    EXPECT_EQ(cloth->threadColorParameter(false), cloth->parameter(QStringLiteral("warp_color")));
    EXPECT_EQ(cloth->threadColorParameter(true), cloth->parameter(QStringLiteral("weft_color")));
    EXPECT_EQ(cloth->threadWidthParameter(true), cloth->parameter(QStringLiteral("weft_width")));
    EXPECT_NE(cloth->threadWidthParameter(false), nullptr);
}

// Builds the text of a small measured file with its sizes in millimetres. Clearcoat and flakes are
// always on, so a test may expect both once the file is read. In the tests below representation 1
// is read as a car paint and 0 as an SVBRDF.
QByteArray axfContainer(int representation, int widthMm, int heightMm)
{
    return QStringLiteral("VYRAXF 1\nrepresentation %1\nwidth_mm %2\nheight_mm %3\nclearcoat 1\nflakes 1\n")
        .arg(representation)
        .arg(widthMm)
        .arg(heightMm)
        .toUtf8();
}

TEST_F(MaterialNodes, AMeasuredFileChoosesTheShaderAndSizesTheMapping)
{
    auto *measured = make<KMeasuredMaterial>("__measured");
    ASSERT_NE(measured, nullptr);
    // Before any file is chosen the node counts as a car paint and already has that shader.
    EXPECT_EQ(measured->kind(), KMeasuredMaterial::CarPaint);
    EXPECT_EQ(shaderOf(measured), QStringLiteral("bsdf_axf_carpaint"));
    EXPECT_TRUE(measured->bsdfFile().isEmpty());

    // A radiance file in capitals: kind 1 and its shader at the push.
    const QString xml = file("velvet.XML", "<bsdf/>");
    ASSERT_TRUE(measured->setBsdfFile(xml));
    EXPECT_EQ(measured->kind(), KMeasuredMaterial::RadianceBsdf);
    EXPECT_EQ(shaderOf(measured), QStringLiteral("bsdf_axf_carpaint")) << "nothing changes before the push";
    measured->pushParameters();
    EXPECT_EQ(shaderOf(measured), QStringLiteral("bsdf_radiance"));
    // The engine gets the absolute path.
    EXPECT_EQ(measured->engineString("bsdf"), QFileInfo(xml).absoluteFilePath());
    EXPECT_FALSE(measured->mapping()->isDirty()) << "a radiance file takes no mapping";

    // A car paint of 200 x 100 mm.
    const QString paint = file("paint.axf", axfContainer(1, 200, 100));
    // The lock is taken off first, so finding it on again below shows that reading the file sets
    // it.
    measured->mapping2d().setLockAspect(false);
    ASSERT_TRUE(measured->setBsdfFile(paint));
    EXPECT_EQ(measured->kind(), KMeasuredMaterial::CarPaint);
    // The millimetres of the file are divided by 1000 for the mapping: 200 gives 0.2 and 100 gives
    // 0.1.
    EXPECT_FLOAT_EQ(measured->mapping2d().width(), 0.2f);
    EXPECT_FLOAT_EQ(measured->mapping2d().height(), 0.1f);
    EXPECT_TRUE(measured->mapping2d().lockAspect());
    EXPECT_TRUE(measured->hasFlakes());
    EXPECT_TRUE(measured->hasClearcoat());
    measured->parameter(QStringLiteral("diffuse_tint"))->value()->setColor(vyrColor(0.2f, 0.3f, 0.4f));
    measured->parameter(QStringLiteral("show_flakes"))->value()->setBool(false);
    measured->parameter(QStringLiteral("cc_bump_height"))->value()->setFloat(0.25f);
    measured->pushParameters();
    EXPECT_EQ(shaderOf(measured), QStringLiteral("bsdf_axf_carpaint"));
    EXPECT_FALSE(measured->engineBool("show_flakes"));
    EXPECT_FLOAT_EQ(measured->engineFloat("cc_bump_height"), 0.25f);
    // The node's tint has red 0.2, but the push passes it over for this kind and the engine stays
    // at 1.
    EXPECT_FLOAT_EQ(measured->engineColor("diffuse_tint").r, 1.f) << "a car paint takes no tint";

    // Files that do not read keep the file and the kind.
    const QString broken = file("broken.axf", "VYRAXF 1\nrepresentation 4\n");
    // Three ways to fail: a container with representation 4 and no sizes, an existing file with
    // another suffix, and a path where no file is. None of them may replace the file, the kind or
    // the data read from the paint.
    for (const QString &path : {broken, file("paint.png", "x"), dir.filePath(QStringLiteral("gone.axf"))}) {
        EXPECT_FALSE(measured->setBsdfFile(path)) << path.toStdString();
        EXPECT_EQ(measured->bsdfFile(), QFileInfo(paint).absoluteFilePath());
        EXPECT_EQ(measured->kind(), KMeasuredMaterial::CarPaint);
    }
    EXPECT_TRUE(measured->hasFlakes()) << "the data read before stays";
}

TEST_F(MaterialNodes, AMeasuredSvbrdfPushesItsTintsAndIsReadBackByItsShader)
{
    auto *measured = make<KMeasuredMaterial>("__measured");
    ASSERT_NE(measured, nullptr);
    ASSERT_TRUE(measured->setBsdfFile(file("leather.axf", axfContainer(0, 50, 50))));
    EXPECT_EQ(measured->kind(), KMeasuredMaterial::Svbrdf);
    measured->parameter(QStringLiteral("diffuse_tint"))->value()->setColor(vyrColor(0.2f, 0.3f, 0.4f));
    measured->parameter(QStringLiteral("specular_gain"))->value()->setFloat(3.f);
    measured->pushParameters();
    EXPECT_EQ(shaderOf(measured), QStringLiteral("bsdf_axf_svbrdf"));
    // Unlike a car paint, this kind does push its tint, and the gains with it.
    EXPECT_FLOAT_EQ(measured->engineColor("diffuse_tint").g, 0.3f);
    EXPECT_FLOAT_EQ(measured->engineFloat("specular_gain"), 3.f);

    // The engine still has 3, so the pull must replace this 1.
    measured->parameter(QStringLiteral("specular_gain"))->value()->setFloat(1.f);
    measured->pullParameters();
    // After the pull the kind follows from the engine's shader, and the load status reports the
    // same kind.
    EXPECT_EQ(measured->kind(), KMeasuredMaterial::Svbrdf);
    EXPECT_EQ(measured->loadStatus(), KMeasuredMaterial::Svbrdf);
    EXPECT_FLOAT_EQ(measured->parameter(QStringLiteral("specular_gain"))->value()->toFloat(), 3.f);

    // A shader of no known kind is kind 0: nothing more is read or written.
    EXPECT_EQ(KMeasuredMaterial::kindOfShader(QStringLiteral("bsdf_axf_btf")), KMeasuredMaterial::None);
    EXPECT_EQ(KMeasuredMaterial::kindOfShader(QString()), KMeasuredMaterial::None);
    // This name also stands for a radiance file, although the push above chooses bsdf_radiance.
    // Going from shader to kind and back therefore need not return the same name.
    EXPECT_EQ(KMeasuredMaterial::kindOfShader(QStringLiteral("vyr_rad_bsdf")), KMeasuredMaterial::RadianceBsdf);
    EXPECT_TRUE(KMeasuredMaterial::shaderOfKind(KMeasuredMaterial::None).isEmpty());
}

// Every engine-backed parameter a node declares, and every entry it moves
// by name, is in its engine shader with a value of the same kind.
TEST_F(MaterialNodes, EveryEntryANodeUsesIsInItsEngineDefinition)
{
    // One node type with the entries it moves by name, each paired with the number of the value
    // kind expected for it. metalType matters for metals only, and vyr_metal is listed twice
    // because its two types use different engine shaders.
    struct Case {
        const char *type;
        int metalType;
        std::vector<std::pair<const char *, int32_t>> byName;
    } cases[] = {
        {"vyr_metal", 0, {{"color", 2}, {"roughness", 3}, {"glossy_samples", 6}}},
        {"vyr_metal", 1,
         {{"color", 2}, {"preset", 6}, {"spectral_ior", 0x8003}, {"coated", 7}, {"film_ior", 3},
          {"film_extinction", 3}, {"film_thickness", 3}}},
        {"vyr_cloth_textured", 0, {{"weave", 0x8006}, {"warp_color", 1}, {"weft_color", 1}}},
        {"vyr_multilayer_thinfilm", 0,
         {{"specification", 10}, {"data", 10}, {"color", 1}, {"color_density", 3}, {"ior_out", 3}, {"dispersion", 7}}},
        {"zoduvu_paint", 0, {{"_A", 1}, {"_B", 1}, {"_C", 1}, {"_set", 7}, {"roughness", 3}, {"ior", 3}}},
        {"vyr_anisotropic", 0, {{"angle", 3}, {"mode", 6}, {"transform_obj_to_uv", 9}, {"roughness_x", 3}}},
        {"__measured", 0,
         {{"bsdf", 10}, {"show_flakes", 7}, {"cc_bump_height", 3}, {"diffuse_tint", 1}, {"diffuse_gain", 3},
          {"specular_tint", 1}, {"specular_gain", 3}, {"roughness_factor", 3},
          {"uv_projection", 6}, {"uv_flags", 6}, {"uv_shift_u", 3}, {"uv_angle", 3}, {"uv_unit_u", 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.metalType));
        KShaderNode *node = make<KShaderNode>(c.type);
        ASSERT_NE(node, nullptr);
        if (auto *metal = dynamic_cast<KMetalNode *>(node))
            metal->setMetalType(c.metalType);
        // The push comes before the check because a metal changes its shader only there. Without
        // it the second metal case would be compared with the colour shader.
        node->pushParameters();
        // The parameter table gives the anisotropic diffuse an alpha the
        // engine's colour lacks; the push writes the three it has.
        const bool alphaOneKind = QLatin1String(c.type) == QLatin1String("vyr_anisotropic");
        // A fatal failure inside the helper returns only from the helper. This wrapper ends the
        // test as well, so the loop does not go on to the next type.
        ASSERT_NO_FATAL_FAILURE(materialgraphtest::expectEngineEntries(node, c.byName, alphaOneKind));
    }
}

// The mode lays the direction out: only the radial mode aligns the mapping
// with the picked surface, and without a mode there is nothing to place.
TEST_F(MaterialNodes, TheAnisotropicModeDecidesWhatTheMappingOffers)
{
    auto *node = make<KAnisotropic>("vyr_anisotropic");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->mode(), 0);
    EXPECT_EQ(node->mapping(), nullptr);
    const struct {
        int mode;
        int axis;
    } cases[] = {{2, 1}, {1, -1}, {0, -1}};
    // The radial mode comes first, so the two cases after it also show that leaving it puts the
    // axis back to -1. The mode is set through its parameter here, not through setMode().
    for (const auto &c : cases) {
        node->parameter(QStringLiteral("mode"))->value()->setInt(c.mode);
        EXPECT_EQ(node->textureMapping().axis(), c.axis) << c.mode;
        EXPECT_EQ(node->mapping() != nullptr, c.mode != 0) << c.mode;
    }

    // Angle, mode and the transform go to the engine and come back.
    node->parameter(QStringLiteral("angle"))->value()->setFloat(30.f);
    node->parameter(QStringLiteral("mode"))->value()->setInt(2);
    vyrMatrix moved;
    moved.m[12] = 0.5;
    node->textureMapping().setTransform(moved);
    node->pushParameters();
    EXPECT_FLOAT_EQ(node->engineFloat("angle"), 30.f);
    node->parameter(QStringLiteral("angle"))->value()->setFloat(0.f);
    // Angle, mode and transform are all reset on the node after the push, so 30, 2 and 0.5 can
    // only return from the engine. Mode 0 also drops the axis, which the pull has to set again.
    node->setMode(0);
    node->textureMapping().setTransform(vyrMatrix());
    node->pullParameters();
    EXPECT_FLOAT_EQ(node->angle(), 30.f);
    EXPECT_EQ(node->mode(), 2);
    EXPECT_EQ(node->textureMapping().axis(), 1) << "the pull goes through the mode's setter";
    EXPECT_DOUBLE_EQ(node->textureMapping().transform().m[12], 0.5);
    EXPECT_EQ(node->parameter(QStringLiteral("angle"))->unit(), ShaderParameter::UnitDegree);
}

// A key made for the test, kept in the environment as the program's
// configuration carries it.
struct TestKey {
    // Draws a new key for each object and puts it in the environment, replacing any value there.
    // No test can therefore expect a fixed enciphered text; it has to decipher the result and
    // compare that.
    TestKey()
    {
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device device;
        // Both ends of the distribution are included. The array has 62 characters and a closing
        // zero, so its size is 63 and the last usable index is 61.
        std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
        for (int i = 0; i < 32; ++i)
            key.push_back(kAlphabet[pick(device)]);
        ::setenv(vyr::kSpecificationKeyVariable, key.c_str(), 1);
    }
    // Takes the variable away instead of restoring an earlier value. The environment belongs to
    // the whole process, so only one TestKey should be alive at a time.
    ~TestKey() { ::unsetenv(vyr::kSpecificationKeyVariable); }
    // Kept so that a test can decipher with the same key itself.
    std::string key;
};

// Each replacement gives a new node, which takes over what it can from the old one. The index and
// Abbe number go into a specification with a single layer, and the colour and density into the
// multi-layer's own values.
TEST_F(MaterialNodes, ADielectricReplacedByAMultiLayerBecomesItsOneLayer)
{
    const struct {
        const char *type;
        float abbe;
        const char *json;
        // Follows from the Abbe number: 0 gives no dispersion, 55 turns it on.
        bool dispersion;
    } cases[] = {
        {"vyr_glass", 0.f, R"({"Dielectric":{"abbe":0.0,"n":1.5},"layers":[{"material":"Dielectric"}]})", false},
        {"vyr_gem", 55.f, R"({"Gem":{"abbe":55.0,"n":1.5},"layers":[{"material":"Gem"}]})", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // The surface node is asked for again in each pass, since the pass before has replaced it.
        const NodeId glassId = g->replaceNodeType(g->surfaceNode()->id(), QLatin1String(c.type));
        KShaderNode *glass = g->node(glassId);
        ASSERT_NE(glass, nullptr);
        glass->parameter(QStringLiteral("ior"))->value()->setFloat(1.5f);
        glass->parameter(QStringLiteral("abbe_number"))->value()->setFloat(c.abbe);
        // The two types name the same things differently. Glass has transmission and thickness,
        // gem has color and transparency, and either pair ends up as the colour and density of the
        // layers.
        const bool isGlass = QLatin1String(c.type) == QLatin1String("vyr_glass");
        glass->parameter(isGlass ? QStringLiteral("transmission") : QStringLiteral("color"))
            ->value()
            ->setColor(vyrColor(0.2f, 0.4f, 0.6f));
        glass->parameter(isGlass ? QStringLiteral("thickness") : QStringLiteral("transparency"))->value()->setFloat(0.25f);
        auto *layers = dynamic_cast<KMultiLayerNode *>(g->node(g->replaceNodeType(glassId, QStringLiteral("vyr_multilayer_thinfilm"))));
        ASSERT_NE(layers, nullptr);
        // The comparison is on the text, so the order of the keys and the way numbers are written
        // count too. 1.5 is exact as a float, so no stray digits appear.
        EXPECT_EQ(layers->specificationText(), QLatin1String(c.json));
        EXPECT_EQ(layers->dispersion(), c.dispersion);
        EXPECT_FLOAT_EQ(layers->color().g, 0.4f);
        EXPECT_FLOAT_EQ(layers->colorDensity(), 0.25f);
    }
    // A plastic is no dielectric: nothing of its optics is taken.
    const NodeId plastic = g->replaceNodeType(g->surfaceNode()->id(), QStringLiteral("vyr_plastic"));
    auto *fresh = dynamic_cast<KMultiLayerNode *>(g->node(g->replaceNodeType(plastic, QStringLiteral("vyr_multilayer_thinfilm"))));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->specificationText().isEmpty());
    // The density a multi-layer has when nothing was taken over, unlike the 0.25 carried across
    // above.
    EXPECT_FLOAT_EQ(fresh->colorDensity(), 0.1f);
}

TEST_F(MaterialNodes, ALockedSpecificationIsOnlyInItsEncipheredCopy)
{
    auto *node = make<KMultiLayerNode>("vyr_multilayer_thinfilm");
    ASSERT_NE(node, nullptr);
    const QString text = QStringLiteral(R"({"Film":{"abbe":0.0,"n":1.4},"layers":[{"material":"Film","thickness":100.0},{"material":"Film"}]})");
    node->parameter(QStringLiteral("specification"))->value()->setString(text);
    node->pushParameters();
    EXPECT_EQ(node->engineStringValue("specification"), text);

    // Without a key nothing is locked and the text stays readable.
    ::unsetenv(vyr::kSpecificationKeyVariable);
    // A failed lock changes nothing: the text stays, the state stays unlocked and no enciphered
    // copy is written.
    EXPECT_FALSE(node->lockSpecification());
    EXPECT_FALSE(node->isLocked());
    EXPECT_EQ(node->specificationText(), text);
    EXPECT_TRUE(node->engineStringValue("data").isEmpty());

    // Lives until the end of the test, so the variable is set for the lock and for everything
    // after it.
    const TestKey key;
    ASSERT_TRUE(node->lockSpecification());
    EXPECT_FALSE(node->lockSpecification()) << "locked already";
    EXPECT_TRUE(node->isLocked());
    EXPECT_TRUE(node->specificationText().isEmpty());
    // Read without a push in between, so locking itself writes the enciphered copy to the engine.
    const std::string data = node->engineStringValue("data").toStdString();
    EXPECT_EQ(QString::fromStdString(data), QString::fromStdString(data).toUpper());
    std::string back;
    // A result of 0 means success. The key is given directly here, which shows that the lock used
    // the one from the environment.
    ASSERT_EQ(vyr::decryptFromHex(data, key.key, back), 0);
    EXPECT_EQ(QString::fromStdString(back), text);

    // A locked node ignores a new text; the push takes the readable one away.
    node->parameter(QStringLiteral("specification"))->value()->setString(QStringLiteral("{}"));
    EXPECT_TRUE(node->specificationText().isEmpty());
    node->pushParameters();
    EXPECT_TRUE(node->engineStringValue("specification").isEmpty());

    // The state follows the engine; clearing unlocks.
    node->clearSpecification();
    // Written to the engine behind the node's back. The node is unlocked at this point, and the
    // pull locks it because it finds an enciphered copy.
    node->setEngineString("data", QString::fromStdString(data));
    node->pullParameters();
    EXPECT_TRUE(node->isLocked());
    node->clearSpecification();
    EXPECT_FALSE(node->isLocked());
    // Clearing empties the engine's copy at once, without a push, and the node accepts a new text
    // again.
    EXPECT_TRUE(node->engineStringValue("data").isEmpty());
    node->setSpecificationText(QStringLiteral("{}"));
    EXPECT_EQ(node->specificationText(), QStringLiteral("{}"));
}

TEST_F(MaterialNodes, ThePaintKeepsItsTweakInItsCheckpoint)
{
    auto *paint = make<KDarezuNode>("zoduvu_paint");
    ASSERT_NE(paint, nullptr);
    EXPECT_TRUE(paint->hasTweakEntries());
    QStringList names;
    for (const ShaderParameterPtr &p : paint->parameterTable())
        names << p->name();
    for (const char *own : {"roughness", "ior", "glossy_samples", "texture multiplier"})
        EXPECT_TRUE(names.contains(QLatin1String(own))) << own;
    EXPECT_FALSE(names.contains(QStringLiteral("color"))) << "no other entry of the engine definition";
    EXPECT_FALSE(names.contains(QStringLiteral("xml")));
    // The table has no entry called color, so the paint offers this one as its colour.
    EXPECT_EQ(paint->colorParameter(), paint->parameter(QStringLiteral("texture multiplier")));

    // These pointers are taken before the checkpoint and read again after the restore, so
    // restoring has to write into the same entries and not replace them.
    vyrShader_edit_parm *a = paint->engineParameterByName(QStringLiteral("_A"));
    vyrShader_edit_parm *set = paint->engineParameterByName(QStringLiteral("_set"));
    ASSERT_TRUE(a && set);
    editvalue::setColor(*a, vyrColor(1.f, 2.f, 3.f));
    paint->parameter(QStringLiteral("roughness"))->value()->setFloat(0.3f);
    // The caller owns the checkpoint. It has to keep the node's own parameters and also engine
    // entries such as _A and _set, which are reached here by their engine name.
    std::unique_ptr<KShaderNode::Checkpoint> before(paint->makeCheckpoint());
    editvalue::setColor(*a, vyrColor(4.f, 5.f, 6.f));
    editvalue::setBool(*set, true);
    paint->parameter(QStringLiteral("roughness"))->value()->setFloat(0.7f);
    // All three values were changed after the checkpoint. Green returns from 5 to 2, _set to false
    // and the roughness from 0.7 to 0.3.
    before->restore();
    EXPECT_FLOAT_EQ(editvalue::getColor(*a).g, 2.f);
    EXPECT_FALSE(editvalue::getBool(*set));
    EXPECT_FLOAT_EQ(paint->parameter(QStringLiteral("roughness"))->value()->toFloat(), 0.3f);
}

} // namespace
