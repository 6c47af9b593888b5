// Textures plugged through the Textures tab and edited on their pages, seen
// in the real engine's picture of the fixture cube: an image chosen through
// the type combo and the file row, a checker's period following the
// mapping width, a procedural's colour, a bump on a lit ball and an
// opacity cut-out, and undo bringing back each picture before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemap.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "kscene/materialgraph/ui/editors/kcolorparameteredit.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dedit.h"
#include "kscene/materialgraph/ui/pages/textures/ktexturepage.h"
#include "kscene/materialgraph/ui/pages/textures/ktextureproperties.h"
#include "vyrcore/kimagecache.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrwidgets/basic/kiconcheckbox.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

using Base = materialgraphtest::RenderedCentre<materialgraphtest::PagesFixture>;

float luminance(const float *p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; }

class TexturePicture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (HasFatalFailure())
            return;
        manager->setImageCache(&cache);
        ASSERT_TRUE(dir.isValid());
        KFileDialog::setAnswerHook([this](const KFileDialog::Request &) { return answer; });
        g = graph(0);
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override
    {
        KFileDialog::setAnswerHook({});
        page.reset();
        if (manager)
            manager->setImageCache(nullptr);
        Base::TearDown();
    }
    QString solid(const char *name, const QColor &colour)
    {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(img.save(path));
        return path;
    }
    // Black and white cells, `cells` across.
    QString checker(int cells)
    {
        const int side = 8 * cells;
        QImage img(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                img.setPixelColor(x, y, ((x / 8 + y / 8) % 2) ? Qt::white : Qt::black);
        const QString path = dir.filePath(QStringLiteral("checker.png"));
        EXPECT_TRUE(img.save(path));
        return path;
    }
    void showTab()
    {
        page = std::make_unique<KTexturePage>(g->surfaceNode());
        page->resize(460, 900);
        page->show();
        QApplication::processEvents();
    }
    KTextureButton *button(const char *parameter)
    {
        for (KTextureButton *b : page->buttons())
            if (b->parameter()->name() == QLatin1String(parameter))
                return b;
        return nullptr;
    }
    // A click on the input's button, then the type chosen in the combo.
    void plug(const char *parameter, const char *type)
    {
        KTextureButton *b = button(parameter);
        ASSERT_NE(b, nullptr) << parameter;
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(b->width() / 2, b->height() - 6));
        ASSERT_EQ(page->currentParameter(), QLatin1String(parameter));
        const int index = page->typeCombo()->findData(QString::fromLatin1(type));
        ASSERT_GT(index, 0) << type;
        page->typeCombo()->setCurrentIndex(index);
        emit page->typeCombo()->activated(index);
        commitNow();
        ASSERT_NE(page->currentPage(), nullptr);
    }
    // Undoes what came after the stack held `count` steps: one user action
    // may be more than one step of the graph (a node made, then its edge).
    void undoSince(int count)
    {
        const int steps = stack.count() - count;
        for (int i = 0; i < steps; ++i)
            ASSERT_TRUE(stack.undo());
        QApplication::processEvents();
    }
    template <class T> T *shownPage() { return dynamic_cast<T *>(page->currentPage()); }
    void commitNow()
    {
        QApplication::processEvents();
        commitPending(g);
    }
    // Luminance along the middle row's central half once samples settle.
    std::vector<float> middleRow()
    {
        vyr::pt::FloatFrame frame;
        const double limit = vyr_get_time() + 60.0;
        std::vector<float> row;
        while (vyr_get_time() < limit) {
            if (!api->realtime_frame_take2(true, &frame, nullptr) || frame.info.samples < 64) {
                vyr_sleep(1);
                continue;
            }
            row.clear();
            const int y = frame.height / 2;
            for (int x = frame.width / 4; x < 3 * frame.width / 4; ++x)
                row.push_back(luminance(&frame.rgba[(size_t(y) * frame.width + x) * 4]));
            return row;
        }
        return row;
    }
    // The middle row's crossings once `want` holds for them, or the last
    // count when the time is up: a loaded machine may take many frames to
    // show an edit, so the wait is by time, not by frames.
    int crossingsWhen(const std::function<bool(int)> &want)
    {
        const double limit = vyr_get_time() + 30.0;
        int n = crossings(middleRow());
        while (!want(n) && vyr_get_time() < limit) {
            QCoreApplication::processEvents();
            n = crossings(middleRow());
        }
        return n;
    }
    // Changes of side about the row's middle value, with a margin against
    // the noise.
    static int crossings(const std::vector<float> &row)
    {
        if (row.empty())
            return 0;
        const auto [lo, hi] = std::minmax_element(row.begin(), row.end());
        const float mid = 0.5f * (*lo + *hi), margin = 0.15f * (*hi - *lo);
        int n = 0, side = 0;
        for (float v : row) {
            const int s = v > mid + margin ? 1 : v < mid - margin ? -1 : 0;
            if (s && side && s != side)
                ++n;
            if (s)
                side = s;
        }
        return n;
    }
    vyrColor centre() { return centreWhen([](const vyrColor &) { return true; }); }
    // The standard deviation of the luminance over the middle 8 x 8 pixels
    // once 32 samples are in, and their mean colour.
    float centreSpread(vyrColor *mean = nullptr)
    {
        vyr::pt::FloatFrame frame;
        const double limit = vyr_get_time() + 60.0;
        while (vyr_get_time() < limit) {
            if (!api->realtime_frame_take2(true, &frame, nullptr) || frame.info.samples < 32) {
                vyr_sleep(1);
                continue;
            }
            double sum = 0, squares = 0, rgb[3] = {0, 0, 0};
            int n = 0;
            for (int y = frame.height / 2 - 4; y < frame.height / 2 + 4; ++y)
                for (int x = frame.width / 2 - 4; x < frame.width / 2 + 4; ++x) {
                    const float *p = &frame.rgba[(size_t(y) * frame.width + x) * 4];
                    const double v = luminance(p);
                    sum += v;
                    squares += v * v;
                    for (int k = 0; k < 3; ++k)
                        rgb[k] += p[k];
                    ++n;
                }
            if (mean)
                *mean = vyrColor(float(rgb[0] / n), float(rgb[1] / n), float(rgb[2] / n));
            const double m = sum / n;
            return float(std::sqrt(std::max(0.0, squares / n - m * m)));
        }
        return 0.f;
    }

    KImageCache cache;
    QTemporaryDir dir;
    QString answer;
    KShaderGraph *g = nullptr;
    std::unique_ptr<KTexturePage> page;
};

TEST_F(TexturePicture, ATextureMapChosenInTheTabAndARedImageFromItsFileRowShowOnTheCube)
{
    ASSERT_TRUE(materialgraphtest::reddish(centreWhen(materialgraphtest::reddish)));
    showTab();
    answer = solid("green.png", Qt::green);
    plug("diffuse", "__texture");
    auto *image = shownPage<KTextureProperties>();
    ASSERT_NE(image, nullptr);
    const vyrColor green = centreWhen(materialgraphtest::greenish);
    EXPECT_TRUE(materialgraphtest::greenish(green)) << green.r << " " << green.g << " " << green.b;

    answer = solid("red.png", Qt::red);
    const int loaded = stack.count();
    KToolButton *open = image->fileDisplay()->button(KFileNameDisplay::Open);
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    commitNow();
    EXPECT_EQ(g->node(page->currentNode())->textureFile(), answer);
    const vyrColor red = centreWhen(materialgraphtest::reddish);
    EXPECT_TRUE(materialgraphtest::reddish(red)) << red.r << " " << red.g << " " << red.b;

    const QString greenFile = dir.filePath(QStringLiteral("green.png"));
    ASSERT_GT(stack.count(), loaded) << "the file is an undo step";
    undoSince(loaded);
    EXPECT_EQ(g->node(page->currentNode())->textureFile(), greenFile);
    const vyrColor back = centreWhen(materialgraphtest::greenish);
    EXPECT_TRUE(materialgraphtest::greenish(back)) << back.r << " " << back.g << " " << back.b;
}

// A tiled texture chosen in the tab takes the chosen file's set: the
// cube's texture coordinates (0 to 1 on each face) show tile (0, 0), green,
// not its blue neighbour; undo brings the red paint back.
TEST_F(TexturePicture, ATiledTextureChosenInTheTabShowsItsFirstTileOnTheCube)
{
    ASSERT_TRUE(materialgraphtest::reddish(centreWhen(materialgraphtest::reddish)));
    showTab();
    const int before = stack.count();
    answer = solid("paint_u1_v1.png", Qt::green);
    solid("paint_u2_v1.png", Qt::blue);
    plug("diffuse", "vyr_tiled_texturemap");
    KShaderNode *tiled = g->node(page->currentNode());
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->type()->name(), QStringLiteral("vyr_tiled_texturemap"));
    EXPECT_EQ(tiled->caption(), QStringLiteral("paint"));
    const vyrColor green = centreWhen(materialgraphtest::greenish);
    EXPECT_TRUE(materialgraphtest::greenish(green)) << green.r << " " << green.g << " " << green.b;

    undoSince(before);
    commitNow();
    const vyrColor red = centreWhen(materialgraphtest::reddish);
    EXPECT_TRUE(materialgraphtest::reddish(red)) << red.r << " " << red.g << " " << red.b;
}

TEST_F(TexturePicture, DoublingTheMappingWidthDoublesTheCheckersPeriod)
{
    api->realtime_sampler()->set_resolution(320, 240);
    showTab();
    answer = checker(8);
    plug("diffuse", "__texture");
    auto *image = shownPage<KTextureProperties>();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->mappingEdit(), nullptr);
    auto *map = dynamic_cast<KTextureMap *>(g->node(page->currentNode()));
    ASSERT_NE(map, nullptr);
    KDoubleSliderEdit *width = image->mappingEdit()->widthEdit()->sliderEdit();
    auto typeWidth = [&](double metres) {
        width->lineEdit()->selectAll();
        QTest::keyClicks(width->lineEdit(), QString::number(metres));
        QTest::keyClick(width->lineEdit(), Qt::Key_Return);
        commitNow();
    };
    // The image came with its print size, a few centimetres; sized by the
    // mapping instead, one image a metre: eight cells across each face.
    ASSERT_TRUE(map->mapping2d().useDpi());
    const double fitted = map->mapping2d().width();
    testsupport::clickCheckBox(image->mappingEdit()->useDpiBox()->checkBox());
    ASSERT_FALSE(map->mapping2d().useDpi());
    typeWidth(1.0);
    ASSERT_NEAR(map->mapping2d().width(), 1.0, 1e-6);
    const int before = crossingsWhen([](int n) { return n >= 8; });
    ASSERT_GE(before, 8) << "the cube shows several cells across";

    const int steps = stack.count();
    typeWidth(2.0);
    ASSERT_NEAR(map->mapping2d().width(), 2.0, 1e-6);
    // The page merges one node's successive edits into one step unless the
    // commit came between: the doubling is its own step or joins the last.
    const bool ownStep = stack.count() > steps;
    const int after = crossingsWhen([&](int n) { return n < before * 3 / 4; });
    // Perspective and the two faces' seam blur the count a little.
    EXPECT_GT(before, 1.5 * after) << before << " then " << after;
    EXPECT_LT(before, 2.5 * after) << before << " then " << after;

    undoSince(ownStep ? steps : steps - 1);
    if (ownStep) {
        EXPECT_DOUBLE_EQ(map->mapping2d().width(), 1.0);
        const int again = crossingsWhen([&](int n) { return n >= before - 2; });
        EXPECT_NEAR(again, before, 2.0);
    } else {
        // Back to the image's own print size, the cells too fine to tell.
        EXPECT_DOUBLE_EQ(map->mapping2d().width(), fitted);
        EXPECT_TRUE(map->mapping2d().useDpi());
        const int again = crossingsWhen([](int n) { return n <= 3; });
        EXPECT_LE(again, 3);
    }
}

// A click on the cube while the mapping is being placed puts the image's
// middle at the hit for the projections the engine answers for: the box
// (sized by the image's print size), the mesh's coordinates and the
// camera's frame.
TEST_F(TexturePicture, AClickPutsTheImagesMiddleAtTheHit)
{
    constexpr uint32_t kSettled = 64;
    settledPicture(kSettled, false);
    auto *map = dynamic_cast<KTextureMap *>(g->node(g->createNodeOfType(QStringLiteral("__texture"))));
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->setTextureFile(checker(4)));
    ASSERT_TRUE(g->connect(map->id(), g->surfaceNode()->id(), QStringLiteral("diffuse"), -1).isValid());
    ASSERT_TRUE(g->commitGraph(true));
    settledPicture(kSettled);
    double px = -1, py = -1;
    ASSERT_TRUE(map->pixelLocation(vyrVector(0, 0.5, 0), px, py));
    const int x = int(px), y = int(py);
    KMapping2D &m = map->mapping2d();
    // Each state reaches the engine with the picture that shows it.
    auto commitSettled = [&] {
        map->notifyChanged();
        commitNow();
        settledPicture(kSettled);
    };
    for (int projection : {KMapping2D::Box, KMapping2D::UV, KMapping2D::Camera}) {
        SCOPED_TRACE(projection);
        m.setProjection(projection);
        m.setShift(0.3f, -0.2f);
        commitSettled();
        ASSERT_TRUE(m.positionAt(x, y));
        commitSettled();
        vyrRT_pick hit;
        ASSERT_TRUE(map->pickMappingPart(x, y, hit));
        vyrTexture_place at{};
        ASSERT_NE(map->callInfo(hit.ray, VYR_INFO_TEXTURE_PLACE, &at), 0);
        EXPECT_NEAR(at.texel[0], 0.5f, 1e-3f);
        EXPECT_NEAR(at.texel[1], 0.5f, 1e-3f);
    }
    m.setShift(3.f, 3.f);
    EXPECT_FALSE(m.positionAt(0, 0)) << "the sky";
    EXPECT_FLOAT_EQ(m.shiftU(), 3.f);
}

TEST_F(TexturePicture, AProceduralsFirstColourMovesTheMeanAndUndoBringsItBack)
{
    showTab();
    plug("diffuse", "vyr_noise");
    KShaderProperties *noise = dynamic_cast<KShaderProperties *>(page->currentPage());
    ASSERT_NE(noise, nullptr);
    auto *edit = editorOf<KColorParameterEdit>(noise, QStringLiteral("color1"));
    ASSERT_NE(edit, nullptr);
    // The grey noise, no longer the red paint.
    const vyrColor light =
        centreWhen([](const vyrColor &c) { return c.r + c.g + c.b > 0.05f && !materialgraphtest::reddish(c); });
    ASSERT_FALSE(materialgraphtest::reddish(light));
    // Left along the whole span: the first colour goes dark.
    KColorWidget *swatch = edit->colorWidget();
    const int steps = stack.count();
    testsupport::dragMouse(swatch, QPoint(swatch->width() - 2, 5), QPoint(swatch->width() - 2 - KColorWidget::kScrubSpan, 5), 15);
    commitNow();
    const float was = light.r + light.g + light.b;
    const vyrColor dark = centreWhen([was](const vyrColor &c) { return c.r + c.g + c.b < 0.8f * was; });
    EXPECT_LT(dark.r + dark.g + dark.b, 0.8f * was);

    ASSERT_GT(stack.count(), steps);
    undoSince(steps);
    const vyrColor back = centreWhen([was](const vyrColor &c) { return c.r + c.g + c.b > 0.9f * was; });
    EXPECT_GT(back.r + back.g + back.b, 0.9f * was);
}

// The fixture's ball, lit from one side by a point light under a dim sky:
// under the cube's even sky a diffuse surface shades alike whatever way it
// faces, a bump shows only where light comes from one side.
class BallPicture : public TexturePicture {
protected:
    const char *sceneFile() const override { return "scenes/matgraph_ball.qsn"; }
    // Luminance over the middle 16 x 16 pixels once 32 samples are in.
    std::vector<float> middle()
    {
        vyr::pt::FloatFrame frame;
        const double limit = vyr_get_time() + 60.0;
        std::vector<float> block;
        while (vyr_get_time() < limit) {
            if (!api->realtime_frame_take2(true, &frame, nullptr) || frame.info.samples < 32) {
                vyr_sleep(1);
                continue;
            }
            for (int y = frame.height / 2 - 8; y < frame.height / 2 + 8; ++y)
                for (int x = frame.width / 2 - 8; x < frame.width / 2 + 8; ++x)
                    block.push_back(luminance(&frame.rgba[(size_t(y) * frame.width + x) * 4]));
            break;
        }
        return block;
    }
    // The mean change of a pixel from `reference`'s, over its mean.
    static float change(const std::vector<float> &reference, const std::vector<float> &now)
    {
        if (reference.empty() || reference.size() != now.size())
            return -1.f;
        double diff = 0, sum = 0;
        for (size_t i = 0; i < now.size(); ++i) {
            diff += std::fabs(now[i] - reference[i]);
            sum += reference[i];
        }
        return sum > 0 ? float(diff / sum) : -1.f;
    }
    // The change once `want` holds for it, or the last one measured.
    float changeWhen(const std::vector<float> &reference, const std::function<bool(float)> &want)
    {
        float c = -1.f;
        for (int tries = 0; tries < 40; ++tries) {
            c = change(reference, middle());
            if (want(c))
                break;
        }
        return c;
    }
    void typeInto(QWidget *page, const char *parameter, double value)
    {
        auto *edit = editorOf<KFloatParameterEdit>(page, QString::fromLatin1(parameter));
        ASSERT_NE(edit, nullptr) << parameter;
        QLineEdit *line = edit->sliderEdit()->lineEdit();
        line->selectAll();
        QTest::keyClicks(line, QString::number(value));
        QTest::keyClick(line, Qt::Key_Return);
        commitNow();
    }
};

TEST_F(BallPicture, ABumpPluggedInTheTabShadesTheLitBallAndUndoSmoothsIt)
{
    api->realtime_sampler()->set_resolution(64, 48);
    const std::vector<float> smooth = middle();
    ASSERT_EQ(smooth.size(), 256u);
    // What the noise of the samples alone changes.
    const float noise = change(smooth, middle());
    ASSERT_GE(noise, 0.f);
    ASSERT_LT(noise, 0.02f);

    showTab();
    const int steps = stack.count();
    plug("bumpmap", "vyr_noise");
    KShaderProperties *bumps = dynamic_cast<KShaderProperties *>(page->currentPage());
    ASSERT_NE(bumps, nullptr);
    ASSERT_TRUE(g->surfaceNode()->isParameterConnected(QStringLiteral("bumpmap")));
    // Hills a tenth of the ball's size, a fifth of a unit high.
    ASSERT_NO_FATAL_FAILURE(typeInto(bumps, "scale", 0.1));
    ASSERT_NO_FATAL_FAILURE(typeInto(bumps, "bump_height", 200.0));
    const float bumped = changeWhen(smooth, [noise](float c) { return c > 0.1f + 4 * noise; });
    EXPECT_GT(bumped, 0.1f + 4 * noise) << "the sample noise alone changes " << noise;

    undoSince(steps);
    EXPECT_FALSE(g->surfaceNode()->isParameterConnected(QStringLiteral("bumpmap")));
    const float back = changeWhen(smooth, [noise](float c) { return c >= 0 && c < 2 * noise + 0.01f; });
    EXPECT_LT(back, 2 * noise + 0.01f) << bumped;
}

TEST_F(TexturePicture, AnOpacityCutOutShowsTheBackgroundAndUndoClosesIt)
{
    api->realtime_sampler()->set_resolution(64, 48);
    vyrColor colour;
    centreSpread(&colour);
    ASSERT_TRUE(materialgraphtest::reddish(colour));
    showTab();
    answer = solid("hole.png", Qt::black);
    plug("opacitymap", "__texture");
    vyrColor cut = colour;
    for (int tries = 0; tries < 20 && materialgraphtest::reddish(cut); ++tries)
        centreSpread(&cut);
    EXPECT_FALSE(materialgraphtest::reddish(cut)) << "the sky behind shows: " << cut.r << " " << cut.g << " " << cut.b;

    undoSince(0);
    EXPECT_FALSE(g->surfaceNode()->isParameterConnected(QStringLiteral("opacitymap")));
    vyrColor back = cut;
    for (int tries = 0; tries < 20 && !materialgraphtest::reddish(back); ++tries)
        centreSpread(&back);
    EXPECT_TRUE(materialgraphtest::reddish(back)) << back.r << " " << back.g << " " << back.b;
}

} // namespace
