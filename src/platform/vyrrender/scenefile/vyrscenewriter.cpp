#include "vyrrender/scenefile/vyrscenewriter.h"

#include <algorithm>
#include <charconv>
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
#include "vyrrender/scenefile/vyrscenetext.h"
#include "vyrrender/core/vyrtempfile.h"
#include "vyrrender/scenefile/vyrtexturenames.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kGroupNotSaved = 0x800;
constexpr uint32_t kObjectDeleted = 0x8000;
using ShaderSet = std::unordered_set<const vyrShader *>;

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

bool isMany(int32_t type)
{
    return vyr_type_is_array(type) || vyr_type_is_shader_list(type);
}

// Every shader a slot refers to.
void slotShaders(int32_t type, const void *slot, std::vector<const vyrShader *> &out)
{
    if (vyr_type_base(type) != VYR_TYPE_SHADER)
        return;
    if (!isMany(type)) {
        if (auto *shader = read<const vyrShader *>(slot))
            out.push_back(shader);
        return;
    }
    const auto array = read<vyrArray_value>(slot);
    for (uint32_t i = 0; array.data && i < array.count; ++i)
        if (auto *shader = static_cast<vyrShader **>(array.data)[i])
            out.push_back(shader);
}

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
    out = vyrScene_value();
    out.type = type;
    const vyrType_info *info = vyr_type_info(vyr_type_base(type));
    if (!info || !slot)
        return false;
    auto element = [&](const void *p) {
        if (info->component == vyrComponent::TEXT) {
            const char *text = read<const char *>(p);
            out.texts.push_back(text ? text : "");
            return true;
        }
        if (info->component == vyrComponent::SHADER) {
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
        if (info->component == vyrComponent::TEXT && !read<const char *>(slot))
            return false;
        return element(slot);
    }
    const auto array = read<vyrArray_value>(slot);
    if (!array.data || array.count == 0)
        return false;
    const auto *p = static_cast<const unsigned char *>(array.data);
    for (uint32_t i = 0; i < array.count; ++i)
        if (!element(p + size_t(info->size) * i))
            return false;
    out.count = array.count;
    return true;
}

void writeValue(vyrScene_api *writer, const char *key, vyrScene_value &value, bool list)
{
    if (!list && !vyr_type_is_shader_list(value.type)) {
        writer->param(key, value.type, value.raw());
        return;
    }
    writer->list_begin(key);
    const int32_t base = vyr_type_base(value.type);
    const int32_t itemType = base == VYR_TYPE_SHADER ? int32_t(VYR_TYPE_LINK) : base;
    const size_t size = vyr_scene_value_element_size(base);
    for (uint32_t i = 0; i < value.count; ++i) {
        if (base == VYR_TYPE_STRING)
            writer->list_item(itemType, value.texts[i].c_str());
        else
            writer->list_item(itemType, value.bytes.data() + size * i);
    }
    writer->list_end();
}

uint32_t output(vyrScene_api *writer, const vyrShader *shader, ShaderSet &active)
{
    if (!shader)
        return 0;
    if (const uint32_t id = knownId(writer, shader))
        return id;
    const vyrShader_definition *def = vyr_shader_definition(shader);
    if (!def || !active.insert(shader).second)
        return 0;
    std::vector<const vyrShader *> links;
    for (int32_t i = 0; i < def->parameter_count; ++i) {
        slotShaders(def->parameters[i].type, vyr_shader_parameter_slot(shader, i), links);
        if (vyrShader *sub = vyr_shader_parameter_get_subshader(shader, i))
            links.push_back(sub);
    }
    for (const vyrShader *link : links)
        output(writer, link, active);
    const uint32_t id = writer->shader_begin(def->name);
    vyrScene_value value;
    for (int32_t i = 0; i < def->parameter_count; ++i) {
        const vyrShader_parameter_def &p = def->parameters[i];
        if (!slotValue(writer, p.type, vyr_shader_parameter_slot(shader, i), value))
            continue;
        if (p.type == VYR_TYPE_STRING && p.help && std::strstr(p.help, "-file-") && value.texts.size() == 1)
            value.texts[0] = std::string(vyr_texture_name_mapped(value.texts[0].c_str(), VYR_TEXTURE_NAMES_WRITE));
        writeValue(writer, p.name, value, false);
    }
    for (int32_t i = 0; i < def->parameter_count; ++i) {
        const uint32_t sub = knownId(writer, vyr_shader_parameter_get_subshader(shader, i));
        if (sub && !isShaderType(def->parameters[i].type))
            writer->shader_link(def->parameters[i].name, sub);
    }
    if (shader->attributes)
        writer->attribute("attributes", shader->attributes);
    writer->shader_end();
    writer->shader_map().ids[shader] = id;
    active.erase(shader);
    return id;
}

// Definitions a parameter needs, written inside a nested block.
void outputNested(vyrScene_api *writer, const std::vector<const vyrShader *> &shaders)
{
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

constexpr uint32_t kGroupFlattenInSceneSet = 0x800000;
constexpr uint32_t kGroupCentered = 0x40000;
constexpr uint32_t kGroupNotWrittenFlag = 0x2000;
constexpr uint32_t kObjectNotGeometry = 0x40000;
constexpr uint32_t kCameraNotSaved = 0x4;
constexpr uint32_t kCameraWritten = 0x100;
constexpr uint32_t kCameraCurrent = 0x1;
constexpr uint32_t kCameraChosen = 0x2;
constexpr char kActiveCamera[] = "active";
constexpr char kLastActiveCamera[] = "last_active";
constexpr uint32_t kInstanceProgressStep = 32;
constexpr uint32_t kLargeChunk = 65535;
constexpr char kIgnoreGroup[] = "Ignore me for rendering";
constexpr uint32_t kPivotOnly = 0x4000;
constexpr uint32_t kCameraOwnEnvironment = 0x10;

const char *orEmpty(const char *text)
{
    return text ? text : "";
}

bool hasName(const char *name, const char *wanted)
{
    return name && std::strcmp(name, wanted) == 0;
}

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
    return e && e->type == VYR_TYPE_INT && e->slot ? read<uint32_t>(e->slot) : kNone;
}

// The outermost group below the root that holds the item (the root for
// an item of its own).
const vyrGroup *topGroup(const vyrGroup_item *item)
{
    const vyrGroup *top = item->parent;
    while (top && top->parent && top->parent->parent)
        top = top->parent;
    return top;
}

bool isModelSet(const vyrGroup &group)
{
    return (group.flags & VYR_GROUP_MODEL_SET) != 0;
}

bool isVisible(const vyrGroup_item *item)
{
    return (item->own_flags & VYR_ITEM_OWN_VISIBLE) != 0;
}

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

class SceneWriter {
public:
    SceneWriter(vyrScene *scene, vyrScene_api *writer, const vyrScene_write_options &options = {})
        : m_scene(scene), m_w(writer), m_options(options)
    {
        std::lock_guard<std::mutex> lock(scene->state->registryMutex);
        for (const vyrPlacement *placement : scene->model->placements)
            if (placement->material)
                m_placed.insert(placement->material);
        for (const auto &entry : scene->state->materials.byId)
            m_materials.push_back(entry.second);
        std::sort(m_materials.begin(), m_materials.end(),
                  [](const vyrMaterial *a, const vyrMaterial *b) { return a->id < b->id; });
    }

    void write()
    {
        writeSettings(*vyr_scene_settings(m_scene));
        writeContents();
    }

    bool writeContents()
    {
        for (const vyrMaterial *material : m_materials)
            if (!m_placed.count(material) && acceptMaterial(material))
                writeMaterial(material, false);
        collectReferences(m_scene->root);
        if (m_options.render_job) {
            writeJobItems(m_scene->root, VYR_ITEM_CAMERA);
            if (!m_options.old_format)
                writeJobItems(m_scene->root, VYR_ITEM_BINARY_CHUNK);
            m_w->group_begin(kIgnoreGroup, 1);
            m_w->group_end();
        }
        const bool geometryWritten = writeGeometry();
        writeGroupItems(m_scene->root);
        return geometryWritten;
    }

private:
    void writeSettings(const vyrScene_settings &s)
    {
        if (!s.icon.empty())
            m_w->data(s.icon.data(), s.icon.size());
        if (s.has_flags)
            m_w->set_flags(s.flags);
        if (s.has_version)
            m_w->set_version(s.version);
        for (const vyrScene_section &section : s.sections) {
            m_w->load_begin(section.name.c_str());
            writeParams(m_w, section.params);
            m_w->load_end();
        }
        if (!s.outputs.empty() || writesAny(m_w, s.image)) {
            m_w->image_begin();
            writeParams(m_w, s.image);
            for (const vyrOutput &o : s.outputs) {
                m_w->output_begin(o.file.c_str(), o.driver.c_str(), o.format.c_str());
                writeParams(m_w, o.params);
                m_w->output_end();
            }
            m_w->image_end();
        }
        if (writesAny(m_w, s.options)) {
            m_w->options_begin();
            writeParams(m_w, s.options);
            m_w->options_end();
        }
    }

    bool acceptItem(const vyrGroup_item *item) const
    {
        return !m_options.filter || m_options.filter->accept_item(item);
    }

    bool acceptMaterial(const vyrMaterial *material) const
    {
        if (material->flags & VYR_MATERIAL_UNSAVED)
            return false;
        return !m_options.filter || m_options.filter->accept_material(material);
    }

    // Sub-materials of a multi-material go first; one nested in another is
    // left out.
    void writeMaterial(const vyrMaterial *material, bool instance)
    {
        if (!m_written.insert(material).second)
            return;
        if (material->related && !instance)
            for (uint32_t id : *material->related) {
                const vyrMaterial *sub = vyr_material_get(m_scene, id);
                if (!sub) {
                    vyr_critical("Cannot find sub-material id #%u in \"%s\"\n", id, orEmpty(material->name));
                    continue;
                }
                if (sub->related) {
                    vyr_critical("Cannot save multi material \"%s\" within multi material \"%s\" (ignoring)\n",
                                 orEmpty(sub->name), orEmpty(material->name));
                    continue;
                }
                if (!m_placed.count(sub) && acceptMaterial(sub))
                    writeMaterial(sub, false);
            }
        vyr_material_output(m_w, *material, nullptr, instance, true);
    }

    // The cameras, or the chunks, of the hierarchy ahead of it.
    void writeJobItems(const vyrGroup *group, int32_t kind)
    {
        if (group->flags & kGroupNotSaved)
            return;
        for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
            if (item->kind == VYR_ITEM_GROUP) {
                const auto *sub = static_cast<const vyrGroup *>(item->ref);
                if (sub && (kind == VYR_ITEM_CAMERA || sub->has_contents))
                    writeJobItems(sub, kind);
            } else if (item->kind == kind) {
                kind == VYR_ITEM_CAMERA ? writeCamera(item) : writeChunk(item);
            }
        }
    }

    // Counts what the body writes (the progress total) and finds the
    // geometry objects that instances use.
    void collectReferences(const vyrGroup *group)
    {
        for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
            if (!acceptItem(item))
                continue;
            switch (item->kind) {
            case VYR_ITEM_ANIMATION:
                ++m_total;
                addPivot(item);
                break;
            case VYR_ITEM_INSTANCE: {
                auto *object = static_cast<vyrObject *>(item->ref);
                if (!object || (object->flags & kObjectDeleted))
                    break;
                ++m_total;
                if (vyrObject *source = object->instance_source())
                    m_geometryIds.insert(source->id);
                else
                    vyr_critical("Missing geometry in instance \"%s\"\n", orEmpty(object->name));
                for (const vyrGroup_item *attached = object->first_animation; attached; attached = attached->next)
                    if (attached->kind == VYR_ITEM_ANIMATION)
                        addPivot(attached);
                break;
            }
            case VYR_ITEM_GROUP: {
                const auto *sub = static_cast<const vyrGroup *>(item->ref);
                if (sub && sub->has_contents)
                    collectReferences(sub);
                break;
            }
            case VYR_ITEM_CAMERA:
            case VYR_ITEM_REMOVED:
                break;
            default:
                if (item->kind <= VYR_ITEM_BINARY_CHUNK)
                    ++m_total;
            }
        }
    }

    void addPivot(const vyrGroup_item *item)
    {
        const uint32_t id = animationPivot(item);
        if (id == kNone)
            return;
        if (!vyr_group_item_from_id(m_scene, id)) {
            const auto *animation = static_cast<const vyrAnimation *>(item->ref);
            const char *name = animation ? animation->name : nullptr;
            vyr_critical("Cannot find pivot objects for animation %s (%u)\n", orEmpty(name), id);
        }
        m_pivotIds.insert(id);
    }

    // A still's job leaves out the stand-ins (0x4000) of a group marked so at
    // the top, unless an animation pivots on them; an instance without
    // geometry is never written.
    bool instanceWritten(const vyrGroup_item *item) const
    {
        auto *object = static_cast<vyrObject *>(item->ref);
        if (!object || !object->instance_source())
            return false;
        if (!m_options.render_job || m_options.animation || !(object->flags & kPivotOnly))
            return true;
        const vyrGroup *top = topGroup(item);
        return !(top && (top->flags & kPivotOnly)) || m_pivotIds.count(item->id) != 0;
    }

    void progressAfterItem()
    {
        if (m_total == 0)
            return;
        std::string text;
        vyr_progress_get(m_scene, &text);
        vyr_progress_set(m_scene, text.c_str(), double(m_count) / double(m_total));
    }

    void reportProgress(const char *text)
    {
        if (m_total)
            m_w->progress(orEmpty(text), double(m_count) / double(m_total));
    }

    // The hidden objects that instances place, ahead of the hierarchy: in
    // the geometry file with an include line, or in the body.
    bool writeGeometry()
    {
        if (m_options.geometry_file.empty()) {
            writeGeometryObjects(m_scene->root, true);
            return true;
        }
        vyrTemp_file file(m_options.geometry_file, "wb+");
        if (!file.is_open()) {
            vyr_critical("Cannot open \"%s\" (no geometry file created)\n", m_options.geometry_file.c_str());
            writeGeometryObjects(m_scene->root, true);
            return true;
        }
        vyrScene_api_file geometry(file.file());
        geometry.begin_shared_shader_output(&m_w->shader_map());
        vyrScene_api *main = m_w;
        m_w = &geometry;
        writeGeometryObjects(m_scene->root, false);
        m_w = main;
        geometry.finish();
        geometry.end_shared_shader_output();
        if (geometry.failed()) {
            file.discard();
            return false;
        }
        if (!file.commit())
            return false;
        const std::string name = std::filesystem::path(m_options.geometry_file).filename().string();
        m_w->text(("#include " + vyr_scene_quoted_name(name) + "\n").c_str());
        return true;
    }

    void writeGeometryObjects(const vyrGroup *group, bool progress)
    {
        if (group->flags & kGroupNotSaved)
            return;
        for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
            if (item->kind == VYR_ITEM_OBJECT && acceptItem(item) && isGeometryObject(item)) {
                ++m_count;
                if (progress)
                    reportProgress(objectName(item));
                writeObject(item);
                m_geometryWritten.insert(item);
            } else if (item->kind == VYR_ITEM_GROUP) {
                const auto *sub = static_cast<const vyrGroup *>(item->ref);
                if (sub && sub->has_contents)
                    writeGeometryObjects(sub, progress);
            }
            progressAfterItem();
        }
    }

    // Visible objects stay in their groups (an instance may point forward
    // to them); only hidden ones are taken out of theirs.
    bool isGeometryObject(const vyrGroup_item *item) const
    {
        const auto *object = static_cast<const vyrObject *>(item->ref);
        return object && !isVisible(item) && m_geometryIds.count(object->id) &&
               !(object->flags & (kObjectNotGeometry | kObjectDeleted));
    }

    // The root's model sets other than the active one stay out of a scene
    // set save, with the root's instances.
    bool restricted(const vyrGroup *group) const
    {
        return !group->parent && m_options.scene_set_save && m_options.active_scene_set;
    }

    bool walked(const vyrGroup &sub, bool restrict) const
    {
        if (!m_options.scene_set_save)
            return true;
        return (sub.flags & kGroupFlattenInSceneSet) || (!isModelSet(sub) && !restrict);
    }

    void writeGroupItems(const vyrGroup *group)
    {
        if (group->flags & kGroupNotSaved)
            return;
        const bool restrict = restricted(group);
        for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
            if (acceptItem(item))
                writeItem(item, restrict);
            progressAfterItem();
        }
    }

    void writeItem(const vyrGroup_item *item, bool restrict)
    {
        switch (item->kind) {
        case VYR_ITEM_OBJECT:
            if (m_geometryWritten.count(item))
                break;
            ++m_count;
            reportProgress(objectName(item));
            writeObject(item);
            break;
        case VYR_ITEM_ANIMATION:
            ++m_count;
            writeInstallerItem(item);
            break;
        case VYR_ITEM_INSTANCE:
            if (restrict)
                break;
            ++m_count;
            if (m_count % kInstanceProgressStep == 0)
                reportProgress(nullptr);
            if (instanceWritten(item))
                writeObject(item);
            break;
        case VYR_ITEM_OLD_ACCELERATION: ++m_count; break;
        case VYR_ITEM_GROUP: {
            const auto *sub = static_cast<const vyrGroup *>(item->ref);
            if (sub && walked(*sub, restrict))
                writeGroup(item, *sub);
            break;
        }
        case VYR_ITEM_PLACEMENT:
            ++m_count;
            writePlacement(item);
            break;
        case VYR_ITEM_CAMERA:
            if (!m_options.render_job)
                writeCamera(item);
            break;
        case VYR_ITEM_BINARY_CHUNK:
            ++m_count;
            if (!m_options.render_job)
                writeChunk(item);
            break;
        default: break;
        }
    }

    void writeId(uint32_t id)
    {
        if (id != kNone)
            m_w->id(id);
    }

    void writeNamedTransform(const char *name, const vyrMatrix &matrix)
    {
        if (matrix.is_identity())
            return;
        m_w->named_transform_begin(name);
        m_w->transform(matrix);
        m_w->named_transform_end();
    }

    void writeGroup(const vyrGroup_item *item, const vyrGroup &group)
    {
        if ((group.flags & kGroupNotSaved) || !group.has_contents)
            return;
        if (m_options.scene_set_save && isModelSet(group)) {
            writeGroupItems(&group);
            return;
        }
        const char *modelSetName = m_options.scene_set_save ? attributeValue(group, "model set") : nullptr;
        m_w->group_begin(modelSetName ? modelSetName : orEmpty(group.name), group.has_contents);
        writeId(item->id);
        // The centre stands after the thumbnail whether it was read or is
        // worked out now, so that a file read back writes the same text.
        for (const vyrAttribute &a : group.attributes)
            if ((!m_options.scene_set_save || !modelSetAttribute(a.name)) && a.name != "center")
                m_w->attribute(a.name.c_str(), a.value.c_str());
        if (!m_options.scene_set_save && !group.thumbnail.empty())
            m_w->data(group.thumbnail.data(), group.thumbnail.size());
        if (const char *center = attributeValue(group, "center"))
            m_w->attribute("center", center);
        else if (wantsCenter(group))
            m_w->attribute("center", centerText(group).c_str());
        m_w->flags(group.flags & ~kGroupNotWrittenFlag);
        writeGroupItems(&group);
        if (group.transform_mode && !group.input_transform.is_identity())
            m_w->transform(group.input_transform);
        else if (!group.transform_mode)
            writeNamedTransform("group_transform", group.input_transform);
        writeNamedTransform("group_local_transform", group.local_transform);
        writeNamedTransform("group_texture_transform", group.texture_to_world);
        m_w->group_end();
    }

    bool wantsCenter(const vyrGroup &group) const
    {
        if (!(group.flags & kGroupCentered) || !group.parent || isModelSet(group))
            return false;
        if (group.flags & VYR_GROUP_BODY)
            return true;
        int depth = 0;
        for (const vyrGroup *up = group.parent; up; up = up->parent)
            ++depth;
        return depth <= 2;
    }

    std::string centerText(const vyrGroup &group) const
    {
        const vyrVector c = group.own_item ? group.own_item->get_local_center() : vyrVector();
        std::string text;
        for (double v : {c.x, c.y, c.z}) {
            if (!text.empty())
                text += ',';
            char digits[32];
            const auto end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 8).ptr;
            text.append(digits, end);
        }
        return text;
    }

    void writeMaterialRef(const vyrMaterial *material)
    {
        if (!material || vyr_material_get(m_scene, material->id) != material)
            return;
        if (m_options.old_format)
            m_w->material_ref_name(material->name ? material->name : "", material);
        else
            m_w->material_ref_id(material->id, material);
    }

    void writeObject(const vyrGroup_item *item)
    {
        auto *object = static_cast<vyrObject *>(item->ref);
        if (!object || (object->flags & kObjectDeleted))
            return;
        m_w->object_begin(object->name ? object->name : "", item->own_flags & VYR_ITEM_OWN_VISIBLE);
        if (object->flags)
            m_w->flags(object->flags);
        writeId(object->id);
        const int saved = object->save(m_w);
        if (object->materials.empty())
            writeMaterialRef(object->material);
        for (const vyrMaterial *material : object->materials)
            writeMaterialRef(material);
        for (const vyrGroup_item *attached = object->first_animation; attached; attached = attached->next)
            writeInstallerItem(attached);
        if (saved == 1 && object->transform && !object->transform->local_transform.is_identity())
            m_w->transform(object->transform->local_transform);
        for (const vyrAttribute &a : object->attributes)
            m_w->attribute(a.name.c_str(), a.value.c_str());
        m_w->object_end();
    }

    void writeInstallerItem(const vyrGroup_item *item)
    {
        const auto *animation = static_cast<const vyrAnimation *>(item->ref);
        if (!animation || item->kind != VYR_ITEM_ANIMATION)
            return;
        m_w->item_begin(animation->installer ? animation->installer : "", animation->name ? animation->name : "");
        if (item->flags)
            m_w->flags(item->flags);
        writeId(item->id);
        writeParams(m_w, animation->parameters);
        m_w->item_end();
    }

    void writePlacement(const vyrGroup_item *item)
    {
        const auto *placement = static_cast<const vyrPlacement *>(item->ref);
        if (!placement)
            return;
        m_w->placement_begin(placement->name ? placement->name : "");
        if (item->flags)
            m_w->flags(item->flags);
        writeId(item->id);
        if (placement->material)
            writeMaterial(placement->material, true);
        if (!placement->transform.is_identity())
            m_w->transform(placement->transform);
        m_w->placement_end();
    }

    void writeCameraShader(const char *key, const vyrShader *shader)
    {
        if (!shader)
            return;
        outputNested(m_w, {shader});
        if (const uint32_t id = knownId(m_w, shader))
            m_w->param_shader(key, id);
    }

    // Written once, inside the first camera that needs it.
    void writeJobPixelShader()
    {
        if (!m_jobPixelAsked && m_options.job_pixel_shader) {
            m_jobPixelAsked = true;
            m_w->nested_begin();
            m_jobPixel = m_options.job_pixel_shader(m_w);
            m_w->nested_end();
        }
        if (m_jobPixel)
            m_w->param_shader("pixel", m_jobPixel);
    }

    // A job renders with the environment in use now, unless the camera
    // keeps its own.
    const vyrShader *environmentOf(const vyrCamera &camera) const
    {
        if (!m_options.render_job || (camera.flags & kCameraOwnEnvironment))
            return camera.environment_shader;
        const vyrCamera *current = vyr_camera_get(m_scene);
        return current && current->environment_shader ? current->environment_shader : camera.environment_shader;
    }

    // Any camera of the list that is both current and chosen.
    bool chosenCameraListed() const
    {
        for (const vyrCamera *c : vyr_camera_list(m_scene))
            if (c && (c->flags & kCameraCurrent) && (c->flags & kCameraChosen))
                return true;
        return false;
    }

    // The view in use is kept as "last_active": the values of the current
    // camera, without id; an older "last_active" is not written again.
    void writeCamera(const vyrGroup_item *item)
    {
        auto *camera = static_cast<vyrCamera *>(item->ref);
        if (!camera || (camera->flags & kCameraNotSaved))
            return;
        camera->flags |= kCameraWritten;
        if (hasName(camera->name, kLastActiveCamera))
            return;
        if (!hasName(camera->name, kActiveCamera)) {
            writeCameraBlock(*camera, camera->name, camera->flags, camera->id, true);
            return;
        }
        const vyrCamera *current = vyr_camera_get(m_scene);
        const vyrCamera &values = current ? *current : *camera;
        uint32_t flags = (values.flags | kCameraWritten) & ~kCameraChosen;
        if (!m_options.render_job && chosenCameraListed())
            flags |= kCameraCurrent;
        writeCameraBlock(values, kLastActiveCamera, flags, kNone, false);
    }

    void writeCameraBlock(const vyrCamera &camera, const char *name, uint32_t flags, uint32_t id, bool items)
    {
        m_w->camera_begin(orEmpty(name));
        if (camera.orthographic) {
            m_w->param_text("projection", "orthographic");
            float window[4];
            for (int i = 0; i < 4; ++i)
                window[i] = std::isfinite(camera.window[i]) ? camera.window[i] : 0.f;
            m_w->param("window", VYR_TYPE_FLOAT4, window);
        }
        m_w->param_vector("position", camera.position);
        m_w->param_vector("direction", camera.direction);
        m_w->param_vector("up", camera.up);
        const float angles[4] = {camera.v_a, camera.h_b, camera.v_b, camera.h_a};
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
        writeCameraShader("lens", camera.lens_shader);
        if (m_options.render_job)
            writeJobPixelShader();
        else
            writeCameraShader("pixel", camera.pixel_shader);
        writeCameraShader("reflection map", environmentOf(camera));
        m_w->transform(camera.transform);
        if (items)
            for (const vyrGroup_item *attached = camera.first_item; attached; attached = attached->next)
                writeInstallerItem(attached);
        m_w->camera_end();
    }

    // Empty chunks are not kept.
    void writeChunk(const vyrGroup_item *item)
    {
        const auto *chunk = static_cast<const vyrBinary_chunk *>(item->ref);
        if (!chunk || chunk->size == 0 || !chunk->data || m_options.old_format)
            return;
        if (chunk->size > kLargeChunk)
            reportProgress("Binary chunk");
        m_w->chunk_begin(chunk->type_id, chunk->data, chunk->size);
        writeId(item->id);
        m_w->chunk_end();
    }

    vyrScene *m_scene;
    vyrScene_api *m_w;
    vyrScene_write_options m_options;
    std::vector<const vyrMaterial *> m_materials;
    std::unordered_set<const vyrMaterial *> m_placed;
    std::unordered_set<const vyrMaterial *> m_written;
    std::unordered_set<uint32_t> m_geometryIds;
    std::unordered_set<uint32_t> m_pivotIds;
    bool m_jobPixelAsked = false;
    uint32_t m_jobPixel = 0;
    std::unordered_set<const vyrGroup_item *> m_geometryWritten;
    uint32_t m_total = 0;
    uint32_t m_count = 0;
};

} // namespace

uint32_t vyr_shader_output(vyrScene_api *writer, const vyrShader *shader)
{
    if (!writer)
        return 0;
    ShaderSet active;
    return output(writer, shader, active);
}

void vyr_scene_write(vyrScene *scene, vyrScene_api *writer)
{
    if (!scene || !writer)
        return;
    SceneWriter(scene, writer).write();
}

bool vyr_scene_write_contents(vyrScene *scene, vyrScene_api *writer, const vyrScene_write_options &options)
{
    if (!scene || !writer)
        return true;
    return SceneWriter(scene, writer, options).writeContents();
}

std::string vyr_scene_quoted_name(const std::string &name)
{
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        return c == '\n' || c == '\r' || c == '"' || c == '\\' || static_cast<unsigned char>(c) >= 128;
    });
    if (plain)
        return "\"" + name + "\"";
    static const char kDigits[] = "0123456789abcdef";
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
    writer.finish();
    return !writer.failed();
}

void vyr_material_output(vyrScene_api *w, const vyrMaterial &material, const char *name, bool instance, bool icon)
{
    constexpr int32_t kSurfaceSlot = 0, kSecondSlot = 5;
    const uint32_t surface = vyr_shader_output(w, material.shader);
    const uint32_t second = vyr_shader_output(w, material.geometry_shader);
    w->material_begin(name ? name : material.name ? material.name : "", instance);
    if (material.related) {
        vyrArray_value ids;
        ids.data = const_cast<uint32_t *>(material.related->data());
        ids.count = uint32_t(material.related->size());
        w->param("materials", VYR_TYPE_ARRAY | VYR_TYPE_INT, &ids);
    }
    if (material.flags)
        w->flags(material.flags);
    if (icon && !material.icon.empty())
        w->data(material.icon.data(), material.icon.size());
    if (surface)
        w->material_shader(kSurfaceSlot, surface);
    if (second)
        w->material_shader(kSecondSlot, second);
    if (material.id != kNone)
        w->id(material.id);
    for (auto a = material.attributes.rbegin(); a != material.attributes.rend(); ++a)
        w->attribute(a->name.c_str(), a->value.c_str());
    w->material_end();
}
