// Progressive renderer: each pass traces one path per pixel on all workers
// and publishes the running mean. While the view moves ("interactive"), the
// first passes after a restart trace one path per block of 4x4 pixels (8x8
// in a big image), then of half the side down to 2x2, and show each path
// over its block, so a moving view answers at once.
//
// Threads: the scene setters, restart() and renderPass() are meant for one
// render thread; they also serialise among themselves, so a setter called
// elsewhere waits for the running pass (call cancel() first to keep that
// short). takeFrame(), takeFrame8(), cancel(), restart(), worldShared() and
// the counters may be called from any thread at any time.
//
// The world is never changed in place: every scene setter builds a fresh one
// and swaps it in, so a reader holding worldShared() keeps a whole world
// however the scene changes meanwhile.
//
// Workers that run out of a full pass's tiles trace those of the next one
// ahead, on a copy of what the pass was made of, so that a worker the
// system holds back stalls no other at the pass's end; so does the thread
// that renders while it waits for such a worker. Once the next pass's tiles
// are all claimed, they go on to the pass after it (one more pass's tiles
// in memory). The next pass takes what was traced if nothing changed
// meanwhile and traces the rest; its image is the same either way.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/ptframebuffer.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/pt/shading/ptintegrator.h"
#include "vyrrender/pt/system/ptparallel.h"
#include "vyrrender/pt/ptradiance.h"
#include "vyrrender/pt/ptscene.h"
#include "vyrrender/pt/pttonemap.h"
#include "vyrrender/pt/geometry/ptworld.h"

namespace vyr::pt {

struct RenderSettings {
    int maxDepth = 8;
    int rouletteDepth = 3;
    // Images are a function of the seed and the pass, whatever the threads.
    uint32_t seed = 0;
    // 0: one per hardware thread.
    int threads = 0;
    bool interactive = true;
    // Stops applied by the 8-bit frame's tone map.
    float exposure = 0.f;
};

struct RayCounts {
    uint64_t camera = 0;
    uint64_t bounce = 0;
    uint64_t shadow = 0;

    uint64_t total() const { return camera + bounce + shadow; }
};

class Renderer {
public:
    explicit Renderer(const RenderSettings &settings = RenderSettings());
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // Restarts when what the image shows changes (depth, roulette, seed).
    void setSettings(const RenderSettings &settings);
    RenderSettings settings() const;
    void setResolution(int width, int height);
    int width() const;
    int height() const;

    // Every setter restarts the accumulation. Those after setScene keep the
    // meshes and their BVHs as they are.
    void setScene(const SceneDesc &scene);
    // The same, keeping the description's parts without copying them.
    void setScene(SceneDesc &&scene);
    // The same, with `readEnvironment` filling the description's environment
    // on this thread while the meshes' BVHs are built on another.
    void setScene(SceneDesc &&scene, const std::function<void(Environment &)> &readEnvironment);
    void setInstances(const std::vector<Instance> &instances);
    // The instances, materials and lights of `scene`, over the meshes the
    // world has (their BVHs stay); false, changing nothing, when the meshes
    // of `scene` are not those. The rest of `scene` is not read.
    bool setObjects(SceneDesc &&scene);
    void setMaterials(const std::vector<Material> &materials);
    void setLights(const std::vector<Light> &lights);
    void setEnvironment(const Environment &environment);
    // The environment, the background and the ground at once.
    void setSurroundings(const Environment &environment, const Background &background, const ShadowGround &ground);
    void setCamera(const Camera &camera);

    // Null hands camera rays to the path integrator again. The source must
    // outlive its use; setting one restarts.
    void setRadianceSource(std::shared_ptr<const RadianceSource> source);
    // Renders only [x0, x1) x [y0, y1); outside it the image stays black. An
    // empty region renders everything.
    void setRegion(int x0, int x1, int y0, int y1);

    // Drops the accumulation before the next pass.
    void restart();
    // Drops the passes traced ahead and returns once no worker traces them.
    void stopWorkAhead();
    // One pass; false when cancelled (the pass then leaves no trace) or when
    // there is nothing to render (no resolution).
    bool renderPass();
    // Makes the running pass, or the next one when none runs, return false
    // soon.
    void cancel();
    // Forgets a cancel that came after its pass had ended.
    void clearCancel() { m_cancel = false; }

    // Frames are written only when taken: a kind taken after one pass is
    // written by the next one on all workers, otherwise by the take itself.
    bool takeFrame(FloatFrame &out) { return m_exchange.take(out); }
    bool takeFrame8(Frame8 &out) { return m_exchange.take(out); }
    // The render thread's take between passes: the newest float picture
    // written into out on all workers, out's storage reused; the renderer
    // then keeps no float frame of its own (unless expected).
    bool takeFrameOnWorkers(FloatFrame &out);
    // The same at half precision, for a view: no float frame is made.
    bool takeFrameOnWorkers(HalfFrame &out);
    // Frames published and not taken are forgotten unwritten.
    void discardFrames() { m_exchange.discard(); }
    // A reader that takes these kinds after every pass (replacing those
    // given before): the next pass writes them on all workers, the first
    // one included; a picture of a kind left out and never taken is not
    // kept past a restart.
    void expectFrames(bool floatFrames, bool frames8) { m_exchange.expect(floatFrames, frames8); }
    // Frames published since construction.
    uint64_t passCount() const { return m_exchange.published(); }
    // Full-resolution samples per pixel in the current image.
    uint32_t samples() const { return m_samples.load(); }

    // Tiles that passes took traced ahead, since construction.
    uint64_t tilesTracedAhead() const { return m_tilesAhead.load(); }
    // Tiles the thread that renders traced ahead while it waited for
    // workers to end a pass's or a frame's last tiles, since construction.
    uint64_t tilesTracedAheadWaiting() const { return m_tilesAheadWaiting.load(); }

    RayCounts rayCounts() const;
    void resetRayCounts();
    // For benchmarks: while set, the ray queries of tile i of every pass are
    // added to (*logs)[i] (sized by the pass). Render thread only.
    void setQueryLogs(std::vector<QueryLog> *logs);

    // For tools that query the same BVH (benchmarks); render thread only.
    const World &world() const { return *m_world; }
    // The current world, alive while the caller holds it; never waits for a
    // pass.
    std::shared_ptr<const World> worldShared() const;

private:
    struct Ahead;
    // A traced tile of a pass of `block` into the frame buffer.
    void writeTile(int tile, int block, const float *pixels);
    // What writeTile() of a full pass's tile reads and writes in the sums,
    // fetched ahead.
    void prefetchTile(int tile) const;
    void addRays(const RayCount &count);
    // The next pass's tiles to trace ahead, after one of `block` and
    // `sampleIndex` that took `ready`; null where they would not fit it or
    // none would run.
    // `clear`: this pass's clearTiles().
    std::shared_ptr<Ahead> planAhead(int block, uint32_t sampleIndex, Ahead *ready, const std::vector<uint8_t> &clear);
    void dropAhead(std::shared_ptr<Ahead> &ahead, bool wait = true);
    void resolve(int block);
    int blockSizeForPass() const;
    void buildWorld(const SceneDesc &scene, const std::function<void()> &meanwhile = {});
    template <class Desc>
    void keepDesc(Desc &&scene);
    void replaceWorld(std::shared_ptr<const World> world);
    void rebuildWorld(bool sameSurroundings);
    void dropEnvironmentPixels();

    mutable std::mutex m_mutex;
    RenderSettings m_settings;
    std::unique_ptr<WorkerPool> m_pool;
    // Written under both mutexes; the pass reads it under m_mutex alone.
    std::shared_ptr<const World> m_world;
    mutable std::mutex m_worldMutex;
    // All but the meshes, which the current world keeps prepared, and the
    // environment's pixels, whose tables it keeps.
    SceneDesc m_desc;
    // Vertex and index counts of the world's meshes as given.
    std::vector<std::pair<size_t, size_t>> m_meshShapes;
    Camera m_cameraDesc;
    CameraModel m_camera;
    FrameBuffer m_buffer;
    ToneMapper m_tone;
    // The published picture's tone map and info, for frames written on a
    // reader's take; under the exchange's lock.
    ToneMapper m_shownTone;
    FrameInfo m_shownInfo;
    FrameExchange m_exchange;
    uint32_t m_passInImage = 0;
    uint64_t m_publishedPasses = 0;
    std::shared_ptr<const RadianceSource> m_source;
    int m_region[4] = {0, 0, 0, 0};
    std::vector<QueryLog> *m_queryLogs = nullptr;
    // The next pass's tiles being traced ahead; under m_mutex.
    std::shared_ptr<Ahead> m_ahead;

    std::atomic<bool> m_restart{true};
    std::atomic<bool> m_cancel{false};
    std::atomic<uint32_t> m_samples{0};
    // Added to by every tile: apart from the flags every bounce reads.
    alignas(kCacheLine) std::atomic<uint64_t> m_tilesAhead{0};
    std::atomic<uint64_t> m_tilesAheadWaiting{0};
    std::atomic<uint64_t> m_cameraRays{0}, m_bounceRays{0}, m_shadowRays{0};
};

}  // namespace vyr::pt
