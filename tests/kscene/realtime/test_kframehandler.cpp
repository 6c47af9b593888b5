// The frame handler over a rendering cube scene: the first frame of each
// size is dropped, the newest after that is handed over, and a resolution
// change from the view reaches the engine and the frames.
#include <gtest/gtest.h>

#include <cmath>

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

    // Takes frames until one of the size is handed over; counts the frames
    // of that size dropped on the way.
    FrameHandle frameOfSize(const QSize &size, int &dropped)
    {
        dropped = 0;
        const double limit = vyr_get_time() + 60.0;
        while (vyr_get_time() < limit) {
            const QSize expected = m_frames.expectedFrameSize();
            FrameHandle frame = m_frames.takeFrame();
            if (frame.isValid() && frame.size() == size)
                return frame;
            if (!frame.isValid() && expected != size && m_frames.expectedFrameSize() == size)
                ++dropped;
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

TEST_F(FrameHandling, TheViewsSizeReachesTheEngineAndTheNextFrames)
{
    m_frames.setFrameMode(true);
    ASSERT_NO_FATAL_FAILURE(startRendering());
    QSignalSpy updated(&m_frames, &KFrameHandler::frameUpdated);
    m_resolution->viewportResized(QSize(48, 32));
    int dropped = 0;
    FrameHandle frame = frameOfSize(QSize(48, 32), dropped);
    ASSERT_TRUE(frame.isValid());
    EXPECT_EQ(dropped, 1) << "the first frame of the size is dropped";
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
    frame = frameOfSize(QSize(40, 24), dropped);
    ASSERT_TRUE(frame.isValid());
    EXPECT_EQ(dropped, 1);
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
    int dropped = 0;
    FrameHandle frame = frameOfSize(QSize(2036, 1018), dropped);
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
