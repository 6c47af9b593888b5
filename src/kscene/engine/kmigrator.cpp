/*
 * Puts a decorator around a scene's parser that, after a successful parse of a file older than the
 * current version, renames the sub-materials of multi-materials. The new name comes from metadata
 * held in the attributes of each sub-material's innermost shader. init() installs the decorator,
 * and shutdown() or the destructor gives the scene its former parser back.
 */
#include "kscene/engine/kmigrator.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kscene/engine/vyrbase64.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "rtapi/materials/vyrrt_parameter_access.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshader.h"

namespace {

constexpr const char *kMetaPrefix = "--MATMETA--";
// Must equal the length of kMetaPrefix: it bounds the comparison and marks where the encoded part
// begins.
constexpr size_t kMetaPrefixLength = 11;
// Bump maps over composites over bump maps ... end here.
constexpr int kMaxWrapDepth = 64;

bool isMulti(const vyrMaterial *material) { return material->flags & VYR_MATERIAL_SUB; }

bool definitionIs(const vyrShader_definition *definition, const char *name)
{
    return definition->name && std::strcmp(definition->name, name) == 0;
}

vyrShader *lastOfList(const vyrShader_parameter &parameter)
{
    vyrArray_value list;
    parameter.value16(&list);
    if (!list.data || list.count == 0)
        return nullptr;
    return static_cast<vyrShader **>(list.data)[list.count - 1];
}

// Follows bump maps through their inner shader and composites through the last shader of their
// list until another kind of shader is reached. A bump map over a composite of {a, b} yields b. A
// wrapper with a missing or wrongly typed parameter yields null, not itself, and so does a chain
// beyond the depth limit.
vyrShader *unwrap(vyrShader *shader, int depth)
{
    const vyrShader_definition *definition = shader ? vyr_shader_definition(shader) : nullptr;
    if (!definition || depth > kMaxWrapDepth)
        return nullptr;
    if (definitionIs(definition, "vyr_bumpmap")) {
        vyrShader_parameter parameter(shader, "shader");
        // The library keeps a shader reference as a shader value.
        const bool isShader = parameter.type() == VYR_TYPE_LINK || parameter.type() == VYR_TYPE_SHADER;
        return parameter.is_valid() && isShader ? unwrap(parameter.shader_value(), depth + 1) : nullptr;
    }
    if (definitionIs(definition, "vyr_composite")) {
        vyrShader_parameter parameter(shader, "shaders");
        return parameter.is_valid() && parameter.type() == VYR_TYPE_SHADER_LIST
                   ? unwrap(lastOfList(parameter), depth + 1)
                   : nullptr;
    }
    return shader;
}

} // namespace

bool ParserDecorator::parse(vyrScene *scene, const char *path, std::string &error)
{
    if (!m_wrapped || !m_wrapped->parse(scene, path, error))
        return false;
    // The version is asked for only after the parse, when it can be that of the file just read.
    const vyrRT_api *api = vyr_get_rt_api(scene);
    if (api && api->file_version() < KMigrator::kCurrentVersionCode)
        vyr_materials_migrate(scene);
    return true;
}

KMigrator::~KMigrator() { unwrapParser(); }

bool KMigrator::init()
{
    wrapParser(scene());
    return true;
}

void KMigrator::shutdown() { unwrapParser(); }

bool KMigrator::wrapParser(vyrScene *target)
{
    if (!target)
        return false;
    // The old wrapper has to go first. Otherwise, on the same scene, vyr_get_parser() would return
    // it, and the new decorator would wrap an object that the assignment below destroys.
    unwrapParser();
    m_wrapper = std::make_unique<ParserDecorator>(vyr_get_parser(target), this);
    m_scene = target;
    vyr_set_parser(target, m_wrapper.get());
    return true;
}

// The scene must not be left holding a parser that is gone.
void KMigrator::unwrapParser()
{
    if (!m_wrapper)
        return;
    // If another parser was installed in the meantime, it is left in place; only our own wrapper
    // is replaced by the one it wrapped.
    if (m_scene && vyr_get_parser(m_scene) == m_wrapper.get())
        vyr_set_parser(m_scene, m_wrapper->wrapped());
    m_wrapper.reset();
    m_scene = nullptr;
}

void vyr_materials_migrate(vyrScene *scene)
{
    // The library does not say which materials a parse made: all are taken.
    for (vyrMaterial *material : vyr_in_project_materials(scene))
        if (material && isMulti(material))
            vyr_multi_material_migrate(scene, material);
}

void vyr_multi_material_migrate(vyrScene *scene, vyrMaterial *material)
{
    if (!material || !material->related)
        return;
    vyr_vnote("Migrating material '%s'\n", material->name ? material->name : "(no name)");
    std::vector<uint32_t> &ids = *material->related;
    // Drops the material's own id and ids without a material, changing the stored list itself. For
    // material 5 with {5, 8, 9} and no material 9, {8} remains. The lookups in the loop below rely
    // on this.
    const auto dropped = [&](uint32_t id) { return id == material->id || !vyr_material_get(scene, id); };
    ids.erase(std::remove_if(ids.begin(), ids.end(), dropped), ids.end());
    for (uint32_t id : ids)
        vyr_material_migrate(vyr_material_get(scene, id));
}

// Leaves the material's name alone unless a base shader is found and its metadata holds a
// non-empty "__name".
void vyr_material_migrate(vyrMaterial *material)
{
    vyrShader *base = material ? vyr_material_unwrap(material->shader) : nullptr;
    const char *attributes = base ? vyr_shader_attributes_get(base) : nullptr;
    if (!attributes)
        return;
    const auto metadata = vyr_material_metadata_read(attributes);
    const auto found = metadata.find("__name");
    if (found != metadata.end() && !found->second.empty())
        vyr_material_rename(material, found->second.c_str());
}

vyrShader *vyr_material_unwrap(vyrShader *shader) { return unwrap(shader, 0); }

// Attributes without the prefix give an empty map, which callers see as having no name. The
// decoded bytes are passed on with their size, so they need not be free of zero bytes.
std::map<std::string, std::string> vyr_material_metadata_read(const char *attributes)
{
    if (!attributes || std::strncmp(attributes, kMetaPrefix, kMetaPrefixLength) != 0)
        return {};
    const std::string bytes = vyr_base64_decode(attributes + kMetaPrefixLength);
    return vyr_string_map_read(bytes.data(), bytes.size());
}
