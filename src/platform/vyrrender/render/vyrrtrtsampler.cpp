#include "vyrrender/render/vyrrtrtsampler.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <utility>

#include "vyrrender/images/vyrimageloader.h"
#include "vyrrender/pt/pthalf.h"
#include "vyrrender/shaders/vyrillum.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/shaders/vyrillumsource.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenesettings.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/render/vyrtraceworld.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/scene/vyrscene.h"

namespace {

// Stands in when neither the caller nor the scene gives a size.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// Larger sizes are refused as a fault in the scene, not allocated.
constexpr int kMaxSide = 16384;
// Paths longer than this buy nothing visible and only cost time.
constexpr int kMaxTraceDepth = 64;

int imageInt(const vyrParam_list &image, const char *key, int fallback)
{
    const vyrParam_list::Entry *entry = image.find(key);
    if (!entry || entry->type != VYR_TYPE_INT || !entry->slot)
        return fallback;
    int32_t value = 0;
    std::memcpy(&value, entry->slot, sizeof value);
    return value > 0 && value <= kMaxSide ? value : fallback;
}

// A native module's path settings. A negative max_depth leaves the depth to
// the scene options' trace depth, which the render modes set from the trace
// level.
vyr::pt::RenderSettings nativeSettings(vyr::pt::RenderSettings settings, const vyrIllum_native &native,
                                       vyrScene *scene)
{
    const int depth = native.max_depth >= 0 ? native.max_depth : vyr_scene_options(scene)->trace_depth;
    settings.maxDepth = std::clamp(depth, 0, kMaxTraceDepth);
    settings.rouletteDepth = std::clamp(native.roulette_depth, 0, kMaxTraceDepth);
    return settings;
}

vyr::pt::RenderSettings progressiveSettings(vyr::pt::RenderSettings settings)
{
    settings.interactive = false;
    return settings;
}

// Pixel layouts of a frame block by the scene options' frame format.
struct BlockFormat {
    bool rgba;
    bool isFloat;
    uint32_t flags;
};

BlockFormat blockFormat(bool rgba, bool isFloat)
{
    return {rgba, isFloat, (rgba ? VYR_IMAGE_BLOCK_RGBA : 0u) | (isFloat ? VYR_IMAGE_BLOCK_FLOAT : 0u)};
}

BlockFormat blockFormat(const vyrScene_options *options)
{
    return blockFormat(options && options->realtime_rgba, options && options->realtime_float);
}

// Pixel i of a block (bottom row first) is pixel blockToFrame(i) of the
// frame (top row first).
size_t blockToFrame(size_t i, int width, int height)
{
    const size_t w = size_t(width), row = i / w;
    return (size_t(height) - 1 - row) * w + i % w;
}

void fillFloat(float *out, const vyr::pt::FloatFrame &frame, int channels)
{
    const size_t w = size_t(frame.width), h = size_t(frame.height);
    if (channels == 4) {
        // Whole rows, flipped.
        for (size_t row = 0; row < h; ++row)
            std::copy_n(&frame.rgba[(h - 1 - row) * w * 4], w * 4, &out[row * w * 4]);
        return;
    }
    const size_t pixels = w * h;
    for (size_t i = 0; i < pixels; ++i)
        std::copy_n(&frame.rgba[blockToFrame(i, frame.width, frame.height) * 4], channels, &out[i * channels]);
}

// The same from a half frame, whose rows run bottom to top already.
void fillFloat(float *out, const vyr::pt::HalfFrame &frame, int channels)
{
    const size_t pixels = size_t(frame.width) * size_t(frame.height);
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = vyr::pt::floatFromHalf(frame.rgba[i * 4 + c]);
}

// 8-bit alpha is the coverage of the float frame of the same pass.
void fill8(uint8_t *out, const vyr::pt::Frame8 &frame, const vyr::pt::FloatFrame &coverage, int channels)
{
    const size_t pixels = size_t(frame.width) * frame.height;
    const bool alpha = coverage.width == frame.width && coverage.height == frame.height &&
                       coverage.info.serial == frame.info.serial;
    for (size_t i = 0; i < pixels; ++i) {
        const size_t f = blockToFrame(i, frame.width, frame.height);
        std::copy_n(&frame.rgba[f * 4], 3, &out[i * channels]);
        if (channels == 4)
            out[i * 4 + 3] = alpha ? uint8_t(std::lround(std::clamp(coverage.rgba[f * 4 + 3], 0.f, 1.f) * 255))
                                   : frame.rgba[f * 4 + 3];
    }
}

} // namespace

vyrRtrt_sampler::vyrRtrt_sampler(const vyr::pt::RenderSettings &settings) : vyrRtrt_sampler("rtrt", settings) {}

vyrRtrt_sampler::vyrRtrt_sampler(const char *name, const vyr::pt::RenderSettings &settings)
    : m_name(name), m_settings(settings), m_renderer(settings)
{
}

vyrRtrt_sampler::~vyrRtrt_sampler()
{
    end();
    releaseBlocks();
}

int32_t vyrRtrt_sampler::init(vyrScene *scene)
{
    if (scene)
        m_scene = scene;
    mark_changed();
    return 1;
}

bool vyrRtrt_sampler::begin(vyrScene *scene)
{
    if (!scene)
        return false;
    m_scene = scene;
    useThreads(scene);
    rebuild(scene);
    // A stop's cancel may have landed just after its pass ended.
    m_renderer.clearCancel();
    m_begun = true;
    return true;
}

void vyrRtrt_sampler::copyFrameLayout(vyrScene *scene)
{
    if (!scene)
        return;
    const BlockFormat format = blockFormat(vyr_scene_options(scene));
    std::lock_guard<std::mutex> lock(m_frameMutex);
    m_blockRgba = format.rgba;
    m_blockFloat = format.isFloat;
}

void vyrRtrt_sampler::prepare_frame(vyrScene *scene)
{
    copyFrameLayout(scene);
    if (m_begun && scene) {
        takeChanges(scene);
        m_prepared = true;
    }
}

void vyrRtrt_sampler::takeChanges(vyrScene *scene)
{
    if (m_changed.exchange(false)) {
        rebuild(scene);
        return;
    }
    if (m_materialsChanged.exchange(false))
        followMaterials(scene);
    if (m_environmentChanged.exchange(false))
        followEnvironment(scene);
    if (m_cameraChanged.exchange(false))
        followCamera(scene);
}

bool vyrRtrt_sampler::render_frame(vyrScene *scene, int pass)
{
    if (!m_begun || !scene)
        return false;
    if (pass <= 1 && m_skip.load()) {
        dropFrames();
        m_skip = false;
    }
    if (!m_prepared.exchange(false))
        takeChanges(scene);
    useIllumination(scene);
    {
        std::lock_guard<std::mutex> lock(m_sizeMutex);
        m_renderer.setRegion(m_region[0], m_region[1], m_region[2], m_region[3]);
    }
    if (pass <= 1)
        m_renderer.restart();
    publishWorld(scene);
    {
        // collectFrames() writes the float frame itself, and takes the
        // 8-bit one unless the layout is float, which never reads it.
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_renderer.expectFrames(false, !m_blockFloat);
    }
    const bool rendered = m_renderer.renderPass();
    if (!rendered)
        return false;
    collectFrames();
    return true;
}

// Also before a pass begins: the loop is stopping or resting, so the pass
// it may still start would be thrown away. A cancel no pass met is
// forgotten at the end of the loop and at the next begin.
void vyrRtrt_sampler::cancel_pass()
{
    m_renderer.cancel();
}

void vyrRtrt_sampler::end()
{
    m_begun = false;
    withdrawWorld();
    m_renderer.clearCancel();
}

void vyrRtrt_sampler::set_region(int sx, int ex, int sy, int ey)
{
    std::lock_guard<std::mutex> lock(m_sizeMutex);
    const int region[4] = {sx, ex, sy, ey};
    std::copy(region, region + 4, m_region);
}

void vyrRtrt_sampler::set_resolution(int width, int height)
{
    {
        std::lock_guard<std::mutex> lock(m_sizeMutex);
        const bool valid = width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
        m_width = valid ? width : 0;
        m_height = valid ? height : 0;
    }
    // Any thread: the options are the render thread's. The world and its
    // records do not depend on the size.
    m_cameraChanged = true;
}

// The facade's handlers call this on the render thread after changing the
// options, the frame layout among them.
void vyrRtrt_sampler::mark_changed()
{
    copyFrameLayout(m_scene.load());
    m_changed = true;
    vyr_scene_trace_world_mark_stale(m_scene.load());
}

void vyrRtrt_sampler::mark_camera_changed() { m_cameraChanged = true; }

void vyrRtrt_sampler::mark_layout_changed() { copyFrameLayout(m_scene.load()); }

void vyrRtrt_sampler::mark_environment_changed()
{
    m_environmentChanged = true;
    vyr_scene_trace_world_mark_stale(m_scene.load());
}

void vyrRtrt_sampler::mark_materials_changed()
{
    m_materialsChanged = true;
    vyr_scene_trace_world_mark_stale(m_scene.load());
}

void vyrRtrt_sampler::skip_frame(bool on) { m_skip = on; }

bool vyrRtrt_sampler::image_get(vyrImage_block *block)
{
    if (!block)
        return false;
    std::lock_guard<std::mutex> lock(m_frameMutex);
    const BlockFormat format = blockFormat(m_blockRgba, m_blockFloat);
    const int channels = format.rgba ? 4 : 3;
    if (m_skip.load())
        return false;
    const bool lend = (block->flags & VYR_IMAGE_BLOCK_LENT) && format.isFloat && channels == 4;
    const bool half = lend && (block->flags & VYR_IMAGE_BLOCK_HALF);
    // The reader's kind from the next pass on.
    if (lend)
        m_halfReader = half;
    const bool fromHalf = format.isFloat && newestIsHalf();
    if (fromHalf && m_halfGone)
        return false;
    const int width = fromHalf ? m_half.width : format.isFloat ? m_float.width : m_frame8.width;
    const int height = fromHalf ? m_half.height : format.isFloat ? m_float.height : m_frame8.height;
    if (width <= 0 || height <= 0)
        return false;
    // A half reader is lent the float picture until the next pass makes a
    // half one; a float reader meets a half picture only until then too,
    // and gets a copy.
    if (lend && (half || !fromHalf)) {
        // A ticket per loan: a copy of a block that came back finds none.
        m_nextTicket = m_nextTicket == INT32_MAX ? 1 : m_nextTicket + 1;
        void *pixels = fromHalf ? static_cast<void *>(m_half.rgba.data()) : static_cast<void *>(m_float.rgba.data());
        m_loans.push_back({m_nextTicket, pixels});
        block->pixels = pixels;
        block->width = width;
        block->height = height;
        block->reserved = m_nextTicket;
        if (half && fromHalf && (block->flags & VYR_IMAGE_BLOCK_ONLY_READER))
            m_newFloat = false;
        block->flags = format.flags | VYR_IMAGE_BLOCK_LENT | (fromHalf ? VYR_IMAGE_BLOCK_HALF : 0u);
        return true;
    }
    const size_t bytes = size_t(width) * size_t(height) * size_t(channels) * (format.isFloat ? sizeof(float) : 1);
    void *pixels = nullptr;
    if (m_spare && m_spareBytes == bytes) {
        pixels = std::exchange(m_spare, nullptr);
    } else {
        vyr_free(std::exchange(m_spare, nullptr));
        pixels = vyr_malloc(bytes);
    }
    if (!pixels)
        return false;
    if (fromHalf)
        fillFloat(static_cast<float *>(pixels), m_half, channels);
    else if (format.isFloat)
        fillFloat(static_cast<float *>(pixels), m_float, channels);
    else
        fill8(static_cast<uint8_t *>(pixels), m_frame8, m_float, channels);
    m_blocks.push_back(pixels);
    m_blockBytes.push_back(bytes);
    block->pixels = pixels;
    block->width = width;
    block->height = height;
    block->reserved = 0;
    block->flags = format.flags;
    return true;
}

template <class Frame>
bool vyrRtrt_sampler::isLent(const Frame &frame) const
{
    const void *pixels = frame.rgba.data();
    return pixels && std::any_of(m_loans.begin(), m_loans.end(), [&](const Loan &l) { return l.pixels == pixels; });
}

template <class Frame>
void vyrRtrt_sampler::retire(Frame &newest, std::vector<Frame> &aside)
{
    if (isLent(newest))
        aside.push_back(std::move(newest));
    newest = {};
}

void vyrRtrt_sampler::retireNewest()
{
    retire(m_float, m_lentAside);
    retire(m_half, m_halfAside);
}

template <class Frame>
void vyrRtrt_sampler::dropReturned(std::vector<Frame> &aside)
{
    for (auto it = aside.begin(); it != aside.end(); ++it) {
        if (isLent(*it))
            continue;
        // Not kept for the next loan that overlaps a pass's end (few do):
        // such a spare held a whole frame in memory meanwhile, at the
        // view's first picture among others. The next overlap maps fresh
        // pages.
        vyr::pt::shed(it->rgba);
        aside.erase(it);
        break;
    }
}

bool vyrRtrt_sampler::returnLent(vyrImage_block *block)
{
    auto loan = std::find_if(m_loans.begin(), m_loans.end(), [&](const Loan &l) {
        return l.ticket == block->reserved && l.pixels == block->pixels;
    });
    if (loan == m_loans.end())
        return false;
    m_loans.erase(loan);
    const void *pixels = std::exchange(block->pixels, nullptr);
    // The newest half picture back from the view, which uploaded it: held
    // on, it would be a second copy of the picture on screen until the next
    // pass. Nobody reads it again: the view asks for new frames only once
    // it has one, and the float take of this picture was had. The next pass
    // writes it on fresh pages.
    if (m_halfReader && newestIsHalf() && pixels == m_half.rgba.data() && !m_newFloat && !isLent(m_half)) {
        vyr::pt::shed(m_half.rgba);
        m_halfGone = true;
    }
    dropReturned(m_lentAside);
    dropReturned(m_halfAside);
    return true;
}

bool vyrRtrt_sampler::takeFresh(bool &fresh)
{
    if (m_skip.load() || !fresh)
        return false;
    fresh = false;
    return true;
}

bool vyrRtrt_sampler::frame_take(vyr::pt::FloatFrame &out)
{
    std::lock_guard<std::mutex> lock(m_frameMutex);
    if (!takeFresh(m_newFloat))
        return false;
    if (!newestIsHalf()) {
        out = m_float;
        return true;
    }
    // Rows back to top first.
    const size_t row = size_t(m_half.width) * 4;
    out.width = m_half.width;
    out.height = m_half.height;
    out.info = m_half.info;
    out.rgba.resize(row * size_t(m_half.height));
    for (size_t y = 0, h = size_t(m_half.height); y < h; ++y)
        for (size_t i = 0; i < row; ++i)
            out.rgba[(h - 1 - y) * row + i] = vyr::pt::floatFromHalf(m_half.rgba[y * row + i]);
    return true;
}

bool vyrRtrt_sampler::frame_take8(vyr::pt::Frame8 &out)
{
    std::lock_guard<std::mutex> lock(m_frameMutex);
    if (m_skip.load() || !m_new8)
        return false;
    // A float layout's passes leave the 8-bit frame to whoever takes it; a
    // restart since the pass drops the picture of a kind nobody read, and
    // the next pass brings one.
    if (m_blockFloat && !m_renderer.takeFrame8(m_frame8))
        return false;
    m_new8 = false;
    out = m_frame8;
    return true;
}

bool vyrRtrt_sampler::frame_consume(bool floats)
{
    std::lock_guard<std::mutex> lock(m_frameMutex);
    return takeFresh(floats ? m_newFloat : m_new8);
}

bool vyrRtrt_sampler::query(int request, void *first, void *)
{
    if (!first)
        return false;
    if (request == QUERY_SAMPLES) {
        *static_cast<int32_t *>(first) = int32_t(std::min<uint32_t>(m_renderer.samples(), INT32_MAX));
        return true;
    }
    if (request == QUERY_HALF_READER) {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        m_halfReader = *static_cast<const int32_t *>(first) != 0;
        return true;
    }
    if (request != QUERY_RELEASE_BLOCK)
        return false;
    auto *block = static_cast<vyrImage_block *>(first);
    std::lock_guard<std::mutex> lock(m_frameMutex);
    if ((block->flags & VYR_IMAGE_BLOCK_LENT) && returnLent(block))
        return true;
    // Only pixels this sampler handed out and still holds: a block that comes
    // back twice, or a copy of one, is not freed twice.
    auto it = std::find(m_blocks.begin(), m_blocks.end(), block->pixels);
    if (block->pixels && it != m_blocks.end()) {
        const size_t at = size_t(it - m_blocks.begin());
        if (!m_spare) {
            m_spare = *it;
            m_spareBytes = m_blockBytes[at];
        } else {
            vyr_free(*it);
        }
        m_blocks.erase(it);
        m_blockBytes.erase(m_blockBytes.begin() + std::ptrdiff_t(at));
    }
    block->pixels = nullptr;
    return true;
}

void vyrRtrt_sampler::useIllumination(vyrScene *scene)
{
    vyrIllum_api *module = vyr_get_illum_api(scene);
    const vyrIllum_native *native = module ? module->native() : nullptr;
    if (module && !native) {
        if (module != m_sourceModule || scene != m_sourceScene) {
            // The source is kept between the times it is used: what it works
            // out for a world (the ground's shadows) is still good the next
            // time the camera moves.
            if (!m_source || module != m_keptModule || scene != m_keptScene) {
                m_source = vyr_illum_radiance_source(scene, module);
                m_keptModule = module;
                m_keptScene = scene;
            }
            m_renderer.setRadianceSource(m_source);
            m_sourceModule = module;
            m_sourceScene = scene;
        }
        return;
    }
    if (m_sourceModule) {
        m_renderer.setRadianceSource(nullptr);
        m_sourceModule = nullptr;
        m_sourceScene = nullptr;
    }
    // The scene options' thread count (0: the sampler's own).
    vyr::pt::RenderSettings settings = m_settings;
    if (const vyrScene_options *so = vyr_scene_options(scene); so && so->threads > 0)
        settings.threads = so->threads;
    m_renderer.setSettings(native ? nativeSettings(settings, *native, scene) : settings);
}

// The world is built on the workers the passes use: built on the default
// count, a pool of threads would start only to be replaced at the first pass.
void vyrRtrt_sampler::useThreads(vyrScene *scene)
{
    const vyrScene_options *so = vyr_scene_options(scene);
    if (!so || so->threads <= 0)
        return;
    vyr::pt::RenderSettings settings = m_renderer.settings();
    if (settings.threads == so->threads)
        return;
    settings.threads = so->threads;
    m_renderer.setSettings(settings);
}

void vyrRtrt_sampler::frameSize(vyrScene *scene, int &width, int &height)
{
    {
        std::lock_guard<std::mutex> lock(m_sizeMutex);
        width = m_width;
        height = m_height;
    }
    if (width <= 0 || height <= 0) {
        const vyrParam_list &image = vyr_scene_settings(scene)->image;
        width = imageInt(image, "width", kDefaultWidth);
        height = imageInt(image, "height", kDefaultHeight);
    }
}

// Of the world only the camera depends on the size (its aspect), and only
// its environment on the camera.
void vyrRtrt_sampler::followCamera(vyrScene *scene)
{
    const vyrCamera *camera = vyr_camera_get(scene);
    if (camera && camera->environment_shader != m_worldEnvironment)
        followEnvironment(scene);
    int width, height;
    frameSize(scene, width, height);
    m_renderer.setResolution(width, height);
    if (camera)
        m_renderer.setCamera(vyr_camera_to_pt(*camera, width, height));
}

// The environment's tables, the backdrop and the ground are made again; the
// meshes and their BVHs are the world's as they are.
void vyrRtrt_sampler::followEnvironment(vyrScene *scene)
{
    const vyrCamera *camera = vyr_camera_get(scene);
    if (!m_world || !camera) {
        rebuild(scene);
        return;
    }
    // Another environment (a studio switch) keeps the meshes too; only the
    // old one's backplates go.
    vyrShader *environment = camera->environment_shader;
    if (environment != m_worldEnvironment || !environment ||
        environment->info_state.settings[kVyrEnvSettingsBackplateChanged] || !m_backplates)
        m_backplates = std::make_unique<vyrTexture_cache>();
    auto records = std::make_shared<vyrTrace_world>(*m_world);
    records->environment_shader = vyr_shader_is(environment, "rtrt_environment") ? environment : nullptr;
    m_worldEnvironment = environment;
    vyr::pt::SceneDesc parts;
    vyr_scene_surroundings_to_pt(scene, parts, m_backplates.get(), records.get());
    m_renderer.setSurroundings(parts.environment, parts.background, parts.ground);
    adoptWorld(std::move(records), scene);
}

// A material edit: the scene's objects are converted again (cheap: no BVH),
// and the renderer keeps its meshes' BVHs when the meshes are as they were.
void vyrRtrt_sampler::followMaterials(vyrScene *scene)
{
    if (!m_world) {
        rebuild(scene);
        return;
    }
    auto records = std::make_shared<vyrTrace_world>(*m_world);
    if (!m_renderer.setObjects(vyr_scene_objects_to_pt(scene, records.get(), beginTextures()))) {
        rebuild(scene);
        return;
    }
    m_textures->drop_unused();
    adoptWorld(std::move(records), scene);
}

vyrTexture_cache *vyrRtrt_sampler::beginTextures()
{
    if (!m_textures)
        m_textures = std::make_unique<vyrTexture_cache>();
    m_textures->begin_pass();
    return m_textures.get();
}

void vyrRtrt_sampler::rebuild(vyrScene *scene)
{
    // A new world: a kept source has nothing left worth keeping, and its
    // module may be gone with the old scene.
    if (!m_sourceModule)
        m_source.reset();
    m_changed = false;
    m_cameraChanged = false;
    m_environmentChanged = false;
    m_materialsChanged = false;
    m_backplates = std::make_unique<vyrTexture_cache>();
    int width, height;
    frameSize(scene, width, height);
    // The old record stays whole for whoever still holds it; withdrawn, it
    // only stops new rays from finding records of a scene that has changed.
    withdrawWorld();
    // Building the world can take seconds on a large scene.
    vyr_progress_begin(scene);
    struct Announced {
        vyrScene *scene;
        ~Announced() { vyr_progress_end(scene); }
    } announced{scene};
    auto records = std::make_shared<vyrTrace_world>();
    // The environment's image (a painted map is painted) is read while the
    // meshes' BVHs are built.
    vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene, width, height, records.get(), false, beginTextures());
    m_textures->drop_unused();
    const vyrCamera *camera = vyr_camera_get(scene);
    m_worldEnvironment = camera ? camera->environment_shader : nullptr;
    m_renderer.setResolution(width, height);
    // The records take the world's mean (adoptWorld).
    m_renderer.setScene(std::move(desc), [&](vyr::pt::Environment &environment) {
        vyr_scene_environment_image_to_pt(scene, environment, records.get(), false);
    });
    // The tracer's tables hold the map now. Its pixels would stay beside
    // them until an edit of the environment, at the open's peak (its first
    // picture): the edit that needs them reads them again and keeps them.
    if (camera)
        vyr_environment_image_give_back(scene, camera->environment_shader);
    adoptWorld(std::move(records), scene);
}

// The renderer's new world with `records`, published.
void vyrRtrt_sampler::adoptWorld(std::shared_ptr<vyrTrace_world> records, vyrScene *scene)
{
    records->keep = m_renderer.worldShared();
    records->world = records->keep.get();
    vyr_trace_world_take_mean(*records, *records->world);
    m_world = std::move(records);
    publishWorld(scene);
}

// Another sampler of the scene may have published its own world meanwhile
// (a still render next to the real-time one): this pass traces ours.
void vyrRtrt_sampler::publishWorld(vyrScene *scene)
{
    if (!m_world)
        return;
    if (m_worldScene != scene || vyr_scene_trace_world(scene) != m_world) {
        if (m_worldScene && m_worldScene != scene)
            withdrawWorld();
        vyr_scene_set_trace_world(scene, m_world);
        m_worldScene = scene;
    }
}

void vyrRtrt_sampler::withdrawWorld()
{
    if (m_worldScene && m_world && vyr_scene_trace_world(m_worldScene) == m_world)
        vyr_scene_set_trace_world(m_worldScene, nullptr);
    m_worldScene = nullptr;
}

void vyrRtrt_sampler::collectFrames()
{
    std::lock_guard<std::mutex> lock(m_frameMutex);
    // Float frames are written on the workers straight into the frame
    // kept here: the renderer holds none of its own.
    if (m_comparesFrames) {
        if (m_renderer.takeFrameOnWorkers(m_incoming)) {
            frame_rendered(m_float, m_incoming);
            if (isLent(m_float)) {
                retireNewest();
                m_float = std::move(m_incoming);
                m_incoming = {};
            } else {
                std::swap(m_float, m_incoming);
            }
            m_newFloat = true;
        }
    } else if (keepsHalfFrames()) {
        // The float picture goes once a half one stands in for it.
        if (collectInto(m_half, m_halfAside)) {
            m_halfGone = false;
            retire(m_float, m_lentAside);
            m_newFloat = true;
        }
    } else if (collectInto(m_float, m_lentAside)) {
        retire(m_half, m_halfAside);
        m_newFloat = true;
    }
    if (m_blockFloat)
        m_new8 = true;
    else
        m_new8 = m_renderer.takeFrame8(m_frame8) || m_new8;
}

bool vyrRtrt_sampler::keepsHalfFrames() const
{
    return m_halfReader && !m_comparesFrames && m_blockFloat && m_blockRgba;
}

template <class Frame>
bool vyrRtrt_sampler::collectInto(Frame &newest, std::vector<Frame> &aside)
{
    if (isLent(newest)) {
        // The newest frame moves aside while it is out.
        Frame next;
        if (!m_renderer.takeFrameOnWorkers(next))
            return false;
        retire(newest, aside);
        newest = std::move(next);
        return true;
    }
    // The frame before is written over: one frame in all while none is
    // out.
    return m_renderer.takeFrameOnWorkers(newest);
}

void vyrRtrt_sampler::dropFrames()
{
    std::lock_guard<std::mutex> lock(m_frameMutex);
    retireNewest();
    m_frame8 = {};
    m_newFloat = m_new8 = false;
    if (!m_comparesFrames)
        m_incoming = {};
    m_renderer.discardFrames();
}

void vyrRtrt_sampler::releaseBlocks()
{
    std::lock_guard<std::mutex> lock(m_frameMutex);
    for (void *pixels : m_blocks)
        vyr_free(pixels);
    m_blocks.clear();
    m_blockBytes.clear();
    vyr_free(std::exchange(m_spare, nullptr));
    m_spareBytes = 0;
    m_loans.clear();
    m_lentAside.clear();
    m_halfAside.clear();
}

// ------------------------------------------------------------ progressive

vyrProgressive_sampler::vyrProgressive_sampler(const vyr::pt::RenderSettings &settings)
    : vyrProgressive_sampler("progressive", settings)
{
}

vyrProgressive_sampler::vyrProgressive_sampler(const char *name, const vyr::pt::RenderSettings &settings)
    : vyrRtrt_sampler(name, progressiveSettings(settings))
{
}

// ------------------------------------------------------------ adaptive

vyrAdaptive_sampler::vyrAdaptive_sampler(const vyrAdaptive_limits &limits, const vyr::pt::RenderSettings &settings)
    : vyrProgressive_sampler("adaptive_progressive", settings), m_limits(limits)
{
    m_comparesFrames = true;
}

bool vyrAdaptive_sampler::render_frame(vyrScene *scene, int pass)
{
    if (pass <= 1) {
        m_start = vyr_get_time();
        m_calm = 0;
        m_done = false;
    }
    if (m_done)
        return false;
    const bool rendered = vyrProgressive_sampler::render_frame(scene, pass);
    m_done = rendered && limitReached();
    return rendered;
}

bool vyrAdaptive_sampler::limitReached() const
{
    const bool converged = m_calm >= m_limits.calmPasses && samples() >= m_limits.minSamples;
    return converged || samples() >= m_limits.samples || vyr_get_time() - m_start >= m_limits.seconds;
}

// The change a pass makes: the mean absolute change of the colour channels
// over the mean colour of the new image. The running mean after n samples
// moves by about (noise / n), so this falls as the image settles.
void vyrAdaptive_sampler::frame_rendered(const vyr::pt::FloatFrame &previous, const vyr::pt::FloatFrame &current)
{
    const bool comparable = previous.width == current.width && previous.height == current.height &&
                            previous.info.samples > 0 && current.info.samples > previous.info.samples;
    if (!comparable) {
        m_calm = 0;
        return;
    }
    double change = 0, level = 0;
    for (size_t i = 0; i < current.rgba.size(); ++i) {
        if (i % 4 == 3)
            continue;
        change += std::fabs(current.rgba[i] - previous.rgba[i]);
        level += std::fabs(current.rgba[i]);
    }
    const double relative = level > 0 ? change / level : 0;
    m_calm = relative < m_limits.threshold ? m_calm + 1 : 0;
}
