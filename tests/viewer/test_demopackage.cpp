// The demo package the build makes: laid out as packages are (settings
// entry first, the scene at the top level), it opens through the package
// loader, carries its two model sets and its painted studio, and the frames
// that reach the frame handler show a lit product, not a flat field.
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/hdri/map.h"
#include "kscene/realtime/kframehandler.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/knode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/hdri/environment.h"
#include "kscene/studios/studiomanager.h"
#include "vyrcore/kundostack.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/package/bundleloader.h"
#include "viewer/document/kengine.h"
#include "viewer/app/viewerconstants.h"
#include "viewer/document/viewerscene.h"
#include "viewer/package/zip.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"

namespace {

int countParts(const KNode *node)
{
    int parts = node->isPart() ? 1 : 0;
    for (const KNode *child : node->children())
        parts += countParts(child);
    return parts;
}

struct Pixel {
    float r, g, b;
    float luma() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
};

class DemoPackage : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
    }
    void TearDown() override { KSettings::setFilePath(QString()); }

    static QString package() { return QStringLiteral(VYR_DEMO_PACKAGE); }

    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(DemoPackage, IsLaidOutAsAPackage)
{
    Zip zip(package());
    const QList<QuaZipFileInfo64> entries = zip.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, viewer::kPackageSettingsFileName);
    EXPECT_EQ(entries[1].name, QFileInfo(package()).completeBaseName() + QStringLiteral(".qsn"));
    EXPECT_FALSE(zip.isEncrypted());
}

TEST_F(DemoPackage, OpensAndShowsTheLitProduct)
{
    viewer::Scene scene;
    viewer::BundleLoader loader;
    loader.setFilePath(package());
    const viewer::PackageOpenResult result = viewer::loadPackage(loader, scene);
    ASSERT_TRUE(result.ok) << result.text.toStdString();
    EXPECT_TRUE(scene.packageSettings()->useLogo);
    EXPECT_FALSE(scene.packageSettings()->useWatermark);

    // Several parts; two model sets, the linen cone showing.
    vyrScene_manager *nodes = scene.sceneManager();
    ASSERT_NE(nodes->root(), nullptr);
    EXPECT_GE(countParts(nodes->root()), 6);
    EXPECT_EQ(nodes->modelSetManager()->modelSetNames(), QStringList({"Linen cone", "Red dome"}));
    const std::vector<KModelSetNode *> active = nodes->modelSetManager()->activeModelSets();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active.front()->name(), QStringLiteral("Linen cone"));

    // The studio is the painted environment, the current one.
    auto environments = std::dynamic_pointer_cast<vyr::EnvironmentModule>(
        scene.engine()->findModule(vyr::EnvironmentModule::kId));
    ASSERT_TRUE(environments);
    const auto studio = environments->environment(environments->currentEnvironmentId());
    ASSERT_TRUE(studio);
    EXPECT_EQ(studio->name(), "Studio");
    ASSERT_TRUE(studio->map());
    EXPECT_FALSE(studio->map()->isPlainImage());

    // Some passes at a small size, as floats.
    scene.frameHandler()->setFrameMode(true);
    scene.resolutionContext()->setResolution(192, 108);
    std::vector<Pixel> pixels;
    const double limit = vyr_get_time() + 120.0;
    while (vyr_get_time() < limit) {
        QTest::qWait(20);
        FrameHandle frame = scene.frameHandler()->takeFrame();
        if (!frame.isValid() || !frame.floatData() || frame.size() != QSize(192, 108))
            continue;
        vyrRT_settings samples{};
        scene.renderApi()->settings_get(48, &samples);
        if (vyrRT_settings_words::get<int32_t>(samples, 0) < 32)
            continue;
        const int channels = frame.hasAlpha() ? 4 : 3;
        const float *p = frame.floatData();
        pixels.clear();
        for (int i = 0; i < 192 * 108; ++i, p += channels)
            pixels.push_back({p[0], p[1], p[2]});
        break;
    }
    ASSERT_FALSE(pixels.empty()) << "no frame of 32 passes in time";

    double sum = 0, squares = 0;
    std::vector<float> luma;
    for (const Pixel &q : pixels) {
        ASSERT_TRUE(std::isfinite(q.r) && std::isfinite(q.g) && std::isfinite(q.b));
        luma.push_back(q.luma());
        sum += q.luma();
        squares += double(q.luma()) * q.luma();
    }
    const double mean = sum / double(luma.size());
    const double spread = std::sqrt(std::max(0.0, squares / double(luma.size()) - mean * mean));
    std::sort(luma.begin(), luma.end());
    const float median = luma[luma.size() / 2];
    EXPECT_GT(median, 0.05f) << "the studio lights the scene";
    EXPECT_GT(spread, 0.15 * mean) << "not a flat field";
    // The black base and the brass stem against the grey studio: a share of
    // clearly dark and of clearly warm pixels.
    const long share = long(pixels.size() / 400);
    EXPECT_GT(std::count_if(luma.begin(), luma.end(), [&](float v) { return v < 0.25f * median; }), share);
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(),
                            [](const Pixel &q) { return q.luma() > 0.02f && q.r > 1.4f * q.b; }),
              share);
    scene.reset();
}

TEST_F(DemoPackage, CarriesTheLampInTwoStudios)
{
    viewer::Scene scene;
    viewer::BundleLoader loader;
    loader.setFilePath(package());
    const viewer::PackageOpenResult result = viewer::loadPackage(loader, scene);
    ASSERT_TRUE(result.ok) << result.text.toStdString();
    studios::StudioManager *manager = scene.studioManager();
    ASSERT_TRUE(manager->isInitialized());
    const std::vector<vyr::StudioId> ids = manager->hierarchyStudioIds();
    ASSERT_EQ(ids.size(), 2u);
    const studios::StudioPtr studio = manager->studio(ids[0]), evening = manager->studio(ids[1]);
    EXPECT_EQ(studio->name(), "Lamp in the studio");
    EXPECT_EQ(evening->name(), "Lamp in the evening");
    EXPECT_NE(studio->camera(), evening->camera());
    EXPECT_NE(studio->environment(), evening->environment());
    EXPECT_EQ(studio->modelSets(), evening->modelSets());
    auto environments = scene.engine()->environmentModule();
    ASSERT_TRUE(environments->environment(vyr::EnvironmentId(evening->environment())));
    EXPECT_EQ(environments->environment(vyr::EnvironmentId(evening->environment()))->name(), "Evening");

    manager->activateStudio(evening->id());
    QTest::qWait(200);
    EXPECT_EQ(manager->activeStudioId(), evening->id());
    EXPECT_EQ(environments->currentEnvironmentId().value, evening->environment());
    EXPECT_EQ(scene.cameraManager()->activeCamera()->objectId().value, evening->camera());
    scene.undoStack()->undo();
    QTest::qWait(200);
    EXPECT_EQ(environments->currentEnvironmentId().value, studio->environment());
    scene.reset();
}
