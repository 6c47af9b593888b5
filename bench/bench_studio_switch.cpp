// A studio switch on the demo package, from the switch until the first
// real-time frame showing the new studio reaches the frame handler, beside
// the open of the same package until its first frame, in the same run. The
// package's two studios differ in camera and lighting environment; a frame
// shows a studio when its mean colour is near that studio's settled
// picture (switchAndWait).
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/realtime/kframehandler.h"
#include "kscene/studios/studiomanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "viewer/document/kengine.h"
#include "viewer/document/viewerscene.h"
#include "viewer/document/packageopen.h"
#include "viewer/package/bundleloader.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"

namespace {

constexpr double kLimitSeconds = 60.0;

using benchsupport::workFolder;

viewer::Scene &scene()
{
    static viewer::Scene s;
    return s;
}

bool open(benchmark::State &state)
{
    viewer::BundleLoader loader;
    loader.setFilePath(QStringLiteral(VYR_DEMO_PACKAGE));
    const viewer::PackageOpenResult result = viewer::loadPackage(loader, scene());
    if (!result.ok)
        state.SkipWithError(result.text.toUtf8().constData());
    return result.ok;
}

// The mean colour of a real-time frame, or none.
bool frameMean(std::array<double, 3> &mean)
{
    const FrameHandle frame = scene().frameHandler()->takeFrame(true);
    const float *pixels = frame.isValid() ? frame.floatData() : nullptr;
    if (!pixels)
        return false;
    const size_t count = size_t(frame.size().width()) * size_t(frame.size().height());
    const int channels = frame.hasAlpha() ? 4 : 3;
    mean = {0, 0, 0};
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            mean[c] += pixels[i * channels + c];
    for (double &m : mean)
        m /= count ? double(count) : 1.0;
    return count > 0;
}

double distance(const std::array<double, 3> &a, const std::array<double, 3> &b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Switches, then waits until a frame reaching the frame handler shows the
// new studio: its mean colour is within a quarter of the way between the
// two studios' settled pictures from the new one's. Without `target`, waits `settle` seconds and gives the mean
// of the last frame, for the settled picture itself.
bool switchAndWait(studios::StudioManager *manager, const studios::StudioPtr &studio,
                   const std::array<double, 3> *target, const std::array<double, 3> *other,
                   std::array<double, 3> *settled = nullptr, double settle = 0)
{
    manager->activateStudio(studio->id());
    const double start = vyr_get_time();
    const double limit = start + kLimitSeconds;
    bool shown = false;
    std::array<double, 3> mean{};
    while (vyr_get_time() < limit && !shown) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!scene().frameHandler()->frameReady() || !frameMean(mean))
            continue;
        if (target)
            shown = distance(mean, *target) < distance(*target, *other) / 4;
        else if (vyr_get_time() - start >= settle) {
            *settled = mean;
            shown = true;
        }
    }
    return shown;
}

void BM_DemoOpen(benchmark::State &state)
{
    for (auto _ : state)
        if (!open(state))
            break;
}

void BM_StudioSwitch(benchmark::State &state)
{
    if (!open(state))
        return;
    studios::StudioManager *manager = scene().studioManager();
    const std::vector<vyr::StudioId> ids = manager->hierarchyStudioIds();
    if (ids.size() < 2) {
        state.SkipWithError("the demo package has fewer than two studios");
        return;
    }
    scene().frameHandler()->setFrameMode(true);
    // Each studio's settled picture, both environments painted once.
    std::array<double, 3> pictures[2];
    for (size_t i : {size_t(1), size_t(0)}) {
        if (!switchAndWait(manager, manager->studio(ids[i]), nullptr, nullptr, &pictures[i], 2.0)) {
            state.SkipWithError("no frame of a studio in time");
            return;
        }
    }
    if (distance(pictures[0], pictures[1]) < 1e-3) {
        state.SkipWithError("the two studios look alike");
        return;
    }
    size_t next = 1;
    for (auto _ : state) {
        if (!switchAndWait(manager, manager->studio(ids[next]), &pictures[next], &pictures[1 - next])) {
            state.SkipWithError("no frame of the new studio in time");
            break;
        }
        next = 1 - next;
    }
}

BENCHMARK(BM_DemoOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StudioSwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runBenchmarks(argc, argv, [] { scene().reset(); });
}
