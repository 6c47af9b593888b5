// Where a node type sits in the type tree: a category and a subcategory.
#pragma once

#include <cstdint>

#include <QtCore/QHashFunctions>
#include <QtCore/QMetaType>

namespace vyrMaterialGraph {

enum NodeCategoryCode : int32_t {
    CategoryNone = 0,
    CategoryMaterials = 1,
    CategoryTextures = 2,
    CategoryUtilities = 3,
    CategoryAnimation = 4,
    CategoryGeometry = 5,
    CategoryRoot = 6,
    CategoryLabelComposite = 7,
};

// Several categories share these codes: Legacy occurs under materials, textures and utilities. A
// folder is therefore known by the pair, not by the subcategory alone.
enum NodeSubcategoryCode : int32_t {
    SubcategoryNone = 0,
    SubcategoryBasic = 1,
    SubcategorySpecial = 2,
    SubcategoryAdvanced = 3,
    SubcategoryMiscellaneous = 4,
    SubcategoryLightSources = 5,
    SubcategoryImageTextures = 6,
    Subcategory2DTextures = 7,
    Subcategory3DTextures = 8,
    SubcategoryExperimental = 9,
    SubcategoryLegacy = 10,
    SubcategoryDebug = 11,
};

// Subcategory 0 with a category set names the top folder of that category.
struct KNodeCategory {
    int32_t category = 0;
    int32_t subcategory = 0;

    constexpr KNodeCategory() = default;
    constexpr KNodeCategory(int32_t c, int32_t s) : category(c), subcategory(s) {}
    constexpr bool operator==(const KNodeCategory &o) const
    {
        return category == o.category && subcategory == o.subcategory;
    }
    constexpr bool operator!=(const KNodeCategory &o) const { return !(*this == o); }
};

// Puts the category in the upper 32 bits and the subcategory in the lower: (1, 3) becomes
// 0x100000003. The unsigned casts keep a negative subcategory from spilling into the upper half.
inline uint qHash(const KNodeCategory &c, uint seed = 0)
{
    return ::qHash((quint64(quint32(c.category)) << 32) | quint32(c.subcategory), seed);
}

} // namespace vyrMaterialGraph

// Lets a QVariant hold the pair, as the folder items of the type model need.
Q_DECLARE_METATYPE(vyrMaterialGraph::KNodeCategory)
