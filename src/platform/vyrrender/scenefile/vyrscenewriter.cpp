/*
 * Walks a scene's group hierarchy and sends it to a vyrScene_api writer as nested begin and end
 * calls. The free functions turn parameter slots into values and put out shader definitions ahead
 * of their users, with the writer's shader map telling which shaders already have an id.
 * vyrRT_scene_writer then makes several passes over the same tree: collect_references must come
 * first, because the progress total and the sets of placed geometry and pivots steer the later
 * ones. Hidden geometry that instances place goes out next, inline or into a separate geometry
 * file, and write_group finally writes what remains. Sets of written materials and items keep the
 * passes from repeating each other.
 */
#include "vyrrender/scenefile/vyrscenewriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "vyrrender/scenefile/vyrsceneapifile.h"
#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/scene/vyrmaterialflags.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrrender/scene/vyrscenesettings.h"
#include "vyrrender/scenefile/vyrscenetext.h"
#include "vyrrender/core/vyrtempfile.h"
#include "vyrrender/scenefile/vyrtexturenames.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"

namespace {

// Stands for "no id": write_id leaves such an id out, and animationPivot returns it when there is
// no target.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The writing passes skip a group with this bit together with everything below it.
constexpr uint32_t kGroupNotSaved = 0x800;
constexpr uint32_t kObjectDeleted = 0x8000;
using ShaderSet = std::unordered_set<const vyrShader *>;

// Copies the bytes out instead of casting the pointer, so a slot needs no particular alignment; T
// must be trivially copyable.
template <typename T>
T read(const void *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool isShaderType(int32_t type)
{
    return type == VYR_TYPE_SHADER || vyr_type_is_link(type);
}

// True when the slot holds a vyrArray_value instead of the element itself; slotShaders and
// slotValue choose how to read the slot by this.
bool isMany(int32_t type)
{
    return vyr_type_is_array(type) || vyr_type_is_shader_list(type);
}

// Every shader a slot refers to.
void slotShaders(int32_t type, const void *slot, std::vector<const vyrShader *> &out)
{
    // The base type is compared, so arrays and lists of shaders pass as well as a single one.
    if (vyr_type_base(type) != VYR_TYPE_SHADER)
        return;
    if (!isMany(type)) {
        if (auto *shader = read<const vyrShader *>(slot))
            out.push_back(shader);
        return;
    }
    // Null data ends the loop before the count matters, and null entries are skipped, so the
    // result holds no null pointers.
    const auto array = read<vyrArray_value>(slot);
    for (uint32_t i = 0; array.data && i < array.count; ++i)
        if (auto *shader = static_cast<vyrShader **>(array.data)[i])
            out.push_back(shader);
}

// Returns 0 for a shader that has not been written yet, so 0 can never serve as a real shader id.
uint32_t knownId(vyrScene_api *writer, const vyrShader *shader)
{
    auto &ids = writer->shader_map().ids;
    auto it = ids.find(shader);
    return it == ids.end() ? 0 : it->second;
}

// The value of a slot in the form param takes; false when there is nothing
// to write (no text, no shader, an empty array, a shader not written).
bool slotValue(vyrScene_api *writer, int32_t type, const void *slot, vyrScene_value &out)
{
    // Callers reuse one value for many parameters; without this reset the bytes and texts of the
    // previous one would stay in front.
    out = vyrScene_value();
    out.type = type;
    const vyrType_info *info = vyr_type_info(vyr_type_base(type));
    if (!info || !slot)
        return false;
    // Appends one element to either texts or bytes. It fails only for a shader without an id, and
    // the caller then drops the whole value.
    auto element = [&](const void *p) {
        if (info->component == vyrComponent::TEXT) {
            // A null text inside an array becomes an empty one, so the later texts keep their
            // positions and the count still fits.
            const char *text = read<const char *>(p);
            out.texts.push_back(text ? text : "");
            return true;
        }
        if (info->component == vyrComponent::SHADER) {
            // A shader pointer is stored as its 32-bit id, so the shader must have been put out
            // before its value is taken.
            const uint32_t id = knownId(writer, read<const vyrShader *>(p));
            const auto *bytes = reinterpret_cast<const unsigned char *>(&id);
            out.bytes.insert(out.bytes.end(), bytes, bytes + sizeof id);
            return id != 0;
        }
        const auto *bytes = static_cast<const unsigned char *>(p);
        out.bytes.insert(out.bytes.end(), bytes, bytes + info->size);
        return true;
    };
    if (!isMany(type)) {
        // A single null text means there is nothing to write, unlike a null text within an array.
        if (info->component == vyrComponent::TEXT && !read<const char *>(slot))
            return false;
        return element(slot);
    }
    const auto array = read<vyrArray_value>(slot);
    if (!array.data || array.count == 0)
        return false;
    const auto *p = static_cast<const unsigned char *>(array.data);
    // One shader without an id discards the whole array: ids 3, 0, 5 write nothing rather than a
    // list with a gap.
    for (uint32_t i = 0; i < array.count; ++i)
        if (!element(p + size_t(info->size) * i))
            return false;
    out.count = array.count;
    return true;
}

// Sends a value filled by slotValue either whole through param or item by item. Shader lists take
// the item form even when `list` is false.
void writeValue(vyrScene_api *writer, const char *key, vyrScene_value &value, bool list)
{
    if (!list && !vyr_type_is_shader_list(value.type)) {
        writer->param(key, value.type, value.raw());
        return;
    }
    writer->list_begin(key);
    const int32_t base = vyr_type_base(value.type);
    // Shader items go out under the link type, since the value holds ids and not pointers.
    const int32_t itemType = base == VYR_TYPE_SHADER ? int32_t(VYR_TYPE_LINK) : base;
    // Must equal the bytes slotValue appended for each element, because items are found by offset:
    // with 12-byte elements, item 2 starts at byte 24.
    const size_t size = vyr_scene_value_element_size(base);
    for (uint32_t i = 0; i < value.count; ++i) {
        if (base == VYR_TYPE_STRING)
            writer->list_item(itemType, value.texts[i].c_str());
        else
            writer->list_item(itemType, value.bytes.data() + size * i);
    }
    writer->list_end();
}

// Writes a shader after everything it refers to and returns its id, or 0 if it cannot be written.
// `active` holds the shaders on the current path and breaks cycles: if A links to B and B back to
// A, the inner visit to A returns 0, B is written without that link, and A then links to B.
uint32_t output(vyrScene_api *writer, const vyrShader *shader, ShaderSet &active)
{
    if (!shader)
        return 0;
    if (const uint32_t id = knownId(writer, shader))
        return id;
    const vyrShader_definition *def = vyr_shader_definition(shader);
    // A failed insert means the shader is still being written further up the call chain.
    if (!def || !active.insert(shader).second)
        return 0;
    std::vector<const vyrShader *> links;
    for (int32_t i = 0; i < def->parameter_count; ++i) {
        slotShaders(def->parameters[i].type, vyr_shader_parameter_slot(shader, i), links);
        // A sub-shader can also hang on a parameter that is no shader itself, so it is collected
        // apart from the slot. A shader collected twice is written once, since the second visit
        // finds its id.
        if (vyrShader *sub = vyr_shader_parameter_get_subshader(shader, i))
            links.push_back(sub);
    }
    // Done before shader_begin, so that definitions do not land inside one another and slotValue
    // finds the ids it needs.
    for (const vyrShader *link : links)
        output(writer, link, active);
    const uint32_t id = writer->shader_begin(def->name);
    vyrScene_value value;
    for (int32_t i = 0; i < def->parameter_count; ++i) {
        const vyrShader_parameter_def &p = def->parameters[i];
        if (!slotValue(writer, p.type, vyr_shader_parameter_slot(shader, i), value))
            continue;
        // A single text whose help contains "-file-" is taken as a texture name and replaced by
        // its mapped form for writing.
        if (p.type == VYR_TYPE_STRING && p.help && std::strstr(p.help, "-file-") && value.texts.size() == 1)
            value.texts[0] = std::string(vyr_texture_name_mapped(value.texts[0].c_str(), VYR_TEXTURE_NAMES_WRITE));
        writeValue(writer, p.name, value, false);
    }
    // Sub-shaders on parameters of other types become separate links; for shader and link types
    // the slot's value above already names the shader.
    for (int32_t i = 0; i < def->parameter_count; ++i) {
        const uint32_t sub = knownId(writer, vyr_shader_parameter_get_subshader(shader, i));
        if (sub && !isShaderType(def->parameters[i].type))
            writer->shader_link(def->parameters[i].name, sub);
    }
    if (shader->attributes)
        writer->attribute("attributes", shader->attributes);
    writer->shader_end();
    // The id is recorded only once the block is closed. Until then knownId gives 0, which is why
    // cycles need `active`.
    writer->shader_map().ids[shader] = id;
    active.erase(shader);
    return id;
}

// Definitions a parameter needs, written inside a nested block.
void outputNested(vyrScene_api *writer, const std::vector<const vyrShader *> &shaders)
{
    // The block is opened at the first shader that still lacks an id, so nothing is written when
    // all are known. A shader put out as a dependency of an earlier one is skipped here too.
    bool open = false;
    ShaderSet active;
    for (const vyrShader *shader : shaders) {
        if (knownId(writer, shader))
            continue;
        if (!open)
            writer->nested_begin();
        open = true;
        output(writer, shader, active);
    }
    if (open)
        writer->nested_end();
}

// Each entry's shader definitions go out before its value, because slotValue refuses a shader
// without an id. An entry without a writable value is left out silently.
void writeParams(vyrScene_api *writer, const vyrParam_list &params)
{
    vyrScene_value value;
    for (const vyrParam_list::Entry &entry : params) {
        std::vector<const vyrShader *> shaders;
        slotShaders(entry.type, entry.slot, shaders);
        outputNested(writer, shaders);
        if (slotValue(writer, entry.type, entry.slot, value))
            writeValue(writer, entry.key.c_str(), value, entry.list);
    }
}

// Whether writeParams would write anything: an empty array, for one,
// writes nothing, and a block left empty by it would not read back.
bool writesAny(vyrScene_api *writer, const vyrParam_list &params)
{
    vyrScene_value value;
    // Follows the same steps as writeParams without calling the writer to output anything; a
    // change to what one of them writes must be made in both.
    for (const vyrParam_list::Entry &entry : params) {
        std::vector<const vyrShader *> shaders;
        slotShaders(entry.type, entry.slot, shaders);
        for (const vyrShader *shader : shaders)
            if (!knownId(writer, shader))
                return true; // written nested
        if (slotValue(writer, entry.type, entry.slot, value))
            return true;
    }
    return false;
}

// Lets walked accept a group in a scene set save that it would otherwise leave out.
constexpr uint32_t kGroupFlattenInSceneSet = 0x800000;
constexpr uint32_t kGroupCentered = 0x40000;
// Masked out of the flags a group block writes.
constexpr uint32_t kGroupNotWrittenFlag = 0x2000;
constexpr uint32_t kObjectNotGeometry = 0x40000;
constexpr uint32_t kCameraNotSaved = 0x4;
// Set on the scene's own camera object as well as in the written flags.
constexpr uint32_t kCameraWritten = 0x100;
constexpr uint32_t kCameraCurrent = 0x1;
// Counts only together with kCameraCurrent on the same camera, see chosen_camera_listed; it is
// cleared from the flags of "last_active".
constexpr uint32_t kCameraChosen = 0x2;
constexpr char kActiveCamera[] = "active";
constexpr char kLastActiveCamera[] = "last_active";
constexpr uint32_t kInstanceProgressStep = 32;
// Chunks above this size, in the units of chunk->size, report progress before they are written.
constexpr uint32_t kLargeChunk = 65535;
constexpr char kIgnoreGroup[] = "Ignore me for rendering";
// Tested on an instance's object and on its outermost group; instance_written leaves the instance
// out only if both have it.
constexpr uint32_t kPivotOnly = 0x4000;
constexpr uint32_t kCameraOwnEnvironment = 0x10;
constexpr uint32_t kObjectNurbs = 0x40;
constexpr char kSourceFile[] = "source file";
constexpr char kOriginalMaterialName[] = "original_material_name";

const char *orEmpty(const char *text)
{
    return text ? text : "";
}

bool hasName(const char *name, const char *wanted)
{
    return name && std::strcmp(name, wanted) == 0;
}

// Returns the first match as a pointer into the group's own attribute, valid only while the
// attributes stay unchanged; null when there is none.
const char *attributeValue(const vyrGroup &group, const char *name)
{
    for (const vyrAttribute &a : group.attributes)
        if (a.name == name)
            return a.value.c_str();
    return nullptr;
}

// The group item an animation refers to ("target"), or kNone.
uint32_t animationPivot(const vyrGroup_item *item)
{
    const auto *animation = static_cast<const vyrAnimation *>(item->ref);
    const vyrParam_list::Entry *e = animation ? animation->parameters.find("target") : nullptr;
    // The integer's bits are read as unsigned, so a stored -1 equals kNone and counts as no
    // target.
    return e && e->type == VYR_TYPE_INT && e->slot ? read<uint32_t>(e->slot) : kNone;
}

// The outermost group below the root that holds the item (the root for
// an item of its own).
const vyrGroup *topGroup(const vyrGroup_item *item)
{
    const vyrGroup *top = item->parent;
    // Stops at the group whose parent has no parent. For root > A > B > item it starts at B, moves
    // to A, and stays there because A's parent is the root.
    while (top && top->parent && top->parent->parent)
        top = top->parent;
    return top;
}

bool isModelSet(const vyrGroup &group)
{
    return (group.flags & VYR_GROUP_MODEL_SET) != 0;
}

// Visibility belongs to the item in the tree, not to the object it refers to.
bool isVisible(const vyrGroup_item *item)
{
    return (item->own_flags & VYR_ITEM_OWN_VISIBLE) != 0;
}

// Valid only for items whose ref is an object. The name may be null, which report_progress
// accepts.
const char *objectName(const vyrGroup_item *item)
{
    const auto *object = static_cast<const vyrObject *>(item->ref);
    return object ? object->name : nullptr;
}

// The attributes a scene set save leaves out with the model set itself.
bool modelSetAttribute(const std::string &name)
{
    return name == "model set" || name == "model set camera";
}

// Items of one kind anywhere below the group; groups with flag 0x800, and
// with `contents` groups without contents, are left out.
template <typename Write>
void eachItemOfKind(const vyrGroup *group, int32_t kind, bool contents, Write write)
{
    // Tested at every level, so one excluded group hides its whole subtree.
    if ((group->flags & kGroupNotSaved) || (contents && !group->has_contents))
        return;
    for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
        // An item that yields a group is descended into and is not itself passed to `write`.
        if (const vyrGroup *sub = vyr_item_group(item))
            eachItemOfKind(sub, kind, contents, write);
        else if (item->kind == kind)
            write(item);
    }
}

void writeSettings(vyrScene_api *w, vyrScene *scene)
{
    const vyrScene_settings &s = *vyr_scene_settings(scene);
    if (const std::vector<uint8_t> *icon = vyr_icon_get(scene))
        w->data(icon->data(), icon->size());
    if (s.has_flags)
        w->set_flags(s.flags);
    if (s.has_version)
        w->set_version(s.version);
    for (const vyrScene_section &section : s.sections) {
        w->load_begin(section.name.c_str());
        writeParams(w, section.params);
        w->load_end();
    }
    // The image block also opens for outputs alone. Without either, it is left out instead of
    // being written empty.
    if (!s.outputs.empty() || writesAny(w, s.image)) {
        w->image_begin();
        writeParams(w, s.image);
        for (const vyrOutput &o : s.outputs) {
            w->output_begin(o.file.c_str(), o.driver.c_str(), o.format.c_str());
            writeParams(w, o.params);
            w->output_end();
        }
        w->image_end();
    }
    if (writesAny(w, s.options)) {
        w->options_begin();
        writeParams(w, s.options);
        w->options_end();
    }
}

} // namespace

vyrRT_scene_writer::vyrRT_scene_writer(vyrScene *scene, vyrScene_api *writer, const vyrScene_write_options &options)
    : m_scene(scene), m_w(writer), m_options(options)
{
    {
        // The lock covers the walk over the placements and is released before the project
        // materials are fetched.
        std::lock_guard<std::mutex> lock(scene->state->registryMutex);
        for (const vyrPlacement *placement : scene->model->placements)
            if (placement->material)
                m_placed.insert(placement->material);
    }
    for (const vyrMaterial *material : vyr_in_project_materials(scene))
        m_materials.push_back(material);
}

// Must precede the hierarchy so that material references in objects point back to something
// already written. Materials in m_placed wait for write_placement.
void vyrRT_scene_writer::write_project_materials()
{
    for (const vyrMaterial *material : m_materials)
        if (!m_placed.count(material) && accept_material(material))
            write_material(material, false);
}

// Runs the passes in their required order. Returns false when an opened geometry file could not be
// completed; if it cannot be opened at all, the geometry goes inline and the result is true.
bool vyrRT_scene_writer::write_geometry_file()
{
    // Fills m_geometry_ids, m_pivot_ids and m_total, on which every later pass depends.
    collect_references(m_scene->root);
    if (m_options.render_job) {
        write_cameras(m_scene->root);
        if (!m_options.old_format)
            write_chunks(m_scene->root);
        m_w->group_begin(kIgnoreGroup, 1);
        m_w->group_end();
    }
    bool written = true;
    if (m_options.geometry_file.empty()) {
        // With `true` the objects report progress through the main writer.
        write_children(m_scene->root, true);
    } else if (vyrTemp_file file(m_options.geometry_file, "wb+"); !file.is_open()) {
        vyr_critical("Cannot open \"%s\" (no geometry file created)\n", m_options.geometry_file.c_str());
        write_children(m_scene->root, true);
    } else {
        // The hidden objects that instances place, behind an include line.
        vyrScene_api_file geometry(file.file());
        // The geometry writer is handed the main writer's shader map, so that both outputs agree
        // on which shaders have ids.
        vyr_begin_shared_shader_output(&geometry, &m_w->shader_map());
        vyrScene_api *main = m_w;
        // All write functions go through m_w, so swapping it redirects them to the geometry file.
        // It must be restored before the include line and the hierarchy are written.
        m_w = &geometry;
        write_children(m_scene->root, false);
        m_w = main;
        // Comes before failed is asked and before commit, so the verdict covers the finished
        // output.
        geometry.finish();
        vyr_end_shared_shader_output(&geometry);
        if (geometry.failed()) {
            // No include line is written on failure. The objects are already marked in
            // m_geometry_written and will not appear in the hierarchy either, so the false result
            // matters to the caller.
            file.discard();
            written = false;
        } else if (!file.commit()) {
            written = false;
        } else {
            // Only the last path component is named: "out/geo.txt" gives #include "geo.txt".
            const std::string name = std::filesystem::path(m_options.geometry_file).filename().string();
            m_w->text(("#include " + vyr_scene_quoted_name(name) + "\n").c_str());
        }
    }
    // Comes last because it skips the objects that write_children has marked as written.
    write_group(m_scene->root);
    return written;
}

bool vyrRT_scene_writer::accept_item(const vyrGroup_item *item) const
{
    return !m_options.filter || m_options.filter->accept_item(item);
}

// The unsaved flag wins over the filter; without a filter, everything else is accepted.
bool vyrRT_scene_writer::accept_material(const vyrMaterial *material) const
{
    if (material->flags & VYR_MATERIAL_UNSAVED)
        return false;
    return !m_options.filter || m_options.filter->accept_material(material);
}

// Sub-materials of a multi-material go first; one nested in another is
// left out.
void vyrRT_scene_writer::write_material(const vyrMaterial *material, bool instance)
{
    // Marked before any work, which stops repeats. Both forms share the set, so a material placed
    // twice is written inside its first placement only.
    if (!m_written.insert(material).second)
        return;
    // The instance form inside a placement does not bring its sub-materials along.
    if (material->related && !instance)
        for (uint32_t id : *material->related) {
            // An id that cannot be resolved is reported and skipped here, but
            // vyr_scene_write_material still lists it among the ids.
            const vyrMaterial *sub = vyr_material_get(m_scene, id);
            if (!sub) {
                vyr_critical("Cannot find sub-material id #%u in \"%s\"\n", id, orEmpty(material->name));
                continue;
            }
            // Having `related` marks a multi-material. Refusing those here keeps the recursion one
            // level deep.
            if (sub->related) {
                vyr_critical("Cannot save multi material \"%s\" within multi material \"%s\" (ignoring)\n",
                             orEmpty(sub->name), orEmpty(material->name));
                continue;
            }
            if (!m_placed.count(sub) && accept_material(sub))
                write_material(sub, false);
        }
    vyr_scene_write_material(m_w, material, instance, nullptr, true);
}

// Counts what the body writes (the progress total) and finds the geometry
// objects that instances use.
void vyrRT_scene_writer::collect_references(const vyrGroup *group)
{
    for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
        if (!accept_item(item))
            continue;
        switch (item->kind) {
        case VYR_ITEM_ANIMATION:
            ++m_total;
            add_pivot(item);
            break;
        case VYR_ITEM_INSTANCE: {
            auto *object = static_cast<vyrObject *>(item->ref);
            // Deleted objects and empty references are neither counted nor allowed to mark any
            // geometry as used.
            if (!object || (object->flags & kObjectDeleted))
                break;
            ++m_total;
            // The source's id is recorded, not the instance's; is_geometry_object later looks
            // objects up by it.
            if (vyrObject *source = object->instance_source())
                m_geometry_ids.insert(source->id);
            else
                vyr_critical("Missing geometry in instance \"%s\"\n", orEmpty(object->name));
            // Animations attached to an instance add pivots but no progress steps, as write_object
            // writes them without raising m_count.
            for (const vyrGroup_item *attached = object->first_animation; attached; attached = attached->next)
                if (attached->kind == VYR_ITEM_ANIMATION)
                    add_pivot(attached);
            break;
        }
        case VYR_ITEM_GROUP: {
            const auto *sub = static_cast<const vyrGroup *>(item->ref);
            if (sub && sub->has_contents)
                collect_references(sub);
            break;
        }
        // Cameras are not part of the total, since writing them does not raise m_count.
        case VYR_ITEM_CAMERA:
        case VYR_ITEM_REMOVED:
            break;
        default:
            // Relies on the order of the item kinds: those up to the binary chunk count as one
            // step each, and later ones do not.
            if (item->kind <= VYR_ITEM_BINARY_CHUNK)
                ++m_total;
        }
    }
}

// Records the target even if it cannot be found; the message is the only consequence.
void vyrRT_scene_writer::add_pivot(const vyrGroup_item *item)
{
    const uint32_t id = animationPivot(item);
    if (id == kNone)
        return;
    if (!vyr_group_item_from_id(m_scene, id)) {
        const auto *animation = static_cast<const vyrAnimation *>(item->ref);
        const char *name = animation ? animation->name : nullptr;
        vyr_critical("Cannot find pivot objects for animation %s (%u)\n", orEmpty(name), id);
    }
    m_pivot_ids.insert(id);
}

// A render job's cameras, ahead of the hierarchy.
void vyrRT_scene_writer::write_cameras(const vyrGroup *group)
{
    // Passes false for `contents`, so cameras in groups without contents are written too. The
    // chunk pass is stricter.
    eachItemOfKind(group, VYR_ITEM_CAMERA, false, [this](const vyrGroup_item *item) { write_camera(item); });
}

// A render job's binary chunks, ahead of the hierarchy.
void vyrRT_scene_writer::write_chunks(const vyrGroup *group)
{
    eachItemOfKind(group, VYR_ITEM_BINARY_CHUNK, true, [this](const vyrGroup_item *item) { write_chunk(item); });
}

// Empty chunks are not kept.
void vyrRT_scene_writer::write_chunk(const vyrGroup_item *item)
{
    const auto *chunk = static_cast<const vyrBinary_chunk *>(item->ref);
    // The old format has no place for chunks here, so they are dropped without a message.
    if (!chunk || chunk->size == 0 || !chunk->data || m_options.old_format)
        return;
    if (chunk->size > kLargeChunk)
        report_progress("Binary chunk");
    m_w->chunk_begin(chunk->type_id, chunk->data, chunk->size);
    write_id(item->id);
    m_w->chunk_end();
}

// The hidden objects that instances place; without a geometry file they
// come ahead of the hierarchy and report progress.
void vyrRT_scene_writer::write_children(const vyrGroup *group, bool progress)
{
    if (group->flags & kGroupNotSaved)
        return;
    for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
        // Only objects are put to the filter here; a group is descended into whatever the filter
        // says of it.
        if (item->kind == VYR_ITEM_OBJECT && accept_item(item) && is_geometry_object(item)) {
            ++m_count;
            if (progress)
                report_progress(objectName(item));
            write_object(item);
            // Remembered by item, so write_item neither writes nor counts this object a second
            // time.
            m_geometry_written.insert(item);
        } else if (item->kind == VYR_ITEM_GROUP) {
            const auto *sub = static_cast<const vyrGroup *>(item->ref);
            if (sub && sub->has_contents)
                write_children(sub, progress);
        }
        progress_after_item();
    }
}

// Visible objects stay in their groups (an instance may point forward to
// them); only hidden ones are taken out of theirs.
bool vyrRT_scene_writer::is_geometry_object(const vyrGroup_item *item) const
{
    const auto *object = static_cast<const vyrObject *>(item->ref);
    // Needs m_geometry_ids from collect_references; before that pass no object would qualify.
    return object && !isVisible(item) && m_geometry_ids.count(object->id) &&
           !(object->flags & (kObjectNotGeometry | kObjectDeleted));
}

void vyrRT_scene_writer::write_group(const vyrGroup *group)
{
    if (group->flags & kGroupNotSaved)
        return;
    // Can be true for the root only, so it never carries over into subgroups.
    const bool restrict = restricted(group);
    for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
        if (accept_item(item))
            write_item(item, restrict);
        progress_after_item();
    }
}

void vyrRT_scene_writer::write_item(const vyrGroup_item *item, bool restrict)
{
    switch (item->kind) {
    case VYR_ITEM_OBJECT:
        // Already written, and already counted, by write_children.
        if (m_geometry_written.count(item))
            break;
        ++m_count;
        report_progress(objectName(item));
        write_object(item);
        break;
    case VYR_ITEM_ANIMATION:
        ++m_count;
        write_installer_item(item);
        break;
    case VYR_ITEM_INSTANCE:
        // In a restricted root the loose instances are left out, and so are the groups that walked
        // rejects.
        if (restrict)
            break;
        ++m_count;
        // Tests the overall count, not the number of instances: an instance that brings m_count to
        // 64 reports, while the 64th step taken by another kind does not report here.
        if (m_count % kInstanceProgressStep == 0)
            report_progress(nullptr);
        write_instance(item);
        break;
    // Nothing is written, but collect_references counted the item, so the progress must move on.
    case VYR_ITEM_OLD_ACCELERATION: ++m_count; break;
    case VYR_ITEM_GROUP: {
        const auto *sub = static_cast<const vyrGroup *>(item->ref);
        if (sub && walked(*sub, restrict))
            write_group_block(item, *sub);
        break;
    }
    case VYR_ITEM_PLACEMENT:
        ++m_count;
        write_placement(item);
        break;
    case VYR_ITEM_CAMERA:
        // In a render job write_cameras has put the cameras out already.
        if (!m_options.render_job)
            write_camera(item);
        break;
    case VYR_ITEM_BINARY_CHUNK:
        ++m_count;
        // A render job has handled its chunks earlier too, yet the step is still counted so that
        // m_count keeps up with the total.
        if (!m_options.render_job)
            write_chunk(item);
        break;
    default: break;
    }
}

// The root's model sets other than the active one stay out of a scene set
// save, with the root's instances.
bool vyrRT_scene_writer::restricted(const vyrGroup *group) const
{
    return !group->parent && m_options.scene_set_save && m_options.active_scene_set;
}

bool vyrRT_scene_writer::walked(const vyrGroup &sub, bool restrict) const
{
    if (!m_options.scene_set_save)
        return true;
    // In a scene set save the flatten flag admits any group. Without it, a model set is refused
    // everywhere, and a plain group is refused only directly under a restricted root.
    return (sub.flags & kGroupFlattenInSceneSet) || (!isModelSet(sub) && !restrict);
}

void vyrRT_scene_writer::write_group_block(const vyrGroup_item *item, const vyrGroup &group)
{
    if ((group.flags & kGroupNotSaved) || !group.has_contents)
        return;
    // A model set that walked let through gets no block of its own; its children are written
    // straight into the enclosing level.
    if (m_options.scene_set_save && isModelSet(group)) {
        write_group(&group);
        return;
    }
    // In a scene set save the block takes its name from this attribute, which the loop below then
    // leaves out.
    const char *modelSetName = m_options.scene_set_save ? attributeValue(group, "model set") : nullptr;
    m_w->group_begin(modelSetName ? modelSetName : orEmpty(group.name), group.has_contents);
    write_id(item->id);
    // Written ahead of the other attributes; the loop below skips it so that it does not appear
    // twice.
    if (const char *source = attributeValue(group, kSourceFile))
        m_w->attribute(kSourceFile, source);
    // The centre stands after the thumbnail whether it was read or is
    // worked out now, so that a file read back writes the same text.
    for (const vyrAttribute &a : group.attributes)
        if ((!m_options.scene_set_save || !modelSetAttribute(a.name)) && a.name != kSourceFile && a.name != "center")
            m_w->attribute(a.name.c_str(), a.value.c_str());
    if (!m_options.scene_set_save && !group.thumbnail.empty())
        m_w->data(group.thumbnail.data(), group.thumbnail.size());
    if (const char *center = attributeValue(group, "center"))
        m_w->attribute("center", center);
    else if (wants_center(group))
        m_w->attribute("center", center_text(group).c_str());
    // Flags 0x42000 are written as 0x40000, for example.
    m_w->flags(group.flags & ~kGroupNotWrittenFlag);
    write_group(&group);
    // The mode decides between a plain transform and a named one. An identity matrix is left out
    // either way.
    if (group.transform_mode && !group.input_transform.is_identity())
        m_w->transform(group.input_transform);
    else if (!group.transform_mode)
        write_named_transform("group_transform", group.input_transform);
    write_named_transform("group_local_transform", group.local_transform);
    write_named_transform("group_texture_transform", group.texture_to_world);
    m_w->group_end();
}

bool vyrRT_scene_writer::wants_center(const vyrGroup &group) const
{
    if (!(group.flags & kGroupCentered) || !group.parent || isModelSet(group))
        return false;
    if (group.flags & VYR_GROUP_BODY)
        return true;
    int depth = 0;
    // Counts the ancestors including the root: a group directly below the root has depth 1 and its
    // child 2, and both qualify. At depth 3 only a group with the body flag does.
    for (const vyrGroup *up = group.parent; up; up = up->parent)
        ++depth;
    return depth <= 2;
}

std::string vyrRT_scene_writer::center_text(const vyrGroup &group) const
{
    const vyrVector c = group.own_item ? group.own_item->get_local_center() : vyrVector();
    // "%.8lg" keeps eight significant digits, so 1.23456789 becomes 1.2345679. A group without its
    // own item gets a default-constructed vector.
    return vyr_format("%.8lg,%.8lg,%.8lg", c.x, c.y, c.z);
}

void vyrRT_scene_writer::write_instance(const vyrGroup_item *item)
{
    if (instance_written(item))
        write_object(item);
}

// A still's job leaves out the stand-ins (0x4000) of a group marked so at
// the top, unless an animation pivots on them; an instance without
// geometry is never written.
bool vyrRT_scene_writer::instance_written(const vyrGroup_item *item) const
{
    auto *object = static_cast<vyrObject *>(item->ref);
    if (!object || !object->instance_source())
        return false;
    // Outside a still's job, or without the 0x4000 bit on the object, no further test applies.
    if (!m_options.render_job || m_options.animation || !(object->flags & kPivotOnly))
        return true;
    const vyrGroup *top = topGroup(item);
    // Both the object and its outermost group must have the bit for the instance to be dropped,
    // and a pivot recorded by add_pivot still saves it.
    return !(top && (top->flags & kPivotOnly)) || m_pivot_ids.count(item->id) != 0;
}

// An object whose materials are missing is still written with what it
// has, so that saving does not lose its geometry; the messages say what
// is wrong.
void vyrRT_scene_writer::write_object(const vyrGroup_item *item)
{
    auto *object = static_cast<vyrObject *>(item->ref);
    if (!object || (object->flags & kObjectDeleted))
        return;
    const char *name = orEmpty(object->name);
    const bool visible = isVisible(item);
    if (object->materials.empty() && !object->material)
        vyr_critical("No material assigned to \"%s\"\n", name);
    // Stops at the first gap, so an object with several missing materials gives at most one
    // message, and a hidden one gives none.
    for (size_t i = 0; i < object->materials.size(); ++i) {
        if (object->materials[i])
            continue;
        if (visible)
            vyr_critical("Missing material (%d) in \"%s\" %s\n", int(i), name,
                         (object->flags & kObjectNurbs) ? "(nurbs geometry)" : "");
        break;
    }
    m_w->object_begin(name, visible);
    if (object->flags)
        m_w->flags(object->flags);
    write_id(object->id);
    // The result is used twice: 0 brings the message, and only 1 lets the object's own transform
    // be written below. The block is completed in either case.
    const int saved = object->save(m_w);
    if (saved == 0)
        vyr_critical("Cannot save object \"%s\"\n", name);
    // The single material is used only when the list is empty; write_material_ref ignores a null
    // one.
    if (object->materials.empty())
        write_material_ref(object->material);
    for (const vyrMaterial *material : object->materials)
        write_material_ref(material);
    for (const vyrGroup_item *attached = object->first_animation; attached; attached = attached->next)
        write_installer_item(attached);
    if (saved == 1 && object->transform && !object->transform->local_transform.is_identity())
        m_w->transform(object->transform->local_transform);
    // The original name is taken from its own function instead, so a copy among the attributes
    // would write it twice.
    for (const vyrAttribute &a : object->attributes)
        if (a.name != kOriginalMaterialName)
            m_w->attribute(a.name.c_str(), a.value.c_str());
    if (const char *original = vyr_object_original_material_name(object))
        m_w->attribute(kOriginalMaterialName, original);
    m_w->object_end();
}

void vyrRT_scene_writer::write_material_ref(const vyrMaterial *material)
{
    // The id must lead back to this very material. A pointer whose id is gone or now belongs to
    // another gets no reference, so none points to the wrong material.
    if (!material || vyr_material_get(m_scene, material->id) != material)
        return;
    if (m_options.old_format)
        m_w->material_ref_name(material->name ? material->name : "", material);
    else
        m_w->material_ref_id(material->id, material);
}

void vyrRT_scene_writer::write_installer_item(const vyrGroup_item *item)
{
    const auto *animation = static_cast<const vyrAnimation *>(item->ref);
    // Serves animations in a group as well as those attached to objects and cameras; attached
    // items of other kinds are ignored.
    if (!animation || item->kind != VYR_ITEM_ANIMATION)
        return;
    m_w->item_begin(animation->installer ? animation->installer : "", animation->name ? animation->name : "");
    if (item->flags)
        m_w->flags(item->flags);
    write_id(item->id);
    writeParams(m_w, animation->parameters);
    m_w->item_end();
}

void vyrRT_scene_writer::write_placement(const vyrGroup_item *item)
{
    const auto *placement = static_cast<const vyrPlacement *>(item->ref);
    if (!placement)
        return;
    m_w->placement_begin(placement->name ? placement->name : "");
    if (item->flags)
        m_w->flags(item->flags);
    write_id(item->id);
    // The material's block stands inside the placement, but only the first time, because
    // write_material skips one already written.
    if (placement->material)
        write_material(placement->material, true);
    if (!placement->transform.is_identity())
        m_w->transform(placement->transform);
    m_w->placement_end();
}

// The view in use is kept as "last_active": the values of the current
// camera, without id; an older "last_active" is not written again.
void vyrRT_scene_writer::write_camera(const vyrGroup_item *item)
{
    auto *camera = static_cast<vyrCamera *>(item->ref);
    if (!camera || (camera->flags & kCameraNotSaved))
        return;
    // Changes the scene's camera, not a copy, and comes before the flags are passed on, so the
    // written flags include the bit.
    camera->flags |= kCameraWritten;
    if (hasName(camera->name, kLastActiveCamera))
        return;
    if (!hasName(camera->name, kActiveCamera)) {
        write_camera_block(*camera, camera->name, camera->flags, camera->id, true);
        return;
    }
    const vyrCamera *current = vyr_camera_get(m_scene);
    // The "active" entry supplies only the place in the file; the values are those of the current
    // camera if there is one.
    const vyrCamera &values = current ? *current : *camera;
    // With flags 0x3 this gives 0x101: the written bit is added and the chosen bit removed.
    uint32_t flags = (values.flags | kCameraWritten) & ~kCameraChosen;
    if (!m_options.render_job && chosen_camera_listed())
        flags |= kCameraCurrent;
    write_camera_block(values, kLastActiveCamera, flags, kNone, false);
}

void vyrRT_scene_writer::write_camera_block(const vyrCamera &camera, const char *name, uint32_t flags, uint32_t id,
                                            bool items)
{
    m_w->camera_begin(orEmpty(name));
    if (camera.orthographic) {
        m_w->param_text("projection", "orthographic");
        float window[4];
        // Infinite or undefined window edges become 0, so the text holds only finite numbers.
        for (int i = 0; i < 4; ++i)
            window[i] = std::isfinite(camera.window[i]) ? camera.window[i] : 0.f;
        m_w->param("window", VYR_TYPE_FLOAT4, window);
    }
    m_w->param_vector("position", camera.position);
    m_w->param_vector("direction", camera.direction);
    m_w->param_vector("up", camera.up);
    const float angles[4] = {camera.v_a, camera.h_b, camera.v_b, camera.h_a};
    // Four equal angles collapse into one number, twice the shared value: 0.4 on each side is
    // written as fov 0.8. Otherwise all four are written in the order of the array.
    if (camera.v_a == camera.v_b && camera.v_b == camera.h_a && camera.h_a == camera.h_b)
        m_w->param_float("fov", 2 * camera.v_a);
    else
        m_w->param("fov", VYR_TYPE_FLOAT4, angles);
    if (flags)
        m_w->param_int("flags", int32_t(flags));
    if (id != kNone)
        m_w->param_int("id", int32_t(id));
    if (camera.has_pivot)
        m_w->param_vector("pivot", camera.pivot);
    write_camera_shader("lens", camera.lens_shader);
    if (m_options.render_job)
        write_job_pixel_shader();
    else
        write_camera_shader("pixel", camera.pixel_shader);
    write_camera_shader("reflection map", environment_of(camera));
    // Written even if it is the identity, unlike the transforms of groups, objects and placements.
    m_w->transform(camera.transform);
    if (items)
        for (const vyrGroup_item *attached = camera.first_item; attached; attached = attached->next)
            write_installer_item(attached);
    m_w->camera_end();
}

void vyrRT_scene_writer::write_camera_shader(const char *key, const vyrShader *shader)
{
    if (!shader)
        return;
    // Gives the shader an id if it lacks one. If it still has none afterwards, the key is left
    // out.
    outputNested(m_w, {shader});
    if (const uint32_t id = knownId(m_w, shader))
        m_w->param_shader(key, id);
}

// Written once, inside the first camera that needs it.
void vyrRT_scene_writer::write_job_pixel_shader()
{
    if (!m_job_pixel_asked && m_options.job_pixel_shader) {
        // Set before the call, so a callback that returns 0 is not asked again for the next
        // camera.
        m_job_pixel_asked = true;
        m_w->nested_begin();
        m_job_pixel = m_options.job_pixel_shader(m_w);
        m_w->nested_end();
    }
    // Later cameras refer to the same id without a definition of their own.
    if (m_job_pixel)
        m_w->param_shader("pixel", m_job_pixel);
}

// A job renders with the environment in use now, unless the camera keeps
// its own.
const vyrShader *vyrRT_scene_writer::environment_of(const vyrCamera &camera) const
{
    if (!m_options.render_job || (camera.flags & kCameraOwnEnvironment))
        return camera.environment_shader;
    const vyrCamera *current = vyr_camera_get(m_scene);
    // If the current camera has no environment, the camera being written falls back on its own.
    return current && current->environment_shader ? current->environment_shader : camera.environment_shader;
}

// Any camera of the list that is both current and chosen.
bool vyrRT_scene_writer::chosen_camera_listed() const
{
    for (const vyrCamera *c : vyr_camera_list(m_scene))
        if (c && (c->flags & kCameraCurrent) && (c->flags & kCameraChosen))
            return true;
    return false;
}

void vyrRT_scene_writer::write_id(uint32_t id)
{
    if (id != kNone)
        m_w->id(id);
}

void vyrRT_scene_writer::write_named_transform(const char *name, const vyrMatrix &matrix)
{
    // An identity matrix leaves out the whole named block, so no empty one is written.
    if (matrix.is_identity())
        return;
    m_w->named_transform_begin(name);
    m_w->transform(matrix);
    m_w->named_transform_end();
}

void vyrRT_scene_writer::progress_after_item()
{
    // Guards the division below; a scene without counted items shows no progress.
    if (m_total == 0)
        return;
    std::string text;
    // The text is read and set again unchanged, so only the fraction moves.
    vyr_progress_get(m_scene, &text);
    vyr_progress_set(m_scene, text.c_str(), double(m_count) / double(m_total));
}

void vyrRT_scene_writer::report_progress(const char *text)
{
    if (m_total)
        m_w->progress(orEmpty(text), double(m_count) / double(m_total));
}

uint32_t vyr_shader_output(vyrScene_api *writer, const vyrShader *shader)
{
    if (!writer)
        return 0;
    // A fresh set for each call: it tracks the current path only, while the writer's shader map
    // remembers what has been written.
    ShaderSet active;
    return output(writer, shader, active);
}

void vyr_scene_write(vyrScene *scene, vyrScene_api *writer)
{
    if (!scene || !writer)
        return;
    writeSettings(writer, scene);
    vyrRT_scene_writer body(scene, writer);
    body.write_project_materials();
    body.write_geometry_file();
}

std::string vyr_scene_quoted_name(const std::string &name)
{
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        // The cast is needed because char may be signed, in which case bytes from 128 up would
        // compare as negative.
        return c == '\n' || c == '\r' || c == '"' || c == '\\' || static_cast<unsigned char>(c) >= 128;
    });
    if (plain)
        return "\"" + name + "\"";
    static const char kDigits[] = "0123456789abcdef";
    // One unsuitable character turns the whole name into hexadecimal, two digits a byte: the two
    // characters a" become xX6122.
    std::string out = "xX";
    for (unsigned char c : name) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

bool vyr_scene_write_text(vyrScene *scene, std::string &out)
{
    vyrScene_api_file writer(&out);
    vyr_scene_write(scene, &writer);
    // Finishing comes before the question of failure, so the result covers the complete text.
    writer.finish();
    return !writer.failed();
}

// Writes one material block and returns the id of its surface shader, or -1 if there is no
// material or no such shader. So -1 does not by itself mean that nothing was written.
int32_t vyr_scene_write_material(vyrScene_api *w, const vyrMaterial *material, bool instance_flag, const char *name,
                                 bool with_data)
{
    constexpr int32_t kSurfaceSlot = 0, kSecondSlot = 5;
    if (!material) {
        vyr_critical("Trying to save non existing material?\n");
        return -1;
    }
    // Both shaders are asked for before material_begin, so their definitions are not put inside
    // the material's block.
    const uint32_t surface = vyr_shader_output_id(w, material->shader);
    const uint32_t second = vyr_shader_output_id(w, material->geometry_shader);
    const char *written_name = name ? name : orEmpty(material->name);
    w->material_begin(written_name, instance_flag);
    if (material->related) {
        vyrArray_value ids;
        // Points at the material's own id list without copying it; the cast only satisfies the
        // field's type.
        ids.data = const_cast<uint32_t *>(material->related->data());
        ids.count = uint32_t(material->related->size());
        w->param("materials", VYR_TYPE_ARRAY | VYR_TYPE_INT, &ids);
    } else if (material->flags & VYR_MATERIAL_SUB) {
        vyr_critical("Cannot save multi material \"%s\" without sub materials\n", written_name);
    }
    if (material->flags)
        w->flags(material->flags);
    if (with_data && !material->icon.empty())
        w->data(material->icon.data(), material->icon.size());
    // An id of 0 means no shader was put out, and the slot is left unwritten.
    if (surface)
        w->material_shader(kSurfaceSlot, surface);
    if (second)
        w->material_shader(kSecondSlot, second);
    if (material->id != kNone)
        w->id(material->id);
    // Attributes are written from last to first, unlike those of groups and objects.
    for (auto a = material->attributes.rbegin(); a != material->attributes.rend(); ++a)
        w->attribute(a->name.c_str(), a->value.c_str());
    w->material_end();
    return surface ? int32_t(surface) : -1;
}
