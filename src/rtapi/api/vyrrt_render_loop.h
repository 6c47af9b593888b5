// Timings of the render thread and of those who wait for it.
#pragma once

#include <cstdint>

namespace vyrRT_render_loop {

constexpr uint32_t kHoldPollMs = 50;
constexpr uint32_t kFinishedSleepMs = 100;
constexpr uint32_t kIdlePollMs = 100;
constexpr uint32_t kYieldPollMs = 100;
constexpr uint32_t kPausePollMs = 5;
// A stop that takes longer leaves the thread running and reports it.
constexpr uint32_t kStopLimitMs = 30000;
// A pause the render thread has not applied by then is given up.
constexpr double kPauseLimitSeconds = 50.0;
// With fast update on the renderer is asked for passes this much slower.
constexpr int32_t kFastSampleStep = 16;
// The motion-blur times: a fixed sequence spread over one frame time.
constexpr uint32_t kBlurSeed = 817401374u;
constexpr uint32_t kBlurStep = 886363608u;

// The pass value the renderer is asked for at loop pass `pass`.
inline int32_t pass_value(int32_t pass, bool fast_update)
{
    return fast_update ? (pass + kFastSampleStep - 1) / kFastSampleStep : pass;
}

// The animation time of a motion-blur pass: within one frame time after
// `set_time`.
inline float motion_blur_time(int32_t pass, float fps, float set_time)
{
    const uint32_t r = (kBlurSeed - uint32_t(pass) * kBlurStep) & 0x7FFFFFFFu;
    const double u = double(r) * (1.0 / 2147483648.0);
    return float(u / double(fps > 0 ? fps : 1.0f)) + set_time;
}

} // namespace vyrRT_render_loop
