// The built-in catalogue as data: one entry per type in registration order
// and the parameter-information tables of 42 of them (generated into
// builtincatalogue.inc by scripts/gen_materialgraph_tables.py).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kscene/materialgraph/core/types/shadertypedescriptor.h"

namespace vyrMaterialGraph {
namespace catalogue {

enum class CatalogueGroup : int { Material, Texture, Utility, Animation, Geometry, Builtin, Count };

enum class DescriptorDefaults : int {
    Material, Basic, Special, Advanced, Light, Tex3d, Image, Tex2d, Legacy2d, Utility, Animation, Geometry,
    Root, LabelComposite,
};

struct RawParameterInfo {
    const char *key;
    const char *label;
    const char *help;
    int32_t flags;
    int32_t type;
};

struct RawParameterTable {
    const char *typeName;
    CatalogueGroup group;
    int first;
    int count;
};

struct CatalogueEntry {
    CatalogueGroup group;
    DescriptorDefaults defaults;
    const char *name;
    const char *label;
    int32_t subcategory;
    int32_t flags;
    int32_t outputType;
    // False keeps the node factory of the defaults.
    bool ownNodeFactory;
    NodeFactory nodeFactory;
    // Index into the tables, -1 for none.
    int parameterTable;
    const char *const *aliases;
};

size_t entryCount();
const CatalogueEntry &entry(size_t i);
size_t parameterTableCount();
const RawParameterTable &parameterTable(size_t i);
const RawParameterInfo &parameterRow(size_t i);

// The descriptor of an entry; its parameter information is built, once per
// process, when its group is first asked for.
ShaderTypeDescriptor descriptorOf(const CatalogueEntry &entry);

} // namespace catalogue
} // namespace vyrMaterialGraph
