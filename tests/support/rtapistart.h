// A render facade started the way the engine host starts it: over a scene
// file, loaded and set up.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rtapi/api/vyrrt_api.h"

namespace testsupport {

struct ApiExit {
    void operator()(vyrRT_api *api) const { vyr_rt_api_exit(api); }
};
using ApiPtr = std::unique_ptr<vyrRT_api, ApiExit>;

// Starts `api` for the program `exe` over the scene file; call under
// ASSERT_NO_FATAL_FAILURE. Both strings must outlive the facade.
inline void startApi(vyrRT_api &api, const std::string &exe, const std::string &scene)
{
    api.set_version(9, 0, 0);
    vyrRT_init_record record;
    record.scene_file = scene.c_str();
    record.executable_path = exe.c_str();
    record.major_version = 9;
    ASSERT_EQ(api.init(record), VYR_RT_SUCCESS);
    ASSERT_EQ(api.scene_load(scene.c_str()), VYR_RT_SUCCESS);
    ASSERT_EQ(api.setup(false), VYR_RT_SUCCESS);
}

} // namespace testsupport
