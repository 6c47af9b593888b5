/*
 * Builds scene records from scene-description calls. It keeps a stack of frames, one for each open
 * block: a begin call checks that the block may stand there and pushes a frame, detail calls fill
 * the top frame, and the end call completes the record and drops the frame. Shaders and materials
 * must be defined before they are referred to, shaders being looked up through a stack of scopes,
 * while geometry references wait until finish(). The first error is kept with its position, and
 * building calls after it are ignored.
 */
#include "vyrrender/scenefile/vyrscenebuilder.h"
#include "vyrrender/scenefile/vyrtexturenames.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "vyrrender/scene/vyrmeshobject.h"
#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/scenefile/vyrscenelimits.h"
#include "vyrrender/scenefile/vyrscenetext.h"

namespace {

// The id of a block that gave none; such a record is registered, but references by id cannot reach
// it.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The values index kKindNames, so both lists must keep the same order and kKindCount must stay
// last.
enum Kind : int {
    kTop, kLoad, kImage, kOptions, kOutput, kShader, kNested, kGroup, kObject, kCamera, kItem,
    kPlacement, kMaterial, kNamedTransform, kChunk, kKindCount
};

constexpr const char *kKindNames[kKindCount] = {
    "the top level", "a plug-in section", "the image section", "the options section",
    "an output", "a shader", "a nested block", "a group", "an object", "a camera", "an item",
    "a placement", "a material", "a named transform", "a chunk",
};

// Blocks that may hold shader definitions.
const std::initializer_list<int> kShaderHomes = {kTop, kLoad, kImage, kOptions, kOutput, kNested,
                                                 kGroup, kObject, kCamera, kItem, kPlacement};
// Items may also hang on objects and cameras, so item_begin() names its places itself.
const std::initializer_list<int> kItemHomes = {kTop, kGroup};

// Keys and names come from outside: a message quotes a short prefix.
std::string quoted(const std::string &text)
{
    return "\"" + vyrscenetext::excerpt(text) + "\"";
}

std::string orEmpty(const char *text)
{
    return text ? text : "";
}

// The related list and the name are allocated apart from the record and go with it; the shaders it
// points to are registered with the scene and stay.
void deleteMaterial(vyrMaterial *material)
{
    if (!material)
        return;
    delete material->related;
    vyr_free(material->name);
    delete material;
}

// Frees a material whose frame goes away before material_end() has passed it to the scene, as
// happens after an error.
struct MaterialDeleter {
    void operator()(vyrMaterial *material) const { deleteMaterial(material); }
};

// Both kinds reach the builder as a pointer to a uint32_t id and are stored as a shader pointer.
bool isShaderType(int32_t type)
{
    return type == VYR_TYPE_SHADER || vyr_type_is_link(type);
}

// True for types whose value is a vyrArray_value instead of a single element.
bool isMany(int32_t type)
{
    return vyr_type_is_array(type) || vyr_type_is_shader_list(type);
}

// Both forms carry uint32_t ids behind a vyrArray_value, which is why accepted() lets one stand
// for the other.
bool isShaderMany(int32_t type)
{
    return vyr_type_is_shader_list(type) || (vyr_type_is_array(type) && vyr_type_base(type) == VYR_TYPE_SHADER);
}

// The type a shader's table wants for a value given as `given`: the table's
// own when they agree (shader references, shader lists and arrays of
// shaders, lists for arrays, integers for floats), else 0.
int32_t accepted(int32_t wanted, int32_t given, const void *value)
{
    if (wanted == given)
        return wanted;
    if (isShaderType(wanted) && isShaderType(given))
        return wanted;
    if (isShaderMany(wanted) && isShaderMany(given))
        return wanted;
    if (isMany(wanted) && isMany(given)) {
        const auto *array = static_cast<const vyrArray_value *>(value);
        // An empty list fits an array of any element type. list_end() can only call it an array of
        // texts, yet it must still fill, for example, an array of floats.
        if (vyr_type_base(wanted) == vyr_type_base(given) || !array->data || array->count == 0)
            return wanted;
    }
    // Answers the given type instead of the wanted one, since the value is still an integer;
    // setShaderParam() converts it before storing.
    if (wanted == VYR_TYPE_FLOAT && given == VYR_TYPE_INT)
        return VYR_TYPE_INT;
    return 0;
}

// Reads through memcpy because list values lie in a byte buffer with no promised alignment. A
// count of 0 reads nothing and passes, even with null data.
template <typename T>
bool allFinite(const void *data, size_t count)
{
    const auto *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, p + i * sizeof v, sizeof v);
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

// Colours, vectors and matrices must be finite wherever they stand (a
// non-finite one turns whatever it meets into nan); plain floats may be inf
// or nan.
bool finiteWhereNeeded(int32_t type, const void *value)
{
    if (!value || isShaderType(type) || vyr_type_is_shader_list(type))
        return true;
    const int32_t base = vyr_type_base(type);
    if (base != VYR_TYPE_COLOR && base != VYR_TYPE_COLOR_RGBA && base != VYR_TYPE_VECTOR && base != VYR_TYPE_MATRIX)
        return true;
    const vyrType_info *info = vyr_type_info(base);
    if (!info)
        return true;
    const void *data = value;
    size_t count = 1;
    if (isMany(type)) {
        const auto *array = static_cast<const vyrArray_value *>(value);
        data = array->data;
        count = array->data ? array->count : 0;
    }
    // From here on single numbers are counted: an array of 2 vectors of three doubles is checked
    // as 6 doubles.
    count *= size_t(info->components);
    if (info->component == vyrComponent::F64)
        return allFinite<double>(data, count);
    return info->component != vyrComponent::F32 || allFinite<float>(data, count);
}

bool finiteMatrix(const vyrMatrix &m)
{
    return allFinite<double>(m.m, 16);
}

// Numbers of a section that are sizes: an integer (or float) within a range.
struct RangeRule {
    int kind;
    const char *key;
    double low, high;
};

// 0 stands for a size not set, which a writer may give.
constexpr int kMaxImageSide = 65536;
const RangeRule kRangeRules[] = {
    {kImage, "width", 0, kMaxImageSide},
    {kImage, "height", 0, kMaxImageSide},
};

// Empty when `value` fits its key's rule (or the key has none).
std::string outOfRange(int kind, const std::string &key, int32_t type, const void *value)
{
    for (const RangeRule &rule : kRangeRules) {
        if (rule.kind != kind || key != rule.key)
            continue;
        // Both number types are compared as double, which holds each int32_t and float exactly.
        double v;
        if (type == VYR_TYPE_INT) {
            int32_t i;
            std::memcpy(&i, value, sizeof i);
            v = i;
        } else if (type == VYR_TYPE_FLOAT) {
            float f;
            std::memcpy(&f, value, sizeof f);
            v = f;
        } else {
            // Values that are not single numbers are not judged here.
            return std::string();
        }
        // Written as a negated "inside" test so that nan, which fails each comparison, is refused
        // too. A width of 70000 gives " must be from 0 to 65536", which the caller puts after the
        // key.
        if (!(v >= rule.low && v <= rule.high)) {
            char text[128];
            std::snprintf(text, sizeof text, " must be from %g to %g", rule.low, rule.high);
            return text;
        }
    }
    return std::string();
}

// A parameter's help text can carry markers that say how its value is used; a parameter without
// help has none.
bool hasMarker(const char *help, const char *marker)
{
    return help && std::strstr(help, marker);
}

} // namespace

// A geometry reference waiting for finish(). The source name is copied, as the position set by
// set_position() has moved on by then, and an error should still name the line of the reference.
struct vyrScene_builder::Pending {
    vyrInstance_object *instance;
    uint32_t geometry;
    std::string source;
    int line;
};

// The state of one open block. Only the fields of its kind are filled; the others keep their
// defaults. Records reached through plain pointers belong to the scene or will be handed to it,
// while the material is owned here until it is finished.
struct vyrScene_builder::Frame {
    int kind = kTop;
    // Where parameters go (sections, outputs, items, shaders).
    vyrParam_list *params = nullptr;
    vyrGroup *group = nullptr;
    vyrGroup_item *item = nullptr;
    vyrCamera *camera = nullptr;
    vyrAnimation *animation = nullptr;
    vyrPlacement *placement = nullptr;
    // Given by id(), or by the "id" parameter for a camera, and applied when the block ends.
    uint32_t id = kNone;
    // Held until the block ends; groups bypass it and take their flags at once.
    uint32_t flags = 0;
    std::string name;

    // A shader being defined.
    std::string shaderType;
    // The id under which later references find the shader once it is finished.
    uint32_t shaderId = 0;
    // Null for a shader type that is not known; finishShader() then makes a definition from the
    // parameters that came.
    const vyrShader_definition *definition = nullptr;
    vyrParam_list shaderParams;
    // Parameter key and the shader feeding it, connected only after the shader itself exists.
    std::vector<std::pair<std::string, vyrShader *>> links;
    bool hasAttributes = false;
    std::string attributes;

    // A material being defined.
    std::unique_ptr<vyrMaterial, MaterialDeleter> material;
    bool instanceMaterial = false;

    // An object being defined.
    bool visible = true;
    bool hasMesh = false;
    bool hasGeometry = false;
    uint32_t geometryId = kNone;
    // The line of the reference, kept for an error that can only show in finish().
    int geometryLine = 0;
    std::vector<float> positions, normals, uvs, colors;
    std::vector<uint32_t> indices;
    // In file order; the first becomes the object's main material.
    std::vector<vyrMaterial *> materials;
    std::vector<vyrMatrix> transforms;
    // Their product so far, which must stay finite too.
    vyrMatrix placed;
    std::vector<vyrAttribute> objectAttributes;
    // Items attached to an object.
    std::vector<vyrGroup_item *> attached;
};

// Starts with the scene's root group as the bottom frame, which is never popped, and one shader
// scope. The scene must already have its root.
vyrScene_builder::vyrScene_builder(vyrScene *scene) : m_scene(scene)
{
    Frame top;
    top.kind = kTop;
    top.group = scene->root;
    m_frames.push_back(std::move(top));
    m_scopes.emplace_back();
    // The root may already hold items, as when a file is imported into a filled scene, so new ones
    // have to go after its present last item.
    vyrGroup_item *tail = scene->root->first_item;
    while (tail && tail->next)
        tail = tail->next;
    m_tails[scene->root] = tail;
}

// Defined here because Frame and Pending are complete types only in this file.
vyrScene_builder::~vyrScene_builder() = default;

// Only the pointer to the source name is kept, so the string must stay in place until the next
// call replaces it.
void vyrScene_builder::set_position(const std::string *source, int line)
{
    m_source = source;
    m_line = line;
}

void vyrScene_builder::push_scope()
{
    m_scopes.emplace_back();
}

// The outermost scope always stays, so a surplus call does no harm and there is always a scope to
// define shaders in.
void vyrScene_builder::pop_scope()
{
    if (m_scopes.size() > 1)
        m_scopes.pop_back();
}

// Keeps only the first message, since later ones would mostly follow from it. It answers false so
// that callers can report and return in one statement.
bool vyrScene_builder::fail_at(const std::string *source, int line, const std::string &message)
{
    if (m_error.empty()) {
        m_error = (source && !source->empty() ? *source + ", " : std::string()) + "line " +
                  std::to_string(line) + ": " + message;
    }
    return false;
}

bool vyrScene_builder::fail(const std::string &message)
{
    return fail_at(m_source, m_line, message);
}

vyrScene_builder::Frame &vyrScene_builder::top()
{
    return m_frames.back();
}

// The frame around the current one, provided that the current one is of this kind; null otherwise,
// or when only the bottom frame is left.
vyrScene_builder::Frame *vyrScene_builder::parentOf(int kind)
{
    if (m_frames.size() < 2 || top().kind != kind)
        return nullptr;
    return &m_frames[m_frames.size() - 2];
}

// The check at the head of most calls: false when an error came before, when a list is open, or
// when the current block is none of the given kinds. Only the last two set a message.
bool vyrScene_builder::expect(const char *what, std::initializer_list<int> kinds)
{
    if (failed())
        return false;
    if (m_inList)
        return fail(std::string(what) + " inside a list");
    for (int kind : kinds)
        if (top().kind == kind)
            return true;
    return fail(std::string(what) + " is not allowed in " + kKindNames[top().kind]);
}

void vyrScene_builder::push(Frame frame)
{
    m_frames.push_back(std::move(frame));
}

// Despite its name it only checks that the block may end and leaves the frame in place, so that
// the caller can finish the record from top() before removing the frame itself.
bool vyrScene_builder::pop(int kind, const char *what)
{
    if (failed())
        return false;
    if (m_inList)
        return fail(std::string("end of ") + what + " inside a list");
    if (m_frames.size() < 2 || top().kind != kind)
        return fail(std::string("end of ") + what + " without its beginning");
    return true;
}

// For blocks whose values were stored as they came and that need no work at their end.
bool vyrScene_builder::endBlock(int kind, const char *what)
{
    if (!pop(kind, what))
        return false;
    m_frames.pop_back();
    return true;
}

// Adds at the end in constant time by remembering each open group's last item. A null tail means
// an empty group, whose first item is then set.
void vyrScene_builder::append(vyrGroup *group, vyrGroup_item *item)
{
    item->parent = group;
    item->next = nullptr;
    vyrGroup_item *&tail = m_tails[group];
    if (tail)
        tail->next = item;
    else
        group->first_item = item;
    tail = item;
}

vyrGroup *vyrScene_builder::currentGroup()
{
    return top().group;
}

// The item's id is set before registration, so the scene sees the id from the file, or kNone when
// there was none.
void vyrScene_builder::registerItem(vyrGroup_item *item, uint32_t id)
{
    item->id = id;
    vyr_scene_add_item(m_scene, item);
}

// Searches from the innermost scope outwards, so an id defined in an inner scope hides the same id
// further out. A missing id is an error, not a null reference, which keeps references pointing
// backwards and rules out cycles.
vyrShader *vyrScene_builder::resolveShader(uint32_t id)
{
    for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
        auto it = scope->find(id);
        if (it != scope->end())
            return it->second;
    }
    fail("shader @" + std::to_string(id) + " is not defined before its use");
    return nullptr;
}

// Converts a value from the form param takes into the form a parameter slot holds: ids become
// shader pointers, texts become copies, and arrays get a block of their own. The slot is
// overwritten without being released, so it must not own anything yet.
bool vyrScene_builder::toSlot(int32_t type, const void *value, void *slot)
{
    const vyrType_info *info = vyr_type_info(vyr_type_base(type));
    if (!info || !vyr_type_known(type))
        return fail("a value of type " + std::to_string(type) + " cannot be stored");
    if (!value)
        return fail("a value is missing");
    if (isShaderType(type)) {
        uint32_t id;
        std::memcpy(&id, value, sizeof id);
        vyrShader *shader = resolveShader(id);
        // Written even when the id was not found, so that the slot holds null and not something
        // undefined.
        std::memcpy(slot, &shader, sizeof shader);
        return shader != nullptr;
    }
    if (!isMany(type)) {
        if (info->component == vyrComponent::TEXT) {
            char *text = vyr_string_dup(static_cast<const char *>(value));
            std::memcpy(slot, &text, sizeof text);
        } else {
            std::memcpy(slot, value, size_t(info->size));
        }
        return true;
    }
    const auto *given = static_cast<const vyrArray_value *>(value);
    vyrArray_value array;
    // An empty array is stored as a default vyrArray_value without allocating.
    if (!given->data || given->count == 0) {
        std::memcpy(slot, &array, sizeof array);
        return true;
    }
    const size_t element = size_t(info->size);
    auto *block = static_cast<unsigned char *>(vyr_malloc(element * given->count));
    // Cleared first because the loop may stop at an unknown shader: the elements not reached then
    // read as null when the value is released.
    std::memset(block, 0, element * given->count);
    array.data = block;
    array.count = given->count;
    // Stored at once so that a failure below leaves nothing unowned.
    std::memcpy(slot, &array, sizeof array);
    const auto *source = static_cast<const unsigned char *>(given->data);
    for (uint32_t i = 0; i < given->count; ++i) {
        unsigned char *to = block + element * i;
        if (info->component == vyrComponent::TEXT) {
            const char *text;
            // Texts and ids are stepped through by their size in the given array, while the target
            // steps by the size of a stored element; for shaders these need not be equal.
            std::memcpy(&text, source + sizeof text * i, sizeof text);
            char *copy = vyr_string_dup(text ? text : "");
            std::memcpy(to, &copy, sizeof copy);
        } else if (info->component == vyrComponent::SHADER) {
            uint32_t id;
            std::memcpy(&id, source + sizeof id * i, sizeof id);
            vyrShader *shader = resolveShader(id);
            if (!shader)
                return false;
            std::memcpy(to, &shader, sizeof shader);
        } else {
            std::memcpy(to, source + element * i, element);
        }
    }
    return true;
}

// ------------------------------------------------------------ top level

void vyrScene_builder::set_flags(uint32_t flags)
{
    if (!expect("set_flags", {kTop}))
        return;
    // Kept apart from the value, so that flags given as 0 differ from flags not given.
    vyr_scene_settings(m_scene)->has_flags = true;
    vyr_scene_settings(m_scene)->flags = flags;
}

void vyrScene_builder::set_version(int32_t version)
{
    if (!expect("set_version", {kTop}))
        return;
    vyr_scene_settings(m_scene)->has_version = true;
    vyr_scene_settings(m_scene)->version = version;
}

void vyrScene_builder::data(const void *bytes, size_t size)
{
    // The same call serves three blocks: an icon for the scene or a material, a thumbnail for a
    // group. A later call in the same block replaces the earlier bytes, and null data stores an
    // empty vector.
    if (!expect("data", {kTop, kGroup, kMaterial}))
        return;
    const auto *begin = static_cast<const uint8_t *>(bytes);
    std::vector<uint8_t> copy(begin, begin + (bytes ? size : 0));
    Frame &frame = top();
    if (frame.kind == kTop)
        vyr_scene_settings(m_scene)->icon = std::move(copy);
    else if (frame.kind == kGroup)
        frame.group->thumbnail = std::move(copy);
    else
        frame.material->icon = std::move(copy);
}

void vyrScene_builder::load_begin(const char *plugin)
{
    if (!expect("a plug-in section", {kTop}))
        return;
    Frame frame;
    frame.kind = kLoad;
    // The frame points at the list inside the scene's settings, so values land there directly and
    // the end of the section has nothing to copy.
    frame.params = &vyr_scene_settings(m_scene)->section(orEmpty(plugin)).params;
    push(std::move(frame));
}

void vyrScene_builder::load_end()
{
    endBlock(kLoad, "a plug-in section");
}

void vyrScene_builder::image_begin()
{
    if (!expect("the image section", {kTop}))
        return;
    Frame frame;
    frame.kind = kImage;
    frame.params = &vyr_scene_settings(m_scene)->image;
    push(std::move(frame));
}

void vyrScene_builder::image_end()
{
    endBlock(kImage, "the image section");
}

void vyrScene_builder::options_begin()
{
    if (!expect("the options section", {kTop}))
        return;
    Frame frame;
    frame.kind = kOptions;
    frame.params = &vyr_scene_settings(m_scene)->options;
    push(std::move(frame));
}

void vyrScene_builder::options_end()
{
    endBlock(kOptions, "the options section");
}

void vyrScene_builder::output_begin(const char *file, const char *driver, const char *format)
{
    if (!expect("an output", {kImage}))
        return;
    auto &outputs = vyr_scene_settings(m_scene)->outputs;
    outputs.push_back({orEmpty(file), orEmpty(driver), orEmpty(format), {}});
    Frame frame;
    frame.kind = kOutput;
    // Points into the newest element of a growing list. This holds because an output can only
    // begin in the image section itself, never while another output is open.
    frame.params = &outputs.back().params;
    push(std::move(frame));
}

void vyrScene_builder::output_end()
{
    endBlock(kOutput, "an output");
}

// ------------------------------------------------------------ parameters

void vyrScene_builder::param(const char *key, int32_t type, const void *value)
{
    if (failed())
        return;
    if (m_inList) {
        fail("a parameter inside a list");
        return;
    }
    // A list that has been collected does not come through here; list_end() calls setParam()
    // itself with the list mark set.
    setParam(key, type, value, false);
}

// Checks that hold for any block come first (a known type, finite numbers, a size within its
// range); then the kind of the current block decides where the value goes. `list` records that the
// value was written as a list.
bool vyrScene_builder::setParam(const char *key, int32_t type, const void *value, bool list)
{
    const std::string name = orEmpty(key);
    if (!vyr_type_known(type))
        return fail("parameter " + quoted(name) + " has type " + std::to_string(type) +
                    ", which has no value");
    Frame &frame = top();
    if (!finiteWhereNeeded(type, value))
        return fail("parameter " + quoted(name) + " holds a number that is not finite");
    if (value) {
        const std::string range = outOfRange(frame.kind, name, type, value);
        if (!range.empty())
            return fail("parameter " + quoted(name) + range);
    }
    switch (frame.kind) {
    case kLoad:
    case kImage:
    case kOptions:
    case kOutput:
    case kItem: {
        // The entry is made first, and toSlot() fills its slot in place.
        vyrParam_list::Entry *entry = frame.params->set(name, type, list);
        return toSlot(type, value, entry->slot);
    }
    case kShader: return setShaderParam(name, type, value, list);
    case kCamera: return setCameraParam(name, type, value);
    case kMaterial: return setMaterialParam(name, type, value);
    default: return fail("parameter " + quoted(name) + " is not allowed in " + kKindNames[frame.kind]);
    }
}

// A value for an unknown shader type is stored with the type it came with. For a known one the
// definition decides: the key must exist, the type must be acceptable, and the entry takes the
// definition's type.
bool vyrScene_builder::setShaderParam(const std::string &key, int32_t type, const void *value, bool list)
{
    Frame &frame = top();
    const vyrShader_definition *def = frame.definition;
    if (!def) {
        vyrParam_list::Entry *entry = frame.shaderParams.set(key, type, list);
        return toSlot(type, value, entry->slot);
    }
    const vyrShader_parameter_def *p = nullptr;
    for (int32_t i = 0; i < def->parameter_count; ++i)
        if (key == def->parameters[i].name)
            p = &def->parameters[i];
    if (!p)
        return fail("shader " + quoted(def->name) + " has no parameter " + quoted(key));
    const int32_t use = accepted(p->type, type, value);
    if (use == 0)
        return fail("parameter " + quoted(key) + " of shader " + quoted(def->name) +
                    " does not take a value of type " + std::to_string(type));
    vyrParam_list::Entry *entry = frame.shaderParams.set(key, p->type, list);
    // An integer written for a float is converted before storing, so 2 becomes 2.0f; copying its
    // bits would give a quite different number.
    if (p->type == VYR_TYPE_FLOAT && use == VYR_TYPE_INT) {
        int32_t i;
        std::memcpy(&i, value, sizeof i);
        const float f = float(i);
        return toSlot(VYR_TYPE_FLOAT, &f, entry->slot);
    }
    return toSlot(use, value, entry->slot);
}

namespace {

using CameraSetter = bool (*)(vyrCamera &camera, uint32_t &id, const void *value);

// Copies the bytes out, so the value need not be aligned for its type.
template <typename T>
T read(const void *value)
{
    T v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

vyrVector readVector(const void *value)
{
    const auto *d = static_cast<const double *>(value);
    return {d[0], d[1], d[2]};
}

// One key and type a camera accepts, with the function that stores it. The setter gets the frame's
// id as well, because the id is applied only at the end of the block; it answers false for a value
// it refuses.
struct CameraKey {
    const char *key;
    int32_t type;
    CameraSetter set;
};

// The camera's own keys; a shader key takes any shader reference.
const CameraKey kCameraKeys[] = {
    {"projection", VYR_TYPE_STRING,
     [](vyrCamera &c, uint32_t &, const void *v) {
         const std::string mode = static_cast<const char *>(v);
         // Any other word is refused, not taken as perspective.
         if (mode != "orthographic" && mode != "perspective")
             return false;
         c.orthographic = mode == "orthographic";
         return true;
     }},
    {"window", VYR_TYPE_FLOAT4,
     [](vyrCamera &c, uint32_t &, const void *v) {
         // Checked here because finiteWhereNeeded() lets plain floats be inf or nan.
         if (!allFinite<float>(v, 4))
             return false;
         std::memcpy(c.window, v, sizeof c.window);
         return true;
     }},
    {"position", VYR_TYPE_VECTOR,
     [](vyrCamera &c, uint32_t &, const void *v) {
         c.position = readVector(v);
         return true;
     }},
    {"direction", VYR_TYPE_VECTOR,
     [](vyrCamera &c, uint32_t &, const void *v) {
         c.direction = readVector(v);
         return true;
     }},
    {"up", VYR_TYPE_VECTOR,
     [](vyrCamera &c, uint32_t &, const void *v) {
         c.up = readVector(v);
         return true;
     }},
    {"pivot", VYR_TYPE_VECTOR,
     [](vyrCamera &c, uint32_t &, const void *v) {
         c.pivot = readVector(v);
         // Marks the pivot as given, whatever its position.
         c.has_pivot = 1;
         return true;
     }},
    // A single field of view halves into the four edge angles; four values
    // come in the order first, fourth, second, third.
    {"fov", VYR_TYPE_FLOAT,
     [](vyrCamera &c, uint32_t &, const void *v) {
         // Any finite angle: a camera set up through the facade may hold one
         // beyond the usual range, and its saved file must read back.
         const float fov = read<float>(v);
         if (!std::isfinite(fov))
             return false;
         c.fov = fov;
         // A field of view of 45 sets each of the four to 22.5.
         c.v_a = c.v_b = c.h_a = c.h_b = c.fov * 0.5f;
         return true;
     }},
    {"fov", VYR_TYPE_FLOAT4,
     [](vyrCamera &c, uint32_t &, const void *v) {
         const auto *a = static_cast<const float *>(v);
         if (!allFinite<float>(a, 4))
             return false;
         // The values 20, 30, 25, 35 give v_a 20, h_b 30, v_b 25 and h_a 35, and a field of view
         // of 20 + 25 = 45.
         c.v_a = a[0];
         c.h_b = a[1];
         c.v_b = a[2];
         c.h_a = a[3];
         c.fov = c.v_a + c.v_b;
         return true;
     }},
    {"flags", VYR_TYPE_INT,
     [](vyrCamera &c, uint32_t &, const void *v) {
         c.flags = read<uint32_t>(v);
         return true;
     }},
    {"id", VYR_TYPE_INT,
     [](vyrCamera &, uint32_t &id, const void *v) {
         id = read<uint32_t>(v);
         return true;
     }},
};

// The camera field a shader key stands for, or null when the key is not one of them;
// setCameraParam() then tries the plain keys.
vyrShader **cameraShader(vyrCamera &camera, const std::string &key)
{
    if (key == "lens")
        return &camera.lens_shader;
    if (key == "pixel")
        return &camera.pixel_shader;
    if (key == "reflection map")
        return &camera.environment_shader;
    return nullptr;
}

} // namespace

// A key may stand in the table more than once with different types, as "fov" does, so the search
// goes on past an entry whose type does not fit. `known` remembers that the key was seen, which
// separates a wrong type from an unknown key in the message.
bool vyrScene_builder::setCameraParam(const std::string &key, int32_t type, const void *value)
{
    Frame &frame = top();
    if (vyrShader **shader = cameraShader(*frame.camera, key)) {
        if (!isShaderType(type))
            return fail("camera parameter " + quoted(key) + " takes a shader");
        return toSlot(type, value, shader);
    }
    bool known = false;
    for (const CameraKey &entry : kCameraKeys) {
        if (key != entry.key)
            continue;
        known = true;
        // Declared outside the condition because `v` may point at it until the setter has run.
        float converted;
        const void *v = value;
        int32_t given = type;
        if (entry.type == VYR_TYPE_FLOAT && type == VYR_TYPE_INT) {
            converted = float(read<int32_t>(value));
            v = &converted;
            given = VYR_TYPE_FLOAT;
        }
        if (given != entry.type)
            continue;
        if (!entry.set(*frame.camera, frame.id, v))
            return fail("camera parameter " + quoted(key) + " has a value it does not take");
        return true;
    }
    if (known)
        return fail("camera parameter " + quoted(key) + " does not take a value of type " +
                    std::to_string(type));
    return fail("cameras have no parameter " + quoted(key));
}

bool vyrScene_builder::setMaterialParam(const std::string &key, int32_t type, const void *value)
{
    if (key != "materials")
        return fail("materials have no parameter " + quoted(key));
    // Besides an array of integers this lets an empty list of another type through, which gives an
    // empty list of materials.
    if (accepted(VYR_TYPE_ARRAY | VYR_TYPE_INT, type, value) == 0)
        return fail("\"materials\" takes an array of integers");
    const auto *array = static_cast<const vyrArray_value *>(value);
    vyrMaterial &material = *top().material;
    // The key may come twice; the later list replaces the earlier one.
    delete material.related;
    material.related = new std::vector<uint32_t>();
    if (array->data && vyr_type_base(type) == VYR_TYPE_INT)
        for (uint32_t i = 0; i < array->count; ++i)
            material.related->push_back(read<uint32_t>(static_cast<const uint32_t *>(array->data) + i));
    return true;
}

// Items are collected in m_list and reach the block only at list_end(), when the type and number
// of elements are known.
void vyrScene_builder::list_begin(const char *key)
{
    if (failed())
        return;
    if (m_inList) {
        fail("a list inside a list");
        return;
    }
    m_inList = true;
    m_listKey = orEmpty(key);
    m_list = vyrScene_value();
}

void vyrScene_builder::list_item(int32_t type, const void *value)
{
    if (failed())
        return;
    if (!m_inList) {
        fail("a list item outside a list");
        return;
    }
    // Both forms of shader reference become one type, so that they can stand in the same list.
    if (isShaderType(type))
        type = VYR_TYPE_SHADER;
    const vyrType_info *info = vyr_type_info(type);
    if (!info || isMany(type) || !value) {
        fail("list " + quoted(m_listKey) + " takes plain values only");
        return;
    }
    // The first item fixes the element type, without any conversion: an integer after a float is
    // refused.
    if (m_list.count > 0 && vyr_type_base(m_list.type) != type) {
        fail("list " + quoted(m_listKey) + " mixes types");
        return;
    }
    m_list.type = type == VYR_TYPE_SHADER ? int32_t(VYR_TYPE_SHADER_LIST) : (VYR_TYPE_ARRAY | type);
    ++m_list.count;
    if (info->component == vyrComponent::TEXT) {
        m_list.texts.push_back(static_cast<const char *>(value));
        return;
    }
    // Copied in the form param takes, so a shader adds the four bytes of its id and is looked up
    // only when the list is stored.
    const size_t size = vyr_scene_value_element_size(type);
    const auto *bytes = static_cast<const unsigned char *>(value);
    m_list.bytes.insert(m_list.bytes.end(), bytes, bytes + size);
}

void vyrScene_builder::list_end()
{
    if (failed())
        return;
    if (!m_inList) {
        fail("end of a list outside a list");
        return;
    }
    m_inList = false;
    if (m_list.count == 0)
        m_list.type = VYR_TYPE_ARRAY | VYR_TYPE_STRING;
    setParam(m_listKey.c_str(), m_list.type, m_list.raw(), true);
}

// ------------------------------------------------------------ shaders

uint32_t vyrScene_builder::shader_begin(const char *type)
{
    // An id is used up even if the definition is then refused, so the answer is always a fresh
    // number.
    const uint32_t id = next_shader_id();
    shader_begin_as(type, id);
    return id;
}

// Begins a shader under an id the caller chose, as when it stands in the text being read. The
// shader is created only at shader_end(), and until then its own id does not resolve, so it cannot
// refer to itself.
void vyrScene_builder::shader_begin_as(const char *type, uint32_t id)
{
    if (!expect("a shader definition", kShaderHomes))
        return;
    Frame frame;
    frame.kind = kShader;
    frame.shaderType = orEmpty(type);
    frame.shaderId = id;
    frame.definition = vyr_shader_definition_find(frame.shaderType.c_str());
    push(std::move(frame));
}

void vyrScene_builder::shader_link(const char *key, uint32_t shader_id)
{
    if (!expect("link", {kShader}))
        return;
    // The shader is resolved now, in the scopes open at this point; whether the key takes a sub
    // shader is checked at the end of the definition.
    if (vyrShader *shader = resolveShader(shader_id))
        top().links.emplace_back(orEmpty(key), shader);
}

void vyrScene_builder::shader_end()
{
    if (!pop(kShader, "a shader definition"))
        return;
    // Works on the frame while it is still on the stack; the frame goes afterwards whether or not
    // this succeeded.
    finishShader(top());
    m_frames.pop_back();
}

// Creates the shader in steps that depend on each other: settle the definition, create and
// register the shader, copy the parameters, connect the sub shaders, then measure the network. The
// id becomes usable only in the last statement, so a shader that failed on the way cannot be
// referred to.
void vyrScene_builder::finishShader(Frame &frame)
{
    const vyrShader_definition *def = frame.definition;
    // For an unknown type a definition is made from what the file gave: each parameter with its
    // type, and marked as linkable where a link names it. A link to a key without a value is
    // refused, since no type is known for it.
    if (!def) {
        std::vector<vyrShader_parameter_spec> specs;
        for (const vyrParam_list::Entry &entry : frame.shaderParams)
            specs.push_back({entry.key, entry.type, 0});
        for (const auto &link : frame.links) {
            bool found = false;
            for (vyrShader_parameter_spec &spec : specs)
                if (spec.name == link.first)
                    spec.link = 1, found = true;
            if (!found) {
                fail("link to " + quoted(link.first) + ", which shader " + quoted(frame.shaderType) +
                     " does not give");
                return;
            }
        }
        def = vyr_scene_add_definition(m_scene, vyr_shader_definition_make(frame.shaderType, specs));
    }
    vyrShader *shader = vyr_shader_create(def);
    // Registered before the remaining checks, so that the scene already holds it if one of them
    // fails.
    vyr_scene_add_shader(m_scene, shader);
    for (const vyrParam_list::Entry &entry : frame.shaderParams) {
        const int32_t index = vyr_shader_parameter_find(shader, entry.key.c_str());
        const vyrShader_parameter_def &p = def->parameters[index];
        void *slot = vyr_shader_parameter_slot(shader, index);
        // The slot's present value is released before the file's value takes its place.
        vyr_value_release(p.type, slot);
        vyr_value_copy(p.type, slot, entry.slot);
        // A text whose help carries this marker names an image file, which leads to two extra
        // steps: mapping the name and registering the image.
        if (p.type == VYR_TYPE_STRING && hasMarker(p.help, "-file-")) {
            const char *named = static_cast<const char *>(read<char *>(slot));
            const char *mapped = vyr_texture_name_mapped(named, VYR_TEXTURE_NAMES_READ);
            // Compares pointers, not characters: getting the same pointer back means that the name
            // was not mapped and the slot can stay.
            if (mapped != named) {
                vyr_value_release(p.type, slot);
                vyr_value_copy(p.type, slot, &mapped);
            }
            const char *file = static_cast<const char *>(read<char *>(slot));
            if (file && *file) {
                // Images are shared by name, so a second shader using the same file finds the
                // first one's record. Each parameter that names the file counts as one reference.
                vyrImage *image = vyr_scene_find_image(m_scene, file);
                if (!image) {
                    image = new vyrImage;
                    image->name = vyr_string_dup(file);
                    vyr_scene_add_image(m_scene, image);
                }
                ++image->ref_count;
            }
        }
    }
    for (const auto &link : frame.links) {
        const int32_t index = vyr_shader_parameter_find(shader, link.first.c_str());
        // A definition can exist without this key or with the key not open to links, so both cases
        // are refused.
        if (index < 0 || def->parameters[index].link == 0) {
            fail("parameter " + quoted(link.first) + " of shader " + quoted(def->name) +
                 " takes no sub shader");
            return;
        }
        vyr_set_subshader(shader, index, link.second);
    }
    if (frame.hasAttributes)
        vyr_shader_attributes_set(shader, frame.attributes.c_str());
    // References come only to shaders defined before, so each one's reach
    // is known: a network that fans out is refused here, before an edit or
    // a walk of it would take every path.
    std::vector<const vyrShader *> feeding;
    vyr_shader_feeding(shader, feeding);
    // The shader counts as 1, plus the reach of each shader feeding it: two feeders of reach 1
    // give 3, and two feeders of reach 3 give 7. Shared shaders count once for each path, which is
    // how a small network can grow very large.
    uint64_t reach = 1;
    for (const vyrShader *fed : feeding) {
        const auto known = m_reach.find(fed);
        reach += known == m_reach.end() ? 1 : known->second;
    }
    if (reach > kVyrSceneMaxShaderReach) {
        fail("the references of shader @" + std::to_string(frame.shaderId) + " expand to more than the limit of " +
             std::to_string(kVyrSceneMaxShaderReach) + " shaders");
        return;
    }
    m_reach[shader] = uint32_t(reach);
    // A second definition of an id in the same scope replaces the first for later references;
    // shaders already connected keep theirs.
    m_scopes.back()[frame.shaderId] = shader;
}

// Holds shader definitions where the parameters of a block are being written. It opens no scope of
// its own, so its shaders stay visible after it ends.
void vyrScene_builder::nested_begin()
{
    if (!expect("a nested block", kShaderHomes))
        return;
    Frame frame;
    frame.kind = kNested;
    push(std::move(frame));
}

void vyrScene_builder::nested_end()
{
    endBlock(kNested, "a nested block");
}

// ------------------------------------------------------------ hierarchy

void vyrScene_builder::group_begin(const char *name, uint8_t has_contents)
{
    if (!expect("a group", kItemHomes))
        return;
    vyrGroup *parent = currentGroup();
    auto *group = new vyrGroup;
    group->name = vyr_string_dup(orEmpty(name).c_str());
    group->has_contents = has_contents;
    group->parent = parent;
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_GROUP;
    item->ref = group;
    group->own_item = item;
    // The group is linked into its parent at once, so its contents hang in the scene from the
    // start; only the registration of its item waits for the id.
    append(parent, item);
    m_tails[group] = nullptr;
    Frame frame;
    frame.kind = kGroup;
    frame.group = group;
    frame.item = item;
    push(std::move(frame));
}

void vyrScene_builder::group_end()
{
    if (!pop(kGroup, "a group"))
        return;
    // Done after the contents, as the id may come anywhere in the block. Nested items are
    // therefore registered before the group that holds them.
    registerItem(top().item, top().id);
    // Nothing can be added to a closed group, so its tail is no longer needed.
    m_tails.erase(top().group);
    m_frames.pop_back();
}

void vyrScene_builder::object_begin(const char *name, bool visible)
{
    if (!expect("an object", kItemHomes))
        return;
    // Only a frame is made here: whether the object becomes a mesh or an instance depends on what
    // the block holds, so finishObject() creates it.
    Frame frame;
    frame.kind = kObject;
    frame.group = currentGroup();
    frame.name = orEmpty(name);
    frame.visible = visible;
    push(std::move(frame));
}

void vyrScene_builder::mesh(const vyrTrimesh &mesh)
{
    if (!expect("a mesh", {kObject}))
        return;
    Frame &frame = top();
    if (frame.hasMesh || frame.hasGeometry) {
        fail("an object holds one mesh or one geometry reference");
        return;
    }
    // A count without its array is refused first, because the checks below read as many elements
    // as the counts say.
    const bool complete = (mesh.positions || !mesh.vertex_count) && (mesh.normals || !mesh.normal_count) &&
                          (mesh.uvs || !mesh.uv_count) && (mesh.colors || !mesh.color_count) &&
                          (mesh.indices || !mesh.triangle_count);
    if (!complete) {
        fail("a mesh array is missing");
        return;
    }
    if (!allFinite<float>(mesh.positions, size_t(mesh.vertex_count) * 3) ||
        !allFinite<float>(mesh.normals, size_t(mesh.normal_count) * 3) ||
        !allFinite<float>(mesh.uvs, size_t(mesh.uv_count) * 2) ||
        !allFinite<float>(mesh.colors, size_t(mesh.color_count) * 4)) {
        fail("a mesh holds a number that is not finite");
        return;
    }
    // Each index must name an existing vertex: with 3 vertices, 2 is the highest allowed.
    for (size_t i = 0; i < size_t(mesh.triangle_count) * 3; ++i)
        if (mesh.indices[i] >= mesh.vertex_count) {
            fail("triangle index " + std::to_string(mesh.indices[i]) + " is beyond the " +
                 std::to_string(mesh.vertex_count) + " vertices");
            return;
        }
    frame.hasMesh = true;
    // Copied, because the arrays belong to the caller and may be gone after this call.
    frame.positions.assign(mesh.positions, mesh.positions + size_t(mesh.vertex_count) * 3);
    frame.normals.assign(mesh.normals, mesh.normals + size_t(mesh.normal_count) * 3);
    frame.uvs.assign(mesh.uvs, mesh.uvs + size_t(mesh.uv_count) * 2);
    frame.colors.assign(mesh.colors, mesh.colors + size_t(mesh.color_count) * 4);
    frame.indices.assign(mesh.indices, mesh.indices + size_t(mesh.triangle_count) * 3);
}

void vyrScene_builder::geometry(uint32_t object_id)
{
    if (!expect("a geometry reference", {kObject}))
        return;
    Frame &frame = top();
    if (frame.hasMesh || frame.hasGeometry) {
        fail("an object holds one mesh or one geometry reference");
        return;
    }
    frame.hasGeometry = true;
    frame.geometryId = object_id;
    // An object with this id may come later in the file, so the line is noted for finish().
    frame.geometryLine = m_line;
}

void vyrScene_builder::material_ref_id(uint32_t id, const vyrMaterial *)
{
    if (!expect("a material reference", {kObject}))
        return;
    auto it = m_materials.find(id);
    if (it == m_materials.end()) {
        fail("material " + std::to_string(id) + " is not defined before its use");
        return;
    }
    top().materials.push_back(it->second);
}

void vyrScene_builder::material_ref_name(const char *name, const vyrMaterial *)
{
    if (!expect("a material reference", {kObject}))
        return;
    const std::string wanted = orEmpty(name);
    // Goes through the materials in the order they were finished, so the first of several with the
    // same name is taken. Instance materials are among them.
    for (vyrMaterial *material : m_materialOrder)
        if (material->name && wanted == material->name) {
            top().materials.push_back(material);
            return;
        }
    fail("material " + quoted(wanted) + " is not defined before its use");
}

void vyrScene_builder::object_end()
{
    if (!pop(kObject, "an object"))
        return;
    finishObject(top());
    m_frames.pop_back();
}

// Turns the collected frame into an object with its item, links it into the group and registers
// it. An object with neither mesh nor reference becomes an empty mesh object.
void vyrScene_builder::finishObject(Frame &frame)
{
    vyrObject *object;
    auto *item = new vyrGroup_item;
    if (frame.hasGeometry) {
        auto *instance = new vyrInstance_object;
        // The instance is in the scene without a source from here until finish() connects it.
        m_pending.push_back({instance, frame.geometryId, m_source ? *m_source : std::string(), frame.geometryLine});
        object = instance;
        item->kind = VYR_ITEM_INSTANCE;
    } else {
        auto *mesh = new vyrMesh_object;
        mesh->positions = std::move(frame.positions);
        mesh->normals = std::move(frame.normals);
        mesh->uvs = std::move(frame.uvs);
        mesh->colors = std::move(frame.colors);
        mesh->indices = std::move(frame.indices);
        object = mesh;
        item->kind = VYR_ITEM_OBJECT;
    }
    object->name = vyr_string_dup(frame.name.c_str());
    object->flags |= frame.flags;
    object->materials = std::move(frame.materials);
    object->material = object->materials.empty() ? nullptr : object->materials.front();
    object->attributes = std::move(frame.objectAttributes);
    object->parent = frame.group;
    for (const vyrMatrix &matrix : frame.transforms)
        vyr_object_append_transform(object, matrix);
    // Chains the attached items in file order by always writing to the last open link.
    vyrGroup_item **link = &object->first_animation;
    for (vyrGroup_item *attached : frame.attached) {
        *link = attached;
        link = &attached->next;
    }
    item->ref = object;
    item->own_flags = frame.visible ? VYR_ITEM_OWN_VISIBLE : 0;
    object->id = frame.id;
    append(frame.group, item);
    const uint32_t fileId = frame.id;
    registerItem(item, frame.id);
    // Keyed by the id in the file, whatever id the object has after registration, since references
    // use the file's numbers. When two objects give the same id, the first one stays.
    if (fileId != kNone)
        m_objects.emplace(fileId, object);
}

void vyrScene_builder::camera_begin(const char *name)
{
    if (!expect("a camera", kItemHomes))
        return;
    auto *camera = new vyrCamera;
    camera->name = vyr_string_dup(orEmpty(name).c_str());
    // The camera joins the scene before its parameters arrive, so they are written straight into
    // it.
    vyr_scene_add_camera(m_scene, camera);
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_CAMERA;
    item->ref = camera;
    append(currentGroup(), item);
    Frame frame;
    frame.kind = kCamera;
    frame.camera = camera;
    frame.item = item;
    push(std::move(frame));
}

void vyrScene_builder::camera_end()
{
    if (!pop(kCamera, "a camera"))
        return;
    registerItem(top().item, top().id);
    m_frames.pop_back();
}

// An item in a group or at the top level becomes a member of that group; one inside an object or a
// camera is attached to it instead and stays out of the group's list.
void vyrScene_builder::item_begin(const char *installer, const char *name)
{
    if (!expect("an item", {kTop, kGroup, kObject, kCamera}))
        return;
    auto *animation = new vyrAnimation;
    animation->name = vyr_string_dup(orEmpty(name).c_str());
    animation->installer = vyr_string_dup(orEmpty(installer).c_str());
    vyr_scene_add_animation(m_scene, animation);
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_ANIMATION;
    item->ref = animation;
    Frame &parent = top();
    if (parent.kind == kObject) {
        vyr_scene_add_attached_item(m_scene, item);
        // The object does not exist yet, so its items wait in the frame until finishObject() links
        // them.
        parent.attached.push_back(item);
    } else if (parent.kind == kCamera) {
        vyr_scene_add_attached_item(m_scene, item);
        // The camera already exists, so the item goes directly to the end of its list.
        vyrGroup_item **link = &parent.camera->first_item;
        while (*link)
            link = &(*link)->next;
        *link = item;
    } else {
        append(currentGroup(), item);
    }
    Frame frame;
    frame.kind = kItem;
    frame.params = &animation->parameters;
    frame.item = item;
    frame.animation = animation;
    push(std::move(frame));
}

void vyrScene_builder::item_end()
{
    if (!pop(kItem, "an item"))
        return;
    top().item->flags = top().flags;
    registerItem(top().item, top().id);
    m_frames.pop_back();
}

void vyrScene_builder::placement_begin(const char *name)
{
    if (!expect("a placement", kItemHomes))
        return;
    auto *placement = new vyrPlacement;
    placement->name = vyr_string_dup(orEmpty(name).c_str());
    vyr_scene_add_placement(m_scene, placement);
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_PLACEMENT;
    item->ref = placement;
    append(currentGroup(), item);
    Frame frame;
    frame.kind = kPlacement;
    frame.item = item;
    frame.placement = placement;
    push(std::move(frame));
}

void vyrScene_builder::placement_end()
{
    if (!pop(kPlacement, "a placement"))
        return;
    // Flags land on the item here, not on the placement record.
    top().item->flags = top().flags;
    registerItem(top().item, top().id);
    m_frames.pop_back();
}

void vyrScene_builder::chunk_begin(int32_t type, const void *data, uint32_t size)
{
    if (!expect("a chunk", kItemHomes))
        return;
    // Allocated with vyr_malloc, not new, so all its fields have to be set here. An empty chunk
    // keeps a null data pointer.
    auto *chunk = static_cast<vyrBinary_chunk *>(vyr_malloc(sizeof(vyrBinary_chunk)));
    chunk->type_id = type;
    chunk->size = data ? size : 0;
    chunk->data = nullptr;
    if (chunk->size) {
        chunk->data = static_cast<uint8_t *>(vyr_malloc(chunk->size));
        std::memcpy(chunk->data, data, chunk->size);
    }
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_BINARY_CHUNK;
    item->ref = chunk;
    append(currentGroup(), item);
    Frame frame;
    frame.kind = kChunk;
    frame.item = item;
    push(std::move(frame));
}

void vyrScene_builder::chunk_end()
{
    if (!pop(kChunk, "a chunk"))
        return;
    registerItem(top().item, top().id);
    m_frames.pop_back();
}

// ------------------------------------------------------------ materials

void vyrScene_builder::material_begin(const char *name, bool instance)
{
    if (!expect("a material", {kTop, kPlacement}))
        return;
    // The two must agree: an instance material only inside a placement, any other only at the top
    // level.
    if (instance != (top().kind == kPlacement)) {
        fail(instance ? "an instance material belongs in a placement"
                      : "a placement holds an instance material");
        return;
    }
    // The placement's material is set when the first one ends, so a second is caught here.
    if (top().kind == kPlacement && top().placement->material) {
        fail("a placement holds one material");
        return;
    }
    Frame frame;
    frame.kind = kMaterial;
    // Owned by the frame until finishMaterial() hands it on, so an error in between frees it.
    frame.material.reset(new vyrMaterial);
    frame.material->name = vyr_string_dup(orEmpty(name).c_str());
    frame.instanceMaterial = instance;
    push(std::move(frame));
}

void vyrScene_builder::material_shader(int32_t slot, uint32_t shader_id)
{
    if (!expect("a material shader", {kMaterial}))
        return;
    if (slot != 0 && slot != 5) {
        fail("material shader slot " + std::to_string(slot) + " is neither 0 nor 5");
        return;
    }
    vyrShader *shader = resolveShader(shader_id);
    if (!shader)
        return;
    (slot == 0 ? top().material->shader : top().material->geometry_shader) = shader;
}

void vyrScene_builder::material_end()
{
    if (!pop(kMaterial, "a material"))
        return;
    finishMaterial(top());
    m_frames.pop_back();
}

void vyrScene_builder::finishMaterial(Frame &frame)
{
    // The scene takes the material over here. The file's id is copied apart so that references
    // find the material by that number even if the scene gives it another.
    vyrMaterial *material = frame.material.release();
    material->flags = frame.flags;
    const uint32_t fileId = frame.id;
    material->id = frame.id;
    vyr_scene_add_material(m_scene, material);
    if (fileId != kNone)
        m_materials.emplace(fileId, material);
    m_materialOrder.push_back(material);
    // Must run while the material's own frame is still on top, as parentOf() looks one frame below
    // it.
    if (Frame *placement = parentOf(kMaterial); placement && placement->kind == kPlacement)
        placement->placement->material = material;
}

// ------------------------------------------------------------ item details

void vyrScene_builder::named_transform_begin(const char *name)
{
    if (!expect("a named transform", {kGroup}))
        return;
    const std::string which = orEmpty(name);
    // The name is checked before the frame is pushed, so transform() can treat the last of the
    // three as its default case.
    if (which != "group_transform" && which != "group_local_transform" && which != "group_texture_transform") {
        fail("unknown named transform " + quoted(which));
        return;
    }
    Frame frame;
    frame.kind = kNamedTransform;
    frame.name = which;
    // The frame carries the enclosing group, so the matrix that follows is written straight into
    // it.
    frame.group = currentGroup();
    push(std::move(frame));
}

void vyrScene_builder::named_transform_end()
{
    endBlock(kNamedTransform, "a named transform");
}

void vyrScene_builder::transform(const vyrMatrix &matrix)
{
    if (!expect("transform", {kGroup, kNamedTransform, kObject, kCamera, kPlacement}))
        return;
    if (!finiteMatrix(matrix)) {
        fail("a transform holds a number that is not finite");
        return;
    }
    Frame &frame = top();
    // A group, camera or placement keeps the last matrix given. An object gathers all of its
    // matrices and applies them in file order when it is finished.
    switch (frame.kind) {
    case kGroup:
        frame.group->input_transform = matrix;
        // A bare transform and "group_transform" fill the same matrix; the mode, 1 here and 0
        // there, records which form was used, and the later one wins.
        frame.group->transform_mode = 1;
        break;
    case kNamedTransform:
        if (frame.name == "group_transform") {
            frame.group->input_transform = matrix;
            frame.group->transform_mode = 0;
        } else if (frame.name == "group_local_transform") {
            frame.group->local_transform = matrix;
        } else {
            frame.group->texture_to_world = matrix;
        }
        break;
    case kObject:
        // Finite matrices can still overflow together: two scales of 1e200 multiply to infinity.
        // The running product finds this at the matrix that causes it.
        frame.placed = frame.placed * matrix;
        if (!finiteMatrix(frame.placed)) {
            fail("the object's transforms multiply to a number that is not finite");
            return;
        }
        frame.transforms.push_back(matrix);
        break;
    case kCamera: frame.camera->transform = matrix; break;
    default: frame.placement->transform = matrix; break;
    }
}

void vyrScene_builder::id(uint32_t id)
{
    // Cameras are absent because their id and flags come as parameters, through kCameraKeys.
    if (expect("id", {kGroup, kObject, kItem, kPlacement, kMaterial, kChunk}))
        top().id = id;
}

void vyrScene_builder::flags(uint32_t flags)
{
    if (!expect("flags", {kGroup, kObject, kItem, kPlacement, kMaterial}))
        return;
    // A group takes its flags at once, since group_end() does not copy them from the frame.
    if (top().kind == kGroup)
        top().group->flags = flags;
    else
        top().flags = flags;
}

void vyrScene_builder::attribute(const char *name, const char *value)
{
    if (!expect("attribute", {kGroup, kObject, kMaterial, kShader}))
        return;
    Frame &frame = top();
    vyrAttribute entry{orEmpty(name), orEmpty(value)};
    switch (frame.kind) {
    case kGroup: frame.group->attributes.push_back(std::move(entry)); break;
    case kObject: frame.objectAttributes.push_back(std::move(entry)); break;
    // The newest stands first; the file holds the oldest first.
    case kMaterial:
        // Attributes a, b, c in the file end up as c, b, a in the material, while groups and
        // objects keep the file's order.
        frame.material->attributes.insert(frame.material->attributes.begin(), std::move(entry));
        break;
    default:
        // A shader has a single text under this one name; giving it again replaces it.
        if (entry.name != "attributes") {
            fail("shaders have no attribute " + quoted(entry.name));
            return;
        }
        frame.hasAttributes = true;
        frame.attributes = entry.value;
    }
}

// Must be called after the last block has ended: it reports lists and blocks left open and
// connects instances to their geometry. Waiting until now lets an instance stand before the object
// it refers to.
void vyrScene_builder::finish()
{
    if (failed())
        return;
    if (m_inList) {
        fail("list " + quoted(m_listKey) + " is not ended");
        return;
    }
    if (m_frames.size() > 1) {
        fail(std::string(kKindNames[top().kind]) + " is not ended");
        return;
    }
    for (const Pending &pending : m_pending) {
        auto it = m_objects.find(pending.geometry);
        // Only a mesh object can be a source; an id that belongs to another instance is refused
        // like an unknown one, so instances do not form chains.
        auto *source = it == m_objects.end() ? nullptr : dynamic_cast<vyrMesh_object *>(it->second);
        if (!source) {
            // Reported at the place where the reference stood, not at the end of the file, which
            // is the current position by now.
            fail_at(&pending.source, pending.line,
                   "geometry " + std::to_string(pending.geometry) + " names no mesh object");
            return;
        }
        pending.instance->source = source;
    }
    m_pending.clear();
}
