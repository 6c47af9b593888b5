// The real-time style view on a real GL context, fed a frame that the path
// tracer rendered from the cube scene: the GPU picture against the CPU
// pipeline of the same style on the same frame.
#include "../fuse/glfixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kscene/engine/krtengine.h"
#include "kscene/fuse/cpubuilder.h"
#include "kscene/imagestyle/imagestyle.h"
#include "kscene/imagestyle/imagestylemodule.h"
#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/imagestyle/kimagestylemanager.h"
#include "kscene/imagestyle/krtstyleview.h"
#include "libs/opengl_utility/core/halffloat.h"
#include "libs/opengl_utility/core/kimagepainter.h"
#include "libs/opengl_utility/core/texture.h"
#include "rtapi/api/vyrrt_api.h"
#include "support/testsupport.h"
#include "vyrcore/kcolormanagement.h"
#include "vyrrender/images/vyrimageio.h"

using namespace vyr;
using vyrImageStyle::KRTStyleView;

namespace {

constexpr int kW = 32, kH = 24;

class RtStyleView : public gltest::GlContext {
protected:
    void SetUp() override
    {
        gltest::GlContext::SetUp();
        if (HasFatalFailure())
            return;
        m_module = std::make_shared<ImageStyleModule>();
        const std::string scene = testsupport::fixturePath("scenes/cube.qsn");
        m_engine.setVersion(9, 0, 0);
        m_engine.setApplicationPath(testsupport::binaryDir() + "/test_rtstyleview");
        m_engine.setSceneFile(scene);
        m_engine.addModule(m_module);
        ASSERT_EQ(m_engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.loadScene(scene), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
        renderFrame();
    }
    void TearDown() override
    {
        m_view.reset();
        if (m_module)
            m_engine.exit();
        gltest::GlContext::TearDown();
    }

    // An unstyled float frame from the path tracer, top row first, RGBA.
    void renderFrame()
    {
        testsupport::TempDir dir;
        vyrRT_render_options o;
        ASSERT_TRUE(m_engine.api()->render_options_get(o));
        o.width = kW;
        o.height = kH;
        o.samples = 4;
        o.render_folder = dir.path();
        o.render_filename = "frame.exr";
        o.output_type = 2;
        o.output_driver = nullptr;
        o.tonemap_driver = nullptr;
        ASSERT_TRUE(m_engine.api()->render_image(o));
        vyrImage_data image;
        ASSERT_TRUE(vyr_image_load(dir.file("frame.exr"), image));
        ASSERT_EQ(image.width, kW);
        ASSERT_EQ(image.height, kH);
        m_frame.assign(size_t(kW) * kH * 4, 1.0f);
        for (size_t i = 0; i < size_t(kW) * kH; ++i)
            for (int c = 0; c < std::min(image.channels, 4); ++c)
                m_frame[4 * i + c] = image.pixels[i * image.channels + c];
        double sum = 0;
        for (size_t i = 0; i < m_frame.size(); i += 4)
            sum += m_frame[i];
        ASSERT_GT(sum, 0.0) << "the cube is lit";
    }

    void makeCurrent(int32_t id)
    {
        m_module->setCurrentStyle(id);
        m_engine.processFeedbackEvents();
        ASSERT_EQ(m_module->currentStyle(), id);
    }

    std::vector<float> bottomFirst() const
    {
        std::vector<float> out(m_frame.size());
        const size_t row = size_t(kW) * 4;
        for (int y = 0; y < kH; ++y)
            std::copy(m_frame.begin() + long(y * row), m_frame.begin() + long((y + 1) * row),
                      out.begin() + long((kH - 1 - y) * row));
        return out;
    }

    // The current style on the CPU, as the style output driver applies it.
    std::vector<float> cpuStyled()
    {
        std::vector<float> data = m_frame;
        fuse::CpuProgramState state;
        state.setScene(m_engine.scene());
        state.setChannelCount(4);
        state.setImageSize(kW, kH);
        EXPECT_TRUE(state.addLayer(":image", {0, 4}));
        fuse::Graph graph;
        fuse::ImageSource *source = graph.addImageSource(":image");
        source->isBlockLayer = true;
        StyleGraphContext context;
        context.graph = &graph;
        context.input = source;
        context.styleId = m_module->currentStyle();
        context.effects = context.composite = context.gamma = true;
        EXPECT_TRUE(m_module->buildGraph(context));
        graph.setOutput(":image", context.output);
        fuse::CpuBuilder builder(&state);
        std::unique_ptr<fuse::CpuProgram> program = builder.buildCpu(graph);
        EXPECT_TRUE(program);
        if (program) {
            EXPECT_TRUE(program->execute(fuse::ImageBlock{0, 0, kW, kH, data.data()}));
        }
        return data;
    }

    KRTStyleView &view()
    {
        if (!m_view) {
            auto painter = std::make_unique<fusegl::Gl2Painter>(m_engine.scene(), m_ctx.get());
            m_view = std::make_unique<KRTStyleView>(nullptr, m_module, std::move(painter));
        }
        return *m_view;
    }

    void expectSamePicture(const fuse::RgbaImagePtr &gpu, const std::vector<float> &cpu, float tolerance)
    {
        ASSERT_TRUE(gpu);
        ASSERT_EQ(gpu->width(), kW);
        ASSERT_EQ(gpu->height(), kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float want = cpu[(size_t(y) * kW + x) * 4 + c];
                    ASSERT_NEAR(gpu->at(x, y)[c], want, tolerance * std::max(1.0f, std::fabs(want)))
                        << x << "," << y << " channel " << c;
                }
    }

    KRTEngine m_engine;
    std::shared_ptr<ImageStyleModule> m_module;
    std::vector<float> m_frame;
    std::unique_ptr<KRTStyleView> m_view;
};

} // namespace

// The frame as floats, or as the half floats the engine converts for the
// view (within what half precision changes).
TEST_F(RtStyleView, DefaultStylesMatchTheCpuPipelineOnARenderedFrame)
{
    for (const bool halves : {false, true})
    for (int32_t type : {ImageStyleFilmic, ImageStyleBasic}) {
        SCOPED_TRACE(testing::Message() << "style " << type << (halves ? ", half floats" : ""));
        makeCurrent(m_module->createStyle(type));
        const std::vector<float> cpu = cpuStyled();
        const std::vector<float> rows = bottomFirst();
        std::vector<uint16_t> halfRows(rows.size());
        opengl::halfFromFloats(rows.data(), halfRows.data(), rows.size());
        if (halves)
            EXPECT_NE(view().setHalfImage(QSize(kW, kH), halfRows.data()).id, 0);
        else
            EXPECT_NE(view().setImage(QSize(kW, kH), true, rows.data()).id, 0);
        ASSERT_NE(view().render(), nullptr);
        EXPECT_EQ(view().styleInUse().value, m_module->currentStyle());
        expectSamePicture(view().renderToImage(), cpu, 2e-3f);
        EXPECT_TRUE(view().needsRebuild()) << "the screen program is built again";
        const QImage shot = toQImage(view().renderToImage(), false);
        ASSERT_EQ(shot.width(), kW);
        const float *p = &cpu[(size_t(5) * kW + 7) * 4];
        EXPECT_NEAR(qRed(shot.pixel(7, 5)), std::min(255.0f, std::max(0.0f, p[0] * 255.0f)), 1.5);
        EXPECT_EQ(qAlpha(shot.pixel(7, 5)), 255);
    }
}

TEST_F(RtStyleView, RebuildsOnlyWhenItMustAndShowsTheSourceInModeOne)
{
    EXPECT_EQ(view().render(), nullptr) << "no frame yet";
    EXPECT_EQ(view().program(), nullptr);
    const int32_t filmic = m_module->createStyle(ImageStyleFilmic);
    const int32_t basic = m_module->createStyle(ImageStyleBasic);
    makeCurrent(filmic);
    const std::vector<float> rows = bottomFirst();
    view().setImage(QSize(kW, kH), true, rows.data());
    ASSERT_NE(view().render(), nullptr);
    fusegl::NodeList *first = view().program();
    view().setImage(QSize(kW, kH), true, rows.data());
    ASSERT_NE(view().render(), nullptr);
    EXPECT_EQ(view().program(), first) << "a new frame only runs the program";

    // The current style switched in the engine alone.
    makeCurrent(basic);
    ASSERT_NE(view().render(), nullptr);
    EXPECT_EQ(view().styleInUse().value, basic);
    view().setStyleOverride(filmic);
    ASSERT_NE(view().render(), nullptr);
    EXPECT_EQ(view().styleInUse().value, filmic);
    view().setStyleOverride(-1);
    ASSERT_NE(view().render(), nullptr);
    EXPECT_EQ(view().styleInUse().value, basic);

    // Mode 1: the alpha of the unstyled frame as grey.
    view().setDisplayMode(1);
    ASSERT_NE(view().render(), nullptr);
    fuse::RgbaImagePtr shown = view().painter()->readTexture(view().program()->textureOf(":display"));
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->at(3, 4)[0], m_frame[(size_t(4) * kW + 3) * 4 + 3], 1e-5);
    // renderToImage in mode 1 still gives the styled frame.
    const std::vector<float> cpu = cpuStyled();
    expectSamePicture(view().renderToImage(), cpu, 2e-3f);

    // A frame of a new size drops the painter's textures and rebuilds.
    view().setDisplayMode(0);
    ASSERT_NE(view().render(), nullptr);
    std::vector<float> small(size_t(4) * 4 * 3, 0.5f);
    view().setImage(QSize(4, 4), false, small.data());
    EXPECT_TRUE(view().needsRebuild());
    ASSERT_NE(view().render(), nullptr);
}

// Frames of later, larger sizes than the first fill the whole styled
// picture, the right way up: quadrants of red, green, blue and grey given
// bottom row first come back top row first where they were drawn.
TEST_F(RtStyleView, FramesOfLaterSizesFillThePictureTheRightWayUp)
{
    makeCurrent(m_module->createStyle(ImageStyleBasic));
    const std::vector<float> rows = bottomFirst();
    view().setImage(QSize(kW, kH), true, rows.data());
    ASSERT_NE(view().render(), nullptr);
    // Top row first: top left red, top right green, bottom left blue,
    // bottom right grey.
    const float colours[4][3] = {{0.6f, 0, 0}, {0, 0.6f, 0}, {0, 0, 0.6f}, {0.4f, 0.4f, 0.4f}};
    auto quadrant = [](int x, int y, int w, int h) { return (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1); };
    for (const QSize size : {QSize(1280, 1024), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        const int w = size.width(), h = size.height();
        std::vector<float> frame(size_t(w) * h * 4, 1.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::copy_n(colours[quadrant(x, y, w, h)], 3, &frame[(size_t(h - 1 - y) * w + x) * 4]);
        view().setImage(size, true, frame.data());
        const opengl::Texture *shown = view().render();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->width(), w);
        EXPECT_EQ(shown->height(), h);
        const fuse::RgbaImagePtr screen = view().painter()->readTexture(view().program()->textureOf(":display"));
        const fuse::RgbaImagePtr styled = view().renderToImage();
        for (const fuse::RgbaImagePtr &picture : {screen, styled}) {
            ASSERT_TRUE(picture);
            ASSERT_EQ(picture->width(), w);
            ASSERT_EQ(picture->height(), h);
            // The corners, the middles of the quadrants and the pixels
            // either side of the middle lines.
            const int xs[] = {0, w / 4, w / 2 - 1, w / 2, 3 * w / 4, w - 1};
            const int ys[] = {0, h / 4, h / 2 - 1, h / 2, 3 * h / 4, h - 1};
            for (int y : ys)
                for (int x : xs) {
                    const int q = quadrant(x, y, w, h);
                    const float4 p = picture->at(x, y);
                    if (q == 3) {
                        EXPECT_GT(std::min({p[0], p[1], p[2]}), 0.1f) << x << "," << y;
                        EXPECT_LT(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}), 0.05f) << x << "," << y;
                        continue;
                    }
                    for (int c = 0; c < 3; ++c) {
                        if (c != q) {
                            EXPECT_GT(p[q], p[c] + 0.1f) << x << "," << y << " channel " << c;
                        }
                    }
                }
        }
    }
}

TEST_F(RtStyleView, ColourManagementAddsTheTableToTheScreenProgram)
{
    makeCurrent(m_module->createStyle(ImageStyleBasic));
    KColorManagement cms;
    cms.setColorManagementEnabled(true);
    view().setColorManagement(&cms);
    const std::vector<float> rows = bottomFirst();
    view().setImage(QSize(kW, kH), true, rows.data());
    ASSERT_NE(view().render(), nullptr);
    auto *painter = static_cast<fusegl::Gl2Painter *>(view().painter());
    EXPECT_TRUE(painter->hasLookupTable(":cmslut"));
    // The identity table leaves the clamped picture as it was.
    const fuse::RgbaImagePtr screen = painter->readTexture(view().program()->textureOf(":display"));
    const std::vector<float> cpu = cpuStyled();
    ASSERT_TRUE(screen);
    for (int c = 0; c < 3; ++c) {
        const float want = std::min(std::max(cpu[(size_t(6) * kW + 9) * 4 + c], 0.0f), 1.0f);
        EXPECT_NEAR(screen->at(9, 6)[c], want, 2e-3);
    }
}

TEST_F(RtStyleView, TheManagerMakesViewsAndReceivesTheirHistograms)
{
    makeCurrent(m_module->createStyle(ImageStyleFilmic));
    vyrImageStyle::KImageStyleManager manager;
    manager.setStyleApi(m_module);
    manager.reload();
    auto *style = qobject_cast<vyrImageStyle::KImageFilmicStyle *>(manager.currentStyle());
    ASSERT_TRUE(style);
    std::shared_ptr<vyrImageStyle::IRTStyleView> view = manager.createRealtimeView(m_ctx.get());
    ASSERT_TRUE(view);
    QObject::connect(&manager, &vyrImageStyle::IImageStyleManager::currentStyleModified,
                     [&] { view->invalidate(); });
    const std::vector<float> rows = bottomFirst();
    auto twoFrames = [&] {
        for (int i = 0; i < 2; ++i) {
            view->setImage(QSize(kW, kH), true, rows.data());
            ASSERT_NE(view->render(), nullptr);
            QTest::qWait(120);
        }
    };
    style->setCurveEnabled(false);
    twoFrames();
    EXPECT_FALSE(style->histogram()) << "no tone curve, no histogram";
    // The edit reaches the store, the view rebuilds and bins the curve's input.
    style->setCurveEnabled(true);
    twoFrames();
    ASSERT_TRUE(style->histogram());
    EXPECT_EQ(style->histogram()->counts.size(), 256u);
    EXPECT_EQ(style->histogram()->total, 256 * 192);
    view.reset();
    manager.invalidateImage("gone.png");
}

TEST(RtStyleViewImage, ToQImageClampsAndTruncates)
{
    auto image = fuse::RgbaImage::create(1, 1);
    image->at(0, 0) = float4{1.5f, -0.2f, 0.5f, 0.3f};
    const QImage q = toQImage(image, false);
    EXPECT_EQ(q.format(), QImage::Format_ARGB32);
    EXPECT_EQ(q.pixel(0, 0), 0xFFFF007Fu);
    EXPECT_EQ(qAlpha(toQImage(image, true).pixel(0, 0)), 76);
    EXPECT_TRUE(toQImage(nullptr, false).isNull());
}

// A view prepared on its empty texture before the first frame: the run
// passes no histogram of the empty picture on, and the frame that follows
// is styled as in a view that was not prepared.
TEST_F(RtStyleView, APreparedViewPassesNothingOnAndStylesTheNextFrameAsAnyOther)
{
    makeCurrent(m_module->createStyle(ImageStyleFilmic));
    vyrImageStyle::KImageStyleManager manager;
    manager.setStyleApi(m_module);
    manager.reload();
    auto *style = qobject_cast<vyrImageStyle::KImageFilmicStyle *>(manager.currentStyle());
    ASSERT_TRUE(style);
    style->setCurveEnabled(true);
    std::shared_ptr<vyrImageStyle::IRTStyleView> view = manager.createRealtimeView(m_ctx.get());
    ASSERT_TRUE(view);
    view->prepare(); // nothing to run on yet
    view->setImage(QSize(kW, kH), true, nullptr);
    QTest::qWait(120); // past the histogram's interval
    view->prepare();
    EXPECT_FALSE(style->histogram()) << "the empty picture's histogram reached the style";
    const std::vector<float> rows = bottomFirst();
    view->setImage(QSize(kW, kH), true, rows.data());
    ASSERT_NE(view->render(), nullptr);
    ASSERT_TRUE(style->histogram());
    EXPECT_EQ(style->histogram()->total, 256 * 192);
    expectSamePicture(view->renderToImage(), cpuStyled(), 2e-3f);
}

// A picture that fills the view pixel for pixel is drawn straight into the
// view's framebuffer, byte for byte what the view shows of the texture the
// last pass writes otherwise (opaque where the frame is not), again at each
// call, and the texture for that pass is never made; the stand-in run of a
// prepared view draws nothing there. A picture that does not fill the view
// (another size, a region) leaves the view as it was.
TEST_F(RtStyleView, APictureThatFillsTheViewIsDrawnStraightIntoIt)
{
    makeCurrent(m_module->createStyle(ImageStyleFilmic));
    m_widget->resize(kW, kH);
    QTest::qWait(50);
    m_widget->makeCurrent();
    ASSERT_EQ(m_widget->size() * m_widget->devicePixelRatio(), QSize(kW, kH));
    std::vector<float> rows = bottomFirst();
    for (size_t i = 3; i < rows.size(); i += 16)
        rows[i] = 0.5f; // coverage the view does not show
    auto screen = [&] {
        m_ctx->bindDefaultFramebuffer();
        std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    auto clearScreen = [&] {
        m_ctx->bindDefaultFramebuffer();
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    auto makeView = [&](fusegl::Gl2Painter *&painter) {
        auto owned = std::make_unique<fusegl::Gl2Painter>(m_engine.scene(), m_ctx.get());
        painter = owned.get();
        auto view = std::make_unique<KRTStyleView>(nullptr, m_module, std::move(owned));
        view->setImage(QSize(kW, kH), true, rows.data());
        return view;
    };

    fusegl::Gl2Painter *throughTexture = nullptr, *straight = nullptr;
    std::unique_ptr<KRTStyleView> shown = makeView(throughTexture);
    const opengl::Texture *texture = shown->render();
    ASSERT_NE(texture, nullptr);
    clearScreen();
    opengl::KImagePainter display(m_ctx.get());
    display.setViewportSize(QSize(kW, kH));
    display.paintFrame(texture);
    const std::vector<uint8_t> want = screen();

    std::unique_ptr<KRTStyleView> view = makeView(straight);
    view->setScreenSize(QSize(kW, kH));
    ASSERT_TRUE(view->fitsScreen());
    clearScreen();
    const std::vector<uint8_t> cleared = screen();
    view->prepare();
    EXPECT_TRUE(screen() == cleared) << "the stand-in run on a corner leaves the view as it was";
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        clearScreen();
        ASSERT_TRUE(view->renderToScreen());
        EXPECT_TRUE(screen() == want) << "the picture the texture showed";
    }
    EXPECT_EQ(straight->scratchCount(), throughTexture->scratchCount() - 1) << "no target for the last pass";

    const struct {
        const char *what;
        QSize screen;
        QRect region;
    } unfit[] = {
        {"another size", QSize(kW + 1, kH), QRect()},
        {"a region", QSize(kW, kH), QRect(4, 2, 20, 16)},
    };
    for (const auto &c : unfit) {
        SCOPED_TRACE(c.what);
        view->setScreenSize(c.screen);
        view->setRegion(c.region);
        EXPECT_FALSE(view->fitsScreen());
        clearScreen();
        const std::vector<uint8_t> before = screen();
        EXPECT_FALSE(view->renderToScreen());
        EXPECT_TRUE(screen() == before) << "nothing drawn";
        EXPECT_NE(view->render(), nullptr) << "the picture as a texture";
    }
}

// A view that shows a part of its picture shows the same part after it was
// prepared as a view that was not: the stand-in run, which covers a corner,
// leaves the view's own region in place.
TEST_F(RtStyleView, APreparedViewKeepsItsRegion)
{
    makeCurrent(m_module->createStyle(ImageStyleFilmic));
    const std::vector<float> rows = bottomFirst();
    auto styled = [&](bool prepared) {
        KRTStyleView view(nullptr, m_module, std::make_unique<fusegl::Gl2Painter>(m_engine.scene(), m_ctx.get()));
        view.setRegion(QRect(4, 2, 20, 16));
        view.setImage(QSize(kW, kH), true, nullptr);
        if (prepared)
            view.prepare();
        view.setImage(QSize(kW, kH), true, rows.data());
        return view.renderToImage();
    };
    const fuse::RgbaImagePtr plain = styled(false);
    const fuse::RgbaImagePtr prepared = styled(true);
    ASSERT_TRUE(plain && prepared);
    ASSERT_EQ(prepared->pixelCount(), plain->pixelCount());
    int lit = 0;
    for (size_t i = 0; i < plain->pixelCount(); ++i)
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(prepared->data()[i][c], plain->data()[i][c]) << "pixel " << i << " channel " << c;
            lit += plain->data()[i][c] > 0.0f ? 1 : 0;
        }
    EXPECT_GT(lit, 0) << "the region shows the styled frame";
}
