/*
 * Keeps the scene's environments and connects their stored chunks, the image loader and the render
 * engine. Chunks are read into m_environments, setup() makes sure that one of them is served, and
 * save() writes each back to the chunk with its id. A change of current environment is posted as
 * an event, carried out in handleEvent and pushed by updateEngine, which then queues a task for
 * the new thumbnail. Deleted environments stay in the list with a flag, so code that walks it has
 * to decide about them. init() must have made the loader before an environment can be served.
 */
#include "kscene/hdri/files/environmentmodule.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "kscene/hdri/files/documentreader.h"
#include "kscene/hdri/files/documentwriter.h"
#include "kscene/hdri/files/environmentimageloader.h"
#include "kscene/hdri/map.h"
#include "kscene/engine/chunks/kchunkfilewriter.h"
#include "kscene/engine/chunks/kfilereference.h"
#include "kscene/engine/chunks/kfileset.h"
#include "kscene/engine/import/kimportoptions.h"
#include "kscene/engine/import/kimportsession.h"
#include "kscene/engine/import/kimportstep.h"
#include "kscene/engine/kmetadatawriter.h"
#include "kscene/engine/krtengine.h"
#include "kscene/engine/krtenginetask.h"
#include "kscene/hdri/painter.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/images/vyrkimage.h"
#include "rtapi/values/vyrlogstream.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "rtapi/materials/vyrrt_textures.h"
#include "vyrrender/images/vyrimageloader.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrsky.h"
#include "vyrrender/shaders/vyrtype.h"

namespace vyr {

namespace {

// The same size is used by both tasks and given to the library in init(), so the sample kept there
// fits the requests made later. Change it in this one place.
constexpr int kThumbnailWidth = 512;
constexpr int kThumbnailHeight = 256;

// Runs on the render thread; holds the module only weakly, so a module
// gone meanwhile is never touched.
class EnvironmentPreviewTask : public KRTEngineTask {
public:
    // A null painter marks a plain image, which is then loaded by name.
    EnvironmentPreviewTask(std::weak_ptr<EnvironmentModule> module, std::shared_ptr<hdri::Painter> painter,
                           std::string imageName, EnvironmentId id, float gain)
        : m_module(std::move(module)), m_painter(std::move(painter)), m_imageName(std::move(imageName)), m_id(id),
          m_gain(gain)
    {
    }
    void run() override
    {
        // The locked pointer keeps the module alive until run() returns, even if its owner lets go
        // meanwhile.
        const std::shared_ptr<EnvironmentModule> module = m_module.lock();
        if (!module)
            return;
        hdri::EnvironmentImagePtr image;
        if (m_painter) {
            vyrScene *s = module->scene();
            // The sources are tried from cheapest to dearest: the tracer's copy, an image already
            // in the scene, and only then a new paint.
            image = module->tracerImage(m_imageName, kThumbnailWidth, kThumbnailHeight, m_gain);
            if (image) {
                vyr_vnote("Returning thumbnail from the rendered image %s\n", m_imageName.c_str());
            } else if (s && vyr_image_find(s, m_imageName.c_str())) {
                vyr_vnote("Returning thumbnail from existing image %s\n", m_imageName.c_str());
                image = module->readEnvironmentImage(m_imageName, kThumbnailWidth, kThumbnailHeight, m_gain);
            } else {
                vyr_vnote("Painting thumbnail for [%d]\n", m_id.value);
                image = m_painter->isReady() ? m_painter->paint() : nullptr;
            }
        } else if (!m_imageName.empty()) {
            image = module->loadEnvironmentImage(m_imageName, kThumbnailWidth, kThumbnailHeight, m_gain);
        }
        // Posted even when the image is null, so the receiver hears about a failed request too.
        module->postEvent(new EnvironmentImageEvent(m_id, std::move(image)));
    }

private:
    std::weak_ptr<EnvironmentModule> m_module;
    std::shared_ptr<hdri::Painter> m_painter;
    std::string m_imageName;
    EnvironmentId m_id;
    float m_gain;
};

// Hands the pushed environment's new image to the user interface.
class EnvironmentUpdateTask : public KRTEngineTask {
public:
    EnvironmentUpdateTask(std::weak_ptr<EnvironmentModule> module, EnvironmentId id, std::string imageName,
                          float gain, bool imageUpdated)
        : m_module(std::move(module)), m_id(id), m_imageName(std::move(imageName)), m_gain(gain),
          m_imageUpdated(imageUpdated)
    {
    }
    void run() override
    {
        const std::shared_ptr<EnvironmentModule> module = m_module.lock();
        if (!module)
            return;
        hdri::EnvironmentImagePtr image;
        // Without a new image the event carries only the id and a null image, which saves a
        // needless load after a change of settings.
        if (m_imageUpdated)
            image = module->loadEnvironmentImage(m_imageName, kThumbnailWidth, kThumbnailHeight, m_gain);
        module->postEvent(new EnvironmentImageEvent(m_id, std::move(image)));
    }
    // The thumbnail paints the map once more: after the first frame.
    bool waitsForFirstFrame() const override { return m_imageUpdated; }

private:
    std::weak_ptr<EnvironmentModule> m_module;
    EnvironmentId m_id;
    std::string m_imageName;
    float m_gain;
    bool m_imageUpdated;
};

// Falls back to the name as given when the library finds no path for it. The name must not be
// null; both callers test that first.
std::string resolvePath(const char *name)
{
    char buffer[4096];
    if (vyr_fpath(name, buffer, sizeof buffer))
        return buffer;
    return name;
}

} // namespace

// Ownership has to be shared from the start, because the tasks and the document reader are given
// pointers from shared_from_this().
std::shared_ptr<EnvironmentModule> EnvironmentModule::create() { return std::make_shared<EnvironmentModule>(); }

EnvironmentModule::EnvironmentModule() = default;

EnvironmentModule::~EnvironmentModule() { releaseLoader(); }

// Does nothing when there is no loader, so init(), shutdown() and the destructor can all call it
// in any order.
void EnvironmentModule::releaseLoader()
{
    if (!m_loader)
        return;
    // The scene must not keep a loader that is gone.
    if (vyrScene *s = KRTModule::scene())
        vyr_image_remove_loader(s, "dhdr", m_loader.get());
    m_loader.reset();
}

// Scene units per metre, from the first word of setting 40. A missing or non-positive value
// becomes 1, so callers may divide by the result.
float EnvironmentModule::unitScale()
{
    vyrRT_api *a = api();
    vyrRT_settings s{};
    if (!a || !a->settings_get(40, &s))
        return 1.f;
    const float scale = vyrRT_settings_words::get<float>(s, 0);
    return scale > 0 ? scale : 1.f;
}

// Can run again for a new engine: the old loader, the environments and the list of unread chunks
// are dropped before anything is built. Without a scene it fails and leaves no loader, a state the
// other methods test for.
bool EnvironmentModule::init()
{
    // Switches still queued went with the previous engine.
    m_switchesDone.store(m_switchesAsked.load());
    releaseLoader();
    m_environments.clear();
    m_unreadChunks.clear();
    vyrScene *s = KRTModule::scene();
    if (!s)
        return false;
    m_loader = std::make_unique<hdri::EnvironmentImageLoader>(*s);
    m_loader->setUnitScale(unitScale());
    // The scene receives a plain pointer while m_loader remains the owner, which is why
    // releaseLoader has to unregister it before destroying it.
    vyr_image_add_loader(s, "dhdr", m_loader.get());
    // Thumbnails stay cheap once the tracer has given back its map.
    vyr_environment_image_keep_sample(s, kThumbnailWidth, kThumbnailHeight);
    return true;
}

// Gives null for an invalid or unreadable chunk; otherwise the environment has joined
// m_environments. With `activate` false, as for imports, the current environment stays even if the
// document is marked active.
std::shared_ptr<hdri::Environment> EnvironmentModule::readEnvironmentChunk(KBinaryChunkRef chunk, bool activate)
{
    if (!chunk.isValid())
        return nullptr;
    const uint32_t item = chunk.itemId();
    hdri::DocumentReader reader(std::static_pointer_cast<EnvironmentApi>(shared_from_this()));
    vyrRT_settings settings{};
    reader.setUnitScale(api() && api()->settings_get(40, &settings) ? vyrRT_settings_words::get<float>(settings, 0)
                                                                     : 0.f);
    // The chunk's item id becomes the environment's id. save() finds the chunk again by this
    // number, so the two must stay equal.
    hdri::EnvironmentPtr env = hdri::Environment::create(EnvironmentId(int32_t(item)));
    std::istringstream in = chunk.openStream();
    reader.read(*env, in);
    if (reader.fatal()) {
        vyr_critical("Failed parsing environment data for id %lu: '%s'\n", static_cast<unsigned long>(item),
                     reader.errorText().c_str());
        // The environment does not enter the list, so save() will not touch this chunk and its
        // unread data stays as it was.
        m_unreadChunks.push_back(item);
        return nullptr;
    }
    if (reader.hasErrors())
        vyr_warning("Environment %lu read with defaults for its faulty parts: '%s'\n",
                    static_cast<unsigned long>(item), reader.errorText().c_str());
    m_environments.push_back(env);
    vyr_vnote("Created environment '%s' with id %lu\n", env->name().c_str(), static_cast<unsigned long>(item));
    if (activate && reader.isActive() && m_loader)
        m_loader->setEnvironment(env);
    return env;
}

// Reports success even for an unreadable chunk, as that failure has been logged and its id noted
// already.
bool EnvironmentModule::parseChunk(KBinaryChunkRef chunk)
{
    readEnvironmentChunk(chunk, true);
    return true;
}

// Expects the scene's chunks to have been parsed. It first settles which environment is served,
// then repairs the names stored on cameras, and last brings the engine and loader up to date; each
// step relies on the one before.
bool EnvironmentModule::setup()
{
    if (!m_loader)
        return true;
    // Also true when the scene had chunks but none could be read. If the camera offers no
    // settings, the new environment keeps its defaults.
    if (m_environments.empty()) {
        vyr_vnote("No environment found, creating default.\n");
        if (hdri::EnvironmentPtr env = createEnvironment()) {
            applyCameraEnvironment(*env, 0xFFFFFFFFu);
            m_loader->setEnvironment(env);
        }
    } else if (!m_loader->hasEnvironment()) {
        vyr_warning("Did not detect active environment. Using first\n");
        m_loader->setEnvironment(m_environments.front());
    }
    if (vyrScene *s = KRTModule::scene())
        for (vyrCamera *camera : vyr_camera_list(s))
            resolveCameraHdri(camera);
    if (hdri::EnvironmentPtr current = m_loader->environment()) {
        current->requestRepaint();
        // Cameras of scenes saved here do not name the painted image, so its
        // settings go out; a plain image leaves the camera's own alone.
        if (current->map() && !current->map()->isPlainImage()) {
            updateEngine();
        } else {
            // The record itself is thrown away. It is built so that the loader takes over the
            // image name and clears the change bits; otherwise the first real update would report
            // old changes. Its two strings still have to be freed.
            hdri::EngineSettings settings;
            m_loader->buildEngineSettings(settings);
            vyr_free(settings.image_name);
            vyr_free(settings.backplate_name);
        }
        LogStream(VYR_MSG_VNOTE) << "Current environment " << current->id();
    }
    return true;
}

// One environment's failure does not stop the others: a missing chunk or a writer error is logged,
// and the loop goes on.
bool EnvironmentModule::save()
{
    const hdri::EnvironmentPtr current = m_loader ? m_loader->environment() : nullptr;
    for (const hdri::EnvironmentPtr &env : m_environments) {
        KBinaryChunkRef chunk = findChunk(uint32_t(env->id().value));
        if (!chunk.isValid()) {
            vyr_critical("Failed saving environment %u\n", uint32_t(env->id().value));
            continue;
        }
        // The flag takes effect in the file here, by emptying the chunk, while the object stays in
        // the list.
        if (env->isDeleted()) {
            chunk.clear();
            continue;
        }
        // A new writer for each environment keeps the error text and the active mark of one from
        // reaching the next.
        hdri::DocumentWriter writer;
        writer.setActive(env == current);
        std::ostringstream out;
        if (!writer.write(*env, out))
            vyr_critical("Error while saving environment: %s\n", writer.errorText().c_str());
        // Written even after an error, because the document is still well formed and keeps
        // everything except the parts that failed.
        chunk.write(out.str());
    }
    return true;
}

// The painted image must be freed before releaseLoader, since its name is asked from the loader.
// Switch requests still waiting are then counted as done.
void EnvironmentModule::shutdown()
{
    // The next start paints its own image under that name.
    if (m_loader && m_loader->servesPaintedImage())
        if (vyrScene *s = KRTModule::scene())
            vyr_image_free(s, m_loader->imageName().c_str());
    releaseLoader();
    m_environments.clear();
    m_unreadChunks.clear();
    m_switchesDone.store(m_switchesAsked.load());
}

// Each image name is reported with the id of its environment as owner, so a file used by two
// environments is added once for each.
void EnvironmentModule::collectFiles(KFileSet &files)
{
    for (const hdri::EnvironmentPtr &env : m_environments) {
        if (env->isDeleted())
            continue;
        std::vector<std::string> names;
        env->collectImageFiles(names);
        for (const std::string &name : names) {
            KFileReference reference(name);
            reference.ownerId = env->id().value;
            files.add(reference);
        }
    }
}

// Fits the current environment to the imported model if the options ask for it, takes in the
// imported environments without activating them, and then pushes the current one to the engine.
bool EnvironmentModule::postImport(KImportSession &session)
{
    const hdri::EnvironmentPtr current = m_loader ? m_loader->environment() : nullptr;
    if (current && session.options().adjust_environment) {
        float lo[3] = {1e20f, 1e20f, 1e20f}, hi[3] = {-1e20f, -1e20f, -1e20f};
        if (session.importedBounds(lo, hi)) {
            const float d = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                      (hi[2] - lo[2]) * (hi[2] - lo[2]));
            // Rejects a zero diagonal, such as that of a single point, and a box so large that
            // squaring it overflows to infinity; the sizes then stay as they were.
            if (d > 0 && std::isfinite(d)) {
                // The diagonal is rounded up to a tenth of a unit before it is turned into metres.
                // With d = 1.23 and a scale of 1, b is 1.3, so the map becomes 13 m and the ground
                // 6.5 m.
                const float b = std::ceil(d * 10) / 10, s = unitScale();
                current->setMapSizeMeters(b / s * 10);
                current->setGroundSizeMeters(b / s * 5);
            }
        }
    }
    for (vyrGroup_item *item : session.importedChunks()) {
        KBinaryChunkRef chunk(item);
        if (chunk.isValid() && chunk.typeId() == kId)
            readEnvironmentChunk(chunk, false);
    }
    if (current) {
        // Bits 1 to 15 are marked without asking what really changed. Bit 0 is added only if the
        // engine names an image other than the loader's.
        hdri::Changes bits;
        for (int bit = 1; bit < 16; ++bit)
            bits.set(size_t(bit));
        vyrRT_environment_settings camera{};
        if (api() && api()->environment_settings_get(&camera, 0xFFFFFFFFu) && camera.first_text &&
            m_loader->imageName() != camera.first_text)
            bits.set(0);
        current->setChanges(bits);
        updateEngine();
    }
    return true;
}

// Changes only the names held by environments that are not deleted; nothing is sent to the engine
// here.
void EnvironmentModule::fileRenamed(const std::string &oldName, const std::string &newName)
{
    for (const hdri::EnvironmentPtr &env : m_environments)
        if (!env->isDeleted())
            env->renameImageFile(oldName, newName);
}

// The second half of setCurrentEnvironment. Events of other types return false and are left for
// others to handle.
bool EnvironmentModule::handleEvent(vyrRT_feedback_event *event)
{
    if (!event || event->type != EnvironmentSwitchEvent::kType)
        return false;
    const auto *change = static_cast<EnvironmentSwitchEvent *>(event);
    const EnvironmentId id = change->environmentId;
    hdri::EnvironmentPtr env = environment(id);
    // An unknown id is only logged, and an environment already served makes setEnvironment return
    // false, so no update follows. In both cases the request number is still recorded below, or
    // the request would count as pending for ever.
    if (!env)
        LogStream(VYR_MSG_WARNING) << "Unknown environment id [" << id << "] in set event";
    else if (m_loader && m_loader->setEnvironment(env))
        updateEngine();
    // Events arrive in the order they were posted.
    if (change->request > m_switchesDone.load())
        m_switchesDone.store(change->request);
    return true;
}

vyrSky *EnvironmentModule::sky()
{
    vyrScene *s = KRTModule::scene();
    return s ? vyr_get_sky(s) : nullptr;
}

// Leaves out deleted environments, which environment() still finds by id.
std::vector<EnvironmentId> EnvironmentModule::environmentIds()
{
    std::vector<EnvironmentId> ids;
    for (const hdri::EnvironmentPtr &env : m_environments)
        if (!env->isDeleted())
            ids.push_back(env->id());
    return ids;
}

bool EnvironmentModule::loaderFlag(bool &out)
{
    if (!m_loader)
        return false;
    out = m_loader->groundEffectsOff();
    return true;
}

// Only stores the switch. The engine sees it with the next record, where it masks ground
// reflection and ground shadows.
bool EnvironmentModule::setLoaderFlag(const bool &value)
{
    if (!m_loader)
        return false;
    m_loader->setGroundEffectsOff(value);
    return true;
}

// Gives the rotation in degrees, from 0 up to but not including 360. With t[0] = 0 and t[2] = -1
// the result is 90; with t[2] = 1 it is first -90 and then 270.
float EnvironmentModule::rotationFromMatrix(const double t[16])
{
    // Points are row vectors: +x goes to the first row.
    float r = float(std::atan2(t[2], t[0])) * -57.295776f;
    if (r < 0)
        r += 360;
    // A tiny negative angle plus 360 can round to exactly 360 in a float; it becomes 0 to keep the
    // range.
    return r >= 360 ? 0 : r;
}

// The reverse of buildEngineSettings: fills the environment from a camera's record. When it
// returns false nothing has been set, so the environment keeps the values it came with.
bool EnvironmentModule::applyCameraEnvironment(hdri::Environment &env, uint32_t cameraId)
{
    hdri::EngineSettings rec{};
    if (!api() || !api()->environment_settings_get(reinterpret_cast<vyrRT_environment_settings *>(&rec), cameraId)) {
        vyr_warning("Failed obtaining environment settings for camera id %lu\n", static_cast<unsigned long>(cameraId));
        return false;
    }
    // A shader that was never given a record hands back zeros: no settings.
    if (!(rec.gamma > 0) || !std::isfinite(rec.gain))
        return false;
    if (rec.image_name)
        env.setMapName(resolvePath(rec.image_name));
    const float s = unitScale();
    env.setMapGamma(rec.gamma);
    env.setMapGain(rec.gain);
    env.setMapHeight(rec.height);
    // Back from scene units to metres: 1000 at 100 units per metre gives 10. The height above is
    // taken unscaled, just as the loader sends it.
    env.setMapSizeMeters(rec.size / s);
    env.setMapRotation(rotationFromMatrix(rec.transform));
    env.setGroundSizeMeters(rec.ground_size / s);
    env.setGroundFlatten(rec.ground_flatten != 0);
    env.setGroundReflection(rec.ground_reflection != 0);
    env.setGroundShadows(rec.ground_shadows != 0);
    env.setGroundOcclusionShadows(rec.ground_occlusion_shadows != 0);
    env.setGroundShadowColor(
        vyrColor(rec.ground_shadow_color[0], rec.ground_shadow_color[1], rec.ground_shadow_color[2]));
    env.setBackgroundColor(vyrColor(rec.background_color[0], rec.background_color[1], rec.background_color[2]));
    env.setBackplateAdjust(rec.backplate_adjust != 0);
    if (rec.backplate_name)
        env.setBackplateName(resolvePath(rec.backplate_name));
    // The cast needs the enumerators to have the numbers that the loader writes to
    // background_mode. Any other number keeps the present type and logs a warning, but the call
    // still succeeds.
    if (rec.background_mode >= 0 && rec.background_mode <= 2)
        env.setBackgroundType(hdri::BackgroundType(rec.background_mode));
    else
        vyr_warning("Unknown background_mode = %d\n", rec.background_mode);
    return true;
}

// Makes a camera's painted image name refer to the current environment. Missing cameras, shaders
// or parameters end the call with a message, and names without a leading colon are left alone
// because they are ordinary images.
void EnvironmentModule::resolveCameraHdri(vyrCamera *camera)
{
    const hdri::EnvironmentPtr current = m_loader ? m_loader->environment() : nullptr;
    const EnvironmentId currentId = current ? current->id() : EnvironmentId();
    if (!camera) {
        LogStream(VYR_MSG_VNOTE) << "No active camera found when resolving HDRI " << currentId;
        return;
    }
    vyrShader *shader = camera->environment_shader;
    if (!shader) {
        LogStream(VYR_MSG_VNOTE) << "No reflection map found on camera when resolving HDRI " << currentId;
        return;
    }
    const int32_t index = vyr_shader_parameter_find(shader, "current_texture");
    int32_t type = VYR_TYPE_NONE;
    // The type is checked before the slot is read, because the code below treats the slot as a
    // pointer to a string pointer.
    if (index < 0 || !vyr_shader_parameter_data(shader, index, nullptr, &type, nullptr, nullptr, nullptr) ||
        type != VYR_TYPE_STRING) {
        vyr_critical("Failed to find current environment texture parameter\n");
        return;
    }
    void *slot = vyr_shader_parameter_slot(shader, index);
    const char *value = slot ? *static_cast<const char *const *>(slot) : nullptr;
    if (!value || value[0] != ':' || !current)
        return;
    // A malformed name counts as an unknown id.
    const EnvironmentId old = hdri::environmentIdFromImageName(value);
    // Ids can differ from those in the stored name. If the name says 7, the remap gives 12 and 12
    // is current, the name is rewritten for 12; if the remap gives anything else, the current id
    // is used with a warning.
    EnvironmentId resolved = old.isValid() ? EnvironmentId(int32_t(remappedItemId(uint32_t(old.value)))) : old;
    if (resolved != currentId) {
        resolved = currentId;
        LogStream(VYR_MSG_WARNING) << "Unknown id of camera environment map. Using current environment "
                                   << current->name() << " " << currentId;
    }
    vyr_vnote("Resolved environment image %lu -> %lu\n", static_cast<unsigned long>(uint32_t(old.value)),
              static_cast<unsigned long>(uint32_t(resolved.value)));
    if (resolved != old) {
        const std::string name = hdri::environmentImageName(resolved);
        const char *text = name.c_str();
        // Releases the old string before the new one goes in. `value` points into that old string
        // and must not be used from here on.
        vyr_value_release(VYR_TYPE_STRING, slot);
        vyr_value_copy(VYR_TYPE_STRING, slot, &text);
    }
}

// Keeps the new environment even if the camera's settings cannot be read; it then has the
// defaults. It is added to the list but not made current.
std::shared_ptr<hdri::Environment> EnvironmentModule::createForCamera(vyrCamera *camera)
{
    if (!camera)
        return nullptr;
    hdri::EnvironmentPtr env = createEnvironment();
    if (!env)
        return nullptr;
    if (!applyCameraEnvironment(*env, camera->id))
        vyr_critical("Failed creating environment for camera '%s' [%d]\n", camera->name ? camera->name : "",
                     int(camera->id));
    if (camera->name && *camera->name)
        env->setName(camera->name);
    return env;
}

std::shared_ptr<hdri::Environment> EnvironmentModule::createEnvironment()
{
    // The chunk has to come first, since its item id is the new environment's id. Nothing is
    // written into it until save().
    KBinaryChunkRef chunk = addRootChunk();
    if (!chunk.isValid())
        return nullptr;
    hdri::EnvironmentPtr env = hdri::Environment::create(EnvironmentId(int32_t(chunk.itemId())));
    env->setName("Environment");
    m_environments.push_back(env);
    vyr_vnote("Created new environment with id %lu\n", static_cast<unsigned long>(chunk.itemId()));
    return env;
}

// Runs a complete import but keeps just the first environment chunk, and clears the other valid
// ones. The result is null if the import fails or that chunk cannot be read, and the current
// environment does not change.
std::shared_ptr<hdri::Environment> EnvironmentModule::importFromSceneFile(const std::string &path)
{
    KRTEngine *host = engine();
    vyrRT_api *a = api();
    if (!host || !a)
        return nullptr;
    // The file brings its own scale; nothing is fitted, centred on the
    // camera or taken from the import settings.
    KImportOptions options;
    options.file_name = path;
    options.restore_render_settings = true;
    options.adjust_environment = false;
    options.adjust_camera_look_at = false;
    options.use_file_settings = false;
    options.up_vector = 1;
    KImportSession session(*host, nullptr, options);
    KImportUpdateStep step;
    session.addStep(&step);
    session.setFlag(true);
    session.setResultCode(0);
    // Rendering is paused and the busy state set for the whole import, so the engine does not
    // render the content that is about to be cleared. Both are undone below whether or not the
    // import succeeded.
    a->pause_render(true, true);
    a->busy_set(true);
    session.run(path.c_str(), nullptr);
    hdri::EnvironmentPtr result;
    if (session.status() != 0) {
        vyr_warning("Import of '%s' failed [%d]\n", path.c_str(), int(session.status()));
    } else {
        bool taken = false;
        for (vyrGroup_item *item : session.importedChunks()) {
            KBinaryChunkRef chunk(item);
            if (!chunk.isValid())
                continue;
            if (!taken && chunk.typeId() == kId) {
                // Set before reading, so an unreadable first environment is not replaced by the
                // next one in the file.
                taken = true;
                result = readEnvironmentChunk(chunk, false);
                // An unreadable chunk is not this scene's data: nothing to keep.
                if (!result)
                    chunk.clear();
            } else {
                // Only the environment stays in the scene.
                chunk.clear();
            }
        }
    }
    a->busy_set(false);
    a->pause_render(false, true);
    a->refresh_render(0);
    return result;
}

void EnvironmentModule::writeMetadata(metadata::KMetaDataWriter &writer)
{
    const hdri::EnvironmentPtr env = m_loader ? m_loader->environment() : nullptr;
    if (!env)
        return;
    metadata::KMetaDataSection section(writer, "Environment");
    writer.writeString("Name", env->name());
    writer.writeString("BackgroundImageName", env->mapName());
    if (env->backgroundType() == hdri::BackgroundBackplate)
        writer.writeString("Backplate", env->backplateName());
    writer.writeFloat("Brightness", env->mapGain());
    // Contrast is derived from gamma and falls as gamma rises: gamma 1 gives 1, gamma 0.5 about
    // 3.77 and gamma 2 about -1.77. Gamma must be positive for the logarithm.
    writer.writeFloat("Contrast", 1.0f - 4.0f * std::log(env->mapGamma()));
    writer.writeFloat("Size", env->mapSizeMeters());
    writer.writeFloat("Height", env->mapHeight());
    writer.writeFloat("Rotation", env->mapRotation());
}

EnvironmentId EnvironmentModule::currentEnvironmentId()
{
    return m_loader ? m_loader->environmentId() : EnvironmentId();
}

std::shared_ptr<hdri::Environment> EnvironmentModule::environment(EnvironmentId id)
{
    for (const hdri::EnvironmentPtr &env : m_environments)
        if (env->id() == id)
            return env;
    return nullptr;
}

// Only asks for the switch; it happens when handleEvent receives the event. True therefore means
// that the id is known, not that it is already current.
bool EnvironmentModule::setCurrentEnvironment(EnvironmentId id)
{
    if (!environment(id))
        return false;
    // Stored before the counter goes up, so a thread that sees the new request pending also finds
    // its id. If four switches were asked before, this event carries number 5.
    m_askedEnvironment.store(id.value);
    postEvent(new EnvironmentSwitchEvent(id, m_switchesAsked.fetch_add(1) + 1));
    return true;
}

// Gives the environment that will be current once waiting switches are done, so a caller sees its
// own request at once.
EnvironmentId EnvironmentModule::requestedEnvironmentId()
{
    return switchPending() ? EnvironmentId(m_askedEnvironment.load()) : currentEnvironmentId();
}

// Sends the served environment's settings and returns its id, or an empty id when there is nothing
// to send or the engine refuses.
EnvironmentId EnvironmentModule::updateEngine()
{
    const hdri::EnvironmentPtr current = m_loader ? m_loader->environment() : nullptr;
    if (!current || !api())
        return EnvironmentId();
    LogStream(VYR_MSG_VNOTE) << "Updating environment " << current->name() << " [" << current->id() << "]";
    vyrRT_environment_settings record;
    m_loader->buildEngineSettings(record);
    const bool sent = api()->environment_settings_set(&record);
    // Both strings belong to this call and are freed after sending, before the result is looked
    // at, so the failing path does not leak them.
    vyr_free(record.first_text);
    vyr_free(record.second_text);
    if (!sent) {
        vyr_warning("Failed setting environment settings\n");
        return EnvironmentId();
    }
    if (engine()) {
        auto self = std::static_pointer_cast<EnvironmentModule>(shared_from_this());
        // The task receives its own copies of the name, gain and flag, so edits made before it
        // runs do not alter what it loads.
        engine()->queueTask(new EnvironmentUpdateTask(self, current->id(), m_loader->imageName(),
                                                      current->mapGain(), m_loader->imageUpdated()));
    }
    if (m_loader->interactive())
        api()->events_flush(false);
    return current->id();
}

// Writes one environment to a file of its own, with the preview in the header. Only the id goes to
// writeChunk; the live object is not serialised here.
bool EnvironmentModule::saveEnvironment(EnvironmentId id, const std::string &path, const void *preview,
                                        size_t previewSize)
{
    if (!environment(id)) {
        vyr_warning("Environment [%lu] not found\n", static_cast<unsigned long>(uint32_t(id.value)));
        return false;
    }
    // The header takes the preview's size as a signed 32-bit number, so anything above 2147483647
    // bytes is refused before the file is opened.
    if (!engine() || previewSize > 0x7FFFFFFF)
        return false;
    KChunkFileWriter writer = engine()->openChunkFile(path);
    if (!writer.isOpen())
        return false;
    vyr_vnote("Saving environment [%lu] to '%s'\n", static_cast<unsigned long>(uint32_t(id.value)), path.c_str());
    writer.writeHeader(preview, int32_t(previewSize));
    return writer.writeChunk(uint32_t(id.value));
}

bool EnvironmentModule::queuePaint(EnvironmentId id)
{
    const hdri::EnvironmentPtr env = environment(id);
    if (!env || !engine())
        return false;
    std::shared_ptr<hdri::Painter> painter;
    std::string name;
    if (!env->map() || env->map()->isPlainImage()) {
        name = env->mapName();
    } else {
        name = hdri::environmentImageName(id);
        // A separate painter leaves the loader's prepared one alone. The map is handed to it here,
        // on the calling thread, so the task needs the painter but not the environment.
        painter = std::make_shared<hdri::Painter>();
        painter->setOptions(hdri::PaintOptions{});
        painter->setScene(KRTModule::scene());
        env->map()->preparePreview(*painter, 1024, 512);
    }
    auto self = std::static_pointer_cast<EnvironmentModule>(shared_from_this());
    return engine()->queueTask(new EnvironmentPreviewTask(self, painter, name, id, env->mapGain()));
}

// A width or height of 0 asks for the image's own size and skips the tracer's copy, which is used
// for thumbnails only.
hdri::EnvironmentImagePtr EnvironmentModule::loadEnvironmentImage(const std::string &name, int width, int height,
                                                                  float gain)
{
    // A thumbnail (asked for by the render thread's tasks) of the map the
    // tracer has just read is sampled from the tracer's copy: reading it
    // again paints a painted map once more, all cores for milliseconds.
    if (width > 0 && height > 0)
        if (hdri::EnvironmentImagePtr image = tracerImage(name, width, height, gain))
            return image;
    return readEnvironmentImage(name, width, height, gain);
}

hdri::EnvironmentImagePtr EnvironmentModule::readEnvironmentImage(const std::string &name, int width, int height,
                                                                  float gain)
{
    vyrScene *s = KRTModule::scene();
    // A negative gain means no scaling; zero is a real value and gives black.
    if (gain < 0)
        gain = 1;
    vyrImage *source = s && !name.empty() ? vyr_image_load(s, name.c_str(), true, nullptr) : nullptr;
    if (!source) {
        vyr_warning("Failed to find environment map image '%s'?\n", name.c_str());
        return nullptr;
    }
    vyr_vnote("Got vyrImage for '%s'\n", name.c_str());
    // The requested size counts only if both numbers are positive; otherwise both come from the
    // source, so one given side is ignored.
    const int w = width > 0 && height > 0 ? width : source->width;
    const int h = width > 0 && height > 0 ? height : source->height;
    hdri::EnvironmentImagePtr image = hdri::EnvironmentImage::create(w, h);
    if (image) {
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                float rgb[3];
                // The vertical coordinate is flipped so that row 0 is the top. With 256 rows, row
                // 0 samples 255/256 and row 255 samples 0.
                vyr_image_lookup(source, float(j) / float(w), float(h - 1 - i) / float(h), rgb);
                image->at(j, i) = vyrColor(rgb[0] * gain, rgb[1] * gain, rgb[2] * gain);
            }
    }
    vyr_image_free(s, source, false);
    return image;
}

// Returns null when the tracer has no sample for this name and size, which callers take as a sign
// to try another source.
hdri::EnvironmentImagePtr EnvironmentModule::tracerImage(const std::string &name, int width, int height, float gain)
{
    vyrScene *s = KRTModule::scene();
    const std::shared_ptr<const vyrFloat_buffer> source =
        s ? vyr_environment_image_sample_source(s, name.c_str(), width, height) : nullptr;
    if (!source)
        return nullptr;
    gain = gain < 0 ? 1.f : gain;
    // Held through the sampling as well as the lookup, so two threads asking for the same
    // thumbnail do not both compute it.
    std::lock_guard<std::mutex> lock(m_thumbnailMutex);
    const Thumbnail &last = m_thumbnail;
    // Owners, not addresses: a buffer made since at a freed one's address
    // is another image.
    const bool sameSource = !last.source.owner_before(source) && !source.owner_before(last.source);
    // The gain is compared after the negative case has become 1, so -1 and 1 share a result. The
    // kept image can be reused only while somebody still holds it; otherwise it is sampled again.
    if (sameSource && last.name == name && last.width == width && last.height == height && last.gain == gain)
        if (hdri::EnvironmentImagePtr held = last.image.lock())
            return held;
    hdri::EnvironmentImagePtr image = hdri::EnvironmentImage::create(width, height);
    static_assert(sizeof(vyrColor) == 3 * sizeof(float), "colours are three floats");
    // The sampler writes straight into the image's colours as plain floats, which is what the size
    // check above makes possible.
    if (!image || !vyr_environment_image_sample(s, name.c_str(), width, height, gain,
                                                reinterpret_cast<float *>(image->data())))
        return nullptr;
    // Replaced only after a successful sampling, so a failure leaves the previous thumbnail
    // usable.
    m_thumbnail = {name, width, height, gain, source, image};
    return image;
}

// Paints a composed map at once, on the caller's thread and with its own painter, so neither the
// loader's painter nor its lock is involved. A plain image is loaded at its own size with gain 1.
hdri::EnvironmentImagePtr EnvironmentModule::fullImage(EnvironmentId id)
{
    const hdri::EnvironmentPtr env = environment(id);
    if (!env) {
        vyr_warning("Unknown environment id '%d'\n", id.value);
        return nullptr;
    }
    if (!env->map() || env->map()->isPlainImage())
        return loadEnvironmentImage(env->mapName(), 0, 0, 1.f);
    hdri::Painter painter;
    hdri::PaintOptions options;
    options.full = 1;
    painter.setOptions(options);
    painter.setScene(KRTModule::scene());
    env->map()->preparePainter(painter, false);
    return painter.isReady() ? painter.paint() : nullptr;
}

// Null without a scene or when loading fails. An image obtained here is given back through
// freeImage.
vyrImage *EnvironmentModule::loadImage(const std::string &fileName)
{
    vyrScene *s = KRTModule::scene();
    return s ? vyr_image_load(s, fileName.c_str(), true, nullptr) : nullptr;
}

void EnvironmentModule::freeImage(vyrImage *image)
{
    if (vyrScene *s = KRTModule::scene())
        vyr_image_free(s, image, false);
}

} // namespace vyr
