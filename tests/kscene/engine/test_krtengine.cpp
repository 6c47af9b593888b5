// The engine host over the real facade: module phases in registration order,
// chunks handed to their modules after a load, the feedback pump, the
// render-thread tasks and the file references.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kscene/engine/kfakeimage.h"
#include "kscene/engine/chunks/kfileset.h"
#include "kscene/engine/kmoduleloader.h"
#include "kscene/engine/krtengine.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_session.h"
#include "support/testsupport.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/scene/vyrgeometryupdate.h"
#include "vyrrender/images/vyrimageloader.h"
#include "vyrrender/scenefile/vyrsceneapi.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

// Creates the QCoreApplication on the first call and does nothing later, because SetUp calls this
// before every fixture test. The name, argc and argv are static since QCoreApplication keeps
// referring to them for its whole life, where locals would dangle. The object is not deleted here,
// so it outlasts the tests.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "test_kengine";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Records every call in a shared log; answers and consumption are set per test.
class RecordingModule : public KRTModule {
public:
    // The log is held by reference and must outlive the module. EngineHost declares m_log ahead of
    // its engine and module pointers, so the log is destroyed after them.
    RecordingModule(int32_t id, std::string name, std::vector<std::string> &log)
        : m_id(id), m_name(std::move(name)), m_log(log)
    {
    }

    int32_t id() const override { return m_id; }
    const char *name() const override { return m_name.c_str(); }
    bool init() override { return note("init", initResult); }
    bool setup() override { return note("setup", setupResult); }
    // With an empty toSave this writes no chunk and just answers saveResult. Otherwise it reuses
    // the chunk that chunkId names and adds a root chunk when there is none, so repeated saves
    // rewrite one chunk instead of piling up new ones.
    bool save() override
    {
        note("save", true);
        if (toSave.empty())
            return saveResult;
        KBinaryChunkRef chunk = findChunk(chunkId);
        if (!chunk.isValid())
            chunk = addRootChunk();
        chunkId = chunk.itemId();
        // The write stands first in the condition, so the data reaches the chunk even when a test
        // sets saveResult to false.
        return chunk.write(toSave) && saveResult;
    }
    void shutdown() override { note("shutdown", true); }
    bool parseChunk(KBinaryChunkRef chunk) override
    {
        // The stream buffer iterators copy raw bytes, so blanks and embedded nul bytes survive.
        // The last chunk parsed decides chunkId: after 500 and then 501 it is 501, and a later
        // save() writes into that one.
        std::istringstream stream = chunk.openStream();
        parsed.emplace_back(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        chunkId = chunk.itemId();
        return note("parse", parseResult);
    }
    bool handleEvent(vyrRT_feedback_event *event) override
    {
        // The type is recorded before the change below, so seenEvents holds what the module was
        // offered, not what it made of it.
        seenEvents.push_back(event->type);
        note("event", true);
        if (event->type == consumeType) {
            // Marks the event in place, so type 1 becomes 1001 and a test can tell that later
            // readers got this same changed event.
            event->type += 1000;
            return true;
        }
        return false;
    }

    bool initResult = true, setupResult = true, saveResult = true, parseResult = true;
    // A type that no test here posts, so by default the module lets events pass to the next one.
    int32_t consumeType = -1;
    std::string toSave;
    // Start value that stands for no chunk. save() relies on findChunk() giving an invalid
    // reference for it and then adds the chunk.
    uint32_t chunkId = 0xFFFFFFFFu;
    std::vector<std::string> parsed;
    std::vector<int32_t> seenEvents;

private:
    // Logs "name:phase", for example "first:init", and hands the result through, so an override
    // can log and answer in one expression. logOf() depends on the phase being at the end.
    bool note(const char *phase, bool result)
    {
        m_log.push_back(m_name + ":" + phase);
        return result;
    }

    int32_t m_id;
    std::string m_name;
    std::vector<std::string> &m_log;
};

// Overrides nothing but the two functions a module must supply, so the other phases run the
// defaults of KRTModule.
class BareModule : public KRTModule {
public:
    int32_t id() const override { return 77; }
    const char *name() const override { return "bare"; }
};

class Receiver : public QObject {
public:
    std::vector<int32_t> types;

protected:
    // Runs when Qt delivers a posted event. The type has to be checked before the cast, because
    // customEvent() also receives any other user event, which must not be read as a
    // KRTEngineEvent.
    void customEvent(QEvent *event) override
    {
        if (event->type() == KRTEngineEvent::eventType())
            types.push_back(static_cast<KRTEngineEvent *>(event)->event()->type);
    }
};

// The extra text goes behind the complete cube scene, so an empty string gives the plain cube.
// Tests append other blocks this way too, not just chunks.
std::string cubeWithChunks(const std::string &chunks)
{
    return testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn")) + chunks;
}

class EngineHost : public testing::Test {
protected:
    // Gives each test its own engine, not yet started. Tests call start() themselves, which leaves
    // room to set module answers, add modules or change settings before init().
    void SetUp() override
    {
        ensureApplication();
        m_engine = std::make_unique<KRTEngine>();
        m_engine->setVersion(9, 0, 0);
        // Has to come before start(), since a started engine ignores a new path.
        m_engine->setApplicationPath(testsupport::binaryDir() + "/test_kengine");
        m_first = std::make_shared<RecordingModule>(100, "first", m_log);
        m_second = std::make_shared<RecordingModule>(200, "second", m_log);
        // The order of these two calls is the order the phase tests expect in the log: "first"
        // ahead of "second".
        m_engine->addModule(m_first);
        m_engine->addModule(m_second);
    }

    // A failed ASSERT leaves just this helper, not the test that called it; the test body goes on
    // with an engine that did not start.
    void start() { ASSERT_EQ(m_engine->init(), VYR_RT_SUCCESS); }

    // Each call overwrites the same scene.qsn in the test's folder. The result is returned rather
    // than checked, so tests can also expect a failure.
    vyrRT_RESULT load(const std::string &text)
    {
        const std::string path = m_dir.file("scene.qsn");
        testsupport::writeFile(path, text);
        return m_engine->loadScene(path);
    }

    // Picks the entries that end in the phase and keeps their order. For "save" and "first:save"
    // the lengths are 4 and 10, so the comparison starts at position 6. The size test comes first
    // because the subtraction is unsigned and would wrap for a shorter entry.
    std::vector<std::string> logOf(const std::string &phase) const
    {
        std::vector<std::string> out;
        for (const std::string &entry : m_log)
            if (entry.size() > phase.size() && entry.compare(entry.size() - phase.size(), phase.size(), phase) == 0)
                out.push_back(entry);
        return out;
    }

    testsupport::TempDir m_dir;
    std::vector<std::string> m_log;
    std::unique_ptr<KRTEngine> m_engine;
    std::shared_ptr<RecordingModule> m_first;
    std::shared_ptr<RecordingModule> m_second;
};

TEST_F(EngineHost, StoppedEngineRefusesWork)
{
    // No start() here: these calls have to answer without a session. The refused load leaves the
    // scene file name at "startup.qsn", and the refused save returns a state that is already done,
    // so a caller waiting on it would not hang.
    EXPECT_EQ(m_engine->api(), nullptr);
    EXPECT_TRUE(m_engine->isPaused());
    EXPECT_EQ(m_engine->loadScene("x.qsn"), 1);
    EXPECT_EQ(m_engine->sceneFile(), "startup.qsn");
    const auto state = m_engine->saveSceneAsync(m_dir.file("out.qsn"), 0);
    EXPECT_TRUE(state->done.load());
    EXPECT_FALSE(state->succeeded());
    EXPECT_EQ(m_engine->exit(), 0);
}

TEST_F(EngineHost, SceneFileLimitIsASettingAndRefusalsQuoteLittle)
{
    // The settings path and the size limit are shared by the whole process. The destructor puts
    // the path back and sets the limit to 0 on every way out of the test, including a failed
    // ASSERT. The old path is captured when the object is built, so it must be declared before the
    // path changes.
    struct Restore {
        QString settings = KSettings::filePath();
        ~Restore()
        {
            KSettings::setFilePath(settings);
            vyr_scene_file_limit_set(0);
        }
    } restore;
    // The settings file lives in the test's own folder, and the value is written before start()
    // because the limit is expected to be in force once init() returns.
    KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
    KSettings(QStringLiteral("Engine")).setValue(QStringLiteral("max scene file size MB"), 1);
    start();
    // One megabyte in the setting is 1 << 20, or 1048576 bytes.
    EXPECT_EQ(vyr_scene_file_limit(), uint64_t(1) << 20);

    testsupport::MessageCapture messages;
    const std::string cube = cubeWithChunks("");
    // The padding alone is 2 MiB, twice the limit, so the size of the cube file does not matter.
    EXPECT_NE(load(cube + "// " + std::string(size_t(2) << 20, 'x') + "\n"), VYR_RT_SUCCESS);
    EXPECT_TRUE(messages.contains("over the scene file size limit")) << messages.all().substr(0, 500);
    // Within the limit, a token of most of a megabyte is quoted by a prefix.
    EXPECT_NE(load(cube + "image {\n  gain " + std::string(size_t(900) << 10, '7') + "e9999\n}\n"),
              VYR_RT_SUCCESS);
    EXPECT_TRUE(messages.contains("number out of range")) << messages.all().substr(0, 500);
    // Checks all captured messages, not just the expected ones, so the long token cannot slip
    // through in some other text.
    for (const std::string &text : messages.texts())
        EXPECT_LT(text.size(), 600u) << text.substr(0, 200);
    // The pending error may be null, and a std::string must not be built from a null pointer.
    const char *pending = vyr_error_get(m_engine->scene());
    EXPECT_LT(std::string(pending ? pending : "").size(), 600u);
    EXPECT_EQ(m_engine->exit(), 0);
}

TEST_F(EngineHost, PhasesVisitModulesInOrderAndFailuresDoNotStopThem)
{
    // Set before start(), because init() already reads the first answer. Every failing phase
    // should give one warning and still reach the second module, while the engine's own init() and
    // setupScene() succeed.
    m_first->initResult = false;
    m_first->setupResult = false;
    m_first->saveResult = false;
    testsupport::MessageCapture capture;
    start();
    EXPECT_EQ(logOf("init"), (std::vector<std::string>{"first:init", "second:init"}));
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Module 'first' failed to initialize\n"), 1);
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    EXPECT_EQ(m_engine->setupScene(), VYR_RT_SUCCESS);
    EXPECT_EQ(logOf("setup"), (std::vector<std::string>{"first:setup", "second:setup"}));
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "first setup failed\n"), 1);
    m_engine->saveModules();
    EXPECT_EQ(logOf("save"), (std::vector<std::string>{"first:save", "second:save"}));
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Failed saving data for module id 100\n"), 1);
    m_engine->exit();
    // The first module is shut down although its init() answered false, so a module's shutdown()
    // has to cope with an init() that failed.
    EXPECT_EQ(logOf("shutdown"), (std::vector<std::string>{"first:shutdown", "second:shutdown"}));
    EXPECT_EQ(m_engine->api(), nullptr);
}

TEST_F(EngineHost, MigrationModuleComesFirst)
{
    // The engine brings at least one module of its own besides the two from SetUp. The ASSERT also
    // guards the indexing below.
    ASSERT_GE(m_engine->modules().size(), 3u);
    EXPECT_EQ(m_engine->modules()[0]->id(), -2);
    EXPECT_EQ(m_engine->modules()[1].get(), m_first.get());
}

TEST_F(EngineHost, ApplicationPathIsFixedWhileStarted)
{
    const std::string original = m_engine->applicationPath();
    start();
    // Ignored without an error while the engine is started; the same call after exit() takes
    // effect.
    m_engine->setApplicationPath("/elsewhere/app");
    EXPECT_EQ(m_engine->applicationPath(), original);
    m_engine->exit();
    m_engine->setApplicationPath("/elsewhere/app");
    EXPECT_EQ(m_engine->applicationPath(), "/elsewhere/app");
}

TEST_F(EngineHost, FindModuleGivesTheFirstOfAnId)
{
    // Shares id 100 with the first module but is added later, so a lookup by id does not reach it.
    auto twin = std::make_shared<RecordingModule>(100, "twin", m_log);
    m_engine->addModule(twin);
    EXPECT_EQ(m_engine->findModule(100), m_first);
    EXPECT_EQ(m_engine->findModule(200), m_second);
    EXPECT_EQ(m_engine->findModule(5), nullptr);
    EXPECT_EQ(twin->engine(), m_engine.get());
    // The test still holds the twin when the engine goes. Its link to the engine must be cleared
    // by then, or engine() would return a dangling pointer.
    m_engine.reset();
    EXPECT_EQ(twin->engine(), nullptr);
    EXPECT_EQ(twin->api(), nullptr);
}

TEST_F(EngineHost, RootChunksGoToTheirModulesInListOrder)
{
    start();
    // "one", "two", an empty chunk of the first module, "three" for the
    // second, and one nobody owns.
    const std::string chunks = "chunk 100 3 \"b25l\" { id 500 }\n"
                               "chunk 100 3 \"dHdv\" { id 501 }\n"
                               "chunk 100 0 \"\" { id 502 }\n"
                               "chunk 200 5 \"dGhyZWU=\" { id 503 }\n"
                               "chunk 4242 3 \"eHl6\" { id 504 }\n";
    ASSERT_EQ(load(cubeWithChunks(chunks)), VYR_RT_SUCCESS);
    // The empty chunk 502 is not handed over: there is no third entry, and chunkId stays at 501,
    // the last chunk with data.
    EXPECT_EQ(m_first->parsed, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(m_first->chunkId, 501u);
    EXPECT_EQ(m_second->parsed, (std::vector<std::string>{"three"}));
    // A chunk whose type matches no module is no error. It stays in the scene with its type, which
    // is what lets a later save carry it along.
    KBinaryChunkRef stranger(vyr_group_item_from_id(m_engine->scene(), 504));
    ASSERT_TRUE(stranger.isValid());
    EXPECT_EQ(stranger.typeId(), 4242);
    // A module finds only chunks of its own type.
    EXPECT_TRUE(m_first->findChunk(500).isValid());
    EXPECT_FALSE(m_first->findChunk(503).isValid());
    EXPECT_FALSE(m_first->findChunk(504).isValid());
    EXPECT_FALSE(m_first->findChunk(13).isValid());
    EXPECT_FALSE(m_first->findChunk(99999).isValid());
}

TEST_F(EngineHost, FailedChunkParseFailsTheLoadButVisitsEveryChunk)
{
    // One refused chunk turns the result of the load into an error, but the loop over the chunks
    // goes on, so the second module still gets "three".
    m_first->parseResult = false;
    start();
    testsupport::MessageCapture capture;
    const std::string chunks = "chunk 100 3 \"b25l\" { id 500 }\n"
                               "chunk 200 5 \"dGhyZWU=\" { id 503 }\n";
    EXPECT_EQ(load(cubeWithChunks(chunks)), VYR_RT_LIBRARY_ERROR);
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Module 'first' chunk 500 failed parsing"), 1);
    EXPECT_EQ(m_second->parsed, (std::vector<std::string>{"three"}));
}

TEST_F(EngineHost, AddedChunksBelongToTheModule)
{
    start();
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    KBinaryChunkRef chunk = m_first->addRootChunk();
    ASSERT_TRUE(chunk.isValid());
    EXPECT_EQ(chunk.typeId(), 100);
    EXPECT_EQ(chunk.item()->parent, m_engine->scene()->root);
    // The lookup gives the very same item, not a copy, so writing through either reference changes
    // the one chunk in the scene.
    EXPECT_EQ(m_first->findChunk(chunk.itemId()).item(), chunk.item());
    EXPECT_FALSE(m_second->findChunk(chunk.itemId()).isValid());
    // Without a parent item there is nowhere to put the chunk, and the answer is an invalid
    // reference instead of a crash.
    EXPECT_FALSE(m_first->addChunk(nullptr).isValid());
}

TEST_F(EngineHost, SavedChunksComeBackAfterAReload)
{
    start();
    // Chunk 504 has data but no owner and 505 has an owner's type but no data, so one save shows
    // which of the two survives.
    ASSERT_EQ(load(cubeWithChunks("chunk 4242 3 \"eHl6\" { id 504 }\nchunk 100 0 \"\" { id 505 }\n")), VYR_RT_SUCCESS);
    ASSERT_NE(vyr_group_item_from_id(m_engine->scene(), 505), nullptr);
    ASSERT_EQ(m_engine->setupScene(), VYR_RT_SUCCESS);
    // The save is carried out by the render thread, so rendering has to be running before
    // saveSceneAsync() for the wait below to end in success.
    ASSERT_EQ(m_engine->api()->render_begin(), 1);
    // The length is given because the text holds a nul byte: 5 + 1 + 5 = 11. Without it the string
    // would end after "first".
    m_first->toSave = std::string("first\0bytes", 11);
    m_second->toSave = "second";
    const std::string path = m_dir.file("saved.qsn");
    const auto state = m_engine->saveSceneAsync(path, 0);
    ASSERT_TRUE(state->wait(20000));
    ASSERT_TRUE(state->succeeded()) << "status " << state->status.load();
    m_engine->exit();
    // The module objects live on across exit() and start(). Clearing them makes sure that what is
    // compared below came from the reload.
    m_first->parsed.clear();
    m_second->parsed.clear();
    start();
    ASSERT_EQ(m_engine->loadScene(path), VYR_RT_SUCCESS);
    EXPECT_EQ(m_first->parsed, (std::vector<std::string>{std::string("first\0bytes", 11)}));
    EXPECT_EQ(m_second->parsed, (std::vector<std::string>{"second"}));
    KBinaryChunkRef stranger(vyr_group_item_from_id(m_engine->scene(), 504));
    ASSERT_TRUE(stranger.isValid());
    EXPECT_EQ(stranger.typeId(), 4242);
    std::istringstream stream = stranger.openStream();
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()), "xyz");
    // An empty chunk is not written.
    EXPECT_EQ(vyr_group_item_from_id(m_engine->scene(), 505), nullptr);
}

TEST_F(EngineHost, MalformedChunksFailTheLoadCleanly)
{
    const char *const cases[] = {
        "chunk 100 9 \"b25l\" { id 500 }\n",  // fewer bytes than declared
        "chunk 100 1 \"b25l\" { id 500 }\n",  // more bytes than declared
        "chunk 100 3 \"b2!l\" { id 500 }\n",  // not base64
        "chunk 100 -3 \"b25l\" { id 500 }\n", // negative size
        "chunk 100 3 \"b25l\" { id 500 \n",   // unclosed block
        "chunk 100 3\n",
    };
    for (const char *chunk : cases) {
        // Every case gets its own session, so what one failed load leaves behind cannot affect the
        // next.
        start();
        testsupport::MessageCapture capture;
        EXPECT_NE(load(cubeWithChunks(chunk)), VYR_RT_SUCCESS) << chunk;
        // A malformed chunk must not reach its module at all, not even with the bytes that could
        // be decoded.
        EXPECT_TRUE(m_first->parsed.empty()) << chunk;
        m_engine->exit();
    }
}

TEST_F(EngineHost, FailedSaveReportsItsStatusAndClearsBusy)
{
    start();
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    ASSERT_EQ(m_engine->setupScene(), VYR_RT_SUCCESS);
    ASSERT_EQ(m_engine->api()->render_begin(), 1);
    // The facade takes the request; the render thread cannot write there.
    const auto state = m_engine->saveSceneAsync(m_dir.file("no/such/folder/out.qsn"), 0);
    ASSERT_TRUE(state->wait(20000));
    EXPECT_FALSE(state->succeeded());
    EXPECT_NE(state->status.load(), 0);
    // The modules are saved before the file is written, so both entries are there although the
    // write failed.
    EXPECT_EQ(logOf("save"), (std::vector<std::string>{"first:save", "second:save"}));
    EXPECT_FALSE(m_engine->api()->is_busy());
}

TEST_F(EngineHost, RenderImageNeedsARenderJob)
{
    // Started but without a scene set up or rendering begun. The refusal must not leave the busy
    // flag set either.
    start();
    vyrRT_render_options options;
    EXPECT_FALSE(m_engine->renderImageAsync(options));
    EXPECT_FALSE(m_engine->api()->is_busy());
}

TEST_F(EngineHost, QueuedTasksAreDeletedOnceRunOrNot)
{
    // The engine deletes the task, so the object cannot be asked afterwards. The counts therefore
    // go to variables of the test, through references that must stay valid until the task is gone.
    struct Counted : KRTEngineTask {
        Counted(int &ran, int &deleted) : m_ran(ran), m_deleted(deleted) {}
        ~Counted() override { ++m_deleted; }
        void run() override { ++m_ran; }
        int &m_ran;
        int &m_deleted;
    };
    start();
    int ran = 0, deleted = 0;
    // A queued task belongs to the engine from here on; the test must not delete it.
    ASSERT_TRUE(m_engine->queueTask(new Counted(ran, deleted)));
    // Without a render thread the flush handles the call-back here.
    m_engine->api()->events_flush(true);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(deleted, 1);
    // The session ends before anything takes the second one.
    ASSERT_TRUE(m_engine->queueTask(new Counted(ran, deleted)));
    // Ending the session deletes the waiting task without running it: ran stays at 1 while deleted
    // goes to 2.
    m_engine->exit();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(deleted, 2);
}

// Work the first frame does not need runs after it; other tasks at the
// first batch.
TEST_F(EngineHost, TasksThatWaitForTheFirstFrameRunAfterIt)
{
    // Stores how many frames were finished at the moment the task ran. The target is atomic
    // because the render thread writes it while the test polls it.
    struct Noted : KRTEngineTask {
        Noted(vyrRT_api *api, bool waits, std::atomic<int64_t> &frames) : m_api(api), m_waits(waits), m_frames(frames)
        {
        }
        void run() override { m_frames = int64_t(m_api->session()->frames_rendered.load()); }
        bool waitsForFirstFrame() const override { return m_waits; }
        vyrRT_api *m_api;
        bool m_waits;
        std::atomic<int64_t> &m_frames;
    };
    start();
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    ASSERT_EQ(m_engine->setupScene(), VYR_RT_SUCCESS);
    // Minus one means not run yet, since 0 is a real answer: the task ran before any frame was
    // done.
    std::atomic<int64_t> waiting{-1}, first{-1};
    vyrRT_api *api = m_engine->api();
    // The waiting task is queued first, so it would also run first if queue order alone decided.
    // Both are queued before rendering begins, so they are there for the first batch.
    ASSERT_TRUE(m_engine->queueTask(new Noted(api, true, waiting)));
    ASSERT_TRUE(m_engine->queueTask(new Noted(api, false, first)));
    ASSERT_EQ(api->render_begin(), 1);
    // The time limit makes a task that never runs fail the checks below instead of hanging the
    // test.
    const double limit = vyr_get_time() + 20;
    while ((waiting < 0 || first < 0) && vyr_get_time() < limit)
        vyr_sleep(2);
    EXPECT_EQ(first.load(), 0);
    EXPECT_GE(waiting.load(), 1);
}

// The exit does not wait for display work the render thread has not begun;
// work that says it outlives the document still runs in that batch, and the
// next start runs tasks again.
TEST_F(EngineHost, ExitDropsTasksNotBegunUnlessTheyAreKept)
{
    // One task type for three roles: the blocking one holds the render thread, the droppable one
    // must not run, and the kept one must. ran is atomic because the test polls it during
    // rendering; deleted can be a plain int because it is read after exit() or the flush has
    // returned.
    struct Step : KRTEngineTask {
        Step(vyrRT_api *api, bool blocks, bool dropped, std::atomic<int> &ran, int &deleted)
            : m_api(api), m_blocks(blocks), m_dropped(dropped), m_ran(ran), m_deleted(deleted)
        {
        }
        ~Step() override { ++m_deleted; }
        void run() override
        {
            ++m_ran;
            // Busy until the exit has asked the render thread to stop.
            const double limit = vyr_get_time() + 20;
            // Holding the thread until stop is set ensures that exit() arrives while the other two
            // tasks have not begun. The time limit ends the loop if stop never comes.
            while (m_blocks && !m_api->session()->stop.load() && vyr_get_time() < limit)
                vyr_sleep(1);
        }
        bool droppedAtExit() const override { return m_dropped; }
        vyrRT_api *m_api;
        bool m_blocks, m_dropped;
        std::atomic<int> &m_ran;
        int &m_deleted;
    };
    start();
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    ASSERT_EQ(m_engine->setupScene(), VYR_RT_SUCCESS);
    vyrRT_api *api = m_engine->api();
    std::atomic<int> busy{0}, dropped{0}, kept{0};
    int deleted = 0;
    // One batch takes all three.
    ASSERT_TRUE(m_engine->queueTask(new Step(api, true, true, busy, deleted)));
    ASSERT_TRUE(m_engine->queueTask(new Step(api, false, true, dropped, deleted)));
    ASSERT_TRUE(m_engine->queueTask(new Step(api, false, false, kept, deleted)));
    ASSERT_EQ(api->render_begin(), 1);
    const double limit = vyr_get_time() + 20;
    // Once busy is 1, the render thread has taken the batch and sits in the first task. Calling
    // exit() earlier could end the session before anything had run.
    while (busy == 0 && vyr_get_time() < limit)
        vyr_sleep(1);
    ASSERT_EQ(busy.load(), 1);
    m_engine->exit();
    EXPECT_EQ(dropped.load(), 0);
    EXPECT_EQ(kept.load(), 1);
    // All three are deleted, whether they ran or not.
    EXPECT_EQ(deleted, 3);

    start();
    // The same kind of task that was dropped above now runs, so the stop of the last session must
    // not carry over. dropped goes from 0 to 1 and deleted from 3 to 4.
    ASSERT_TRUE(m_engine->queueTask(new Step(m_engine->api(), false, true, dropped, deleted)));
    m_engine->api()->events_flush(true);
    EXPECT_EQ(dropped.load(), 1);
    EXPECT_EQ(deleted, 4);
}

TEST_F(EngineHost, PumpStopsAtTheConsumerAndTheHandlerGetsEverything)
{
    start();
    Receiver receiver;
    m_engine->setEventHandler(new KRTEngineEventHandler(&receiver));
    // The first module keeps type 1 for itself, so the second is offered just type 2, while the
    // handler still receives both.
    m_first->consumeType = 1;
    for (int32_t type : {1, 2})
        m_first->postEvent(new vyrRT_feedback_event(type));
    // Posting only queues: nobody has seen the events yet.
    EXPECT_TRUE(m_first->seenEvents.empty());
    m_engine->processFeedbackEvents();
    EXPECT_EQ(m_first->seenEvents, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(m_second->seenEvents, (std::vector<int32_t>{2}));
    // The handler posts to the receiver, and no event loop runs in the test, so the posted events
    // have to be delivered by hand before types can be compared.
    QCoreApplication::sendPostedEvents(&receiver);
    // The consumer's change to the event reaches the handler.
    EXPECT_EQ(receiver.types, (std::vector<int32_t>{1001, 2}));
}

TEST_F(EngineHost, PumpWithoutHandlerDeletesEvents)
{
    // Counts deletions through the virtual destructor, so it also counts when the engine deletes
    // the event by its base type.
    struct Counted : vyrRT_feedback_event {
        explicit Counted(int &deleted) : m_deleted(deleted) {}
        ~Counted() override { ++m_deleted; }
        int &m_deleted;
    };
    start();
    int deleted = 0;
    m_second->postEvent(new Counted(deleted));
    m_second->postEvent(new Counted(deleted));
    m_engine->processFeedbackEvents();
    // The second module posted the events, yet the first one sees them: they are offered from the
    // start of the module list, whoever posted them.
    EXPECT_EQ(m_first->seenEvents.size(), 2u);
    EXPECT_EQ(deleted, 2);
    // Exit drains the queue without offering the events to anybody.
    m_second->postEvent(new Counted(deleted));
    // The third event is deleted with the session, taking deleted to 3, and the first module's
    // count stays at 2.
    m_engine->exit();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(m_first->seenEvents.size(), 2u);
}

TEST_F(EngineHost, ModuleWithOnlyIdAndNameIsValid)
{
    auto bare = std::make_shared<BareModule>();
    m_engine->addModule(bare);
    start();
    // The chunk's type is the bare module's id, so the load runs through the default parseChunk(),
    // which has to accept the data for the load to succeed.
    ASSERT_EQ(load(cubeWithChunks("chunk 77 3 \"eHl6\" { id 600 }\n")), VYR_RT_SUCCESS);
    EXPECT_EQ(m_engine->setupScene(), VYR_RT_SUCCESS);
    EXPECT_TRUE(bare->save());
    vyrRT_feedback_event event(3);
    EXPECT_FALSE(bare->handleEvent(&event));
    KFileSet files;
    bare->collectFiles(files);
    EXPECT_TRUE(files.files().empty());
}

TEST(FileReference, NamesDecideWhenBothAreGiven)
{
    KFileSet set;
    KFileReference a;
    a.name = "tex.png";
    a.path = "/one/tex.png";
    KFileReference b = a;
    b.path = "/two/tex.png";
    // Both entries carry the name "tex.png", so they count as equal despite their paths, and the
    // one added first stays.
    set.add(a);
    set.add(b);
    ASSERT_EQ(set.files().size(), 1u);
    EXPECT_EQ(set.files().begin()->path, "/one/tex.png");

    // These two have no name, so their paths tell them apart. Both are added, which makes 1 + 2 =
    // 3 entries.
    KFileReference c, d;
    c.path = "/one/x.png";
    d.path = "/two/x.png";
    set.add(c);
    set.add(d);
    EXPECT_EQ(set.files().size(), 3u);
}

TEST(FileReference, UnresolvedNameKeepsItsTextWithForwardSlashes)
{
    // The doubled backslashes are single ones in the text. With no such file to resolve to, the
    // name keeps the text as given and only the path has its separators turned.
    const KFileReference reference("no\\such\\dir\\file.png");
    EXPECT_FALSE(reference.found);
    EXPECT_EQ(reference.name, "no\\such\\dir\\file.png");
    EXPECT_EQ(reference.path, "no/such/dir/file.png");
    EXPECT_EQ(reference.ownerId, -1);
}

TEST(FileReference, ResolvedNameAndUniqueFound)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("t.png");
    // The file has to exist before the reference is built, because the constructor decides there
    // whether it is found. The content does not matter.
    testsupport::writeFile(file, "x");
    KFileReference found(file);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, file);
    struct Case {
        const char *path;
        bool valid;
    };
    // Only the path with a folder separator passes. A bare file name such as "a.png" is refused,
    // as are the names with a colon, a question mark or a bar.
    constexpr Case cases[] = {{"abc/def", true}, {"a.png", false}, {"c:x", false}, {"a?b", false}, {"a|b", false}};
    for (const Case &c : cases) {
        KFileReference r;
        r.path = c.path;
        EXPECT_EQ(r.hasValidPath(), c.valid) << c.path;
    }
    KFileSet set;
    KFileReference alias = found;
    // A different name with the same path makes this a separate entry in the set. uniqueFound()
    // then has to merge the two by path and leave out the missing file.
    alias.name = "alias";
    set.add(found);
    set.add(alias);
    set.add(KFileReference("missing.png"));
    const KFileSet unique = set.uniqueFound();
    ASSERT_EQ(unique.files().size(), 1u);
    // The set is ordered, so the smaller name of the two survives. The temporary folder's path is
    // not known in advance, so the expected name is worked out here.
    EXPECT_EQ(unique.files().begin()->name, file < std::string("alias") ? file : "alias");
}

} // namespace

// ---------------------------------------------- materials, chunk files, builder

namespace {

// Put in front of the valid and the broken body alike, so the broken file fails because of its
// body and not for lack of a header.
constexpr char kMaterialHeader[] = "//--vyr:mat:8--\n//--vyr:shader:5:0--\n// Solvane material file - test\n";

// "Early" is listed by the multi-material before it, "Late" after it.
constexpr char kMultiBody[] = R"(shader "rtrt_surface" 1 {
  base_color rgb(0.2, 0.4, 0.6)
}
material "Early" {
  slot 0 @1
  id 5
}
material "Both" {
  materials int[2](5, 8)
  flags 0x800
  slot 0 @1
  id 7
}
material "Late" {
  slot 0 @1
  id 8
}
)";

// Reduces the entries to their names in the order read, so a whole result can be compared at once.
std::vector<std::string> namesOf(const std::vector<KRTEngine::MaterialFileEntry> &entries)
{
    std::vector<std::string> out;
    for (const auto &entry : entries)
        out.push_back(entry.name);
    return out;
}

} // namespace

TEST_F(EngineHost, MaterialRenameReachesTheLibraryMaterial)
{
    // With the engine stopped there is no scene to rename in, so the answer is false. Below, an id
    // that names no material gets the same answer.
    EXPECT_FALSE(m_engine->materialRename(0, "Lacquer"));
    start();
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    EXPECT_TRUE(m_engine->materialRename(0, "Lacquer"));
    EXPECT_STREQ(vyr_material_get(m_engine->scene(), 0)->name, "Lacquer");
    EXPECT_STREQ(vyr_material_get(m_engine->scene(), 1)->name, "Ground");
    EXPECT_FALSE(m_engine->materialRename(99, "Nothing"));
}

TEST_F(EngineHost, SavedMaterialReadsBackWithNameAndIcon)
{
    start();
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    const std::string path = m_dir.file("paint.mat");
    // The name differs from the one in the scene, which shows that the entry's name is written.
    // The icon holds a zero byte, so code that treated it as a C string would cut it after three
    // bytes.
    KRTEngine::MaterialFileEntry entry{0, "Saved paint", {1, 2, 3, 0, 5}};
    ASSERT_TRUE(m_engine->materialSave(path, entry));
    // An id naming no material writes nothing.
    entry.id = 99;
    EXPECT_FALSE(m_engine->materialSave(m_dir.file("none.mat"), entry));
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("none.mat")));

    // A new session makes sure the material comes from the file and not from what materialSave()
    // left in memory.
    m_engine->exit();
    start();
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    const auto read = m_engine->materialFileRead(path);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "Saved paint");
    EXPECT_EQ(read[0].icon, (std::vector<uint8_t>{1, 2, 3, 0, 5}));
    // The id of an entry read from a file names a material in the current scene: reading adds it
    // to the library there.
    const vyrMaterial *material = vyr_material_get(m_engine->scene(), uint32_t(read[0].id));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->name, "Saved paint");
    // The scene's own material keeps its name.
    EXPECT_STREQ(vyr_material_get(m_engine->scene(), 0)->name, "Cube paint");
}

TEST_F(EngineHost, MaterialFileReadDropsSubMaterialsListedBefore)
{
    const std::string path = m_dir.file("multi.mat");
    testsupport::writeFile(path, std::string(kMaterialHeader) + kMultiBody);
    EXPECT_TRUE(m_engine->materialFileRead(path).empty());
    start();
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    const auto read = m_engine->materialFileRead(path);
    // "Both" uses the ids 5 and 8. "Early" has id 5 and stands before it, so it is dropped; "Late"
    // has id 8 but comes after it, so it stays in the list.
    EXPECT_EQ(namesOf(read), (std::vector<std::string>{"Both", "Late"}));
    for (const auto &entry : read)
        EXPECT_TRUE(entry.icon.empty()) << entry.name;

    testsupport::MessageCapture capture;
    const std::string broken = m_dir.file("broken.mat");
    testsupport::writeFile(broken, std::string(kMaterialHeader) + "material {{{\n");
    // A file that cannot be parsed and one that does not exist both give an empty list, so a
    // caller cannot tell them apart by the result.
    EXPECT_TRUE(m_engine->materialFileRead(broken).empty());
    EXPECT_TRUE(m_engine->materialFileRead(m_dir.file("missing.mat")).empty());
}

TEST_F(EngineHost, ChunkFileHoldsTheModulesCurrentChunk)
{
    EXPECT_FALSE(m_engine->openChunkFile(m_dir.file("stopped.chunk")).isOpen());
    start();
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    // Set before the file is opened, because opening it saves the modules. That save also fills in
    // chunkId, which is used to pick the chunk below.
    m_first->toSave = "abc";
    const std::string path = m_dir.file("first.chunk");
    KChunkFileWriter writer = m_engine->openChunkFile(path);
    // Every module saved before the file opened.
    EXPECT_EQ(logOf("save"), (std::vector<std::string>{"first:save", "second:save"}));
    ASSERT_TRUE(writer.isOpen());
    writer.writeHeader();
    ASSERT_TRUE(writer.writeChunk(m_first->chunkId));
    // Closed before the file is read back, so that all of the text has reached it.
    ASSERT_TRUE(writer.close());
    const std::string text = testsupport::readFile(path);
    constexpr char kHeader[] = "//---tovrin:oss:9---\n//---import:oss:1---\n//---library:oss:1---\n"
                               "// This is a Solvane chunk file\n\n";
    // The size of the array includes the closing nul, hence the minus one.
    EXPECT_EQ(text.substr(0, sizeof kHeader - 1), kHeader);
    // "abc" is 3 bytes and "YWJj" in base64. The id is whatever the save was given, so it is taken
    // from the module.
    const std::string chunk = "chunk 100 3 \"YWJj\" {\n  id " + std::to_string(m_first->chunkId) + "\n}\n";
    // Guards the unsigned subtraction below, which would wrap if the file were shorter than the
    // chunk. Just the start and the end of the file are compared, leaving open what lies between.
    ASSERT_GE(text.size(), chunk.size());
    EXPECT_EQ(text.substr(text.size() - chunk.size()), chunk) << text;
}

TEST_F(EngineHost, SceneRenderBuildsIntoTheCurrentScene)
{
    EXPECT_EQ(m_engine->sceneRender(), nullptr);
    start();
    ASSERT_EQ(load(cubeWithChunks("")), VYR_RT_SUCCESS);
    vyrScene_api *building = m_engine->sceneRender();
    ASSERT_NE(building, nullptr);
    building->load_begin("vyrextra.so");
    building->load_end();
    // After a matched begin and end the same builder is handed out again, so callers share it for
    // as long as it is sound.
    EXPECT_EQ(m_engine->sceneRender(), building);
    const std::vector<std::string> sections = vyr_get_custom_modules(m_engine->scene());
    EXPECT_NE(std::find(sections.begin(), sections.end(), "vyrextra.so"), sections.end());
    // A call out of order spoils that builder; the next caller gets a sound one.
    building->load_end();
    ASSERT_TRUE(building->failed());
    vyrScene_api *fresh = m_engine->sceneRender();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->failed());
    m_engine->exit();
    EXPECT_EQ(m_engine->sceneRender(), nullptr);
}

TEST(FakeImage, FlatSixteenBySixteenImageWithAWarning)
{
    KFakeImage loader;
    // The null entry stands for reading without a file name, where the warning quotes an empty
    // name. It needs the cast because a plain nullptr has another type than the string, and the
    // list's element type could not be deduced.
    for (const char *name : {"shot.psd", static_cast<const char *>(nullptr)}) {
        testsupport::MessageCapture capture;
        std::unique_ptr<vyrByte_image> image(name ? loader.load(name) : loader.read());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 16);
        EXPECT_EQ(image->height, 16);
        EXPECT_EQ(image->channels, 3);
        // 16 * 16 * 3 = 768 bytes, and all of them are 1.
        ASSERT_EQ(image->pixels.size(), 768u);
        EXPECT_TRUE(std::all_of(image->pixels.begin(), image->pixels.end(), [](uint8_t b) { return b == 1; }));
        const std::string expected = std::string("Loading fake image for '") + (name ? name : "") + "'\n";
        EXPECT_EQ(capture.count(VYR_MSG_WARNING, expected.c_str()), 1) << capture.all();
    }
    // The loader only produces images: saving and asking for information are both refused.
    EXPECT_FALSE(loader.save(nullptr, "x.psd"));
    EXPECT_FALSE(loader.info("x.psd", nullptr, nullptr));
}

TEST_F(EngineHost, FakeImageExtensionsAreRegisteredAtInit)
{
    // The extensions are added once without and once with a dot, and in both letter cases, since
    // all of these forms have to match. The module must be in the engine before start(), as it
    // registers the loaders during init.
    auto loader = std::make_shared<KModuleLoader>();
    loader->addFakeImageExtension("psd");
    loader->addFakeImageExtension(".TGA");
    m_engine->addModule(loader);
    start();
    vyrScene *scene = m_engine->scene();
    // The extension must follow a dot in the file name itself: "psd" alone has none, and in
    // "dir.psd/file" it belongs to the folder. Letter case is ignored, so "WALL.PSD" matches.
    const struct {
        const char *file;
        bool placeholder;
    } cases[] = {{"maps/wall.psd", true}, {"WALL.PSD", true}, {"a.tga", true}, {"a.png", false},
                 {"psd", false},          {"dir.psd/file", false}};
    for (const auto &c : cases)
        EXPECT_EQ(vyr_image_loader_find(scene, c.file) != nullptr, c.placeholder) << c.file;
    // The caller owns the returned image, so it goes straight into a unique_ptr.
    std::unique_ptr<vyrByte_image> image(vyr_image_loader_find(scene, "wall.psd")->load("wall.psd"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels.size(), 768u);
}

TEST(GeometryUpdate, WholeSceneOrAGroupItemOnly)
{
    // Works on a bare scene without an engine. A null item means the whole scene and is accepted,
    // a camera is refused because it is no group, and a null scene is refused too. The camera sits
    // on the stack and is never linked into the scene, so deleting the scene does not touch it.
    vyrScene *scene = vyr_scene_new();
    vyrGroup_item camera;
    camera.kind = VYR_ITEM_CAMERA;
    EXPECT_TRUE(vyr_group_update_new_geometry(scene, nullptr));
    EXPECT_FALSE(vyr_group_update_new_geometry(scene, &camera));
    EXPECT_FALSE(vyr_group_update_new_geometry(nullptr, nullptr));
    vyr_scene_delete(scene);
}
