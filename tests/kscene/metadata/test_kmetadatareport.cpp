// The scene report over the real engine host and facade on a small scene:
// its sections in order, the visible hierarchy with shared materials and
// their user metadata, the modules' own parts, and sidecars that stay as
// they were when a report fails.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointF>
#include <QtCore/QVariantMap>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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
    static int argc = 1;
    static char name[] = "test_kmetadata";
    static char *argv[] = {name, nullptr};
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
        const metadata::KMetaDataSection section(writer, "Environment");
        writer.writeString(key, "Studio Soft");
    }
    std::string key = "Name";
};

std::string quad(const char *name, int id, const char *visibility, int material, const char *offset)
{
    return std::string("object \"") + name + "\" " + visibility + " {\n  id " + std::to_string(id) +
           "\n  mesh {\n    positions 4 (-1 -1 0 1 -1 0 1 1 0 -1 1 0)\n    triangles 2 (0 1 2 0 2 3)\n  }\n"
           "  material_ref " + std::to_string(material) + "\n  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, " +
           offset + ", 1)\n}\n";
}

std::string sceneText()
{
    QVariantMap meta;
    meta.insert(QStringLiteral("__name"), QStringLiteral("Paint"));
    meta.insert(QStringLiteral("__pos"), QPointF(10, 20));
    meta.insert(QStringLiteral("Finish"), QStringLiteral("Matte"));
    meta.insert(QStringLiteral("Supplier"), QStringLiteral("ACME\nForged : 1"));
    const std::string good = vyrMaterialGraph::encodeMaterialMeta(meta).toStdString();
    // A block whose key claims far more bytes than it holds.
    const std::string truncated = "--MATMETA--" + vyr_base64_encode(std::string("\0\0\0\x01\0\0\0\x01\x7f\xff\xff\xf0\0A", 14));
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
        testsupport::writeFile(path, sceneText());
        m_engine->setSceneFile(path);
        ASSERT_EQ(m_engine->loadScene(path), VYR_RT_SUCCESS);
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
        if (m_engine)
            m_engine->exit();
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<KRTEngine> m_engine;
    std::shared_ptr<SectionModule> m_module;
};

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
    std::memset(&resolution, 0, sizeof resolution);
    ASSERT_TRUE(m_engine->api()->settings_get(1, &resolution));
    size_t at = find(text, "General\n  SceneName : report.qsn\n  Resolution\n    Width : " +
                               std::to_string(vyrRT_settings_words::get<int32_t>(resolution, 0)) + "\n    Height : " +
                               std::to_string(vyrRT_settings_words::get<int32_t>(resolution, 1)) + "\n\n");
    at = find(text, "RenderQuality\n  RenderTime : ", at);
    at = find(text, "  Samples : ", at);
    at = find(text, "LightingSettings\n  RayBounces : ", at);
    at = find(text, "  RenderEngine : Product Mode\n\n", at);
    // The library's working copy of the camera carries the flags of the
    // user's camera it was made from, and that camera's name.
    EXPECT_EQ(text.find("Name : active"), std::string::npos);
    at = find(text, "Camera\n  Name : Front\n  Type : Perspective Camera\n  Inclination : -0.000\n  Azimuth : -90.000\n"
                    "  Distance : 5.000\n  LookAt : 0.000, 0.000, 0.000\n\n", at);
    at = find(text, "Environment\n  Name : Studio Soft\n\n", at);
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
    EXPECT_EQ(text.find("Blue"), std::string::npos);
    EXPECT_EQ(text.find("__"), std::string::npos);
}

TEST_F(SceneReport, TheXmpSidecarIsReadByAnIndependentClient)
{
    const std::string path = m_dir.file("shot.xmp");
    ASSERT_TRUE(metadata::writeScreenshotMetadata(path, 0, *m_engine));
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "exiftool is not installed";
    const std::string out = m_dir.file("out.xml");
    ASSERT_EQ(std::system(("exiftool -X -struct '" + path + "' > '" + out + "'").c_str()), 0);
    const std::string xml = testsupport::readFile(out);
    for (const char *fragment : {"report.qsn", "RenderQuality", "LightingSettings", "Perspective Camera", "Studio Soft",
                                 "Hierarchy", "Body", "Wheel", "Matte", "Material_0", "Material_1", "Grey"})
        EXPECT_NE(xml.find(fragment), std::string::npos) << fragment << "\n" << xml;
}

TEST_F(SceneReport, AFailedReportKeepsTheEarlierSidecar)
{
    // A user key the XMP toolkit takes for no name ends the report.
    m_module->key = "Name[";
    const std::string path = m_dir.file("shot.xmp");
    testsupport::writeFile(path, "earlier");
    testsupport::MessageCapture capture;
    EXPECT_FALSE(metadata::writeScreenshotMetadata(path, 0, *m_engine));
    EXPECT_EQ(testsupport::readFile(path), "earlier");
    EXPECT_FALSE(metadata::writeScreenshotMetadata(m_dir.file("shot.other"), 2, *m_engine));
    EXPECT_FALSE(metadata::writeScreenshotMetadata(m_dir.file("missing/shot.meta"), 1, *m_engine));
}

TEST_F(SceneReport, TheRenderFormPicksItsWriterByExtension)
{
    EXPECT_FALSE(metadata::writeRenderMetadata(m_dir.file("nodot"), *m_engine));
    const std::string upper = m_dir.file("render.XMP");
    ASSERT_TRUE(metadata::writeRenderMetadata(upper, *m_engine));
    const std::string text = testsupport::readFile(upper);
    find(text, "General\n  SceneName : report.qsn\n  OutputType : Still Image\n  Resolution\n");
    find(text, "RenderQuality\n  RenderType : Custom\n  Samples : ");
    find(text, "  GlobalIlluminationCache : True\n\n");
    ASSERT_TRUE(metadata::writeRenderMetadata(m_dir.file("render.xmp"), *m_engine));
    EXPECT_NE(testsupport::readFile(m_dir.file("render.xmp")).find("<rdf:RDF"), std::string::npos);
}

TEST(CameraSummary, AnglesDistanceAndTarget)
{
    using metadata::MetadataReport;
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
        EXPECT_NEAR(s.lookAt.x, c.p.x + c.distance * c.d.x, 1e-9);
    }
}

} // namespace
