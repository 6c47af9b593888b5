// A material edit to the first delivered frame that shows it, on the
// 100,000-triangle product scene at 1280 x 720: once through the graph,
// once as a scrub of the colour swatch on the material panel. The edit
// waits for the graph's 20 ms commit timer as a slider edit does; "shows
// it" means the frame's mean colour has moved. Beside it, while settled:
// full_pass_ms, one full-resolution pass's own time (from its start to the
// next one's, by the pass counter); frame_gap_ms, the time between two
// delivered frames (a pass and its delivery). passes_to_show is the time
// from the edit to that frame in full passes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/ui/editor/materialedit/kmaterialeditwidget.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_init_record.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrwidgets/editors/kcolorwidget.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kLimitSeconds = 60.0;

struct ApiExit {
    void operator()(vyrRT_api *api) const { vyr_rt_api_exit(api); }
};

// The product scene with its lacquer painted by "vyr_diffuse", which the
// graph edits.
std::string diffuseProduct(const QTemporaryDir &dir)
{
    std::ifstream in(VYR_PRODUCT_SCENE_FILE);
    std::stringstream text;
    text << in.rdbuf();
    std::string scene = text.str();
    const std::string from = "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.1, 0.25, 0.7)\n  roughness 0.25\n}";
    const size_t at = scene.find(from);
    if (at != std::string::npos)
        scene.replace(at, from.size(), "shader \"vyr_diffuse\" 1 {\n  diffuse rgb(0.1, 0.25, 0.7)\n}");
    const std::string path = dir.filePath(QStringLiteral("product.qsn")).toStdString();
    std::ofstream(path) << scene;
    return path;
}

double greenLean(const vyr::pt::FloatFrame &frame)
{
    double sum = 0;
    const size_t n = frame.rgba.size() / 4;
    for (size_t i = 0; i < n; ++i)
        sum += double(frame.rgba[i * 4 + 1]) - double(frame.rgba[i * 4 + 2]);
    return n ? sum / double(n) : 0.0;
}

void meanRgb(const vyr::pt::FloatFrame &frame, double (&out)[3])
{
    double sum[3] = {0, 0, 0};
    const size_t n = frame.rgba.size() / 4;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += frame.rgba[i * 4 + c];
    for (int c = 0; c < 3; ++c)
        out[c] = n ? sum[c] / double(n) : 0.0;
}

double meanRgbDistance(const vyr::pt::FloatFrame &frame, const double (&to)[3])
{
    double mean[3];
    meanRgb(frame, mean);
    return std::abs(mean[0] - to[0]) + std::abs(mean[1] - to[1]) + std::abs(mean[2] - to[2]);
}

// One scrub of the swatch as the mouse makes it: press, one move, release.
void scrub(QWidget *swatch, int dx)
{
    const QPoint at = swatch->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, swatch->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(swatch, &press);
    const QPoint to = at + QPoint(dx, 0);
    QMouseEvent move(QEvent::MouseMove, to, swatch->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(swatch, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, swatch->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(swatch, &release);
}

enum class EditPath { Graph, Panel };

void editToFrame(benchmark::State &state, EditPath path)
{
    QTemporaryDir dir;
    const std::string scene = diffuseProduct(dir);
    const std::string exe = QCoreApplication::applicationFilePath().toStdString();
    std::unique_ptr<vyrRT_api, ApiExit> api(vyr_rt_api_init());
    api->set_version(9, 0, 0);
    vyrRT_init_record record;
    record.scene_file = scene.c_str();
    record.executable_path = exe.c_str();
    record.major_version = 9;
    if (api->init(record) != VYR_RT_SUCCESS || api->scene_load(scene.c_str()) != VYR_RT_SUCCESS ||
        api->setup(false) != VYR_RT_SUCCESS || api->render_begin() != 1) {
        state.SkipWithError("the product scene does not render");
        return;
    }
    api->realtime_sampler()->set_resolution(kWidth, kHeight);
    KUndoStack stack;
    vyrMaterialGraph::KMaterialManager manager(api.get());
    manager.setUndoStack(&stack);
    vyrMaterialGraph::KShaderGraph *graph = manager.graphOf(vyr::MaterialId(0));
    vyrMaterialGraph::KShaderNode *diffuse = graph ? graph->surfaceNode() : nullptr;
    if (!diffuse) {
        state.SkipWithError("no graph for the lacquer");
        return;
    }
    std::unique_ptr<vyrMaterialGraph::KMaterialEditWidget> panel;
    QWidget *swatch = nullptr;
    if (path == EditPath::Panel) {
        vyrMaterialGraph::initMaterialGraphPages();
        panel = std::make_unique<vyrMaterialGraph::KMaterialEditWidget>(false, &manager);
        panel->resize(420, 800);
        panel->show();
        panel->setGraph(graph);
        QCoreApplication::processEvents();
        swatch = panel->findChild<KColorWidget *>(QStringLiteral("diffuse"));
        if (!swatch) {
            state.SkipWithError("no colour swatch on the panel");
            return;
        }
    }
    vyr::pt::FloatFrame frame;
    auto nextFrame = [&](double limit) {
        while (vyr_get_time() < limit) {
            QCoreApplication::processEvents();
            if (api->realtime_frame_take2(false, &frame, nullptr))
                return true;
            vyr_sleep(1);
        }
        return false;
    };
    // The pass being rendered, counted from 1 at every restart.
    auto passNumber = [&] {
        vyrRT_settings record{};
        return api->settings_get(48, &record) ? vyrRT_settings_words::get<int32_t>(record, 0) : -1;
    };
    // From the start of the next full pass to the start of the one after (at
    // this size the first three after a restart are block previews).
    constexpr int32_t kFirstFullPass = 4;
    auto passTime = [&](double limit) {
        const int32_t now = passNumber();
        while ((passNumber() == now || passNumber() < kFirstFullPass) && vyr_get_time() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double started = vyr_get_time();
        const int32_t next = passNumber();
        while (passNumber() == next && vyr_get_time() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return vyr_get_time() < limit ? vyr_get_time() - started : -1.0;
    };
    double editToFrame = 0, commitToFrame = 0, gap = 0, pass = 0;
    int framesToShow = 0;
    int runs = 0;
    bool green = false;
    for (auto _ : state) {
        // Settled: two frames in a row, then a pass of its own.
        const double limit = vyr_get_time() + kLimitSeconds;
        if (!nextFrame(limit))
            break;
        const double first = vyr_get_time();
        if (!nextFrame(limit))
            break;
        gap += vyr_get_time() - first;
        const double fullPass = passTime(limit);
        if (fullPass < 0 || !nextFrame(limit))
            break;
        pass += fullPass;
        const double before = greenLean(frame);
        double beforeRgb[3];
        meanRgb(frame, beforeRgb);
        green = !green;
        const double edit = vyr_get_time();
        if (path == EditPath::Graph) {
            diffuse->parameter(QStringLiteral("diffuse"))
                ->value()
                ->setColor(green ? vyrColor(0.1f, 0.8f, 0.1f) : vyrColor(0.1f, 0.25f, 0.7f));
            diffuse->notifyChanged();
        } else {
            scrub(swatch, green ? 90 : -90);
        }
        while (graph->commitTimer().isActive() && vyr_get_time() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double committed = vyr_get_time();
        bool shown = false;
        int frames = 0;
        while (!shown && nextFrame(limit)) {
            ++frames;
            shown = path == EditPath::Graph ? std::abs(greenLean(frame) - before) > 0.02
                                            : meanRgbDistance(frame, beforeRgb) > 0.02;
        }
        if (!shown)
            break;
        editToFrame += vyr_get_time() - edit;
        commitToFrame += vyr_get_time() - committed;
        framesToShow += frames;
        ++runs;
    }
    panel.reset();
    api->render_stop();
    if (runs != int(state.iterations())) {
        state.SkipWithError("the edit did not show in time");
        return;
    }
    state.counters["edit_to_frame_ms"] = editToFrame * 1000 / runs;
    state.counters["commit_to_frame_ms"] = commitToFrame * 1000 / runs;
    state.counters["frames_to_show"] = double(framesToShow) / runs;
    state.counters["full_pass_ms"] = pass * 1000 / runs;
    state.counters["frame_gap_ms"] = gap * 1000 / runs;
    state.counters["passes_to_show"] = editToFrame / pass;
}

void BM_EditToFrame(benchmark::State &state) { editToFrame(state, EditPath::Graph); }

// The same edit made on the material panel's colour swatch.
void BM_PanelEditToFrame(benchmark::State &state) { editToFrame(state, EditPath::Panel); }

} // namespace

BENCHMARK(BM_EditToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PanelEditToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
