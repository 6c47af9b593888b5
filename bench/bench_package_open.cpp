// Opening a package until the engine has rendered its first real-time
// frame, beside the floor of the same work: unzipping the package and the
// tracer's parse and BVH build of its scene. Cases: the cube fixture and the
// 100,000-triangle product scene, each packed by the benchmark itself.
#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <memory>
#include <string>

#include "viewer/bundleloader.h"
#include "viewer/viewerscene.h"
#include "viewer/zip.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/pt/ptworld.h"
#include "vyrrender/vyrscenedb.h"
#include "vyrrender/vyrsceneparser.h"
#include "vyrrender/vyrscenetopt.h"

namespace {

const char *const kScenes[] = {VYR_CUBE_SCENE_FILE, VYR_PRODUCT_SCENE_FILE};
const char *const kNames[] = {"cube", "product"};

QTemporaryDir &workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// The package of a case, made on first use.
QString package(int index)
{
    const QString path = workFolder().filePath(QStringLiteral("%1.zvp").arg(kNames[index]));
    if (!QFile::exists(path)) {
        Zip zip(path);
        zip.addFile(QString::fromUtf8(kScenes[index]));
        zip.close();
    }
    return path;
}

viewer::Scene &scene()
{
    static viewer::Scene s;
    return s;
}

void BM_PackageOpen(benchmark::State &state)
{
    const int index = int(state.range(0));
    state.SetLabel(kNames[index]);
    const QString path = package(index);
    viewer::BundleLoader loader;
    for (auto _ : state) {
        loader.clear();
        loader.setFilePath(path);
        const viewer::PackageOpenResult result = viewer::loadPackage(loader, scene());
        if (!result.ok) {
            state.SkipWithError(result.text.toUtf8().constData());
            break;
        }
    }
    scene().reset();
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
        const QString file = folder.filePath(QFileInfo(QString::fromUtf8(kScenes[index])).fileName());
        const std::unique_ptr<vyrScene, void (*)(vyrScene *)> parsed(vyr_scene_new(), vyr_scene_delete);
        std::string error;
        if (!vyr_scene_parse_file(parsed.get(), file.toUtf8().constData(), error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        vyr::pt::World world;
        world.setScene(vyr_scene_to_pt(parsed.get(), 1280, 720));
        benchmark::DoNotOptimize(world);
    }
}

BENCHMARK(BM_PackageOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
    return 0;
}
