/*
 * Exercises the layer that reads and changes shader parameters, first directly on a shader's value
 * block and then through edit records made from it. An edit mirrors a tree of shaders: a parameter
 * that refers to another shader carries a nested edit beside the shader pointer, and the two have
 * to agree. Small views pick out the entries a caller needs, an edit view steps through wrapping
 * shaders to the material inside, and owning handles give edits back to the API. The validator is
 * run on sound trees and on trees broken on purpose, which are repaired before they are destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/materials/vyrrt_parameter_access.h"
#include "support/testsupport.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

namespace {

// Catalogue shaders made and freed by one test; edits made of them.
class ShaderKit {
public:
    // Edits refer to the shaders they were made from, so they are deleted first. Inner shaders of
    // a wrap or composite were registered by make() too, hence each is deleted here by its own
    // entry and not through its parent.
    ~ShaderKit()
    {
        for (vyrShader_edit *edit : m_edits)
            delete edit;
        for (vyrShader *shader : m_shaders)
            vyr_shader_delete(shader);
    }

    // The name must be in the shader catalogue. An unknown one is reported through the failed
    // expectation, with the name in its message.
    vyrShader *make(const char *definition)
    {
        const vyrShader_definition *def = vyr_shader_definition_find(definition);
        EXPECT_NE(def, nullptr) << definition;
        m_shaders.push_back(vyr_shader_create(def));
        return m_shaders.back();
    }

    // The flag is what lets this shader count as an alpha layer when it comes first in a
    // composite; the default of 0 gives a plain layer.
    vyrShader *advanced(int32_t use_diffuse_map_alpha = 0)
    {
        vyrShader *shader = make("vyr_advanced");
        vyrShader_parameter(shader, "use_diffuse_map_alpha").set_int(use_diffuse_map_alpha);
        return shader;
    }

    vyrShader *wrap(const char *definition, const char *parameter, vyrShader *inner)
    {
        vyrShader *shader = make(definition);
        setShader(shader, parameter, inner);
        return shader;
    }

    static void setShader(vyrShader *shader, const char *parameter, vyrShader *inner)
    {
        vyrShader_parameter p(shader, parameter);
        EXPECT_TRUE(p.is_valid()) << parameter;
        // The slot holds a pointer as raw bytes, so the pointer itself is copied in, not the
        // shader. The expectation before it catches a misspelt parameter name.
        std::memcpy(p.value_address(), &inner, sizeof inner);
    }

    // Builds the layer list by hand: a block of shader pointers from the library's allocator,
    // whose address and count are then written into the slot. The layers stay owned by the kit.
    vyrShader *composite(const std::vector<vyrShader *> &layers, bool opacity_map)
    {
        vyrShader *shader = make("vyr_composite");
        vyrArray_value list;
        list.count = uint32_t(layers.size());
        list.data = vyr_malloc(layers.size() * sizeof(vyrShader *));
        std::memcpy(list.data, layers.data(), layers.size() * sizeof(vyrShader *));
        std::memcpy(vyrShader_parameter(shader, "shaders").value_address(), &list, sizeof list);
        vyrShader_parameter(shader, "opacity_map").set_bool(opacity_map);
        return shader;
    }

    // The kit keeps ownership, so a caller must not delete the result or hand it to an API that
    // will free it. Tests that give an edit away create it directly instead.
    vyrShader_edit *edit(vyrShader *shader)
    {
        m_edits.push_back(vyr_shader_edit_create(nullptr, nullptr, &m_material, shader));
        return m_edits.back();
    }

    vyrMaterial m_material;

private:
    std::vector<vyrShader *> m_shaders;
    std::vector<vyrShader_edit *> m_edits;
};

// A facade that takes edits back without a render thread: it keeps them so
// that a test can look at what was handed back.
class EditSink : public vyrRT_api {
public:
    ~EditSink() override
    {
        for (vyrShader_edit *edit : freed)
            delete edit;
    }
    void material_edit_free(vyrShader_edit *edit) override { freed.push_back(edit); }
    std::vector<vyrShader_edit *> freed;
};

// --------------------------------------------------------------- cursor

TEST(ShaderParameter, WalksNamesAndReadsWritesInPlace)
{
    ShaderKit kit;
    vyrShader *shader = kit.make("vyr_advanced");
    const vyrShader_definition *def = vyr_shader_definition(shader);

    // Walking with next() must give the indices 0, 1, 2 and so on without a gap, and end after as
    // many steps as the definition has parameters.
    int32_t seen = 0;
    for (vyrShader_parameter p(shader); p.is_valid(); p.next())
        EXPECT_EQ(p.index(), seen++);
    EXPECT_EQ(seen, def->parameter_count);

    vyrShader_parameter roughness(shader, "roughness");
    // A match needs the type and the name together, and a null name matches nothing.
    ASSERT_TRUE(roughness.matches(VYR_TYPE_FLOAT, "roughness"));
    EXPECT_FALSE(roughness.matches(VYR_TYPE_INT, "roughness"));
    EXPECT_FALSE(roughness.matches(VYR_TYPE_FLOAT, nullptr));
    EXPECT_FLOAT_EQ(roughness.float_value(), 0.4f);
    roughness.set_float(0.25f);
    // Reads through a second cursor, found by index, which shows that the write went into the
    // shader and not into the first cursor.
    EXPECT_FLOAT_EQ(vyrShader_parameter(shader, roughness.index()).float_value(), 0.25f);

    vyrShader_parameter mode(shader, "opacity_mode");
    mode.set_int(3);
    EXPECT_EQ(mode.int_value(), 3);
    // A bool is stored as an integer here: true overwrites the 3 with 1.
    mode.set_bool(true);
    EXPECT_EQ(mode.int_value(), 1);
    EXPECT_TRUE(mode.bool_value());

    vyrShader_parameter map(shader, "diffuse_map");
    const char text[] = "wood.png";
    map.set_string(text);
    ASSERT_NE(map.string_value(), nullptr);
    EXPECT_STREQ(map.string_value(), "wood.png");
    // The address differs from the caller's array, so the shader holds its own copy of the text.
    EXPECT_NE(map.string_value(), text);
}

TEST(ShaderParameter, MissingNameIsInvalidAndNextStartsAtZero)
{
    ShaderKit kit;
    vyrShader *shader = kit.make("vyr_advanced");
    vyrShader_parameter p(shader, "no_such_parameter");
    EXPECT_FALSE(p.is_valid());
    EXPECT_EQ(p.index(), -1);
    EXPECT_EQ(p.float_value(), 0.f);
    EXPECT_EQ(p.value_address(), nullptr);
    // An invalid cursor stands at -1, so one step brings it to the first parameter. Without a
    // shader there is nothing to step to, and next() fails at the end of this test.
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.index(), 0);

    EXPECT_FALSE(p.select(-1));
    EXPECT_FALSE(vyrShader_parameter(nullptr, "diffuse").is_valid());
    EXPECT_FALSE(vyrShader_parameter(static_cast<vyrShader *>(nullptr)).next());
}

TEST(ShaderParameter, WritesThatDoNotFitTheSlotAreDropped)
{
    ShaderKit kit;
    vyrShader *shader = kit.make("vyr_advanced");
    const vyrShader_definition *def = vyr_shader_definition(shader);
    // Keeps the whole value block, not just one slot. A matrix is far larger than a float slot, so
    // a write that went ahead would spill into the neighbouring parameters and show up in the
    // comparison.
    std::vector<unsigned char> before(static_cast<unsigned char *>(shader->values),
                                      static_cast<unsigned char *>(shader->values) + def->value_size);
    vyrMatrix m;
    for (double &x : m.m)
        x = 7.0;
    vyrShader_parameter(shader, "roughness").set_matrix(m);
    vyrShader_parameter(shader, "roughness").set_string("x");
    EXPECT_EQ(std::memcmp(before.data(), shader->values, before.size()), 0);

    unsigned char out[16];
    // Filled with a pattern so that untouched bytes stand out. The float takes the first 4 bytes
    // and the other 12 must have been set to zero.
    std::memset(out, 0xAB, sizeof out);
    vyrShader_parameter(shader, "roughness").value16(out);
    float f;
    std::memcpy(&f, out, sizeof f);
    EXPECT_FLOAT_EQ(f, 0.4f);
    for (size_t i = 4; i < sizeof out; ++i)
        EXPECT_EQ(out[i], 0) << i;
}

// --------------------------------------------------------------- finders

TEST(EditParams, FindersPickEntriesByNameAndPosition)
{
    ShaderKit kit;
    vyrShader_edit *edit = kit.edit(kit.advanced());
    ASSERT_NE(edit, nullptr);

    const vyrDiffuse_params diffuse = vyr_diffuse_params_find(edit);
    EXPECT_EQ(diffuse.edit, edit);
    const char *names[] = {"diffuse", "opacity_mode", "use_diffuse_map_alpha"};
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_NE(diffuse.parms[k], nullptr) << names[k];
        EXPECT_STREQ(diffuse.parms[k]->name, names[k]);
    }
    // An advanced shader has none of the entries this view looks for. The view then holds null
    // pointers, which callers have to check for.
    const vyrShaders_params none = vyr_shaders_params_find(edit);
    EXPECT_EQ(none.parms[0], nullptr);
    EXPECT_EQ(none.parms[1], nullptr);

    const vyrEdit_params3 first3 = vyr_edit_params_first3(edit);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(first3.parms[k], &edit->parms[k]);
    EXPECT_EQ(vyr_edit_params_cursor(edit).parms[0], &edit->parms[0]);

    // Only entries in use count; of two equal names the later wins.
    const int32_t used = edit->count;
    // Gives the second entry a name that is already taken. The finder goes by the text in the edit
    // record, so it now returns this entry.
    std::strcpy(edit->parms[1].name, "diffuse");
    EXPECT_EQ(vyr_diffuse_params_find(edit).parms[0], &edit->parms[1]);
    // The entries still exist in the array, but with a count of zero the finders must treat the
    // edit as empty.
    edit->count = 0;
    EXPECT_EQ(vyr_edit_params_cursor(edit).parms[0], nullptr);
    EXPECT_EQ(vyr_diffuse_params_find(edit).parms[2], nullptr);
    edit->count = used;

    EXPECT_EQ(vyr_edit_params_first3(nullptr).parms[0], nullptr);
}

TEST(EditParams, ModeColourAndSubedits)
{
    ShaderKit kit;
    vyrShader_edit *edit = kit.edit(kit.make("vyr_texture_preview"));
    vyrEdit_params3 view = vyr_edit_params_first3(edit);

    struct Case {
        int32_t given, stored;
    };
    // Modes 1 and 3 are kept as given, and the other inputs become 2, including 0 and the values
    // on either side of the range.
    for (const Case &c : {Case{0, 2}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 2}, Case{-1, 2}}) {
        vyr_edit_param_set_mode(view, c.given);
        EXPECT_EQ(vyr_edit_param_flags(view), c.stored) << c.given;
    }

    vyrDiffuse_params diffuse = vyr_diffuse_params_find(kit.edit(kit.advanced()));
    vyr_edit_param_set_color(diffuse, 0.1f, 0.2f, 0.3f);
    float rgba[4];
    std::memcpy(rgba, diffuse.parms[0]->value, sizeof rgba);
    EXPECT_FLOAT_EQ(rgba[0], 0.1f);
    EXPECT_FLOAT_EQ(rgba[2], 0.3f);
    // The setter takes three components and fills the fourth with 1.
    EXPECT_FLOAT_EQ(rgba[3], 1.f);

    vyrShader_edit other;
    vyr_edit_param_set_subedit(view, 1, &other);
    // Position 2 holds the mode and takes no nested edit, so this call changes nothing, while
    // position 1 accepts the link.
    vyr_edit_param_set_subedit(view, 2, &other);
    EXPECT_EQ(view.parms[0]->nested_edit, nullptr);
    EXPECT_EQ(view.parms[1]->nested_edit, &other);
    EXPECT_EQ(view.parms[2]->nested_edit, nullptr);
    // The linked edit is a local of this test, so the link has to be gone before it and the kit's
    // edit are destroyed.
    vyr_edit_params_clear_subedits(view);
    EXPECT_EQ(view.parms[1]->nested_edit, nullptr);
}

// ------------------------------------------------------------- composite

TEST(Composite, AlphaLayerAndFurtherLayers)
{
    struct Case {
        const char *what;
        bool advanced_first;
        int32_t alpha_flag;
        bool opacity_map;
        int layers;
        bool has_alpha;
        bool has_more;
    };
    // An alpha layer takes four things: an advanced first layer, its alpha flag set, the opacity
    // map on, and at least one layer besides. The main layer and the alpha layer are not further
    // layers, so with alpha it takes three layers to have more, and without alpha two are enough.
    const Case cases[] = {
        {"alpha layer and one more", true, 1, true, 2, true, false},
        {"alpha layer and two more", true, 1, true, 3, true, true},
        {"opacity map off", true, 1, false, 2, false, true},
        {"alpha flag off", true, 0, true, 2, false, true},
        {"first layer not advanced", false, 1, true, 2, false, true},
        {"one layer only", true, 1, true, 1, false, false},
    };
    for (const Case &c : cases) {
        // A new kit for each case, so shaders and edits do not pile up or carry over from one row
        // to the next.
        ShaderKit kit;
        std::vector<vyrShader *> layers;
        layers.push_back(c.advanced_first ? kit.advanced(c.alpha_flag) : kit.make("vyr_bumpmap"));
        for (int i = 1; i < c.layers; ++i)
            layers.push_back(kit.advanced());
        vyrShader_edit *edit = kit.edit(kit.composite(layers, c.opacity_map));
        const vyrShaders_params view = vyr_shaders_params_find(edit);
        ASSERT_EQ(vyr_edit_list_size(view), size_t(c.layers)) << c.what;
        EXPECT_EQ(vyr_composite_has_alpha_layer(view), c.has_alpha) << c.what;
        if (c.has_alpha) {
            EXPECT_EQ(vyr_composite_alpha_layer(view), vyr_edit_list_at(view, 0)) << c.what;
        }
        EXPECT_EQ(vyr_composite_has_more_layers(view), c.has_more) << c.what;
        EXPECT_EQ(vyr_edit_list_last(view), vyr_edit_list_at(view, size_t(c.layers - 1))) << c.what;
        // One past the end gives null rather than reading outside the list.
        EXPECT_EQ(vyr_edit_list_at(view, size_t(c.layers)), nullptr) << c.what;
    }
    const vyrShaders_params empty = vyr_shaders_params_find(nullptr);
    EXPECT_EQ(vyr_edit_list_size(empty), 0u);
    EXPECT_EQ(vyr_edit_list_last(empty), nullptr);
    EXPECT_FALSE(vyr_composite_has_more_layers(empty));
}

// ------------------------------------------------------------ edit view

TEST(EditView, UnwrapsBumpCompositeBumpToTheInnerMaterial)
{
    ShaderKit kit;
    vyrShader *inner = kit.advanced();
    vyrShader *innerBump = kit.wrap("vyr_bumpmap", "shader", inner);
    vyrShader *alpha = kit.advanced(1);
    // The tree is bump, composite, then alpha layer and inner bump, with the material under that
    // inner bump. The view has to pass through three wrappers to reach it.
    vyrShader *composite = kit.composite({alpha, innerBump}, true);
    vyrShader_edit *outer = kit.edit(kit.wrap("vyr_bumpmap", "shader", composite));

    const vyrShader_edit_view view(outer);
    ASSERT_NE(view.edit(), nullptr);
    EXPECT_EQ(view.edit()->shader, inner);
    EXPECT_EQ(view.name(), "vyr_advanced");
    EXPECT_TRUE(view.is_composite());
    ASSERT_NE(view.alpha_layer(), nullptr);
    EXPECT_EQ(view.alpha_layer()->shader, alpha);
    ASSERT_NE(view.top_layer(), nullptr);
    // The top layer is the composite's entry as it stands, still wrapped in its bump map, whereas
    // edit() goes on to the material inside.
    EXPECT_EQ(view.top_layer()->shader, innerBump);
    EXPECT_FALSE(view.has_more_layers());
}

TEST(EditView, TexturePreviewAndMissingEdits)
{
    ShaderKit kit;
    vyrShader *material = kit.advanced();
    const vyrShader_edit_view preview(kit.edit(kit.wrap("vyr_texture_preview", "material", material)));
    ASSERT_NE(preview.edit(), nullptr);
    EXPECT_EQ(preview.edit()->shader, material);
    EXPECT_FALSE(preview.is_composite());

    // A bump map without an inner shader leaves the view empty.
    const vyrShader_edit_view bare(kit.edit(kit.make("vyr_bumpmap")));
    EXPECT_EQ(bare.edit(), nullptr);
    EXPECT_EQ(bare.name(), "");
    EXPECT_EQ(vyrShader_edit_view(nullptr).edit(), nullptr);
}

// ------------------------------------------------------- handles, preview

TEST(EditPtr, BindThenReleaseGivesBackADetachedEdit)
{
    ShaderKit kit;
    vyrShader_edit *node = kit.edit(kit.make("vyr_bumpmap"));
    vyrShader_edit *material = kit.edit(kit.advanced());
    // Created directly and not through the kit, because the handle owns it and gives it to the
    // sink later. If the kit held it as well, it would be deleted twice.
    vyrShader_edit_ptr preview(vyr_shader_edit_create(nullptr, nullptr, &kit.m_material, kit.make("vyr_texture_preview")));
    ASSERT_TRUE(preview.is_valid());

    vyr_edit_param_bind(preview, node, material, 3);
    EXPECT_EQ(vyr_edit_param_subedit0(preview), node);
    EXPECT_EQ(vyr_edit_param_subedit1(preview), material);
    EXPECT_EQ(vyr_edit_param_int2(preview), 3);
    // Binding sets two things per entry, the nested edit and the shader pointer beside it, and
    // they have to describe the same shader.
    EXPECT_EQ(preview.get()->parms[0].block(), node->shader);
    EXPECT_EQ(preview.get()->parms[1].block(), material->shader);
    // Binding without a material must clear the shader pointer left by the bind before it, or the
    // entry would name a shader with no edit behind it.
    vyr_edit_param_bind(preview, node, nullptr, 1);
    EXPECT_EQ(preview.get()->parms[1].block(), nullptr);
    vyr_edit_param_bind(preview, node, material, 2);

    EditSink api;
    // The raw pointer is kept before the move, since afterwards it is needed to recognise the edit
    // in the sink and to look at its entries.
    vyrShader_edit *held = preview.get();
    vyrShader_edit_ptr moved(std::move(preview));
    EXPECT_FALSE(preview.is_valid());
    moved.release(&api);
    EXPECT_FALSE(moved.is_valid());
    ASSERT_EQ(api.freed.size(), 1u);
    EXPECT_EQ(api.freed[0], held);
    // Detached: destroying the handed-back edit leaves node and material
    // with the kit, which frees them.
    EXPECT_EQ(held->parms[0].nested_edit, nullptr);
    EXPECT_EQ(held->parms[1].nested_edit, nullptr);
    EXPECT_EQ(held->parms[0].block(), nullptr);

    // Releasing an empty handle does nothing, so the sink still has one edit. Reading through it
    // is allowed too and gives null or 0.
    moved.release(&api);
    EXPECT_EQ(api.freed.size(), 1u);
    EXPECT_EQ(vyr_edit_param_subedit0(moved), nullptr);
    EXPECT_EQ(vyr_edit_param_int2(moved), 0);
}

TEST(EditPtr, ViewReleaseClearsEntries)
{
    ShaderKit kit;
    EditSink api;
    vyrDiffuse_params view = vyr_diffuse_params_find(
        vyr_shader_edit_create(nullptr, nullptr, &kit.m_material, kit.advanced()));
    ASSERT_NE(view.parms[0], nullptr);
    // Takes the view by reference: the edit goes to the sink, and the view's own pointers are
    // cleared because they would point into an edit that no longer belongs to it.
    vyr_edit_params_release(&api, view);
    EXPECT_EQ(view.edit, nullptr);
    for (vyrShader_edit_parm *p : view.parms)
        EXPECT_EQ(p, nullptr);
    EXPECT_EQ(api.freed.size(), 1u);
}

// ------------------------------------------------------------- validator

TEST(Validate, ColoursMatricesAndShaderEntries)
{
    ShaderKit kit;
    vyrShader *bumpShader = kit.wrap("vyr_bumpmap", "shader", kit.advanced());
    vyrShader_edit *bump = kit.edit(bumpShader);
    testsupport::MessageCapture capture;
    // The baseline: a sound tree and a missing edit both pass without a message, so whatever is
    // logged later comes from the faults put in below.
    EXPECT_TRUE(vyr_shader_edit_validate(bump, "root"));
    EXPECT_TRUE(vyr_shader_edit_validate(nullptr, "root"));
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL) + capture.count(VYR_MSG_WARNING), 0);

    vyrShader_edit_parm colour;
    std::strcpy(colour.name, "tint");
    colour.type = VYR_TYPE_COLOR;
    const float value[4] = {-0.5f, 0.f, 1.f, 1.f};
    std::memcpy(colour.value, value, sizeof value);
    // A negative component in a plain colour is worth a warning but does not make the entry
    // invalid. The same numbers typed as RGBA are rejected, and without a message.
    EXPECT_TRUE(vyr_shader_edit_parm_validate(colour, "root"));
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "Invalid color for root/tint: -0.500000 0.000000 1.000000\n"), 1);

    capture.clear();
    colour.type = VYR_TYPE_COLOR_RGBA;
    EXPECT_FALSE(vyr_shader_edit_parm_validate(colour, "root"));
    EXPECT_TRUE(capture.all().empty());

    vyrShader_edit_parm matrix;
    // Nothing but the type is filled in, so there is no matrix for the entry to refer to and it is
    // rejected.
    matrix.type = VYR_TYPE_MATRIX;
    EXPECT_FALSE(vyr_shader_edit_parm_validate(matrix, "root"));

    // Shader entry with a shader but no nested edit.
    vyrShader_edit_parm &inner = bump->parms[1];
    ASSERT_STREQ(inner.name, "shader");
    // Remembered so that the tree can be put together again. The nested edit is still needed for
    // the next fault, and it is reachable only through this entry.
    vyrShader_edit *nested = inner.nested_edit;
    inner.nested_edit = nullptr;
    EXPECT_FALSE(vyr_shader_edit_validate(bump, "root"));
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Shader parameter root/shader has shader = "), 1);
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Shader edit root/shader has invalid data\n"), 1);
    inner.nested_edit = nested;

    // A fault deeper down names its path.
    capture.clear();
    // The material is removed from the inner edit while the outer one stays intact, so the check
    // has to descend to find the fault.
    nested->material = nullptr;
    EXPECT_FALSE(vyr_shader_edit_validate(bump, "root"));
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Shader edit has no material\n"), 1);
    nested->material = &kit.m_material;
}

TEST(Validate, RecordFaultsListsAndCycles)
{
    ShaderKit kit;
    vyrShader_edit *composite = kit.edit(kit.composite({kit.advanced(), kit.advanced()}, false));
    testsupport::MessageCapture capture;
    ASSERT_TRUE(vyr_shader_edit_validate(composite, "m"));

    vyrShader_edit *second = composite->parms[0].nested_edits[1];
    // A fault in one layer is reported at three levels: the edit itself, its place in the list,
    // which counts from 0 as in entry 1 of 2, and the parameter that holds the list. The outer
    // check then fails as well.
    second->shader = nullptr;
    EXPECT_FALSE(vyr_shader_edit_validate(composite, "m"));
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Shader edit has no shader\n"), 1);
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Invalid shader edit at entry 1 of 2 on m/shaders[1]\n"), 1);
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Shader edit m/shaders has invalid data\n"), 1);
    second->shader = composite->parms[0].nested_edits[0]->shader;

    capture.clear();
    const int32_t used = composite->count;
    // Claims one entry more than the array holds. The check must notice this from the sizes,
    // before it walks the entries.
    composite->count = int32_t(composite->parms.size()) + 1;
    EXPECT_FALSE(vyr_shader_edit_validate(composite, "m"));
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "Shader edit appears to have too few vyrShader_edit_parm entries\n"), 1);
    composite->count = used;

    // A holder that links an edit below itself must not send the check
    // round for ever.
    vyrShader_edit *bump = kit.edit(kit.wrap("vyr_bumpmap", "shader", kit.advanced()));
    vyrShader_edit *kept = bump->parms[1].nested_edit;
    bump->parms[1].nested_edit = bump;
    // The shader pointer is changed along with the nested edit, so the entry agrees with itself
    // and the loop is the one thing wrong with it.
    bump->parms[1].block_set(bump->shader);
    EXPECT_FALSE(vyr_shader_edit_validate(bump, "m"));
    // Both halves of the link are restored before the kit deletes the edit, so that it does not
    // contain itself by then and its real nested edit is attached again.
    bump->parms[1].nested_edit = kept;
    bump->parms[1].block_set(kept->shader);
}

} // namespace
