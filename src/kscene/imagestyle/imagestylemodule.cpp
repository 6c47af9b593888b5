/*
 * Owns the scene's image styles and keeps the engine's settings in step with them. init creates
 * the store and publishes the module in the scene's repository, where ImageStyleApi::fromScene
 * finds it until shutdown. parseChunk turns stored chunks into styles, and a chunk's item id
 * serves as the style's id, which is how save finds the chunk again. setup then selects the style
 * output driver and, if there are no styles, builds a first one from older settings. A switch of
 * the current style travels as an event, and handleEvent changes the store before it updates the
 * engine.
 */
#include "kscene/imagestyle/imagestylemodule.h"

#include <cmath>
#include <sstream>

#include "kscene/engine/chunks/kfileset.h"
#include "kscene/engine/import/kimportsession.h"
#include "kscene/engine/krtengine.h"
#include "kscene/imagestyle/styleoutputdriver.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"

namespace vyr {

namespace {

namespace words = vyrRT_settings_words;

// Settings groups of the facade the module uses.
constexpr int32_t kImageSettings = 2;
constexpr int32_t kLegacyEffects = 60;
constexpr int32_t kLegacyAberration = 74;
constexpr int kEffectsEnabledWord = 6;

const char *const kPanoramaLens = "lens_panorama_map";

// Recognises the lens by the name of its shader definition. A missing scene, camera, shader or
// name counts as not being a panorama, which leaves the effects as the caller asked.
bool activeCameraIsPanorama(vyrScene *scene)
{
    if (!scene)
        return false;
    vyrCamera *camera = vyr_camera_get(scene);
    if (!camera || !camera->lens_shader)
        return false;
    const vyrShader_definition *definition = vyr_shader_definition(camera->lens_shader);
    return definition && definition->name && std::string(definition->name) == kPanoramaLens;
}

} // namespace

std::shared_ptr<ImageStyleApi> ImageStyleApi::fromScene(vyrScene *scene)
{
    vyrRepository *entry = vyr_repository_open(scene, ImageStyleModule::kRepositoryName);
    // The repository holds an untyped pointer, so it must be cast back to exactly the class that
    // publish was given. Casting it straight to ImageStyleApi could yield a wrong address, as a
    // base class need not lie at the start of the object.
    auto *module = static_cast<ImageStyleModule *>(vyr_repository_get_pointer(entry));
    vyr_repository_close(entry);
    if (!module)
        return nullptr;
    // lock yields nothing once the module's last owner is gone, so a caller arriving during
    // destruction gets an empty result and not a dangling one.
    std::shared_ptr<KRTModule> owner = module->weak_from_this().lock();
    if (!owner)
        return nullptr;
    // Shares the module's reference count but points at its API part, so a held result keeps the
    // whole module alive. It may then outlast shutdown, which is one reason why the API methods
    // test m_store.
    return std::shared_ptr<ImageStyleApi>(owner, static_cast<ImageStyleApi *>(module));
}

ImageStyleModule::~ImageStyleModule()
{
    // Only a scene that still exists can be told; shutdown normally did.
    if (m_publishedScene && engine() && engine()->scene() == m_publishedScene)
        publish(nullptr);
}

void ImageStyleModule::publish(void *pointer)
{
    // Clearing goes to the scene that was published to, even if the module's present scene is
    // another one.
    vyrScene *target = pointer ? KRTModule::scene() : m_publishedScene;
    vyrRepository *entry = vyr_repository_open(target, kRepositoryName);
    vyr_repository_set_pointer(entry, pointer);
    vyr_repository_close(entry);
    m_publishedScene = pointer ? target : nullptr;
}

bool ImageStyleModule::init()
{
    // The store is created before the module is published, so whoever finds the module also finds
    // a store.
    m_store = std::make_unique<ImageStyleStore>();
    publish(this);
    registerStyleOutputDriver();
    return true;
}

void ImageStyleModule::shutdown()
{
    // Takes the steps of init in reverse: the module is withdrawn before its store goes. publish
    // also resets m_publishedScene, so the destructor has nothing left to withdraw.
    if (m_publishedScene)
        publish(nullptr);
    m_store.reset();
}

bool ImageStyleModule::parseChunk(KBinaryChunkRef chunk)
{
    const uint32_t item = chunk.itemId();
    // As a signed number 0xFFFFFFFF is -1, the id that means no style, so it cannot name a real
    // one.
    if (!m_store || item == 0xFFFFFFFFu)
        return false;
    const int32_t id = int32_t(item);
    ImageStyleData record;
    bool current = false;
    if (!ImageStyleData::read(chunk.openStream().str(), record, current) || record.type() == ImageStyleNone) {
        vyr_critical("Failed to parse image style with id %d\n", id);
        return false;
    }
    // A newer version is only reported; the record is still used with the keys known here.
    if (record.version() > ImageStyleData::kCurrentVersion)
        vyr_critical("Loading image style with higher version (%d) than current (%d).\n", record.version(),
                     ImageStyleData::kCurrentVersion);
    const bool added = m_store->addStyle(record.type(), id);
    const bool filled = m_store->setStyleRecord(id, record);
    if (!added || !filled) {
        vyr_critical("Failed to build image style %d\n", id);
        return false;
    }
    // Comes last so that a style that failed to build is not made current.
    if (current && m_store->setCurrent(id))
        vyr_vnote("Setting current image style to %d\n", id);
    return true;
}

bool ImageStyleModule::setup()
{
    if (!m_store)
        return false;
    // Styles that are already there bring their own bloom, vignette and aberration, so the
    // engine's older effects are switched off to keep them from being applied as well.
    if (!m_store->isEmpty()) {
        installStyleOutput();
        return disableLegacyEffects();
    }
    vyr_vnote("No styles found in file, creating a new style from old settings\n");
    const int32_t id = createStyle(ImageStyleBasic);
    if (id == -1)
        return false;
    // styleFromLegacySettings switches the older effects off itself once it has copied them, so
    // this path needs no call to disableLegacyEffects.
    m_store->setStyleRecord(id, styleFromLegacySettings());
    m_store->setCurrent(id);
    installStyleOutput();
    return true;
}

bool ImageStyleModule::save()
{
    if (!m_store)
        return false;
    bool all = true;
    const int32_t current = m_store->current();
    m_store->forEach([&](ImageStyle &style, bool) {
        KBinaryChunkRef chunk = findChunk(uint32_t(style.id()));
        bool saved = false;
        if (chunk.isValid()) {
            // Deletion reaches the file here: the chunk is cleared and not written, since the
            // stored form has no field for the mark.
            if (style.deleted()) {
                chunk.clear();
                saved = true;
            } else {
                ImageStyleData record;
                style.writeRecord(record);
                std::ostringstream bytes;
                // The bytes are gathered in memory first, so a record that cannot be written never
                // touches the chunk.
                saved = ImageStyleData::write(record, style.id() == current, bytes) && chunk.write(bytes.str());
            }
        }
        if (!saved) {
            vyr_critical("Failed to save image style with id %d\n", style.id());
            all = false;
        }
        return true;
    });
    return all;
}

bool ImageStyleModule::writeStyleChunk(KBinaryChunkRef chunk, int32_t id)
{
    if (!m_store)
        return false;
    ImageStyleData record;
    if (!m_store->styleRecord(id, record))
        return false;
    std::ostringstream bytes;
    // Writes the same form as save, including the mark of the current style, but into a chunk of
    // the caller's choice.
    return ImageStyleData::write(record, id == m_store->current(), bytes) && chunk.write(bytes.str());
}

void ImageStyleModule::collectFiles(KFileSet &files)
{
    if (!m_store)
        return;
    m_store->forEach([&](ImageStyle &style, bool) {
        if (style.deleted())
            return true;
        std::vector<std::string> names;
        style.collectFiles(names);
        for (const std::string &name : names) {
            KFileReference reference(name);
            // Ties the reference to its style, so a file used by two styles is added once for each
            // of them.
            reference.ownerId = style.id();
            files.add(reference);
        }
        return true;
    });
}

void ImageStyleModule::fileRenamed(const std::string &oldName, const std::string &newName)
{
    if (!m_store)
        return;
    m_store->forEach([&](ImageStyle &style, bool) {
        if (!style.deleted())
            style.replaceFilePath(oldName, newName);
        return true;
    });
}

bool ImageStyleModule::postImport(KImportSession &session)
{
    if (!m_store)
        return true;
    // An imported chunk can carry the mark of the current style, and parseChunk would then switch
    // to it. Putting the old id back afterwards keeps an import from changing which style is
    // shown.
    const int32_t remembered = m_store->current();
    for (vyrGroup_item *item : session.importedChunks()) {
        KBinaryChunkRef chunk(item);
        if (chunk.isValid() && chunk.typeId() == kId)
            parseChunk(chunk);
    }
    m_store->setCurrent(remembered);
    return true;
}

bool ImageStyleModule::handleEvent(vyrRT_feedback_event *event)
{
    if (!event || event->type != ImageStyleSwitchEvent::kType)
        return false;
    auto *change = static_cast<ImageStyleSwitchEvent *>(event);
    change->success = m_store && m_store->setCurrent(change->styleId);
    // Only a switch that was made moves the engine's image settings: a
    // refused one leaves the engine showing the style that is still current.
    if (change->success) {
        ImageStyleData record;
        if (m_store->styleRecord(change->styleId, record))
            syncEngineImageSettings(record);
        installStyleOutput();
    }
    // True tells that the event was one for this module, not that the switch was made; that answer
    // is in success.
    return true;
}

// ---------------------------------------------------------------- the API

void ImageStyleModule::styleIds(std::vector<int32_t> &ids) const
{
    ids = m_store ? m_store->ids() : std::vector<int32_t>();
}

void ImageStyleModule::setCurrentStyle(int32_t id)
{
    postEvent(new ImageStyleSwitchEvent(id));
}

int32_t ImageStyleModule::currentStyle() const
{
    return m_store ? m_store->current() : -1;
}

bool ImageStyleModule::setStyle(int32_t id, const ImageStyleData &record)
{
    if (!m_store || !m_store->setStyleRecord(id, record))
        return false;
    // The engine shows the current style: another style's edit must not
    // move its exposure and gamma.
    if (id == m_store->current())
        syncEngineImageSettings(record);
    return true;
}

bool ImageStyleModule::style(int32_t id, ImageStyleData *record) const
{
    return m_store && record && m_store->styleRecord(id, *record);
}

int32_t ImageStyleModule::createStyle(int32_t type)
{
    if (!m_store)
        return -1;
    // The chunk comes first because its item id becomes the id of the style. If the style is then
    // refused, the chunk is cleared again so that it does not stay behind without a style.
    KBinaryChunkRef chunk = addRootChunk();
    if (!chunk.isValid())
        return -1;
    const int32_t id = int32_t(chunk.itemId());
    // Any type but basic becomes filmic here, so an unknown 7 gives a filmic style, while None is
    // refused in the next step.
    const int32_t styleType = type == ImageStyleBasic ? ImageStyleBasic : ImageStyleFilmic;
    if (type == ImageStyleNone || !m_store->addStyle(styleType, id)) {
        chunk.clear();
        return -1;
    }
    vyr_vnote("Added new image style %d\n", id);
    return id;
}

bool ImageStyleModule::buildGraph(StyleGraphContext &context)
{
    if (!m_store || context.styleId == -1 || !context.graph)
        return false;
    // The change is made in the caller's context, so the caller can see afterwards that the
    // effects were left out.
    if (activeCameraIsPanorama(KRTModule::scene()))
        context.effects = false;
    return m_store->buildGraph(context);
}

void ImageStyleModule::invalidateImage(const std::string &fileName)
{
    if (vyrRT_api *facade = api())
        facade->texture_reload(fileName.c_str());
}

// ------------------------------------------------------- engine settings

void ImageStyleModule::installStyleOutput()
{
    vyrRT_api *facade = api();
    vyrRT_render_options options;
    // Without readable options nothing is changed, because they are written back as a whole below
    // and would otherwise overwrite the engine's with defaults.
    if (!facade || !m_store || !facade->render_options_get(options))
        return;
    const int32_t current = m_store->current();
    // The scene's render defaults too: the facade's set-up, after the
    // modules', takes the render options from them.
    if (vyrRT_opt *shared = facade->options()) {
        if (shared->render_defaults.tonemap_driver != StyleOutputDriver::kType)
            shared->render_defaults.tonemap_driver = StyleOutputDriver::kType;
        // No current style, -1 in the store, is handed to the engine as 0.
        shared->render_defaults.output_style_id = current == -1 ? 0 : current;
    }
    // The driver is compared by its text, and the null test comes first because a std::string must
    // not be built from a null pointer.
    const bool installed = options.tonemap_driver && std::string(options.tonemap_driver) == StyleOutputDriver::kType;
    if (installed && options.output_style_id == current)
        return;
    options.tonemap_driver = StyleOutputDriver::kType;
    options.output_style_id = current == -1 ? 0 : current;
    facade->render_options_set(options);
}

bool ImageStyleModule::disableLegacyEffects()
{
    vyrRT_api *facade = api();
    if (!facade)
        return true;
    vyrRT_settings effects{};
    // Writes the group back only if its switch was on, so a repeated call leaves the engine alone.
    if (facade->settings_get(kLegacyEffects, &effects) && words::getBool(effects, kEffectsEnabledWord)) {
        *words::at(effects, kEffectsEnabledWord) = 0;
        facade->settings_set(kLegacyEffects, &effects);
    }
    return true;
}

ImageStyleData ImageStyleModule::styleFromLegacySettings()
{
    ImageStyleData record(ImageStyleBasic);
    record.setLocked(false);
    vyrRT_api *facade = api();
    if (!facade)
        return record;
    // The switch of the effects group also governs the aberration further down. If that group
    // cannot be read, this stays false and the new style starts with its aberration off.
    bool enabled = false;
    vyrRT_settings effects{};
    if (facade->settings_get(kLegacyEffects, &effects)) {
        const float radius = words::get<float>(effects, 0);
        const float intensity = words::get<float>(effects, 1);
        const float vignetting = words::get<float>(effects, 2);
        const vyrColor colour(words::get<float>(effects, 3), words::get<float>(effects, 4),
                              words::get<float>(effects, 5));
        enabled = words::getBool(effects, kEffectsEnabledWord);
        record.setBool(StyleBloom, enabled && intensity > 0.0f);
        // Strength and radius are kept even when the effect ends up off, so it can be switched on
        // later with its old look.
        record.setFloat(StyleBloomStrength, intensity);
        record.setFloat(StyleBloomRadius, radius);
        record.setFloat(StyleBloomThreshold, 0.0f);
        record.setBool(StyleVignette, enabled && vignetting > 0.0f);
        record.setFloat(StyleVignetteStrength, vignetting);
        record.setColor(StyleVignetteColor, colour);
        *words::at(effects, kEffectsEnabledWord) = 0;
        // Switched off only after the values were copied; left on, the old effects would be added
        // to those of the new style.
        facade->settings_set(kLegacyEffects, &effects);
    }
    vyrRT_settings aberration{};
    if (facade->settings_get(kLegacyAberration, &aberration)) {
        const float strength = words::get<float>(aberration, 0);
        const vyrColor colour(words::get<float>(aberration, 1), words::get<float>(aberration, 2),
                              words::get<float>(aberration, 3));
        record.setBool(StyleChromatic, enabled && strength > 0.0f);
        // Reverses the mapping of StyleEffects::addPreEffects at strength 1: an old value of 0.1
        // becomes 0.55, and 0.55 * 2 - 1 gives 0.1 again. The range -1 to 1 thus becomes 0 to 1.
        record.setColor(StyleChromaticBias,
                        vyrColor((colour.r + 1.0f) / 2.0f, (colour.g + 1.0f) / 2.0f, (colour.b + 1.0f) / 2.0f));
        record.setFloat(StyleChromaticStrength, strength);
    }
    vyrRT_settings image{};
    if (KRTModule::scene() && facade->settings_get(kImageSettings, &image)) {
        // The gain is a plain factor, while a style holds powers of two: a gain of 4 becomes an
        // exposure of 2, and syncEngineImageSettings turns 2 back into 4.
        const float gain = words::get<float>(image, 0);
        const float gamma = words::get<float>(image, 1);
        // A scene that never set them reads 0: an exposure of minus
        // infinity would paint every frame black.
        if (std::isfinite(gain) && gain > 0.0f)
            record.setFloat(StyleExposure, float(std::log(double(gain)) / std::log(2.0)));
        record.setFloat(StyleContrast, 0.0f);
        // An unusable gamma is left out of the record, and BasicStyle::readParameters then takes
        // its default of 2.
        if (std::isfinite(gamma) && gamma > 0.0f)
            record.setFloat(StyleGamma, gamma);
    }
    return record;
}

void ImageStyleModule::syncEngineImageSettings(const ImageStyleData &record)
{
    vyrRT_api *facade = api();
    if (!facade)
        return;
    // A filmic style writes no gamma into its record, so the fallback applies; it matches the
    // display gamma of 2 that FilmicStyle::buildGraph reports. An absent exposure of 0 becomes a
    // neutral gain of 1.
    const float gamma = record.floatOr(StyleGamma, 2.0f);
    const float exposure = record.floatOr(StyleExposure, 0.0f);
    vyrRT_settings image{};
    words::put<float>(image, 0, std::exp2(exposure));
    words::put<float>(image, 1, gamma);
    facade->settings_set(kImageSettings, &image);
}

} // namespace vyr
