// The scene report over the real engine host and facade on a small scene:
// its sections in order, the visible hierarchy with shared materials and
// their user metadata, the modules' own parts, and sidecars that stay as
// they were when a report fails.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointF>
#include <QtCore/QVariantMap>
#include <QtCore/QXmlStreamReader>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kscene/engine/krtengine.h"
#include "kscene/engine/vyrbase64.h"
#include "kscene/materialgraph/core/metadata/materialmeta.h"
#include "kscene/metadata/kmetadatareport.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "support/testsupport.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace {

void ensureApplication()
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are static and not locals of the first call.
    static int argc = 1;
    static char name[] = "test_kmetadata";
    static char *argv[] = {name, nullptr};
    // Runs before each test of the fixture; only one application object may exist in a process, so
    // later calls find it and do nothing.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// A module with its own part of the report, as the environment and
// studios modules have.
class SectionModule : public KRTModule {
public:
    int32_t id() const override { return 4242; }
    const char *name() const override { return "report"; }
    void writeMetadata(metadata::KMetaDataWriter &writer) override
    {
        // The section object lives to the end of the function, so the string is written while it
        // is open and lands below the "Environment" heading.
        const metadata::KMetaDataSection section(writer, "Environment");
        writer.writeString(key, "Studio Soft");
    }
    std::string key = "Name";
};

// Scene text for one square of two triangles, from -1 to 1 in x and y. The offset fills the last
// row of the matrix, so "2, 0, 0" moves the part two units along x. The visibility word is pasted
// in unquoted and must be one the scene format knows.
std::string quad(const char *name, int id, const char *visibility, int material, const char *offset)
{
    return std::string("object \"") + name + "\" " + visibility + " {\n  id " + std::to_string(id) +
           "\n  mesh {\n    positions 4 (-1 -1 0 1 -1 0 1 1 0 -1 1 0)\n    triangles 2 (0 1 2 0 2 3)\n  }\n"
           "  material_ref " + std::to_string(material) + "\n  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " +
           offset + ", 1)\n}\n";
}

std::string sceneText(const QVariantMap &extra)
{
    // The fixed entries are inserted after the extra ones, so an extra entry with the same key is
    // overwritten and the Red material keeps the values the tests expect.
    QVariantMap meta = extra;
    // This key and "__pos" go into the stored metadata but must not come out: the text test looks
    // for any double underscore in the report.
    meta.insert(QStringLiteral("__name"), QStringLiteral("Paint"));
    meta.insert(QStringLiteral("__pos"), QPointF(10, 20));
    meta.insert(QStringLiteral("Finish"), QStringLiteral("Matte"));
    // The line break would start a new line that reads like an entry named "Forged" if the writer
    // put it out raw.
    meta.insert(QStringLiteral("Supplier"), QStringLiteral("ACME\nForged : 1"));
    const std::string good = vyrMaterialGraph::encodeMaterialMeta(meta).toStdString();
    // A block whose key claims far more bytes than it holds.
    const std::string truncated = "--MATMETA--" + vyr_base64_encode(std::string("\0\0\0\x01\0\0\0\x01\x7f\xff\xff\xf0\0A", 14));
    // Quads name a material by its id, and the material names a shader: id 0 is Red on shader 1
    // with the good block, id 1 is Grey on shader 2 with the cut one, id 2 is Blue on shader 3
    // without any. Body and Wheel share Red. Blue is used only by the two hidden quads and by the
    // Spare group, whose flags differ from Product's by 0x4000 and which the report is expected to
    // leave out.
    return "//---tovrin:oss:010---\n// Solvane Scene File - scene report fixture\n"
           "load \"vyrrtopt.so\" {\n  \"ext\" 10,\n  \"meter_scale\" 1.0,\n}\n"
           "image {\n  width 64\n  height 48\n  samples 1\n}\n"
           "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.8, 0.1, 0.1)\n  attribute \"attributes\" \"" + good + "\"\n}\n"
           "shader \"rtrt_surface\" 2 {\n  base_color rgb(0.5, 0.5, 0.5)\n  attribute \"attributes\" \"" + truncated + "\"\n}\n"
           "shader \"rtrt_surface\" 3 {\n  base_color rgb(0.1, 0.1, 0.8)\n}\n"
           "material \"Red\" {\n  slot 0 @1\n  id 0\n}\n"
           "material \"Grey\" {\n  slot 0 @2\n  id 1\n}\n"
           "material \"Blue\" {\n  slot 0 @3\n  id 2\n}\n"
           "group \"Product\" {\n  id 10\n  attribute \"model set\" \"Product\"\n  flags 0x20000\n" +
           quad("Body", 11, "visible", 0, "0, 0, 0") + quad("Wheel", 12, "visible", 0, "2, 0, 0") +
           quad("Secret", 13, "hidden", 2, "4, 0, 0") + quad("Blue mesh", 14, "hidden", 2, "6, 0, 0") + "}\n"
           "group \"Spare\" {\n  id 20\n  attribute \"model set\" \"Spare\"\n  flags 0x24000\n" +
           quad("Spare Body", 21, "visible", 2, "0, 3, 0") + "}\n" + quad("Ground", 30, "visible", 1, "0, -2, 0") +
           "camera \"Front\" {\n  position vec(0, 0, 5)\n  direction vec(0, 0, -1)\n  up vec(0, 1, 0)\n  fov 40.0\n"
           "  \"flags\" 2\n}\n";
}

// Loads the scene into a real engine for each test. The engine gets its version, path and module
// first, then init(), then loadScene() and setupScene(); each of these last three must succeed
// before the next one runs.
class SceneReport : public testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        m_engine = std::make_unique<KRTEngine>();
        m_engine->setVersion(9, 0, 0);
        m_engine->setApplicationPath(testsupport::binaryDir() + "/test_kmetadata");
        m_module = std::make_shared<SectionModule>();
        m_engine->addModule(m_module);
        ASSERT_EQ(m_engine->init(), VYR_RT_SUCCESS);
        const std::string path = m_dir.file("report.qsn");
        // userMeta() is virtual and is called from SetUp(), not from a constructor, so the
        // override of a derived fixture supplies its entries.
        testsupport::writeFile(path, sceneText(userMeta()));
        m_engine->setSceneFile(path);
        ASSERT_EQ(m_engine->loadScene(path), VYR_RT_SUCCESS);
        // The hierarchy is walked only after this succeeds. The walk goes one level into the
        // groups and sets the hidden flag on id 13, "Secret". Id 14, "Blue mesh", is left with
        // nothing but the "hidden" word of the scene text, so the two parts cover two ways of
        // being hidden.
        ASSERT_EQ(m_engine->setupScene(), VYR_RT_SUCCESS);
        // Hidden as the document hides a part.
        for (vyrGroup_item *item = vyr_scene_hierarchy_get(m_engine->scene())->first_item; item; item = item->next)
            if (vyrGroup *group = vyr_item_group(item))
                for (vyrGroup_item *inner = group->first_item; inner; inner = inner->next)
                    if (inner->id == 13)
                        static_cast<vyrObject *>(inner->ref)->flags |= VYR_OBJECT_HIDDEN;
    }
    void TearDown() override
    {
        // Runs even when SetUp() stopped at a failed assertion, so the engine may be only partly
        // started here, or not created at all.
        if (m_engine)
            m_engine->exit();
    }
    // Further user metadata of the red material.
    virtual QVariantMap userMeta() const { return {}; }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the engine
    // that loaded a scene from it.
    testsupport::TempDir m_dir;
    std::unique_ptr<KRTEngine> m_engine;
    std::shared_ptr<SectionModule> m_module;
};

// Returns where the match begins, so passing the result as the next from checks that the parts
// come in order. After a miss it records the failure and returns from unchanged, and the later
// checks still run from the last good place.
size_t find(const std::string &text, const std::string &part, size_t from = 0)
{
    const size_t at = text.find(part, from);
    EXPECT_NE(at, std::string::npos) << "missing:\n" << part << "\nin:\n" << text;
    return at == std::string::npos ? from : at;
}

TEST_F(SceneReport, TheTextSidecarHoldsEverySectionInOrder)
{
    const std::string path = m_dir.file("shot.meta");
    ASSERT_TRUE(metadata::writeScreenshotMetadata(path, 1, *m_engine));
    const std::string text = testsupport::readFile(path);
    vyrRT_settings resolution;
    // Cleared first so that no word of the structure is left undefined if settings_get() does not
    // fill it all.
    std::memset(&resolution, 0, sizeof resolution);
    ASSERT_TRUE(m_engine->api()->settings_get(1, &resolution));
    // Width and height are words 0 and 1 of the engine's settings, read at run time, so the test
    // does not rest on the 64 by 48 of the scene text.
    size_t at = find(text, "General\n  SceneName : report.qsn\n  Resolution\n    Width : " +
                               std::to_string(vyrRT_settings_words::get<int32_t>(resolution, 0)) + "\n    Height : " +
                               std::to_string(vyrRT_settings_words::get<int32_t>(resolution, 1)) + "\n\n");
    // Render time, samples and bounces depend on the run or the engine, so the search stops at the
    // label and leaves the value out.
    at = find(text, "RenderQuality\n  RenderTime : ", at);
    at = find(text, "  Samples : ", at);
    at = find(text, "LightingSettings\n  RayBounces : ", at);
    at = find(text, "  RenderEngine : Product Mode\n\n", at);
    // The library's working copy of the camera carries the flags of the
    // user's camera it was made from, and that camera's name.
    EXPECT_EQ(text.find("Name : active"), std::string::npos);
    // The camera stands at (0, 0, 5) and looks along (0, 0, -1); five units on lies the origin,
    // which gives the distance and LookAt. The comparison is exact text, so the minus sign of
    // "-0.000" counts as well.
    at = find(text, "Camera\n  Name : Front\n  Type : Perspective Camera\n  Inclination : -0.000\n  Azimuth : -90.000\n"
                    "  Distance : 5.000\n  LookAt : 0.000, 0.000, 0.000\n\n", at);
    at = find(text, "Environment\n  Name : Studio Soft\n\n", at);
    // Each part repeats its material in full, while the list below names each material once.
    // Ground is in no group and so stands outside any ModelSet. Grey has a name but no entries,
    // because its block cannot be read and must not spoil the report. In the expected text "\\n"
    // is a backslash and an n, so the supplier stays on one line.
    at = find(text, "Hierarchy : Hierarchy {\n"
                    "  ModelSet : Product {\n"
                    "    Part : Body {\n"
                    "      Material : Red {\n"
                    "        Finish : Matte\n"
                    "        Supplier : ACME\\nForged : 1\n"
                    "      }\n"
                    "    }\n"
                    "    Part : Wheel {\n"
                    "      Material : Red {\n"
                    "        Finish : Matte\n"
                    "        Supplier : ACME\\nForged : 1\n"
                    "      }\n"
                    "    }\n"
                    "  }\n"
                    "  Part : Ground {\n"
                    "    Material : Grey {\n"
                    "    }\n"
                    "  }\n"
                    "}\n\n"
                    "Materials\n"
                    "  Material_0\n"
                    "    Name : Red\n"
                    "    Finish : Matte\n"
                    "    Supplier : ACME\\nForged : 1\n"
                    "  Material_1\n"
                    "    Name : Grey\n"
                    "\n",
              at);
    EXPECT_EQ(text.find("Secret"), std::string::npos);
    EXPECT_EQ(text.find("Blue mesh"), std::string::npos) << "a hidden mesh is no part";
    EXPECT_EQ(text.find("Spare"), std::string::npos);
    // Covers the material as well as the mesh: each user of Blue is hidden or in the Spare group,
    // so it must be missing from the material list too.
    EXPECT_EQ(text.find("Blue"), std::string::npos);
    EXPECT_EQ(text.find("__"), std::string::npos);
}

TEST_F(SceneReport, TheXmpSidecarIsReadByAnIndependentClient)
{
    const std::string path = m_dir.file("shot.xmp");
    ASSERT_TRUE(metadata::writeScreenshotMetadata(path, 0, *m_engine));
    // Run once by itself so that a missing tool fails with its own message and is not mistaken for
    // a bad sidecar.
    ASSERT_EQ(std::system("exiftool -ver >/dev/null 2>&1"), 0) << "exiftool (scripts/packages.txt) is missing";
    const std::string out = m_dir.file("out.xml");
    // The single quotes keep the shell from splitting the paths. With -struct the tool keeps
    // nested structures nested.
    ASSERT_EQ(std::system(("exiftool -X -struct '" + path + "' > '" + out + "'").c_str()), 0);
    const std::string xml = testsupport::readFile(out);
    // Looks only for each name somewhere in the output; nesting and order are checked by the text
    // test.
    for (const char *fragment : {"report.qsn", "RenderQuality", "LightingSettings", "Perspective Camera", "Studio Soft",
                                 "Hierarchy", "Body", "Wheel", "Matte", "Material_0", "Material_1", "Grey"})
        EXPECT_NE(xml.find(fragment), std::string::npos) << fragment << "\n" << xml;
}

TEST_F(SceneReport, AFailedReportKeepsTheEarlierSidecar)
{
    // The sidecar cannot be written whole: the report fails.
    const std::string path = m_dir.file("shot.xmp");
    testsupport::writeFile(path, "earlier");
    testsupport::MessageCapture capture;
    {
        // The limit lasts to the closing brace. If it were still in force below, the last two
        // calls could fail because of it and not because of their own bad arguments.
        testsupport::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(metadata::writeScreenshotMetadata(path, 0, *m_engine));
    }
    // The old text is intact after a write that broke off part way, so the new report must not be
    // written straight over the existing file.
    EXPECT_EQ(testsupport::readFile(path), "earlier");
    // Elsewhere in these tests 0 gives XMP and 1 gives text; 2 is neither and has to be refused.
    EXPECT_FALSE(metadata::writeScreenshotMetadata(m_dir.file("shot.other"), 2, *m_engine));
    EXPECT_FALSE(metadata::writeScreenshotMetadata(m_dir.file("missing/shot.meta"), 1, *m_engine));
}

TEST_F(SceneReport, TheRenderFormPicksItsWriterByExtension)
{
    // Without a dot there is no extension to choose a writer by, and the call fails.
    EXPECT_FALSE(metadata::writeRenderMetadata(m_dir.file("nodot"), *m_engine));
    // The match is case-sensitive: ".XMP" is not taken as XMP and gets the text form, while ".xmp"
    // below gets RDF.
    const std::string upper = m_dir.file("render.XMP");
    ASSERT_TRUE(metadata::writeRenderMetadata(upper, *m_engine));
    const std::string text = testsupport::readFile(upper);
    // Unlike the screenshot form, an OutputType entry stands between SceneName and Resolution. The
    // results of these three searches are not passed on, so their order is not checked.
    find(text, "General\n  SceneName : report.qsn\n  OutputType : Still Image\n  Resolution\n");
    find(text, "RenderQuality\n  RenderType : Custom\n  Samples : ");
    find(text, "  GlobalIlluminationCache : True\n\n");
    ASSERT_TRUE(metadata::writeRenderMetadata(m_dir.file("render.xmp"), *m_engine));
    EXPECT_NE(testsupport::readFile(m_dir.file("render.xmp")).find("<rdf:RDF"), std::string::npos);
}

// Keys a user may give a material's metadata: a line break, a slash, markup,
// 4,000 characters, two that differ only by blank and underscore, and a
// literal backslash before an n.
const std::vector<std::pair<std::string, std::string>> &hostileEntries()
{
    // The last pair tests the escaping itself: it holds a real backslash followed by n, and a
    // writer that did not double backslashes would have it read back as a line break. The two
    // blank keys would fall together if blanks were turned into underscores.
    static const std::vector<std::pair<std::string, std::string>> entries = {
        {"line\nbreak", "first\nsecond"},
        {"a/b", "over/the/slash"},
        {"\"><script>", "<script>alert(1)</script>"},
        {std::string(4000, 'k'), "the long one"},
        {"blank key", "with a blank"},
        {"blank_key", "with an underscore"},
        {"back\\nslash", "a literal \\n, a \\\\ and a tab\t"},
    };
    return entries;
}

class HostileKeysReport : public SceneReport {
protected:
    // None of these keys equals one that sceneText() sets, so every pair reaches the Red material
    // unchanged.
    QVariantMap userMeta() const override
    {
        QVariantMap meta;
        for (const auto &[key, value] : hostileEntries())
            meta.insert(QString::fromStdString(key), QString::fromStdString(value));
        return meta;
    }
};

// What the ".meta" escapes, undone.
std::string unescaped(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An ordinary character, or a backslash with nothing after it, is copied as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // The increment uses up the character after the backslash, so a doubled backslash gives
        // one and its second half cannot start another escape: backslash, backslash, n becomes
        // backslash, n.
        const char c = text[++i];
        if (c == 'n' || c == 'r' || c == 't' || c == '\\') {
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : '\\';
        } else if (c == 'x' && i + 2 < text.size()) {
            // i stands on the x and the two hex digits follow it; the condition makes sure that
            // both exist. "7f" becomes the single byte 0x7F.
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == 'u' && i + 4 < text.size()) {
            // Four hex digits give one UTF-16 unit, which is turned into UTF-8: "0085" becomes the
            // bytes C2 85.
            out += QString(QChar(char16_t(std::stoi(text.substr(i + 1, 4), nullptr, 16)))).toStdString();
            i += 4;
        } else {
            // An x or u escape cut short by the end of the text also ends here, since its length
            // condition fails. The failure is recorded and the loop goes on.
            ADD_FAILURE() << "an escape the writer does not make: \\" << c;
        }
    }
    return out;
}

TEST_F(HostileKeysReport, TheXmpSidecarKeepsEveryKeyAndValueForAnIndependentReader)
{
    const std::string path = m_dir.file("shot.xmp");
    ASSERT_TRUE(metadata::writeScreenshotMetadata(path, 0, *m_engine));
    ASSERT_EQ(std::system("exiftool -ver >/dev/null 2>&1"), 0) << "exiftool (scripts/packages.txt) is missing";
    const std::string out = m_dir.file("out.xml");
    ASSERT_EQ(std::system(("exiftool -X '" + path + "' > '" + out + "'").c_str()), 0);
    // Every text exiftool read, as it read it.
    std::set<std::string> texts;
    // The reader undoes the XML escaping, so the texts can be compared directly with the raw keys
    // and values, markup included.
    QXmlStreamReader xml(QByteArray::fromStdString(testsupport::readFile(out)));
    // atEnd() is also true after a parse error, so the loop may stop early; hasError() below tells
    // that apart from a complete read.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::Characters)
            texts.insert(xml.text().toString().toStdString());
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // In a set the count is 0 or 1, so this and the checks below ask whether a text is present,
    // not how often.
    EXPECT_EQ(texts.count("Matte"), 1u);
    for (const auto &[key, value] : hostileEntries()) {
        // The key has to appear as character data and match in full. Element names could not hold
        // a line break, a slash or markup. Only the message is shortened, for the key of 4,000
        // characters.
        EXPECT_EQ(texts.count(key), 1u) << key.substr(0, 40);
        EXPECT_EQ(texts.count(value), 1u) << value;
    }
}

TEST_F(HostileKeysReport, TheTextSidecarHoldsNoRawControlCharacterAndReadsBackExactly)
{
    const std::string path = m_dir.file("shot.meta");
    ASSERT_TRUE(metadata::writeScreenshotMetadata(path, 1, *m_engine));
    const std::string text = testsupport::readFile(path);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The line feed that ends the report's own lines is the one control byte allowed; tabs and
        // carriage returns are refused too.
        ASSERT_FALSE((b < 0x20 && b != '\n') || b == 0x7F) << "byte " << int(b) << " at " << i;
        // Zero stands for the missing neighbour of the last byte, so nothing is read past the end
        // and the next check cannot match.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // In UTF-8 the controls U+0080 to U+009F are the byte C2 followed by 80 to 9F, so a check
        // of single bytes would miss them.
        ASSERT_FALSE(b == 0xC2 && next >= 0x80 && next <= 0x9F) << "a C1 control at " << i;
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9. Setting the lowest bit turns A8 into A9 and
        // leaves A9 alone, so one comparison catches both.
        ASSERT_FALSE(b == 0xE2 && next == 0x80 && i + 2 < text.size() &&
                     (static_cast<unsigned char>(text[i + 2]) | 1) == 0xA9)
            << "a line separator at " << i;
    }
    // A multiset, because the same pair is expected several times and the number is what gets
    // checked.
    std::multiset<std::pair<std::string, std::string>> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        // Splits at the first " : ", which works because no hostile key contains that text.
        // Headings and closing braces have none and are skipped; lines such as "Part : Body {" are
        // stored too but equal no hostile pair.
        const size_t colon = line.find(" : ");
        if (start != std::string::npos && colon != std::string::npos)
            entries.insert({unescaped(line.substr(start, colon - start)), unescaped(line.substr(colon + 3))});
    }
    // Three is Body, Wheel and the single entry for Red in the material list. Giving Red to
    // another visible part would raise the number.
    for (const auto &entry : hostileEntries())
        EXPECT_EQ(entries.count(entry), 3u) << entry.first.substr(0, 40) << " (two parts and the material list)";
}

TEST(CameraSummary, AnglesDistanceAndTarget)
{
    using metadata::MetadataReport;
    // The first three rows look level, straight down and straight up; the vertical ones stop at
    // 89.99 degrees, positive when looking down. The third has its target behind the camera: (0,
    // -5, 0) along (0, 1, 0) is -5. The fourth repeats the second as a panorama, where the
    // inclination becomes 0. In the last the target is the camera's own position, so the distance
    // is 0 while the angles still come from the direction.
    const struct {
        vyrVector p, d, t;
        bool panorama;
        float inclination, azimuth, distance;
    } cases[] = {
        {{0, 0, 5}, {0, 0, -1}, {0, 0, 0}, false, 0.f, -90.f, 5.f},
        {{0, 5, 0}, {0, -1, 0}, {0, 0, 0}, false, 89.99f, -90.f, 5.f},
        {{0, 5, 0}, {0, 1, 0}, {0, 0, 0}, false, -89.99f, 90.f, -5.f},
        {{0, 5, 0}, {0, -1, 0}, {0, 0, 0}, true, 0.f, -90.f, 5.f},
        {{3, 0, 0}, {-1, 0, 0}, {3, 0, 0}, false, 0.f, 180.f, 0.f},
    };
    for (const auto &c : cases) {
        const MetadataReport::CameraSummary s = MetadataReport::summarize(c.p, c.d, c.t, c.panorama);
        EXPECT_NEAR(s.inclination, c.inclination, 1e-3);
        EXPECT_NEAR(s.azimuth, c.azimuth, 1e-3);
        EXPECT_NEAR(s.distance, c.distance, 1e-5);
        // The point looked at is the position plus distance times direction, not the target passed
        // in. Only x is compared: it is 3 in the last row, 3 + 0 * -1, and 0 in the others.
        EXPECT_NEAR(s.lookAt.x, c.p.x + c.distance * c.d.x, 1e-9);
    }
}

} // namespace
