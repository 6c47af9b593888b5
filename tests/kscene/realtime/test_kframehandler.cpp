// The frame handler over a rendering cube scene: every frame is handed
// over, the first one and the first of a new size too, and a resolution
// change from the view reaches the engine and the frames.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QtTest/QSignalSpy>

#include "kscene/camera/cameratest.h"
#include "kscene/realtime/kframehandler.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/core/vyrrender.h"

namespace words = vyrRT_settings_words;

namespace {

class FrameHandling : public cameratest::CameraDoc {
protected:
    void SetUp() override
    {
        CameraDoc::SetUp();
        m_resolution = std::make_unique<KResolutionContext>(m_context.get());
        m_resolution->setEngine(m_api.get());
        m_resolution->loadFromEngine();
        m_resolution->setEngineLinked(true);
        m_frames.setResolutionContext(m_resolution.get());
        m_frames.setEngine(m_api.get());
    }

    bool setting(int number)
    {
        flush();
        vyrRT_settings record{};
        EXPECT_TRUE(m_api->settings_get(number, &record));
        return words::getBool(record, 0);
    }

    // Takes frames until one of the size is handed over.
    FrameHandle frameOfSize(const QSize &size)
    {
        const double limit = vyr_get_time() + 60.0;
        while (vyr_get_time() < limit) {
            FrameHandle frame = m_frames.takeFrame();
            if (frame.isValid() && frame.size() == size)
                return frame;
            vyr_sleep(2);
        }
        return {};
    }

    std::unique_ptr<KResolutionContext> m_resolution;
    KFrameHandler m_frames;
};

} // namespace

TEST_F(FrameHandling, FrameModeWritesFloatsThenAlpha)
{
    m_frames.setFrameMode(true);
    EXPECT_TRUE(setting(27));
    EXPECT_TRUE(setting(26));
    m_frames.setFrameMode(false);
    EXPECT_FALSE(setting(27));
    EXPECT_FALSE(setting(26));
    EXPECT_FALSE(m_frames.frameMode());
}

TEST_F(FrameHandling, WithoutEngineOrFrameThereIsNoFrame)
{
    EXPECT_FALSE(m_frames.takeFrame().isValid()) << "nothing rendered yet";
    KFrameHandler none;
    EXPECT_FALSE(none.takeFrame().isValid());
    FrameHandle empty;
    empty.release();
    EXPECT_EQ(empty.floatData(), nullptr);
}

// A view that asks for half floats gets the engine's float frame until the
// engine makes half frames, then half frames: GL's row order, no float
// pixels; one that asks for floats again gets float frames again.
TEST_F(FrameHandling, HalfFramesComeOnceAsked)
{
    m_frames.setFrameMode(true);
    ASSERT_NO_FATAL_FAILURE(startRendering());
    EXPECT_FALSE(m_frames.halfFrames());
    auto frameWhere = [&](bool halves, const std::function<bool(const FrameHandle &)> &wanted) {
        const double limit = vyr_get_time() + 60.0;
        while (vyr_get_time() < limit) {
            FrameHandle frame = m_frames.takeFrame(true, halves);
            if (frame.isValid() && wanted(frame))
                return true;
            vyr_sleep(2);
        }
        return false;
    };
    const auto half = [](const FrameHandle &f) {
        return f.halfData() && !f.floatData() && !f.topRowFirst() && f.isFloatData() && f.hasAlpha();
    };
    const auto floats = [](const FrameHandle &f) { return f.floatData() && !f.halfData() && f.topRowFirst(); };
    EXPECT_TRUE(frameWhere(false, floats));
    EXPECT_TRUE(frameWhere(true, half));
    EXPECT_TRUE(frameWhere(false, floats));
}

// Set before the frame mode reaches the engine, half frames from the first.
TEST_F(FrameHandling, HalfFramesSetAheadComeFromTheFirstFrame)
{
    m_frames.setHalfFrames(true);
    m_frames.setFrameMode(true);
    ASSERT_NO_FATAL_FAILURE(startRendering());
    const double limit = vyr_get_time() + 60.0;
    FrameHandle frame;
    while (!frame.isValid() && vyr_get_time() < limit) {
        frame = m_frames.takeFrame(false, true);
        vyr_sleep(2);
    }
    ASSERT_TRUE(frame.isValid());
    EXPECT_NE(frame.halfData(), nullptr);
}

// After a resize, the first frame of the new size is the view's at once:
// a take that gets nothing is not followed by one that gets that very
// frame, as it would be if the first of a size were held back.
TEST_F(FrameHandling, TheFirstFrameOfANewSizeIsHandedOver)
{
    m_frames.setFrameMode(true);
    ASSERT_NO_FATAL_FAILURE(startRendering());
    ASSERT_TRUE(frameOfSize(m_resolution->resolution()).isValid());
    m_resolution->viewportResized(QSize(56, 40));
    const double limit = vyr_get_time() + 60.0;
    bool reached = false;
    while (!reached && vyr_get_time() < limit) {
        FrameHandle frame = m_frames.takeFrame();
        if (!frame.isValid()) {
            FrameHandle again = m_frames.takeFrame();
            ASSERT_FALSE(again.isValid() && again.size() == QSize(56, 40)) << "the first frame of the size was held back";
            vyr_sleep(1);
            continue;
        }
        reached = frame.size() == QSize(56, 40);
    }
    EXPECT_TRUE(reached);
}

TEST_F(FrameHandling, TheViewsSizeReachesTheEngineAndTheNextFrames)
{
    m_frames.setFrameMode(true);
    ASSERT_NO_FATAL_FAILURE(startRendering());
    QSignalSpy updated(&m_frames, &KFrameHandler::frameUpdated);
    m_resolution->viewportResized(QSize(48, 32));
    FrameHandle frame = frameOfSize(QSize(48, 32));
    ASSERT_TRUE(frame.isValid());
    EXPECT_TRUE(frame.isFloatData());
    EXPECT_TRUE(frame.hasAlpha());
    EXPECT_NE(frame.floatData(), nullptr);
    vyrRT_settings record{};
    ASSERT_TRUE(m_api->settings_get(1, &record));
    EXPECT_EQ(words::get<int32_t>(record, 0), 48);
    EXPECT_EQ(words::get<int32_t>(record, 1), 32);
    // A handle moved out is released once, by its new owner.
    FrameHandle moved = std::move(frame);
    EXPECT_FALSE(frame.isValid());
    moved.release();

    m_resolution->viewportResized(QSize(40, 24));
    frame = frameOfSize(QSize(40, 24));
    ASSERT_TRUE(frame.isValid());
    frame.release();
    m_frames.onFrameReady();
    EXPECT_EQ(m_resolution->width(), 40);
    EXPECT_EQ(updated.count(), 1);
}

TEST_F(FrameHandling, APanoramaCameraGivesFramesOfThePanoramaSize)
{
    m_frames.setFrameMode(true);
    ASSERT_NO_FATAL_FAILURE(startRendering());
    m_resolution->setResolution(1920, 1080);
    m_context->setCameraType(KCT_PANORAMA, nullptr);
    FrameHandle frame = frameOfSize(QSize(2036, 1018));
    ASSERT_TRUE(frame.isValid());
    ASSERT_NE(frame.floatData(), nullptr);
    // The lat-long frame wraps round: its two edges look the same way, so
    // the columns just inside them agree far better than the middle does
    // with either.
    const float *p = frame.floatData();
    auto column = [&](int x) {
        double sum = 0;
        for (int y = 0; y < 1018; y += 2)
            for (int c = 0; c < 3; ++c)
                sum += p[size_t(4 * (y * 2036 + x) + c)];
        return sum / (509 * 3);
    };
    const double left = column(0), right = column(2035), middle = column(1018);
    EXPECT_LT(std::fabs(left - right), 0.25 * std::fabs(middle - left)) << left << " " << right << " " << middle;
    frame.release();
}
