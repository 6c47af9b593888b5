// The "rtrt_environment" shader's settings requests and what of them the
// tracer's environment shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "vyrrender/images/vyrimageloader.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

// A 3 x 2 float map for every read, counted; `scale` changes its values.
struct CountingLoader : vyrImage_io {
    int reads = 0;
    float scale = 1;
    vyrByte_image *load(const char *) override
    {
        ++reads;
        vyrByte_image *image = vyr_image_create_rgb_float(3, 2);
        const float values[18] = {0.5f, 1, 2, -1, 3, 0.25f, std::numeric_limits<float>::quiet_NaN(), 4, 1, 2, 2, 2,
                                  8,    0, 1, 0.5f, 0.5f, 6};
        for (int i = 0; i < 18; ++i) {
            const float v = values[i] * scale;
            std::memcpy(image->pixels.data() + i * sizeof v, &v, sizeof v);
        }
        return image;
    }
};

struct EnvironmentShader : testing::Test {
    EnvironmentShader() : shader(vyr_shader_create(vyr_shader_definition_find("rtrt_environment"))) {}
    ~EnvironmentShader() override
    {
        if (scene) {
            vyr_image_remove_loader(scene, "cnt", &loader);
            vyr_scene_delete(scene);
        }
        vyr_shader_delete(shader);
    }

    int64_t ask(int request, void *data) { return vyr_call_info_shader(nullptr, shader, request, data); }

    vyrEnvironment_report report()
    {
        vyrEnvironment_report r;
        r.brightness = -7.f; // overwritten by the answer
        EXPECT_EQ(ask(VYR_INFO_ENV_REPORT, &r), 1);
        return r;
    }

    // The settings record that names "map.cnt" as a changed image.
    void askForTheMap()
    {
        unsigned char record[kVyrEnvSettingsSize] = {};
        char name[] = "map.cnt";
        char *text = name;
        std::memcpy(record + kVyrEnvSettingsText1, &text, sizeof text);
        record[kVyrEnvSettingsImageChanged] = 1;
        ASSERT_EQ(ask(VYR_INFO_BACKPLATE, record), 1);
    }
    // A scene whose "cnt" images `loader` reads, and the settings asking
    // for "map.cnt" in it; both go with the fixture.
    void useTheCountedMap()
    {
        scene = vyr_scene_new();
        ASSERT_TRUE(vyr_image_add_loader(scene, "cnt", &loader));
        askForTheMap();
    }
    // The tracer's environment of the settings with the image (its mean).
    vyr::pt::Environment withImage(vyrColor *mean)
    {
        vyr::pt::Environment env = vyr_environment_settings_to_pt(shader);
        vyr_environment_image_to_pt(shader, scene, env, mean);
        return env;
    }

    vyrShader *shader;
    vyrScene *scene = nullptr;
    CountingLoader loader;
};

TEST_F(EnvironmentShader, SettingRequestsReachTheReport)
{
    ASSERT_NE(shader, nullptr);
    const vyrEnvironment_report before = report();
    EXPECT_EQ(before.brightness, 1.f);
    EXPECT_EQ(before.environment_visible, 1);
    EXPECT_EQ(before.ground_reflection, 0);

    uint8_t off = 0, on = 1;
    int32_t on32 = 7;
    float brightness = 2.5f, quality = 3.f, radius = 40.f, size = 12.f, offset = 0.25f;
    float shadow[3] = {0.1f, 0.2f, 0.3f}, faded[3] = {0.4f, 0.5f, 0.6f};
    const struct {
        int request;
        void *data;
    } sets[] = {
        {VYR_INFO_ENV_VISIBLE, &off},        {VYR_INFO_BACKGROUND_VISIBLE, &off}, {VYR_INFO_GROUND_SHADOWS, &off},
        {VYR_INFO_GROUND_FORMAT, &off},      {VYR_INFO_GROUND_REFLECTION, &on},   {VYR_INFO_DETAILED_SHADOWS, &off},
        {VYR_INFO_AO_SHADOWS, &on32},        {VYR_INFO_BRIGHTNESS, &brightness},  {VYR_INFO_SHADOW_QUALITY, &quality},
        {VYR_INFO_RADIUS, &radius},          {VYR_INFO_GROUND_SIZE, &size},       {VYR_INFO_SHADOW_COLOR, shadow},
        {VYR_INFO_FADED_COLOR, faded},       {VYR_INFO_ENV_OFFSET, &offset},
    };
    for (const auto &set : sets)
        EXPECT_EQ(ask(set.request, set.data), 1) << set.request;
    for (const auto &set : sets)
        EXPECT_EQ(ask(set.request, nullptr), 0) << "no data: " << set.request;

    const vyrEnvironment_report r = report();
    EXPECT_EQ(r.environment_visible, 0);
    EXPECT_EQ(r.background_visible, 0);
    EXPECT_EQ(r.ground_shadows, 0);
    EXPECT_EQ(r.ground_format, 0);
    EXPECT_EQ(r.ground_reflection, 1);
    EXPECT_EQ(r.detailed_shadows, 0);
    EXPECT_EQ(r.ao_shadows, 1);
    EXPECT_EQ(r.brightness, 2.5f);
    EXPECT_EQ(r.shadow_quality, 3.f);
    EXPECT_EQ(r.radius, 40.f);
    EXPECT_EQ(r.ground_size, 12.f);
    EXPECT_EQ(r.shadow_color.g, 0.2f);
    EXPECT_EQ(r.faded_color.b, 0.6f);

    // The four environment values travel together, in and out.
    float values[4] = {2.2f, 0.5f, 9.f, 4.f};
    EXPECT_EQ(ask(VYR_INFO_ENV_GAMMA, values), 1);
    float back[4] = {};
    EXPECT_EQ(ask(VYR_INFO_ENV_VALUES, back), 1);
    EXPECT_EQ(back[0], 2.2f);
    EXPECT_EQ(back[1], 0.5f);
    EXPECT_EQ(back[2], 9.f);
    EXPECT_EQ(back[3], 4.f);
}

TEST_F(EnvironmentShader, BrightnessAndTurnShowInTheTracersEnvironment)
{
    float brightness = 3.f;
    ASSERT_EQ(ask(VYR_INFO_BRIGHTNESS, &brightness), 1);
    vyrMatrix turn;
    turn.rotate_deg(0, 90, 0);
    ASSERT_EQ(ask(VYR_INFO_ENV_MATRIX, &turn), 1);
    const vyr::pt::Environment env = vyr_environment_settings_to_pt(shader);
    EXPECT_FLOAT_EQ(env.intensity, 3.f);
    EXPECT_NEAR(std::fabs(env.rotation), 90.f, 1e-3f);
    EXPECT_EQ(report().matrix, turn);

    // The fast form moves it too; a reset takes the turn away.
    vyrMatrix half;
    half.rotate_deg(0, 45, 0);
    ASSERT_EQ(ask(VYR_INFO_ENV_MATRIX_FAST, &half), 1);
    EXPECT_NEAR(std::fabs(vyr_environment_settings_to_pt(shader).rotation), 45.f, 1e-3f);
    ASSERT_EQ(ask(VYR_INFO_ENV_MATRIX_RESET, nullptr), 1);
    EXPECT_FLOAT_EQ(vyr_environment_settings_to_pt(shader).rotation, 0.f);
    EXPECT_TRUE(report().matrix.is_identity());
}

TEST_F(EnvironmentShader, SettingsRecordKeepsItsOwnTexts)
{
    unsigned char record[kVyrEnvSettingsSize] = {};
    char first[] = "studio.hdz", second[] = "second";
    char *p1 = first, *p2 = second;
    std::memcpy(record + kVyrEnvSettingsText1, &p1, sizeof p1);
    std::memcpy(record + kVyrEnvSettingsText2, &p2, sizeof p2);
    const float exposure = 1.5f;
    std::memcpy(record + kVyrEnvSettingsExposure1, &exposure, sizeof exposure);
    record[kVyrEnvSettingsAdjustBackplate] = 1;
    ASSERT_EQ(ask(VYR_INFO_BACKPLATE, record), 1);
    std::strcpy(first, "XXXXXXXXXX"); // the caller frees or reuses its copies

    unsigned char out[kVyrEnvSettingsSize] = {};
    ASSERT_EQ(ask(VYR_INFO_ENV_SETTINGS, out), 1);
    const char *t1 = nullptr, *t2 = nullptr;
    std::memcpy(&t1, out + kVyrEnvSettingsText1, sizeof t1);
    std::memcpy(&t2, out + kVyrEnvSettingsText2, sizeof t2);
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    EXPECT_STREQ(t1, "studio.hdz");
    EXPECT_STREQ(t2, "second");
    float got = 0;
    std::memcpy(&got, out + kVyrEnvSettingsExposure1, sizeof got);
    EXPECT_EQ(got, 1.5f);
    EXPECT_EQ(out[kVyrEnvSettingsAdjustBackplate], 1);
}

TEST_F(EnvironmentShader, BackplateAndHandles)
{
    vyrMatrix plate;
    plate.translate(1, 2, 3);
    ASSERT_EQ(ask(VYR_INFO_BACKPLATE_SET, &plate), 1);
    const auto *kept = reinterpret_cast<const vyrMatrix *>(static_cast<intptr_t>(ask(VYR_INFO_BACKPLATE_GET, nullptr)));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, plate);

    void *handle = nullptr;
    EXPECT_EQ(ask(VYR_INFO_ENV_IMAGE2, &handle), 0) << "none handed over yet";
    int token = 0;
    EXPECT_EQ(ask(VYR_INFO_ENV_TAKE_IMAGE2, &token), 1);
    EXPECT_EQ(ask(VYR_INFO_ENV_IMAGE2, &handle), 1);
    EXPECT_EQ(handle, &token);

    vyrImage image;
    char name[] = "copied.hdr";
    image.name = name;
    EXPECT_EQ(ask(VYR_INFO_ENV_TAKE_IMAGE, &image), 1);
    EXPECT_STREQ(shader->info_state.map_name.c_str(), "copied.hdr");
}

} // namespace

// The image read for a settings record is kept, with its mean, until a
// record asks for it again.
TEST_F(EnvironmentShader, KeptMapGivesItsMeanUntilAskedForAgain)
{
    ASSERT_NO_FATAL_FAILURE(useTheCountedMap());
    vyrColor first(-1.f), again(-1.f), fresh(-1.f);
    const vyr::pt::Environment a = withImage(&first);
    ASSERT_EQ(a.width, 3);
    ASSERT_EQ(a.height, 2);
    EXPECT_EQ(first, vyr_rtrt_map_mean(a.pixels().data(), 3, 2));
    const vyr::pt::Environment b = withImage(&again);
    EXPECT_EQ(loader.reads, 1);
    EXPECT_EQ(b.pixels().size(), a.pixels().size());
    EXPECT_EQ(std::memcmp(b.pixels().data(), a.pixels().data(), a.pixels().size() * sizeof(float)), 0);
    EXPECT_EQ(b.pixels().data(), a.pixels().data()) << "the kept image is shared, not copied";
    EXPECT_EQ(again, first);

    loader.scale = 2;
    askForTheMap();
    withImage(&fresh);
    EXPECT_EQ(loader.reads, 2);
    EXPECT_EQ(fresh, first * 2.f);
}

// A read that asks for no mean sums none; the first read of the kept image
// that asks for it gets the image's own, without reading the image again.
TEST_F(EnvironmentShader, KeptMapSumsItsMeanWhenFirstAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(useTheCountedMap());
    const vyr::pt::Environment a = withImage(nullptr);
    ASSERT_EQ(a.width, 3);
    EXPECT_FALSE(shader->info_state.environment_image.mean_known);
    vyrColor mean(-1.f), again(-1.f);
    withImage(&mean);
    withImage(&again);
    EXPECT_EQ(loader.reads, 1);
    EXPECT_EQ(mean, vyr_rtrt_map_mean(a.pixels().data(), 3, 2));
    EXPECT_EQ(again, mean);
}

// A map given back once the tracer has its tables keeps only its sample at
// the size asked for; the next conversion reads it again, the same pixels
// and mean, and keeps it.
TEST_F(EnvironmentShader, GivenBackMapIsReadAgainAndKept)
{
    ASSERT_NO_FATAL_FAILURE(useTheCountedMap());
    vyr_environment_image_keep_sample(scene, 2, 1);
    vyrColor first(-1.f), again(-1.f);
    const std::vector<float> read = [&] {
        const vyr::pt::Environment a = withImage(&first);
        return std::vector<float>(a.pixels().begin(), a.pixels().end());
    }();
    ASSERT_EQ(read.size(), 18u);
    vyr_environment_image_give_back(scene, shader);
    const auto &kept = shader->info_state.environment_image;
    EXPECT_FALSE(kept.rgb) << "the pixels went back";
    ASSERT_TRUE(kept.sample);
    EXPECT_EQ(kept.sample->size(), 6u);

    const vyr::pt::Environment b = withImage(&again);
    EXPECT_EQ(loader.reads, 2);
    ASSERT_EQ(b.pixels().size(), read.size());
    EXPECT_EQ(std::memcmp(b.pixels().data(), read.data(), read.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&again, &first, sizeof first), 0);
    withImage(nullptr);
    EXPECT_EQ(loader.reads, 2) << "kept again after the read";
}
