// The fix-ups run on a freshly set-up scene: default model set, cameras out
// of groups and the marked camera applied again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kscene/engine/ksetupfixups.h"
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_camera.h"
#include "support/testsupport.h"
#include "vyrrender/vyrscenedb.h"

namespace {

struct ApiExit {
    void operator()(vyrRT_api *api) const { vyr_rt_api_exit(api); }
};
using ApiPtr = std::unique_ptr<vyrRT_api, ApiExit>;

class LoadedScene : public testing::Test {
protected:
    void load(const std::string &fixture)
    {
        m_exe = testsupport::binaryDir() + "/test_kengine";
        m_scene = testsupport::fixturePath("scenes/" + fixture);
        m_api.reset(vyr_rt_api_init());
        m_api->set_version(9, 0, 0);
        vyrRT_init_record r;
        r.scene_file = m_scene.c_str();
        r.executable_path = m_exe.c_str();
        r.major_version = 9;
        ASSERT_EQ(m_api->init(r), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->scene_load(m_scene.c_str()), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->setup(false), VYR_RT_SUCCESS);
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
