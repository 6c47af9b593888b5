// Lights edited on their pages, seen in the real engine's picture from
// above the lit ground: a spot's beam angle and falloff change the lit
// area, and an IES light's profile changes its pattern against the
// default profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/pages/materials/kieslightproperties.h"
#include "pagesfixture.h"
#include "support/testsupport.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"

using namespace vyrMaterialGraph;

namespace {

class SpotScene : public materialgraphtest::PagesFixture {
protected:
    const char *sceneFile() const override { return "scenes/spot_ground.qsn"; }
};
class IesScene : public materialgraphtest::PagesFixture {
protected:
    const char *sceneFile() const override { return "scenes/ies_ground.qsn"; }
};

// The share of the picture lit to half its brightest pixel or more.
double litShare(const std::vector<float> &rgba)
{
    float peak = 0.f;
    for (size_t i = 0; i + 2 < rgba.size(); i += 4)
        peak = std::max(peak, rgba[i] + rgba[i + 1] + rgba[i + 2]);
    size_t lit = 0;
    for (size_t i = 0; i + 2 < rgba.size(); i += 4)
        lit += rgba[i] + rgba[i + 1] + rgba[i + 2] >= 0.5f * peak;
    return rgba.empty() || !(peak > 0.f) ? 0.0 : double(lit) / double(rgba.size() / 4);
}

template <class Scene>
class LightPicture : public materialgraphtest::RenderedCentre<Scene> {
protected:
    static constexpr uint32_t kSettled = 32;
    void SetUp() override
    {
        materialgraphtest::RenderedCentre<Scene>::SetUp();
        if (this->HasFatalFailure())
            return;
        g = this->graph(0);
        ASSERT_NE(g, nullptr);
        light = g->surfaceNode();
        ASSERT_NE(light, nullptr);
        page = this->showPage(light);
        ASSERT_NE(page, nullptr);
        // What the scene shows before the test's first change.
        firstPicture();
    }
    // The picture of the scene as loaded, once it has its samples.
    std::vector<float> firstPicture() { return this->settledPicture(kSettled, false); }
    // Types the value into the editor's number field, as a user does, and
    // waits for the picture of the change.
    std::vector<float> typeFloat(const char *name, float value)
    {
        auto *edit = this->template editorOf<KFloatParameterEdit>(page, QLatin1String(name));
        EXPECT_NE(edit, nullptr) << name;
        if (!edit)
            return {};
        QLineEdit *field = edit->sliderEdit()->lineEdit();
        field->selectAll();
        QTest::keyClicks(field, QString::number(value));
        QTest::keyClick(field, Qt::Key_Return);
        return committed();
    }
    std::vector<float> committed()
    {
        QApplication::processEvents();
        this->commitPending(g);
        return this->settledPicture(kSettled);
    }

    KShaderGraph *g = nullptr;
    KShaderNode *light = nullptr;
    KShaderProperties *page = nullptr;
};

using SpotPicture = LightPicture<SpotScene>;
using IesPicture = LightPicture<IesScene>;

TEST_F(SpotPicture, TheBeamAngleAndFalloffOnThePageChangeTheLitArea)
{
    ASSERT_EQ(light->type()->name(), QStringLiteral("vyr_spotlight"));
    // The scene's beam of 60 degrees fades over half its width; sharp-edged,
    // then narrowed to 30 degrees it lights about a quarter of the disc (tan
    // 15 / tan 30 squared is 0.23).
    const double wide = litShare(typeFloat("falloff", 0.f));
    const double narrow = litShare(typeFloat("angle", 30.f));
    EXPECT_GT(wide, 0.05);
    EXPECT_LT(narrow, 0.5 * wide) << wide << " " << narrow;
    EXPECT_GT(narrow, 0.05 * wide) << wide << " " << narrow;
    // A falloff over the whole beam lights less of it to half the peak.
    const double soft = litShare(typeFloat("falloff", 1.f));
    EXPECT_LT(soft, 0.8 * narrow) << narrow << " " << soft;
}

TEST_F(IesPicture, AnotherProfileChangesTheLightsPatternOnTheGround)
{
    ASSERT_EQ(light->type()->name(), QStringLiteral("vyr_ies_light"));
    const double shipped = litShare(firstPicture());
    // An even profile out to 60 degrees: the ground is lit to half its
    // peak far wider than by the shipped 45-degree spot.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString even = dir.filePath(QStringLiteral("even_60.ies"));
    testsupport::writeFile(even.toStdString(), "IESNA:LM-63-2002\n[TEST] EVEN-60\nTILT=NONE\n"
                                               "1 -1 1.0 5 1 1 2 0.05 0.05 0.0\n1.0 1.0 20.0\n"
                                               "0 30 60 61 90\n0\n2424 2424 2424 0 0\n");
    // Chosen with the page's file button.
    auto *ies = qobject_cast<KIESLightProperties *>(page);
    ASSERT_NE(ies, nullptr);
    KFileDialog::setAnswerHook([&](const KFileDialog::Request &) { return even; });
    QTest::mouseClick(ies->fileDisplay()->button(KFileNameDisplay::Open), Qt::LeftButton);
    KFileDialog::setAnswerHook({});
    const double wider = litShare(committed());
    EXPECT_GT(shipped, 0.005);
    EXPECT_GT(wider, 2.0 * shipped) << shipped << " " << wider;
}

} // namespace
