// The viewer program started on a render job renders it without a window:
// it is the program the render thread starts for a separate-process render.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/render/vyrrt_render_job.h"
#include "rtapi/render/vyrrt_render_process.h"
#include "rtapi/api/vyrrt_session.h"
#include "support/rtapistart.h"
#include "support/testsupport.h"
#include "vyrrender/images/vyrimageio.h"

namespace {

// Renders a small scene by running the built viewer program on a job file, then reads the image
// back. The options are set before the job is written, since the job's path is all the test hands
// the program about the render. Everything produced goes into a temporary folder.
TEST(ViewerRenderJob, RendersTheJobAndRemovesIt)
{
    testsupport::TempDir dir;
    const std::string exe = testsupport::binaryDir() + "/solvane-viewer";
    const std::string scene = testsupport::fixturePath("scenes/cube.qsn");
    testsupport::ApiPtr api(vyr_rt_api_init());
    // A fatal failure inside a helper only leaves the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api, exe, scene));
    vyrRT_render_options options;
    ASSERT_TRUE(api->render_options_get(options));
    // Unequal sides would show a swapped width and height, and one sample keeps the render short.
    options.width = 40;
    options.height = 30;
    options.samples = 1;
    options.render_folder = dir.path();
    options.render_filename = "viewer.png";
    options.output_type = 5;
    options.output_driver = nullptr;
    options.background_process = true;
    ASSERT_TRUE(api->render_options_set(options));
    api->session()->further_folder = dir.path();
    const std::string job = dir.file("job.qsn");
    ASSERT_TRUE(api->session()->render_job_write(api->scene_get(), api->ray_get(), job.c_str(), false));

    ASSERT_TRUE(vyr_render_process_start(exe, job.c_str(), true, 60.0));
    vyrImage_data image;
    std::string error;
    ASSERT_TRUE(vyr_image_load(dir.file("viewer.png"), image, &error)) << error;
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 30);
    EXPECT_FALSE(std::ifstream(job).good()) << "-remove takes the job once rendered";
}

} // namespace
