// The CPU image styles on a 3840 x 2160 float image: the filmic pipeline
// block by block, the bloom, and the separable blur beside OpenCV's
// GaussianBlur on the same image and kernel size (when OpenCV is found).
// Threads: the second argument of each run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <tbb/global_control.h>

#include "kscene/fuse/cpubloom.h"
#include "kscene/fuse/cpubuilder.h"
#include "kscene/fuse/fusepixel.h"
#include "kscene/imagestyle/imagestyle.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscenedb.h"

#ifdef VYR_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Each case builds its input from the same synthetic pixels before its timed loop, runs one
// whole-image operation per iteration and then reports throughput. The run's argument caps TBB's
// parallelism while the case's control object lives, or sets OpenCV's own thread count. Both blur
// cases size their kernels from the same weight call, so their tap counts agree.
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
// Radius of the bloom and blur runs: 40 taps a side in the wide blur.
constexpr float kRadius = 40.0f;

std::vector<float> testImage()
{
    std::vector<float> pixels(size_t(kWidth) * kHeight * 4);
    // The multiplier scatters neighbouring values without a random generator, so every run sees
    // the same image. Values span 0 to 1.998, alpha included: i = 1 gives 2654435761 % 1000 = 761,
    // hence 1.522.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float((i * 2654435761u) % 1000) / 500.0f;
    return pixels;
}

void report(benchmark::State &state)
{
    state.counters["MPix/s"] =
        benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// There is no destructor to put the former level back, so the setting outlasts the object.
struct Quiet {
    Quiet() { vyr_set_verbosity(2); }
};

void FilmicPipeline(benchmark::State &state)
{
    Quiet quiet;
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    vyrScene *scene = vyr_scene_new();
    std::vector<float> pixels = testImage();
    vyr::fuse::CpuProgramState programState;
    programState.setScene(scene);
    programState.setChannelCount(4);
    programState.setImageSize(kWidth, kHeight);
    programState.addLayer(":image", {0, 4});
    vyr::FilmicStyle style(1);
    vyr::ImageStyleData record(vyr::ImageStyleFilmic);
    record.setFloat(vyr::StyleWhiteBalance, -0.3f);
    record.setFloat(vyr::StyleVibrance, 0.2f);
    style.readRecord(record);
    vyr::fuse::Graph graph;
    vyr::fuse::ImageSource *source = graph.addImageSource(":image");
    source->isBlockLayer = true;
    vyr::StyleGraphContext context;
    context.graph = &graph;
    context.input = source;
    context.composite = context.gamma = true;
    style.buildGraph(context);
    // The output can be named only after buildGraph, which leaves the style's last node in the
    // context.
    graph.setOutput(":image", context.output);
    auto program = vyr::fuse::CpuBuilder(&programState).buildCpu(graph);
    const std::vector<float> original = pixels;
    for (auto _ : state) {
        program->execute({0, 0, kWidth, kHeight, pixels.data()});
        benchmark::ClobberMemory();
        state.PauseTiming();
        // Restoring the input keeps each iteration from styling the previous one's result. The
        // sizes match, so the assignment reuses the buffer, and the pause keeps the copy out of
        // the measured time.
        pixels = original;
        state.ResumeTiming();
    }
    report(state);
    vyr_scene_delete(scene);
}

vyr::fuse::RgbaImagePtr rgbaImage()
{
    const std::vector<float> pixels = testImage();
    vyr::fuse::RgbaImagePtr image = vyr::fuse::RgbaImage::create(kWidth, kHeight);
    // The byte count assumes four packed floats per pixel with no row padding in the destination.
    std::memcpy(image->data(), pixels.data(), pixels.size() * sizeof(float));
    return image;
}

// An input kernel that hands out a ready image, so that the bloom's timing includes no upstream
// work. It declines spans, and its evaluateSpan returns the buffer untouched.
class Fixed : public vyr::fuse::CpuKernel {
public:
    explicit Fixed(vyr::fuse::RgbaImagePtr image) : m_image(std::move(image)) {}
    bool supportsSpans() const override { return false; }
    vyr::float4 *evaluateSpan(vyr::float4 *b, const vyr::fuse::PixelSpan &) const override { return b; }
    vyr::fuse::RgbaImagePtr evaluateImage() const override { return m_image; }

private:
    vyr::fuse::RgbaImagePtr m_image;
};

void Bloom(benchmark::State &state)
{
    Quiet quiet;
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    Fixed input(rgbaImage());
    vyr::fuse::BloomKernel bloom(&input, kRadius, 0.5f);
    bloom.setThreshold(0.8f, 1.6f);
    for (auto _ : state)
        benchmark::DoNotOptimize(bloom.evaluateImage());
    report(state);
}

// The wide blur of the bloom: exp(-(4 i / r)^2), a Gaussian of sigma
// r / (4 sqrt 2), over ceil(r) taps a side.
void SeparableBlur(benchmark::State &state)
{
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    vyr::fuse::RgbaImagePtr image = rgbaImage();
    const std::vector<float> weights = vyr::fuse::blurWeights(kRadius, vyr::fuse::pixel::kWideFalloff);
    // The two sides share the centre weight: 41 weights would make 81 taps.
    state.counters["taps"] = double(2 * weights.size() - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(vyr::fuse::separableBlur(*image, weights));
    report(state);
}

#ifdef VYR_HAVE_OPENCV
void OpenCvGaussianBlur(benchmark::State &state)
{
    cv::setNumThreads(int(state.range(0)));
    std::vector<float> pixels = testImage();
    // The matrix wraps the vector's memory without copying, so the vector must outlive it.
    cv::Mat source(kHeight, kWidth, CV_32FC4, pixels.data());
    cv::Mat out;
    const size_t taps = vyr::fuse::blurWeights(kRadius, vyr::fuse::pixel::kWideFalloff).size();
    // Twice the count less one is always odd, as GaussianBlur requires.
    const int size = int(2 * taps - 1);
    // Equating exp(-(k i / r)^2) with exp(-i^2 / (2 sigma^2)) gives this sigma; k = 4 and r = 40
    // give about 7.07.
    const double sigma = kRadius / (vyr::fuse::pixel::kWideFalloff * std::sqrt(2.0));
    state.counters["taps"] = double(size);
    for (auto _ : state) {
        cv::GaussianBlur(source, out, cv::Size(size, size), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    report(state);
}
BENCHMARK(OpenCvGaussianBlur)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

// Wall time is used because the default CPU time covers the main thread alone and would miss the
// work done on the other threads.
BENCHMARK(FilmicPipeline)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Bloom)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SeparableBlur)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
