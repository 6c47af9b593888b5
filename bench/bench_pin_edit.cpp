// A pin edit in the environment editor on the demo package, from the edit
// until the first real-time frame that shows it, beside one preview pass
// (the interval between two frames of the settled picture) of the same run.
// The edit moves a large bright pin from one side of the lamp to the other
// in one drag step of the canvas; a frame shows it when the picture's lean
// (left half against right half) has gone more than half the way to that
// position's settled lean.
// BM_PinEditToScreen runs the program on a display with GLX (as under
// xvfb-run) and ends at the swap of the real-time view that puts that
// picture on screen, read back from the view; BM_PinEditToFrame, in this
// process, ends where the frame reaches the view's frame handler.
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/editor/controllers/kpinctrl.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/realtime/kframehandler.h"
#include "viewer/document/packageopen.h"
#include "viewer/document/viewerscene.h"
#include "viewer/package/bundleloader.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"

namespace {

constexpr double kLimitSeconds = 60.0;
// The two places the pin goes between: either side of the camera's view.
constexpr float kAzimuths[2] = {-90.f, 90.f};

using benchsupport::workFolder;

viewer::Scene &scene()
{
    static viewer::Scene s;
    return s;
}

// (left - right) / (left + right) of the frame's mean brightness, or NaN.
double frameLean()
{
    const FrameHandle frame = scene().frameHandler()->takeFrame(true);
    const float *pixels = frame.isValid() ? frame.floatData() : nullptr;
    if (!pixels)
        return std::nan("");
    const int w = frame.size().width(), h = frame.size().height();
    const int channels = frame.hasAlpha() ? 4 : 3;
    double left = 0, right = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float *p = pixels + (size_t(y) * size_t(w) + size_t(x)) * size_t(channels);
            (x < w / 2 ? left : right) += double(p[0] + p[1] + p[2]);
        }
    return left + right > 0 ? (left - right) / (left + right) : 0.0;
}

// The lean of the next frame that arrives before the limit, or NaN.
double nextLean(double limit)
{
    while (vyr_get_time() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (scene().frameHandler()->frameReady()) {
            const double lean = frameLean();
            if (!std::isnan(lean))
                return lean;
        }
    }
    return std::nan("");
}

// The lean after `seconds` of frames at the pin's place.
double settledLean(vyr::hdri::KPinCtrl *pin, float azimuth, double seconds)
{
    pin->moveTo(QPointF(double(azimuth), 0.0));
    const double end = vyr_get_time() + seconds;
    double lean = std::nan("");
    while (vyr_get_time() < end) {
        const double next = nextLean(end);
        if (!std::isnan(next))
            lean = next;
    }
    return lean;
}

void BM_PinEditToFrame(benchmark::State &state)
{
    viewer::BundleLoader loader;
    loader.setFilePath(QStringLiteral(VYR_DEMO_PACKAGE));
    const viewer::PackageOpenResult opened = viewer::loadPackage(loader, scene());
    if (!opened.ok) {
        state.SkipWithError(opened.text.toUtf8().constData());
        return;
    }
    vyr::hdri::IEnvManager *manager = scene().environmentManager();
    vyr::hdri::KEnvironmentCtrl *env = manager ? manager->currentController() : nullptr;
    vyr::hdri::KMapCtrl *map = env ? env->mapCtrl() : nullptr;
    if (!map) {
        state.SkipWithError("the demo package shows no editable environment");
        return;
    }
    const vyr::hdri::PinPtr added = map->addPin();
    auto *pin = added ? qobject_cast<vyr::hdri::KPinCtrl *>(map->controller(added)) : nullptr;
    if (!pin) {
        state.SkipWithError("no pin could be added");
        return;
    }
    pin->setRadius(40.f);
    if (auto *white = dynamic_cast<vyr::hdri::BrushColor *>(added->brush().get()))
        white->setColor(vyrColor(20.f, 20.f, 20.f));
    scene().frameHandler()->setFrameMode(true);
    double settled[2];
    for (int i : {1, 0})
        settled[i] = settledLean(pin, kAzimuths[i], 3.0);
    if (std::isnan(settled[0]) || std::isnan(settled[1]) || std::abs(settled[0] - settled[1]) < 1e-3) {
        state.SkipWithError("the pin's two places light the lamp alike");
        return;
    }
    double editToFrame = 0, pass = 0;
    int frames = 0, runs = 0;
    int next = 1;
    for (auto _ : state) {
        const double limit = vyr_get_time() + kLimitSeconds;
        if (std::isnan(nextLean(limit)))
            break;
        const double first = vyr_get_time();
        if (std::isnan(nextLean(limit)))
            break;
        pass += vyr_get_time() - first;
        const double edit = vyr_get_time();
        // One drag step of the canvas.
        pin->moveTo(QPointF(double(kAzimuths[next]), 0.0));
        const double halfway = 0.5 * (settled[0] + settled[1]);
        bool shown = false;
        while (!shown) {
            const double lean = nextLean(limit);
            if (std::isnan(lean))
                break;
            ++frames;
            shown = settled[next] > settled[1 - next] ? lean > halfway : lean < halfway;
        }
        if (!shown)
            break;
        editToFrame += vyr_get_time() - edit;
        ++runs;
        next = 1 - next;
    }
    if (runs != int(state.iterations())) {
        state.SkipWithError("the pin edit did not show in time");
        return;
    }
    state.counters["edit_to_frame_ms"] = editToFrame * 1000 / runs;
    state.counters["preview_pass_ms"] = pass * 1000 / runs;
    state.counters["frames_to_show"] = double(frames) / runs;
}

BENCHMARK(BM_PinEditToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The value of `key=` in the report line, or NaN.
double reported(const QString &line, const QString &key)
{
    for (const QString &word : line.split(QLatin1Char(' ')))
        if (word.startsWith(key + QLatin1Char('=')))
            return word.mid(key.size() + 1).toDouble();
    return std::nan("");
}

void BM_PinEditToScreen(benchmark::State &state)
{
    const QString program = benchsupport::programOnDisplay(state);
    if (program.isEmpty())
        return;
    QTemporaryDir root;
    benchsupport::makeProgramFolders(root);
    const int edits = 10;
    const QString script = benchsupport::writeScript(
        root, QStringLiteral("wait-shown 120\nwait-frames 12 90\npin-edit %1\nclose\n").arg(edits).toUtf8());
    for (auto _ : state) {
        QProcessEnvironment env = benchsupport::programEnvironment(root);
        const std::optional<QStringList> ran = benchsupport::runScript(program, {QStringLiteral(VYR_DEMO_PACKAGE)}, env, script, 600000);
        if (!ran) {
            state.SkipWithError("the program did not run to its end");
            return;
        }
        const QStringList &report = *ran;
        QString line;
        for (const QString &l : report)
            if (l.startsWith(QLatin1String("pin-edit ")))
                line = l;
        if (!report.contains(QStringLiteral("done")) || line.isEmpty() || line.contains(QLatin1String("failed"))) {
            state.SkipWithError(("the script failed: " + report.join(QLatin1String(" | "))).toUtf8().constData());
            return;
        }
        state.SetLabel(line.toUtf8().constData());
        state.counters["edit_to_screen_ms"] = reported(line, QStringLiteral("edit_to_screen_ms"));
        state.counters["preview_pass_ms"] = reported(line, QStringLiteral("preview_pass_ms"));
        state.counters["frames_to_show"] = reported(line, QStringLiteral("frames_to_show"));
    }
}

// One program run holds the ten edits.
BENCHMARK(BM_PinEditToScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runBenchmarks(argc, argv, [] { scene().reset(); });
}
