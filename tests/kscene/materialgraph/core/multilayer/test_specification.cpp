// The multi-layer specification: what its reader hands a builder, the layer
// stack built from it, and the files it may name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include "kscene/materialgraph/core/multilayer/specification/layerstackbuilder.h"
#include "kscene/materialgraph/core/multilayer/specification/multilayerspecification.h"
#include "support/testsupport.h"

using nlohmann::json;
using ::testing::AllOf;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsFalse;
using ::testing::StartsWith;

namespace {

// Every call as one line of text; answers true unless the name starts with
// "refused".
class RecordingBuilder : public vyr::MultiLayerBuilder {
public:
    // Calls are kept in order, refused ones included, so the tests see what the reader tried and
    // not just what was accepted.
    std::vector<std::string> calls;

    bool addDielectric(const std::string &name, double n, double abbe) override
    {
        return record("dielectric " + name + " " + number(n) + " " + number(abbe), name);
    }
    bool addSampledMaterial(const std::string &name, const vyr::SpectralSamples &samples) override
    {
        std::string text = "sampled " + name;
        // Each sample prints as n, k, wavelength, the field order of SpectralSample.
        for (const vyr::SpectralSample &s : samples)
            text += " (" + number(s.n) + "," + number(s.k) + "," + number(s.wavelength) + ")";
        return record(text, name);
    }
    bool addFileMaterial(const std::string &name, const std::string &filename) override
    {
        return record("file " + name + " " + filename, name);
    }
    bool addLayer(const std::string &material, double thickness) override
    {
        return record("layer " + material + " " + number(thickness), material);
    }

private:
    // Default stream formatting drops trailing zeros, so the expected texts can say 10 and -1
    // instead of 10.000000.
    static std::string number(double v)
    {
        std::ostringstream out;
        out << v;
        return out.str();
    }
    bool record(const std::string &call, const std::string &name)
    {
        calls.push_back(call);
        // Searching from position 0 matches only at the start, so a name that merely contains the
        // word is still accepted.
        return name.rfind("refused", 0) != 0;
    }
};

struct ReadCase {
    std::string name;
    std::string text;
    bool result;
    std::vector<std::string> calls;
    // Empty means that nothing at all may be reported; otherwise the text only has to occur among
    // the messages.
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name when a case fails,
// not a dump of the struct.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class SpecificationReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SpecificationReads, DriveTheBuilder)
{
    const ReadCase &c = GetParam();
    RecordingBuilder builder;
    // Has to be in place before the reader runs, or its messages would miss the check.
    testsupport::MessageCapture messages;
    EXPECT_EQ(vyr::readMultiLayerSpecification(builder, json::parse(c.text)), c.result);
    EXPECT_EQ(builder.calls, c.calls);
    if (c.message.empty())
        EXPECT_EQ(messages.all(), "");
    else
        EXPECT_TRUE(messages.contains(c.message)) << messages.all();
}

// The result speaks for the layers alone: a bad material is reported but the read still returns
// true, while a missing or refused layer makes it false. Materials always come before layers,
// wherever "layers" stands in the text. A constant index arrives as one sample at 500 nm, a
// missing k as 0 and a missing thickness as -1. Of lists with unequal lengths only the entries
// with both an index and a wavelength are used.
INSTANTIATE_TEST_SUITE_P(
    Reader, SpecificationReads,
    ::testing::Values(
        ReadCase{"empty_layers", R"({"layers": []})", true, {}, ""},
        ReadCase{"materials_in_name_order_then_layers",
                 R"({"layers": [{"material": "b", "thickness": 10}, {"material": "a"}],
                     "b": {"n": 1.5, "abbe": 55}, "a": {"n": 2, "k": 0.2}})",
                 true,
                 {"sampled a (2,0.2,500)", "dielectric b 1.5 55", "layer b 10", "layer a -1"},
                 ""},
        ReadCase{"dielectric_below_one_fails", R"({"g": {"n": 0.9, "abbe": 40}, "layers": []})", true, {},
                 "Failed to parse material data 'g'\n"},
        ReadCase{"abbe_without_n_fails", R"({"g": {"abbe": 40}, "layers": []})", true, {},
                 "Failed to parse material data 'g'\n"},
        ReadCase{"constant_without_k", R"({"g": {"n": 1.5, "k": "x"}, "layers": []})", true, {"sampled g (1.5,0,500)"}, ""},
        ReadCase{"shorter_n_list", R"({"g": {"n": [1.5, 1.6], "wavelength": [400, 500, 600]}, "layers": []})", true,
                 {"sampled g (1.5,0,400) (1.6,0,500)"},
                 "Sampled refractive index lists have inconsistent lengths (3, 2 and 0)\n"},
        ReadCase{"longer_k_list", R"({"g": {"n": [1.5], "wavelength": [400], "k": [0.1, 0.2]}, "layers": []})", true,
                 {"sampled g (1.5,0.1,400)"}, "Sampled refractive index lists have inconsistent lengths (1, 1 and 2)\n"},
        ReadCase{"empty_lists_fail", R"({"g": {"n": [], "wavelength": []}, "layers": []})", true, {},
                 "Failed to parse material data 'g'\n"},
        ReadCase{"lists_need_wavelengths", R"({"g": {"n": [1.5]}, "layers": []})", true, {},
                 "Failed to parse material data 'g'\n"},
        ReadCase{"filename_wins", R"({"g": {"filename": "gold.nk", "n": 1.5}, "layers": []})", true,
                 {"file g gold.nk"}, ""},
        ReadCase{"empty_filename_fails", R"({"g": {"filename": ""}, "layers": []})", true, {},
                 "Failed to parse material data 'g'\n"},
        ReadCase{"a_refused_material_is_reported", R"({"refused": {"n": 1.5}, "layers": []})", true,
                 {"sampled refused (1.5,0,500)"}, "Failed to parse material data 'refused'\n"},
        ReadCase{"not_an_object_fails", R"({"g": 1.5, "layers": []})", true, {}, "Failed to parse material data 'g'\n"},
        ReadCase{"layer_without_material", R"({"layers": [{"thickness": 10}, {"material": 3}, "x"]})", false, {},
                 "Material not specified for layer '{\"thickness\":10}'\n"},
        ReadCase{"a_refused_layer_makes_the_read_false",
                 R"({"layers": [{"material": "refused"}, {"material": "b"}]})", false,
                 {"layer refused -1", "layer b -1"}, ""},
        ReadCase{"layers_that_are_not_an_array", R"({"layers": {"material": "a"}, "a": {"n": 1.5}})", false,
                 {"sampled a (1.5,0,500)"}, ""},
        ReadCase{"no_layers", R"({"a": {"n": 1.5}})", false, {"sampled a (1.5,0,500)"}, ""}),
    testsupport::CaseName());

TEST(SpecificationReader, AWrongTypeForANumberFailsTheWholeRead)
{
    // A string as a thickness, a string as an index, a null inside a list and a top level that is
    // not an object. Unlike a bad material, which is skipped with a message, these end the read
    // with an exception.
    for (const char *text : {R"({"layers": [{"material": "a", "thickness": "10"}]})",
                             R"({"g": {"n": "1.5", "abbe": 40}, "layers": []})",
                             R"({"g": {"n": [1.5, null], "wavelength": [1, 2]}, "layers": []})", "[1, 2]"}) {
        RecordingBuilder builder;
        EXPECT_THROW(vyr::readMultiLayerSpecification(builder, json::parse(text)), vyr::MultiLayerReadError) << text;
    }
}

TEST(SpecificationReader, DeepLayersAreReportedShort)
{
    // One layer entry made of 5000 nested arrays. The message normally quotes the entry, as in the
    // layer_without_material case, but here the quote must be cut to [...].
    std::string deep(5000, '[');
    deep += std::string(5000, ']');
    RecordingBuilder builder;
    testsupport::MessageCapture messages;
    EXPECT_FALSE(vyr::readMultiLayerSpecification(builder, json::parse("{\"layers\": [" + deep + "]}")));
    EXPECT_TRUE(messages.contains("Material not specified for layer '[...]'\n")) << messages.all();
}

// Messages of one call to buildLayerStack.
struct Built {
    vyr::LayerStackPtr stack;
    std::string messages;
};

Built build(const std::string &text, const std::string &folder = {})
{
    // The capture must exist before the build and be read before it goes out of scope, so the
    // messages are copied into the result.
    testsupport::MessageCapture capture;
    Built b;
    b.stack = vyr::buildLayerStack(text, folder);
    b.messages = capture.all();
    return b;
}

TEST(LayerStackFromSpecification, OneDielectricIsABareBase)
{
    const Built b = build(R"({"glass": {"n": 1.5, "abbe": 55}, "layers": [{"material": "glass"}]})");
    ASSERT_TRUE(b.stack);
    EXPECT_EQ(b.stack->layerCount(), 0);
    // The stack must hold exactly the samples that cauchySamples gives for the same n and Abbe
    // number, so they are compared without a tolerance.
    const vyr::SpectralSamples cauchy = vyr::cauchySamples(1.5, 55);
    ASSERT_EQ(b.stack->base.size(), cauchy.size());
    for (size_t i = 0; i < cauchy.size(); ++i)
        EXPECT_EQ(b.stack->base[i], cauchy[i]);
    // The substrate has no thickness here, yet there is no warning: only films need one.
    EXPECT_EQ(b.messages, "");
}

TEST(LayerStackFromSpecification, TheLastLayerIsTheSubstrate)
{
    // Outermost first: a coat, a film, then the substrate.
    const Built b = build(R"({"coat": {"n": 1.38}, "film": {"n": 2.1}, "base": {"n": 1.52},
        "layers": [{"material": "coat", "thickness": 90}, {"material": "film", "thickness": 60},
                   {"material": "base", "thickness": 7}]})");
    ASSERT_TRUE(b.stack);
    // The substrate's thickness of 7 is ignored; the material becomes the base and does not count
    // as a layer.
    EXPECT_EQ(b.stack->base.front().n, 1.52);
    ASSERT_EQ(b.stack->layerCount(), 2);
    // Index 0 touches the base.
    EXPECT_EQ(b.stack->layers[0].samples.front().n, 2.1);
    EXPECT_EQ(b.stack->layers[0].thickness, 60);
    EXPECT_EQ(b.stack->layers[1].samples.front().n, 1.38);
    EXPECT_EQ(b.stack->layers[1].thickness, 90);
    // A quarter-wave coat on its substrate, read from the text.
    const Built ar = build(R"({"coat": {"n": 1.2}, "glass": {"n": 1.44},
        "layers": [{"material": "coat", "thickness": 114.58333333333333}, {"material": "glass"}]})");
    ASSERT_TRUE(ar.stack);
    // 114.58 nm is 550 / (4 * 1.2), and 1.2 is the square root of 1.44. The coat cancels the
    // reflection only if its index, its thickness and its place on the glass all survive the
    // reading.
    EXPECT_LT(ar.stack->reflectanceAt(550, 1, 1), 1e-6);
}

TEST(LayerStackFromSpecification, MissingOrNonPositiveThicknessIsAHundred)
{
    // The reader passes a missing thickness on as -1, so all three forms meet the same rule for
    // values that are not positive.
    for (const char *layer : {R"({"material": "f"})", R"({"material": "f", "thickness": 0})",
                              R"({"material": "f", "thickness": -3})"}) {
        const Built b = build(std::string(R"({"f": {"n": 2}, "s": {"n": 1.5}, "layers": [)") + layer +
                              R"(, {"material": "s"}]})");
        ASSERT_TRUE(b.stack) << layer;
        ASSERT_EQ(b.stack->layerCount(), 1);
        EXPECT_EQ(b.stack->layers[0].thickness, 100);
        // Exact equality shows that the warning comes once, for the film, and not a second time
        // for the substrate.
        EXPECT_EQ(b.messages, "Invalid thickness for layer, using 100 nm\n");
    }
}

TEST(LayerStackFromSpecification, UnknownMaterials)
{
    // A fragment without its braces, so each case below can append its own layer list. The
    // material "bad" fails because a dielectric needs an index of at least 1.
    const char *broken = R"("bad": {"n": 0.9, "abbe": 40}, "s": {"n": 1.5}, "f": {"n": 2})";
    const Built droppedLayer = build(std::string("{") + broken +
                                     R"(, "layers": [{"material": "f", "thickness": 5}, {"material": "bad", "thickness": 5}, {"material": "s"}]})");
    ASSERT_TRUE(droppedLayer.stack);
    // Of the two films only f is left: an unknown film is dropped and the stack is still built.
    EXPECT_EQ(droppedLayer.stack->layerCount(), 1);
    EXPECT_THAT(droppedLayer.messages,
                AllOf(HasSubstr("Failed to parse material data 'bad'\n"), HasSubstr("Unknown layer material 'bad'\n")));

    // The same material as the substrate is fatal, since there is no base to build on. The wording
    // of the message differs too, which tells the two situations apart.
    const Built noBase = build(std::string("{") + broken + R"(, "layers": [{"material": "f"}, {"material": "bad"}]})");
    EXPECT_FALSE(noBase.stack);
    EXPECT_THAT(noBase.messages, HasSubstr("Unknown material 'bad'\n"));
}

TEST(LayerStackFromSpecification, FailuresGiveNoStack)
{
    struct Case {
        const char *text;
        // Compared as a prefix, so an empty string accepts any messages.
        const char *message;
    };
    // Text that does not parse gives "Invalid json", and so does 1e999, which overflows a double.
    // Text that parses but has the wrong shape gives "Error while parsing json".
    for (const Case &c : {Case{R"({"layers": []})", ""},
                          Case{"null", ""},
                          Case{R"({"layers": [{"material": "s"}]})", ""},
                          Case{R"({"s": {"n": 1.5}, "layers": [{"material": "s", "thickness": "1"}]})",
                               "Error while parsing json\n"},
                          Case{"[1, 2]", "Error while parsing json\n"},
                          Case{"7", "Error while parsing json\n"},
                          Case{"{\"layers\": [", "Invalid json: [json.exception.parse_error"},
                          Case{"{\"s\": {\"n\": 1e999}}", "Invalid json: "}}) {
        EXPECT_THAT(build(c.text), AllOf(Field(&Built::stack, IsFalse()), Field(&Built::messages, StartsWith(c.message))))
            << c.text;
    }
    // The prefix check above would pass with any message, so silence for an empty layer list is
    // checked separately.
    EXPECT_EQ(build(R"({"layers": []})").messages, "");
}

TEST(LayerStackFromSpecification, LayerCountIsCapped)
{
    json spec = {{"s", {{"n", 1.5}}}, {"layers", json::array()}};
    // The <= pushes one layer more than the limit, 1001 in all, which is the smallest count that
    // must be refused.
    for (size_t i = 0; i <= vyr::kSpecificationMaxLayers; ++i)
        spec["layers"].push_back({{"material", "s"}, {"thickness", 1}});
    const Built b = build(spec.dump());
    EXPECT_FALSE(b.stack);
    EXPECT_THAT(b.messages, HasSubstr("at most 1000 layers"));
}

class FileMaterials : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The upper-case extension also checks that file types are told apart without regard to
        // case.
        testsupport::writeFile(m_package.file("gold.NK"), "4 400 700 1\n0.5 2.5\n0.2 4.0\n");
        // Each line is wavelength, n and k.
        testsupport::writeFile(m_package.file("film.csv"), "400,2.0,0\n700,2.2,0\n");
        // A well-formed file, so when it is not read the reason is its place and not its contents.
        testsupport::writeFile(m_outside.file("secret.nk"), "4 400 700 1\n1 1\n1 1\n");
    }

    // The name goes into the JSON text as it is, so it must not contain quotes or backslashes. The
    // glass substrate is independent of the file, which lets the stack be built even when the coat
    // fails.
    Built withFile(const std::string &filename)
    {
        return build(R"({"coat": {"filename": ")" + filename +
                         R"("}, "glass": {"n": 1.5}, "layers": [{"material": "coat", "thickness": 20}, {"material": "glass"}]})",
                     m_package.path());
    }

    testsupport::TempDir m_package;
    testsupport::TempDir m_outside;
};

TEST_F(FileMaterials, ReadByExtensionInsideThePackage)
{
    const Built sopra = withFile("gold.NK");
    ASSERT_TRUE(sopra.stack) << sopra.messages;
    ASSERT_EQ(sopra.stack->layers.size(), 1u);
    // The range 400 to 700 in one interval makes two samples, one for each line after the header;
    // the second column is k, so the last sample has 4.0.
    EXPECT_EQ(sopra.stack->layers[0].samples.size(), 2u);
    EXPECT_EQ(sopra.stack->layers[0].samples[1].k, 4.0);
    const Built table = withFile("film.csv");
    ASSERT_TRUE(table.stack) << table.messages;
    EXPECT_EQ(table.stack->layers[0].samples.size(), 2u);
}

TEST_F(FileMaterials, OnlyFilesInsideThePackageOrTheSearchPaths)
{
    // The link itself lies in the package but leads out of it, so checking the name alone would
    // not catch it.
    ASSERT_EQ(::symlink(m_outside.file("secret.nk").c_str(), m_package.file("link.nk").c_str()), 0);
    // A folder with a table's extension passes the type check and has to fail when it is opened.
    ASSERT_EQ(::mkdir(m_package.file("folder.csv").c_str(), 0700), 0);
    struct Case {
        std::string filename;
        std::string message;
    };
    // A path with parent steps that really leads to the outside file, so the refusal cannot be a
    // plain missing file.
    const std::string relativeOut =
        std::filesystem::relative(m_outside.file("secret.nk"), m_package.path()).string();
    // Absolute names and names with parent steps are refused by their form, even sub/../gold.NK,
    // which would end inside the package. The link, the folder and the missing file have
    // acceptable names and fail on opening.
    for (const Case &c : {Case{"notes.txt", "Unknown file type \"notes.txt\"\n"},
                          Case{m_outside.file("secret.nk"), "Refused \""},
                          Case{relativeOut, "Refused \""},
                          Case{"sub/../gold.NK", "Refused \""},
                          Case{"link.nk", "Failed to open \"link.nk\"\n"},
                          Case{"folder.csv", "Failed to open \"folder.csv\"\n"},
                          Case{"missing.nk", "Failed to open \"missing.nk\"\n"}}) {
        const Built b = withFile(c.filename);
        ASSERT_TRUE(b.stack) << c.filename;
        // Only the glass base is left, because the coat without a material is dropped.
        EXPECT_EQ(b.stack->layerCount(), 0) << c.filename;
        EXPECT_THAT(b.messages, AllOf(StartsWith(c.message), HasSubstr("Failed to parse material data 'coat'\n")));
    }
    // The search paths serve as well.
    vyr_add_path(m_outside.path().c_str());
    // The bare name does not exist in the package, so it can only come from the folder just added,
    // the same file that was refused by its absolute path.
    const Built searched = withFile("secret.nk");
    ASSERT_TRUE(searched.stack);
    EXPECT_EQ(searched.stack->layerCount(), 1);
}

TEST(ReferencedFiles, OnePerNameAndNoneOnError)
{
    // Two uses of gold.nk collapse into one entry. An empty name is still listed, while a file
    // name that is not a string is skipped.
    EXPECT_EQ(vyr::multiLayerReferencedFiles(
                  R"({"a": {"filename": "gold.nk"}, "b": {"filename": "gold.nk"}, "c": {"filename": ""},
                      "d": {"filename": 3}, "e": {"n": 1}, "layers": []})"),
              (std::set<std::string>{"", "gold.nk"}));
    // Text that does not parse, or whose top level is an array, gives an empty set and no
    // exception.
    EXPECT_TRUE(vyr::multiLayerReferencedFiles("not json").empty());
    EXPECT_TRUE(vyr::multiLayerReferencedFiles("[{\"filename\": \"x.nk\"}]").empty());
}

} // namespace
