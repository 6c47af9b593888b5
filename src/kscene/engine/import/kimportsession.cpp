/*
 * Runs one import into the live scene. The live hierarchy is set aside, the source is parsed into
 * a hierarchy of its own, merged and scaled there, and then handed with the live one to the
 * registered steps. The steps report which items are new, and those are rotated, placed and
 * finalized. A failed load puts back the old hierarchy, camera bits and settings instead. The
 * status, the format flags and the two root pointers carry the state from phase to phase.
 */
#include "kscene/engine/import/kimportsession.h"

#include <cmath>
#include <string>

#include "kscene/engine/import/kimportitems.h"
#include "kscene/engine/import/kimportstep.h"
#include "kscene/engine/krtengine.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "rtapi/api/vyrrt_result.h"
#include "rtapi/geometry/vyrupaxis.h"
#include "vyrrender/scene/vyrgeometryupdate.h"
#include "vyrrender/scene/vyrimportmerge.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace words = vyrRT_settings_words;
using kimport::cameraOf;
using kimport::objectOf;
using kimport::placed;

namespace {

constexpr int32_t kSettingGainGamma = 2;
constexpr int32_t kSettingEnvironmentRadius = 14;
constexpr int32_t kSettingFps = 33;
constexpr int32_t kSettingImportBlock = 34;
constexpr int32_t kSettingImportReset = 35;
constexpr int32_t kSettingMeterScale = 40;
constexpr int32_t kSettingMeterScaleDirect = 41;

// Holds none of the object-merge, cameras or no-cameras bits, so prepare decides those by adding
// them.
constexpr uint32_t kBuildFlags = 0x407E20;
constexpr uint32_t kBuildMergeObjects = 0x80000;
constexpr uint32_t kBuildCameras = 0x8000;
constexpr uint32_t kBuildNoCameras = 0x40;
constexpr uint32_t kBuildGeometry = 0x20000;
constexpr uint32_t kCameraImportBits = 0x20 | 0x40;

// Where the stored import settings (setting 34) keep their values.
enum ImportSwitch { kPresent = 0, kAdjustEnvironment = 1, kAdjustCameraLookAt = 2, kSnapToGround = 4,
                    kCenterGeometry = 5, kMergeGroups = 6, kMergeObjects = 7 };

// The bounds start inverted, with the minimum at +kFar and the maximum at -kFar, so the first
// point replaces both.
constexpr float kFar = 1e20f;

void grow(float min[3], float max[3], const vyrVector &p)
{
    const double v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
        // fmin and fmax return the other operand when one is NaN, so a NaN coordinate leaves the
        // box as it was.
        min[i] = std::fmin(min[i], float(v[i]));
        max[i] = std::fmax(max[i], float(v[i]));
    }
}

// The object's triangle mesh; an instance answers its source's.
bool meshOf(vyrObject *object, vyrTrimesh &mesh)
{
    // Only the mesh comes from the source; accumulateBounds still places it with the instance's
    // own transform.
    if (vyrObject *source = object->instance_source())
        object = source;
    auto *access = static_cast<vyrMesh_interface *>(object->query_interface(2));
    // A mesh without vertices counts as none, which sends the caller on to the bounding box.
    return access && access->get_mesh(&mesh) && mesh.vertex_count > 0;
}

} // namespace

KImportSession::KImportSession(KRTEngine &engine, KImportLinkReader *linkReader, KImportOptions &options)
    : m_engine(engine), m_linkReader(linkReader), m_options(options)
{
    // The scale must be read before it is zeroed below: this value is what fitBounds compares
    // against and what restoreRenderSettings writes back.
    m_savedMeterScale = meterScale();
    if (vyrRT_api *rt = api()) {
        vyrRT_settings zero{};
        words::put<float>(zero, 0, 0.f);
        rt->settings_set(kSettingMeterScale, &zero);
    }
    // The flags must be known before the merge defaults, which are chosen from them.
    vyr_classify_import_file(m_options.file_name, m_formatFlags);
    setMergeDefaults();
}

KImportSession::~KImportSession() = default;

vyrRT_api *KImportSession::api() const
{
    return m_engine.api();
}

vyrScene *KImportSession::scene() const
{
    return m_engine.scene();
}

float KImportSession::meterScale() const
{
    vyrRT_settings record{};
    // A missing facade and a refused setting both answer 0, which callers treat as no known scale.
    if (!api() || !api()->settings_get(kSettingMeterScale, &record))
        return 0.f;
    return words::get<float>(record, 0);
}

void KImportSession::setBuildFlags(uint32_t flags) const
{
    vyr_import_build_flags_set(scene(), flags);
}

void KImportSession::addStep(KImportStep *step)
{
    if (!step)
        return;
    // Steps are kept as plain pointers and are not deleted here, so they must outlive the run.
    // They are called in the order they were added.
    step->setSession(this);
    m_steps.push_back(step);
}

// Placing and finalizing work on these sets, so the steps must deliver them before processGeometry
// starts. The items must already sit in the live hierarchy, because restoreRoot deletes the
// imported one.
void KImportSession::takeResults(std::set<vyrGroup_item *> newItems, std::set<vyrGroup_item *> updatedItems,
                                 std::set<vyrGroup_item *> importedChunks, std::map<uint32_t, uint32_t> itemIdMap)
{
    m_newItems = std::move(newItems);
    m_updatedItems = std::move(updatedItems);
    m_importedChunks = std::move(importedChunks);
    m_itemIdMap = std::move(itemIdMap);
}

const char *KImportSession::statusName(int32_t code)
{
    switch (code) {
    case kOk:
        return "OK";
    case kReceiveSceneFailed:
        return "RECEIVESCENE_FAILED";
    case kNoLinkReader:
        return "NO_LINK_READER";
    case kEmptyImport:
        return "EMPTY_IMPORT";
    case kParseFailure:
        return "PARSE_FAILURE";
    default:
        return "UNKNOWN ERROR";
    }
}

void KImportSession::setMergeDefaults()
{
    // A live link keeps the merge options it was given.
    if (m_options.live_link)
        return;
    const auto flag = [this](int n) { return m_formatFlags[size_t(n)] != 0; };
    // Keeping parts separate outranks the format. Otherwise "obj" (flag 8) merges groups and
    // objects, "sld" (flag 20) merges objects only, and "stl" matches no branch and leaves the
    // options alone.
    if (m_options.separate_parts) {
        m_options.merge_groups = m_options.merge_objects = false;
    } else if (flag(1) || flag(18) || flag(4) || flag(8) || (m_options.use_file_settings && flag(kFormatNative))) {
        m_options.merge_groups = m_options.merge_objects = true;
    } else if (flag(7) || flag(20) || flag(3)) {
        m_options.merge_groups = false;
        m_options.merge_objects = true;
    }
}

// ------------------------------------------------------------------ run

void KImportSession::run(const char *file, const char *data)
{
    vyrRT_api *rt = api();
    vyrScene *s = scene();
    // Leaves before the lock is taken and before the scene is touched, so there is nothing to
    // undo.
    if (!rt || !s) {
        m_status = kParseFailure;
        return;
    }
    vyr_initialize_import(s);
    rt->lock();
    prepare();
    load(file, data);
    if (m_status != kOk) {
        restoreOnError();
    } else {
        // The order matters: stored options may change the merge switches, merging must see the
        // imported hierarchy on its own, and restoreRoot then joins it to the scene and deletes
        // what is left.
        applyOptions();
        mergeParts();
        applyGeometryUnits();
        restoreRoot();
        processGeometry();
    }
    // Both outcomes end here, so the lock is released and the build flags return to 0 after a
    // failure too.
    rt->unlock();
    setBuildFlags(0);
    rt->abort_clear();
}

void KImportSession::prepare()
{
    // The steps get their first call while the live hierarchy is still attached to the scene.
    for (KImportStep *step : m_steps)
        step->before();
    uint32_t flags = m_options.merge_objects ? (kBuildFlags | kBuildMergeObjects) : kBuildFlags;
    // With the live hierarchy taken out, load can pick up the parsed one separately, and a failure
    // can drop it without touching live items.
    m_sceneRoot = vyr_scene_hierarchy_take(scene());
    if (m_options.camera_import) {
        flags |= kBuildCameras;
        clearCameraBits();
    } else {
        flags |= kBuildNoCameras;
    }
    saveRenderSettings();
    setBuildFlags(flags);
    vyr_set_file_name(m_options.live_link ? "Live link connection" : m_options.file_name.c_str());
}

void KImportSession::clearCameraBits()
{
    m_cameraFlags.clear();
    for (vyrCamera *camera : vyr_camera_list(scene())) {
        // The flags are recorded before the two bits are cleared, as restoreCameraBits needs the
        // old values.
        m_cameraFlags.emplace_back(camera, camera->flags);
        camera->flags &= ~kCameraImportBits;
    }
}

// Only cameras that were there before the import are touched.
void KImportSession::restoreCameraBits()
{
    // Remembered cameras are compared by address and not read, so one deleted in the meantime does
    // no harm. The two import bits go back to their old values and the other bits keep their
    // present state.
    for (vyrCamera *camera : vyr_camera_list(scene()))
        for (const auto &[known, flags] : m_cameraFlags)
            if (known == camera)
                camera->flags = (camera->flags & ~kCameraImportBits) | (flags & kCameraImportBits);
}

// The settings reads of a few flags take the scene lock themselves.
void KImportSession::saveRenderSettings()
{
    api()->unlock();
    m_savedSettings.save(*api());
    if (vyrScene_options *so = vyr_scene_options(scene()))
        m_savedSceneValue = so->update_threshold;
    api()->lock();
}

void KImportSession::restoreRenderSettings()
{
    vyrRT_api *rt = api();
    // Expects the scene lock to be held, releases it for the settings calls and takes it again
    // before returning.
    rt->unlock();
    if (vyrScene_options *so = vyr_scene_options(scene()))
        so->update_threshold = m_savedSceneValue;
    vyrRT_settings meter{};
    // Written separately because the saved settings leave the meter scale out; the value is the
    // one read by the constructor.
    words::put<float>(meter, 0, m_savedMeterScale);
    rt->settings_set(kSettingMeterScale, &meter);
    m_savedSettings.restore(*rt);
    rt->lock();
}

void KImportSession::load(const char *file, const char *data)
{
    vyrRT_api *rt = api();
    vyrScene *s = scene();
    vyrRT_settings reset{};
    rt->settings_set(kSettingImportReset, &reset);
    // A stale pending error would fail the parse.
    vyr_error_clear(s);
    // The sources have a fixed precedence: live link, then text in memory, then a file. With none
    // of them the import counts as a parse failure.
    if (m_options.live_link) {
        if (!m_linkReader)
            m_status = kNoLinkReader;
        else if (!m_linkReader->receive(nullptr, rt))
            m_status = kReceiveSceneFailed;
    } else if (data) {
        std::string error;
        if (!vyr_scene_parse_text(s, data, error))
            m_status = kParseFailure;
    } else if (file) {
        m_resultCode = rt->scene_import(file);
        // Set whatever the result, so that restoreOnError does not print the pending error a
        // second time.
        m_parseReported = true;
        if (m_resultCode != VYR_RT_SUCCESS && m_resultCode != VYR_RT_IMPORT_FILE)
            m_status = kParseFailure;
    } else {
        m_status = kParseFailure;
    }
    // Taken after a failure as well, so that restoreOnError can delete whatever the parse had
    // built.
    m_importedRoot = vyr_scene_hierarchy_take(s);
    const bool empty = !m_importedRoot || !m_importedRoot->first_item || !m_importedRoot->own_item;
    // A native file may hold no items and still succeed, so the later phases can meet a null
    // imported root.
    if (m_status == kOk && empty && !m_formatFlags[kFormatNative])
        m_status = kEmptyImport;
}

void KImportSession::restoreOnError()
{
    vyrScene *s = scene();
    if (const char *error = vyr_error_get(s); error && !m_parseReported)
        vyr_error("%s\n", error);
    vyr_extra_materials_clear(s);
    // The live hierarchy goes back first; the partial import is then deleted on its own.
    vyr_scene_hierarchy_put(s, m_sceneRoot);
    m_sceneRoot = s->root;
    vyr_group_delete(s, m_importedRoot);
    m_importedRoot = nullptr;
    restoreCameraBits();
    restoreRenderSettings();
}

void KImportSession::applyOptions()
{
    vyrRT_settings stored{};
    // Without a stored block, the options keep the values they had before the load.
    if (!api()->settings_get(kSettingImportBlock, &stored) || !stored.switches[kPresent])
        return;
    // The stored merge switches replace the defaults chosen from the format, whether or not the
    // file's other settings are wanted.
    m_options.merge_groups = stored.switches[kMergeGroups] != 0;
    m_options.merge_objects = stored.switches[kMergeObjects] != 0;
    if (m_formatFlags[kFormatNative]) {
        m_fileSettingA = words::get<int32_t>(stored, 4);
        m_fileSettingB = words::get<int32_t>(stored, 5);
        m_fileSetting2Value = stored.single;
        vyrRT_settings fps{};
        // The frame rate sits in word 6 of both records, and the other words of the new one stay
        // 0.
        words::put<float>(fps, 6, words::get<float>(stored, 6));
        api()->settings_set(kSettingFps, &fps);
    }
    if (m_options.use_file_settings || m_options.live_link) {
        m_options.adjust_environment = stored.switches[kAdjustEnvironment] != 0;
        m_options.adjust_camera_look_at = stored.switches[kAdjustCameraLookAt] != 0;
        m_options.up_vector = words::get<int32_t>(stored, 3);
        m_options.center_geometry = stored.switches[kCenterGeometry] != 0;
        m_options.snap_to_ground = stored.switches[kSnapToGround] != 0;
    }
}

void KImportSession::mergeParts()
{
    // Formats with this flag ignore the stored object switch. An "obj" file saved with merging off
    // is still merged unless parts are to stay separate.
    if (m_formatFlags[kFormatMergeParts])
        m_options.merge_objects = !m_options.separate_parts;
    if (!m_importedRoot)
        return;
    if (m_options.merge_groups || m_options.merge_objects) {
        vyr_mode_set(scene(), "Merging Parts");
        vyr_progress_set(scene(), "Merging Parts", 1.0);
        // The merge gets the imported root alone, so live parts are not merged with imported ones.
        vyr_scene_hierarchy_merge(scene(), m_importedRoot, m_options.merge_groups, m_options.merge_objects);
    }
}

void KImportSession::applyGeometryUnits()
{
    float value = meterScale();
    // These are the "obj", "stl", "wire" and "3ds" rows. With geometry_units at 0.01 an "stl" file
    // gets 0.01, while a "step" file keeps the scale read above.
    const bool unitless = m_formatFlags[8] || m_formatFlags[11] || m_formatFlags[3] || m_formatFlags[6];
    if (unitless && m_options.geometry_units > 0.f)
        value = m_options.geometry_units;
    vyrRT_settings record{};
    words::put<float>(record, 0, value);
    api()->settings_set(kSettingMeterScaleDirect, &record);
}

void KImportSession::restoreRoot()
{
    vyrScene *s = scene();
    vyr_scene_hierarchy_put(s, m_sceneRoot);
    // The root is read back from the scene, so the steps work on the hierarchy that is attached
    // now.
    m_sceneRoot = s->root;
    for (KImportStep *step : m_steps)
        step->apply(m_sceneRoot, m_importedRoot);
    // What the steps have not moved out goes away here, and pointers to it end with it.
    vyr_group_delete(s, m_importedRoot);
    m_importedRoot = nullptr;
}

void KImportSession::processGeometry()
{
    vyrScene *s = scene();
    vyr_mode_set(s, "Preparing Geometry");
    vyr_progress_set(s, "Preparing Geometry", 0.0);
    // An update changes live geometry in place, so rotating or centring it again would shift it.
    if (!m_options.update_mode)
        fitBounds();
    vyr_progress_set(s, "Preparing Geometry", 1.0);
    // Replaces the flags used for parsing during the geometry pass; run resets them to 0 at the
    // end.
    setBuildFlags(kBuildGeometry);
    vyr_mode_set(s, "Checking Geometry");
    for (vyrGroup_item *item : m_newItems)
        if (vyr_item_group(item))
            vyr_group_update_new_geometry(s, item);
    // The tracer builds its own acceleration from the hierarchy at the next
    // frame; finishing the import marks the scene changed.
    vyr_mode_set(s, "Processing Geometry");
    vyr_finalize_import(s, m_options.update_mode);
    setSceneScaleValue();
    if (m_options.restore_render_settings) {
        // Comes after the threshold was set and the import finalized, so the saved values have the
        // last word.
        restoreRenderSettings();
        if (vyrScene_options *so = vyr_scene_options(s))
            so->meter_scale = m_savedMeterScale;
    }
    if (m_fileSetting2Value > 0.f) {
        vyrRT_settings record{};
        // The record is read first and a single word replaced, which keeps its other values. As
        // setting 2 is among the restored ones, doing this after the restore lets the file's value
        // win.
        if (api()->settings_get(kSettingGainGamma, &record)) {
            words::put<float>(record, 1, m_fileSetting2Value);
            api()->settings_set(kSettingGainGamma, &record);
        }
    }
    for (KImportStep *step : m_steps)
        step->after();
}

void KImportSession::setSceneScaleValue()
{
    // Native files keep the threshold they have, and a requested restore puts back the saved one.
    if (m_formatFlags[kFormatNative] || m_options.restore_render_settings)
        return;
    vyrScene_options *so = vyr_scene_options(scene());
    if (!so)
        return;
    const float meter = meterScale();
    if (meter > 0.f) {
        // A meter scale of 0.01 gives a threshold of 0.001. Without a scale, a tenth of the
        // environment radius is used, so a radius of 50 gives 5.
        so->update_threshold = 0.1f * meter;
        return;
    }
    vyrRT_settings radius{};
    if (api()->settings_get(kSettingEnvironmentRadius, &radius))
        so->update_threshold = words::get<float>(radius, 0) / 10.f;
}

// -------------------------------------------------------------- placing

void KImportSession::fitBounds()
{
    m_meterScaleAfterImport = meterScale();
    double factor = 1.0;
    // With 0.01 in the scene and 0.001 after the import the factor is 10. If either scale is
    // unknown (0), the factor stays 1.
    if (m_savedMeterScale > 0.f && m_meterScaleAfterImport > 0.f && m_savedMeterScale != m_meterScaleAfterImport)
        factor = double(m_savedMeterScale) / double(m_meterScaleAfterImport);
    const vyrMatrix up = vyr_matrix_up_axis_rotation(m_options.up_vector);
    // The rotation comes first, because the box must be measured with y pointing up for the ground
    // and centre shifts to make sense.
    for (vyrGroup_item *item : m_newItems)
        transformItem(item, up);

    float min[3] = {kFar, kFar, kFar}, max[3] = {-kFar, -kFar, -kFar};
    bool grown = false;
    for (vyrGroup_item *item : m_newItems)
        if (vyrGroup *group = vyr_item_group(item))
            grown = accumulateBounds(group, min, max, vyrMatrix()) || grown;
    bool failed = false;
    // A minimum below -kFar cannot come from the starting values; a coordinate of minus infinity
    // is one way to get there.
    for (int i = 0; i < 3; ++i)
        failed = failed || std::isnan(min[i]) || std::isnan(max[i]) || min[i] < -kFar;
    if (failed) {
        // This box is centred on x and z and stands on y = 0, so neither shift moves the import.
        const float fixedMin[3] = {-3.f, 0.f, -3.f}, fixedMax[3] = {3.f, 4.f, 3.f};
        for (int i = 0; i < 3; ++i) {
            min[i] = fixedMin[i];
            max[i] = fixedMax[i];
        }
        grown = true;
        vyr_critical("Failed bounding box calculation. Using fixed size\n");
    }

    vyrMatrix placement;
    // An import without geometry (cameras alone) is not moved by a box that
    // never grew.
    if (grown && m_options.center_geometry)
        placement.translate(-(double(max[0]) + min[0]) * 0.5, 0.0, -(double(max[2]) + min[2]) * 0.5);
    if (grown && m_options.snap_to_ground)
        placement.translate(0.0, -double(min[1]), 0.0);
    placement.scale(factor);
    for (vyrGroup_item *item : m_newItems)
        transformItem(item, placement);
    // Keeps both transforms as one, rotation first, in the order the items received them.
    m_transform = up * placement;
}

// The library places a group by its input transform, then its local
// transform: appending M to the local transform moves the group by M in its
// parent.
void KImportSession::transformItem(vyrGroup_item *item, const vyrMatrix &m) const
{
    if (vyrGroup *group = vyr_item_group(item)) {
        group->local_transform = group->local_transform * m;
        if (!m_formatFlags[kFormatNative])
            group->texture_to_world = m;
    } else if (vyrCamera *camera = cameraOf(item)) {
        // Items that are neither groups nor cameras are left as they are.
        camera->transform = camera->transform * m;
    }
}

bool KImportSession::accumulateBounds(vyrGroup *group, float min[3], float max[3], const vyrMatrix &m) const
{
    // Transforms are composed from the inside out: the group's own placement first, then that of
    // its parents in m.
    const vyrMatrix g = vyr_group_in_parent(group) * m;
    bool added = false;
    for (vyrGroup_item *item = group->first_item; item; item = item->next) {
        // Skipping an item that is not placed also skips its whole subtree.
        if (!placed(item) || !item->ref)
            continue;
        if (vyrGroup *sub = vyr_item_group(item)) {
            added = accumulateBounds(sub, min, max, g) || added;
            continue;
        }
        vyrObject *object = objectOf(item);
        if (!object)
            continue;
        const vyrMatrix w = vyr_object_in_group(object) * g;
        vyrTrimesh mesh;
        if (meshOf(object, mesh)) {
            for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
                // Positions are packed as three floats per vertex, so vertex 2 starts at float 6.
                const float *p = mesh.positions + 3 * size_t(v);
                grow(min, max, w.transform_pos(vyrVector{p[0], p[1], p[2]}));
            }
            added = true;
            continue;
        }
        vyrVector low, high;
        if (object->bounding_box(low, high)) {
            // The box is placed by the object's own transform already.
            grow(min, max, g.transform_pos(low));
            grow(min, max, g.transform_pos(high));
            added = true;
        }
    }
    // Tells the caller whether the box holds real values or still its starting ones.
    return added;
}

bool KImportSession::importedBounds(float min[3], float max[3]) const
{
    bool added = false;
    // Unlike fitBounds this covers updated items too. The box is extended, not reset, so the
    // caller must supply starting values.
    for (const auto *items : {&m_newItems, &m_updatedItems})
        for (vyrGroup_item *item : *items)
            if (vyrGroup *group = vyr_item_group(item))
                added = accumulateBounds(group, min, max, vyrMatrix()) || added;
    return added;
}

// ------------------------------------------------------- animation time

void KImportSession::saveAnimationTime()
{
    vyrRT_render_options options;
    if (api() && api()->render_options_get(options))
        m_animationTime = options.animation_set_time;
    // With a time of 0 or less there is nothing to move, and restoreAnimationTime then does
    // nothing either.
    if (m_animationTime > 0.f) {
        api()->set_time(0.f);
        api()->sync();
    }
}

void KImportSession::restoreAnimationTime()
{
    if (m_animationTime > 0.f && api()) {
        // Pending work is synchronized before the time changes back, the reverse of the order used
        // when saving.
        api()->sync();
        api()->set_time(m_animationTime);
    }
}
