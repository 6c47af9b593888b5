/*
 * Answers image requests by name with freshly painted maps and turns the served environment's
 * state into the engine's settings record. buildEngineSettings reads the change bits, prepares the
 * painter when the image is out of date and clears the bits; a later load or load_rgb_float then
 * paints with what was prepared. m_environmentMutex guards the pointer to the served environment,
 * and m_mutex guards the painter from preparation to the end of a paint. Because the bits are
 * cleared, each record tells only what changed since the one before.
 */
#include "kscene/hdri/files/environmentimageloader.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "kscene/hdri/map.h"
#include "kscene/hdri/painter.h"
#include "rtapi/values/vyrlogstream.h"
#include "rtapi/materials/vyrrt_textures.h"
#include "vyrrender/images/vyrkimage.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr {
namespace hdri {

// The scene is kept as a plain pointer and must outlive the loader. The painter exists from the
// start and is only ever replaced, so readyPainter need not test it for null.
EnvironmentImageLoader::EnvironmentImageLoader(vyrScene &scene)
    : m_scene(&scene), m_painter(std::make_shared<Painter>())
{
}

EnvironmentImageLoader::~EnvironmentImageLoader() = default;

// Hands out a shared pointer copied under the lock, so the caller's environment stays alive even
// if setEnvironment swaps it a moment later.
EnvironmentPtr EnvironmentImageLoader::environment() const
{
    std::lock_guard<std::mutex> lock(m_environmentMutex);
    return m_environment;
}

EnvironmentId EnvironmentImageLoader::environmentId() const
{
    const EnvironmentPtr env = environment();
    return env ? env->id() : EnvironmentId();
}

// The validity test comes first because a malformed name and an empty loader could otherwise both
// yield an empty id and match. A null name is treated as empty.
bool EnvironmentImageLoader::servesPainted(const char *name) const
{
    const EnvironmentId id = environmentIdFromImageName(name ? name : "");
    return id.isValid() && id == environmentId();
}

namespace {

// What `read` gives, or `failed` with a message when it throws: the library
// calls the loader on its threads and takes no exception.
template <class Result, class Read>
Result guarded(const char *name, Result failed, const Read &read)
{
    try {
        return read();
    } catch (const std::exception &e) {
        LogStream(VYR_MSG_CRITICAL) << "Environment image '" << (name ? name : "") << "' failed: " << e.what();
    } catch (...) {
        LogStream(VYR_MSG_CRITICAL) << "Environment image '" << (name ? name : "") << "' failed";
    }
    return failed;
}

} // namespace

vyrByte_image *EnvironmentImageLoader::load(const char *name)
{
    return guarded<vyrByte_image *>(name, nullptr, [&]() -> vyrByte_image * {
        // A name that is no painted map's (also while nothing is served)
        // gets the neutral image.
        if (servesPainted(name)) {
            const EnvironmentImagePtr image = paint();
            vyrByte_image *out = image ? vyr_image_create_rgb_float(image->width(), image->height()) : nullptr;
            if (!out) {
                LogStream(VYR_MSG_CRITICAL) << "Failed painting " << environmentIdFromImageName(name);
                return nullptr;
            }
            const size_t rowBytes = size_t(image->width()) * sizeof(vyrColor);
            // Rows go in reverse order, the first painted row to the end of the buffer. With
            // height 4, row 0 lands in row 3 and row 3 in row 0. The copy assumes tightly packed
            // rows of float colours.
            for (int32_t r = 0; r < image->height(); ++r)
                std::memcpy(out->pixels.data() + size_t(image->height() - 1 - r) * rowBytes, image->row(r),
                            rowBytes);
            LogStream(VYR_MSG_VNOTE) << "Painting done";
            return out;
        }
        vyrByte_image *white = vyr_image_create_rgb_byte(1, 1);
        if (white)
            white->pixels.assign(3, 255);
        return white;
    });
}

bool EnvironmentImageLoader::load_rgb_float(const char *name, vyrFloat_buffer &rgb, int32_t &width,
                                            int32_t &height, std::string *error)
{
    // What a failure leaves (no pixels, no size, the error) is the reader's
    // to set: vyr_image_read_rgb_float does it for every loader.
    return guarded(name, false, [&] {
        // Names other than the served painted map go to the base class, unlike load(), which
        // answers them with one white pixel.
        if (!servesPainted(name))
            return vyrImage_io::load_rgb_float(name, rgb, width, height, error);
        // Painted straight into the caller's floats: a map is several
        // megabytes, and every copy of it costs the open.
        if (!paintRgb(rgb, width, height)) {
            LogStream(VYR_MSG_CRITICAL) << "Failed painting " << environmentIdFromImageName(name);
            return false;
        }
        LogStream(VYR_MSG_VNOTE) << "Painting done";
        return true;
    });
}

// Returns false for null and for the environment already served, which lets the caller skip an
// engine update.
bool EnvironmentImageLoader::setEnvironment(const EnvironmentPtr &environment)
{
    {
        std::lock_guard<std::mutex> lock(m_environmentMutex);
        if (!environment || environment == m_environment)
            return false;
        m_environment = environment;
    }
    // Runs after the inner scope has released m_environmentMutex, so that lock is not held while
    // resetPainter waits for m_mutex.
    environment->requestRepaint();
    resetPainter();
    return true;
}

// Waits for a running paint, since paint() and paintRgb() hold m_mutex to their end; a painter is
// therefore not replaced in the middle of its work.
void EnvironmentImageLoader::resetPainter()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_painter = std::make_shared<Painter>();
}

void EnvironmentImageLoader::prepare()
{
    const EnvironmentPtr env = environment();
    if (!env || !env->map())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A pending repaint selects the full mode (full 1, keepBackground 0), anything else the
    // preview (full 0, keepBackground 1). The bit must still be set here, so this has to run
    // before clearChanges.
    const bool preview = !env->testChange(ChangeRepaint);
    m_preview = preview;
    PaintOptions options;
    options.full = preview ? 0 : 1;
    options.keepBackground = preview ? 1 : 0;
    m_painter->setOptions(options);
    m_painter->setScene(m_scene);
    env->map()->preparePainter(*m_painter, preview);
    vyr_vnote("Painter prepared in '%s' mode for %lu\n", preview ? "preview" : "full",
              static_cast<unsigned long>(uint32_t(env->id().value)));
}

// The raw pointer is good only while the caller holds m_mutex, as resetPainter may drop the
// painter afterwards. Progress is set back to zero for full paints only.
Painter *EnvironmentImageLoader::readyPainter()
{
    if (!m_painter->isReady()) {
        vyr_critical("Painter not ready\n");
        return nullptr;
    }
    if (!m_preview)
        vyr_progress_set(m_scene, "Painting HDRI", 0.0);
    return m_painter.get();
}

EnvironmentImagePtr EnvironmentImageLoader::paint()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Painter *painter = readyPainter();
    return painter ? painter->paint() : nullptr;
}

bool EnvironmentImageLoader::paintRgb(vyrFloat_buffer &rgb, int32_t &width, int32_t &height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Painter *painter = readyPainter();
    if (!painter || !painter->paintRgb(rgb))
        return false;
    // The size is set only after a successful paint; on failure the caller's width and height stay
    // untouched.
    width = painter->width();
    height = painter->height();
    return true;
}

float EnvironmentImageLoader::unitScale() const { return m_unitScale > 0 ? m_unitScale : 1.f; }

// A full update overrides everything, then an interactive change suppresses the rest. Bit 7 alone
// gives true, but the same bit during an interactive change gives false.
bool EnvironmentImageLoader::needsEnvironmentUpdate(const Environment &e)
{
    if (e.testChange(ChangeFullUpdate))
        return true;
    if (e.isInteractiveChange())
        return false;
    for (int bit : {7, 8, 11, 20, 17, 0, 5})
        if (e.testChange(bit))
            return true;
    return false;
}

bool EnvironmentImageLoader::needsRenderRestart(const Environment &e)
{
    if (e.testChange(ChangeFullUpdate))
        return true;
    if (e.isInteractiveChange())
        return false;
    // Bits 0, 5, 17 and 20 also count in needsEnvironmentUpdate; bit 2 restarts the render without
    // asking for an environment update, while 7, 8 and 11 do the reverse.
    for (int bit : {2, 0, 20, 17, 5})
        if (e.testChange(bit))
            return true;
    return false;
}

EngineSettings &EnvironmentImageLoader::buildEngineSettings(EngineSettings &out)
{
    // Clears the whole record, so without a served environment both names are null and no flag is
    // set.
    std::memset(&out, 0, sizeof out);
    const EnvironmentPtr env = environment();
    m_interactive = false;
    m_imageUpdated = false;
    if (!env)
        return out;
    Environment &e = *env;
    bool imageChanged = e.testChange(ChangeMap) || e.testChange(ChangeMapContent);
    const bool painted = e.map() && !e.map()->isPlainImage();
    if (painted) {
        // A painted map keeps its name through every repaint, so a new image can be told only from
        // the change bits and needsPaint().
        m_imageName = environmentImageName(e.id());
        if (e.testChange(ChangeRepaint) || e.map()->needsPaint())
            imageChanged = true;
        if (imageChanged)
            prepare();
    } else {
        const std::string n = e.mapName();
        // Comparing names also catches a switch from a painted map to a plain one, since
        // m_imageName still holds the painted name then.
        if (n != m_imageName) {
            m_imageName = n;
            imageChanged = true;
        }
    }
    out.image_name = vyr_string_dup(m_imageName.c_str());
    out.image_changed = imageChanged;
    out.backplate_name = e.backplateName().empty() ? nullptr : vyr_string_dup(e.backplateName().c_str());
    switch (e.backgroundType()) {
    case BackgroundBackplate:
        out.background_mode = 2;
        out.backplate_changed = e.testChange(ChangeBackplateFile) || e.testChange(ChangeBackplateName) ||
                                e.testChange(ChangeBackgroundType);
        break;
    case BackgroundColor: out.background_mode = 1; break;
    default: out.background_mode = 0; break;
    }
    const vyrMatrix m = e.rotationMatrix();
    for (int i = 0; i < 16; ++i)
        out.transform[i] = m[i];
    const vyrColor shadow = e.groundShadowColor(), background = e.backgroundColor();
    out.ground_shadow_color[0] = shadow.r;
    out.ground_shadow_color[1] = shadow.g;
    out.ground_shadow_color[2] = shadow.b;
    out.background_color[0] = background.r;
    out.background_color[1] = background.g;
    out.background_color[2] = background.b;
    const float s = unitScale();
    // Metres become scene units: 10 m at 100 units per metre gives 1000. The height below is
    // passed on unscaled.
    out.size = e.mapSizeMeters() * s;
    out.ground_size = e.groundSizeMeters() * s;
    out.gain = e.mapGain();
    out.gamma = e.mapGamma();
    out.height = e.mapHeight();
    out.backplate_adjust = e.backplateAdjust();
    out.ground_flatten = e.groundFlatten();
    out.ground_reflection = e.groundReflection() && !m_groundEffectsOff;
    out.ground_shadows = e.groundShadows() && !m_groundEffectsOff;
    out.ground_occlusion_shadows = e.groundOcclusionShadows();
    out.update_environment = imageChanged || needsEnvironmentUpdate(e);
    out.restart_render = imageChanged || needsRenderRestart(e);
    m_interactive = e.isInteractiveChange();
    m_imageUpdated = imageChanged || e.testChange(0) || e.testChange(17) || e.testChange(2) || e.testChange(1);
    // Must stay last, since prepare() and all the tests above read these bits.
    e.clearChanges();
    return out;
}

// Copies the bytes into the library's own type, which must share the layout of EngineSettings. The
// two string pointers move along without being duplicated, so the caller of this overload frees
// them.
vyrRT_environment_settings &EnvironmentImageLoader::buildEngineSettings(vyrRT_environment_settings &out)
{
    EngineSettings settings;
    buildEngineSettings(settings);
    std::memcpy(&out, &settings, sizeof settings);
    return out;
}

} // namespace hdri
} // namespace vyr
