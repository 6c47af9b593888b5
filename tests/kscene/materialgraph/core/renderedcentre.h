// A fixture that runs the progressive render of its scene at a small size
// and reads the mean colour of the middle of the picture, where the cube is.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/render/vyrimagesampler.h"

namespace materialgraphtest {

constexpr int kRenderWidth = 32, kRenderHeight = 24;

inline float colourDistance(const vyrColor &a, const vyrColor &b)
{
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// Base is a fixture with an `api` that has a scene loaded.
template <class Base>
class RenderedCentre : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        ASSERT_EQ(this->api->render_begin(), 1);
        this->api->realtime_sampler()->set_resolution(kRenderWidth, kRenderHeight);
    }
    void TearDown() override
    {
        if (this->api)
            this->api->render_stop();
        Base::TearDown();
    }
    // Two looks a while apart that agree within `share` of the colour: the
    // new material has arrived.
    // The fewest samples a frame must hold to be read: a ratio of two
    // centres wants them well converged, which a loaded machine's early
    // frames are not.
    uint32_t m_minSamples = 4;
    // The lead of the last settled picture's published count over its
    // samples (-1 before the first).
    int64_t m_settledLead = -1;

    vyrColor settledCentre(float share)
    {
        vyrColor last = centreWhen([](const vyrColor &) { return true; });
        for (int i = 0; i < 50; ++i) {
            QTest::qWait(100);
            const vyrColor now = centreWhen([](const vyrColor &) { return true; });
            if (colourDistance(now, last) < share * (now.r + now.g + now.b) + share / 10.0f)
                return now;
            last = now;
        }
        return last;
    }
    // The mean colour once `want` holds for it or the time is up.
    vyrColor centreWhen(const std::function<bool(const vyrColor &)> &want)
    {
        vyr::pt::FloatFrame frame;
        vyrColor mean(0.f);
        const double limit = vyr_get_time() + 60.0;
        while (vyr_get_time() < limit) {
            if (!this->api->realtime_frame_take2(true, &frame, nullptr) || frame.info.samples < m_minSamples) {
                vyr_sleep(1);
                continue;
            }
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = kRenderHeight / 2 - 2; y < kRenderHeight / 2 + 2; ++y)
                for (int x = kRenderWidth / 2 - 2; x < kRenderWidth / 2 + 2; ++x) {
                    const float *p = &frame.rgba[(size_t(y) * frame.width + x) * 4];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[c];
                    ++n;
                }
            mean = vyrColor(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
            if (want(mean))
                return mean;
        }
        return mean;
    }
    // The picture (rgba floats) once the render restarted after a change
    // and has `settled` samples a pixel: the state before had settled at as
    // many or more, so a frame of fewer belongs to the change. A test takes
    // the picture before its first change with `afterChange` false (the
    // image as it stands once it has them), so that a poll that comes late
    // for the change still tells its restart by the lead.
    std::vector<float> settledPicture(uint32_t settled, bool afterChange = true)
    {
        vyr::pt::FloatFrame frame;
        const double limit = vyr_get_time() + 60.0;
        bool restarted = false;
        while (vyr_get_time() < limit) {
            QCoreApplication::processEvents();
            if (!this->api->realtime_frame_take2(true, &frame, nullptr)) {
                vyr_sleep(1);
                continue;
            }
            // A poll that comes late may never see the restarted image's
            // first frames; its frames still tell: within one image the
            // published count runs ahead of the samples by a fixed number of
            // preview passes, and a restart moves that lead up.
            const int64_t lead = int64_t(frame.info.serial) - int64_t(frame.info.samples);
            restarted = restarted || !afterChange || frame.info.samples < settled ||
                        (m_settledLead >= 0 && lead > m_settledLead);
            if (restarted && frame.info.samples >= settled) {
                m_settledLead = lead;
                return std::vector<float>(frame.rgba.begin(), frame.rgba.end());
            }
            vyr_sleep(1);
        }
        ADD_FAILURE() << "no settled picture: the last frame taken " << frame.info.serial << " with "
                      << frame.info.samples << " samples, the last settled lead " << m_settledLead;
        return {};
    }
};

inline bool reddish(const vyrColor &c) { return c.r > 2.f * c.g && c.r > 2.f * c.b; }
inline bool greenish(const vyrColor &c) { return c.g > 2.f * c.r && c.g > 2.f * c.b; }
inline bool bluish(const vyrColor &c) { return c.b > 2.f * c.r && c.b > 2.f * c.g; }

} // namespace materialgraphtest
