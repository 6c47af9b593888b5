// Render jobs and batch mode through the engine host: a render request with
// the separate-process option is written by the render thread and rendered
// by the project's own render process while the real-time loop goes on; a
// queue request is listed in the queue file; a batch engine renders one
// still from render_begin.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kscene/engine/krenderprocess.h"
#include "kscene/engine/krtengine.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/render/vyrrt_render_process.h"
#include "rtapi/api/vyrrt_session.h"
#include "support/testsupport.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

using testsupport::MessageCapture;

// Drives still-image rendering along its different routes and judges each by the files it leaves,
// the messages it logs and the state of the engine. In the RenderJobs tests the engine writes a
// job file, and a render process or a direct call of KRenderProcess::run() turns that file into an
// image. FrameWatch runs beside the real-time loop to show that it keeps delivering meanwhile. The
// BatchMode tests set up engines without that loop and check what render_begin() and setup do
// then. Since requests are asynchronous, the tests poll for their results, up to the limit set
// here.
constexpr double kJobLimitSeconds = 60.0;

// Qt allows one application object per process, so an existing one is kept. The new one is not
// deleted and serves the tests that follow.
void ensureApplication()
{
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so they
    // are static and not locals of this call.
    static int argc = 1;
    static char name[] = "test_kengine";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Tests whether the file can be opened for reading; one that is there but unreadable counts as
// missing.
bool exists(const std::string &path) { return std::ifstream(path).good(); }

// Polls until the condition holds; false after the limit.
template <typename Condition>
bool waitFor(Condition condition, double seconds = kJobLimitSeconds)
{
    // The condition is tested before the clock, so it runs at least once even with a limit of
    // zero. It runs on the calling thread, with 10 ms of sleep between tries.
    const double limit = vyr_get_time() + seconds;
    while (!condition()) {
        if (vyr_get_time() > limit)
            return false;
        vyr_sleep(10);
    }
    return true;
}

// Takes every new real-time frame on a thread of its own and keeps the
// times they came at.
class FrameWatch {
public:
    // The thread enters run() while the constructor is still at work, so all it uses has to be
    // initialized by then. The api is held by reference and must outlive the watch.
    explicit FrameWatch(vyrRT_api &api) : m_api(api), m_thread([this] { run(); }) {}
    ~FrameWatch() { stop(); }

    // May be called twice: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing more.
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times.size();
    }
    size_t countBetween(double from, double to) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Both ends count, so a frame that came exactly at `from` or `to` is included.
        return size_t(std::count_if(m_times.begin(), m_times.end(), [&](double t) { return t >= from && t <= to; }));
    }
    // The longest time without a frame between `from` and `to`.
    double longestGap(double from, double to) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The span's ends act as frames. From 0 to 10 with frames at 2, 3 and 7, the gaps are 2,
        // 1, 4 and at the end 3, so the result is 4. Without a frame the result is the whole span.
        // The times have to be in rising order, which holds because one thread appends them as
        // they come.
        double last = from, gap = 0;
        for (double t : m_times) {
            if (t < from || t > to)
                continue;
            gap = std::max(gap, t - last);
            last = t;
        }
        return std::max(gap, to - last);
    }

private:
    void run()
    {
        vyr::pt::Frame8 frame;
        while (!m_stop.load()) {
            // The frame is taken without the mutex; the lock covers just the append, so count()
            // does not wait for a frame to be copied.
            if (m_api.realtime_frame_take(true, &frame, nullptr)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_times.push_back(vyr_get_time());
            } else {
                // Sleeps only when nothing new was there, so waiting frames are taken without
                // delay.
                vyr_sleep(1);
            }
        }
    }

    vyrRT_api &m_api;
    mutable std::mutex m_mutex;
    std::vector<double> m_times;
    std::atomic<bool> m_stop{false};
    // Has to stay the last member: members are initialized in the order of declaration, and run()
    // uses the mutex, the list and the stop flag at once.
    std::thread m_thread;
};

class RenderJobs : public testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        // This setting belongs to no engine and would outlast the test, so TearDown() sets it
        // again.
        vyr_render_process_program_set(testsupport::binaryDir() + "/solvane_render");
        m_engine.setVersion(9, 0, 0);
        m_engine.setApplicationPath(testsupport::binaryDir() + "/test_kengine");
        m_engine.setFurtherFolder(m_dir.path());
    }

    void TearDown() override
    {
        m_engine.exit();
        vyr_render_process_program_set("");
    }

    // The loop can begin only on a scene that is loaded and set up. With `loop` false the engine
    // stays at that point and no render thread is asked for.
    void start(bool loop)
    {
        ASSERT_EQ(m_engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.loadScene(testsupport::fixturePath("scenes/cube.qsn")), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
        if (!loop)
            return;
        ASSERT_EQ(m_engine.api()->render_begin(), 1);
        m_engine.api()->realtime_sampler()->set_resolution(32, 32);
    }

    // Starts from the engine's current options and replaces what the job needs. `image` stays a
    // bare name inside the render folder, while `job` becomes a full path.
    vyrRT_render_options jobOptions(const std::string &image, const std::string &job)
    {
        vyrRT_render_options options;
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(m_engine.api()->render_options_get(options));
        // 48 by 32 differs from the loop's 32 by 32, so the size of the written image shows whose
        // settings were used.
        options.width = 48;
        options.height = 32;
        options.samples = 2;
        options.render_folder = m_dir.path();
        options.render_filename = image;
        options.output_type = 5;
        options.output_driver = nullptr;
        options.output_path = m_dir.file(job);
        return options;
    }

    // Declared before the engine and so destroyed after it: the folder is still there while the
    // engine goes away.
    testsupport::TempDir m_dir;
    KRTEngine m_engine;
};

TEST(RenderProcessArguments, OptionsInAnyOrderAndOneJob)
{
    using KRenderProcess::parse;
    // A path with a space is still one argument; parse() gets the words already split.
    const auto full = parse({"-render", "-remove", "-nowait", "/jobs/a b.qsn"});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->job, "/jobs/a b.qsn");
    EXPECT_TRUE(full->remove);
    EXPECT_TRUE(full->noWait);
    const auto plain = parse({"-render", "a.qsn"});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->remove || plain->noWait);
    // In order: no arguments, a job without -render, -render without a job, two jobs, an unknown
    // option, and an empty job name.
    const std::vector<std::vector<std::string>> refused = {
        {}, {"a.qsn"}, {"-render"}, {"-render", "a.qsn", "b.qsn"}, {"-render", "-rm", "a.qsn"}, {"-render", ""},
    };
    for (const auto &arguments : refused)
        EXPECT_FALSE(parse(arguments)) << arguments.size();
    const char *const command[] = {"viewer", "-render", "a.qsn"};
    EXPECT_TRUE(KRenderProcess::isRenderCommand(3, command));
    // With a count of 1 the option lies outside the stated range, so it must not be found although
    // the array holds it.
    EXPECT_FALSE(KRenderProcess::isRenderCommand(1, command));
}

// The request used to run as a render-thread task that then waited for
// that same thread to yield: a minute without frames and no image.
TEST_F(RenderJobs, SeparateProcessRendersTheImageWhileTheLoopDeliversFrames)
{
    start(true);
    vyrRT_api &api = *m_engine.api();
    FrameWatch frames(api);
    // Ten frames first, so that the loop is known to run before the request and a later gap can be
    // put down to the job.
    ASSERT_TRUE(waitFor([&] { return frames.count() >= 10; }));
    vyrRT_render_options options = jobOptions("shot.png", "job.qsn");
    options.background_process = true;

    MessageCapture messages;
    const double requested = vyr_get_time();
    ASSERT_TRUE(m_engine.renderImageAsync(options));
    // Neither sign is enough alone: the job is also absent before it has been written, and the
    // image can be seen while it is still being written.
    const std::string image = m_dir.file("shot.png"), job = m_dir.file("job.qsn");
    // The process removes its job once the image is written.
    ASSERT_TRUE(waitFor([&] { return exists(image) && !exists(job); })) << "no image from the render process";
    // A little longer, so that frames after the hand-over count too.
    vyr_sleep(300);
    // The end time is read before the watch stops, so the watch covers the whole span that is
    // judged.
    const double done = vyr_get_time();
    frames.stop();
    const double gap = frames.longestGap(requested, done);
    // Stores the measured values in the test report, where they can be read even when the limits
    // below hold.
    RecordProperty("longest_frame_gap_ms", int(gap * 1000));
    RecordProperty("frames", int(frames.countBetween(requested, done)));
    EXPECT_LT(gap, 2.0) << "the real-time loop stalled";
    EXPECT_GE(frames.countBetween(requested, done), 3u);
    EXPECT_FALSE(api.is_busy());
    EXPECT_FALSE(api.is_paused()) << "the loop goes on after handing the job over";
    EXPECT_EQ(messages.count(VYR_MSG_INFO, "Rendering image\n"), 0) << "rendered here, not by the process";

    vyrImage_data written;
    std::string error;
    ASSERT_TRUE(vyr_image_load(image, written, &error)) << error;
    EXPECT_EQ(written.width, 48);
    EXPECT_EQ(written.height, 32);
    // One pixel above zero is enough to tell a rendered picture from an all-black one.
    EXPECT_GT(*std::max_element(written.pixels.begin(), written.pixels.end()), 0.f);
}

TEST_F(RenderJobs, QueueRequestAppendsTheJobAndTheProcessRendersItLater)
{
    start(true);
    vyrRT_api &api = *m_engine.api();
    vyrRT_render_options options = jobOptions("queued.png", "queued.qsn");
    options.add_to_queue = true;
    options.background_process = true; // the queue wins
    ASSERT_TRUE(m_engine.renderImageAsync(options));
    // No image will appear to wait for, so the end of the busy state marks the request as done.
    ASSERT_TRUE(waitFor([&] { return !api.is_busy(); }));
    const std::string job = m_dir.file("queued.qsn");
    // The whole file is compared, so there is exactly one entry and it carries the job's full
    // path.
    EXPECT_EQ(testsupport::readFile(m_dir.file("q.ext")), "name: " + job + "\n");
    ASSERT_TRUE(exists(job));
    EXPECT_FALSE(exists(m_dir.file("queued.png"))) << "nothing started it";

    // Later, the queue's job is run like any other.
    KRenderProcess::Arguments arguments;
    arguments.job = job;
    arguments.remove = true;
    arguments.noWait = true;
    // The arguments carry just a path and two flags; the image's name and folder therefore come
    // from the job file itself.
    EXPECT_EQ(KRenderProcess::run(arguments, testsupport::binaryDir() + "/solvane_render"), KRenderProcess::kRendered);
    EXPECT_TRUE(exists(m_dir.file("queued.png")));
    EXPECT_FALSE(exists(job));
}

TEST_F(RenderJobs, JobWithoutAPathOfItsOwnIsNotWrittenOverItsImage)
{
    start(true);
    vyrRT_render_options options = jobOptions("own.png", "unused");
    // Without a path the job takes the image's path plus an ending: own.png gives own.png.qsn. The
    // name "unused" passed above is dropped here.
    options.output_path.clear();
    options.add_to_queue = true;
    ASSERT_TRUE(m_engine.renderImageAsync(options));
    ASSERT_TRUE(waitFor([&] { return !m_engine.api()->is_busy(); }));
    const std::string job = m_dir.file("own.png") + ".qsn";
    EXPECT_EQ(testsupport::readFile(m_dir.file("q.ext")), "name: " + job + "\n");
    // Shows two things: the job was not written under the image's name, and queueing rendered
    // nothing.
    EXPECT_FALSE(exists(m_dir.file("own.png")));
}

// The job used to render, find no folder to write to, exit 0 and be
// removed; and its file name could lead out of its folder.
TEST_F(RenderJobs, JobThatCannotKeepItsImageFailsAndStays)
{
    start(true);
    const std::string renders = m_dir.file("renders");
    // The sub-folder has to exist; otherwise the third case could fail for a missing folder and
    // not for its name.
    std::filesystem::create_directories(renders + "/sub");
    vyrRT_render_options options = jobOptions("placeholder.png", "queued.qsn");
    options.render_folder = renders;
    options.add_to_queue = true;
    ASSERT_TRUE(m_engine.renderImageAsync(options));
    ASSERT_TRUE(waitFor([&] { return !m_engine.api()->is_busy(); }));
    const std::string job = m_dir.file("queued.qsn");
    const std::string written = testsupport::readFile(job);
    // Both texts must be in the job, because replace() throws std::out_of_range when find() comes
    // back with npos.
    ASSERT_NE(written.find(renders), std::string::npos);
    ASSERT_NE(written.find("placeholder.png"), std::string::npos);
    const struct {
        const char *why;
        std::string folder;
        std::string name;
    } cases[] = {
        {"missing folder", m_dir.file("gone"), "image.png"},
        {"parent folder", renders, "../escaped.png"},
        {"sub-folder", renders, "sub/inner.png"},
    };
    for (const auto &c : cases) {
        // Each case starts from the untouched text, since the earlier case replaced the very words
        // searched for here.
        std::string text = written;
        text.replace(text.find("placeholder.png"), std::strlen("placeholder.png"), c.name);
        text.replace(text.find(renders), renders.size(), c.folder);
        testsupport::writeFile(job, text);
        KRenderProcess::Arguments arguments;
        arguments.job = job;
        // Removal is asked for in each case, so a job that is still there afterwards was kept
        // because the render failed.
        arguments.remove = true;
        arguments.noWait = true;
        MessageCapture messages;
        EXPECT_EQ(KRenderProcess::run(arguments, testsupport::binaryDir() + "/solvane_render"),
                  KRenderProcess::kRenderFailed)
            << c.why;
        EXPECT_TRUE(exists(job)) << c.why << ": the job stays to be run again";
        EXPECT_GT(messages.count(VYR_MSG_CRITICAL, "render"), 0) << c.why << messages.all();
        // The names are relative to the temporary folder: "../escaped.png" seen from renders would
        // land directly in it. All four places are checked in each case, so an image put in
        // another case's place is noticed too.
        for (const char *image : {"escaped.png", "image.png", "gone/image.png", "renders/sub/inner.png"})
            EXPECT_FALSE(exists(m_dir.file(image))) << c.why << ": " << image;
    }
}

// start() is not called, so TearDown() runs exit() on an engine that was never initialized.
TEST_F(RenderJobs, BadJobFailsTheProcessAndKeepsTheFile)
{
    ensureApplication();
    const std::string job = m_dir.file("broken.qsn");
    // The object's brace is left open, so the job already fails at loading, with a result of its
    // own apart from kRenderFailed.
    testsupport::writeFile(job, "//---tovrin:oss:9---\nobject {\n");
    KRenderProcess::Arguments arguments;
    arguments.job = job;
    arguments.remove = true;
    MessageCapture messages;
    EXPECT_EQ(KRenderProcess::run(arguments, testsupport::binaryDir() + "/solvane_render"), KRenderProcess::kLoadFailed);
    EXPECT_TRUE(exists(job));
    const char *const usage[] = {"solvane_render", "-render"};
    EXPECT_EQ(KRenderProcess::main(2, usage), KRenderProcess::kBadArguments);
}

// ---- batch mode

class BatchMode : public testing::Test {
protected:
    // Leaves init() to the tests, because the batch mode has to be chosen before it.
    void SetUp() override
    {
        ensureApplication();
        m_engine.setVersion(9, 0, 0);
        m_engine.setApplicationPath(testsupport::binaryDir() + "/test_kengine");
    }
    void TearDown() override { m_engine.exit(); }

    testsupport::TempDir m_dir;
    KRTEngine m_engine;
};

TEST_F(BatchMode, RenderBeginRendersOneStillAndStartsNoLoop)
{
    m_engine.setBatchMode(true);
    ASSERT_EQ(m_engine.init(), VYR_RT_SUCCESS);
    ASSERT_EQ(m_engine.loadScene(testsupport::fixturePath("scenes/cube.qsn")), VYR_RT_SUCCESS);
    ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    vyrRT_api &api = *m_engine.api();
    vyrRT_render_options options;
    ASSERT_TRUE(api.render_options_get(options));
    options.width = 40;
    options.height = 30;
    options.samples = 1;
    options.render_folder = m_dir.path();
    options.render_filename = "batch.png";
    options.output_type = 5;
    options.output_driver = nullptr;
    // render_begin() takes no options, so the still's settings have to be stored in the engine
    // first.
    ASSERT_TRUE(api.render_options_set(options));

    MessageCapture messages;
    ASSERT_EQ(api.render_begin(), 1);
    // There is no waiting here: the image has to be complete when render_begin() returns.
    EXPECT_TRUE(exists(m_dir.file("batch.png")));
    EXPECT_FALSE(api.session()->running.load()) << "no render thread in batch mode";
    vyr::pt::Frame8 frame;
    EXPECT_EQ(api.realtime_frame_take(true, &frame, nullptr), 0);
    api.render_stop();
    // Stopping is allowed although no loop was started, and must not warn about it.
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "render_stop"), 0) << messages.all();
    EXPECT_FALSE(api.renderer_running());

    // With no_render_loop the caller renders when it wants to.
    options.no_render_loop = true;
    options.render_filename = "later.png";
    ASSERT_TRUE(api.render_options_set(options));
    // Still reports 1, though nothing is rendered until render_image() is called below.
    ASSERT_EQ(api.render_begin(), 1);
    EXPECT_FALSE(exists(m_dir.file("later.png")));
    ASSERT_TRUE(api.render_image(options));
    EXPECT_TRUE(exists(m_dir.file("later.png")));
}

// A camera without an environment shader: a batch load chooses no camera,
// so setup has to, environment or not.
TEST_F(BatchMode, SceneWithoutEnvironmentStillGetsItsInitialCamera)
{
    const std::string scene = m_dir.file("bare.qsn");
    testsupport::writeFile(scene, std::string("//---tovrin:oss:010---\n// Solvane Scene File - test\n") +
                                      "camera \"Front\" {\n  position vec(0, 0, 5)\n  direction vec(0, 0, -1)\n"
                                      "  up vec(0, 1, 0)\n  fov 40.0\n}\n");
    for (bool batch : {false, true}) {
        // A new engine for each pass, so that the camera chosen by the first load cannot show up
        // in the batch pass.
        KRTEngine engine;
        engine.setVersion(9, 0, 0);
        engine.setApplicationPath(testsupport::binaryDir() + "/test_kengine");
        engine.setBatchMode(batch);
        ASSERT_EQ(engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(engine.loadScene(scene), VYR_RT_SUCCESS);
        // The file names its camera "Front", so a camera called "active" can only have been added
        // by the load.
        EXPECT_EQ(vyr_camera_get(engine.scene(), "active") != nullptr, !batch) << "the load chooses unless batch";
        ASSERT_EQ(engine.setupScene(), VYR_RT_SUCCESS);
        // Without a name the call gives the current camera, which after setup has to be "active"
        // in both modes.
        const vyrCamera *current = vyr_camera_get(engine.scene());
        ASSERT_TRUE(current) << batch;
        EXPECT_STREQ(current->name, "active") << batch;
        engine.exit();
    }
}

TEST_F(BatchMode, OnlyTheAccelerationCheckLooksAtAnEmptyRoot)
{
    const std::string scene = m_dir.file("empty.qsn");
    testsupport::writeFile(scene, "//---tovrin:oss:010---\n// Solvane Scene File - test\n");
    for (bool check : {false, true}) {
        KRTEngine engine;
        engine.setVersion(9, 0, 0);
        engine.setApplicationPath(testsupport::binaryDir() + "/test_kengine");
        ASSERT_EQ(engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(engine.loadScene(scene), VYR_RT_SUCCESS);
        // Begins after the load, so that just the messages of setup() are counted.
        MessageCapture messages;
        // The flag changes what is reported, not the result: an empty scene is set up successfully
        // either way.
        EXPECT_EQ(engine.api()->setup(check), VYR_RT_SUCCESS);
        EXPECT_EQ(messages.count(VYR_MSG_VNOTE, "Acceleration check: the scene root holds no geometry"), check ? 1 : 0);
        engine.exit();
    }
}

} // namespace
