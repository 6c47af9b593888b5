// Materials edited on their pages, seen in the real engine's picture of the
// fixture cube: the metal's colour and roughness move the centre, and its
// measured presets give gold's warm and silver's neutral reflectance (each
// against a white mirror under the same sky); a measured file's diffuse
// tint and a cloth's warp colour move the centre too.
#include <gtest/gtest.h>

#include <cmath>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/materials/kclothnode.h"
#include "kscene/materialgraph/core/nodes/materials/kmeasuredmaterial.h"
#include "kscene/materialgraph/core/nodes/materials/kmetalnode.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kcolorparameteredit.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/pages/materials/kmetalproperties.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

using Base = materialgraphtest::RenderedCentre<materialgraphtest::PagesFixture>;

class MaterialPicture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (HasFatalFailure())
            return;
        g = graph(0);
        ASSERT_NE(g, nullptr);
        const NodeId id = g->replaceNodeType(g->surfaceNode()->id(), QStringLiteral("vyr_metal"));
        metal = dynamic_cast<KMetalNode *>(g->node(id));
        ASSERT_NE(metal, nullptr);
        // The replacement takes the diffuse's red; a grey metal starts.
        metal->parameter(QStringLiteral("color"))->value()->setColor(vyrColor(0.5f, 0.5f, 0.5f));
        metal->notifyChanged();
        fireCommitTimer(g);
        page = qobject_cast<KMetalProperties *>(showPage(metal));
        ASSERT_NE(page, nullptr);
    }
    // The centre once it differs from `from` by more than `by`.
    vyrColor centreAwayFrom(const vyrColor &from, float by)
    {
        return centreWhen([&](const vyrColor &c) { return materialgraphtest::colourDistance(c, from) > by; });
    }
    vyrColor settledCentre() { return Base::settledCentre(0.02f); }
    void typeSlider(KDoubleSliderEdit *edit, double value)
    {
        edit->lineEdit()->selectAll();
        QTest::keyClicks(edit->lineEdit(), QString::number(value));
        QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
        fireCommitTimer(g);
    }

    KShaderGraph *g = nullptr;
    KMetalNode *metal = nullptr;
    KMetalProperties *page = nullptr;
};

TEST_F(MaterialPicture, TheMetalsColourAndRoughnessChangeTheCentre)
{
    // The grey mirror shows the bluish sky instead of the red diffuse.
    const vyrColor grey = centreWhen([](const vyrColor &c) { return c.b > c.r && c.r + c.g + c.b > 0.02f; });
    ASSERT_GT(grey.b, grey.r) << grey.r << " " << grey.g << " " << grey.b;

    auto *colour = qobject_cast<KColorParameterEdit *>(page->colorEdit());
    ASSERT_NE(colour, nullptr);
    KColorWidget *swatch = colour->colorWidget();
    // Upwards the whole span: the grey (hue 0) becomes a saturated red.
    testsupport::dragMouse(swatch, QPoint(10, 5 + KColorWidget::kScrubSpan), QPoint(10, 5), 15);
    fireCommitTimer(g);
    const vyrColor recoloured = centreWhen([](const vyrColor &c) { return c.r > 2.f * c.b; });
    EXPECT_GT(recoloured.r, 2.f * recoloured.b) << recoloured.r << " " << recoloured.g << " " << recoloured.b;

    const vyrColor before = settledCentre();
    auto *roughness = editorOf<KRoughnessEdit>(page, QStringLiteral("roughness"));
    ASSERT_NE(roughness, nullptr);
    typeSlider(roughness->sliderEdit(), 0.9);
    EXPECT_NEAR(metal->engineFloat("roughness"), 0.9f, 1e-4f);
    const vyrColor rough = centreAwayFrom(before, 0.02f);
    EXPECT_GT(materialgraphtest::colourDistance(rough, before), 0.02f) << rough.r << " " << rough.g << " " << rough.b;
}

TEST_F(MaterialPicture, GoldReflectsWarmAndSilverNeutralAgainstAWhiteMirror)
{
    // The white mirror: what the sky alone gives each channel.
    metal->parameter(QStringLiteral("color"))->value()->setColor(vyrColor(1.f, 1.f, 1.f));
    metal->notifyChanged();
    fireCommitTimer(g);
    centreWhen([](const vyrColor &c) { return c.b > c.r && c.r + c.g + c.b > 0.3f; });
    const vyrColor white = settledCentre();
    ASSERT_GT(std::min({white.r, white.g, white.b}), 0.005f);

    QTest::mouseClick(page->typeEdit()->button(1), Qt::LeftButton);
    fireCommitTimer(g);
    auto preset = [&](int value) {
        KComboBox *combo = page->presetEdit()->comboBox();
        const int index = combo->findData(value);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        fireCommitTimer(g);
        return settledCentre();
    };
    const vyrColor gold = preset(1);
    const float goldRatio = (gold.r / white.r) / (gold.b / white.b);
    EXPECT_GT(goldRatio, 1.5f) << gold.r << " " << gold.g << " " << gold.b;
    const vyrColor silver = preset(5);
    const float silverRatio = (silver.r / white.r) / (silver.b / white.b);
    EXPECT_NEAR(silverRatio, 1.f, 0.1f) << silver.r << " " << silver.g << " " << silver.b;
}

// A surface of another type on the cube, coloured through its page's swatch
// of `colour`: the drag up the whole span turns its grey (hue 0) red.
class SurfacePicture : public Base {
protected:
    KShaderNode *replaceSurface(const char *type)
    {
        KShaderGraph *g = graph(0);
        KShaderNode *node = g->node(g->replaceNodeType(g->surfaceNode()->id(), QString::fromLatin1(type)));
        EXPECT_NE(node, nullptr) << type;
        return node;
    }
    void expectRedAfterDrag(KShaderNode *node, const char *colour)
    {
        KShaderGraph *g = graph(0);
        node->parameter(QLatin1String(colour))->value()->setColor(vyrColor(0.5f, 0.5f, 0.5f));
        node->notifyChanged();
        fireCommitTimer(g);
        const vyrColor grey = centreWhen([](const vyrColor &c) { return c.r < 1.3f * c.b && c.r + c.g + c.b > 0.02f; });
        ASSERT_LT(grey.r, 1.3f * grey.b) << grey.r << " " << grey.g << " " << grey.b;
        KShaderProperties *page = showPage(node);
        ASSERT_NE(page, nullptr);
        auto *edit = editorOf<KColorParameterEdit>(page, QLatin1String(colour));
        ASSERT_NE(edit, nullptr) << colour;
        testsupport::dragMouse(edit->colorWidget(), QPoint(10, 5 + KColorWidget::kScrubSpan), QPoint(10, 5), 15);
        fireCommitTimer(g);
        const vyrColor red = centreWhen(materialgraphtest::reddish);
        EXPECT_TRUE(materialgraphtest::reddish(red)) << red.r << " " << red.g << " " << red.b;
    }
};

TEST_F(SurfacePicture, AMeasuredFilesDiffuseTintChangesTheCentre)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("leather.axf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("VYRAXF 1\nrepresentation 0\nwidth_mm 100\nheight_mm 100\nclearcoat 0\nflakes 0\n");
    }
    auto *measured = dynamic_cast<KMeasuredMaterial *>(replaceSurface("__measured"));
    ASSERT_NE(measured, nullptr);
    ASSERT_TRUE(measured->setBsdfFile(path));
    ASSERT_EQ(measured->kind(), KMeasuredMaterial::Svbrdf);
    expectRedAfterDrag(measured, "diffuse_tint");
}

TEST_F(SurfacePicture, AClothsWarpColourChangesTheCentre)
{
    auto *cloth = dynamic_cast<KClothNode *>(replaceSurface("vyr_cloth_textured"));
    ASSERT_NE(cloth, nullptr);
    expectRedAfterDrag(cloth, "warp_color");
}

} // namespace
