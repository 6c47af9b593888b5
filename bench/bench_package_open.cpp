// Opening a package until the engine has rendered its first real-time
// frame (in the half-float layout the program's view takes), beside the
// floor of the same work: unzipping the package and the
// tracer's parse and BVH build of its scene. Cases: the cube fixture, the
// 100,000-triangle product scene (both packed by the benchmark itself) and
// the demo package the build makes. Beside each: the process's peak
// resident memory so far and its resident memory after the case.
//
// BM_ManyEntries: a generated package of 10,000 small entries, unpacked
// as an open does (arg 0), beside unzip(1) of the same file (arg 1).
//
// BM_FanOutOpen: a package whose scene includes a file that includes the
// next one 64 times, twelve levels deep, refused at the include limit (arg
// 0), and one whose material's shaders name the one before 64 times, twelve
// deep, refused at the shader limit (arg 1); it reports the process's peak
// resident memory (run it alone for the figure).
//
// BM_Navigation: on the product package at 1280 x 720 with 8 render
// threads, the camera tumbles through the camera context as a mouse drag
// would (its performance mode included); it reports the new frames per
// second that reach the frame handler while moving, the time from the
// release to the first delivered frame that holds a whole full-resolution
// pass, that pass's own time (from its start to the next pass's), and the
// process's peak resident memory.
//
// BM_Program: the real program started as a process on a package (needs a
// display with GLX, as under xvfb-run with a 1920 x 1080 screen), driven by
// its test script: seconds from the process start to the splash, to the end
// of the load and to the first picture on screen, and the process's peak
// resident memory when that picture is on screen (picture_peak_rss_MiB) and
// over the whole run (peak_rss_MiB), the CPU seconds of its GUI thread and
// of all its threads by that picture (picture_gui_cpu_s, picture_cpu_s: what
// other load on the host moves least); then, while the camera
// tumbles full screen and in a 1280 x 720 view, the new frames on screen a
// second and the mean time from a repaint's start to its window's swap.
// Arg -1 starts it without a package: Qt's start-up alone. Beside every
// run, bench_qt_gl_floor (a full-screen GL window that clears and swaps one
// frame) gives the floor of Qt and GL start-up: qt_gl_startup_s, and its
// peak resident memory: qt_gl_peak_rss_MiB.
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <sys/resource.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kscene/camera/kcameracontext.h"
#include "kscene/realtime/kframehandler.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "viewer/document/packageopen.h"
#include "viewer/package/bundleloader.h"
#include "viewer/document/viewerscene.h"
#include "viewer/package/zip.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/pt/geometry/ptworld.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/render/vyrscenetopt.h"

namespace {

namespace words = vyrRT_settings_words;

// Scene files the benchmark packs itself; the demo package is the build's.
const char *const kScenes[] = {VYR_CUBE_SCENE_FILE, VYR_PRODUCT_SCENE_FILE, nullptr};
const char *const kNames[] = {"cube", "product", "demo"};
constexpr int kProduct = 1;

constexpr int kWidth = 1280, kHeight = 720, kThreads = 8;
constexpr double kMoveSeconds = 4.0;
constexpr double kLimitSeconds = 60.0;
constexpr int kFirstFullPass = 4;

using benchsupport::workFolder;

// The package of a case, made on first use.
QString package(int index)
{
    if (!kScenes[index])
        return QStringLiteral(VYR_DEMO_PACKAGE);
    const QString path = workFolder().filePath(QStringLiteral("%1.zvp").arg(kNames[index]));
    if (!QFile::exists(path)) {
        Zip zip(path);
        zip.addFile(QString::fromUtf8(kScenes[index]));
        zip.close();
    }
    return path;
}

// The process's peak resident memory so far, and what is resident now, in
// MiB: the benchmark runs its cases one after another in one process, so
// the peak is the largest of the cases so far; the resident figure is the
// case's own.
void memoryCounters(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1)
            state.counters["rss_MiB"] = fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    }
}

viewer::Scene &scene()
{
    static viewer::Scene s;
    return s;
}

bool open(viewer::BundleLoader &loader, const QString &path, benchmark::State &state)
{
    loader.clear();
    loader.setFilePath(path);
    const viewer::PackageOpenResult result = viewer::loadPackage(loader, scene());
    if (!result.ok)
        state.SkipWithError(result.text.toUtf8().constData());
    return result.ok;
}

void BM_PackageOpen(benchmark::State &state)
{
    const int index = int(state.range(0));
    state.SetLabel(kNames[index]);
    const QString path = package(index);
    viewer::BundleLoader loader;
    // The document host the program makes at its start (and with it Qt's
    // font set-up its actions ask for) is no part of an open; its view
    // takes half-float frames from before the first open on, so that a
    // pass makes that one picture and no other.
    KFrameHandler *frames = scene().frameHandler();
    frames->setHalfFrames(true);
    frames->setFrameMode(true);
    for (auto _ : state)
        if (!open(loader, path, state))
            break;
    memoryCounters(state);
    scene().reset();
    frames->setFrameMode(false);
    frames->setHalfFrames(false);
}

void BM_Floor(benchmark::State &state)
{
    const int index = int(state.range(0));
    state.SetLabel(kNames[index]);
    const QString path = package(index);
    for (auto _ : state) {
        QTemporaryDir folder;
        Zip zip(path);
        if (!zip.extractAll(folder.path(), true)) {
            state.SkipWithError("unzip failed");
            break;
        }
        const QStringList scenes = QDir(folder.path()).entryList({QStringLiteral("*.qsn")}, QDir::Files);
        if (scenes.isEmpty()) {
            state.SkipWithError("no scene in the package");
            break;
        }
        const QString file = folder.filePath(scenes.first());
        const std::unique_ptr<vyrScene, void (*)(vyrScene *)> parsed(vyr_scene_new(), vyr_scene_delete);
        std::string error;
        if (!vyr_scene_parse_file(parsed.get(), file.toUtf8().constData(), error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        vyr::pt::World world;
        world.setScene(vyr_scene_to_pt(parsed.get(), kWidth, kHeight));
        benchmark::DoNotOptimize(world);
    }
    memoryCounters(state);
}

constexpr int kManyEntries = 10000;

QString manyEntriesPackage()
{
    const QString path = workFolder().filePath(QStringLiteral("many.zvp"));
    if (QFile::exists(path))
        return path;
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdCreate))
        return QString();
    QFile scene(QString::fromUtf8(kScenes[0]));
    scene.open(QIODevice::ReadOnly);
    const QByteArray cube = scene.readAll();
    for (int i = 0; i <= kManyEntries; ++i) {
        const QString name = i == 0 ? QStringLiteral("cube.qsn") : QStringLiteral("parts/%1/part%2.txt").arg(i / 100).arg(i);
        QuaZipNewInfo info(name);
        info.externalAttr = 0100644u << 16;
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, info))
            return QString();
        f.write(i == 0 ? cube : QByteArray::number(i).repeated(1 + i % 40));
        f.close();
    }
    zip.close();
    return path;
}

void BM_ManyEntries(benchmark::State &state)
{
    const bool unzip = state.range(0) == 1;
    state.SetLabel(unzip ? "unzip -qq" : "package open's extraction");
    const QString path = manyEntriesPackage();
    if (path.isEmpty()) {
        state.SkipWithError("no package");
        return;
    }
    for (auto _ : state) {
        if (unzip) {
            QTemporaryDir folder;
            if (QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-qq"), QStringLiteral("-o"), path,
                                                           QStringLiteral("-d"), folder.path()}) != 0) {
                state.SkipWithError("unzip failed");
                break;
            }
        } else {
            viewer::BundleLoader loader;
            loader.setFilePath(path);
            const viewer::BundleLoader::ExtractResult result = loader.extract();
            if (result.status != viewer::BundleLoader::Ok) {
                state.SkipWithError("extraction failed");
                break;
            }
            loader.clear();
        }
    }
    state.counters["entries"] = kManyEntries + 1;
}

// Arg 0: the scene includes a file that includes the next one 64 times,
// twelve levels deep. Arg 1: one material's shaders each name the one before
// 64 times, twelve shaders deep.
QString fanOutPackage(int kind)
{
    const QString path = workFolder().filePath(QStringLiteral("fanout%1.zvp").arg(kind));
    if (QFile::exists(path))
        return path;
    QFile scene(QString::fromUtf8(kScenes[0]));
    scene.open(QIODevice::ReadOnly);
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return QString();
    constexpr int kLevels = 12;
    auto add = [&zip](const QString &name, const QByteArray &text) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return false;
        f.write(text);
        f.close();
        return true;
    };
    bool written = true;
    if (kind == 0) {
        for (int level = 0; level <= kLevels; ++level) {
            QByteArray text;
            if (level == 0)
                text = scene.readAll() + "#include \"level1.ext\"\n";
            else if (level < kLevels)
                text = QByteArray("#include \"level") + QByteArray::number(level + 1) + ".ext\"\n";
            else
                text = "group \"leaf\" {\n}\n";
            if (level > 0 && level < kLevels)
                text = text.repeated(64);
            const QString name = level == 0 ? QStringLiteral("fanout.qsn") : QStringLiteral("level%1.ext").arg(level);
            written = add(name, text) && written;
        }
    } else {
        QByteArray text = scene.readAll() + "shader \"leaf\" 9001 {\n}\n";
        for (int level = 2; level <= kLevels; ++level) {
            const QByteArray below = "@" + QByteArray::number(9000 + level - 1);
            QByteArray list = below;
            for (int k = 1; k < 64; ++k)
                list += ", " + below;
            text += "shader \"fan\" " + QByteArray::number(9000 + level) + " {\n  inputs [" + list + "]\n}\n";
        }
        text += "material \"fan\" {\n  slot 0 @" + QByteArray::number(9000 + kLevels) + "\n}\n";
        written = add(QStringLiteral("fanout.qsn"), text);
    }
    zip.close();
    return written ? path : QString();
}

void BM_FanOutOpen(benchmark::State &state)
{
    const QString path = fanOutPackage(int(state.range(0)));
    viewer::BundleLoader loader;
    for (auto _ : state) {
        loader.clear();
        loader.setFilePath(path);
        const viewer::PackageOpenResult result = viewer::loadPackage(loader, scene());
        if (result.ok) {
            state.SkipWithError("the fan-out package opened");
            break;
        }
    }
    scene().reset();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024;
}

int32_t setting(int number)
{
    vyrRT_settings record{};
    if (!scene().renderApi() || !scene().renderApi()->settings_get(number, &record))
        return -1;
    return words::get<int32_t>(record, 0);
}

// A frame counts as new when a sparse sample of its pixels changed.
uint64_t fingerprint(const FrameHandle &frame)
{
    const float *p = frame.floatData();
    if (!p)
        return 0;
    const size_t count = size_t(frame.size().width()) * size_t(frame.size().height()) * (frame.hasAlpha() ? 4 : 3);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < count; i += 997) {
        uint32_t bits;
        std::memcpy(&bits, &p[i], sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}

void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 2); }

void BM_Navigation(benchmark::State &state)
{
    state.SetLabel("product 1280x720, 8 threads");
    viewer::BundleLoader loader;
    if (!open(loader, package(kProduct), state))
        return;
    vyrRT_api *api = scene().renderApi();
    vyrRT_settings threads{};
    words::put<int32_t>(threads, 0, kThreads);
    api->settings_set(39, &threads);
    scene().resolutionContext()->setResolution(kWidth, kHeight);
    scene().frameHandler()->setFrameMode(true);
    KCameraContext *camera = scene().cameraContext();
    camera->setViewportSize(kWidth, kHeight);

    // Frames taken on every tick of the frame timer, as the view does.
    uint64_t last = 0;
    int newFrames = 0;
    QSize lastSize;
    auto onTick = [&] {
        FrameHandle frame = scene().frameHandler()->takeFrame();
        if (!frame.isValid())
            return;
        lastSize = frame.size();
        const uint64_t f = fingerprint(frame);
        if (f != last) {
            last = f;
            ++newFrames;
        }
    };
    const QMetaObject::Connection tick =
        QObject::connect(scene().frameHandler(), &KFrameHandler::frameUpdated, onTick);

    // Settle: the first frames at the new size and thread count.
    double limit = vyr_get_time() + kLimitSeconds;
    while (lastSize != QSize(kWidth, kHeight) && vyr_get_time() < limit)
        pump();
    if (lastSize != QSize(kWidth, kHeight)) {
        QObject::disconnect(tick);
        state.SkipWithError("no frame at 1280 x 720");
        return;
    }

    double fpsMoving = 0, stopToFull = 0, fullPass = 0, engineFps = 0;
    int runs = 0;
    bool performanceMode = false;
    for (auto _ : state) {
        // A tumble at one pixel per 10 ms, as a steady mouse drag.
        camera->beginDrag(kWidth / 2, kHeight / 2, true);
        newFrames = 0;
        const double start = vyr_get_time();
        double nextStep = start;
        int x = kWidth / 2;
        while (vyr_get_time() - start < kMoveSeconds) {
            if (vyr_get_time() >= nextStep) {
                camera->drag(++x, kHeight / 2, KCMM_TUMBLE, true);
                nextStep += 0.01;
                performanceMode = performanceMode || setting(57) == 1;
            }
            pump();
        }
        engineFps += api->fps_get();
        fpsMoving += newFrames / (vyr_get_time() - start);

        // Released: the first frame delivered with a whole full-resolution
        // pass in it, once the performance mode is off. Render passes count
        // from 1 at every restart (the counter names the pass being
        // rendered); while moving, each drag step restarts, and at this size
        // the first three passes after a restart are block previews. The
        // full pass's own time runs from its start to the next one's.
        camera->endDrag(true);
        const double released = vyr_get_time();
        limit = released + kLimitSeconds;
        double fullStarted = -1;
        while (vyr_get_time() < limit) {
            pump();
            const int32_t pass = setting(48);
            if (setting(57) != 0 || pass < kFirstFullPass) {
                fullStarted = -1;
                continue;
            }
            if (pass == kFirstFullPass && fullStarted < 0)
                fullStarted = vyr_get_time();
            if (pass > kFirstFullPass && fullStarted >= 0) {
                const double done = vyr_get_time();
                const int before = newFrames;
                while (newFrames == before && vyr_get_time() < limit)
                    pump();
                stopToFull += vyr_get_time() - released;
                fullPass += done - fullStarted;
                ++runs;
                break;
            }
        }
    }
    QObject::disconnect(tick);
    scene().reset();
    if (runs != int(state.iterations())) {
        state.SkipWithError("no full-resolution frame after the release");
        return;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["fps_moving"] = fpsMoving / runs;
    state.counters["engine_fps"] = engineFps / runs;
    state.counters["performance_mode"] = performanceMode ? 1 : 0;
    state.counters["stop_to_full_ms"] = stopToFull * 1000 / runs;
    state.counters["full_pass_ms"] = fullPass * 1000 / runs;
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024;
}

// The value of a "key=value" word of the last report line starting with
// `head`.
double reported(const QStringList &report, const QString &head, const QString &key)
{
    for (auto it = report.crbegin(); it != report.crend(); ++it)
        if (const QString &line = *it; line.startsWith(head)) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("\\b%1=(-?[0-9.]+)").arg(key)).match(line);
            if (m.hasMatch())
                return m.captured(1).toDouble();
        }
    return -1.0;
}

QStringList tumbles(const QStringList &report) { return report.filter(QRegularExpression(QStringLiteral("^tumble "))); }

// Seconds from the floor program's start to its first swap and its peak
// resident MiB then; -1 when it did not get there.
double qtGlStartup(const QString &program, const QProcessEnvironment &env, double *peakRss)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, QStringList());
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1.0;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1.0;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    *peakRss = reported(lines, QStringLiteral("first_swap="), QStringLiteral("peak_rss"));
    return reported(lines, QStringLiteral("first_swap="), QStringLiteral("first_swap"));
}

void BM_Program(benchmark::State &state)
{
    const int index = int(state.range(0));
    state.SetLabel(index < 0 ? "no package" : kNames[index]);
    const QString program = benchsupport::programOnDisplay(state);
    if (program.isEmpty())
        return;
    QTemporaryDir root;
    benchsupport::makeProgramFolders(root);
    const QString script = benchsupport::writeScript(
        root, index < 0 ? "wait-page 0 60\nsleep 200\ntimes\nclose\n"
                        : "wait-shown 120\ntimes\nsleep 500\ntumble 4\nview-size 1280 720\nsleep 500\n"
                          "tumble 4\ntimes\nclose\n");
    const QStringList arguments = index < 0 ? QStringList() : QStringList{package(index)};
    const QString floorProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_qt_gl_floor");
    double sums[11] = {};
    double floorSum = 0, floorRssSum = 0;
    int runs = 0;
    for (auto _ : state) {
        QProcessEnvironment env = benchsupport::programEnvironment(root);
        // The floor first, on the same display and environment: Qt and GL
        // start-up to the first swap of a full-screen GL window.
        double floorRss = -1;
        const double floor = qtGlStartup(floorProgram, env, &floorRss);
        if (floor < 0) {
            state.SkipWithError("the Qt and GL floor program did not swap a frame");
            return;
        }
        floorSum += floor;
        floorRssSum += floorRss;
        const std::optional<QStringList> ran = benchsupport::runScript(program, arguments, env, script, 300000);
        if (!ran) {
            state.SkipWithError("the program did not run to its end");
            return;
        }
        const QStringList &report = *ran;
        if (!report.contains(QStringLiteral("done"))) {
            state.SkipWithError(("the script failed: " + report.join(QLatin1String(" | "))).toUtf8().constData());
            return;
        }
        const QStringList t = tumbles(report);
        const double values[11] = {
            reported(report, QStringLiteral("times "), QStringLiteral("splash")),
            reported(report, QStringLiteral("times "), QStringLiteral("loaded")),
            reported(report, QStringLiteral("times "), QStringLiteral("picture")),
            reported(report, QStringLiteral("times "), QStringLiteral("picture_peak_rss")),
            reported(report, QStringLiteral("times "), QStringLiteral("peak_rss")),
            reported(t.mid(0, 1), QStringLiteral("tumble "), QStringLiteral("fps")),
            reported(t.mid(0, 1), QStringLiteral("tumble "), QStringLiteral("paint_ms")),
            reported(t.mid(1, 1), QStringLiteral("tumble "), QStringLiteral("fps")),
            reported(t.mid(1, 1), QStringLiteral("tumble "), QStringLiteral("paint_ms")),
            reported(report, QStringLiteral("times "), QStringLiteral("picture_gui_cpu")),
            reported(report, QStringLiteral("times "), QStringLiteral("picture_cpu")),
        };
        for (int i = 0; i < 11; ++i)
            sums[i] += values[i];
        if (runs == 0 && !t.isEmpty())
            state.SetLabel((QString::fromLatin1(kNames[index]) + QStringLiteral(" | ") + t.join(QLatin1String(" | ")))
                               .toUtf8()
                               .constData());
        ++runs;
    }
    if (runs == 0)
        return;
    state.counters["splash_s"] = sums[0] / runs;
    state.counters["qt_gl_startup_s"] = floorSum / runs;
    state.counters["qt_gl_peak_rss_MiB"] = floorRssSum / runs;
    if (index < 0) {
        // Without a package the first times line comes once the welcome shows.
        state.counters["peak_rss_MiB"] = sums[4] / runs;
        return;
    }
    state.counters["loaded_s"] = sums[1] / runs;
    state.counters["picture_s"] = sums[2] / runs;
    state.counters["picture_peak_rss_MiB"] = sums[3] / runs;
    // CPU seconds at the first picture: the GUI thread's, and every thread's.
    state.counters["picture_gui_cpu_s"] = sums[9] / runs;
    state.counters["picture_cpu_s"] = sums[10] / runs;
    state.counters["peak_rss_MiB"] = sums[4] / runs;
    state.counters["full_fps"] = sums[5] / runs;
    state.counters["full_paint_ms"] = sums[6] / runs;
    state.counters["720p_fps"] = sums[7] / runs;
    state.counters["720p_paint_ms"] = sums[8] / runs;
}

BENCHMARK(BM_PackageOpen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Floor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ManyEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FanOutOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Navigation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Program)->Arg(-1)->Arg(2)->Arg(kProduct)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv) { return benchsupport::runBenchmarks(argc, argv); }
