// The real-time style view on a 1920 x 1080 float frame: one frame (upload,
// run, finish) with the default filmic style, and with bloom on, beside the
// CPU pipeline of the same style on the same frame. The view's frame comes
// as the engine lends it: floats top row first (frame 0), or the half
// floats the engine converts as it finishes a pass (frame 1). Frames per second are
// the "frames" rate. Needs a GL display (xvfb-run with GLX on Mesa).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QtTest/QTest>

#include <memory>
#include <vector>

#include "kscene/engine/krtengine.h"
#include "kscene/fuse/cpubuilder.h"
#include "kscene/fuse/gl2painter.h"
#include "kscene/imagestyle/imagestyle.h"
#include "kscene/imagestyle/imagestylemodule.h"
#include "kscene/imagestyle/krtstyleview.h"
#include "libs/opengl_utility/core/halffloat.h"
#include "libs/opengl_utility/core/opengl_utility.h"
#include "libs/opengl_utility/kopenglwidget.h"
#include "vyrrender/core/vyrrender.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::vector<float> testFrame()
{
    std::vector<float> pixels(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 4 == 3) ? 1.0f : float((i * 2654435761u) % 1000) / 500.0f;
    return pixels;
}

// An engine host on the cube scene with one filmic style (bloom on or off).
struct Styles {
    // The version, scene file and module are set before init(), then the scene is loaded and set
    // up. The && chain stops at the first step that fails, which leaves ok false and id at -1, so
    // callers check ok before they use the style.
    explicit Styles(bool bloom)
    {
        vyr_set_verbosity(2);
        module = std::make_shared<vyr::ImageStyleModule>();
        const std::string scene = std::string(VYR_SOURCE_DIR) + "/tests/data/scenes/cube.qsn";
        engine.setVersion(9, 0, 0);
        engine.setSceneFile(scene);
        engine.addModule(module);
        ok = engine.init() == VYR_RT_SUCCESS && engine.loadScene(scene) == VYR_RT_SUCCESS &&
             engine.setupScene() == VYR_RT_SUCCESS;
        id = ok ? module->createStyle(vyr::ImageStyleFilmic) : -1;
        vyr::ImageStyleData record;
        // The record is read, changed and written back whole, so settings not named here keep the
        // values createStyle gave them.
        if (bloom && module->style(id, &record)) {
            record.setBool(vyr::StyleBloom, true);
            record.setFloat(vyr::StyleBloomStrength, 0.5f);
            record.setFloat(vyr::StyleBloomRadius, 20.0f);
            record.setFloat(vyr::StyleBloomThreshold, 0.8f);
            module->setStyle(id, record);
        }
    }
    // Runs before the members are destroyed, and also when the constructor's chain stopped early.
    ~Styles() { engine.exit(); }

    KRTEngine engine;
    std::shared_ptr<vyr::ImageStyleModule> module;
    bool ok = false;
    int32_t id = -1;
};

// QApplication keeps references to argc and argv for its whole life, so these are static like the
// application itself. It is made on the first call, and later calls return the same one.
QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_rtstyleview";
    static char *argv[] = {name, nullptr};
    // The platform is chosen when QApplication is constructed, so the default has to be in the
    // environment before that. A value set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    static QApplication application(argc, argv);
    return application;
}

// Argument 0 turns bloom on, argument 1 picks half floats instead of floats. The window, painter
// and both forms of the frame are ready before the loop, so none of that is timed.
void GpuView(benchmark::State &state)
{
    app();
    Styles styles(state.range(0) != 0);
    std::unique_ptr<OpenGL_Utility> ctx(OpenGL_Utility::create());
    auto widget = std::make_unique<KOpenGLWidget>(ctx.get());
    widget->resize(64, 64);
    widget->show();
    if (!styles.ok || !QTest::qWaitForWindowExposed(widget.get(), 5000) || widget->initializeStatus() != 0) {
        state.SkipWithError("no GL display or no engine");
        return;
    }
    widget->makeCurrent();
    {
        auto painter = std::make_unique<vyr::fusegl::Gl2Painter>(styles.engine.scene(), ctx.get());
        vyrImageStyle::KRTStyleView view(nullptr, styles.module, std::move(painter));
        view.setStyleOverride(styles.id);
        view.setSynchronousUpload(true);
        const std::vector<float> frame = testFrame();
        const bool half = state.range(1) != 0;
        std::vector<uint16_t> halves(frame.size());
        // Converted once outside the loop, so a half-float run does not time the conversion.
        opengl::halfFromFloats(frame.data(), halves.data(), frame.size());
        for (auto _ : state) {
            if (half)
                view.setHalfImage(QSize(kWidth, kHeight), halves.data());
            else
                view.setImage(QSize(kWidth, kHeight), true, frame.data(), true);
            if (!view.render()) {
                state.SkipWithError("the view drew nothing");
                break;
            }
            // GL calls may return before the GPU has done the work. Waiting here puts the whole
            // frame into the iteration that asked for it.
            glFinish();
        }
        // The view and its painter are destroyed at the brace below, so the widget's context is
        // made current first.
        widget->makeCurrent();
    }
    state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Left to scope end, the widget would go first, being declared after ctx.
    ctx.reset();
}

// Builds a graph from the image source through the style to the output, compiles it once, and
// times only its execution on the pixel buffer.
void CpuPipeline(benchmark::State &state)
{
    Styles styles(state.range(0) != 0);
    if (!styles.ok) {
        state.SkipWithError("no engine");
        return;
    }
    vyr::fuse::CpuProgramState programState;
    programState.setScene(styles.engine.scene());
    programState.setChannelCount(4);
    programState.setImageSize(kWidth, kHeight);
    // The layer, the graph's source and its output share the name ":image", so the result lands on
    // the pixels that were read.
    programState.addLayer(":image", {0, 4});
    vyr::fuse::Graph graph;
    vyr::fuse::ImageSource *source = graph.addImageSource(":image");
    source->isBlockLayer = true;
    vyr::StyleGraphContext context;
    context.graph = &graph;
    context.input = source;
    context.styleId = styles.id;
    context.effects = context.composite = context.gamma = true;
    styles.module->buildGraph(context);
    graph.setOutput(":image", context.output);
    auto program = vyr::fuse::CpuBuilder(&programState).buildCpu(graph);
    const std::vector<float> original = testFrame();
    std::vector<float> pixels = original;
    for (auto _ : state) {
        program->execute({0, 0, kWidth, kHeight, pixels.data()});
        benchmark::ClobberMemory();
        // The program has overwritten its input, so the next iteration needs the original again.
        // That copy is 1920 * 1080 * 4 = 8,294,400 floats, about 33 MB, and is kept out of the
        // timing.
        state.PauseTiming();
        pixels = original;
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Four runs, each bloom setting with each frame form. Wall-clock time is used because waiting for
// the GPU need not show as CPU time.
BENCHMARK(GpuView)->ArgNames({"bloom", "frame"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CpuPipeline)->ArgName("bloom")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
