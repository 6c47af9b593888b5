// The built-in catalogue as the type model registers it: names, aliases,
// labels, hidden entries, folders and the parameter-information tables.
#include <gtest/gtest.h>

#include <QtCore/QSet>

#include "kscene/materialgraph/core/materialgraphfixture.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/types/builtincatalogue.h"
#include "kscene/materialgraph/core/types/kshadertype.h"

using namespace vyrMaterialGraph;

namespace {

// Compares the registered catalogue with expected values written out here, both through the type
// model and in the raw tables beneath it. Lookups go through typeByName, which follows aliases and
// also finds hidden types, while the tree tests walk the model's rows and see only what is shown.
// The fixture supplies the model; the test of the raw tables does without it. Counts and order are
// part of the checks, so adding a catalogue entry means changing numbers here.
class Catalogue : public materialgraphtest::EngineFixture {};

struct NameCase {
    // Serves only to label a failure. The lookup text is what goes into typeByName, and type is
    // the name the result must report; for an alias the two differ, as texture_rgba leads to
    // __texture_map.
    std::string name;
    const char *lookup;
    const char *type;
    const char *label;
    uint32_t flags;
    int32_t category;
    int32_t subcategory;
};

// Every alias, and entries whose label, flags or place the tree depends on.
const NameCase kNames[] = {
    {"texture_rgb", "texture_rgb", "__texture_map", "Texture Map (Legacy)", 0x81, 2, 10},
    {"texture_rgba", "texture_rgba", "__texture_map", "Texture Map (Legacy)", 0x81, 2, 10},
    {"texture_normalmap_normal", "texture_normalmap_normal", "__texture_map", "Texture Map (Legacy)", 0x81, 2, 10},
    {"texture_bumpmap_normal", "texture_bumpmap_normal", "__texture_map", "Texture Map (Legacy)", 0x81, 2, 10},
    {"texture2_rgb", "texture2_rgb", "__texture", "Texture Map", 0x1, 2, 6},
    {"texture2_rgba", "texture2_rgba", "__texture", "Texture Map", 0x1, 2, 6},
    {"vyr_metal_coated", "vyr_metal_coated", "vyr_metal", "Metal", 0x10, 1, 1},
    {"bsdf_axf_svbrdf", "bsdf_axf_svbrdf", "__measured", "Measured", 0, 1, 3},
    {"bsdf_axf_btf", "bsdf_axf_btf", "__measured", "Measured", 0, 1, 3},
    {"bsdf_axf_carpaint", "bsdf_axf_carpaint", "__measured", "Measured", 0, 1, 3},
    {"bsdf_axf_generic", "bsdf_axf_generic", "__measured", "Measured", 0, 1, 3},
    {"bsdf_radiance", "bsdf_radiance", "__measured", "Measured", 0, 1, 3},
    {"vyr_measured_bsdf", "vyr_measured_bsdf", "__measured", "Measured", 0, 1, 3},
    {"vyr_rad_bsdf", "vyr_rad_bsdf", "__measured", "Measured", 0, 1, 3},
    {"vertex_color", "vertex_color", "vyr_vertex_color", "Vertex Color", 0, 2, 8},
    {"general_legacy", "vyr_general", "vyr_general", "General (Legacy)", 0x80, 1, 10},
    {"weave_legacy", "vyr_weave", "vyr_weave", "Cloth Weave (Legacy)", 0x81, 2, 10},
    {"advanced_label_shader", "vyr_advanced", "vyr_advanced", "Advanced", 0x12, 1, 3},
    {"mesh_bump_and_mapping", "vyr_mesh", "vyr_mesh", "Mesh", 0x5, 2, 7},
    {"mapping2d", "mapping2d", "mapping2d", "Mapping 2D", 0x4, 3, 0},
    {"sequence", "sequence_rgba", "sequence_rgba", "Video Map", 0x21, 2, 6},
    {"animation_color", "animation_color", "animation_color", "Color Fade", 0x60, 4, 0},
    {"scattering", "vyr_scattering_medium", "vyr_scattering_medium", "Scattering Medium", 0x1800, 1, 3},
    {"root", "__root", "__root", "Material", 0x400, 6, 0},
    {"label_composite", "__label_composite", "__label_composite", "Labels", 0x400, 7, 0},
};

TEST_F(Catalogue, NamesAndAliases)
{
    for (const NameCase &c : kNames) {
        SCOPED_TRACE(c.name);
        const KShaderType *t = types->typeByName(QString::fromLatin1(c.lookup));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->name(), QString::fromLatin1(c.type));
        EXPECT_EQ(t->label(), QString::fromLatin1(c.label));
        // The whole word is compared, so an unexpected extra bit fails as well as a missing one.
        EXPECT_EQ(t->flags(), c.flags);
        EXPECT_EQ(t->category(), KNodeCategory(c.category, c.subcategory));
    }
}

TEST_F(Catalogue, TwentyHiddenTypesFoundButNotShown)
{
    // The order matters: the hidden types are collected in the order of the catalogue entries, and
    // the two lists are compared element by element.
    const QStringList expected = {
        "vyr_general", "vyr_leather", "vyr_moldtech_plastic", "zoduvu_paint", "vyr_debug", "vyr_debug2",
        "vyr_bump2roughness", "vyr_cloth_textured", "vyr_cloth_microcylinder", "__texture_map", "vyr_carbon",
        "vyr_brushed", "vyr_weave", "vyr_lattice_circular", "vyr_lattice_polygon", "matcap", "vyr_composite",
        "vyr_bumpmap", "vyr_label", "random_displace"};
    QStringList hidden;
    for (size_t i = 0; i < catalogue::entryCount(); ++i) {
        const KShaderType *t = types->typeByName(QString::fromLatin1(catalogue::entry(i).name));
        ASSERT_NE(t, nullptr);
        if (t->isHidden())
            hidden << t->name();
    }
    EXPECT_EQ(hidden, expected);

    QSet<QString> shown;
    // Held in a std::function because the lambda has to call itself. It descends into each item,
    // but only items of kind 1 contribute a type name. The set counts a type once even if it
    // appears in several folders.
    std::function<void(QStandardItem *)> walk = [&](QStandardItem *item) {
        for (int r = 0; r < item->rowCount(); ++r) {
            QStandardItem *child = item->child(r);
            if (child->data(KShaderTypeModel::ItemKindRole).toInt() == 1)
                shown.insert(child->data(KShaderTypeModel::TypeNameRole).toString());
            walk(child);
        }
    };
    walk(types->invisibleRootItem());
    for (const QString &name : expected)
        EXPECT_FALSE(shown.contains(name)) << name.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("__root")));
    EXPECT_FALSE(shown.contains(QStringLiteral("__label_composite")));
    // Of 95 entries, 20 are hidden and two more, __root and __label_composite, are left out of the
    // tree, which leaves 73.
    EXPECT_EQ(shown.size(), 95 - 20 - 2);
}

TEST_F(Catalogue, TopFoldersInOrder)
{
    QStringList top;
    for (int r = 0; r < types->rowCount(); ++r)
        top << types->item(r)->text();
    EXPECT_EQ(top, (QStringList{"Materials", "Geometry", "Textures", "Animation", "Utilities"}));
    // Subcategory 0 addresses the top folder itself, and going from category to index and back
    // must give the same pair.
    const QModelIndex materials = types->indexOfCategory(KNodeCategory(1, 0));
    EXPECT_EQ(types->categoryAt(materials), KNodeCategory(1, 0));
    EXPECT_TRUE(types->isFolder(materials));
    // Category 6 is where __root is registered; as that type is not shown, the category has no
    // folder and the index is invalid.
    EXPECT_FALSE(types->indexOfCategory(KNodeCategory(6, 0)).isValid());
    // Folders with no visible built-in type stay empty.
    for (KNodeCategory empty : {KNodeCategory(1, 4), KNodeCategory(1, 10), KNodeCategory(1, 11), KNodeCategory(2, 9),
                                KNodeCategory(2, 10), KNodeCategory(2, 11), KNodeCategory(3, 10), KNodeCategory(3, 11),
                                KNodeCategory(5, 11)})
        EXPECT_FALSE(types->isFolder(types->indexOfCategory(empty))) << empty.category << "/" << empty.subcategory;
    // The rows are read through the model's index interface, and their order is checked along with
    // their labels.
    const QModelIndex experimental = types->indexOfCategory(KNodeCategory(3, 9));
    QStringList labels;
    for (int r = 0; r < types->rowCount(experimental); ++r)
        labels << types->index(r, 0, experimental).data().toString();
    EXPECT_EQ(labels, (QStringList{"Object Info", "Ray Mask", "Surface Backside Mask"}));
}

TEST_F(Catalogue, SecondRegistrationWarnsAndKeepsTheFirst)
{
    const KShaderType *first = types->typeByName(QStringLiteral("vyr_diffuse"));
    // Created after the first lookup, so that it sees only what the repeated registrations report.
    materialgraphtest::QtMessages messages;
    const KShaderType *again = types->registerShaderType(basicMaterialDescriptor(QStringLiteral("vyr_diffuse"), "Other"));
    // The same pointer comes back, so the descriptor labelled Other was dropped and a pointer
    // handed out earlier still refers to the registered type.
    EXPECT_EQ(again, first);
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("Trying to register same shader \"vyr_diffuse\" twice.")), 1);
    // An alias counts as a registered name.
    const KShaderType *alias = types->registerShaderType(utilityDescriptor(QStringLiteral("texture_rgba"), "X"));
    EXPECT_EQ(alias->name(), QStringLiteral("__texture_map"));
    EXPECT_EQ(types->typeByName(QStringLiteral("texture_rgba"))->name(), QStringLiteral("__texture_map"));
}

TEST_F(Catalogue, EngineShadersOutsideTheCatalogueAreMadeOnce)
{
    // "rtrt_surface" is an engine shader the catalogue does not list.
    const KShaderType *made = types->typeByName(QStringLiteral("rtrt_surface"));
    ASSERT_NE(made, nullptr);
    // With no catalogue entry to draw on, the new type is hidden and takes the shader's name as
    // its label.
    EXPECT_TRUE(made->isHidden());
    EXPECT_EQ(made->category(), KNodeCategory(1, 4));
    EXPECT_EQ(made->label(), QStringLiteral("rtrt_surface"));
    // The second lookup must return the same object: the type is kept once made, so callers may
    // compare types by pointer.
    EXPECT_EQ(types->typeByName(QStringLiteral("rtrt_surface")), made);
    // A name that neither the catalogue nor the engine knows gives null, and no placeholder type
    // is made for it.
    EXPECT_EQ(types->typeByName(QStringLiteral("no_such_shader_anywhere")), nullptr);
}

TEST_F(Catalogue, OutputTypesComeFromTheEngine)
{
    EXPECT_EQ(types->typeByName(QStringLiteral("__measured"))->outputType(), 1);
    EXPECT_EQ(types->typeByName(QStringLiteral("__root"))->outputType(), 0);
    // Only a value other than 0 is asked for here, which is enough to tell this material from
    // __root.
    EXPECT_NE(types->typeByName(QStringLiteral("vyr_diffuse"))->outputType(), 0);
}

TEST(CatalogueTables, FortyTwoTablesWithExactKeys)
{
    ASSERT_EQ(catalogue::parameterTableCount(), 42u);
    ASSERT_EQ(catalogue::entryCount(), 95u);
    std::map<std::string, std::vector<std::string>> keys;
    for (size_t t = 0; t < catalogue::parameterTableCount(); ++t) {
        // A table holds no rows itself. Its first and count mark a slice of one shared row array,
        // so row r of the table is found at first + r, and a wrong first would file keys under
        // another type's name.
        const catalogue::RawParameterTable &table = catalogue::parameterTable(t);
        for (int r = 0; r < table.count; ++r)
            keys[table.typeName].push_back(catalogue::parameterRow(size_t(table.first + r)).key);
    }
    const auto has = [&](const char *type, const char *key) {
        // The map's operator creates an empty list for a type without a table, so the answer is
        // then false and the search has a valid range.
        const auto &k = keys[type];
        return std::find(k.begin(), k.end(), key) != k.end();
    };
    // Keys are matched character by character. The blank at the end belongs to this key, so
    // trimming it in the table would lose the row.
    EXPECT_TRUE(has("vyr_cloudy_plastic", "cloudiness color "));
    EXPECT_FALSE(has("vyr_cloudy_plastic", "cloudiness color"));
    EXPECT_TRUE(has("vyr_mesh_light", "visible to the eye"));
    EXPECT_TRUE(has("vyr_scattering_medium", "transparency distance"));
    EXPECT_TRUE(has("vyr_toon", "contour width is in pixels"));
    EXPECT_TRUE(has("vyr_window_glass", "two sided"));
    EXPECT_EQ(keys["vyr_toon"].size(), 16u);
    // Comparing the whole list also rules out further rows for this type.
    EXPECT_EQ(keys["vyr_xray"], std::vector<std::string>{"color"});
}

TEST_F(Catalogue, TableRowsReachTheTypes)
{
    const auto rowOf = [&](const char *type, const char *key) -> const ShaderParameterInfo * {
        const KShaderType *t = types->typeByName(QString::fromLatin1(type));
        // The array has no count and ends at a row whose key is null. An unknown type, or one
        // without a table, starts the loop with null, so the function returns null.
        for (const ShaderParameterInfo *r = t ? t->parameterInfo() : nullptr; r && r->key; ++r)
            if (qstrcmp(r->key, key) == 0)
                return r;
        return nullptr;
    };
    struct Row {
        const char *type, *key, *label;
        int32_t flags, typeOverride;
    };
    // The same key may read differently from type to type: diffuse is labelled Diffuse, Color or
    // Surface here. A row must therefore be looked up by type and key together.
    const Row rows[] = {
        {"vyr_advanced", "diffuse", "Diffuse", 0, 2},
        {"vyr_diffuse", "diffuse", "Color", 0, 2},
        {"vyr_translucent", "diffuse", "Surface", 0, 0},
        {"vyr_window_glass", "transmission", "Color", 0, 0},
        {"vyr_translucent2", "transmission", "Subsurface", 0, 0},
        {"vyr_bubbles", "flake_limit", "Bubble Limit", 0, 0},
        {"vyr_xray", "color", "Color", 0x20080, 2},
        {"vyr_cutaway", "caps", "Show Caps", 0, 7},
        {"vyr_cutaway", "caps color", "Caps Color", 0, 1},
        {"vyr_cutaway", "caps_shader", "Caps Material", 0x30C00, 0x10000},
        {"vyr_scattering_medium", "density_multiplier", "Density Texture", 0x1020000, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.type) + "/" + r.key);
        const ShaderParameterInfo *info = rowOf(r.type, r.key);
        // Ends the test when a row is missing, since the lines below read through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->label, r.label);
        EXPECT_EQ(info->flags, r.flags);
        EXPECT_EQ(info->type, r.typeOverride);
    }
    EXPECT_EQ(rowOf("vyr_advanced", "opacity_mode")->help,
              QStringLiteral("Alpha = transparent; color: white = transparent; inverse: black = transparent"));
    // A row without help text gives an empty string, so the caller needs no separate test for it.
    EXPECT_TRUE(rowOf("vyr_paint", "glossy")->help.isEmpty());
    // A type without a table reports null, not an empty table, so a caller has to test the pointer
    // before walking the rows.
    EXPECT_EQ(types->typeByName(QStringLiteral("vyr_ies_light"))->parameterInfo(), nullptr);
}

} // namespace
