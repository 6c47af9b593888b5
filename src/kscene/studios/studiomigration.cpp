/*
 * Makes studios from cameras flagged as viewsets and from model set groups that carry a camera
 * attribute. run goes over the cameras first, then over the groups directly under the scene root,
 * and clears the camera flags last, because the group pass still reads them. Both passes share one
 * cache of environments by camera id, so a camera met twice gets a single environment.
 */
#include "kscene/studios/studiomigration.h"

#include <algorithm>
#include <cstring>

#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/studios/studiosmodule.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace studios {

bool isReservedCameraName(const char *name)
{
    return !name || std::strcmp(name, "active") == 0 || std::strcmp(name, "last_active") == 0;
}

StudioMigration::StudioMigration(StudiosModule &module, vyrRT_api *api,
                                 std::shared_ptr<vyr::EnvironmentApi> environments)
    : m_module(module), m_api(api), m_environmentApi(std::move(environments))
{
}

// Both passes run before the results are joined; a || of the calls themselves would skip the scene
// sets once a viewset was found.
bool StudioMigration::run()
{
    const bool a = migrateViewsets();
    const bool b = migrateSceneSets();
    clearViewsetFlags();
    return a || b;
}

bool StudioMigration::migrateViewsets()
{
    vyrScene *scene = m_api ? m_api->scene_get() : nullptr;
    if (!scene)
        return false;
    bool made = false;
    const std::vector<vyrCamera *> cameras = vyr_camera_list(scene);
    for (vyrCamera *camera : cameras) {
        if (isReservedCameraName(camera->name) || !(camera->flags & kViewsetCameraFlag))
            continue;
        StudioPtr studio = m_module.createStudio();
        if (!studio)
            continue;
        // Remembered for clearViewsetFlags; a camera whose studio could not be made is not listed
        // and keeps its flag.
        m_migratedCameras.push_back(camera);
        studio->setName(camera->name);
        studio->setCamera(int32_t(camera->id));
        studio->setEnvironment(environmentForCamera(camera));
        studio->setFlags(studio->flags() | StudioHasCamera | StudioHasEnvironment);
        made = true;
    }
    return made;
}

bool StudioMigration::migrateSceneSets()
{
    vyrScene *scene = m_api ? m_api->scene_get() : nullptr;
    vyrGroup *root = scene ? vyr_scene_hierarchy_get(scene) : nullptr;
    if (!root)
        return false;
    bool made = false;
    for (vyrGroup_item *item = root->first_item; item; item = item->next) {
        vyrGroup *group = vyr_item_group(item);
        if (!group || !(group->flags & GroupModelSet))
            continue;
        // The attribute's value names the camera, and a model set without it is no scene set.
        auto attribute = std::find_if(group->attributes.begin(), group->attributes.end(),
                                      [](const vyrAttribute &a) { return a.name == kSceneSetCameraAttribute; });
        if (attribute == group->attributes.end())
            continue;
        vyrCamera *camera = vyr_camera_get(scene, attribute->value.c_str());
        if (!camera) {
            vyr_warning("Failed finding camera '%s' when migrating scene set '%s'.\n", attribute->value.c_str(),
                        group->name ? group->name : "");
            continue;
        }
        StudioPtr studio = m_module.createStudio();
        if (!studio)
            continue;
        studio->setName(group->name ? group->name : "");
        studio->setCamera(int32_t(camera->id));
        studio->setModelSets({item->id});
        // Just a viewset camera brings lighting of its own; for other cameras the studio gets no
        // environment here.
        if (camera->flags & kViewsetCameraFlag) {
            studio->setEnvironment(environmentForCamera(camera));
            studio->setFlags(studio->flags() | StudioHasEnvironment);
        }
        // Erased after the studio is made, so a set whose camera was not found keeps its mark for
        // a later run.
        group->attributes.erase(attribute);
        made = true;
    }
    return made;
}

int32_t StudioMigration::environmentForCamera(vyrCamera *camera)
{
    const int32_t key = int32_t(camera->id);
    if (auto it = m_environmentByCamera.find(key); it != m_environmentByCamera.end())
        return it->second;
    int32_t id = -1;
    if (m_environmentApi)
        if (const auto env = m_environmentApi->createForCamera(camera))
            id = env->id().value;
    // A failure is stored as -1 too, so creation is tried once per camera.
    m_environmentByCamera[key] = id;
    return id;
}

void StudioMigration::clearViewsetFlags()
{
    for (vyrCamera *camera : m_migratedCameras)
        camera->flags &= ~kViewsetCameraFlag;
}

} // namespace studios
