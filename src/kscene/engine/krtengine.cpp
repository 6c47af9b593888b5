/*
 * Hosts one render API instance and takes it through init, loadScene, setupScene and exit, passing
 * each phase on to the modules in the order they were added. Work for the render thread is wrapped
 * in a task, kept in m_queuedTasks and run from a call-back; a save adds a second call-back that
 * polls for its outcome and reports it through a state object shared with the caller. Mutexes
 * guard the task list, the pending saves and the event pump. m_api is null before init and after
 * exit, and many methods test it to tell whether the engine is running.
 */
#include "kscene/engine/krtengine.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "kscene/engine/chunks/kbinarychunkref.h"
#include "kscene/engine/chunks/kfileset.h"
#include "kscene/engine/kmigrator.h"
#include "kscene/engine/ksetupfixups.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/scene/vyrgeometryupdate.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scenefile/vyrscenebuilder.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

// Settings of the engine host.
constexpr const char kSettingsGroup[] = "Engine";
constexpr const char kSceneFileLimitKey[] = "max scene file size MB";

std::string runningExecutablePath()
{
    std::error_code error;
    // The link names the program file of the running process. The error_code overload keeps a
    // failed read from throwing; the result is then an empty path.
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.u8string();
}

void deletePendingFeedback(vyrRT_api *api)
{
    // A popped event belongs to whoever popped it, so events that nobody will handle are deleted
    // here.
    while (vyrRT_feedback_event *event = api->feedback_event_pop())
        delete event;
}

} // namespace

bool KRTEngineSaveState::wait(int timeoutMs) const
{
    // The predicate is checked before sleeping and after each wake-up, so a save that has already
    // finished returns at once and a spurious wake-up does not end the wait. A negative timeout
    // counts as 0, which makes the call a plain test of `done`.
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_finished.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                               [this] { return done.load() != 0; });
}

// ------------------------------------------------------------------ tasks

class KRTEngine::SaveTask : public KRTEngineTask {
public:
    SaveTask(KRTEngine *engine, std::string fileName, bool sceneSet, uint32_t flags,
             std::shared_ptr<KRTEngineSaveState> state)
        : m_engine(engine), m_fileName(std::move(fileName)), m_sceneSet(sceneSet), m_flags(flags),
          m_state(std::move(state))
    {
    }

    // Runs on the render thread. The modules store their data first so that the written scene
    // contains it, and the busy flag raised by queueSave is lowered before the save is requested.
    // The request is only accepted here; watchSave then follows it to its end, while a refused one
    // is answered straight away.
    void run() override
    {
        vyrRT_api *api = m_engine->api();
        vyr_progress_set(m_engine->scene(), "Preparing to Save", 0.0);
        m_engine->saveModules();
        api->busy_set(false);
        if (m_sceneSet)
            api->scene_set_save(m_fileName.c_str());
        else
            api->scene_save(m_fileName.c_str(), m_flags, nullptr);
        // The facade writes the file in a later event on this thread; it
        // marks the save pending only when it took the request.
        vyrRT_session *session = api->session();
        if (session && session->save_pending.load())
            m_engine->watchSave(m_state);
        else
            m_state->finish(KRTEngineSaveState::kRefused);
    }
    // runQueuedTask would otherwise leave a save that comes up during exit in the list, to be
    // deleted without having run.
    bool droppedAtExit() const override { return false; }

private:
    KRTEngine *m_engine;
    std::string m_fileName;
    bool m_sceneSet;
    uint32_t m_flags;
    std::shared_ptr<KRTEngineSaveState> m_state;
};

// Stores the modules' data and then hands a copy of the caller's options to the API's
// render_image. Unlike a save it has no state object, so a failure shows up only in the log.
class KRTEngine::RenderImageTask : public KRTEngineTask {
public:
    RenderImageTask(KRTEngine *engine, const vyrRT_render_options &options) : m_engine(engine), m_options(options) {}

    void run() override
    {
        vyrRT_api *api = m_engine->api();
        vyr_progress_set(m_engine->scene(), "Preparing to Save", 0.0);
        m_engine->saveModules();
        api->busy_set(false);
        // Nothing may escape onto the render thread.
        try {
            api->render_image(m_options);
        } catch (const std::exception &error) {
            vyr_critical("Exception when rendering image '%s'\n", error.what());
        } catch (...) {
            vyr_critical("Exception when rendering image '%s'\n", "unknown exception");
        }
    }
    bool droppedAtExit() const override { return false; }

private:
    KRTEngine *m_engine;
    vyrRT_render_options m_options;
};

// The data of one pollSave call-back. m_pendingSaves owns it until the save is answered, while
// `state` is shared with the caller who asked for the save.
struct KRTEngine::SaveWatch {
    KRTEngine *engine;
    std::shared_ptr<KRTEngineSaveState> state;
};

// ------------------------------------------------------------ construction

// The migration module is always the first: it must see every parse.
KRTEngine::KRTEngine() : m_executablePath(runningExecutablePath())
{
    addModule(std::make_shared<KMigrator>());
}

// Modules are shared and may outlive the engine, so their back-pointers are cleared before the
// list is released. exit comes first because the modules' shutdown still needs a live engine.
KRTEngine::~KRTEngine()
{
    if (m_api)
        exit();
    for (const auto &module : m_modules)
        module->m_engine = nullptr;
    m_modules.clear();
}

void KRTEngine::setVersion(int32_t major, int32_t minor, int32_t patch)
{
    m_major = major;
    m_minor = minor;
    m_patch = patch;
}

void KRTEngine::setApplicationPath(const std::string &path)
{
    // Ignored while the API exists: the init record holds a pointer into this string, and changing
    // the string could leave that pointer dangling. The two folder setters below follow the same
    // rule.
    if (!m_api)
        m_executablePath = path;
}

void KRTEngine::setDataFolder(const std::string &path)
{
    if (!m_api)
        m_dataFolder = path;
}

void KRTEngine::setFurtherFolder(const std::string &path)
{
    if (!m_api)
        m_furtherFolder = path;
}

void KRTEngine::setEventHandler(KRTEngineEventHandler *handler)
{
    // Takes ownership of the handler; the one set before is released.
    m_eventHandler.reset(handler);
}

vyrScene *KRTEngine::scene() const
{
    return m_api ? m_api->scene_get() : nullptr;
}

// Hands out one builder that is kept between calls and replaced once it has failed. The engine
// owns it, so a caller's pointer ends with the next replacement or with exit.
vyrScene_api *KRTEngine::sceneRender()
{
    vyrScene *current = scene();
    if (!current)
        return nullptr;
    // A builder ignores every call after its first error.
    if (!m_sceneRender || m_sceneRender->failed())
        m_sceneRender = std::make_unique<vyrScene_builder>(current);
    return m_sceneRender.get();
}

bool KRTEngine::isPaused() const
{
    // An engine that is not running counts as paused.
    if (!m_api)
        return true;
    bool paused = false;
    bool finished = false;
    m_api->pause_state_get(&paused, &finished);
    return paused;
}

void KRTEngine::addModule(const std::shared_ptr<KRTModule> &module)
{
    if (!module)
        return;
    module->m_engine = this;
    m_modules.push_back(module);
}

std::shared_ptr<KRTModule> KRTEngine::findModule(int32_t id) const
{
    // The first match wins, so of two modules with the same id the one added earlier is found.
    for (const auto &module : m_modules)
        if (module->id() == id)
            return module;
    return {};
}

// ------------------------------------------------------------------ phases

void KRTEngine::fillInitRecord(vyrRT_init_record &record)
{
    // The record borrows these strings and does not own them, so the members must stay unchanged
    // for as long as the record is read.
    record.scene_file = m_sceneFile.c_str();
    record.executable_path = m_executablePath.c_str();
    record.data_folder = m_dataFolder.c_str();
    record.further_folder = m_furtherFolder.c_str();
    record.scene_value = m_sceneValue;
    record.major_version = m_major;
    // The verbosity field and the two bytes after it take all 32 bits.
    static_assert(offsetof(vyrRT_init_record, unused0) == offsetof(vyrRT_init_record, verbosity) + 2,
                  "verbosity is followed by two spare bytes");
    // Copied as raw bytes because an assignment to the two-byte field would drop the upper half of
    // the value. The assertion above guarantees that the upper half lands in the spare bytes and
    // not in another field.
    std::memcpy(reinterpret_cast<unsigned char *>(&record) + offsetof(vyrRT_init_record, verbosity), &m_verbosity,
                sizeof m_verbosity);
    record.batch_mode = m_batchMode ? 1 : 0;
    record.material_api_instance = m_mainInstance ? 0 : 1;
    record.flag = m_recordFlag ? 1 : 0;
}

vyrRT_RESULT KRTEngine::init()
{
    // The largest scene file a load reads, in megabytes (0: the library's default).
    const qulonglong megabytes =
        KSettings(QString::fromLatin1(kSettingsGroup))
            .value(QString::fromLatin1(kSceneFileLimitKey), qulonglong(kVyrSceneFileDefaultLimit >> 20))
            .toULongLong();
    // The cap of 2^30 megabytes keeps the shift within 64 bits: the largest result is 2^50 bytes,
    // where an uncapped setting could lose its top bits. A setting of 512 gives 536870912 bytes.
    // Text that is not a number reads as 0 and so selects the default.
    vyr_scene_file_limit_set(uint64_t(std::min<qulonglong>(megabytes, qulonglong(1) << 30)) << 20);
    m_api = vyr_rt_api_init();
    if (!m_api)
        return VYR_RT_THREADS_FAILED;
    m_api->set_version(m_major, m_minor, m_patch);
    m_initRecord = std::make_unique<vyrRT_init_record>();
    fillInitRecord(*m_initRecord);
    const vyrRT_RESULT result = m_api->init(*m_initRecord);
    // The modules get their init whatever the API's own init returned, and a module that fails
    // only causes a warning. The caller receives the API's result alone.
    for (const auto &module : m_modules) {
        vyr_vnote("Initializing module '%s'\n", module->name());
        if (!module->init())
            vyr_warning("Module '%s' failed to initialize\n", module->name());
    }
    return result;
}

vyrRT_RESULT KRTEngine::loadScene(const std::string &fileName)
{
    if (!m_api)
        return 1;
    const vyrRT_RESULT result = m_api->scene_load(fileName.c_str());
    if (result != VYR_RT_SUCCESS)
        return result;
    return parseModuleChunks() ? VYR_RT_SUCCESS : VYR_RT_LIBRARY_ERROR;
}

// Walks the items directly under the scene's root and offers each binary chunk to its module. One
// failed chunk does not stop the walk, so the others are still read, but loadScene then reports a
// library error.
bool KRTEngine::parseModuleChunks()
{
    vyrScene *current = scene();
    if (!current)
        return true;
    bool allParsed = true;
    for (vyrGroup_item *item = current->root->first_item; item; item = item->next)
        if (item->kind == VYR_ITEM_BINARY_CHUNK && !parseModuleChunk(item))
            allParsed = false;
    return allParsed;
}

bool KRTEngine::parseModuleChunk(vyrGroup_item *item)
{
    const KBinaryChunkRef chunk(item);
    const auto *record = static_cast<const vyrBinary_chunk *>(item->ref);
    // Empty chunks and chunks whose type id matches no registered module count as parsed, so a
    // scene written with additional modules still loads. The validity test has to come first, as
    // `record` is read right after it.
    if (!chunk.isValid() || record->size == 0)
        return true;
    const std::shared_ptr<KRTModule> module = findModule(chunk.typeId());
    if (!module)
        return true;
    if (module->parseChunk(chunk))
        return true;
    vyr_warning("Module '%s' chunk %d failed parsing\n", module->name(), static_cast<int>(chunk.itemId()));
    return false;
}

vyrRT_RESULT KRTEngine::setupScene()
{
    for (const auto &module : m_modules) {
        vyr_vnote("Module '%s' setup\n", module->name());
        if (!module->setup())
            vyr_warning("%s setup failed\n", module->name());
    }
    if (!m_api)
        return 1;
    // Comes after the modules' setup, so that geometry they have added is there to be updated, and
    // before the API's own setup. The lens shift fix then runs whatever that setup returned, the
    // finishing step only after a success.
    vyr_group_update_new_geometry(scene(), nullptr);
    const vyrRT_RESULT result = m_api->setup(true);
    KSetupFixups::fixCameraLensShift(*m_api);
    if (result != VYR_RT_SUCCESS)
        return result;
    KSetupFixups::finishSceneSetup(*m_api);
    return VYR_RT_SUCCESS;
}

void KRTEngine::saveModules()
{
    for (const auto &module : m_modules)
        if (!module->save())
            vyr_warning("Failed saving data for module id %d\n", module->id());
}

vyrRT_RESULT KRTEngine::exit()
{
    if (m_api) {
        // Set before the render thread is stopped: from here on runQueuedTask skips the tasks that
        // may be dropped, while saves and image renders can still run.
        m_exiting.store(true);
        m_api->render_stop();
        for (const auto &module : m_modules)
            module->shutdown();
        // These events are deleted without reaching a module or the event handler.
        deletePendingFeedback(m_api);
        // The builder goes before the scene it builds into.
        m_sceneRender.reset();
        m_api->exit();
        vyr_rt_api_exit(m_api);
    }
    m_api = nullptr;
    m_exiting.store(false);
    finishPendingSaves();
    // The session is gone with the call-backs it never ran.
    std::vector<std::unique_ptr<QueuedTask>> unrun;
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        unrun.swap(m_queuedTasks);
    }
    return 0;
}

void KRTEngine::processFeedbackEvents()
{
    if (!m_api)
        return;
    vyrRT_feedback_event *event = m_api->feedback_event_pop();
    if (!event)
        return;
    std::lock_guard<std::mutex> lock(m_pumpMutex);
    for (; event; event = m_api->feedback_event_pop()) {
        // A module that returns true keeps the event from the modules after it, not from the event
        // handler, which is still given it. Without a handler the event is deleted here, so
        // modules must not keep the pointer.
        for (const auto &module : m_modules)
            if (module->handleEvent(event))
                break;
        if (m_eventHandler)
            m_eventHandler->pushEvent(event);
        else
            delete event;
    }
}

void KRTEngine::writeModulesMetadata(metadata::KMetaDataWriter &writer)
{
    for (const auto &module : m_modules) {
        // This copy keeps the module alive for the length of the call.
        const std::shared_ptr<KRTModule> held = module;
        held->writeMetadata(writer);
    }
}

void KRTEngine::collectFiles(KFileSet &files)
{
    if (!m_api)
        return;
    vyrRT_texture_list textures;
    m_api->textures_get(textures);
    for (const auto &[name, path] : textures) {
        // Textures without a name, or with a name that starts with a colon, are left out of the
        // set.
        if (name.empty() || name.front() == ':')
            continue;
        KFileReference reference(path);
        reference.name = name;
        files.add(reference);
    }
    for (const auto &module : m_modules)
        module->collectFiles(files);
}

void KRTEngine::filesRenamed(const std::map<std::string, std::string> &renames, bool reinitialise)
{
    for (const auto &[from, to] : renames) {
        // Without a running API the textures are skipped, but the modules still hear of every
        // rename.
        if (m_api)
            m_api->texture_rename(from.c_str(), to.c_str(), reinitialise ? 1 : 0);
        for (const auto &module : m_modules)
            module->fileRenamed(from, to);
    }
}

void KRTEngine::preImport(KImportSession &session)
{
    for (const auto &module : m_modules)
        if (!module->preImport(session))
            vyr_warning("Module id %d pre import processing failed\n", module->id());
}

void KRTEngine::postImport(KImportSession &session)
{
    // The modules' hooks run with the API unlocked, and the lock is taken again afterwards. The
    // caller therefore has to hold it on entry and still holds it on return.
    if (m_api)
        m_api->unlock();
    for (const auto &module : m_modules)
        if (!module->postImport(session))
            vyr_warning("Module id %d post import processing failed\n", module->id());
    if (m_api)
        m_api->lock();
}

// -------------------------------------------------------- render-thread work

struct KRTEngine::QueuedTask {
    KRTEngine *engine;
    std::unique_ptr<KRTEngineTask> task;
    double queued = 0;
};

namespace {

// Counted from the time queueTask stored: a task queued at 10.0 still waits at 11.0 and goes ahead
// at 11.1, even if no frame has come out.
constexpr double kFirstFrameWaitSeconds = 1.0;

// The first frame is out, or none comes soon (a paused or held render,
// none running, an instance that renders none), or the task has waited
// long enough.
bool firstFrameOut(vyrRT_api *api, double queued)
{
    const vyrRT_session *session = api ? api->session() : nullptr;
    return !session || session->frames_rendered.load() > 0 || session->paused.load() ||
           session->render_loop_hold.load() || !session->running.load() || session->material_api_instance ||
           vyr_get_time() - queued > kFirstFrameWaitSeconds;
}

} // namespace

bool KRTEngine::queueTask(KRTEngineTask *task)
{
    // Takes ownership at once, so a task that is refused is deleted on return and the caller must
    // not touch it again.
    std::unique_ptr<KRTEngineTask> owned(task);
    // Without a session the facade drops call-backs, and the task with them.
    if (!owned || !m_api || !m_api->session())
        return false;
    auto queued = std::make_unique<QueuedTask>(QueuedTask{this, std::move(owned), vyr_get_time()});
    QueuedTask *raw = queued.get();
    {
        // The task has to be in the list before the call-back is registered, because the render
        // thread may run it immediately and gives up on a task it cannot find there.
        std::lock_guard<std::mutex> lock(m_taskMutex);
        m_queuedTasks.push_back(std::move(queued));
    }
    // m_queuedTasks owns it: exit deletes the ones a dropped call-back left.
    m_api->call_back(runQueuedTask, raw, nullptr);
    return true;
}

// Runs a queued task on the render thread; false: not again.
bool KRTEngine::runQueuedTask(void *data)
{
    auto *queued = static_cast<QueuedTask *>(data);
    KRTEngine *engine = queued->engine;
    std::unique_ptr<KRTEngineTask> task;
    {
        std::lock_guard<std::mutex> lock(engine->m_taskMutex);
        auto &tasks = engine->m_queuedTasks;
        const auto it = std::find_if(tasks.begin(), tasks.end(), [&](const auto &q) { return q.get() == queued; });
        if (it == tasks.end())
            return false;
        // Exit deletes it with the others that never ran.
        if (engine->m_exiting.load() && (*it)->task->droppedAtExit())
            return false;
        // Asked again in the next batch.
        if ((*it)->task->waitsForFirstFrame() && !firstFrameOut(engine->m_api, (*it)->queued))
            return true;
        // Moved out so that it runs without the mutex; a task that queued another one would
        // otherwise lock up. The erase frees the record behind `queued`, so only the local `task`
        // may be used after it.
        task = std::move((*it)->task);
        tasks.erase(it);
    }
    task->run();
    return false;
}

std::shared_ptr<KRTEngineSaveState> KRTEngine::queueSave(const std::string &fileName, bool sceneSet, uint32_t flags)
{
    auto state = std::make_shared<KRTEngineSaveState>(this);
    if (!m_api) {
        state->finish(KRTEngineSaveState::kRefused);
        return state;
    }
    // Raised before queueing because the task lowers it on the render thread. Raised afterwards,
    // it could come after that and stay up for good. If queueing fails no task will lower it, so
    // that is done here.
    m_api->busy_set(true);
    if (!queueTask(new SaveTask(this, fileName, sceneSet, flags, state))) {
        m_api->busy_set(false);
        state->finish(KRTEngineSaveState::kRefused);
    }
    return state;
}

std::shared_ptr<KRTEngineSaveState> KRTEngine::saveSceneAsync(const std::string &fileName, uint32_t flags)
{
    return queueSave(fileName, false, flags);
}

std::shared_ptr<KRTEngineSaveState> KRTEngine::saveSceneSetAsync(const std::string &fileName)
{
    return queueSave(fileName, true, 0);
}

bool KRTEngine::renderImageAsync(const vyrRT_render_options &options)
{
    // Only renders for a background process or for the queue are taken; other options are refused
    // before anything is changed.
    if (!options.background_process && !options.add_to_queue)
        return false;
    if (!m_api)
        return false;
    m_api->busy_set(true);
    if (queueTask(new RenderImageTask(this, options)))
        return true;
    m_api->busy_set(false);
    return false;
}

void KRTEngine::watchSave(const std::shared_ptr<KRTEngineSaveState> &state)
{
    auto watch = std::make_unique<SaveWatch>(SaveWatch{this, state});
    SaveWatch *raw = watch.get();
    {
        std::lock_guard<std::mutex> lock(m_saveMutex);
        m_pendingSaves.push_back(std::move(watch));
    }
    m_api->call_back(pollSave, raw, nullptr); // m_pendingSaves owns it
}

// Render thread, once per batch until the facade has handled the save.
bool KRTEngine::pollSave(void *data)
{
    auto *watch = static_cast<SaveWatch *>(data);
    KRTEngine *engine = watch->engine;
    vyrRT_session *session = engine->m_api ? engine->m_api->session() : nullptr;
    if (session && session->save_pending.load())
        return true;
    // The state is answered before the erase below, which frees `watch`. Without a session there
    // is no status to read, so the save counts as refused.
    watch->state->finish(session ? session->save_status.load() : KRTEngineSaveState::kRefused);
    std::lock_guard<std::mutex> lock(engine->m_saveMutex);
    auto &pending = engine->m_pendingSaves;
    for (auto it = pending.begin(); it != pending.end(); ++it)
        if (it->get() == watch) {
            pending.erase(it);
            break;
        }
    return false;
}

// The render thread is gone: saves it never finished are answered now.
void KRTEngine::finishPendingSaves()
{
    std::lock_guard<std::mutex> lock(m_saveMutex);
    // pollSave may have answered a save whose watch is still listed; its result is kept.
    for (const auto &watch : m_pendingSaves)
        if (!watch->state->done.load())
            watch->state->finish(KRTEngineSaveState::kRefused);
    m_pendingSaves.clear();
}

// ------------------------------------------------------------- chunk files

KChunkFileWriter KRTEngine::openChunkFile(const std::string &fileName)
{
    // Stopped: no scene to save into, and the writer cannot open.
    if (m_api)
        saveModules();
    KChunkFileWriter writer(m_api);
    writer.open(fileName);
    return writer;
}

// --------------------------------------------------------------- materials

bool KRTEngine::materialRename(int32_t id, const std::string &name)
{
    vyrMaterial *material = vyr_material_get(scene(), static_cast<uint32_t>(id));
    if (!material)
        return false;
    m_api->lock();
    vyr_material_rename(material, name.c_str());
    m_api->unlock();
    return true;
}

bool KRTEngine::materialSave(const std::string &fileName, const MaterialFileEntry &entry)
{
    vyrMaterial *material = vyr_material_get(scene(), static_cast<uint32_t>(entry.id));
    // The file gives the icon a 32-bit length.
    if (!material || entry.icon.size() > size_t(INT32_MAX))
        return false;
    // The API takes parallel arrays of names and materials, here with one entry each. An empty
    // icon is passed as null with length 0.
    const char *names[] = {entry.name.c_str()};
    vyrMaterial *materials[] = {material};
    return m_api->material_file_save(fileName.c_str(), 0, names, materials, 1,
                                     entry.icon.empty() ? nullptr : entry.icon.data(),
                                     static_cast<int32_t>(entry.icon.size()));
}

std::vector<KRTEngine::MaterialFileEntry> KRTEngine::materialFileRead(const std::string &fileName)
{
    std::vector<MaterialFileEntry> entries;
    std::vector<vyrMaterial *> added;
    if (!m_api || m_api->material_file_read(fileName.c_str(), added) == 0)
        return entries;
    for (const vyrMaterial *material : added) {
        entries.push_back({static_cast<int32_t>(material->id), material->name ? material->name : "", material->icon});
        if (!(material->flags & VYR_MATERIAL_SUB) || !material->related)
            continue;
        const std::vector<uint32_t> &subs = *material->related;
        // A list naming the multi-material itself does not drop it.
        auto isSub = [&subs, material](const MaterialFileEntry &e) {
            const auto id = static_cast<uint32_t>(e.id);
            return id != material->id && std::find(subs.begin(), subs.end(), id) != subs.end();
        };
        // Drops the sub-materials collected so far, leaving their multi-material to stand for
        // them. With materials 5, 6 and 7 read in that order, and 7 listing 5, 6 and 7, entries 5
        // and 6 go and 7 stays. Entries added later are not checked against this list.
        entries.erase(std::remove_if(entries.begin(), entries.end(), isSub), entries.end());
    }
    return entries;
}
