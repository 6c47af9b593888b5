// Upgrading a legacy image texture on the fixture cube through its page's
// button, seen in the real engine's picture: the new node places the image
// as the legacy one did, within the noise of two renders of one state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QToolButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemap.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemaplegacy.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "kscene/materialgraph/ui/pages/textures/klegacytextureproperties.h"
#include "pagesfixture.h"
#include "vyrcore/kimagecache.h"
#include "vyrcore/kundostack.h"

using namespace vyrMaterialGraph;

namespace {

using Base = materialgraphtest::RenderedCentre<materialgraphtest::PagesFixture>;

class LegacyPicture : public Base {
protected:
    static constexpr uint32_t kSettled = 64;
    void SetUp() override
    {
        Base::SetUp();
        if (HasFatalFailure())
            return;
        manager->setImageCache(&cache);
        ASSERT_TRUE(dir.isValid());
        g = graph(0);
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override
    {
        pages.clear();
        if (manager)
            manager->setImageCache(nullptr);
        Base::TearDown();
    }
    // Red and blue cells, four across and two down: a texture turned or
    // transposed shows.
    QString checker()
    {
        QImage img(32, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                img.setPixelColor(x, y, ((x / 8 + y / 16) % 2) ? Qt::red : Qt::blue);
        const QString path = dir.filePath(QStringLiteral("checker.png"));
        EXPECT_TRUE(img.save(path));
        return path;
    }
    void commitNow()
    {
        QApplication::processEvents();
        commitPending(g);
    }
    std::vector<float> settledPicture(bool afterChange = true) { return Base::settledPicture(kSettled, afterChange); }
    // The mean colour difference over the pixels of `mask` (all without).
    static double meanDifference(const std::vector<float> &a, const std::vector<float> &b,
                                 const std::vector<bool> &mask = {})
    {
        if (a.size() != b.size() || a.empty())
            return 1e9;
        double sum = 0;
        size_t n = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
            if (!mask.empty() && !mask[i / 4])
                continue;
            for (size_t k = 0; k < 3; ++k, ++n)
                sum += std::fabs(double(a[i + k]) - double(b[i + k]));
        }
        return n ? sum / double(n) : 1e9;
    }
    // The pixels the texture changed: where the cube shows it.
    static std::vector<bool> changedPixels(const std::vector<float> &a, const std::vector<float> &b)
    {
        std::vector<bool> mask(a.size() / 4, false);
        for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 4)
            mask[i / 4] = std::fabs(a[i] - b[i]) + std::fabs(a[i + 1] - b[i + 1]) + std::fabs(a[i + 2] - b[i + 2]) > 0.05;
        return mask;
    }
    // The cube under a legacy checker of the projection (placed by
    // `transform` where given), upgraded by the button and put back by undo.
    void upgradeKeepsThePicture(int projection, const vyrMatrix *transform = nullptr)
    {
        const std::vector<float> bare = settledPicture(false);
        auto *legacy = dynamic_cast<KTextureMapLegacy *>(g->node(g->createNodeOfType(QStringLiteral("__texture_map"))));
        ASSERT_NE(legacy, nullptr);
        legacy->parameter(QStringLiteral("projection"))->value()->setInt(projection);
        legacy->legacyMapping().setScale(0.5f, 0.5f);
        legacy->legacyMapping().setShift(0.1f, 0.2f);
        if (transform)
            legacy->legacyMapping().setTextureTransform(*transform);
        ASSERT_TRUE(legacy->setTextureFile(checker()));
        ASSERT_TRUE(g->connect(legacy->id(), g->surfaceNode()->id(), QStringLiteral("diffuse"), -1).isValid());
        ASSERT_TRUE(g->commitGraph(true));
        const std::vector<float> before = settledPicture();
        // The checker shows: a misplaced one would differ as much.
        const std::vector<bool> textured = changedPixels(bare, before);
        const double pattern = meanDifference(bare, before, textured);
        const int steps = manager->undoStack()->index();

        auto *page = qobject_cast<KTexturePropLegacy *>(showPage(legacy));
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(page->upgradeButton(), Qt::LeftButton);
        commitNow();
        EXPECT_NE(dynamic_cast<KTextureMap *>(g->surfaceNode()->inputNode(QStringLiteral("diffuse"))), nullptr);
        const std::vector<float> after = settledPicture();
        pages.clear();

        ASSERT_GT(manager->undoStack()->index(), steps);
        while (manager->undoStack()->index() > steps)
            ASSERT_TRUE(manager->undoStack()->undo());
        commitNow();
        ASSERT_NE(dynamic_cast<KTextureMapLegacy *>(g->surfaceNode()->inputNode(QStringLiteral("diffuse"))), nullptr);
        const std::vector<float> again = settledPicture();

        const double noise = meanDifference(before, again, textured);
        const double change = meanDifference(before, after, textured);
        EXPECT_GT(std::count(textured.begin(), textured.end(), true), 20);
        // Over the textured pixels a checker half a cell off differs by a
        // tenth of the pattern's own difference.
        EXPECT_LT(change, 2.0 * noise + 0.05 * pattern) << "noise " << noise << ", pattern " << pattern;
    }

    KImageCache cache;
    QTemporaryDir dir;
    KShaderGraph *g = nullptr;
};

TEST_F(LegacyPicture, UpgradingAUvTextureKeepsThePicture)
{
    upgradeKeepsThePicture(KMapping2DLegacy::UVCoordinates);
}

TEST_F(LegacyPicture, UpgradingAPlanarZTextureKeepsThePicture)
{
    upgradeKeepsThePicture(KMapping2DLegacy::PlanarZ);
}

TEST_F(LegacyPicture, UpgradingABoxTextureKeepsThePicture)
{
    upgradeKeepsThePicture(KMapping2DLegacy::BoxMap);
}

TEST_F(LegacyPicture, UpgradingACylinderTextureKeepsThePicture)
{
    upgradeKeepsThePicture(KMapping2DLegacy::Cylindrical);
}

TEST_F(LegacyPicture, UpgradingANormalProjectionKeepsThePicture)
{
    upgradeKeepsThePicture(KMapping2DLegacy::NormalProjection);
}

// A legacy texture turned and scaled by its texture transform (no mapping
// part: the engine places it by that transform) keeps its picture too.
vyrMatrix turnedAndScaled()
{
    vyrMatrix m;
    m.rotate_deg(20, 10, 30);
    m.scale(0.8, 0.8, 0.8);
    return m;
}

TEST_F(LegacyPicture, UpgradingATurnedPlanarZTextureKeepsThePicture)
{
    const vyrMatrix m = turnedAndScaled();
    upgradeKeepsThePicture(KMapping2DLegacy::PlanarZ, &m);
}

TEST_F(LegacyPicture, UpgradingATurnedBoxTextureKeepsThePicture)
{
    const vyrMatrix m = turnedAndScaled();
    upgradeKeepsThePicture(KMapping2DLegacy::BoxMap, &m);
}

TEST_F(LegacyPicture, UpgradingATurnedCylinderTextureKeepsThePicture)
{
    const vyrMatrix m = turnedAndScaled();
    upgradeKeepsThePicture(KMapping2DLegacy::Cylindrical, &m);
}

// A click on the cube in the view places the legacy texture there: every
// projection but the camera's centres the image at the hit; a click off
// the material places nothing.
TEST_F(LegacyPicture, AClickOnThePartPlacesTheLegacyTextureAtTheHit)
{
    settledPicture(false);
    auto *legacy = dynamic_cast<KTextureMapLegacy *>(g->node(g->createNodeOfType(QStringLiteral("__texture_map"))));
    ASSERT_NE(legacy, nullptr);
    ASSERT_TRUE(legacy->setTextureFile(checker()));
    ASSERT_TRUE(g->connect(legacy->id(), g->surfaceNode()->id(), QStringLiteral("diffuse"), -1).isValid());
    ASSERT_TRUE(g->commitGraph(true));
    settledPicture();
    KMapping2DLegacy &m = legacy->legacyMapping();
    m.setProjectionLocked(false);
    // The pixel of the cube's centre.
    double px = -1, py = -1;
    ASSERT_TRUE(legacy->pixelLocation(vyrVector(0, 0.5, 0), px, py));
    const int x = int(px), y = int(py);

    const int projections[] = {KMapping2DLegacy::BoxMap, KMapping2DLegacy::PlanarZ, KMapping2DLegacy::UVCoordinates,
                               KMapping2DLegacy::Spherical, KMapping2DLegacy::Cylindrical};
    for (int projection : projections) {
        SCOPED_TRACE(projection);
        ASSERT_TRUE(m.setProjection(projection));
        m.setShift(0.3f, -0.2f);
        // Each state reaches the engine with the picture that shows it.
        legacy->notifyChanged();
        commitNow();
        settledPicture();
        ASSERT_TRUE(m.positionAt(x, y));
        EXPECT_EQ(g->mappingPart(), 11) << "the part clicked is the mapping's";
        commitNow();
        settledPicture();
        vyrRT_pick hit;
        ASSERT_TRUE(legacy->pickMappingPart(x, y, hit));
        vyrTexture_place at{};
        ASSERT_NE(legacy->callInfo(hit.ray, VYR_INFO_TEXTURE_PLACE, &at), 0);
        EXPECT_NEAR(at.texel[0], 0.5f, 1e-3f) << "the image's middle is at the click";
        EXPECT_NEAR(at.texel[1], 0.5f, 1e-3f);
    }

    // Along the normal, upright as the camera sees it: the hit at the
    // middle of the image, u growing to the right on screen and v up.
    ASSERT_TRUE(m.setProjection(KMapping2DLegacy::NormalProjection));
    legacy->notifyChanged();
    commitNow();
    settledPicture();
    ASSERT_TRUE(m.positionAt(x, y));
    EXPECT_EQ(m.projection(), KMapping2DLegacy::NormalProjection);
    EXPECT_FLOAT_EQ(m.shiftU(), 0.f);
    commitNow();
    settledPicture();
    auto texelAt = [&](int px, int py) {
        vyrRT_pick hit;
        EXPECT_TRUE(legacy->pickMappingPart(px, py, hit)) << px << "," << py;
        vyrTexture_place at{};
        EXPECT_NE(legacy->callInfo(hit.ray, VYR_INFO_TEXTURE_PLACE, &at), 0);
        return at;
    };
    const vyrTexture_place at = texelAt(x, y), right = texelAt(x + 2, y), above = texelAt(x, y - 2);
    EXPECT_NEAR(at.texel[0], 0.5f, 1e-3f);
    EXPECT_NEAR(at.texel[1], 0.5f, 1e-3f);
    const float du = right.texel[0] - at.texel[0], dv = above.texel[1] - at.texel[1];
    EXPECT_GT(du, 0.01f);
    EXPECT_GT(dv, 0.01f);
    // Perspective turns them a little.
    EXPECT_LT(std::fabs(right.texel[1] - at.texel[1]), 0.5f * du);
    EXPECT_LT(std::fabs(above.texel[0] - at.texel[0]), 0.5f * dv);

    // The top left corner shows the sky.
    m.setShift(3.f, 3.f);
    EXPECT_FALSE(m.positionAt(0, 0));
    EXPECT_FLOAT_EQ(m.shiftU(), 3.f);
}

} // namespace
