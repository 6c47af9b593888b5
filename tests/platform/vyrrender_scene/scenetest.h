// Helpers shared by the scene format tests.
#pragma once

#include <string>

#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/scenefile/vyrscenewriter.h"

namespace scenetest {

// Owns a scene for the length of a test.
struct Scene {
    Scene() : scene(vyr_scene_new()) {}
    ~Scene() { vyr_scene_delete(scene); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    vyrScene *operator->() const { return scene; }
    operator vyrScene *() const { return scene; }
    vyrScene *scene;
};

inline std::string write(vyrScene *scene)
{
    std::string out;
    EXPECT_TRUE(vyr_scene_write_text(scene, out));
    return out;
}

// The n-th item (in list order) of a group.
inline vyrGroup_item *item(const vyrGroup *group, int n)
{
    vyrGroup_item *it = group->first_item;
    while (it && n-- > 0)
        it = it->next;
    return it;
}

inline vyrGroup *subgroup(const vyrGroup *group, int n)
{
    vyrGroup_item *it = item(group, n);
    return it && it->kind == VYR_ITEM_GROUP ? static_cast<vyrGroup *>(it->ref) : nullptr;
}

} // namespace scenetest
