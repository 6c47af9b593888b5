// The 2D texture mapping on the four-box scene: what a new mapping writes
// into its engine shader, sizing by the image's pixels, the guards that
// keep infinite and undefined sizes out of the engine, the fits to a part
// and the unit scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/mapped2dnode.h"

using namespace vyrMaterialGraph;
using materialgraphtest::Mapped2DNode;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class Mapping2D : public materialgraphtest::GraphEngineFixture {
protected:
    const char *sceneFile() const override { return "scenes/boxes.qsn"; }
    // The node on box i's material, its part picked as the mapping's.
    Mapped2DNode *nodeOnBox(int i, int options = KMapping2D::OfferRepeat)
    {
        KShaderGraph *g = manager->graphOf(vyr::MaterialId(i), 11 + i);
        return g ? Mapped2DNode::make(g, QStringLiteral("__texture"), options) : nullptr;
    }
};

TEST_F(Mapping2D, ANewMappingWritesItsSwitchesAndBoxProjection)
{
    Mapped2DNode *node = nodeOnBox(0);
    ASSERT_NE(node, nullptr);
    node->pushParameters();
    EXPECT_EQ(node->engineInt("uv_flags"), 28);
    EXPECT_EQ(node->engineInt("uv_projection"), 1);
    EXPECT_FLOAT_EQ(node->engineFloat("uv_unit_u"), 1.f);
    EXPECT_FLOAT_EQ(node->engineFloat("uv_scale_u"), 1.f);

    // What a loaded shader says comes back into a mapping.
    KMapping2D &m = node->mapping2d();
    m.setProjection(KMapping2D::Cylinder);
    m.setRadius(0.25f);
    m.setFlip(true, false);
    node->pushParameters();
    KMapping2D other(nullptr, KMapping2D::OfferRepeat);
    other.readFromShader(node->editHolder());
    EXPECT_EQ(other.projection(), KMapping2D::Cylinder);
    EXPECT_FLOAT_EQ(other.radius(), 0.25f);
    EXPECT_TRUE(other.flipU());
    EXPECT_FALSE(other.flipV());
    EXPECT_TRUE(other.twoSided());
}

TEST(Mapping2DSizing, DpiFollowsTheImagePixelsAndTheSize)
{
    KMapping2D m(nullptr, KMapping2D::OfferDpi);
    m.setImageSize(QSize(1000, 500));
    ASSERT_TRUE(m.setSize(0.254f, 0.127f));
    EXPECT_NEAR(m.dpi(), 100.f, 1e-3f);
    ASSERT_TRUE(m.canUseDpi());
    ASSERT_TRUE(m.setUseDpi(true));
    EXPECT_TRUE(m.setDpi(200.f));
    EXPECT_NEAR(m.width(), 0.127f, 1e-6f);
    EXPECT_NEAR(m.height(), 0.0635f, 1e-6f);
    EXPECT_NEAR(m.dpi(), 200.f, 1e-3f);
}

// Every divisor of the mapping's sums is guarded: no infinite or undefined
// size comes out of any of them.
TEST(Mapping2DSizing, DegenerateValuesNeverGiveInfiniteOrUndefinedSizes)
{
    KMapping2D m(nullptr, KMapping2D::OfferDpi | KMapping2D::OfferRepeat);
    EXPECT_FLOAT_EQ(m.dpi(), 72.f); // no image
    m.setImageSize(QSize(1000, 500));
    ASSERT_TRUE(m.setUseDpi(true));
    for (float bad : {0.f, -1.f, kNaN, kInf}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(m.setDpi(bad));
        EXPECT_FALSE(m.setSize(bad, 1.f));
        EXPECT_FALSE(m.setSize(1.f, bad));
        m.setWidth(std::isfinite(bad) ? 1.f : bad);
        m.setHeight(std::isfinite(bad) ? 1.f : bad);
        m.setRadius(bad);
        m.setWrapAngle(bad);
        EXPECT_TRUE(std::isfinite(m.width()) && std::isfinite(m.height()) && std::isfinite(m.radius()));
        EXPECT_TRUE(std::isfinite(m.dpi()) && m.dpi() > 0.f);
    }
    // A zero side (as a fit of a flat part may give) leaves the DPI finite.
    m.setLockAspect(false);
    m.setWidth(0.f);
    EXPECT_FLOAT_EQ(m.dpi(), 72.f);
    EXPECT_FLOAT_EQ(m.wrapAngle(), 1.f);
    m.setWrapAngle(90.f);
    EXPECT_TRUE(std::isfinite(m.height()));
    // A fit of a part flat in both directions stores no side.
    ASSERT_TRUE(m.setSize(0.5f, 0.25f));
    m.fitSize(0.f, 0.f);
    EXPECT_FLOAT_EQ(m.width(), 0.5f);
    EXPECT_FLOAT_EQ(m.height(), 0.25f);
}

struct FitCase {
    int box;
    int projection;
    // The axis the projection takes (its rotation), width and height.
    int axis;
    float width, height, radius;
};

class Mapping2DFits : public Mapping2D, public testing::WithParamInterface<FitCase> {};

TEST_P(Mapping2DFits, TheFitTakesTheAxisAndSizeOfThePart)
{
    const FitCase &c = GetParam();
    Mapped2DNode *node = nodeOnBox(c.box);
    ASSERT_NE(node, nullptr);
    KMapping2D &m = node->mapping2d();
    m.setProjection(c.projection);
    ASSERT_TRUE(m.fit(-1));
    EXPECT_NEAR(m.width(), c.width, 1e-5f);
    EXPECT_NEAR(m.height(), c.height, 1e-5f);
    if (c.radius > 0.f) {
        EXPECT_NEAR(m.radius(), c.radius, 1e-6f);
    }
    const vyrMatrix axis = KMapping2D::axisMatrix(c.axis);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(m.transform().m[4 * r + col], axis.m[4 * r + col], 1e-9) << r << "," << col;
}

INSTANTIATE_TEST_SUITE_P(Boxes, Mapping2DFits,
                         testing::Values(FitCase{0, KMapping2D::Planar, 0, 3.f, 2.f, 0.f},
                                         FitCase{1, KMapping2D::Planar, 1, 2.f, 3.f, 0.f},
                                         FitCase{2, KMapping2D::Planar, 2, 2.f, 3.f, 0.f},
                                         FitCase{3, KMapping2D::Cylinder, 1, 6.2831855f, 5.f, 1.f}));

TEST_F(Mapping2D, WithoutAMappingPartTheFitKeepsTheStartValues)
{
    KShaderGraph *g = manager->graphOf(vyr::MaterialId(0), -1);
    Mapped2DNode *node = Mapped2DNode::make(g, QStringLiteral("__texture"), KMapping2D::OfferRepeat);
    ASSERT_NE(node, nullptr);
    KMapping2D &m = node->mapping2d();
    m.setProjection(KMapping2D::Planar);
    EXPECT_FALSE(m.fit(-1));
    EXPECT_FLOAT_EQ(m.width(), 1.f);
    EXPECT_FLOAT_EQ(m.height(), 1.f);
}

TEST(Mapping2DSizing, OnlyWorldSizedProjectionsScaleThemselves)
{
    KMapping2D uv(nullptr, KMapping2D::OfferRepeat);
    uv.setProjection(KMapping2D::UV);
    EXPECT_FALSE(uv.scale(2.f));
    EXPECT_FLOAT_EQ(uv.width(), 1.f);

    KMapping2D box(nullptr, KMapping2D::OfferRepeat);
    EXPECT_TRUE(box.scale(2.f));
    EXPECT_FLOAT_EQ(box.width(), 2.f);
    EXPECT_FLOAT_EQ(box.radius(), 2.f);
    for (float bad : {0.f, -2.f, kNaN, kInf})
        EXPECT_FALSE(box.scale(bad));
    EXPECT_FLOAT_EQ(box.width(), 2.f);
}

} // namespace
