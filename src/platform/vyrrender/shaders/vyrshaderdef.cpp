#include "vyrrender/shaders/vyrshaderdef.h"

#include <cstring>

#include "vyrrender/shaders/vyrshadercatalogue.h"

namespace {

struct Catalogue {
    std::vector<vyrShader_parameter_def> parameters;
    std::vector<vyrShader_definition> definitions;
    std::vector<const vyrShader_definition *> list;

    Catalogue()
    {
        const vyrShader_catalogue_part parts[] = {vyr_catalogue_renderer(), vyr_catalogue_lenses(),
                                                  vyr_catalogue_materials()};
        size_t total = 0;
        for (const vyrShader_catalogue_part &part : parts)
            total += part.count;
        // Definitions point into `parameters`: it must not grow after this.
        parameters.reserve(total);
        struct Start {
            size_t index;
            const vyrShader_catalogue_part *part;
        };
        std::vector<Start> starts;
        for (const vyrShader_catalogue_part &part : parts) {
            for (size_t i = 0; i < part.count; ++i) {
                const vyrShader_catalogue_row &row = part.rows[i];
                if (i == 0 || std::strcmp(part.rows[i - 1].shader, row.shader) != 0)
                    starts.push_back({parameters.size(), &part});
                vyrShader_parameter_def def;
                def.name = row.name;
                def.type = row.type;
                def.link = row.link;
                def.help = row.help;
                std::memcpy(def.defaults, row.defaults, sizeof def.defaults);
                parameters.push_back(def);
            }
        }
        definitions.resize(starts.size());
        for (size_t d = 0; d < starts.size(); ++d) {
            const size_t first = starts[d].index;
            const size_t last = d + 1 < starts.size() ? starts[d + 1].index : parameters.size();
            vyrShader_definition &def = definitions[d];
            def.name = rowAt(parts, first).shader;
            def.parameters = &parameters[first];
            def.parameter_count = int32_t(last - first);
            def.value_size = vyr_shader_layout(&parameters[first], def.parameter_count);
            def.info = starts[d].part->info ? starts[d].part->info(def.name) : nullptr;
            list.push_back(&def);
        }
    }

    // The catalogue row behind the parameter at `index` of all parts.
    template <size_t N>
    static const vyrShader_catalogue_row &rowAt(const vyrShader_catalogue_part (&parts)[N], size_t index)
    {
        for (const vyrShader_catalogue_part &part : parts) {
            if (index < part.count)
                return part.rows[index];
            index -= part.count;
        }
        return parts[0].rows[0];
    }
};

const Catalogue &catalogue()
{
    static const Catalogue instance;
    return instance;
}

} // namespace

const vyrShader_definition *vyr_shader_definition_find(const char *name)
{
    if (!name)
        return nullptr;
    for (const vyrShader_definition *def : catalogue().list)
        if (std::strcmp(def->name, name) == 0)
            return def;
    return nullptr;
}

const std::vector<const vyrShader_definition *> &vyr_shader_definitions()
{
    return catalogue().list;
}

int32_t vyr_shader_layout(vyrShader_parameter_def *parameters, int32_t count)
{
    int32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        parameters[i].size = vyr_type_size(parameters[i].type);
        parameters[i].offset = offset;
        offset += (parameters[i].size + 7) & ~7;
    }
    return offset;
}

std::unique_ptr<vyrShader_definition_store> vyr_shader_definition_make(
    const std::string &name, const std::vector<vyrShader_parameter_spec> &parameters)
{
    auto store = std::make_unique<vyrShader_definition_store>();
    store->name = name;
    store->names.reserve(parameters.size());
    for (const vyrShader_parameter_spec &spec : parameters)
        store->names.push_back(spec.name);
    store->parameters.resize(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
        store->parameters[i].name = store->names[i].c_str();
        store->parameters[i].type = parameters[i].type;
        store->parameters[i].link = parameters[i].link;
    }
    store->definition.name = store->name.c_str();
    store->definition.parameters = store->parameters.data();
    store->definition.parameter_count = int32_t(store->parameters.size());
    store->definition.value_size =
        vyr_shader_layout(store->parameters.data(), store->definition.parameter_count);
    return store;
}
