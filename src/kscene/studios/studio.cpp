/*
 * Keeps a studio's parts in step with its flags word and converts the record to and from the
 * "studio" document. Writing puts the sub-material choices out twice, once by material name and
 * once by material id; reading uses one list at most, picked by the document's version. The
 * name-based paths need a scene from the render API, the id-based ones do not. Reading fills the
 * members directly instead of through the setters, so the flags stay as the document stored them.
 */
#include "kscene/studios/studio.h"

#include "kscene/bop/boptags.h"
#include "kscene/bop/bopvariant.h"
#include "kscene/bop/bopwriter.h"
#include "kscene/studios/bopfields.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/scene/vyrmaterialfind.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace studios {

using namespace bopfields;

namespace {

// The scope flag of a scene-wide lookup by name.
constexpr uint32_t kFindInScene = VYR_MATERIAL_FIND_SCENE;

// A null API gives a null scene, which both name-based paths test for before any material lookup.
vyrScene *sceneOf(vyrRT_api *api) { return api ? api->scene_get() : nullptr; }

} // namespace

Studio::Studio(vyr::StudioId id) : m_id(id) {}

Studio::~Studio() = default;

static void setBit(uint32_t &flags, uint32_t bit, bool on)
{
    // Changes the given bit alone: flags 0x003 with bit 0x001 turned off become 0x002, and every
    // other bit survives.
    flags = on ? (flags | bit) : (flags & ~bit);
}

void Studio::setCamera(int32_t id)
{
    m_camera = id;
    // Only -1 means "no camera"; id 0 and other negative ids count as set. The environment and
    // image style setters follow the same rule.
    setBit(m_flags, StudioHasCamera, id != -1);
}

void Studio::setEnvironment(int32_t id)
{
    m_environment = id;
    setBit(m_flags, StudioHasEnvironment, id != -1);
}

void Studio::setImageStyle(int32_t id)
{
    m_imageStyle = id;
    setBit(m_flags, StudioHasImageStyle, id != -1);
}

void Studio::setModelSets(std::vector<uint32_t> ids)
{
    m_modelSets = std::move(ids);
    // Tests the member, not the parameter, because the move has already taken the parameter's
    // contents.
    setBit(m_flags, StudioHasModelSets, !m_modelSets.empty());
}

void Studio::setMultiMaterials(std::vector<MultiMaterialChoice> choices)
{
    m_multiMaterials = std::move(choices);
    setBit(m_flags, StudioHasMultiMaterials, !m_multiMaterials.empty());
}

void Studio::setThumbnail(std::string bytes, bool rendered)
{
    m_thumbnail = std::move(bytes);
    // Empty bytes clear both thumbnail bits, even when rendered is true, so the rendered bit is
    // not set by this method without a thumbnail.
    const bool has = !m_thumbnail.empty();
    setBit(m_flags, StudioHasThumbnail, has);
    setBit(m_flags, StudioRenderedThumbnail, has && rendered);
}

void Studio::copyContentsFrom(const StudioPtr &other)
{
    // A null or identical source leaves this record untouched.
    if (!other || other.get() == this)
        return;
    m_name = other->m_name;
    // The flags can be copied as one word because every part they describe is copied with them;
    // the setters would rebuild only their own bits and lose the active and deleted ones.
    m_flags = other->m_flags;
    m_camera = other->m_camera;
    m_modelSets = other->m_modelSets;
    m_environment = other->m_environment;
    m_multiMaterials = other->m_multiMaterials;
    m_imageStyle = other->m_imageStyle;
    m_thumbnail = other->m_thumbnail;
}

// ------------------------------------------------------------------ write

bool Studio::write(std::ostream &out, vyrRT_api *api) const
{
    bop::Writer w(out);
    bop::writeObjectBegin(w, bop::KindCustom, "studio");
    bop::writeInt32Field(w, "version", m_version);
    bop::writeStringField(w, "name", m_name);
    bop::writeInt32Field(w, "flags", int32_t(m_flags));
    // Ids go out unsigned: "none" (-1) is written as 4294967295, and read() casts it back to -1.
    // The environment and image style below work the same way.
    bop::writeUInt32Field(w, "camera", uint32_t(m_camera));
    // The list is written even when empty, so the key is there in every document.
    writeKey(w, "model_set_list");
    put(w, bop::tag::ListBegin);
    for (uint32_t id : m_modelSets)
        writeUInt32Value(w, id);
    put(w, bop::tag::ListEnd);
    // Both helpers write to the same stream as this method, so they have to run here, between two
    // complete fields and before the object is closed.
    writeMultiMaterialsByName(out, api);
    writeMultiMaterialsById(out);
    bop::writeUInt32Field(w, "environment", uint32_t(m_environment));
    bop::writeBoolField(w, "forceEnvironmentThumbnail", m_forceEnvironmentThumbnail);
    // Without a thumbnail the key is left out altogether; read() then ends with an empty
    // thumbnail.
    if (!m_thumbnail.empty()) {
        writeKey(w, "thumbnail_png_data");
        bop::writeByteArrayValue(w, reinterpret_cast<const uint8_t *>(m_thumbnail.data()), m_thumbnail.size());
    }
    bop::writeUInt32Field(w, "imagestyle", uint32_t(m_imageStyle));
    put(w, bop::tag::ObjectEnd);
    return true;
}

void Studio::writeMultiMaterialsByName(std::ostream &out, vyrRT_api *api) const
{
    bop::Writer w(out);
    writeKey(w, "multi_material_list");
    put(w, bop::tag::ListBegin);
    // The list is still opened and closed without a scene; it just gets no entries.
    vyrScene *scene = sceneOf(api);
    for (MultiMaterialChoice choice : m_multiMaterials) {
        vyrMaterial *parent = scene ? vyr_material_get(scene, parentMaterial(choice)) : nullptr;
        vyrMaterial *sub = scene ? vyr_material_get(scene, subMaterial(choice)) : nullptr;
        // A choice needs both of its materials to be written by name. One that fails here is
        // missing from this list only, since the id-based list takes every choice.
        if (!parent || !sub)
            continue;
        bop::writeObjectBegin(w, bop::KindCustom, "multi_material");
        bop::writeStringField(w, "parent", parent->name ? parent->name : "");
        bop::writeStringField(w, "sub", sub->name ? sub->name : "");
        put(w, bop::tag::ObjectEnd);
    }
    put(w, bop::tag::ListEnd);
}

void Studio::writeMultiMaterialsById(std::ostream &out) const
{
    bop::Writer w(out);
    writeKey(w, "multi_material_list_v1");
    put(w, bop::tag::ListBegin);
    // Needs no lookup, so no choice is dropped. The choice 0x0000000700000003 goes out as parent 3
    // and sub 7.
    for (MultiMaterialChoice choice : m_multiMaterials) {
        bop::writeObjectBegin(w, bop::KindCustom, "multi_material_v1");
        bop::writeUInt32Field(w, "parent", parentMaterial(choice));
        bop::writeUInt32Field(w, "sub", subMaterial(choice));
        put(w, bop::tag::ObjectEnd);
    }
    put(w, bop::tag::ListEnd);
}

// ------------------------------------------------------------------- read

bool Studio::read(const bop::Object &object, vyrRT_api *api)
{
    if (object.typeName() != "studio")
        return false;
    // The type and name checks come before the first assignment, so a false result leaves the
    // record as it was.
    const std::string *name = stringField(object, "name");
    if (!name)
        return false;
    m_name = *name;
    // A document without a version counts as version 0 and therefore gets its choices from the
    // name-based list.
    m_version = scalarOr<int32_t>(object, "version", 0);
    // Taken as stored; nothing further down recomputes the bits from the parts that were actually
    // read.
    m_flags = uint32_t(scalarOr<int32_t>(object, "flags", 0));
    m_camera = int32_t(scalarOr<uint32_t>(object, "camera", 0xFFFFFFFFu));
    m_environment = int32_t(scalarOr<uint32_t>(object, "environment", 0xFFFFFFFFu));
    m_forceEnvironmentThumbnail = scalarOr<bool>(object, "forceEnvironmentThumbnail", false);
    m_modelSets.clear();
    // Accepts signed and unsigned 32-bit elements and skips the rest. The array and type tests
    // must come first, because the static_cast is valid only for the exact variant class.
    if (const bop::List *list = object.findList("model_set_list"))
        for (const bop::VariantPtr &element : *list)
            if (element && !element->isArray &&
                (element->valueType == bop::UInt32Type || element->valueType == bop::Int32Type))
                m_modelSets.push_back(element->valueType == bop::UInt32Type
                                          ? static_cast<const bop::VariantValue<uint32_t> &>(*element).value()
                                          : uint32_t(static_cast<const bop::VariantValue<int32_t> &>(*element).value()));
    m_multiMaterials.clear();
    // Any version other than 0 or 1 leaves the choices empty, while the remaining fields are still
    // read.
    if (m_version == 0)
        readMultiMaterialsByName(object, api);
    else if (m_version == 1)
        readMultiMaterialsById(object);
    m_thumbnail.clear();
    // The array and element type tests guard the static_cast below, which does no check of its
    // own.
    if (const bop::Variant *v = object.find("thumbnail_png_data"); v && v->isArray && v->valueType == bop::UInt8Type) {
        const auto &bytes = static_cast<const bop::VariantArray<uint8_t> *>(v)->elements();
        m_thumbnail.assign(bytes.begin(), bytes.end());
    }
    m_imageStyle = int32_t(scalarOr<uint32_t>(object, "imagestyle", 0xFFFFFFFFu));
    return true;
}

// Turns stored names into the ids the materials have in the current scene. Without a scene no
// choices are read, and read() still succeeds.
void Studio::readMultiMaterialsByName(const bop::Object &object, vyrRT_api *api)
{
    const bop::List *list = object.findList("multi_material_list");
    vyrScene *scene = sceneOf(api);
    if (!list || !scene)
        return;
    for (const bop::VariantPtr &element : *list) {
        const bop::Object *pair = element ? element->asObject() : nullptr;
        if (!pair)
            continue;
        const std::string *parentName = stringField(*pair, "parent");
        const std::string *subName = stringField(*pair, "sub");
        if (!parentName || !subName)
            continue;
        vyrMaterial *parent = vyr_material_find(scene, parentName->c_str(), kFindInScene);
        vyrMaterial *sub = vyr_material_find(scene, subName->c_str(), kFindInScene);
        // Half a pair is of no use: unless both names are found, the choice is dropped and the
        // loop goes on with the next.
        if (parent && sub)
            m_multiMaterials.push_back(multiMaterialChoice(parent->id, sub->id));
    }
}

// Takes the ids as stored, without checking that the scene has such materials; it therefore works
// without a render API.
void Studio::readMultiMaterialsById(const bop::Object &object)
{
    const bop::List *list = object.findList("multi_material_list_v1");
    if (!list)
        return;
    for (const bop::VariantPtr &element : *list) {
        const bop::Object *pair = element ? element->asObject() : nullptr;
        if (!pair)
            continue;
        m_multiMaterials.push_back(multiMaterialChoice(scalarOr<uint32_t>(*pair, "parent", 0xFFFFFFFFu),
                                                       scalarOr<uint32_t>(*pair, "sub", 0xFFFFFFFFu)));
    }
}

} // namespace studios
