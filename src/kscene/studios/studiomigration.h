// Turns the scene sets (model sets that remember a camera) and viewsets
// (cameras with their own lighting) of an older scene into studios, once:
// the old markings are cleared, so a later run finds nothing more to do.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class vyrRT_api;
struct vyrCamera;

namespace vyr {
class EnvironmentApi;
}

namespace studios {

class StudiosModule;

// Camera bit of a viewset; the group attribute naming a scene set's camera.
constexpr uint32_t kViewsetCameraFlag = 0x10;
constexpr const char *kSceneSetCameraAttribute = "scene_set_camera";

// Never made into studios: none, "active" and "last_active".
bool isReservedCameraName(const char *name);

class StudioMigration {
public:
    StudioMigration(StudiosModule &module, vyrRT_api *api, std::shared_ptr<vyr::EnvironmentApi> environments);

    // True when a studio was made.
    bool run();
    bool migrateViewsets();
    bool migrateSceneSets();
    // One environment per camera however many studios use it; -1 when none.
    int32_t environmentForCamera(vyrCamera *camera);
    void clearViewsetFlags();

private:
    std::vector<vyrCamera *> m_migratedCameras;
    std::map<int32_t, int32_t> m_environmentByCamera;
    StudiosModule &m_module;
    vyrRT_api *m_api;
    std::shared_ptr<vyr::EnvironmentApi> m_environmentApi;
};

} // namespace studios
