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

} // namespace vyrRT_render_loop
