/*
 * Turns the generated constant tables into the descriptors from which node types are built. An
 * entry picks one of the default descriptor functions by number, and descriptorOf then lays the
 * entry's own values over the result. Parameter information takes a second path: the raw rows of a
 * whole group are copied and translated when one of its entries first needs them, and kept in
 * static storage. Descriptors point into that storage, so their parameter information stays valid
 * after the call.
 */
#include "kscene/materialgraph/core/types/builtincatalogue.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/animation/kshaderanimation.h"
#include "kscene/materialgraph/core/nodes/geometry/kgeometrynodes.h"
#include "kscene/materialgraph/core/nodes/lights/kieslight.h"
#include "kscene/materialgraph/core/nodes/lights/kspotlight.h"
#include "kscene/materialgraph/core/nodes/materials/kanisotropic.h"
#include "kscene/materialgraph/core/nodes/materials/kclothnode.h"
#include "kscene/materialgraph/core/nodes/materials/kdarezunode.h"
#include "kscene/materialgraph/core/nodes/materials/kmultilayernode.h"
#include "kscene/materialgraph/core/nodes/materials/kmeasuredmaterial.h"
#include "kscene/materialgraph/core/nodes/materials/kmetalnode.h"
#include "kscene/materialgraph/core/nodes/special/kcutaway.h"
#include "kscene/materialgraph/core/nodes/special/kunitswitchnodes.h"
#include "kscene/materialgraph/core/nodes/textures/k2dlegacynode.h"
#include "kscene/materialgraph/core/nodes/textures/kgradientnode.h"
#include "kscene/materialgraph/core/nodes/textures/kmatcapnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexture2dnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexture3dnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemap.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemaplegacy.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemaptiled.h"
#include "kscene/materialgraph/core/nodes/textures/kvideomap.h"
#include "kscene/materialgraph/core/nodes/textures/ktriplanar.h"
#include "kscene/materialgraph/core/nodes/textures/kvolume.h"

namespace vyrMaterialGraph {
namespace catalogue {

namespace {

#include "kscene/materialgraph/core/types/builtincatalogue.inc"

using DefaultsFn = ShaderTypeDescriptor (*)(const QString &, const char *);

// In the order of DescriptorDefaults.
const DefaultsFn kDefaults[] = {
    materialDescriptor, basicMaterialDescriptor, specialMaterialDescriptor, advancedMaterialDescriptor,
    lightSourceDescriptor, texture3DDescriptor, imageTextureDescriptor, texture2DDescriptor,
    legacyTexture2DDescriptor, utilityDescriptor, animationDescriptor, geometryDescriptor, rootDescriptor,
    labelCompositeDescriptor,
};

// Count stands last in the enum, so its value is the number of groups.
constexpr size_t kGroups = size_t(CatalogueGroup::Count);

// The tables of one group in usable form: each table's rows followed by
// its end row. Help texts keep the translation of the time they were built.
struct GroupTables {
    // The arrays live on the heap, so the pointers in byIndex hold while this vector grows.
    std::vector<std::unique_ptr<ShaderParameterInfo[]>> tables;
    // Parallel to kParameterTables; null for other groups' tables.
    std::vector<const ShaderParameterInfo *> byIndex;
};

// Builds the tables of one group on the first request; later calls return the same object. The
// once flag makes concurrent first calls wait for a single build, and nothing changes the tables
// afterwards.
const GroupTables &groupTables(CatalogueGroup group)
{
    static std::array<std::once_flag, kGroups> once;
    static std::array<GroupTables, kGroups> tables;
    const size_t g = size_t(group);
    std::call_once(once[g], [g] {
        GroupTables &out = tables[g];
        // Full length with nulls, so a catalogue entry's table number can index it directly.
        out.byIndex.assign(std::size(kParameterTables), nullptr);
        for (size_t t = 0; t < std::size(kParameterTables); ++t) {
            const RawParameterTable &raw = kParameterTables[t];
            if (size_t(raw.group) != g)
                continue;
            // One row more than the source has: with a count of 3, rows 0 to 2 are filled and row
            // 3 stays as constructed, marking the end.
            std::unique_ptr<ShaderParameterInfo[]> rows(new ShaderParameterInfo[size_t(raw.count) + 1]);
            for (int r = 0; r < raw.count; ++r) {
                // All tables share one row array; first is where this one starts. With first 10
                // and count 3 it takes rows 10 to 12.
                const RawParameterInfo &src = kParameterInfoRows[raw.first + r];
                rows[r].key = src.key;
                rows[r].label = src.label;
                // The help pointer is read before the test, so it must not be null; an empty text
                // is not looked up for translation.
                rows[r].help = *src.help
                                   ? QCoreApplication::translate("vyrMaterialGraph::KShaderTypeModel", src.help)
                                   : QString();
                rows[r].flags = src.flags;
                rows[r].type = src.type;
            }
            // Taken before the move below, which hands over ownership but leaves the array where
            // it is.
            out.byIndex[t] = rows.get();
            out.tables.push_back(std::move(rows));
        }
    });
    return tables[g];
}

} // namespace

size_t entryCount() { return std::size(kCatalogue); }
const CatalogueEntry &entry(size_t i) { return kCatalogue[i]; }
size_t parameterTableCount() { return std::size(kParameterTables); }
const RawParameterTable &parameterTable(size_t i) { return kParameterTables[i]; }
const RawParameterInfo &parameterRow(size_t i) { return kParameterInfoRows[i]; }

ShaderTypeDescriptor descriptorOf(const CatalogueEntry &e)
{
    // The enum value is the position in kDefaults, so both must keep the same order: Light is 4
    // and picks the fifth function, lightSourceDescriptor.
    ShaderTypeDescriptor d = kDefaults[size_t(e.defaults)](QString::fromLatin1(e.name), e.label);
    d.subcategory = e.subcategory;
    d.flags = e.flags;
    d.outputType = e.outputType;
    if (e.ownNodeFactory)
        d.nodeFactory = e.nodeFactory;
    // The entry must name a table of its own group; another group's slot is null here.
    d.parameterInfo = e.parameterTable >= 0 ? groupTables(e.group).byIndex[size_t(e.parameterTable)] : nullptr;
    d.aliases = e.aliases;
    return d;
}

} // namespace catalogue
} // namespace vyrMaterialGraph
