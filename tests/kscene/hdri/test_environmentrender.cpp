// A painted environment lights the path-traced cube: under a sun pin the
// lit side follows the sun, under a uniform map the two sides stay close.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/files/environmentimageloader.h"
#include "kscene/hdri/map.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "rtapi/materials/vyrrt_textures.h"
#include "support/testsupport.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/images/vyrimageloader.h"
#include "vyrrender/core/vyrrender.h"

using namespace vyr::hdri;

namespace {

struct ApiExit {
    void operator()(vyrRT_api *api) const { vyr_rt_api_exit(api); }
};

EnvironmentPtr uniform()
{
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(1));
    MapPtr map = Map::create(nullptr);
    map->setBackground(BrushColor::create(1, 1, 1));
    map->setSize(64, 32);
    env->setMap(map);
    return env;
}

EnvironmentPtr sunny(float azimuth)
{
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(1));
    MapPtr map = Map::create(nullptr);
    map->setBackground(BrushColor::create(0.05f, 0.05f, 0.05f));
    map->setSize(256, 128);
    PinPtr sun = Pin::create(BrushColor::create(400, 400, 400), PinShape::Circle);
    sun->setPosition(azimuth, 40);
    sun->setRadius(6);
    map->root()->append(sun);
    env->setMap(map);
    return env;
}

struct Halves {
    float left = 0, right = 0, all = 0;
};

Halves render(const EnvironmentPtr &env, vyr::pt::FloatFrame *keep = nullptr)
{
    const std::string exe = testsupport::binaryDir() + "/test_hdri_files";
    const std::string scene = testsupport::fixturePath("scenes/cube.qsn");
    std::unique_ptr<vyrRT_api, ApiExit> api(vyr_rt_api_init());
    api->set_version(9, 0, 0);
    vyrRT_init_record record;
    record.scene_file = scene.c_str();
    record.executable_path = exe.c_str();
    record.major_version = 9;
    EXPECT_EQ(api->init(record), VYR_RT_SUCCESS);
    EXPECT_EQ(api->scene_load(scene.c_str()), VYR_RT_SUCCESS);
    EXPECT_EQ(api->setup(false), VYR_RT_SUCCESS);

    EnvironmentImageLoader loader(*api->scene_get());
    EXPECT_TRUE(vyr_image_add_loader(api->scene_get(), "dhdr", &loader));
    loader.setEnvironment(env);
    vyrRT_environment_settings settings;
    loader.buildEngineSettings(settings);
    EXPECT_TRUE(api->environment_settings_set(&settings));
    vyr_free(settings.first_text);
    vyr_free(settings.second_text);

    EXPECT_EQ(api->render_begin(), 1);
    api->realtime_sampler()->set_resolution(32, 24);
    vyr::pt::FloatFrame frame;
    const double limit = vyr_get_time() + 60.0;
    while (frame.info.samples < 32 && vyr_get_time() < limit)
        if (!api->realtime_frame_take2(true, &frame, nullptr))
            vyr_sleep(1);
    api->render_stop();
    EXPECT_GE(frame.info.samples, 32u);
    Halves h;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const float *p = &frame.rgba[(size_t(y) * frame.width + x) * 4];
            const float v = p[0] + p[1] + p[2];
            (x < frame.width / 2 ? h.left : h.right) += v;
            h.all += v;
        }
    if (keep)
        *keep = frame;
    api.reset();
    return h;
}

} // namespace

TEST(EnvironmentRender, PaintedSunLightsTheCubeFromItsSide)
{
    const Halves flat = render(uniform());
    float best = 0;
    for (float azimuth : {0.f, 90.f}) {
        const Halves a = render(sunny(azimuth));
        const Halves b = render(sunny(azimuth + 180));
        const float da = (a.left - a.right) / a.all, db = (b.left - b.right) / b.all;
        // Turning the sun round turns the bright side round.
        if (da * db < 0)
            best = std::max(best, std::min(std::fabs(da), std::fabs(db)));
    }
    const float dflat = std::fabs(flat.left - flat.right) / flat.all;
    EXPECT_GT(best, 0.03f) << "flat " << dflat;
    EXPECT_GT(best, 3 * dflat);
}
