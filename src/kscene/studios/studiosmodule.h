// The engine module of the studios (id 5000, "studios"): one chunk per
// studio and one for the hierarchy, the engine-side studio switch of event
// 10001, the migration of older scene sets and viewsets, and the active
// studio in the metadata of saved images.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kscene/studios/istudiosmodule.h"
#include "rtapi/api/vyrrt_feedback.h"
#include "rtapi/api/vyrrt_submaterial_event.h"

class vyrRT_api;

namespace vyr {
class EnvironmentApi;
class ImageStyleApi;

// Raised for a studio switch event animation; `changed` is set by the
// studios module when the switch moved the engine.
class StudioSwitchEvent : public vyrRT_feedback_event {
public:
    static constexpr int32_t kType = 10001;
    explicit StudioSwitchEvent(int32_t studioId) : vyrRT_feedback_event(kType), studioId(studioId) {}
    uint64_t reserved = 0;
    uint8_t changed = 0;
    int32_t studioId;
};

} // namespace vyr

namespace studios {

// Engine group flag bits of model sets.
enum ModelSetFlag : uint32_t {
    GroupAlwaysActive = 0x100,
    GroupDeleted = 0x800,
    GroupHidden = 0x4000,
    GroupModelSet = 0x20000,
    GroupInactive = 0x80000,
    GroupActive = 0x800000,
};

// Model sets directly below the root group, not deleted; with onlyActive
// those active or always active.
std::vector<uint32_t> modelSetIds(vyrRT_api *api, bool onlyActive);

// The "Studios" section of a saved image's metadata: key and values.
struct StudioMetadataEntry {
    std::string key;
    std::vector<std::string> values;
    bool isList = false;
};

class StudiosModule : public IStudiosModule {
public:
    static constexpr int32_t kId = 5000;

    static std::shared_ptr<StudiosModule> create(std::shared_ptr<vyr::EnvironmentApi> environments,
                                                 std::shared_ptr<vyr::ImageStyleApi> styles);
    StudiosModule(std::shared_ptr<vyr::EnvironmentApi> environments, std::shared_ptr<vyr::ImageStyleApi> styles);
    ~StudiosModule() override;

    // ---- KRTModule
    int32_t id() const override { return kId; }
    const char *name() const override { return "studios"; }
    bool parseChunk(KBinaryChunkRef chunk) override;
    bool setup() override;
    bool save() override;
    void shutdown() override;
    bool postImport(KImportSession &session) override;
    bool handleEvent(vyrRT_feedback_event *event) override;
    void writeMetadata(metadata::KMetaDataWriter &writer) override;

    // ---- IStudiosModule
    bool isSetUp() const override { return m_setUp; }
    void addStudio(const StudioPtr &studio) override;
    std::vector<vyr::StudioId> studioIds() const override;
    std::vector<StudioPtr> studios() const override;
    StudioPtr studio(vyr::StudioId id) const override;
    StudioPtr createStudio() override;
    void deleteStudio(vyr::StudioId id) override;
    void restoreStudio(vyr::StudioId id) override;
    void setActiveStudio(vyr::StudioId id) override;
    vyr::StudioId activeStudio() const override { return m_activeStudio; }
    std::vector<StudioPtr> studiosUsingCamera(int32_t cameraId) const override;
    std::vector<StudioPtr> studiosUsingEnvironment(int32_t environmentId) const override;
    std::vector<StudioPtr> studiosUsingModelSet(uint32_t modelSetId) const override;
    std::vector<StudioPtr> studiosUsingImageStyle(int32_t styleId) const override;
    bool migratedOnLoad() const override { return m_migratedOnLoad; }
    void clearMigratedFlag() override { m_migratedOnLoad = false; }
    StudioHierarchyItem *hierarchyRoot() const override;

    // ---- the engine-side switch; each true when it changed the engine or
    // posted an event.
    bool applyEnvironment(const StudioPtr &studio);
    bool applyCamera(const StudioPtr &studio);
    bool applyModelSets(const StudioPtr &studio);
    bool applyMultiMaterials(const StudioPtr &studio);
    bool applyImageStyle(const StudioPtr &studio);

    // The "Studios" section, in writing order.
    std::vector<StudioMetadataEntry> metadataSection() const;
    const std::vector<StudioHierarchyPtr> &hierarchies() const { return m_hierarchies; }
    // Chunks that held no readable studio document: kept as they were.
    const std::vector<uint32_t> &unreadChunks() const { return m_unreadChunks; }
    std::shared_ptr<vyr::EnvironmentApi> environmentApi() const { return m_environmentApi; }

private:
    void remapStudioIds(const StudioPtr &studio);
    void ensureHierarchy();
    // The hierarchy's chunk, made when the first studio needs one.
    KBinaryChunkRef hierarchyChunk();
    void remapSwitchEventAnimations();
    bool runMigration();

    bool m_setUp = false;
    std::map<vyr::StudioId, StudioPtr> m_studios;
    std::vector<StudioHierarchyPtr> m_hierarchies;
    vyr::StudioId m_activeStudio = -1;
    bool m_migratedOnLoad = false;
    std::shared_ptr<vyr::EnvironmentApi> m_environmentApi;
    std::shared_ptr<vyr::ImageStyleApi> m_imageStyleApi;
    std::vector<uint32_t> m_unreadChunks;
};

} // namespace studios
