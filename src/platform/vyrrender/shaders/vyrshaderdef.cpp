/*
 * Turns the catalogue's rows into shader definitions and answers lookups by shader name, parameter
 * index and parameter name. The first lookup builds one constant catalogue that later ones share.
 * A lookup with a scene tries the built-in definitions first, then those the scene keeps, under
 * its registry lock. Built-in definitions and those made at run time get their value block from
 * the same layout function.
 */
#include "vyrrender/shaders/vyrshaderdef.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/scene/vyrscenestate.h"
#include "vyrrender/shaders/vyrshadercatalogue.h"

namespace {

// A linear search that runs once for each definition while the catalogue is built; a shader
// without an output row gets VYR_OUTPUT_NONE.
int32_t outputOf(const vyrShader_catalogue_part &part, const char *shader)
{
    for (size_t i = 0; i < part.output_count; ++i)
        if (std::strcmp(part.outputs[i].shader, shader) == 0)
            return part.outputs[i].output_type;
    return VYR_OUTPUT_NONE;
}

struct Catalogue {
    std::vector<vyrShader_parameter_def> parameters;
    std::vector<vyrShader_definition> definitions;
    std::vector<const vyrShader_definition *> list;
    // The same by name: scenes and the material editor look definitions
    // up by name all the time. The first of a name wins, as in the list.
    std::unordered_map<std::string_view, const vyrShader_definition *> byName;

    // Works in two passes: the first fills `parameters` and notes where each shader starts, the
    // second sets the pointers, once nothing moves any more.
    Catalogue()
    {
        const vyrShader_catalogue_part parts[] = {vyr_catalogue_renderer(), vyr_catalogue_lenses(),
                                                  vyr_catalogue_engine()};
        // `part` points into the local array above, so these records serve only inside the
        // constructor.
        struct Start {
            size_t index;  // first parameter in `parameters`
            const vyrShader_catalogue_part *part;
            const char *shader;
        };
        std::vector<Start> starts;
        // An upper bound: a row adds at most one parameter and one end entry. Three rows of two
        // shaders need 3 + 2 = 5 places and reserve 6.
        size_t total = 0;
        for (const vyrShader_catalogue_part &part : parts)
            total += part.count * 2;
        // Definitions point into `parameters`: it must not grow after this.
        parameters.reserve(total);
        for (const vyrShader_catalogue_part &part : parts) {
            for (size_t i = 0; i < part.count; ++i) {
                const vyrShader_catalogue_row &row = part.rows[i];
                // The first row of a part opens a definition even if the part before ended with
                // the same shader name.
                if (i == 0 || std::strcmp(part.rows[i - 1].shader, row.shader) != 0) {
                    // Each table ends in an entry of type 0.
                    if (!starts.empty())
                        parameters.emplace_back();
                    starts.push_back({parameters.size(), &part, row.shader});
                }
                // A row without a parameter name declares a shader that has none: its start is
                // noted above and its count comes out as 0.
                if (!row.name)
                    continue;
                vyrShader_parameter_def def;
                def.name = row.name;
                def.type = row.type;
                def.link = row.link;
                def.help = row.help;
                std::memcpy(def.defaults, row.defaults, sizeof def.defaults);
                parameters.push_back(def);
            }
        }
        // The loop closes a table only when the next one starts, so the last is closed here.
        parameters.emplace_back();
        // Sized once, since the list and the name map keep addresses of its elements.
        definitions.resize(starts.size());
        for (size_t d = 0; d < starts.size(); ++d) {
            const size_t first = starts[d].index;
            // Index of the table's end entry. Shaders with 2 and 1 parameters start at 0 and 3 in
            // 5 entries: the ends are 2 and 4, the counts 2 - 0 = 2 and 4 - 3 = 1.
            const size_t last = d + 1 < starts.size() ? starts[d + 1].index - 1 : parameters.size() - 1;
            vyrShader_definition &def = definitions[d];
            def.name = starts[d].shader;
            def.parameters = &parameters[first];
            def.parameter_count = int32_t(last - first);
            def.output_type = outputOf(*starts[d].part, def.name);
            def.value_size = vyr_shader_layout(&parameters[first], def.parameter_count);
            def.info = starts[d].part->info ? starts[d].part->info(def.name) : nullptr;
            list.push_back(&def);
            // The key is a view of the name, not a copy, so the text has to outlive the map.
            byName.emplace(def.name, &def);
        }
    }
};

const Catalogue &catalogue()
{
    // Built on the first call; the language lets one thread build it while others wait, and after
    // that it is only read, so lookups take no lock.
    static const Catalogue instance;
    return instance;
}

} // namespace

const vyrShader_definition *vyr_shader_definition_find(const char *name)
{
    if (!name)
        return nullptr;
    const Catalogue &all = catalogue();
    const auto found = all.byName.find(name);
    return found == all.byName.end() ? nullptr : found->second;
}

const std::vector<const vyrShader_definition *> &vyr_shader_definitions()
{
    return catalogue().list;
}

const vyrShader_definition *vyr_shader_definition_lookup(vyrScene *scene, const char *name)
{
    if (!name)
        return nullptr;
    if (const vyrShader_definition *def = vyr_shader_definition_find(name))
        return def;
    // Built-in names resolve without a scene; only the search below needs one.
    if (!scene)
        return nullptr;
    std::lock_guard<std::mutex> lock(scene->state->registryMutex);
    // The result points into the scene's store and is good only as long as the scene keeps that
    // store.
    for (const auto &store : scene->model->definitions)
        if (store && store->name == name)
            return &store->definition;
    return nullptr;
}

int32_t vyr_shader_definition_output_type(const vyrShader_definition *definition)
{
    return definition ? definition->output_type : VYR_OUTPUT_NONE;
}

int32_t vyr_shader_definition_parameter_count(const vyrShader_definition *definition)
{
    return definition ? definition->parameter_count : 0;
}

const vyrShader_parameter_def *vyr_shader_definition_parameter(const vyrShader_definition *definition,
                                                               int32_t index)
{
    // An index equal to the count would reach the end entry, so it is refused too.
    if (!definition || index < 0 || index >= definition->parameter_count)
        return nullptr;
    return &definition->parameters[index];
}

int32_t vyr_shader_definition_parameter_find(const vyrShader_definition *definition, const char *name)
{
    if (!definition || !name)
        return -1;
    for (int32_t i = 0; i < definition->parameter_count; ++i)
        if (definition->parameters[i].name && std::strcmp(definition->parameters[i].name, name) == 0)
            return i;
    return -1;
}

int32_t vyr_shader_layout(vyrShader_parameter_def *parameters, int32_t count)
{
    int32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        parameters[i].size = vyr_type_size(parameters[i].type);
        parameters[i].offset = offset;
        // Rounds the size up to a multiple of 8. Sizes 12, 4 and 8 get the offsets 0, 16 and 24,
        // and the block is 32 bytes.
        offset += (parameters[i].size + 7) & ~7;
    }
    return offset;
}

std::unique_ptr<vyrShader_definition_store> vyr_shader_definition_make(
    const std::string &name, const std::vector<vyrShader_parameter_spec> &parameters)
{
    // The definition points into the strings and the table of its own store. Handing on the
    // unique_ptr leaves them in place, while a copy of the store would still point into the first
    // one.
    auto store = std::make_unique<vyrShader_definition_store>();
    store->name = name;
    store->names.reserve(parameters.size());
    for (const vyrShader_parameter_spec &spec : parameters)
        store->names.push_back(spec.name);
    // One more: the table ends in an entry of type 0.
    store->parameters.resize(parameters.size() + 1);
    // Text pointers are taken only now that all names are in place; adding a name later could move
    // the strings and leave the pointers dangling.
    for (size_t i = 0; i < parameters.size(); ++i) {
        store->parameters[i].name = store->names[i].c_str();
        store->parameters[i].type = parameters[i].type;
        store->parameters[i].link = parameters[i].link;
    }
    store->definition.name = store->name.c_str();
    store->definition.parameters = store->parameters.data();
    store->definition.parameter_count = int32_t(parameters.size());
    store->definition.value_size =
        vyr_shader_layout(store->parameters.data(), store->definition.parameter_count);
    return store;
}
