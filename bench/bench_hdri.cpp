// A full environment paint at 4000 x 2000: an image background with blur 1
// and 20 pins, on 1 and 8 threads, beside the scalar reference painter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include <tbb/global_control.h>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/painter.h"
#include "referencepainter.h"
#include "vyrrender/images/vyrimageio.h"

using namespace vyr::hdri;

namespace {

constexpr int kWidth = 4000, kHeight = 2000;
// Degrees to radians: 180 * kDeg is pi.
constexpr float kDeg = 3.14159265358979323846f / 180.0f;

// Input shared by the benchmarks: one image file, its background brush, and the pins in two forms,
// as reference::Pin records and as brushes for Painter. Both forms hold the same colours and blend
// numbers, so the two painters get the same work.
struct Scene {
    std::string file;
    std::shared_ptr<BrushImage> background;
    std::vector<std::shared_ptr<BrushColor>> brushes;
    std::vector<reference::Pin> pins;

    Scene()
    {
        // mkstemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/bench_hdri_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        std::remove(name);
        file = std::string(name) + ".exr";
        vyrImage_data data;
        data.width = kWidth;
        data.height = kHeight;
        data.channels = 3;
        data.pixels.resize(size_t(kWidth) * kHeight * 3);
        // The fixed seed repeats the scene from run to run. Pixels and pins draw from this one
        // generator, so changing the image size also changes the pins.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> d(0, 2);
        for (float &v : data.pixels)
            v = d(rng);
        // The file has to exist before the background brush is created from its path.
        // BM_LoadBackground and BM_ReferencePaint read it again later.
        vyr_image_save(file, "exr", data);
        background = BrushImage::create(file);
        background->setBlur(1);

        std::uniform_real_distribution<float> az(-180, 180), in(-80, 80), size(5, 40), amount(0, 1);
        const int kinds[] = {16, 17, 18, 19, 20, 32, 33, 34, 35, 36, 37, 512};
        for (int i = 0; i < 20; ++i) {
            reference::Pin p;
            p.circle = i % 2 == 0;
            const int kind = kinds[i % 12];
            // Kinds below 32 are circles, the rest rectangles. Over 20 pins, i = 0 to 4 and 12 to
            // 16 give ten circles, and the others ten rectangles.
            p.circle = kind < 32;
            // Braced initialisers are evaluated left to right, so the random draws have a fixed
            // order. Moving a field or adding a draw changes every later pin.
            if (p.circle)
                p.c = {az(rng) * kDeg, in(rng) * kDeg, size(rng) * kDeg, az(rng) * kDeg, false, kind, amount(rng)};
            else
                p.r = {az(rng) * kDeg, in(rng) * kDeg, size(rng) * kDeg, size(rng) * kDeg, az(rng) * kDeg,
                       false, 0, kind, amount(rng)};
            p.color[0] = amount(rng) * 4;
            p.color[1] = amount(rng) * 4;
            p.color[2] = amount(rng) * 4;
            p.blend = i % 4;
            pins.push_back(p);
            auto brush = BrushColor::create(float(p.color[0]), float(p.color[1]), float(p.color[2]));
            brush->setBlendMode(BlendMode(p.blend));
            // brushes[i] belongs to pins[i]; addPins relies on the two vectors staying in step.
            brushes.push_back(brush);
        }
    }
    ~Scene() { std::remove(file.c_str()); }

    // Passes the painter raw brush pointers, which the shared pointers in this Scene keep alive.
    // Pins go in by index, the order in which the reference painter receives them.
    void addPins(Painter &painter) const
    {
        for (size_t i = 0; i < pins.size(); ++i) {
            const reference::Pin &p = pins[i];
            if (p.circle)
                painter.addCircle(p.c, brushes[i].get());
            else
                painter.addRectangle(p.r, brushes[i].get());
        }
    }
};

Scene &scene()
{
    // Built on the first call, which each benchmark makes before its loop, so generating and
    // saving the image is not timed. The destructor deletes the file at program exit.
    static Scene s;
    return s;
}

// The pins alone, over a colour background.
void BM_PaintPins(benchmark::State &state)
{
    Scene &s = scene();
    // The thread limit holds only while this object lives, so it has to stay in scope for the
    // whole loop.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    auto background = BrushColor::create(0.5f, 0.5f, 0.5f);
    for (auto _ : state) {
        Painter painter;
        painter.setOptions({1, 0});
        painter.setSize(kWidth, kHeight);
        painter.setBackground(background.get());
        s.addPins(painter);
        benchmark::DoNotOptimize(painter.paint());
    }
}
// Wall-clock time is reported because the work may run on several threads, which the main thread's
// CPU time would not show.
BENCHMARK(BM_PaintPins)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PaintFull(benchmark::State &state)
{
    Scene &s = scene();
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    for (auto _ : state) {
        Painter painter;
        painter.setOptions({1, 0});
        painter.reset();
        painter.setSize(kWidth, kHeight);
        painter.setBackground(s.background.get());
        s.addPins(painter);
        benchmark::DoNotOptimize(painter.paint());
    }
}
BENCHMARK(BM_PaintFull)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What the full paint spends reading its background file.
void BM_LoadBackground(benchmark::State &state)
{
    Scene &s = scene();
    for (auto _ : state) {
        vyrImage_data data;
        benchmark::DoNotOptimize(vyr_image_load(s.file, data));
    }
}
BENCHMARK(BM_LoadBackground)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReferencePaint(benchmark::State &state)
{
    Scene &s = scene();
    for (auto _ : state) {
        vyrImage_data data;
        vyr_image_load(s.file, data);
        reference::Image im;
        im.width = data.width;
        im.height = data.height;
        // Widens the float pixels to the doubles the reference painter works in.
        im.rgb.assign(data.pixels.begin(), data.pixels.end());
        double largest = 0;
        for (double &v : im.rgb) {
            // Negative values become 0, and so does NaN, because the comparison inside std::max is
            // then false. The largest value is needed by the blur below.
            v = std::max(0.0, v);
            largest = std::max(largest, v);
        }
        // The radius argument 1 matches setBlur(1) on the background brush. Blurring comes before
        // the pins, so only the background is softened.
        reference::blur(im, 1, largest);
        reference::paintPins(im, s.pins, true);
        benchmark::DoNotOptimize(im.rgb.data());
    }
}
BENCHMARK(BM_ReferencePaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
