// The engine host: starts and stops the render engine, loads, sets up and
// saves the scene, and runs every engine phase over its modules in
// registration order. It also pumps the facade's feedback events to the
// modules and queues work to the render thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kscene/engine/chunks/kchunkfilewriter.h"
#include "kscene/engine/krtenginesavestate.h"
#include "kscene/engine/krtenginetask.h"
#include "kscene/engine/krtmodule.h"
#include "rtapi/api/vyrrt_init_record.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "rtapi/api/vyrrt_result.h"

class KRTEngineEventHandler;
class KFileSet;
class KImportSession;
class vyrRT_api;
struct vyrScene;
struct vyrScene_api;

class KRTEngine {
public:
    KRTEngine();
    virtual ~KRTEngine();
    KRTEngine(const KRTEngine &) = delete;
    KRTEngine &operator=(const KRTEngine &) = delete;

    // ---- settings
    void setVersion(int32_t major, int32_t minor, int32_t patch);
    // These three only while the engine is stopped.
    void setApplicationPath(const std::string &path);
    void setDataFolder(const std::string &path);
    void setFurtherFolder(const std::string &path);
    void setVerbosity(int32_t verbosity) { m_verbosity = verbosity; }
    void setSceneValue(int32_t value) { m_sceneValue = value; }
    void setMainInstance(bool on) { m_mainInstance = on; }
    void setBatchMode(bool on) { m_batchMode = on; }
    void setRecordFlag(bool on) { m_recordFlag = on; }
    void setSceneFile(const std::string &fileName) { m_sceneFile = fileName; }
    std::string sceneFile() const { return m_sceneFile; }
    const std::string &applicationPath() const { return m_executablePath; }
    // Takes ownership; a previous handler is deleted.
    void setEventHandler(KRTEngineEventHandler *handler);
    KRTEngineEventHandler *eventHandler() const { return m_eventHandler.get(); }

    vyrRT_api *api() const { return m_api; }
    vyrScene *scene() const;
    // The building interface on the current scene, as the parser uses it
    // (plug-in sections, records). Kept by the host until exit; a fresh one
    // replaces one whose build failed. Null while stopped.
    vyrScene_api *sceneRender();
    bool isPaused() const;

    // ---- modules
    void addModule(const std::shared_ptr<KRTModule> &module);
    // The first registered module of that id.
    std::shared_ptr<KRTModule> findModule(int32_t id) const;
    const std::vector<std::shared_ptr<KRTModule>> &modules() const { return m_modules; }

    // ---- phases
    vyrRT_RESULT init();
    vyrRT_RESULT loadScene(const std::string &fileName);
    vyrRT_RESULT setupScene();
    void saveModules();
    vyrRT_RESULT exit();
    void processFeedbackEvents();
    void writeModulesMetadata(metadata::KMetaDataWriter &writer);
    void collectFiles(KFileSet &files);
    void filesRenamed(const std::map<std::string, std::string> &renames, bool reinitialise);
    // The import hooks around a merge; postImport runs with the scene lock
    // released.
    void preImport(KImportSession &session);
    void postImport(KImportSession &session);
    // A step that runs those hooks around an import (kimportstep.cpp).
    std::unique_ptr<class KImportStep> createImportStep();

    // ---- work on the render thread
    // Takes ownership. Without a session the task is deleted unrun.
    bool queueTask(KRTEngineTask *task);
    std::shared_ptr<KRTEngineSaveState> saveSceneAsync(const std::string &fileName, uint32_t flags);
    std::shared_ptr<KRTEngineSaveState> saveSceneSetAsync(const std::string &fileName);
    bool renderImageAsync(const vyrRT_render_options &options);

    // ---- chunk files
    // Saves every module first so that the chunk written holds its current
    // data; the caller checks KChunkFileWriter::isOpen.
    KChunkFileWriter openChunkFile(const std::string &fileName);

    // ---- materials (caller's thread)
    struct MaterialFileEntry {
        int32_t id = -1;
        std::string name;
        std::vector<uint8_t> icon;
    };
    bool materialRename(int32_t id, const std::string &name);
    bool materialSave(const std::string &fileName, const MaterialFileEntry &entry);
    // The materials the file added, without the sub-materials of a
    // multi-material listed before it; empty when the file was refused.
    std::vector<MaterialFileEntry> materialFileRead(const std::string &fileName);

    class SaveTask;
    class RenderImageTask;

protected:
    virtual void fillInitRecord(vyrRT_init_record &record);

private:
    struct SaveWatch;
    bool parseModuleChunks();
    bool parseModuleChunk(vyrGroup_item *item);
    std::shared_ptr<KRTEngineSaveState> queueSave(const std::string &fileName, bool sceneSet, uint32_t flags);
    // Render thread: keeps the state until the facade has written the file.
    void watchSave(const std::shared_ptr<KRTEngineSaveState> &state);
    static bool pollSave(void *data);
    void finishPendingSaves();
    static bool runQueuedTask(void *data);

    vyrRT_api *m_api = nullptr;
    std::unique_ptr<vyrRT_init_record> m_initRecord;
    int32_t m_major = 7;
    int32_t m_minor = 0;
    int32_t m_patch = 0;
    int32_t m_verbosity = 0;
    int32_t m_sceneValue = 0;
    bool m_mainInstance = true;
    bool m_batchMode = false;
    bool m_recordFlag = false;
    std::string m_executablePath;
    std::string m_dataFolder;
    std::string m_furtherFolder;
    std::string m_sceneFile = "startup.qsn";
    std::vector<std::shared_ptr<KRTModule>> m_modules;
    std::unique_ptr<KRTEngineEventHandler> m_eventHandler;
    std::mutex m_pumpMutex;
    // Saves handed to the facade and not yet written; touched on the render
    // thread and by exit after the render thread stopped.
    std::mutex m_saveMutex;
    std::vector<std::unique_ptr<SaveWatch>> m_pendingSaves;
    // Tasks handed to the facade and not yet run; a session that ends first
    // drops its call-backs, and exit deletes what they would have run.
    struct QueuedTask;
    std::mutex m_taskMutex;
    std::vector<std::unique_ptr<QueuedTask>> m_queuedTasks;
    // From the stop of the render thread at exit until the session is gone.
    std::atomic<bool> m_exiting{false};
    // Made on the first sceneRender of a start, dropped at exit.
    std::unique_ptr<vyrScene_api> m_sceneRender;
};
