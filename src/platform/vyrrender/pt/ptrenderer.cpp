#include "vyrrender/pt/ptrenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "vyrrender/pt/geometry/pttilecull.h"
#include "vyrrender/pt/shading/ptdiffuse.h"

namespace vyr::pt {

namespace {

constexpr int kTileSize = 16;  // a multiple of every preview block size
// A path's result is the pixel's four floats as they stand.
static_assert(sizeof(PathResult) == 4 * sizeof(float) && offsetof(PathResult, alpha) == 3 * sizeof(float));
constexpr int kPacketSide = 4;  // 16 camera rays to a packet
constexpr int kResolveRows = 16;
// Sample indices of preview passes, apart from those of full passes.
constexpr uint32_t kPreviewSample = 0x80000000u;
// The first preview of a big image traces no more paths than this, so it
// comes about as soon as that of a small one.
constexpr int kFirstPreviewPaths = 32768;

// A preview's tile spans this many blocks along each side, so that its paths
// fill the ray packets: a tile of kTileSize pixels holds only four paths of
// an 8 x 8 preview.
constexpr int kPreviewTileBlocks = 8;
static_assert(kPreviewTileBlocks <= kTileSize);

int tileSpan(int block) { return block == 1 ? kTileSize : kPreviewTileBlocks * block; }
int tilesAlong(int pixels, int block) { return (pixels + tileSpan(block) - 1) / tileSpan(block); }

// A tile's worth of per-path records, left unconstructed: every slot in use
// is written before it is read, and clearing all of them on every tile cost
// more than some of the shading.
template <class T, int N>
class TileArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    T &operator[](int i) { return *std::launder(reinterpret_cast<T *>(m_bytes) + i); }
    T *data() { return std::launder(reinterpret_cast<T *>(m_bytes)); }
    // Starts the lifetime of slot i with its fields unset, for the caller
    // to write one by one.
    T &start(int i) { return *new (m_bytes + sizeof(T) * size_t(i)) T; }
    // Starts the lifetime of slot i as what make() returns, built in place:
    // a copy would read back the callee's small stores as wide loads and
    // stall on each.
    template <class Make>
    T &emplace(int i, Make &&make)
    {
        return *new (m_bytes + sizeof(T) * size_t(i)) T(make());
    }

private:
    alignas(T) unsigned char m_bytes[sizeof(T) * N];
};

// The paths of a tile side by side, one ray of each at a time: the camera
// rays go to Embree as packets, and the data that shading a hit reads is
// fetched for all paths before any is shaded, so that the cache misses
// overlap instead of stalling every path in turn. Calls done(i, result) as
// path i ends.
template <class Stop, class Done>
void tracePaths(const World &world, const PathIntegrator &integrator, const Stop &stopped, const Ray *rays,
                PathSampler *samplers, int n, RayCount &count, Done done)
{
    if (n <= 0 || stopped())
        return;
    constexpr int kMax = kTileSize * kTileSize;
    TileArray<PathState, kMax> pathSlots;
    TileArray<Hit, kMax> hitSlots;
    int live[kMax];
    // Every path starts as the first one but for its ray: built afresh in
    // each slot, its many zeros went out as a string store per path.
    const PathState first = integrator.start(rays[0], count);
    count.camera += uint64_t(n - 1);
    for (int i = 0; i < n; ++i) {
        pathSlots.emplace(i, [&] {
            PathState path = first;
            path.ray = rays[i];
            return path;
        });
        hitSlots.emplace(i, [] { return Hit(); });
        live[i] = i;
    }
    // Laundered once: through operator[] each path's address was worked
    // out again at every use.
    PathState *const paths = pathSlots.data();
    Hit *const hits = hitSlots.data();
    // Bounces off plain surfaces side by side, kind by kind, the rest one
    // by one.
    enum { kOne = World::kNotPlain, kSky = World::kPlainLayered + 1, kGround, kLists };
    int lists[kLists][kMax], sizes[kLists];
    // Sorted without a branch: which way a path goes is a coin toss. A miss
    // is of no plain kind.
    // The lists' sizes are counted in one register, kBits each: kept in
    // memory, each path's count would wait for the last one's store.
    constexpr int kBits = 9;
    constexpr uint64_t kField = (1u << kBits) - 1u;
    static_assert(kLists * kBits <= 64 && kMax <= int(kField));
    uint64_t counts = 0;
    const PathIntegrator::TileSorter sorter(integrator, kSky, kGround);
    // Each path as its hit comes back, its path and hit still in the
    // cache, and the hit's indices fetched from there on: a pass of their
    // own over the paths waited for both again.
    auto sort = [&](int i) {
        const int list = sorter.list(paths[i], hits[i]);
        const int shift = kBits * list;
        lists[list][(counts >> shift) & kField] = i;
        counts += uint64_t(1) << shift;
        world.prefetchIndices(hits[i]);
    };
    world.accel().intersectCoherent(rays, hits, size_t(n));
    for (int i = 0; i < n; ++i)
        sort(i);
    diffuse::SkyLanes mapLanes;
    for (int alive = n; alive > 0 && !stopped();) {
        int kept = 0, map = 0, mapward[kMax];
        auto stepOne = [&](int i) {
            if (integrator.step(paths[i], hits[i], samplers[i], count))
                live[kept++] = i;
            else
                done(i, paths[i].result);
        };
        for (int list = 0; list < kLists; ++list)
            sizes[list] = int((counts >> (kBits * list)) & kField);
        counts = 0;
        // Each list apart, so that whether a hit is there is no coin toss
        // either. Each fetch has some other work before what it fetches is
        // read: the vertices the map's places, the texels all of the
        // shading.
        const bool maps = integrator.seesMap();
        for (int k = 0; k < sizes[kSky]; ++k) {
            const int i = lists[kSky][k];
            if (maps && integrator.mapMiss(paths[i])) {
                mapward[map++] = i;
                continue;
            }
            integrator.endInSky(paths[i]);
            done(i, paths[i].result);
        }
        for (int list = 0; list < kSky; ++list)
            for (int k = 0; k < sizes[list]; ++k)
                world.prefetchVertices(hits[lists[list][k]]);
        if (map > 0)
            integrator.startInMap(paths, mapward, map, mapLanes);
        for (int k = 0; k < sizes[kOne]; ++k)
            stepOne(lists[kOne][k]);
        const int width = PathIntegrator::batchLanes();
        for (int first = 0; first < sizes[kGround]; first += width) {
            const int lanes = std::min(width, sizes[kGround] - first);
            const int *index = lists[kGround] + first;
            PathIntegrator::Batched outcome[diffuse::kMaxLanes];
            integrator.stepGround(paths, hits, samplers, index, lanes, count, outcome);
            for (int k = 0; k < lanes; ++k) {
                if (outcome[k] == PathIntegrator::Batched::Continues)
                    live[kept++] = index[k];
                else
                    done(index[k], paths[index[k]].result);
            }
        }
        for (int list = kOne + 1; list < kSky; ++list) {
            const int size = sizes[list];
            for (int first = 0; first < size; first += width) {
                const int lanes = std::min(width, size - first);
                const int *index = lists[list] + first;
                PathIntegrator::Batched outcome[diffuse::kMaxLanes];
                integrator.stepBatch(World::PlainKind(list), paths, hits, samplers, index, lanes, count,
                                     outcome);
                for (int k = 0; k < lanes; ++k) {
                    const int i = index[k];
                    if (outcome[k] == PathIntegrator::Batched::Continues)
                        live[kept++] = i;
                    else if (outcome[k] == PathIntegrator::Batched::Ended)
                        done(i, paths[i].result);
                    else
                        stepOne(i);
                }
            }
        }
        if (map > 0) {
            integrator.endInMap(paths, mapward, map, mapLanes);
            for (int k = 0; k < map; ++k)
                done(mapward[k], paths[mapward[k]].result);
        }
        alive = kept;
        world.accel().intersectEach(&paths[0].ray, sizeof(PathState), hits, live, alive, sort);
    }
}

constexpr int kTileFloats = kTileSize * kTileSize * 4;
constexpr int kLineFloats = int(kCacheLine / sizeof(float));

// What a pass's tiles are traced from. The pass reads the renderer's own;
// tiles traced ahead read copies, so that nothing a setter changes is read.
struct TilePlan {
    const World *world = nullptr;
    const CameraModel *camera = nullptr;
    const PathIntegrator *integrator = nullptr;
    const RadianceSource *source = nullptr;
    // The sums the tile is written into, fetched ahead; null for none.
    const FrameBuffer *sums = nullptr;
    int width = 0, height = 0, block = 1;
    uint32_t seed = 0, sampleIndex = 0;
    int region[4] = {0, 0, 0, 0};
    // clearTiles() of the pass; null for none.
    const uint8_t *clear = nullptr;
    // Any of these set stops the tile, its pixels left unset.
    const std::atomic<bool> *stop[3] = {nullptr, nullptr, nullptr};

    bool stopped() const
    {
        for (const std::atomic<bool> *s : stop)
            if (s && s->load(std::memory_order_relaxed))
                return true;
        return false;
    }
    bool inRegion(int x, int y) const
    {
        if (region[1] <= region[0])
            return true;
        return x >= region[0] && x < region[1] && y >= region[2] && y < region[3];
    }
};

// The tile's values into pixels (one per pixel or, in a preview, one per
// block, rows kTileSize values apart).
void traceTile(int tile, const TilePlan &plan, float *pixels, RayCount &count);

// The order a whole tile's pixels are traced in: square packets of
// kPacketSide a side, row by row, each one's pixels row by row.
struct PacketOrder {
    uint8_t x[kTileSize * kTileSize], y[kTileSize * kTileSize];
};
constexpr PacketOrder packetOrder()
{
    static_assert(kTileSize % kPacketSide == 0);
    PacketOrder order{};
    constexpr int packets = kTileSize / kPacketSide, perPacket = kPacketSide * kPacketSide;
    for (int k = 0; k < kTileSize * kTileSize; ++k) {
        const int packet = k / perPacket, within = k % perPacket;
        order.x[k] = uint8_t(packet % packets * kPacketSide + within % kPacketSide);
        order.y[k] = uint8_t(packet / packets * kPacketSide + within / kPacketSide);
    }
    return order;
}

// A tile claimed by no one, traced ahead, done, or taken by its pass.
enum TileState : uint8_t { kFree, kTracing, kTraced, kTaken };

}  // namespace

// The next full pass, traced by spare workers on copies of what it is made
// of. Whoever claims a tile first (kFree to kTracing or kTaken) traces it.
// Once its tiles are all claimed, the pass after it is traced the same way
// (`after`): a worker the system holds back at a pass's end may keep the
// pass from ending for longer than the others take to trace the next one.
struct Renderer::Ahead {
    std::shared_ptr<const World> world;
    CameraModel camera;
    int maxDepth = 0, rouletteDepth = 0;
    std::optional<PathIntegrator> integrator;
    TilePlan plan;
    std::vector<uint8_t> clear;
    int tiles = 0;
    // Taken from by every tile traced ahead: apart from `dropped`, which
    // every bounce of them reads.
    alignas(kCacheLine) std::atomic<int> next{0};
    std::unique_ptr<std::atomic<uint8_t>[]> state;
    // Written before the tile's state becomes kTraced.
    std::vector<RayCount> rays;
    PageFloats pixels;  // kTileFloats a tile
    alignas(kCacheLine) std::atomic<bool> dropped{false};
    // Under afterMutex. No pass after is made once closed.
    std::mutex afterMutex;
    std::shared_ptr<Ahead> after;
    bool closed = false;

    // The full pass of `sampleIndex` over these copies, its stops the
    // renderer's restart and cancel flags.
    // `clear` is clearTiles() of full passes over the world and camera.
    static std::shared_ptr<Ahead> make(std::shared_ptr<const World> world, const CameraModel &camera, int maxDepth,
                                       int rouletteDepth, const TilePlan &like, uint32_t sampleIndex,
                                       const std::atomic<bool> *restart, const std::atomic<bool> *cancel,
                                       std::vector<uint8_t> clear)
    {
        auto ahead = std::make_shared<Ahead>();
        ahead->world = std::move(world);
        ahead->camera = camera;
        ahead->maxDepth = maxDepth;
        ahead->rouletteDepth = rouletteDepth;
        ahead->integrator.emplace(*ahead->world, IntegratorSettings{maxDepth, rouletteDepth, &ahead->camera});
        TilePlan &plan = ahead->plan;
        plan.world = ahead->world.get();
        plan.camera = &ahead->camera;
        plan.integrator = &*ahead->integrator;
        plan.width = like.width;
        plan.height = like.height;
        plan.block = 1;
        plan.seed = like.seed;
        plan.sampleIndex = sampleIndex;
        std::copy(like.region, like.region + 4, plan.region);
        plan.stop[0] = &ahead->dropped;
        plan.stop[1] = restart;
        plan.stop[2] = cancel;
        ahead->clear = std::move(clear);
        plan.clear = ahead->clear.empty() ? nullptr : ahead->clear.data();
        ahead->tiles = tilesAlong(plan.width, 1) * tilesAlong(plan.height, 1);
        ahead->state = std::make_unique<std::atomic<uint8_t>[]>(size_t(ahead->tiles));
        ahead->rays.resize(size_t(ahead->tiles));
        ahead->pixels = PageFloats(size_t(ahead->tiles) * kTileFloats);
        return ahead;
    }

    // Stops this pass and the one after it.
    void drop()
    {
        dropped = true;
        std::lock_guard<std::mutex> lock(afterMutex);
        closed = true;
        if (after)
            after->dropped = true;
    }

    // The pass after this one, for the renderer to trace ahead next; none
    // is made after this call.
    std::shared_ptr<Ahead> takeAfter()
    {
        std::lock_guard<std::mutex> lock(afterMutex);
        closed = true;
        return after;
    }

    // A tile of this pass or, once they are all claimed, of the pass after
    // it (made by the first worker to get there, unless something changed
    // meanwhile); false when there is none.
    bool traceSome()
    {
        if (traceOne())
            return true;
        std::shared_ptr<Ahead> then;
        {
            // The others wait while it is made rather than think the work
            // over.
            std::lock_guard<std::mutex> lock(afterMutex);
            if (!after && !closed && !plan.stopped())
                after = make(world, camera, maxDepth, rouletteDepth, plan, plan.sampleIndex + 1, plan.stop[1],
                             plan.stop[2], clear);
            then = after;
        }
        return then && then->traceOne();
    }

    bool fits(const TilePlan &pass) const
    {
        return pass.block == 1 && !pass.source && pass.world == plan.world && pass.width == plan.width &&
               pass.height == plan.height && pass.seed == plan.seed && pass.sampleIndex == plan.sampleIndex &&
               std::equal(pass.region, pass.region + 4, plan.region);
    }

    // One tile; false when there is none left to claim or the work is
    // stopped (a tile it stopped in stays kTracing: its pass traces it).
    bool traceOne()
    {
        for (;;) {
            if (plan.stopped())
                return false;
            const int tile = next.fetch_add(1, std::memory_order_relaxed);
            if (tile >= tiles)
                return false;
            uint8_t free = kFree;
            if (!state[size_t(tile)].compare_exchange_strong(free, kTracing, std::memory_order_acq_rel))
                continue;
            RayCount count;
            float *out = &pixels[size_t(tile) * kTileFloats];
            // The tile's slots are in no cache of this core (their pages held
            // other passes): asked for now, owned, they are in by the time
            // its paths end, which would otherwise each wait for a line.
            for (int i = 0; i < kTileFloats; i += kLineFloats)
                prefetchForWrite(out + i);
            traceTile(tile, plan, out, count);
            if (plan.stopped())
                return false;
            rays[size_t(tile)] = count;
            state[size_t(tile)].store(kTraced, std::memory_order_release);
            return true;
        }
    }
};

namespace {

}  // namespace

Renderer::Renderer(const RenderSettings &settings)
    : m_settings(settings),
      m_pool(std::make_unique<WorkerPool>(settings.threads)),
      m_world(std::make_shared<World>()),
      m_tone(settings.exposure),
      m_exchange([this](FloatFrame *out, Frame8 *out8) {
          m_buffer.prepareFrames(out, out8);
          m_buffer.resolveRows(0, m_buffer.height(), m_shownTone, out, out8);
          if (out)
              out->info = m_shownInfo;
          if (out8)
              out8->info = m_shownInfo;
      })
{
}

Renderer::~Renderer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    dropAhead(m_ahead);
    // Calls of tiles traced ahead read the renderer's flags.
    m_pool->stopSpare();
}

void Renderer::setSettings(const RenderSettings &settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool imageChanges = settings.maxDepth != m_settings.maxDepth ||
                              settings.rouletteDepth != m_settings.rouletteDepth || settings.seed != m_settings.seed;
    if (settings.threads != m_settings.threads) {
        dropAhead(m_ahead);
        m_pool->stopSpare();
        m_pool = std::make_unique<WorkerPool>(settings.threads);
    }
    m_tone.setExposure(settings.exposure);
    m_settings = settings;
    if (imageChanges)
        m_restart = true;
}

RenderSettings Renderer::settings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void Renderer::setResolution(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == m_buffer.width() && height == m_buffer.height())
        return;
    m_exchange.change([&] { m_buffer.resize(width, height); });
    m_camera.set(m_cameraDesc, width, height);
    m_restart = true;
}

int Renderer::width() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buffer.width();
}

int Renderer::height() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buffer.height();
}

// Field by field: the meshes are not copied a second time. From an rvalue
// the parts are moved.
template <class Desc>
void Renderer::keepDesc(Desc &&scene)
{
    m_desc.instances = std::forward<Desc>(scene).instances;
    m_desc.materials = std::forward<Desc>(scene).materials;
    m_desc.lights = std::forward<Desc>(scene).lights;
    m_desc.environment = std::forward<Desc>(scene).environment;
    m_desc.background = scene.background;
    m_desc.ground = scene.ground;
    m_desc.camera = scene.camera;
}

void Renderer::setScene(const SceneDesc &scene)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    buildWorld(scene);
    keepDesc(scene);
    dropEnvironmentPixels();
}

void Renderer::setScene(SceneDesc &&scene)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    buildWorld(scene);
    keepDesc(std::move(scene));
    dropEnvironmentPixels();
}

void Renderer::setScene(SceneDesc &&scene, const std::function<void(Environment &)> &readEnvironment)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    buildWorld(scene, [&] { readEnvironment(scene.environment); });
    keepDesc(std::move(scene));
    dropEnvironmentPixels();
}

void Renderer::buildWorld(const SceneDesc &scene, const std::function<void()> &meanwhile)
{
    dropAhead(m_ahead);
    m_meshShapes.clear();
    for (const Mesh &mesh : scene.meshes)
        m_meshShapes.emplace_back(mesh.positions.size(), mesh.indices.size());
    auto world = std::make_shared<World>();
    world->setScene(scene, m_pool.get(), meanwhile);
    replaceWorld(std::move(world));
    m_cameraDesc = scene.camera;
    m_camera.set(m_cameraDesc, m_buffer.width(), m_buffer.height());
}

void Renderer::setInstances(const std::vector<Instance> &instances)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_desc.instances = instances;
    rebuildWorld(true);
}

bool Renderer::setObjects(SceneDesc &&scene)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (scene.meshes.size() != m_meshShapes.size())
        return false;
    for (size_t i = 0; i < m_meshShapes.size(); ++i) {
        const Mesh &mesh = scene.meshes[i];
        if (m_meshShapes[i] != std::make_pair(mesh.positions.size(), mesh.indices.size()))
            return false;
    }
    m_desc.instances = std::move(scene.instances);
    m_desc.materials = std::move(scene.materials);
    m_desc.lights = std::move(scene.lights);
    rebuildWorld(true);
    return true;
}

void Renderer::setMaterials(const std::vector<Material> &materials)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_desc.materials = materials;
    rebuildWorld(true);
}

void Renderer::setLights(const std::vector<Light> &lights)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_desc.lights = lights;
    rebuildWorld(true);
}

void Renderer::setEnvironment(const Environment &environment)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_desc.environment = environment;
    rebuildWorld(false);
}

void Renderer::setSurroundings(const Environment &environment, const Background &background,
                               const ShadowGround &ground)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_desc.environment = environment;
    m_desc.background = background;
    m_desc.ground = ground;
    rebuildWorld(false);
}

// A fresh world from the kept description and the current meshes; World is
// not copyable (its accel owns Embree scenes), and rebuilding in place would
// pull the world from under a reader. Over the same surroundings it shares
// the environment's tables too.
void Renderer::rebuildWorld(bool sameSurroundings)
{
    dropAhead(m_ahead);
    auto world = std::make_shared<World>();
    if (sameSurroundings)
        world->setSceneAround(m_desc, *m_world);
    else
        world->setScene(m_desc, *m_world, m_pool.get());
    replaceWorld(std::move(world));
    dropEnvironmentPixels();
}

// Once the world holds the map's tables: a later rebuild shares them, and
// a new environment comes with its own pixels.
void Renderer::dropEnvironmentPixels()
{
    PageVector<float>().swap(m_desc.environment.rgb);
    m_desc.environment.sharedRgb.reset();
}

void Renderer::replaceWorld(std::shared_ptr<const World> world)
{
    std::shared_ptr<const World> previous;
    {
        std::lock_guard<std::mutex> lock(m_worldMutex);
        previous = std::exchange(m_world, std::move(world));
    }
    m_restart = true;
    // `previous` goes here, outside m_worldMutex, unless a reader holds it.
}

std::shared_ptr<const World> Renderer::worldShared() const
{
    std::lock_guard<std::mutex> lock(m_worldMutex);
    return m_world;
}

void Renderer::setCamera(const Camera &camera)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameraDesc = camera;
    m_camera.set(m_cameraDesc, m_buffer.width(), m_buffer.height());
    m_restart = true;
}

void Renderer::setRadianceSource(std::shared_ptr<const RadianceSource> source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_source = std::move(source);
    m_restart = true;
}

void Renderer::setRegion(int x0, int x1, int y0, int y1)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool empty = x1 <= x0 || y1 <= y0;
    const int region[4] = {empty ? 0 : x0, empty ? 0 : x1, empty ? 0 : y0, empty ? 0 : y1};
    if (std::equal(region, region + 4, m_region))
        return;
    std::copy(region, region + 4, m_region);
    m_restart = true;
}

void Renderer::restart()
{
    m_restart = true;
}

void Renderer::stopWorkAhead()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    dropAhead(m_ahead);
}

void Renderer::cancel()
{
    m_cancel = true;
}

int Renderer::blockSizeForPass() const
{
    // A preview would take the place of full passes the image holds (one
    // made interactive midway).
    if (!m_settings.interactive || m_buffer.samples() > 0)
        return 1;
    int first = 4;
    while (first < kTileSize && int64_t(m_buffer.width() / first) * (m_buffer.height() / first) > kFirstPreviewPaths)
        first *= 2;
    return m_passInImage >= 4 ? 1 : std::max(1, first >> m_passInImage);
}

bool Renderer::renderPass()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // This pass's tiles traced ahead, if they still fit.
    std::shared_ptr<Ahead> ready = std::move(m_ahead);
    const bool restarted = m_restart.exchange(false);
    if (restarted) {
        m_exchange.change([&] { m_buffer.clear(); });
        m_passInImage = 0;
        m_samples = 0;
    }
    if (m_buffer.width() == 0 || m_buffer.height() == 0) {
        dropAhead(ready);
        m_cancel = false;
        return false;
    }

    // Under the exchange's lock, once per size and kind of pass: a change
    // also writes frames published but not taken, which a pass has no
    // reason to do.
    const int block = blockSizeForPass();
    if (!m_buffer.allocated())
        m_exchange.change([&] { m_buffer.allocate(); });
    const uint32_t sampleIndex = block > 1 ? (kPreviewSample | m_passInImage) : m_buffer.samples();
    const PathIntegrator integrator(*m_world, {m_settings.maxDepth, m_settings.rouletteDepth, &m_camera});
    if (m_source)
        m_source->prepare(m_world, *m_pool);
    TilePlan plan;
    plan.world = m_world.get();
    plan.camera = &m_camera;
    plan.integrator = &integrator;
    plan.source = m_source.get();
    plan.sums = &m_buffer;
    plan.width = m_buffer.width();
    plan.height = m_buffer.height();
    plan.block = block;
    plan.seed = m_settings.seed;
    plan.sampleIndex = sampleIndex;
    std::copy(m_region, m_region + 4, plan.region);
    const std::vector<uint8_t> clear =
        m_source ? std::vector<uint8_t>() : clearTiles(*m_world, m_camera, plan.width, plan.height, tileSpan(block));
    plan.clear = clear.empty() ? nullptr : clear.data();
    plan.stop[0] = &m_cancel;
    const int tiles = tilesAlong(plan.width, block) * tilesAlong(plan.height, block);
    if (m_queryLogs && m_queryLogs->size() < size_t(tiles))
        m_queryLogs->resize(size_t(tiles));
    // Over the same world (a world is replaced only after the work ahead
    // on it stopped), so the calls still tracing may end on their own.
    if (ready && (restarted || m_queryLogs || !ready->fits(plan)))
        dropAhead(ready, m_queryLogs != nullptr);

    // Tiles still being traced ahead come last: by then they are most
    // likely done. No tile is claimed ahead from then on. Done as the pass
    // starts on the workers, so that a worker whose tracing ahead runs out
    // meanwhile goes to the pass instead of to sleep.
    std::vector<int> order(ready ? size_t(tiles) : 0);
    const auto closeReady = [&] {
        if (!ready)
            return;
        ready->next.store(ready->tiles, std::memory_order_relaxed);
        // Each state read once: it may change meanwhile.
        size_t first = 0, last = size_t(tiles);
        for (int t = 0; t < tiles; ++t) {
            if (ready->state[size_t(t)].load(std::memory_order_relaxed) == kTracing)
                order[--last] = t;
            else
                order[first++] = t;
        }
    };
    const std::function<void(int)> body = [&](int i) {
        const int tile = ready ? order[size_t(i)] : i;
        if (ready) {
            uint8_t state = kFree;
            if (!ready->state[size_t(tile)].compare_exchange_strong(state, kTaken, std::memory_order_acq_rel) &&
                state == kTraced) {
                if (!m_cancel.load(std::memory_order_relaxed)) {
                    const float *traced = &ready->pixels[size_t(tile) * kTileFloats];
                    // Traced on another core, its sums far apart: all that
                    // the write reads and writes asked for at once, not a
                    // line at a time.
                    for (int k = 0; k < kTileFloats; k += kLineFloats)
                        __builtin_prefetch(traced + k);
                    prefetchTile(tile);
                    writeTile(tile, block, traced);
                }
                addRays(ready->rays[size_t(tile)]);
                m_tilesAhead.fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
        if (m_queryLogs)
            setThreadQueryLog(&(*m_queryLogs)[size_t(tile)]);
        alignas(16) float pixels[kTileFloats];
        RayCount count;
        traceTile(tile, plan, pixels, count);
        // A cancelled pass leaves pixels unset, and is dropped whole.
        if (!m_cancel.load(std::memory_order_relaxed))
            writeTile(tile, block, pixels);
        addRays(count);
        if (m_queryLogs)
            setThreadQueryLog(nullptr);
    };
    m_ahead = planAhead(block, sampleIndex, ready.get(), clear);
    if (m_ahead)
        m_pool->forEach(
            tiles, body,
            [ahead = m_ahead, self = std::this_thread::get_id(), waiting = &m_tilesAheadWaiting] {
                const bool traced = ahead->traceSome();
                if (traced && std::this_thread::get_id() == self)
                    waiting->fetch_add(1, std::memory_order_relaxed);
                return traced;
            },
            closeReady);
    else
        m_pool->forEach(tiles, body, nullptr, closeReady);
    // Calls still tracing this pass's tiles ahead stop.
    if (ready)
        ready->dropped = true;
    if (m_cancel.exchange(false)) {
        dropAhead(m_ahead, false);
        return false;
    }

    resolve(block);
    ++m_passInImage;
    return true;
}

std::shared_ptr<Renderer::Ahead> Renderer::planAhead(int block, uint32_t sampleIndex, Ahead *ready,
                                                     const std::vector<uint8_t> &clear)
{
    // What is traced ahead of the pass after this one, if anything: it was
    // made from a pass that fits this one, so it fits the next.
    std::shared_ptr<Ahead> after = ready ? ready->takeAfter() : nullptr;
    // Full passes of the integrator only, with workers to spare. A preview
    // is soon replaced; a radiance source prepares itself for each pass.
    ++m_passInImage;
    const int nextBlock = blockSizeForPass();
    --m_passInImage;
    // A full pass adds one to the samples; a preview none.
    const uint32_t next = block == 1 ? sampleIndex + 1 : m_buffer.samples();
    if (m_source || m_queryLogs || m_pool->threads() < 2 || nextBlock != 1) {
        if (after)
            after->drop();
        return nullptr;
    }
    if (after && after->plan.sampleIndex == next)
        return after;
    if (after)
        after->drop();
    TilePlan like;
    like.width = m_buffer.width();
    like.height = m_buffer.height();
    like.seed = m_settings.seed;
    std::copy(m_region, m_region + 4, like.region);
    // This pass's clear tiles serve a full pass over the same world and
    // camera; those of a preview's larger tiles do not.
    return Ahead::make(m_world, m_camera, m_settings.maxDepth, m_settings.rouletteDepth, like, next, &m_restart,
                       &m_cancel,
                       block == 1 ? clear : clearTiles(*m_world, m_camera, like.width, like.height, tileSpan(1)));
}

// Stops the tiles being traced ahead and, if `wait`, waits for every call
// of spare work: what they hold goes on this thread. Otherwise a call
// running ends at its next bounce, its worker going on to whatever job has
// come, and the last one holding `ahead` frees it.
void Renderer::dropAhead(std::shared_ptr<Ahead> &ahead, bool wait)
{
    if (ahead)
        ahead->drop();
    if (wait)
        m_pool->stopSpare();
    ahead.reset();
}

void Renderer::addRays(const RayCount &count)
{
    m_cameraRays.fetch_add(count.camera, std::memory_order_relaxed);
    m_bounceRays.fetch_add(count.bounce, std::memory_order_relaxed);
    m_shadowRays.fetch_add(count.shadow, std::memory_order_relaxed);
}

void Renderer::prefetchTile(int tile) const
{
    const int w = m_buffer.width(), h = m_buffer.height();
    const int tilesX = tilesAlong(w, 1);
    const int x0 = (tile % tilesX) * kTileSize, y0 = (tile / tilesX) * kTileSize;
    m_buffer.prefetchBlock(x0, y0, std::min(w, x0 + kTileSize) - x0, std::min(h, y0 + kTileSize) - y0);
}

void Renderer::writeTile(int tile, int block, const float *pixels)
{
    const int w = m_buffer.width(), h = m_buffer.height();
    const int tilesX = tilesAlong(w, block), span = tileSpan(block);
    const int x0 = (tile % tilesX) * span, y0 = (tile / tilesX) * span;
    const int x1 = std::min(w, x0 + span), y1 = std::min(h, y0 + span);
    if (block == 1)
        m_buffer.writeBlock(x0, y0, x1 - x0, y1 - y0, pixels, kTileSize * 4);
    else
        m_buffer.writePreview(x0 / block, y0 / block, (x1 - x0 + block - 1) / block, (y1 - y0 + block - 1) / block,
                              pixels, kTileSize * 4, block);
}

namespace {

void traceTile(int tile, const TilePlan &plan, float *pixels, RayCount &count)
{
    const int w = plan.width, h = plan.height, block = plan.block;
    const uint32_t sampleIndex = plan.sampleIndex;
    const CameraModel &camera = *plan.camera;
    const RadianceSource *source = plan.source;
    const int tilesX = tilesAlong(w, block), span = tileSpan(block);
    const int x0 = (tile % tilesX) * span, y0 = (tile / tilesX) * span;
    const int x1 = std::min(w, x0 + span), y1 = std::min(h, y0 + span);

    // The tile's camera rays first, so that they can be traced together.
    constexpr int kMaxBlocks = kTileSize * kTileSize;
    uint32_t blockPixel[kMaxBlocks];
    TileArray<PathSampler, kMaxBlocks> samplers;
    TileArray<Ray, kMaxBlocks> rays;
    // The tile's values gather in pixels and go to the frame buffer at the
    // end, row by row: a value stored alone where its path ends would wait
    // for its cache line each time.
    // Float by float: a path's result was mostly just written so, and one
    // wide read of it would wait for those writes to retire.
    auto store = [&](int at, const PathResult &r) {
        float *out = &pixels[size_t(at) * 4];
        out[0] = r.radiance.x;
        out[1] = r.radiance.y;
        out[2] = r.radiance.z;
        out[3] = r.alpha;
    };
    // Where the values of the block at (bx, by) go.
    const auto slotOf = [&](int bx, int by) {
        return block == 1 ? (by - y0) * kTileSize + (bx - x0) : (by - y0) / block * kTileSize + (bx - x0) / block;
    };
    const bool everywhere = plan.region[1] <= plan.region[0];
    // A tile that meets nothing under a backdrop of one colour shows that
    // colour everywhere: no ray of it needs making.
    PathResult plain;
    if (plan.clear && plan.clear[tile] && !source && plan.integrator->plainMiss(plain)) {
        if (plan.stopped())
            return;
        for (int by = y0; by < y1; by += block)
            for (int bx = x0; bx < x1; bx += block)
                store(slotOf(bx, by), everywhere || plan.inRegion(bx, by) ? plain : PathResult());
        return;
    }
    int n = 0;
    diffuse::Jitter jitter;
    const uint32_t reversedSample = reverseBits(sampleIndex);
    uint16_t slot[kMaxBlocks];
    // A pass of single pixels over the whole frame, traced by the
    // integrator (`whole`: most passes), needs none of add()'s tests; built
    // apart, it has none.
    auto addAll = [&](auto wholeTag) {
        constexpr bool whole = decltype(wholeTag)::value;
        const int step = whole ? 1 : block;
        auto add = [&](int bx, int by) {
            int bw = 1, bh = 1;
            if (!whole && block > 1) {
                bw = std::min(block, w - bx);
                bh = std::min(block, h - by);
            }
            const int at = slotOf(bx, by);
            if (!whole && !everywhere && !plan.inRegion(bx, by)) {
                store(at, PathResult());
                return;
            }
            const uint32_t pixel = uint32_t(by) * uint32_t(w) + uint32_t(bx);
            if (!whole && source)
                blockPixel[n] = pixel;
            slot[n] = uint16_t(at);
            jitter.x0[n] = float(bx);
            jitter.y0[n] = float(by);
            jitter.w[n] = float(bw);
            jitter.h[n] = float(bh);
            PathSampler &sampler = samplers.emplace(
                n, [&] { return PathSampler::ofReversed(plan.seed, reversedSample, pixel); });
            sampler.setDimension(dim::kLens);
            jitter.key[n] = sampler.key();
            ++n;
        };
        // Square groups of blocks in a row make square ray packets.
        const int group = kPacketSide * step;
        for (int gy = y0; gy < y1; gy += group)
            for (int gx = x0; gx < x1; gx += group) {
                const int yEnd = std::min(y1, gy + group), xEnd = std::min(x1, gx + group);
                for (int by = gy; by < yEnd; by += step)
                    for (int bx = gx; bx < xEnd; bx += step)
                        add(bx, by);
            }
    };
    if (block == 1 && plan.sums)
        plan.sums->prefetchBlock(x0, y0, x1 - x0, y1 - y0);
    if (block == 1 && everywhere && !source && x1 - x0 == kTileSize && y1 - y0 == kTileSize) {
        // A whole tile of such a pass (most tiles) as addAll() would take
        // it, its order read from a table: the positions first, in lanes
        // the compiler fills, then the samplers.
        static constexpr PacketOrder kOrder = packetOrder();
        for (int k = 0; k < kMaxBlocks; ++k) {
            slot[k] = uint16_t(kOrder.y[k] * kTileSize + kOrder.x[k]);
            jitter.x0[k] = float(x0 + kOrder.x[k]);
            jitter.y0[k] = float(y0 + kOrder.y[k]);
            jitter.w[k] = jitter.h[k] = 1.f;
        }
        for (int k = 0; k < kMaxBlocks; ++k) {
            const uint32_t pixel = uint32_t(y0 + kOrder.y[k]) * uint32_t(w) + uint32_t(x0 + kOrder.x[k]);
            PathSampler &sampler = samplers.emplace(
                k, [&] { return PathSampler::ofReversed(plan.seed, reversedSample, pixel); });
            sampler.setDimension(dim::kLens);
            jitter.key[k] = sampler.key();
        }
        n = kMaxBlocks;
    } else if (block == 1 && everywhere && !source) {
        addAll(std::true_type());
    } else {
        addAll(std::false_type());
    }

    // The jitter draws side by side, then the rays: a pinhole's in the same
    // lanes. Lanes past n draw for nothing.
    for (int i = n; i < n + diffuse::kMaxLanes; ++i) {
        jitter.x0[i] = jitter.y0[i] = jitter.w[i] = jitter.h[i] = 0.f;
        jitter.key[i] = 0;
    }
    jitter.reversedIndex = reversedSample;
    diffuse::Pinhole pinhole;
    if (camera.pinhole(pinhole)) {
        // Written whole, as plain floats: the ray array holds 256, a
        // multiple of the widest lanes.
        static_assert(sizeof(Ray) == 8 * sizeof(float) && kMaxBlocks % diffuse::kMaxLanes == 0);
        auto *out = reinterpret_cast<float *>(rays.data());
        diffuse::laneBuild(diffuse::lanes()).pinholeRays(jitter, pinhole, n, out);
    } else {
        alignas(64) float xs[diffuse::kMaxJitter], ys[diffuse::kMaxJitter];
        diffuse::laneBuild(diffuse::lanes()).jitter(jitter, n, xs, ys);
        for (int i = 0; i < n; ++i)
            rays.start(i);
        if (camera.hasLens()) {
            for (int i = 0; i < n; ++i)
                camera.generate(xs[i], ys[i], samplers[i].get2D(), rays[i]);
        } else {
            camera.generate(xs, ys, n, rays.data());
        }
    }

    if (source) {
        for (int i = 0; i < n && !plan.stopped(); ++i) {
            // Sources draw their own numbers, independent ones.
            Rng rng(plan.seed, sampleIndex, blockPixel[i]);
            store(slot[i], source->trace(*plan.world, rays[i], rng, count, sampleIndex, blockPixel[i]));
        }
    } else if (plan.clear && plan.clear[tile]) {
        if (plan.stopped())
            return;
        PathResult seen[kMaxBlocks];
        plan.integrator->cameraMisses(rays.data(), n, seen);
        for (int i = 0; i < n; ++i)
            store(slot[i], seen[i]);
    } else {
        tracePaths(*plan.world, *plan.integrator, [&plan] { return plan.stopped(); }, rays.data(), samplers.data(), n, count,
                   [&](int i, const PathResult &r) { store(slot[i], r); });
    }
}

}  // namespace

void Renderer::resolve(int block)
{
    const int h = m_buffer.height();
    m_exchange.publish([&](FloatFrame *out, Frame8 *out8) {
        m_buffer.prepareFrames(out, out8);
        // The tiles made the next sums: only frames someone reads need a
        // pass over the rows.
        if (out || out8)
            m_pool->forEach((h + kResolveRows - 1) / kResolveRows, [&](int chunk) {
                const int y0 = chunk * kResolveRows;
                m_buffer.finishRows(y0, std::min(h, y0 + kResolveRows), block, m_tone, out, out8);
            });
        m_buffer.endPass(block);
        m_samples = m_buffer.samples();
        m_shownTone = m_tone;
        m_shownInfo = {++m_publishedPasses, m_buffer.samples(), uint32_t(block)};
        if (out)
            out->info = m_shownInfo;
        if (out8)
            out8->info = m_shownInfo;
    });
}

bool Renderer::takeFrameOnWorkers(FloatFrame &out)
{
    // No pass runs meanwhile: the workers are free.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exchange.takeInto(out, [&](FloatFrame &frame) {
        m_buffer.prepareFrames(&frame, nullptr);
        const int h = m_buffer.height();
        m_pool->forEach((h + kResolveRows - 1) / kResolveRows, [&](int chunk) {
            const int y0 = chunk * kResolveRows;
            m_buffer.resolveRows(y0, std::min(h, y0 + kResolveRows), m_shownTone, &frame, nullptr);
        });
        frame.info = m_shownInfo;
    });
}

bool Renderer::takeFrameOnWorkers(HalfFrame &out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exchange.takeInto(out, [&](HalfFrame &frame) {
        m_buffer.prepareFrame(frame);
        const int h = m_buffer.height();
        m_pool->forEach((h + kResolveRows - 1) / kResolveRows, [&](int chunk) {
            const int y0 = chunk * kResolveRows;
            m_buffer.resolveRows(y0, std::min(h, y0 + kResolveRows), frame);
        });
        frame.info = m_shownInfo;
    });
}

RayCounts Renderer::rayCounts() const
{
    return {m_cameraRays.load(), m_bounceRays.load(), m_shadowRays.load()};
}

void Renderer::resetRayCounts()
{
    m_cameraRays = 0;
    m_bounceRays = 0;
    m_shadowRays = 0;
}


void Renderer::setQueryLogs(std::vector<QueryLog> *logs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queryLogs = logs;
}

}  // namespace vyr::pt
