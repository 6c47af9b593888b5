// Multi-layer films and the measured paint edited on their pages, seen in
// the real engine's picture of the fixture cube: a 100 nm layer added on the
// multi-layer page tints the reflection as the optics core predicts, and the
// paint's colour tweaker moves the face-on colour.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <QtTest/QTest>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/materials/kdarezunode.h"
#include "kscene/materialgraph/core/nodes/materials/kmultilayernode.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "kscene/materialgraph/ui/pages/materials/kdarezucolortweaker.h"
#include "kscene/materialgraph/ui/pages/materials/kdarezuproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kmultilayerproperties.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "vyrrender/optics/layerstack.h"
#include "vyrrender/render/vyrspectralsurface.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

using Base = materialgraphtest::RenderedCentre<materialgraphtest::PagesFixture>;

class SpecialPicture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (HasFatalFailure())
            return;
        g = graph(0);
        ASSERT_NE(g, nullptr);
    }
    template <typename T> T *replaceSurface(const char *type)
    {
        auto *node = dynamic_cast<T *>(g->node(g->replaceNodeType(g->surfaceNode()->id(), QLatin1String(type))));
        EXPECT_NE(node, nullptr) << type;
        return node;
    }
    vyrColor settledCentre() { return Base::settledCentre(0.01f); }
    static void typeInto(KDoubleSliderEdit *edit, double value)
    {
        edit->lineEdit()->selectAll();
        QTest::keyClicks(edit->lineEdit(), QString::number(value));
        QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    }

    KShaderGraph *g = nullptr;
};

// The fixture's ball under a dim even sky: the middle of the picture faces
// the camera, so the film reflects there head on, and the light beside the
// camera is not in that reflection.
class FilmPicture : public SpecialPicture {
protected:
    const char *sceneFile() const override { return "scenes/matgraph_ball.qsn"; }
};

TEST_F(FilmPicture, AHundredNanometreLayerTintsTheReflectionAsTheOpticsPredict)
{
    // The bare reflection is a few hundredths: compared within 5 %, its centre
    // needs more than the first few passes.
    m_minSamples = 256;
    auto *film = replaceSurface<KMultiLayerNode>("vyr_multilayer_thinfilm");
    ASSERT_NE(film, nullptr);
    // A black substrate colour with no colour density keeps what the film
    // lets into its glass: the picture shows the reflection alone.
    const ShaderParameterPtr colour = film->parameter(QStringLiteral("color"));
    const ShaderParameterPtr density = film->parameter(QStringLiteral("color_density"));
    ASSERT_TRUE(colour && colour->value() && density && density->value());
    colour->value()->setColor(vyrColor(0.f, 0.f, 0.f));
    density->value()->setFloat(0.f);
    film->notifyChanged();
    fireCommitTimer(g);
    auto *page = qobject_cast<KMultiLayerProperties *>(showPage(film));
    ASSERT_NE(page, nullptr);
    auto addDielectric = [&] {
        std::unique_ptr<QMenu> menu(page->layerList()->makeAddMenu());
        menu->actions().at(0)->trigger();
        fireCommitTimer(g);
    };
    const vyrMultilayer_reader *reader = vyr_multilayer_reader();
    ASSERT_NE(reader, nullptr);
    auto predicted = [&] {
        const vyr::LayerStackPtr stack = reader->stack(film->specificationText().toStdString(), false);
        EXPECT_TRUE(stack);
        return stack ? stack->reflectedColor(1.0, 1.0) : vyrColor(0.f);
    };

    // The bare substrate of glass, which reflects as the film's table says.
    addDielectric();
    const vyrColor bareLight = predicted();
    const vyrColor bare = settledCentre();
    ASSERT_GT(std::min({bare.r, bare.g, bare.b}), 1e-4f) << bare.r << " " << bare.g << " " << bare.b;

    // A film of 100 nm and index 2.2 over it, edited on the page.
    addDielectric();
    ASSERT_EQ(page->layerList()->currentLayer(), 0);
    typeInto(page->materialEdit()->iorEdit(), 2.2);
    typeInto(page->thicknessEdit(), 100.0);
    fireCommitTimer(g);
    EXPECT_TRUE(film->specificationText().contains(QStringLiteral("\"thickness\":100.0")));
    EXPECT_TRUE(film->specificationText().contains(QStringLiteral("\"n\":2.2")));
    const vyrColor coatedLight = predicted();
    // The coated picture once it has arrived, then settled.
    centreWhen([&](const vyrColor &c) { return materialgraphtest::colourDistance(c, bare) > 0.1f * (bare.r + bare.g + bare.b); });
    const vyrColor settled = settledCentre();

    // Under the same sky each channel grows as the head-on reflectance does.
    const float want[3] = {coatedLight.r / bareLight.r, coatedLight.g / bareLight.g, coatedLight.b / bareLight.b};
    const float got[3] = {settled.r / bare.r, settled.g / bare.g, settled.b / bare.b};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c] / want[c], 1.f, 0.05f)
            << c << ": rendered " << got[0] << " " << got[1] << " " << got[2] << ", predicted " << want[0] << " "
            << want[1] << " " << want[2];
    EXPECT_GT(std::fabs(want[0] / want[2] - 1.f), 0.2f) << "the film tints the reflection";
}

TEST_F(SpecialPicture, ThePaintsTweakerMovesTheFaceOnColour)
{
    auto *paint = replaceSurface<KDarezuNode>("zoduvu_paint");
    ASSERT_NE(paint, nullptr);
    // A grey paint that keeps its colour over the angle.
    vyrShader_edit_parm *a = paint->engineParameterByName(QStringLiteral("_A"));
    vyrShader_edit_parm *b = paint->engineParameterByName(QStringLiteral("_B"));
    vyrShader_edit_parm *c = paint->engineParameterByName(QStringLiteral("_C"));
    ASSERT_TRUE(a && b && c);
    editvalue::setColor(*a, vyrColor(5.f, 5.f, 5.f));
    editvalue::setColor(*b, vyrColor(10.f, 10.f, 10.f));
    editvalue::setColor(*c, vyrColor(19.f, 20.f, 21.8f));
    paint->notifyChanged();
    fireCommitTimer(g);
    const vyrColor grey = settledCentre();
    ASSERT_GT(grey.r + grey.g + grey.b, 0.01f);

    auto *page = qobject_cast<KDarezuProperties *>(showPage(paint));
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->tweakerButton(), Qt::LeftButton);
    KDarezuColorTweaker *tweaker = page->colorTweaker();
    ASSERT_NE(tweaker, nullptr);
    // Redder at every geometry: Delta a* up in each row.
    for (int j = 0; j < 3; ++j)
        tweaker->deltaBox(j, 1)->setValue(10.0);
    fireCommitTimer(g);
    const vyrColor red = centreWhen([&](const vyrColor &now) { return now.r / now.b > 1.2f * grey.r / grey.b; });
    EXPECT_GT(red.r / red.b, 1.2f * grey.r / grey.b)
        << "grey " << grey.r << " " << grey.g << " " << grey.b << ", tweaked " << red.r << " " << red.g << " " << red.b;
}

} // namespace
