/*
 * Holds the built-in shader definitions and builds further ones from a list of parameters. On
 * first use the constant table is turned into parameter records and definitions, and the lookup
 * functions then hand out pointers into that one catalogue. vyr_shader_definition_make produces a
 * separate store with its own names. Both ways end in vyr_shader_layout, which settles where each
 * value lies in a shader's value block.
 */
#include "vyrrender/vyrshaderdef.h"

#include <cstring>

#include "vyrrender/vyrshaderinfo.h"

namespace {

// One row describes one parameter of the shader it names. A colour's defaults fill the first three
// numbers, a single value the first.
struct CatalogueEntry {
    const char *shader;
    const char *name;
    int32_t type;
    int32_t link;
    const char *help;
    double defaults[4];
};

// Rows of one shader stand together; their order is the parameter order.
constexpr CatalogueEntry kCatalogue[] = {
    {"rtrt_surface", "base_color", VYR_TYPE_COLOR, 1, "-color- -tex- Base colour", {0.8, 0.8, 0.8, 0}},
    {"rtrt_surface", "roughness", VYR_TYPE_FLOAT, 1, "-tex- Microfacet roughness: 0 mirror, 1 matte", {0.5, 0, 0, 0}},
    {"rtrt_surface", "metallic", VYR_TYPE_FLOAT, 1, "-tex- 0 dielectric, 1 conductor tinted by the base colour", {0, 0, 0, 0}},
    {"rtrt_surface", "specular", VYR_TYPE_FLOAT, 0, "-specular- Weight of the specular layer", {1, 0, 0, 0}},
    {"rtrt_surface", "transmission", VYR_TYPE_FLOAT, 0, "0 opaque, 1 clear glass", {0, 0, 0, 0}},
    {"rtrt_surface", "ior", VYR_TYPE_FLOAT, 0, "Index of refraction", {1.5, 0, 0, 0}},
    {"rtrt_surface", "opacity", VYR_TYPE_FLOAT, 1, "-tex- Below 1 the surface is partly cut away", {1, 0, 0, 0}},
    {"rtrt_surface", "emission", VYR_TYPE_COLOR, 1, "-color- Radiance emitted from both faces", {0, 0, 0, 0}},
    {"rtrt_environment", "image", VYR_TYPE_STRING, 0, "-file- Lat-long HDR map; none: the colour alone", {0, 0, 0, 0}},
    {"rtrt_environment", "color", VYR_TYPE_COLOR, 0, "-color- Colour without a map, tint of a map", {1, 1, 1, 0}},
    {"rtrt_environment", "intensity", VYR_TYPE_FLOAT, 0, "Scale of the radiance", {1, 0, 0, 0}},
    {"rtrt_environment", "rotation", VYR_TYPE_FLOAT, 0, "Turn about the up axis, degrees", {0, 0, 0, 0}},
    {"rtrt_image", "file", VYR_TYPE_STRING, 0, "-file- Image file", {0, 0, 0, 0}},
    {"rtrt_image", "mapping", VYR_TYPE_INT, 0, "0: the mesh's texture coordinates", {0, 0, 0, 0}},
};

constexpr size_t kCatalogueSize = sizeof kCatalogue / sizeof kCatalogue[0];

// The definitions point into `parameters`, and `list` points into `definitions`. Neither vector
// may grow once those pointers are taken, and a copy of this object would still point into the
// original.
struct Catalogue {
    std::vector<vyrShader_parameter_def> parameters;
    std::vector<vyrShader_definition> definitions;
    std::vector<const vyrShader_definition *> list;

    Catalogue()
    {
        parameters.reserve(kCatalogueSize);
        std::vector<size_t> starts;
        for (size_t i = 0; i < kCatalogueSize; ++i) {
            const CatalogueEntry &row = kCatalogue[i];
            // A change of name between neighbouring rows starts a new shader, so rows of one
            // shader that were split up would become two definitions. The present table gives the
            // starts 0, 8 and 12.
            if (i == 0 || std::strcmp(kCatalogue[i - 1].shader, row.shader) != 0)
                starts.push_back(i);
            vyrShader_parameter_def def;
            def.name = row.name;
            def.type = row.type;
            def.link = row.link;
            def.help = row.help;
            std::memcpy(def.defaults, row.defaults, sizeof def.defaults);
            parameters.push_back(def);
        }
        // The end of the table closes the last shader, so each count is the distance to the next
        // start: 8 - 0, 12 - 8 and 14 - 12 give 8, 4 and 2 parameters.
        starts.push_back(kCatalogueSize);
        // Sized once before the loop, because the addresses of the elements go into `list`.
        definitions.resize(starts.size() - 1);
        for (size_t d = 0; d + 1 < starts.size(); ++d) {
            vyrShader_definition &def = definitions[d];
            def.name = kCatalogue[starts[d]].shader;
            def.parameters = &parameters[starts[d]];
            def.parameter_count = int32_t(starts[d + 1] - starts[d]);
            def.value_size = vyr_shader_layout(&parameters[starts[d]], def.parameter_count);
            // Null for a shader without built-in answers, such as rtrt_image.
            def.info = vyr_builtin_shader_info(def.name);
            list.push_back(&def);
        }
    }
};

const Catalogue &catalogue()
{
    // Built by the first caller; the language makes other threads wait until it is complete. It is
    // not changed afterwards, so pointers into it can be kept until the program exits.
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

// Fills in size and offset of each parameter and answers the size of the whole value block. Each
// size is rounded up to a multiple of 8, which keeps every offset aligned to 8: sizes 12, 4 and 4
// get offsets 0, 16 and 24, and the block takes 32 bytes.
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

// The definition points into the strings and vectors of its store, so the store must outlive every
// use of the definition and its contents must stay in place.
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
        // The text pointers are taken only after `names` is complete, since growing the vector
        // could move the strings.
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
