// The fix-ups run on a freshly set-up scene: default model set, cameras out
// of groups and the marked camera applied again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kscene/engine/ksetupfixups.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "support/testsupport.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

struct ApiExit {
    void operator()(vyrRT_api *api) const { vyr_rt_api_exit(api); }
};
using ApiPtr = std::unique_ptr<vyrRT_api, ApiExit>;

// Starts the facade on the scene file and sets the scene up.
void startOn(vyrRT_api &api, const std::string &scene, const std::string &exe)
{
    api.set_version(9, 0, 0);
    vyrRT_init_record r;
    r.scene_file = scene.c_str();
    r.executable_path = exe.c_str();
    r.major_version = 9;
    ASSERT_EQ(api.init(r), VYR_RT_SUCCESS);
    ASSERT_EQ(api.scene_load(scene.c_str()), VYR_RT_SUCCESS);
    ASSERT_EQ(api.setup(false), VYR_RT_SUCCESS);
}

class LoadedScene : public testing::Test {
protected:
    void load(const std::string &fixture)
    {
        m_exe = testsupport::binaryDir() + "/test_kengine";
        m_scene = testsupport::fixturePath("scenes/" + fixture);
        m_api.reset(vyr_rt_api_init());
        startOn(*m_api, m_scene, m_exe);
    }

    vyrGroup *root() { return m_api->scene_get()->root; }

    // Each direct item of the root by its record's name.
    std::vector<std::string> rootNames()
    {
        std::vector<std::string> out;
        for (const vyrGroup_item *item = root()->first_item; item; item = item->next)
            out.push_back(nameOf(item));
        return out;
    }

    static std::string nameOf(const vyrGroup_item *item)
    {
        const char *name = nullptr;
        switch (item->kind) {
        case VYR_ITEM_GROUP: name = static_cast<vyrGroup *>(item->ref)->name; break;
        case VYR_ITEM_OBJECT:
        case VYR_ITEM_INSTANCE: name = static_cast<vyrObject *>(item->ref)->name; break;
        case VYR_ITEM_ANIMATION: name = static_cast<vyrAnimation *>(item->ref)->name; break;
        case VYR_ITEM_CAMERA: name = static_cast<vyrCamera *>(item->ref)->name; break;
        default: break;
        }
        return name ? name : "?";
    }

    static std::vector<std::string> names(const vyrGroup *group)
    {
        std::vector<std::string> out;
        for (const vyrGroup_item *item = group->first_item; item; item = item->next)
            out.push_back(nameOf(item));
        return out;
    }

    const vyrGroup *rootGroup(const std::string &name)
    {
        for (const vyrGroup_item *item = root()->first_item; item; item = item->next)
            if (item->kind == VYR_ITEM_GROUP && nameOf(item) == name)
                return static_cast<const vyrGroup *>(item->ref);
        return nullptr;
    }

    std::string m_exe;
    std::string m_scene;
    ApiPtr m_api;
};

} // namespace

TEST_F(LoadedScene, DefaultModelSetTakesLooseItemsAndCamerasMoveToTheTop)
{
    load("nested.qsn");
    ASSERT_FALSE(KSetupFixups::organisedInModelSets(root()));
    testsupport::MessageCapture capture;
    KSetupFixups::finishSceneSetup(*m_api);

    // The model set, the hand-over item and the top camera stay; the nested
    // cameras follow at the end in walk order (with them the working camera
    // that the facade's setup filed beside the first one).
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"Source", "Existing", "Hand-over", "Top", "Default 1", "Deep 1",
                                                     "active", "Deep 2"}));
    const vyrGroup *made = rootGroup("Default 1");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(names(made), (std::vector<std::string>{"Loose", "Part", "Slide"}));
    EXPECT_EQ(made->flags & (VYR_GROUP_MODEL_SET | 0x200u), VYR_GROUP_MODEL_SET | 0x200u);
    EXPECT_FALSE(made->flags & 0x800000u) << "beside another set the document chooses";
    ASSERT_EQ(made->attributes.size(), 1u);
    EXPECT_EQ(made->attributes[0].name, "model set");
    EXPECT_EQ(made->attributes[0].value, "Default 1");
    EXPECT_EQ(names(rootGroup("Existing")), std::vector<std::string>{});
    EXPECT_EQ(capture.count(VYR_MSG_INFO, "Creating default model set."), 1);
    EXPECT_EQ(capture.count(VYR_MSG_INFO, "Moving item "), 3);
    EXPECT_TRUE(KSetupFixups::organisedInModelSets(root()));

    // The name is computed anew each time.
    EXPECT_EQ(KSetupFixups::defaultModelSetName(root()), "Default 2");
}

TEST_F(LoadedScene, ModelSetNamesAndOrganisation)
{
    load("nested.qsn");
    vyrGroup *existing = const_cast<vyrGroup *>(rootGroup("Existing"));
    ASSERT_NE(existing, nullptr);
    EXPECT_EQ(KSetupFixups::defaultModelSetName(root()), "Default 1");
    // A model set the writer leaves out neither takes a name nor organises.
    existing->flags |= 0x800;
    EXPECT_EQ(KSetupFixups::defaultModelSetName(root()), "Default");
    vyrGroup *loose = const_cast<vyrGroup *>(rootGroup("Loose"));
    loose->flags |= VYR_GROUP_MODEL_SET | 0x800;
    EXPECT_FALSE(KSetupFixups::organisedInModelSets(root()));
    loose->flags &= ~0x800u;
    EXPECT_TRUE(KSetupFixups::organisedInModelSets(root()));
}

TEST_F(LoadedScene, TheMarkedActiveModelSetIsTheActiveSceneSetFromTheStart)
{
    load("nested.qsn");
    KSetupFixups::finishSceneSetup(*m_api);
    auto activeSceneSet = [&] {
        m_api->events_flush(true);
        vyrRT_settings record{};
        EXPECT_TRUE(m_api->settings_get(54, &record));
        const char *name = vyrRT_settings_words::get<const char *>(record, 0);
        return std::string(name ? name : "");
    };
    // Two sets, neither marked: the document chooses later.
    EXPECT_EQ(activeSceneSet(), "");
    vyrGroup *existing = const_cast<vyrGroup *>(rootGroup("Existing"));
    ASSERT_NE(existing, nullptr);
    existing->flags |= 0x800000u;
    KSetupFixups::finishSceneSetup(*m_api);
    EXPECT_EQ(activeSceneSet(), "Existing");
}

TEST_F(LoadedScene, CubeWithoutMarkedCameraIsLeftAlone)
{
    load("cube.qsn");
    vyrRT_camera before;
    ASSERT_TRUE(m_api->camera_get_active(&before));
    KSetupFixups::fixCameraLensShift(*m_api);
    m_api->events_flush(true);
    vyrRT_camera after;
    ASSERT_TRUE(m_api->camera_get_active(&after));
    EXPECT_EQ(after.fov, before.fov);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after.position[i], before.position[i]);
}

namespace {

// The real facade, with the camera calls of the lens fix-up noted.
class CameraSpyApi : public vyrRT_api {
public:
    bool camera_use(uint32_t camera_id) override
    {
        used.push_back(camera_id);
        return vyrRT_api::camera_use(camera_id);
    }
    bool camera_set_active(const vyrRT_camera *camera) override
    {
        applied.push_back(*camera);
        return vyrRT_api::camera_set_active(camera);
    }

    std::vector<uint32_t> used;
    std::vector<vyrRT_camera> applied;
};

} // namespace

TEST(LensShiftFixup, MaskFollowsTheMarkedCamerasLens)
{
    const std::string exe = testsupport::binaryDir() + "/test_kengine";
    const std::string cube = testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn"));
    const struct {
        const char *camera;
        bool applied;
        uint32_t mask;
        float orthoScale = -1.f; // below 0: not checked
    } cases[] = {
        // Shifted frustum: the four half-angles instead of one field of view.
        {"fov float4(20, 25, 20, 20)\n  \"flags\" 2", true, 0xF7u},
        // Lens off: left alone, the frustum as read.
        {"fov float4(20, 25, 20, 20)\n  \"flags\" 4098", true, 0xAFu},
        {"fov 40.0\n  \"flags\" 2", true, 0xEFu},
        // Fixed width: the ortho scale becomes the distance to the pivot.
        {"fov 40.0\n  pivot vec(0, 2.5, 0)\n  \"flags\" 65538", true, 0xEFu, 5.f},
        {"fov float4(20, 25, 20, 20)", false, 0},
    };
    for (const auto &c : cases) {
        testsupport::TempDir dir;
        std::string text = cube;
        const std::string fov = "fov 40.0";
        text.replace(text.find(fov), fov.size(), c.camera);
        const std::string scene = dir.file("lens.qsn");
        testsupport::writeFile(scene, text);
        std::unique_ptr<CameraSpyApi> api(new CameraSpyApi);
        ASSERT_NO_FATAL_FAILURE(startOn(*api, scene, exe));
        api->used.clear();
        api->applied.clear();
        KSetupFixups::fixCameraLensShift(*api);
        if (!c.applied) {
            EXPECT_TRUE(api->used.empty()) << c.camera;
            EXPECT_TRUE(api->applied.empty()) << c.camera;
            continue;
        }
        // Setup made the working camera current, with the file camera's flags.
        const uint32_t current = vyr_camera_get(api->scene_get())->id;
        ASSERT_EQ(api->used, std::vector<uint32_t>{current}) << c.camera;
        ASSERT_EQ(api->applied.size(), 1u) << c.camera;
        EXPECT_EQ(api->applied[0].id, current);
        EXPECT_EQ(api->applied[0].update_mask, c.mask) << c.camera;
        if (c.orthoScale >= 0.f) {
            EXPECT_NEAR(api->applied[0].ortho_scale, c.orthoScale, 1e-4) << c.camera;
        }
        api->events_flush(true);
    }
}

TEST_F(LoadedScene, RootWithoutGroupsGetsAnEmptyDefaultModelSet)
{
    load("preview_ball.qsn");
    ASSERT_FALSE(KSetupFixups::organisedInModelSets(root()));
    KSetupFixups::finishSceneSetup(*m_api);
    const vyrGroup *made = rootGroup("Default");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->flags & VYR_GROUP_MODEL_SET);
    EXPECT_TRUE(made->flags & 0x800000u) << "the only set is active from the start";
    // Objects themselves stay at the top; only instances, placements,
    // animations and plain groups move.
    EXPECT_TRUE(names(made).empty());
    const std::vector<std::string> top = rootNames();
    EXPECT_NE(std::find(top.begin(), top.end(), "Ball"), top.end());
    EXPECT_TRUE(KSetupFixups::organisedInModelSets(root()));
}
