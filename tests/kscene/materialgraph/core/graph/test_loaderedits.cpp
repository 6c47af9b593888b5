// Every shader edit the render API builds for a graph load is given back
// when the graph goes, whether or not the loader made a node for it.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "rtapi/materials/vyrrt_edit_records.h"

using namespace vyrMaterialGraph;

namespace {

// The real facade, keeping every edit it built (nested ones included) until
// it is handed back.
class EditCountingApi : public materialgraphtest::CountingApi {
public:
    // Records the edit and everything nested in it before handing it on. The tree is walked with
    // an explicit stack, so deep nesting does not use up the call stack.
    vyrShader_edit *material_edit_get(uint32_t material_id, vyrShader *shader) override
    {
        // Named with its class so that the call goes to the facade's own version and not back into
        // this override.
        vyrShader_edit *edit = vyrRT_api::material_edit_get(material_id, shader);
        std::vector<vyrShader_edit *> stack{edit};
        while (!stack.empty()) {
            vyrShader_edit *e = stack.back();
            stack.pop_back();
            // Drops empty slots and edits already seen. The second check also ends the walk when
            // an edit is reachable by two paths or nested in itself.
            if (!e || !live.insert(e).second)
                continue;
            // Bound by the declared count and by the vector's real size, whichever is smaller, so
            // a count that is too large cannot read past the end.
            for (int32_t i = 0; i < e->count && size_t(i) < e->parms.size(); ++i) {
                stack.push_back(e->parms[size_t(i)].nested_edit);
                stack.insert(stack.end(), e->parms[size_t(i)].nested_edits.begin(),
                             e->parms[size_t(i)].nested_edits.end());
            }
        }
        return edit;
    }
    // Erases just the pointer it is given. Nested edits stay in live until each has been handed
    // back by a call of its own, so freeing a parent does not hide a forgotten child.
    void material_edit_free(vyrShader_edit *edit) override
    {
        // Erased before the memory goes: the address may be used again for a later edit, which
        // must then count as new.
        live.erase(edit);
        vyrRT_api::material_edit_free(edit);
    }
    // Edits built and not yet handed back. The set does not own them; the pointers serve as keys.
    std::set<vyrShader_edit *> live;
};

// Shuts the facade down before it is deleted, also when a failed assertion leaves the test early.
struct EditCountingApiExit {
    void operator()(EditCountingApi *api) const
    {
        api->exit();
        delete api;
    }
};

// Loads one small scene per case, lets the graph be built and destroyed, and expects live to be
// empty afterwards. The cases are chosen so that the loader meets edits it makes no node for, such
// as unknown types and conversion shaders with nothing usable beneath.
TEST(GraphLoaderEdits, EveryBuiltEditIsGivenBackWithTheGraph)
{
    testsupport::widgetApp();
    struct Case {
        const char *what;
        const char *tree;
    };
    // In each scene @n refers to the shader block numbered n, and the material added below always
    // takes @40. With one texture under two edge shaders, for example, 40 reaches 20 once through
    // 21 and once through 22, so the same texture is met twice.
    const Case cases[] = {
        {"a plain diffuse", "shader \"vyr_diffuse\" 40 {\n  diffuse rgb(1, 0, 0)\n}\n"},
        {"an edge shader over a shader of unknown type",
         "shader \"no_such_shader\" 20 {\n  radius 0.05\n}\nshader \"edgeshader_float_rgb\" 21 {\n  input @20\n}\n"
         "shader \"vyr_plastic\" 40 {\n  link diffuse @21\n}\n"},
        {"an edge shader into a shader of unknown type",
         "shader \"vyr_occlusion_tex\" 19 {\n  radius 0.05\n}\nshader \"edgeshader_float_rgb\" 20 {\n  input @19\n}\n"
         "shader \"no_such_shader\" 21 {\n  colour @20\n}\nshader \"vyr_plastic\" 40 {\n  link diffuse @21\n}\n"},
        {"an edge shader over a wrapper with no material inside",
         "shader \"vyr_composite\" 20 {\n}\nshader \"edgeshader_float_rgb\" 21 {\n  input @20\n}\n"
         "shader \"vyr_plastic\" 40 {\n  link diffuse @21\n}\n"},
        {"an unknown shader linked directly",
         "shader \"no_such_shader\" 20 {\n  radius 0.05\n}\nshader \"vyr_plastic\" 40 {\n  link diffuse @20\n}\n"},
        {"one texture under two edge shaders",
         "shader \"vyr_occlusion_tex\" 20 {\n  radius 0.05\n}\nshader \"edgeshader_float_rgb\" 21 {\n  input @20\n}\n"
         "shader \"edgeshader_float_rgb\" 22 {\n  input @20\n}\n"
         "shader \"vyr_plastic\" 40 {\n  link diffuse @21\n  link specular @22\n}\n"},
        // The graph's own kinds are no shaders: named so, they built the
        // material around themselves until the stack ran out.
        {"a material shader named as the graph's root", "shader \"__root\" 40 {\n  radius 0.05\n}\n"},
        {"a linked shader named as the graph's root",
         "shader \"__root\" 20 {\n}\nshader \"vyr_plastic\" 40 {\n  link diffuse @20\n}\n"},
        {"a material shader named as a label composite", "shader \"__label_composite\" 40 {\n}\n"},
    };
    const std::string exe = testsupport::binaryDir() + "/test_materialgraph_engine";
    for (const Case &c : cases) {
        // Puts the case's description into each failure inside the loop, as all cases share one
        // test.
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string scene = dir.file("edits.qsn");
        testsupport::writeFile(scene, std::string("//---tovrin:oss:010---\nload \"vyrrtopt.so\" {\n  \"ext\" 10,\n}\n") +
                                          c.tree + "material \"Odd\" {\n  slot 0 @40\n  id 0\n}\n");
        // Declared outside the inner block so that it outlives the manager and can be asked for
        // leftovers after the manager is gone.
        std::unique_ptr<EditCountingApi, EditCountingApiExit> api(new EditCountingApi);
        // Ends the test when the facade does not start, since the lines below would otherwise work
        // on an engine without a scene.
        ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api, exe, scene));
        {
            // The block exists for its closing brace: the manager and its graphs are destroyed
            // there, and only then does the check below mean anything.
            KMaterialManager manager(api.get());
            KUndoStack stack;
            manager.setUndoStack(&stack);
            KShaderGraph *graph = manager.graphOf(vyr::MaterialId(0));
            ASSERT_NE(graph, nullptr);
            graph->dump();
            // Guards the final check, which would pass for no reason if no edit had been recorded
            // in the first place.
            EXPECT_FALSE(api->live.empty()) << "the graph holds what it loaded";
        }
        EXPECT_TRUE(api->live.empty()) << api->live.size() << " edits were never given back";
    }
}

// A text that does not read back as its bytes stays the engine's until it is
// edited: a commit neither rewrites nor copies it.
TEST(GraphLoaderEdits, AnUneditedTextKeepsTheEnginesBytes)
{
    testsupport::widgetApp();
    const std::string exe = testsupport::binaryDir() + "/test_materialgraph_engine";
    testsupport::TempDir dir;
    const std::string scene = dir.file("text.qsn");
    testsupport::writeFile(scene, std::string("//---tovrin:oss:010---\nload \"vyrrtopt.so\" {\n  \"ext\" 10,\n}\n"
                                              "shader \"diffuse\" 40 {\n  diffuse xXEEE888\n}\n"
                                              "material \"Odd\" {\n  slot 0 @40\n  id 0\n}\n"));
    std::unique_ptr<EditCountingApi, EditCountingApiExit> api(new EditCountingApi);
    ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api, exe, scene));
    KMaterialManager manager(api.get());
    KUndoStack stack;
    manager.setUndoStack(&stack);
    KShaderGraph *graph = manager.graphOf(vyr::MaterialId(0));
    ASSERT_NE(graph, nullptr);
    KShaderNode *surface = graph->surfaceNode();
    ASSERT_NE(surface, nullptr);
    const vyrShader_edit_parm *entry = surface->engineParameterByName(QStringLiteral("diffuse"));
    ASSERT_NE(entry, nullptr);
    // Makes sure that the scene's value arrived as a text; with another type the byte comparison
    // below would prove nothing.
    ASSERT_EQ(entry->type, 10) << "the engine holds a text";
    ASSERT_NE(surface->parameter(QStringLiteral("diffuse")), nullptr);
    // The scene's text is no UTF-8: it reads as another text.
    EXPECT_NE(surface->parameter(QStringLiteral("diffuse"))->toString().toUtf8(),
              QByteArray(static_cast<const char *>(entry->block())));
    // The address is kept and not the content, so that a copy holding equal bytes is noticed too.
    const void *before = entry->block();
    // Two commits, because the first could leave the parameter in a state that only the next one
    // writes out.
    graph->commitGraph(false);
    graph->commitGraph(false);
    // The entry is looked up again by name instead of using the old pointer, so an entry that was
    // replaced would show.
    EXPECT_EQ(surface->engineParameterByName(QStringLiteral("diffuse"))->block(), before);
    // An edit still reaches the engine.
    surface->parameter(QStringLiteral("diffuse"))->value()->setString(QStringLiteral("other"));
    graph->commitGraph(false);
    // The opposite case: once the value is edited, the commit must replace the engine's bytes.
    EXPECT_STREQ(static_cast<const char *>(surface->engineParameterByName(QStringLiteral("diffuse"))->block()), "other");
}

} // namespace
