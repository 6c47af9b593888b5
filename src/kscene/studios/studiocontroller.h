// The editing handle of one studio record, made by the studio manager for
// one edit or a short run of them.
#pragma once

#include "kscene/studios/istudiocontroller.h"

namespace studios {

class StudioManager;

class StudioController : public IStudioController {
public:
    StudioController(StudioManager *manager, StudioPtr studio);

    void setName(const std::string &name) override;
    void setFlags(int32_t flags) override;
    void setCamera(int32_t id) override;
    void setEnvironment(int32_t id) override;
    void setModelSets(const std::vector<uint32_t> &ids) override;
    void setImageStyle(int32_t id) override;
    void setMultiMaterials(const std::vector<MultiMaterialChoice> &choices) override;
    void setMultiMaterial(MultiMaterialChoice choice) override;
    void setThumbnail(const std::string &bytes, bool rendered) override;
    void setForceEnvironmentThumbnail(bool on) override;
    void clearCamera() override;
    void clearEnvironment() override;
    void clearImageStyle() override;
    void clearModelSets() override;
    void clearMultiMaterials() override;
    void deleteStudio() override;
    StudioPtr studio() const override { return m_studio; }

private:
    void announce();

    StudioManager *m_manager;
    StudioPtr m_studio;
};

} // namespace studios
