#include "vyrrender/pt/ptrenderer.h"

#include <algorithm>

namespace vyr::pt {

namespace {

constexpr int kTileSize = 16;  // a multiple of every preview block size
constexpr int kResolveRows = 16;
// Sample indices of preview passes, apart from those of full passes.
constexpr uint32_t kPreviewSample = 0x80000000u;

int tilesAlong(int pixels) { return (pixels + kTileSize - 1) / kTileSize; }

}  // namespace

Renderer::Renderer(const RenderSettings &settings)
    : m_settings(settings), m_pool(std::make_unique<WorkerPool>(settings.threads)), m_tone(settings.exposure)
{
}

Renderer::~Renderer() = default;

void Renderer::setSettings(const RenderSettings &settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool imageChanges = settings.maxDepth != m_settings.maxDepth ||
                              settings.rouletteDepth != m_settings.rouletteDepth || settings.seed != m_settings.seed;
    if (settings.threads != m_settings.threads)
        m_pool = std::make_unique<WorkerPool>(settings.threads);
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
    m_buffer.resize(width, height);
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

void Renderer::setScene(const SceneDesc &scene)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_world.setScene(scene);
    m_cameraDesc = scene.camera;
    m_camera.set(m_cameraDesc, m_buffer.width(), m_buffer.height());
    m_restart = true;
}

void Renderer::setInstances(const std::vector<Instance> &instances)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_world.setInstances(instances);
    m_restart = true;
}

void Renderer::setMaterials(const std::vector<Material> &materials)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_world.setMaterials(materials);
    m_restart = true;
}

void Renderer::setLights(const std::vector<Light> &lights)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_world.setLights(lights);
    m_restart = true;
}

void Renderer::setEnvironment(const Environment &environment)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_world.setEnvironment(environment);
    m_restart = true;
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

bool Renderer::inRegion(int x, int y) const
{
    if (m_region[1] <= m_region[0])
        return true;
    return x >= m_region[0] && x < m_region[1] && y >= m_region[2] && y < m_region[3];
}

void Renderer::restart()
{
    m_restart = true;
}

void Renderer::cancel()
{
    m_cancel = true;
}

int Renderer::blockSizeForPass() const
{
    if (!m_settings.interactive)
        return 1;
    return m_passInImage == 0 ? 4 : m_passInImage == 1 ? 2 : 1;
}

bool Renderer::renderPass()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_restart.exchange(false)) {
        m_buffer.clear();
        m_passInImage = 0;
        m_samples = 0;
    }
    if (m_buffer.width() == 0 || m_buffer.height() == 0) {
        m_cancel = false;
        return false;
    }

    const int block = blockSizeForPass();
    const uint32_t sampleIndex = block > 1 ? (kPreviewSample | m_passInImage) : m_buffer.samples();
    const PathIntegrator integrator(m_world, {m_settings.maxDepth, m_settings.rouletteDepth});
    const int tiles = tilesAlong(m_buffer.width()) * tilesAlong(m_buffer.height());
    m_pool->forEach(tiles, [&](int tile) { renderTile(tile, block, sampleIndex, integrator); });
    if (m_cancel.exchange(false))
        return false;

    resolve(block);
    ++m_passInImage;
    return true;
}

void Renderer::renderTile(int tile, int block, uint32_t sampleIndex, const PathIntegrator &integrator)
{
    const int w = m_buffer.width(), h = m_buffer.height();
    const int tilesX = tilesAlong(w);
    const int x0 = (tile % tilesX) * kTileSize, y0 = (tile / tilesX) * kTileSize;
    const int x1 = std::min(w, x0 + kTileSize), y1 = std::min(h, y0 + kTileSize);
    RayCount count;
    for (int by = y0; by < y1; by += block) {
        if (m_cancel.load(std::memory_order_relaxed))
            break;
        const int bh = std::min(block, h - by);
        for (int bx = x0; bx < x1; bx += block) {
            const int bw = std::min(block, w - bx);
            if (!inRegion(bx, by)) {
                for (int y = by; y < by + bh; ++y)
                    for (int x = bx; x < bx + bw; ++x)
                        m_buffer.setPassPixel(x, y, Vec3{}, 0.f);
                continue;
            }
            const uint32_t pixel = uint32_t(by) * uint32_t(w) + uint32_t(bx);
            Rng rng(m_settings.seed, sampleIndex, pixel);
            const Sample2 jitter = next2(rng);
            const Sample2 lens = next2(rng);
            const Ray ray = m_camera.generate(bx + jitter.u * bw, by + jitter.v * bh, lens);
            const PathResult r = m_source ? m_source->trace(m_world, ray, rng, count, sampleIndex, pixel)
                                          : integrator.trace(ray, rng, count);
            for (int y = by; y < by + bh; ++y)
                for (int x = bx; x < bx + bw; ++x)
                    m_buffer.setPassPixel(x, y, r.radiance, r.alpha);
        }
    }
    m_cameraRays.fetch_add(count.camera, std::memory_order_relaxed);
    m_bounceRays.fetch_add(count.bounce, std::memory_order_relaxed);
    m_shadowRays.fetch_add(count.shadow, std::memory_order_relaxed);
}

void Renderer::resolve(int block)
{
    const bool accumulate = block == 1;
    FloatFrame &out = m_exchange.backFloat();
    Frame8 &out8 = m_exchange.back8();
    m_buffer.prepareFrames(out, out8);
    const int h = m_buffer.height();
    m_pool->forEach((h + kResolveRows - 1) / kResolveRows, [&](int chunk) {
        const int y0 = chunk * kResolveRows;
        m_buffer.resolveRows(y0, std::min(h, y0 + kResolveRows), accumulate, m_tone, out, out8);
    });
    m_buffer.endPass(accumulate);
    m_samples = m_buffer.samples();
    const FrameInfo info{m_exchange.published() + 1, m_buffer.samples(), uint32_t(block)};
    out.info = out8.info = info;
    m_exchange.publish();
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

}  // namespace vyr::pt
