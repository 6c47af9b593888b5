// The editing handle of one studio: every content change of the user
// interface goes through one and is announced by the manager's signals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kscene/studios/studio.h"

namespace studios {

class IStudioController {
public:
    virtual ~IStudioController() = default;
    virtual void setName(const std::string &name) = 0;
    virtual void setFlags(int32_t flags) = 0;
    virtual void setCamera(int32_t id) = 0;
    virtual void setEnvironment(int32_t id) = 0;
    virtual void setModelSets(const std::vector<uint32_t> &ids) = 0;
    virtual void setImageStyle(int32_t id) = 0;
    virtual void setMultiMaterials(const std::vector<MultiMaterialChoice> &choices) = 0;
    // Replaces the choice of the same multi-material, else appends.
    virtual void setMultiMaterial(MultiMaterialChoice choice) = 0;
    virtual void setThumbnail(const std::string &bytes, bool rendered) = 0;
    virtual void setForceEnvironmentThumbnail(bool on) = 0;
    // The clear operations announce nothing.
    virtual void clearCamera() = 0;
    virtual void clearEnvironment() = 0;
    virtual void clearImageStyle() = 0;
    virtual void clearModelSets() = 0;
    virtual void clearMultiMaterials() = 0;
    // Undoable; asks first when a switch event names the studio.
    virtual void deleteStudio() = 0;
    virtual StudioPtr studio() const = 0;
};

} // namespace studios
