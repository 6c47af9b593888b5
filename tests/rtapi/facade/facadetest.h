// Shared pieces of the facade tests: a started API over the real render
// library, fault switches and small scene files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/core/vyrrender.h"
#include "support/testsupport.h"

namespace facadetest {

constexpr int32_t kMajor = 9;
const std::string kSceneHeader = "//---tovrin:oss:010---\n// Solvane Scene File - Solvane [64 bit] v9.0.0\n";

class FaultGuard {
public:
    explicit FaultGuard(vyrFault fault, const char *text = nullptr) : m_fault(fault) { vyr_fault_set(fault, true, text); }
    ~FaultGuard() { vyr_fault_set(m_fault, false); }
    FaultGuard(const FaultGuard &) = delete;
    FaultGuard &operator=(const FaultGuard &) = delete;

private:
    vyrFault m_fault;
};

struct ApiExit {
    void operator()(vyrRT_api *api) const { vyr_rt_api_exit(api); }
};
using ApiPtr = std::unique_ptr<vyrRT_api, ApiExit>;

// The newest real-time frame once it has at least `samples` samples; gives
// up after a minute.
inline void takeFrame(vyrRT_api &api, uint32_t samples, vyr::pt::FloatFrame &frame)
{
    const double limit = vyr_get_time() + 60.0;
    while (frame.info.samples < samples && vyr_get_time() < limit) {
        if (!api.realtime_frame_take2(true, &frame, nullptr))
            vyr_sleep(1);
    }
}

// How far the red values of a frame lie apart: more than a trace of it
// means the frame shows different things.
inline float redSpread(const vyr::pt::FloatFrame &frame)
{
    float low = 1e9f, high = -1e9f;
    for (size_t i = 0; i < frame.rgba.size(); i += 4) {
        low = std::min(low, frame.rgba[i]);
        high = std::max(high, frame.rgba[i]);
    }
    return high - low;
}

inline std::string executablePath()
{
    return testsupport::binaryDir() + "/test_rtapi_facade";
}

// A record as the engine host fills it; `exe` and `scene` must outlive it.
inline vyrRT_init_record record(const std::string &exe, const char *scene = "startup.qsn")
{
    vyrRT_init_record r;
    r.scene_file = scene;
    r.executable_path = exe.c_str();
    r.major_version = kMajor;
    return r;
}

inline ApiPtr newApi()
{
    ApiPtr api(vyr_rt_api_init());
    api->set_version(kMajor, 0, 0);
    return api;
}

// A started API object with no scene loaded.
class InitializedApi : public testing::Test {
protected:
    void SetUp() override
    {
        m_exe = executablePath();
        m_api = newApi();
        ASSERT_EQ(m_api->init(record(m_exe)), VYR_RT_SUCCESS);
    }

    std::string m_exe;
    ApiPtr m_api;
};

// A started API object with the cube fixture loaded and set up.
class CubeApi : public testing::Test {
protected:
    void SetUp() override
    {
        m_exe = executablePath();
        m_scene = testsupport::fixturePath("scenes/cube.qsn");
        m_api = newApi();
        ASSERT_EQ(m_api->init(record(m_exe, m_scene.c_str())), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->scene_load(m_scene.c_str()), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->setup(false), VYR_RT_SUCCESS);
    }

    std::string m_exe;
    std::string m_scene;
    ApiPtr m_api;
};

} // namespace facadetest
