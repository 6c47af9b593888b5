/*
 * Collects facts about the scene from the engine and passes them, section by section, to a
 * KMetaDataWriter. Both entry points choose a writer and end in writeReport, which opens it, runs
 * the sections in a fixed order and calls finish only if none of them threw. The render flag
 * selects the source of the figures: the render options of a final image, or numbered settings of
 * the real-time view. Nesting in the report follows the C++ scopes of the section and group
 * objects, so where such an object is declared decides what lands inside it.
 */
#include "kscene/metadata/kmetadatareport.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <set>
#include <vector>

#include "kscene/engine/krtengine.h"
#include "kscene/engine/vyrbase64.h"
#include "kscene/metadata/kmetadatafactory.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/geometry/vyrscenequery.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/materials/vyrrt_parameter_access.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"

namespace metadata {

namespace {

// 180 / pi, the factor from radians to degrees.
constexpr double kDegrees = 57.29577951308232;
constexpr const char *kOptionsError = "Metadata: Error retrieving render options!\n";
constexpr const char *kMetaPrefix = "--MATMETA--";

// Hidden and deleted objects, and groups that are hidden, deleted or kept
// out of the scene, are not part of what the image shows.
constexpr uint32_t kSkippedObject = 0x4000 | 0x8000;
constexpr uint32_t kSkippedGroup = 0x800 | 0x4000 | 0x80000;
// The same bit value is part of kSkippedGroup, but this one is tested on a material's flags, never
// on a group's.
constexpr uint32_t kMultiMaterial = 0x800;
constexpr uint32_t kNamedCamera = 0x2;

namespace words = vyrRT_settings_words;

// The record is cleared before the call, so with a null api the typed helpers below, which ignore
// the result, still decode defined bytes. Callers that must tell a failure from a real zero have
// to check the returned bool.
bool readSetting(vyrRT_api *api, int32_t flag, vyrRT_settings &record)
{
    std::memset(&record, 0, sizeof record);
    return api && api->settings_get(flag, &record);
}

int settingInt(vyrRT_api *api, int32_t flag)
{
    vyrRT_settings r;
    readSetting(api, flag, r);
    return words::get<int32_t>(r, 0);
}

float settingFloat(vyrRT_api *api, int32_t flag)
{
    vyrRT_settings r;
    readSetting(api, flag, r);
    return words::get<float>(r, 0);
}

bool settingBool(vyrRT_api *api, int32_t flag)
{
    vyrRT_settings r;
    readSetting(api, flag, r);
    return words::getBool(r, 0);
}

double settingDouble(vyrRT_api *api, int32_t flag)
{
    vyrRT_settings r;
    readSetting(api, flag, r);
    return words::get<double>(r, 0);
}

// A duration's whole seconds, kept inside the int range.
int wholeSeconds(double seconds)
{
    // Written as a negation so that NaN also ends here; casting it to int would be undefined.
    // Negative times give 0 too.
    if (!(seconds > 0))
        return 0;
    // The limit is tested before the cast, which is undefined outside the int range. 59.9 gives
    // 59, and 3e9 gives 2147483647.
    return seconds >= 2147483647.0 ? 2147483647 : int(seconds);
}

// Names may be null, and building a std::string from a null pointer is undefined, so null becomes
// the empty string.
std::string textOf(const char *text) { return text ? text : ""; }

// The kind must be checked before the cast, because ref is only an object for these two kinds. The
// tree walks take null as the sign to try the item as a group.
vyrObject *objectOf(const vyrGroup_item *item)
{
    if (!item || (item->kind != VYR_ITEM_OBJECT && item->kind != VYR_ITEM_INSTANCE))
        return nullptr;
    return static_cast<vyrObject *>(item->ref);
}

// An object's own material wins; without one, the material of its instance source is used. Only
// one step is taken to the source, and the result can still be null, which callers must handle.
vyrMaterial *materialOf(vyrObject *object)
{
    if (!object)
        return nullptr;
    if (object->material)
        return object->material;
    vyrObject *source = object->instance_source();
    return source && source != object ? source->material : nullptr;
}

// A hidden object (the mesh that visible instances place) is no part.
bool visibleObject(const vyrGroup_item *item, const vyrObject *object)
{
    // Both levels must agree: the item has to carry its own visible flag, and the object must have
    // neither of the skipped bits.
    return object && (item->own_flags & VYR_ITEM_OWN_VISIBLE) && !(object->flags & kSkippedObject);
}

// Walks the tree depth first and appends each material at its first appearance. The set only
// answers whether a material was seen, while the vector keeps the order that later numbers the
// sections: parts using A, B, A give A, B. Unlike the hierarchy walk, this one also goes through
// every object of a body group.
void collectMaterials(vyrGroup *group, std::vector<vyrMaterial *> &order, std::set<vyrMaterial *> &seen)
{
    for (vyrGroup_item *item = group ? group->first_item : nullptr; item; item = item->next) {
        if (vyrObject *object = objectOf(item)) {
            vyrMaterial *material = visibleObject(item, object) ? materialOf(object) : nullptr;
            if (material && seen.insert(material).second)
                order.push_back(material);
        } else if (vyrGroup *child = vyr_item_group(item)) {
            if (!(child->flags & kSkippedGroup))
                collectMaterials(child, order, seen);
        }
    }
}

// The order of the tests matters: a lens shader with "panorama" in its name decides before the
// orthographic flag is looked at. The camera may be null, in which case the record alone decides.
std::string cameraType(const vyrCamera *camera, const vyrRT_camera &record)
{
    if (camera && camera->lens_shader && camera->lens_shader->definition &&
        textOf(camera->lens_shader->definition->name).find("panorama") != std::string::npos)
        return "Panorama Camera";
    if (record.orthographic)
        return "Orthographic Camera";
    const float *e = record.fov_extent;
    // The comparison is exact. Extents 1, 1, 1, 1 are a perspective camera, while 1, 1, 0.8, 1.2
    // are a shift camera.
    return e[0] == e[1] && e[1] == e[2] && e[2] == e[3] ? "Perspective Camera" : "Shift Camera";
}

} // namespace

bool MetadataReport::renderOptions(vyrRT_render_options &options) const
{
    vyrRT_api *api = m_engine.api();
    return api && api->render_options_get(options);
}

// Keeps what follows the last forward slash, so "/work/car.scn" gives "car.scn". A name without a
// slash is returned whole.
std::string MetadataReport::sceneName() const
{
    const std::string file = m_engine.sceneFile();
    const size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The section is opened before anything is read. If the read fails, the section stays without
// entries, an error is logged and the report goes on with the next section.
void MetadataReport::writeGeneralSection(bool render)
{
    const KMetaDataSection section(m_writer, "General");
    if (render) {
        vyrRT_render_options options;
        if (!renderOptions(options)) {
            vyr_critical("%s", kOptionsError);
            return;
        }
        m_writer.writeString("SceneName", sceneName());
        m_writer.writeString("OutputType", options.animation_rendering ? "Animation" : "Still Image");
        // Declared after the plain entries so that those stay directly in General; width and
        // height then fall into the nested section.
        const KMetaDataSection resolution(m_writer, "Resolution");
        m_writer.writeInt("Width", options.width);
        m_writer.writeInt("Height", options.height);
        return;
    }
    vyrRT_settings record;
    if (!readSetting(m_engine.api(), 1, record)) {
        vyr_critical("%s", kOptionsError);
        return;
    }
    m_writer.writeString("SceneName", sceneName());
    const KMetaDataSection resolution(m_writer, "Resolution");
    // One record holds both sizes, the width in word 0 and the height in word 1.
    m_writer.writeInt("Width", words::get<int32_t>(record, 0));
    m_writer.writeInt("Height", words::get<int32_t>(record, 1));
}

// There are three shapes of output: time and samples reached for the real-time view, the limit set
// for a final image from the real-time renderer, and the full list of quality options otherwise.
void MetadataReport::writeRenderQualitySection(bool render)
{
    const KMetaDataSection section(m_writer, "RenderQuality");
    vyrRT_api *api = m_engine.api();
    if (!render) {
        m_writer.writeTime("RenderTime", wholeSeconds(settingDouble(api, 61)));
        m_writer.writeInt("Samples", settingInt(api, 48));
        return;
    }
    vyrRT_render_options options;
    if (!renderOptions(options)) {
        vyr_critical("%s", kOptionsError);
        return;
    }
    if (options.use_realtime_renderer) {
        // A sample limit takes precedence over a time limit. When neither is above zero, the
        // section gets no entries.
        if (options.max_samples > 0) {
            m_writer.writeString("RenderType", "Max Samples");
            m_writer.writeInt("Samples", options.max_samples);
        } else if (options.max_render_time > 0) {
            m_writer.writeString("RenderType", "Max Time");
            m_writer.writeTime("Time", wholeSeconds(options.max_render_time));
        }
        return;
    }
    m_writer.writeString("RenderType", "Custom");
    m_writer.writeInt("Samples", options.samples);
    m_writer.writeInt("RayBounces", options.ray_bounces);
    m_writer.writeInt("AntiAliasing", options.anti_aliasing_level);
    m_writer.writeFloat("Shadow", options.shadow_quality);
    m_writer.writeFloat("GlobalIllumination", options.gi_quality);
    m_writer.writeFloat("PixelBlur", options.filter_size);
    m_writer.writeFloat("DOF", options.dof_quality);
    m_writer.writeFloat("Caustics", options.caustics_quality);
    m_writer.writeBool("SharpShadows", options.sharp_shadows);
    m_writer.writeBool("SharperTextureFiltering", options.sharper_texture_filtering);
    // The option is stored as a negative, so it is inverted here to report whether the cache is
    // on.
    m_writer.writeBool("GlobalIlluminationCache", !options.no_gi_cache);
}

void MetadataReport::writeLightingSection()
{
    const KMetaDataSection section(m_writer, "LightingSettings");
    vyrRT_api *api = m_engine.api();
    m_writer.writeInt("RayBounces", settingInt(api, 3));
    m_writer.writeFloat("ShadowQuality", settingFloat(api, 21));
    m_writer.writeBool("SelfShadows", settingBool(api, 22));
    m_writer.writeBool("GlobalIllumination", settingBool(api, 23));
    m_writer.writeBool("GroundIllumination", settingBool(api, 25));
    m_writer.writeBool("Caustics", settingBool(api, 42));
    m_writer.writeInt("GlobalIlluminationBounces", settingInt(api, 44));
    static const char *const kEngines[] = {"Product Mode", "Interior Mode", "New Product Mode (experimental)"};
    const int mode = settingInt(api, 78);
    // The bounds match the three entries of kEngines. A mode outside 0..2 leaves the entry out
    // instead of reading past the array.
    if (mode >= 0 && mode < 3)
        m_writer.writeString("RenderEngine", kEngines[mode]);
}

// Expects a direction of unit length. Example: position (0, 0, 5), direction (0, 0, -1) and target
// at the origin give distance 5, inclination 0, azimuth -90 and a look-at point at the origin.
MetadataReport::CameraSummary MetadataReport::summarize(const vyrVector &p, const vyrVector &d, const vyrVector &t,
                                                        bool panorama)
{
    CameraSummary s;
    const vyrVector v{p.x - t.x, p.y - t.y, p.z - t.z};
    const double lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    s.distance = float(std::sqrt(lengthSquared));
    // The distance is measured along the view direction, not straight to the target. With the
    // target of the example moved to (3, 0, 0), the straight length is about 5.83 but the distance
    // stays 5. It turns negative for a target behind the camera. If position and target nearly
    // coincide, the tiny straight length is kept.
    if (lengthSquared > 1e-10)
        s.distance = float(-(v.x * d.x + v.y * d.y + v.z * d.z));
    // asin is defined only from -1 to 1, so a vertical direction, or one that rounding pushed past
    // the end, takes a fixed value just short of 90 degrees. Looking down is positive: d.y = -0.5
    // gives 30, and d.y = -1 gives 89.99.
    if (panorama)
        s.inclination = 0.f;
    else if (std::fabs(d.y) < 1)
        s.inclination = float(std::asin(-d.y) * kDegrees);
    else
        s.inclination = d.y < 0 ? 89.99f : -89.99f;
    // A vertical view has no heading in the x-z plane, so y then stands in for z. Adding 180 moves
    // the result of atan2 to 0..360, and the steps below bring it back to -180..180: 270 becomes
    // -90.
    double azimuth = (std::fabs(d.z) > 1e-10 || std::fabs(d.x) > 1e-10) ? std::atan2(-d.z, -d.x) * kDegrees + 180
                                                                        : std::atan2(-d.y, -d.x) * kDegrees + 180;
    if (azimuth < -180)
        azimuth += 360;
    else if (azimuth > 180)
        azimuth -= 360;
    s.azimuth = float(azimuth);
    const double distance = double(s.distance);
    // This point lies on the view axis, so it equals the target only if the camera looks straight
    // at it.
    s.lookAt = vyrVector{p.x + distance * d.x, p.y + distance * d.y, p.z + distance * d.z};
    return s;
}

void MetadataReport::writeCameraSection()
{
    const KMetaDataSection section(m_writer, "Camera");
    vyrRT_api *api = m_engine.api();
    vyrScene *scene = m_engine.scene();
    vyrCamera *camera = scene ? vyr_camera_get(scene) : nullptr;
    vyrRT_camera record;
    record.id = 0xFFFFFFFFu;
    // Without an active camera the section has no entries, and the rest of the report is still
    // written.
    if (!api || !api->camera_get_active(&record))
        return;
    // The current camera may be the engine's working copy, which carries the
    // flags of the camera it was made from: the name is that of the first
    // camera marked as the user's from the one it was made from.
    const vyrCamera *from = camera;
    // A source_id of 0xFFFFFFFF means there is no source to look up. The search then does not run,
    // and from stays the current camera, as it does when no other camera has that id.
    if (camera && camera->source_id != 0xFFFFFFFFu)
        for (const vyrCamera *c : vyr_camera_list(scene))
            if (c != camera && c->id == camera->source_id) {
                from = c;
                break;
            }
    // The search starts at from itself and follows next. If no camera in that chain has the flag,
    // no name is written.
    for (const vyrCamera *c = from; c; c = c->next)
        if (c->flags & kNamedCamera) {
            m_writer.writeString("Name", textOf(c->name));
            break;
        }
    const std::string type = cameraType(camera, record);
    const vyrVector p{record.position[0], record.position[1], record.position[2]};
    const vyrVector d{record.direction[0], record.direction[1], record.direction[2]};
    const vyrVector t{record.pivot[0], record.pivot[1], record.pivot[2]};
    const CameraSummary s = summarize(p, d, t, type == "Panorama Camera");
    m_writer.writeString("Type", type);
    m_writer.writeFloat("Inclination", s.inclination);
    m_writer.writeFloat("Azimuth", s.azimuth);
    m_writer.writeFloat("Distance", s.distance);
    m_writer.writeVector3("LookAt", s.lookAt);
}

void MetadataReport::writeModuleSections() { m_engine.writeModulesMetadata(m_writer); }

// The entries travel as text in the attributes of the material's edit record: a fixed prefix, then
// base64 of a string map. A missing api, material or record, or text without the prefix, gives an
// empty map.
std::map<std::string, std::string> MetadataReport::materialMetadata(const vyrMaterial *material) const
{
    std::map<std::string, std::string> entries;
    vyrRT_api *api = m_engine.api();
    if (!api || !material)
        return entries;
    vyrShader_edit *edit = api->material_edit_get(material->id);
    if (!edit)
        return entries;
    // Frees the edit record on every way out, including an exception while decoding. It is set up
    // only after the null check, and before view, so that view is destroyed while the record still
    // exists.
    struct Release {
        vyrRT_api *api;
        vyrShader_edit *edit;
        ~Release() { api->material_edit_free(edit); }
    } release{api, edit};
    const vyrShader_edit_view view(edit);
    const char *text = view.edit() ? view.edit()->attributes : nullptr;
    const size_t prefix = std::strlen(kMetaPrefix);
    if (!text || std::strncmp(text, kMetaPrefix, prefix) != 0)
        return entries;
    const std::string block = vyr_base64_decode(text + prefix);
    // Keys that begin with two underscores are dropped, so "__pos" goes while "_pos" stays.
    for (auto &entry : vyr_string_map_read(block.data(), block.size()))
        if (!(entry.first.size() > 1 && entry.first.compare(0, 2, "__") == 0))
            entries.insert(std::move(entry));
    return entries;
}

// For a multi-material, the name of its active sibling is written first; if none is found, nothing
// is written, not even the metadata. The metadata itself is read from the material passed in.
// Entries come out sorted by key, as the map holds them.
void MetadataReport::writeMaterialDetails(vyrMaterial *material)
{
    if (material->flags & kMultiMaterial) {
        vyrMaterial *active = vyr_material_sibling_find(m_engine.scene(), material);
        if (!active)
            return;
        m_writer.writeString("Submaterial", textOf(active->name));
    }
    for (const auto &[key, value] : materialMetadata(material))
        m_writer.writeString(key, value);
}

// Goes over the tree twice: once to write the nested parts, and once to list each visible material
// a single time. Without a scene the root is null and both sections stay empty.
void MetadataReport::writeHierarchySection()
{
    vyrGroup *root = m_engine.scene() ? vyr_scene_hierarchy_get(m_engine.scene()) : nullptr;
    // A part without a material gets an explicit error entry, so the gap shows in the report.
    auto writePartMaterial = [this](vyrMaterial *material) {
        if (!material) {
            const KMetaDataGroup group(m_writer, "Material", "Error - Unknown Material!");
            return;
        }
        const KMetaDataGroup group(m_writer, "Material", textOf(material->name));
        writeMaterialDetails(material);
    };
    // A std::function, because the lambda has to call itself by name for nested groups.
    std::function<void(vyrGroup *)> walk = [&](vyrGroup *group) {
        for (vyrGroup_item *item = group ? group->first_item : nullptr; item; item = item->next) {
            if (vyrObject *object = objectOf(item)) {
                if (!visibleObject(item, object))
                    continue;
                const KMetaDataGroup part(m_writer, "Part", textOf(object->name));
                writePartMaterial(materialOf(object));
                continue;
            }
            vyrGroup *child = vyr_item_group(item);
            if (!child || (child->flags & kSkippedGroup))
                continue;
            // A body counts as one part and is not walked further. The first object directly in it
            // supplies the material; a body with no such object yields a part without a material
            // entry.
            if (child->flags & VYR_GROUP_BODY) {
                const KMetaDataGroup part(m_writer, "Part", textOf(child->name));
                for (vyrGroup_item *inner = child->first_item; inner; inner = inner->next)
                    if (vyrObject *first = objectOf(inner)) {
                        writePartMaterial(materialOf(first));
                        break;
                    }
                continue;
            }
            // The group object stays alive during the recursive call, which places the children
            // inside it.
            const KMetaDataGroup sub(m_writer, (child->flags & VYR_GROUP_MODEL_SET) ? "ModelSet" : "Group",
                                     textOf(child->name));
            walk(child);
        }
    };
    {
        // The enclosing block closes the hierarchy before the materials section opens, making the
        // two siblings.
        const KMetaDataGroup hierarchy(m_writer, "Hierarchy", "Hierarchy");
        walk(root);
    }
    const KMetaDataSection materials(m_writer, "Materials");
    std::vector<vyrMaterial *> order;
    std::set<vyrMaterial *> seen;
    collectMaterials(root, order, seen);
    int n = 0;
    for (vyrMaterial *material : order) {
        // Numbers start at 0 and follow the order of first appearance in the tree, so a section's
        // number can change when the tree does.
        const KMetaDataSection section(m_writer, "Material_" + std::to_string(n++));
        m_writer.writeString("Name", textOf(material->name));
        writeMaterialDetails(material);
    }
}

namespace {

// Turns every outcome into one bool. An exception from a section is logged and stops here, and
// finish is skipped, so a partly written report is never completed.
bool writeReport(KMetaDataWriter &writer, const std::string &path, KRTEngine &engine, bool render)
{
    if (!writer.open(path))
        return false;
    try {
        MetadataReport report(engine, writer);
        report.writeGeneralSection(render);
        report.writeRenderQualitySection(render);
        report.writeLightingSection();
        report.writeCameraSection();
        report.writeModuleSections();
        report.writeHierarchySection();
    } catch (const std::exception &e) {
        vyr_critical("Metadata: %s\n", e.what());
        return false;
    } catch (...) {
        vyr_critical("Metadata: the report could not be written\n");
        return false;
    }
    return writer.finish();
}

} // namespace

// A kind without a writer gives false before the path is touched.
bool writeScreenshotMetadata(const std::string &path, int kind, KRTEngine &engine)
{
    const std::unique_ptr<KMetaDataWriter> writer = createMetadataWriter(kind);
    return writer && writeReport(*writer, path, engine, false);
}

bool writeRenderMetadata(const std::string &path, KRTEngine &engine)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    // The comparison is case-sensitive: "a.xmp" picks the XMP writer, but "a.XMP" the text writer.
    // For a path ending in a dot, dot + 1 equals the length, which compare accepts.
    const std::unique_ptr<KMetaDataWriter> writer = createMetadataWriter(path.compare(dot + 1, std::string::npos, "xmp") == 0 ? 0 : 1);
    return writer && writeReport(*writer, path, engine, true);
}

} // namespace metadata
