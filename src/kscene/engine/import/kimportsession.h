// One import of a further file into the loaded scene: parks the live
// hierarchy, has the render library parse the file into an empty one,
// merges and places the imported parts, lets its steps take what they want
// into the live scene and prepares the new geometry. A session serves one
// run; the caller keeps the options and the steps.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kscene/engine/import/kimportformat.h"
#include "kscene/engine/import/kimportoptions.h"
#include "kscene/engine/import/kimportrendersettings.h"
#include "vyrrender/math/vyrmath.h"

class KImportStep;
class KRTEngine;
class vyrRT_api;
struct vyrCamera;
struct vyrGroup;
struct vyrGroup_item;
struct vyrScene;
struct vyrScene_api;

// Receives a scene from a live link into the building interface.
class KImportLinkReader {
public:
    virtual ~KImportLinkReader() = default;
    virtual bool receive(vyrScene_api *builder, vyrRT_api *api) = 0;
};

class KImportSession {
public:
    enum Status : int32_t {
        kOk = 0,
        kReceiveSceneFailed = 4,
        kNoLinkReader = 6,
        kEmptyImport = 7,
        kParseFailure = 8,
    };

    KImportSession(KRTEngine &engine, KImportLinkReader *linkReader, KImportOptions &options);
    ~KImportSession();
    KImportSession(const KImportSession &) = delete;
    KImportSession &operator=(const KImportSession &) = delete;

    void addStep(KImportStep *step);
    void setFlag(bool on) { m_flag = on; }
    void setResultCode(int32_t code) { m_resultCode = code; }
    // `file` is the path to parse; `data`, when given, scene text parsed in
    // its place.
    void run(const char *file, const char *data);

    KRTEngine &engine() const { return m_engine; }
    KImportOptions &options() const { return m_options; }
    int32_t status() const { return m_status; }
    void setStatus(int32_t status) { m_status = status; }
    int32_t resultCode() const { return m_resultCode; }
    bool flag() const { return m_flag; }
    const std::set<vyrGroup_item *> &newItems() const { return m_newItems; }
    const std::set<vyrGroup_item *> &updatedItems() const { return m_updatedItems; }
    const std::set<vyrGroup_item *> &importedChunks() const { return m_importedChunks; }
    const std::map<uint32_t, uint32_t> &itemIdMap() const { return m_itemIdMap; }
    KImportFormatFlags formatFlags() const { return m_formatFlags; }
    const vyrMatrix &transform() const { return m_transform; }
    float savedMeterScale() const { return m_savedMeterScale; }
    void setSavedMeterScale(float value) { m_savedMeterScale = value; }
    float meterScaleAfterImport() const { return m_meterScaleAfterImport; }
    int32_t fileSettingA() const { return m_fileSettingA; }
    int32_t fileSettingB() const { return m_fileSettingB; }
    const KImportRenderSettings &savedSettings() const { return m_savedSettings; }

    // The steps hand over what they took.
    void takeResults(std::set<vyrGroup_item *> newItems, std::set<vyrGroup_item *> updatedItems,
                     std::set<vyrGroup_item *> importedChunks, std::map<uint32_t, uint32_t> itemIdMap);

    void saveAnimationTime();
    void restoreAnimationTime();
    // Grows the box by the bounds of the new and updated groups; false when
    // nothing was added.
    bool importedBounds(float min[3], float max[3]) const;

    static const char *statusName(int32_t code);

private:
    vyrRT_api *api() const;
    vyrScene *scene() const;
    float meterScale() const;
    void setBuildFlags(uint32_t flags) const;
    void setMergeDefaults();
    void prepare();
    void clearCameraBits();
    void restoreCameraBits();
    void load(const char *file, const char *data);
    void restoreOnError();
    void applyOptions();
    void mergeParts();
    void applyGeometryUnits();
    void restoreRoot();
    void processGeometry();
    void setSceneScaleValue();
    void saveRenderSettings();
    void restoreRenderSettings();
    void fitBounds();
    void transformItem(vyrGroup_item *item, const vyrMatrix &m) const;
    bool accumulateBounds(vyrGroup *group, float min[3], float max[3], const vyrMatrix &m) const;

    KRTEngine &m_engine;
    KImportLinkReader *m_linkReader;
    KImportOptions &m_options;
    KImportFormatFlags m_formatFlags{};
    std::vector<KImportStep *> m_steps;
    int32_t m_status = kOk;
    int32_t m_resultCode = 0;
    // A file's failed parse was reported, with its name, by the facade.
    bool m_parseReported = false;
    bool m_flag = false;
    KImportRenderSettings m_savedSettings;
    float m_savedSceneValue = 1.0f;
    float m_savedMeterScale = 0.f;
    vyrGroup *m_sceneRoot = nullptr;
    vyrGroup *m_importedRoot = nullptr;
    std::set<vyrGroup_item *> m_newItems;
    std::set<vyrGroup_item *> m_updatedItems;
    std::set<vyrGroup_item *> m_importedChunks;
    std::map<uint32_t, uint32_t> m_itemIdMap;
    int32_t m_fileSettingA = -1;
    int32_t m_fileSettingB = -1;
    float m_fileSetting2Value = 0.f;
    float m_meterScaleAfterImport = 0.f;
    vyrMatrix m_transform;
    float m_animationTime = -1.0f;
    // Camera flag words as prepare found them, put back when the import fails.
    std::vector<std::pair<vyrCamera *, uint32_t>> m_cameraFlags;
};
