// The resolution context on the cube scene (640 x 480): the aspect text,
// the view's size, and the panorama resolution.
#include <gtest/gtest.h>

#include "kscene/camera/cameratest.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

namespace words = vyrRT_settings_words;
using testsupport::MessageCapture;

namespace {

// Tests the resolution context against a live engine by writing numbered settings records into the
// engine, calling the context, and reading the records back. The fixture only creates the context
// and attaches the engine; loading and linking are left to each test. A test that expects changes
// to arrive in the engine starts rendering, loads, and then links, in that order. Resolution
// changes show up with a delay, so they are polled for, while the aspect text is read at once.
class ResolutionContext : public cameratest::CameraDoc {
protected:
    void SetUp() override
    {
        // The base class must run first: the context and the engine used in the next lines are its
        // members.
        CameraDoc::SetUp();
        m_resolution = std::make_unique<KResolutionContext>(m_context.get());
        m_resolution->setEngine(m_api.get());
    }

    void setAspectText(const char *text)
    {
        vyrRT_settings record{};
        words::put<const char *>(record, 0, text);
        m_api->settings_set(63, &record);
    }
    std::string aspectText()
    {
        vyrRT_settings record{};
        EXPECT_TRUE(m_api->settings_get(63, &record));
        const char *text = words::get<const char *>(record, 0);
        // A null text is turned into an empty one, because a std::string must not be built from a
        // null pointer.
        return text ? text : "";
    }
    // The engine's resolution once it is the wanted one, or after a minute.
    QSize engineResolution(const QSize &wanted)
    {
        QSize size;
        const double limit = vyr_get_time() + 60.0;
        // Reads at least once, and sleeps only after a read that did not match, by way of the
        // comma expression in the condition. On a timeout the last size read is returned, so the
        // failed comparison in the test shows what the engine really had.
        do {
            flush();
            vyrRT_settings record{};
            EXPECT_TRUE(m_api->settings_get(1, &record));
            size = QSize(words::get<int32_t>(record, 0), words::get<int32_t>(record, 1));
        } while (size != wanted && vyr_get_time() < limit && (vyr_sleep(1), true));
        return size;
    }
    void keepAspect(bool on)
    {
        vyrRT_settings record{};
        *words::at(record, 0) = on ? 1 : 0;
        m_api->settings_set(28, &record);
    }

    std::unique_ptr<KResolutionContext> m_resolution;
};

} // namespace

TEST(AspectText, Parsing)
{
    struct Case {
        const char *text;
        bool ok;
        int w, h;
        const char *warning;
    };
    // There are two ways to fail. Text that is not digits, colon, digits from end to end, such as
    // "16:9 " with its trailing space, ends with 0 and 0. Text of the right form with an unusable
    // number ends with 1 and 1: 99999999999 is beyond a 32-bit int, and "0:5" has a zero side.
    // Parsing does not reduce, so 1920:1080 stays as written.
    const Case cases[] = {
        {"16:9", true, 16, 9, nullptr},
        {"1920:1080", true, 1920, 1080, nullptr},
        {"007:3", true, 7, 3, nullptr},
        {"16/9", false, 0, 0, "Unknown aspect ratio '16/9'\n"},
        {"16:9 ", false, 0, 0, "Unknown aspect ratio"},
        {":9", false, 0, 0, "Unknown aspect ratio"},
        {"-16:9", false, 0, 0, "Unknown aspect ratio"},
        {"%s%n:1", false, 0, 0, "Unknown aspect ratio '%s%n:1'"},
        {"99999999999:1", false, 1, 1, "Incorrect aspect ratio '99999999999:1', (stoi)\n"},
        {"0:5", false, 1, 1, "Incorrect aspect ratio '0:5'"},
    };
    for (const Case &c : cases) {
        MessageCapture messages;
        int w = 0, h = 0;
        EXPECT_EQ(KResolutionContext::parseAspect(c.text, w, h), c.ok) << c.text;
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
        if (c.warning)
            EXPECT_TRUE(messages.contains(c.warning)) << c.text << ": " << messages.all();
        else
            EXPECT_EQ(messages.all(), "") << c.text;
    }
    MessageCapture messages;
    int w = 0, h = 0;
    // A null text fails without a warning, unlike malformed text.
    EXPECT_FALSE(KResolutionContext::parseAspect(nullptr, w, h));
    EXPECT_EQ(messages.all(), "");
}

TEST_F(ResolutionContext, LoadReadsTheAspectTextOrDerivesIt)
{
    setAspectText("16:9");
    m_resolution->loadFromEngine();
    EXPECT_EQ(m_resolution->width(), 640);
    EXPECT_EQ(m_resolution->aspectWidth(), 16);
    // The ratio is height over width: 9 / 16 = 0.5625.
    EXPECT_DOUBLE_EQ(m_resolution->aspectRatio(), 0.5625);
    setAspectText("1920:1080");
    m_resolution->loadFromEngine();
    EXPECT_EQ(m_resolution->aspectWidth(), 1920);
    // Loading kept 1920 as it was read; setting the aspect reduces it. The common divisor is 120,
    // so 16:9 is written to the engine.
    m_resolution->setAspect(1920, 1080);
    EXPECT_EQ(aspectText(), "16:9");
    setAspectText("16/9");
    MessageCapture messages;
    m_resolution->loadFromEngine();
    EXPECT_TRUE(messages.contains("Unknown aspect ratio '16/9'\n"));
    // The text cannot be parsed, so the aspect comes from the resolution: 640 x 480 divided by 160
    // is 4:3, which is also written back over the bad text.
    EXPECT_EQ(m_resolution->aspectWidth(), 4);
    EXPECT_EQ(m_resolution->aspectHeight(), 3);
    EXPECT_EQ(aspectText(), "4:3");
}

TEST_F(ResolutionContext, TheViewsSizeDrivesTheResolution)
{
    ASSERT_NO_FATAL_FAILURE(startRendering());
    keepAspect(true);
    m_resolution->loadFromEngine();
    m_resolution->setEngineLinked(true);
    setAspectText("4:3");
    // With the aspect kept, the view's size is still taken in full. 800 x 300 would be 8:3, yet
    // the aspect text stays 4:3.
    m_resolution->viewportResized(QSize(800, 300));
    EXPECT_EQ(engineResolution(QSize(800, 300)), QSize(800, 300));
    EXPECT_EQ(aspectText(), "4:3");
    KSettings ui(QStringLiteral("ui"));
    // The view's size is also stored in the "ui" settings as the default size.
    EXPECT_EQ(ui.value(QStringLiteral("defaultWidth"), 0).toInt(), 800);
    EXPECT_EQ(ui.value(QStringLiteral("defaultHeight"), 0).toInt(), 300);
    m_resolution->setKeepAspectRatio(false);
    m_resolution->viewportResized(QSize(600, 300));
    // With the aspect no longer kept, the text follows the size: 600 x 300 reduces to 2:1.
    EXPECT_EQ(aspectText(), "2:1");
    // A zero height still reaches the engine; the aspect stays.
    m_resolution->setResolution(1000, 0);
    EXPECT_EQ(engineResolution(QSize(1000, 0)), QSize(1000, 0));
    EXPECT_EQ(aspectText(), "2:1");
    // Without an engine nothing changes.
    m_resolution->setEngine(nullptr);
    m_resolution->setResolution(10, 10);
    EXPECT_EQ(m_resolution->width(), 1000);
}

// A load's first frame at the view's size: only where the scene neither
// locks its resolution nor keeps its aspect, and the scene's own aspect
// stays the document's.
TEST_F(ResolutionContext, TheViewportHintReplacesAFreeResolutionOnly)
{
    // The render loop takes the engine's resolution changes.
    ASSERT_NO_FATAL_FAILURE(startRendering());
    // The expected value is the size that the hint replaced, or an invalid QSize where the scene
    // refuses the hint.
    struct {
        bool keep, locked;
        QSize expected;
    } const cases[] = {
        {false, false, QSize(640, 480)},
        {true, false, QSize()},
        {false, true, QSize()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "keep " << c.keep << " locked " << c.locked);
        vyrRT_settings record{};
        // Each round starts from 640 x 480 again, since an accepted hint leaves the engine at 1280
        // x 1024. The wait below makes sure that the change has arrived before the hint is tried.
        words::put<int32_t>(record, 0, 640);
        words::put<int32_t>(record, 1, 480);
        ASSERT_TRUE(m_api->settings_set(1, &record));
        ASSERT_EQ(engineResolution(QSize(640, 480)), QSize(640, 480));
        keepAspect(c.keep);
        *words::at(record, 0) = c.locked ? 1 : 0;
        ASSERT_TRUE(m_api->settings_set(38, &record));
        const QSize replaced = KResolutionContext::applyViewportHint(m_api.get(), QSize(1280, 1024));
        EXPECT_EQ(replaced, c.expected);
        const QSize now = engineResolution(c.expected.isValid() ? QSize(1280, 1024) : QSize(640, 480));
        EXPECT_EQ(now, c.expected.isValid() ? QSize(1280, 1024) : QSize(640, 480));
        if (c.expected.isValid()) {
            setAspectText("");
            // Passing the replaced size makes the aspect come from the scene's 640 x 480, so it is
            // 4:3. The new 1280 x 1024 would have given 5:4, although the width is already the new
            // one.
            m_resolution->loadFromEngine(replaced);
            EXPECT_EQ(m_resolution->width(), 1280);
            EXPECT_EQ(aspectText(), "4:3");
        }
        // The same size again, or none, changes nothing.
        EXPECT_FALSE(KResolutionContext::applyViewportHint(m_api.get(), now).isValid());
        EXPECT_FALSE(KResolutionContext::applyViewportHint(m_api.get(), QSize()).isValid());
    }
}

TEST_F(ResolutionContext, ASphericalPanoramaKeepsThePixelCount)
{
    ASSERT_NO_FATAL_FAILURE(startRendering());
    m_resolution->loadFromEngine();
    m_resolution->setEngineLinked(true);
    m_resolution->setResolution(1920, 1080);
    m_context->lensHelper()->setPreset(0);
    EXPECT_EQ(m_resolution->viewportMode(), 0);
    // A 2:1 frame with the same number of pixels: 1920 * 1080 = 2073600, half of that is 1036800,
    // and its root is about 1018.2. The height becomes 1018 and the width twice that, 2036.
    EXPECT_EQ(m_resolution->resolution(), QSize(2036, 1018));
    EXPECT_EQ(engineResolution(QSize(2036, 1018)), QSize(2036, 1018));
    EXPECT_EQ(aspectText(), "2:1");
    // A side-by-side stereo perspective lens doubles the view's width.
    m_resolution->viewportResized(QSize(300, 200));
    m_context->lensHelper()->setPreset(2);
    EXPECT_EQ(m_resolution->viewportMode(), 2);
    EXPECT_EQ(m_resolution->resolution(), QSize(600, 200));
    // The scaled resolution stays that of the view, while the rendered one holds both eyes side by
    // side. Removing the preset brings the single width back.
    EXPECT_EQ(m_resolution->scaledResolution(), QSize(300, 200));
    m_context->lensHelper()->setPreset(-1);
    EXPECT_EQ(m_resolution->viewportMode(), 1);
    EXPECT_EQ(m_resolution->resolution(), QSize(300, 200));
}

TEST_F(ResolutionContext, APanoramaCameraRendersThroughItsLens)
{
    ASSERT_NO_FATAL_FAILURE(startRendering());
    m_resolution->loadFromEngine();
    m_resolution->setEngineLinked(true);
    m_resolution->setResolution(1920, 1080);
    MessageCapture messages;
    m_context->setCameraType(KCT_PANORAMA, nullptr);
    EXPECT_EQ(m_resolution->resolution(), QSize(2036, 1018));
    // The rays below are addressed by pixel, so the engine must have the panorama size before they
    // are asked for.
    ASSERT_EQ(engineResolution(QSize(2036, 1018)), QSize(2036, 1018));
    EXPECT_FALSE(messages.contains("Cannot find lens")) << messages.all();
    const vyrCamera *current = vyr_camera_get(m_api->scene_get());
    ASSERT_NE(current, nullptr);
    ASSERT_NE(current->lens_shader, nullptr);
    EXPECT_STREQ(current->lens_shader->definition->name, "lens_panorama_map");
    const vyrRT_camera record = engineCamera();
    EXPECT_TRUE(record.flags & KCT_PANORAMA);
    EXPECT_FALSE(record.depth_of_field) << "the panorama lens is no depth of field";

    // The frame spans the whole round: the middle looks ahead, both edges
    // behind, a quarter in to either side.
    const vyrVector ahead(record.direction[0], record.direction[1], record.direction[2]);
    // Column x looks (x - 1018) / 2036 of a full turn away from the middle, and dot is the cosine
    // of that angle: column 509 is a quarter turn, giving 0, and column 0 half a turn, giving -1.
    // Row 509 is the middle of the 1018 rows.
    const struct {
        int x;
        double dot;
    } rays[] = {{1018, 1.0}, {0, -1.0}, {2035, -1.0}, {509, 0.0}, {1527, 0.0}};
    for (const auto &r : rays) {
        vyrVector direction;
        ASSERT_TRUE(m_api->primary_ray_get(r.x, 509, nullptr, &direction));
        // One column is about 0.0031 radians wide, so at the quarter columns this tolerance is
        // less than one column.
        EXPECT_NEAR(direction.dot(ahead), r.dot, 2e-3) << "x " << r.x;
    }
    vyrVector left, right;
    ASSERT_TRUE(m_api->primary_ray_get(509, 509, nullptr, &left));
    ASSERT_TRUE(m_api->primary_ray_get(1527, 509, nullptr, &right));
    // A dot of 0 with the view direction does not tell left from right. That the two quarter
    // columns look in opposite directions does.
    EXPECT_NEAR(left.dot(right), -1.0, 2e-3);

    // Back to a perspective camera: the lens goes, and with it the panorama.
    m_context->setCameraType(KCT_PERSPECTIVE, nullptr);
    // The camera change has to be through before the scene's camera is read.
    flush();
    EXPECT_EQ(vyr_camera_get(m_api->scene_get())->lens_shader, nullptr);
    EXPECT_EQ(m_resolution->viewportMode(), 1);
}

TEST_F(ResolutionContext, ScopedLockOnlyWhenNotLockedAlready)
{
    {
        KResolutionContext::ScopedResolutionLock lock(m_resolution.get());
        EXPECT_TRUE(m_resolution->isResolutionLocked());
        // The resolution is locked already when this one is made. It is destroyed first, then the
        // outer one, and after both the context must be unlocked.
        KResolutionContext::ScopedResolutionLock inner(m_resolution.get());
    }
    EXPECT_FALSE(m_resolution->isResolutionLocked());
    EXPECT_FLOAT_EQ(m_resolution->renderPixelRatio(), 1.f);
}
