// A studio switch on the demo package, from the switch until the first
// real-time frame of the new studio reaches the frame handler, beside the
// open of the same package until its first frame, in the same run. The
// package's two studios differ in camera and lighting environment.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/realtime/kframehandler.h"
#include "kscene/studios/studiomanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "viewer/document/kengine.h"
#include "viewer/document/viewerscene.h"
#include "viewer/document/packageopen.h"
#include "viewer/package/bundleloader.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"

namespace {

constexpr double kLimitSeconds = 60.0;

QTemporaryDir &workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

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

int32_t passes()
{
    vyrRT_settings samples{};
    scene().renderApi()->settings_get(48, &samples);
    return vyrRT_settings_words::get<int32_t>(samples, 0);
}

// Switches, then waits until the engine shows the studio's environment and
// the frame handler has taken a frame of the renderer's new start.
bool switchAndWait(studios::StudioManager *manager, const studios::StudioPtr &studio)
{
    auto environments = scene().engine()->environmentModule();
    bool switched = false, restarted = false, shown = false;
    const int32_t before = passes();
    manager->activateStudio(studio->id());
    const QMetaObject::Connection c = QObject::connect(scene().frameHandler(), &KFrameHandler::frameUpdated, [&] {
        const int32_t now = passes();
        restarted = restarted || now < before || before <= 1;
        shown = shown || (switched && restarted && now >= 1);
    });
    const double limit = vyr_get_time() + kLimitSeconds;
    while (vyr_get_time() < limit && !shown) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        switched = switched || environments->currentEnvironmentId().value == studio->environment();
    }
    QObject::disconnect(c);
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
    // Both environments painted once before timing.
    for (vyr::StudioId id : {ids[1], ids[0]}) {
        switchAndWait(manager, manager->studio(id));
    }
    size_t next = 1;
    for (auto _ : state) {
        if (!switchAndWait(manager, manager->studio(ids[next]))) {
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KSettings::setFilePath(workFolder().filePath(QStringLiteral("settings.ini")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scene().reset();
    return 0;
}
