/*
 * Keeps one panorama settings record and carries it between the user, the engine and the lens
 * shader of a scene camera. Whole-lens changes go out through setEngineLens as an engine setting;
 * the single-value setters change m_settings and then write it straight into the current camera's
 * lens shader through writeCurrentLens. readFromCamera goes the other way, taking over a camera's
 * lens or clearing the active one. Until setEngine has supplied an api, only the stored settings
 * can change.
 */
#include "kscene/camera/kcameralenshelper.h"

#include <cstddef>
#include <cstring>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

constexpr int kLensSetting = 68;

// Recognises the lens by the name in its shader definition; a null at any level of the chain
// counts as no panorama lens.
bool isPanoramaLens(const vyrShader *shader)
{
    return shader && shader->definition && shader->definition->name &&
           std::strcmp(shader->definition->name, KCameraLensHelper::kPanoramaLens) == 0;
}

// Zero and negative ids both give the scene's active camera. A positive id is looked up as a group
// item, and its kind is checked before the cast because ref is untyped.
vyrCamera *cameraOf(vyrRT_api *api, int cameraId)
{
    vyrScene *scene = api ? api->scene_get() : nullptr;
    if (!scene)
        return nullptr;
    if (cameraId <= 0)
        return vyr_camera_get(scene);
    vyrGroup_item *item = vyr_group_item_from_id(scene, uint32_t(cameraId));
    return item && item->kind == VYR_ITEM_CAMERA ? static_cast<vyrCamera *>(item->ref) : nullptr;
}

// LensBlock reads the same bytes through both types, so a change of size or of these offsets has
// to stop the build.
static_assert(sizeof(KPanoramaSettings) == sizeof(vyrPanorama_settings) &&
                  offsetof(KPanoramaSettings, type) == offsetof(vyrPanorama_settings, type) &&
                  offsetof(KPanoramaSettings, valueB) == offsetof(vyrPanorama_settings, pole_fade),
              "the panorama settings are the engine lens's record");

// The engine's lens record is larger than the panorama settings: the
// settings travel at its start, the rest stays zero.
union LensBlock {
    vyrRT_dof_settings lens;
    KPanoramaSettings panorama;
    // Initialising the larger member clears the whole block; assigning panorama later overwrites
    // only its first bytes.
    LensBlock() : lens() {}
};

// The camera record's lens part, cleared: the engine then drops every lens
// but the environment lens.
void removeLens(vyrRT_camera &record)
{
    record.update_mask = VYR_RT_CAMERA_LENS;
    record.depth_of_field = false;
}

} // namespace

KCameraLensHelper::KCameraLensHelper(QObject *parent) : QObject(parent) {}

// Stereo doubles one side of the mono image: type 0 goes from 2:1 to 4:1 side by side, or to 2:2,
// given as 1:1, when stacked. Type 1 goes from 6:1 to 12:1 or 6:2, given as 3:1. Any nonzero
// sideBySide, -1 included, counts as side by side.
QSize KCameraLensHelper::panoramaAspect() const
{
    const bool stereo = isStereo();
    const bool side = m_settings.sideBySide != 0;
    switch (m_settings.type) {
    case 0:
        return !stereo ? QSize(2, 1) : side ? QSize(4, 1) : QSize(1, 1);
    case 1:
        return !stereo ? QSize(6, 1) : side ? QSize(12, 1) : QSize(3, 1);
    default:
        return QSize(1, 1);
    }
}

// Presets -1 to 2 start from default settings, so earlier values are lost; only type 2 turns
// stereo on. Another number leaves the settings alone, yet the signal is still emitted. Nothing is
// sent to the engine here.
void KCameraLensHelper::setPreset(int type)
{
    if (type >= -1 && type <= 2) {
        m_settings = KPanoramaSettings();
        m_settings.type = type;
        m_settings.stereo = type == 2 ? 1 : 0;
        m_settings.sideBySide = type == -1 ? -1 : 1;
    }
    emit panoramaUpdated();
}

void KCameraLensHelper::setEngineLens(vyrRT_api *api, const KPanoramaSettings &settings, int cameraId)
{
    if (!api)
        return;
    LensBlock block;
    block.panorama = settings;
    vyrRT_settings record{};
    // Words 0, 2 and 4 hold the name pointer, the block pointer and the camera id, which leaves
    // two words for each pointer.
    vyrRT_settings_words::put<const char *>(record, 0, kPanoramaLens);
    vyrRT_settings_words::put<const vyrRT_dof_settings *>(record, 2, &block.lens);
    vyrRT_settings_words::put<uint32_t>(record, 4, uint32_t(cameraId));
    // The engine copies the lens block into its event before returning.
    api->settings_set(kLensSetting, &record);
}

void KCameraLensHelper::applyToEngine() { setEngineLens(m_api, m_settings, 0); }

// Sends the settings passed in and leaves m_settings as it is.
void KCameraLensHelper::applyToCamera(const KPanoramaSettings &settings, int cameraId)
{
    setEngineLens(m_api, settings, cameraId);
}

// Asks the lens shader itself for its values through its info call. On false, out is untouched, so
// callers can keep their defaults.
bool KCameraLensHelper::readLens(vyrRT_api *api, const vyrCamera *camera, KPanoramaSettings &out)
{
    if (!api || !camera || !isPanoramaLens(camera->lens_shader))
        return false;
    LensBlock block;
    if (vyr_call_info_shader(api->ray_get(), camera->lens_shader, VYR_INFO_LENS_GET, &block.lens) == 0)
        return false;
    out = block.panorama;
    return true;
}

// With a panorama lens, its settings become the stored ones and are applied to the current camera.
// Without one, the active camera's lens is cleared and the preset falls back to -1. Both paths
// emit panoramaUpdated once; a null camera changes nothing.
void KCameraLensHelper::readFromCamera(const vyrCamera *camera)
{
    if (!camera)
        return;
    KPanoramaSettings read;
    if (readLens(m_api, camera, read)) {
        m_settings = read;
        applyToEngine();
        emit panoramaUpdated();
        return;
    }
    if (m_api) {
        vyrRT_camera record;
        if (m_api->camera_get_active(&record)) {
            record.id = 0xFFFFFFFFu;
            removeLens(record);
            m_api->camera_set_active(&record);
        }
    }
    setPreset(-1);
}

// Only -1 means the stored settings. Zero and lower negative ids read the active camera, because
// cameraOf maps them there.
KPanoramaSettings KCameraLensHelper::settingsFor(int cameraId) const
{
    if (cameraId == -1)
        return m_settings;
    KPanoramaSettings read;
    if (readLens(m_api, cameraOf(m_api, cameraId), read))
        return read;
    return KPanoramaSettings();
}

// Here 0 and -1 both mean the active camera. The record is read first and written back with only
// the lens marked for update; if the read fails, nothing is written or flushed.
void KCameraLensHelper::resetLens(int cameraId)
{
    if (!m_api)
        return;
    vyrRT_camera record;
    if (cameraId != 0 && cameraId != -1) {
        if (!m_api->camera_get(uint32_t(cameraId), &record))
            return;
        removeLens(record);
        m_api->camera_set(uint32_t(cameraId), &record);
    } else {
        if (!m_api->camera_get_active(&record))
            return;
        record.id = 0xFFFFFFFFu;
        removeLens(record);
        m_api->camera_set_active(&record);
    }
    m_api->events_flush(true);
}

// Brings the given camera into line with the active one: no lens there clears it, a panorama lens
// sends m_settings, and a different lens leaves it alone.
void KCameraLensHelper::refreshCurrentLens(int cameraId)
{
    vyrCamera *current = cameraOf(m_api, 0);
    if (!current)
        return;
    if (!current->lens_shader)
        resetLens(cameraId);
    else if (isPanoramaLens(current->lens_shader))
        applyToCamera(m_settings, cameraId);
}

// A null api needs no check of its own, since cameraOf then returns null. Without a current lens
// shader the setter has changed only m_settings, and no signal follows.
void KCameraLensHelper::writeCurrentLens()
{
    vyrCamera *current = cameraOf(m_api, 0);
    if (!current || !current->lens_shader)
        return;
    LensBlock block;
    block.panorama = m_settings;
    vyr_call_info_shader(m_api->ray_get(), current->lens_shader, VYR_INFO_LENS_SET, &block.lens);
    emit panoramaUpdated();
}

// As in the other setters below, the field is changed before the write because writeCurrentLens
// sends the whole record.
void KCameraLensHelper::setValueA(float value)
{
    m_settings.valueA = value;
    writeCurrentLens();
}

void KCameraLensHelper::setPanoramaType(int type)
{
    m_settings.type = type;
    writeCurrentLens();
}

void KCameraLensHelper::setValueB(float value)
{
    m_settings.valueB = value;
    writeCurrentLens();
}

void KCameraLensHelper::setStereo(bool on)
{
    m_settings.stereo = on ? 1 : 0;
    writeCurrentLens();
}

void KCameraLensHelper::setSideBySide(int value)
{
    m_settings.sideBySide = value;
    writeCurrentLens();
}
