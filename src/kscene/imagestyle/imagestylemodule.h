// The engine module of image styles (id 3, "imagestyle"): keeps one style
// chunk per style in the scene, gives old scenes a first style from their
// effect settings, keeps the engine's exposure and gamma in step with the
// current style, and publishes the style API and the style output driver.
#pragma once

#include <memory>

#include "kscene/engine/krtmodule.h"
#include "kscene/imagestyle/imagestyleapi.h"
#include "kscene/imagestyle/imagestylestore.h"

namespace vyr {

class ImageStyleModule : public KRTModule, public ImageStyleApi {
public:
    static constexpr int32_t kId = 3;
    static constexpr const char *kRepositoryName = "ImageStyleApi";

    ImageStyleModule() = default;
    ~ImageStyleModule() override;

    // ---- KRTModule
    int32_t id() const override { return kId; }
    const char *name() const override { return "imagestyle"; }
    bool init() override;
    bool parseChunk(KBinaryChunkRef chunk) override;
    bool setup() override;
    bool save() override;
    void shutdown() override;
    void collectFiles(KFileSet &files) override;
    void fileRenamed(const std::string &oldName, const std::string &newName) override;
    bool postImport(KImportSession &session) override;
    bool handleEvent(vyrRT_feedback_event *event) override;

    // ---- ImageStyleApi
    vyrScene *scene() const override { return KRTModule::scene(); }
    void styleIds(std::vector<int32_t> &ids) const override;
    void setCurrentStyle(int32_t id) override;
    int32_t currentStyle() const override;
    bool setStyle(int32_t id, const ImageStyleData &record) override;
    bool style(int32_t id, ImageStyleData *record) const override;
    int32_t createStyle(int32_t type) override;
    bool buildGraph(StyleGraphContext &context) override;
    void invalidateImage(const std::string &fileName) override;

    // The style's stored form into a chunk; false without such a style or
    // when the record cannot be written.
    bool writeStyleChunk(KBinaryChunkRef chunk, int32_t id);
    // Switches the old render effects off in the engine.
    bool disableLegacyEffects();
    // A basic record from the engine's old effect and image settings; the
    // old effects are switched off on the way.
    ImageStyleData styleFromLegacySettings();
    // The engine's image exposure and gamma from a record.
    void syncEngineImageSettings(const ImageStyleData &record);
    // Final renders (still images and render jobs, which carry the render
    // options) leave through "vyr_style" with the current style.
    void installStyleOutput();

    ImageStyleStore *store() const { return m_store.get(); }

private:
    void publish(void *pointer);

    std::unique_ptr<ImageStyleStore> m_store;
    vyrScene *m_publishedScene = nullptr;
};

} // namespace vyr
