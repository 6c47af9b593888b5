// Parameter access by node and name, the colour setter's hand-on, the name
// lists, path lookup, the node preview wrapper as the engine receives it,
// the XML form of a node and the library request, on the fixture scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <QtCore/QXmlStreamWriter>
#include <QtTest/QSignalSpy>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/materials/vyrrt_shader_names.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"

using namespace vyrMaterialGraph;
using materialgraphtest::QtMessages;

namespace {

// Runs material graphs on the fixture's scene and checks what their calls by node id and name
// return, announce and log. Edits go into the graph's nodes first; the preview test then calls
// commitGraph and settle before it reads the engine's shaders, while the other tests stay on the
// graph side. Getters and path lookups that miss must answer a fixed value and log, so they run
// under a message capture. The helpers answer sentinel values or null, so a missing parameter
// fails a comparison and does not crash the test.
uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

class GraphAccess : public materialgraphtest::GraphEngineFixture {
protected:
    // Answers -1 when the parameter, its holder or the colour kind is missing. The tests expect no
    // negative channel, so a miss shows up as a failed comparison.
    vyrColor colour(KShaderNode *n, const QString &parameter)
    {
        const ShaderParameterPtr p = n->parameter(parameter);
        return p && p->value() ? p->value()->toColor(vyrColor(-1.f)) : vyrColor(-1.f);
    }
    // Looks the shader up afresh, so call it after commitGraph and settle to see the current
    // binding. An unknown material gives null.
    const vyrShader *engineShader(int material)
    {
        const vyrMaterial *m = vyr_material_get(api->scene_get(), uint32_t(material));
        return m ? m->shader : nullptr;
    }
    static const vyrShader *subShader(const vyrShader *s, const char *name)
    {
        // A link's slot holds the linked shader, as the renderer reads it.
        const int32_t index = s ? vyr_shader_parameter_find(s, name) : -1;
        // The find call answers an index, and a negative one means no such parameter; the -1 above
        // sends a null shader down the same way.
        const void *slot = index >= 0 ? vyr_shader_parameter_slot(s, index) : nullptr;
        const vyrShader *inner = nullptr;
        // The slot is untyped memory, so the pointer is copied out bytewise instead of read
        // through a cast.
        if (slot)
            std::memcpy(&inner, slot, sizeof inner);
        return inner;
    }
    static int32_t intOf(const vyrShader *s, const char *name)
    {
        const void *slot = s ? vyr_shader_parameter_slot_typed(s, name, 6) : nullptr;
        // -99 stays when the parameter is missing or not of type 6. No expected mode has that
        // value, so a miss cannot pass for mode 0.
        int32_t v = -99;
        if (slot)
            std::memcpy(&v, slot, sizeof v);
        return v;
    }
};

// ------------------------------------------------------------ typed access

TEST_F(GraphAccess, TypedGettersAnswerValuesAndMissValuesWithOneWarning)
{
    KShaderGraph *g = graph(2);
    ASSERT_NE(g, nullptr);
    const NodeId plastic = g->surfaceNodeId();
    const QString roughness = QStringLiteral("roughness");
    EXPECT_FLOAT_EQ(g->floatParameter(plastic, roughness), 0.3f);
    EXPECT_EQ(g->intParameter(plastic, QStringLiteral("glossy_samples")), 8);
    const vyrColor specular = g->colorParameter(plastic, QStringLiteral("specular"));
    EXPECT_FLOAT_EQ(specular.r, 1.f);
    // Colours of the second form answer a request for either form.
    KShaderNode *found = nullptr;
    EXPECT_TRUE(g->typedParameter(plastic, QStringLiteral("specular"), 2, &found));
    EXPECT_EQ(found, g->surfaceNode());
    // Type 0 puts no condition on the kind: the same float is found that a colour request misses.
    EXPECT_TRUE(g->typedParameter(plastic, roughness, 0));

    struct Miss {
        const char *what;
        // Each call stores its result in a local of the test, so the values a miss answers can be
        // checked after the loop.
        std::function<void()> call;
        const char *warning;
    };
    const NodeId nowhere(987654);
    // The float, string, integer and bool start with values that a miss does not answer, such as 5
    // for the integer whose miss gives 0. Otherwise a call that wrote nothing would pass.
    float f = 0.f;
    vyrColor c;
    QString s = QStringLiteral("x");
    int32_t i = 5;
    bool b = true;
    const Miss misses[] = {
        {"float on a colour", [&] { f = g->floatParameter(plastic, QStringLiteral("specular")); },
         "not found on node"},
        {"colour on a float", [&] { c = g->colorParameter(plastic, roughness); }, "with type 1 not found on node"},
        {"unknown node", [&] { f = g->floatParameter(nowhere, roughness); }, "not found"},
        {"unknown name", [&] { i = g->intParameter(plastic, QStringLiteral("nosuch")); }, "of type \"vyr_plastic\""},
        {"string on an int", [&] { s = g->stringParameter(plastic, QStringLiteral("glossy_samples")); },
         "with type 10"},
        {"bool on a float", [&] { b = g->boolParameter(plastic, roughness); }, "with type 7"},
    };
    for (const Miss &m : misses) {
        SCOPED_TRACE(m.what);
        QtMessages log;
        m.call();
        EXPECT_EQ(log.count(QtWarningMsg), 1);
        EXPECT_TRUE(log.contains(QString::fromLatin1(m.warning))) << log.all().join(QLatin1Char('|')).toStdString();
    }
    // A NaN is unequal to itself, so the bits are compared: 0x7FC00001 is a quiet NaN with a
    // payload of 1. Two rows write f, and the value checked is that of the later one, the unknown
    // node.
    EXPECT_EQ(bitsOf(f), 0x7FC00001u);
    EXPECT_EQ(bitsOf(c.r), 0x7FC00001u);
    EXPECT_EQ(bitsOf(c.g), 0x7FC00001u);
    EXPECT_EQ(bitsOf(c.b), 0x7FC00001u);
    EXPECT_EQ(s, QString());
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(b);
    QtMessages log;
    EXPECT_EQ(g->nodeTypeName(nowhere), QString());
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("not found")), 1);
    EXPECT_EQ(g->nodeTypeName(plastic), QStringLiteral("vyr_plastic"));
}

TEST_F(GraphAccess, ColourSetterHandsTheColourOnDownTheFeedingChain)
{
    KShaderGraph *g = graph(0);
    KShaderNode *diffuse = g->surfaceNode();
    ASSERT_NE(diffuse, nullptr);
    const NodeId near = g->createNodeOfType(QStringLiteral("vyr_noise"));
    const NodeId far = g->createNodeOfType(QStringLiteral("vyr_noise"));
    // Source first, then target: near feeds the diffuse of the surface, and far feeds the color1
    // of near. The setter below has to walk this chain.
    ASSERT_TRUE(g->connect(near, diffuse->id(), QStringLiteral("diffuse"), -1).isValid());
    ASSERT_TRUE(g->connect(far, near, QStringLiteral("color1"), -1).isValid());
    // Made after the edges, so it records only what the colour setter announces.
    QSignalSpy changed(g, &IMaterialModel::nodeChanged);
    const vyrColor green(0.1f, 0.7f, 0.2f);
    // Only the surface is named. The colour is written there, then to the colour parameter of each
    // node up the feeding chain: 0.7 in green must turn up at all three nodes, along with the name
    // Leaf.
    EXPECT_TRUE(g->setColorParameter(diffuse->id(), QStringLiteral("diffuse"), green, QStringLiteral("Leaf")));
    for (KShaderNode *n : {diffuse, g->findNode(near), g->findNode(far)}) {
        const ShaderParameterPtr p = n->colorParameter();
        ASSERT_TRUE(p);
        EXPECT_FLOAT_EQ(colour(n, p->name()).g, 0.7f) << n->type()->name().toStdString();
        EXPECT_EQ(p->attached().toString(), QStringLiteral("Leaf"));
    }
    // The second colour of a noise is no colour parameter: only the first
    // of each node moves.
    EXPECT_FLOAT_EQ(colour(g->findNode(far), QStringLiteral("color2")).r, 0.2f);
    QSet<NodeId> announced;
    for (const QList<QVariant> &args : changed)
        announced.insert(args.at(0).value<NodeId>());
    EXPECT_TRUE(announced.contains(diffuse->id()) && announced.contains(near) && announced.contains(far));
    // The setter leaves the commit to the timer; nothing here has called commitGraph.
    EXPECT_TRUE(g->commitTimer().isActive());

    vyrColor read;
    ASSERT_TRUE(g->materialColor(read));
    EXPECT_FLOAT_EQ(read.g, 0.7f);
    const vyrColor blue(0.1f, 0.1f, 0.9f);
    EXPECT_TRUE(g->setMaterialColor(blue, QStringLiteral("Sky")));
    // The material's colour is the surface's colour parameter, so setting it goes down the same
    // chain to the far end.
    EXPECT_FLOAT_EQ(colour(g->findNode(far), QStringLiteral("color1")).b, 0.9f);

    // A mistyped parameter or an unknown node is refused and changes nothing.
    QtMessages log;
    EXPECT_FALSE(g->setColorParameter(near, QStringLiteral("scale"), green, QString()));
    EXPECT_FALSE(g->setColorParameter(NodeId(987654), QStringLiteral("diffuse"), green, QString()));
    // Still the blue of setMaterialColor: green would have left 0.2 here.
    EXPECT_FLOAT_EQ(colour(diffuse, QStringLiteral("diffuse")).b, 0.9f);
}

TEST_F(GraphAccess, ColourSetterAnswersForTheLastNodeOfTheChain)
{
    KShaderGraph *g = graph(2);
    KShaderNode *plastic = g->surfaceNode();
    // The plastic's colour is fed by a texture of a float output with no
    // colour parameter: the chain ends at the plastic, which took it.
    EXPECT_TRUE(g->setColorParameter(plastic->id(), QStringLiteral("diffuse"), vyrColor(0.5f), QString()));
    EXPECT_FLOAT_EQ(colour(plastic, QStringLiteral("diffuse")).r, 0.5f);
    // Without a surface there is no material colour to read or set.
    const NodeId emissive = g->replaceNodeType(plastic->id(), QStringLiteral("vyr_emissive"));
    ASSERT_TRUE(emissive.isValid());
    vyrColor read;
    // An emissive surface still has a colour to read; only deleting it below leaves the graph
    // without one.
    EXPECT_TRUE(g->materialColor(read));
    ASSERT_TRUE(g->deleteNode(emissive));
    EXPECT_FALSE(g->setMaterialColor(vyrColor(0.5f), QString()));
    EXPECT_FALSE(g->materialColor(read));
}

TEST_F(GraphAccess, NameListsFollowParameterOrderAndSockets)
{
    KShaderGraph *g = graph(2);
    KShaderNode *plastic = g->surfaceNode();
    const auto identifiers = [](const QList<QPair<QString, QString>> &list) {
        QStringList out;
        for (const auto &pair : list)
            out << pair.first;
        return out;
    };
    const QStringList colours = identifiers(g->colorParameterNames(plastic->id()));
    EXPECT_TRUE(colours.contains(QStringLiteral("diffuse")));
    EXPECT_TRUE(colours.contains(QStringLiteral("specular")));
    EXPECT_FALSE(colours.contains(QStringLiteral("roughness")));
    for (const auto &pair : g->colorParameterNames(plastic->id()))
        EXPECT_EQ(pair.second, plastic->parameter(pair.first)->label());
    // With false the list keeps to parameters whose socket is shown, with true it takes in varying
    // ones that hide it. So the first must be a subset of the second.
    const QStringList shown = identifiers(g->connectableParameterNames(plastic->id(), false));
    const QStringList all = identifiers(g->connectableParameterNames(plastic->id(), true));
    EXPECT_TRUE(shown.contains(QStringLiteral("diffuse")));
    for (const QString &id : shown)
        EXPECT_TRUE(all.contains(id));
    for (const QString &id : all)
        EXPECT_TRUE(plastic->parameter(id)->hasFlag(ShaderParameter::Varying)) << id.toStdString();
    for (const QString &id : shown)
        EXPECT_TRUE(plastic->parameter(id)->hasFlag(ShaderParameter::ShowSocket)) << id.toStdString();
    EXPECT_TRUE(g->colorParameterNames(NodeId(987654)).isEmpty());
    EXPECT_TRUE(g->connectableParameterNames(NodeId(987654), true).isEmpty());
    KShaderNode *tex = plastic->inputNode(QStringLiteral("diffuse"));
    ASSERT_NE(tex, nullptr);
    EXPECT_FALSE(g->connectableParameters(tex->id(), plastic->id()).isEmpty());
    EXPECT_TRUE(g->connectableParameters(tex->id(), NodeId(987654)).isEmpty());
}

// ------------------------------------------------------------ paths

struct PathCase {
    const char *path;
    // "root", "surface", "texture", "label1" or "" for the invalid id.
    const char *node;
    // A fragment of the one debug line a miss logs; "" for none.
    const char *log;
};

TEST_F(GraphAccess, NodeFromPathWalksFromTheRootTowardsTheSources)
{
    KShaderGraph *g = graph(2);
    KShaderNode *plastic = g->surfaceNode();
    KShaderNode *tex = plastic->inputNode(QStringLiteral("diffuse"));
    ASSERT_NE(tex, nullptr);
    // Two labels on the root give an array input fed at 0 and 1.
    const NodeId label0 = g->createNodeOfType(QStringLiteral("vyr_plastic_simple"));
    const NodeId label1 = g->createNodeOfType(QStringLiteral("vyr_diffuse"));
    ASSERT_TRUE(g->rootNode()->labelStack().addLabel(label0).isValid());
    ASSERT_TRUE(g->rootNode()->labelStack().addLabel(label1).isValid());
    // Maps the node names used in the table to ids. The empty name has no entry, so value()
    // answers a default NodeId, which is the invalid id a miss returns.
    const QHash<QString, NodeId> nodes{{"root", g->rootNodeId()},
                                       {"surface", plastic->id()},
                                       {"texture", tex->id()},
                                       {"label0", label0},
                                       {"label1", label1}};
    // Empty segments are skipped: //surface//diffuse/ goes to the surface, then to the node
    // feeding its diffuse. An index must be plain digits that fit an integer, so [01] is 1, while
    // [x], [-1], [] and [99999999999] make the whole segment an unknown name. A name that exists
    // but has no edge, or none at that index, is logged as a missing edge, and the walk ends
    // there. Paths that do not begin with a slash fail without a message.
    const PathCase cases[] = {
        {"/", "root", ""},
        {"//", "root", ""},
        {"/surface", "surface", ""},
        {"//surface//diffuse/", "texture", ""},
        {"/surface/diffuse", "texture", ""},
        // A new label goes on top, at index 0.
        {"/labels[0]", "label1", ""},
        {"/labels[1]", "label0", ""},
        {"/labels[01]", "label0", ""},
        {"", "", ""},
        {"surface", "", ""},
        {" /surface", "", ""},
        {"/x", "", "Unknown parameter"},
        {"/9", "", "Unknown parameter"},
        {"/Surface", "", "Unknown parameter"},
        {"/labels[2]", "", "No edge from"},
        {"/surface/roughness", "", "No edge from"},
        // The plastic's colour is not an array: no edge sits at index 2.
        {"/surface/diffuse[2]", "", "No edge from"},
        {"/surface/diffuse[0]", "", "No edge from"},
        {"/surface/diffuse[x]", "", "Unknown parameter"},
        {"/surface/diffuse[-1]", "", "Unknown parameter"},
        {"/surface/diffuse[]", "", "Unknown parameter"},
        {"/surface/diffuse[2", "", "Unknown parameter"},
        {"/surface/diffuse[99999999999]", "", "Unknown parameter"},
        {"/surface/diffuse/radius", "", "No edge from"},
        {"/surface/diffuse/radius/more", "", "No edge from"},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.path);
        QtMessages log;
        const NodeId found = g->nodeFromPath(QString::fromUtf8(c.path));
        EXPECT_EQ(found, nodes.value(QString::fromLatin1(c.node)));
        // A miss during the walk logs exactly one line, so a longer path such as
        // /surface/diffuse/radius/more reports its first dead end and nothing after it.
        if (*c.log) {
            EXPECT_EQ(log.all().size(), 1) << log.all().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.log))) << log.all().join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_TRUE(log.all().isEmpty()) << log.all().join(QLatin1Char('|')).toStdString();
        }
    }
    EXPECT_EQ(g->nodeFromPath(QString()), NodeId());
    // Without an index any label edge will do.
    const NodeId anyLabel = g->nodeFromPath(QStringLiteral("/labels"));
    EXPECT_TRUE(anyLabel == label0 || anyLabel == label1);
    // The debug line names the path walked so far and the type it stopped at.
    QtMessages log;
    g->nodeFromPath(QStringLiteral("/surface/diffuse/nosuch"));
    ASSERT_EQ(log.all().size(), 1);
    EXPECT_TRUE(log.all().first().contains(QStringLiteral("/surface/diffuse/")));
    EXPECT_TRUE(log.all().first().contains(QStringLiteral("vyr_occlusion_tex")));
}

TEST_F(GraphAccess, MultiMaterialPathsStartWithASubMaterialPosition)
{
    KShaderGraph *g = graph(0);
    g->setMultiMaterial(true);
    ASSERT_TRUE(g->isMultiMaterial());
    // In multi-material mode the first segment is a number, not a parameter name. -1 is a number
    // and fails as a position that does not exist, while 99999999999 does not fit an integer and
    // fails as no number at all, like x. The blank in / 0 is not trimmed.
    const PathCase cases[] = {
        {"/", "root", ""},
        {"/x", "", "Invalid multi-material index "},
        {"/surface", "", "Invalid multi-material index "},
        {"/ 0", "", "Invalid multi-material index "},
        {"/9", "", "No sub-material with index "},
        {"/-1", "", "No sub-material with index "},
        {"/99999999999", "", "Invalid multi-material index "},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.path);
        QtMessages log;
        const NodeId found = g->nodeFromPath(QString::fromUtf8(c.path));
        // The rows name either the root or nothing, so a non-empty name stands for the root.
        EXPECT_EQ(found, *c.node ? g->rootNodeId() : NodeId());
        if (*c.log) {
            EXPECT_EQ(log.all().size(), 1);
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.log))) << log.all().join(QLatin1Char('|')).toStdString();
        }
    }
    g->setMultiMaterial(false);
}

// ------------------------------------------------------------ preview

TEST_F(GraphAccess, PreviewWrapsTheMaterialInTheEngineAndStopsCleanly)
{
    KShaderGraph *g = graph(0);
    KShaderNode *diffuse = g->surfaceNode();
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    const NodeId occlusion = g->createNodeOfType(QStringLiteral("vyr_occlusion_tex"));
    ASSERT_TRUE(g->connect(noise, diffuse->id(), QStringLiteral("diffuse"), -1).isValid());
    // QSignalSpy can record an argument only if its type is known to Qt's meta-type system, so the
    // enum is registered before the spy is made.
    qRegisterMetaType<IMaterialModel::PreviewMode>();
    QSignalSpy modes(g, &IMaterialModel::previewModeChanged);

    struct Step {
        NodeId node;
        IMaterialModel::PreviewMode mode;
        const char *engineNode;
        // The integer the wrapper's mode parameter must hold. It depends on the node's output as
        // well as on the preview asked for: PreviewColor gives 0 for the noise and 3 for the
        // occlusion texture.
        int32_t boundMode;
    };
    // A colour preview of a float output shows its grey value (mode 3).
    const Step steps[] = {
        {noise, IMaterialModel::PreviewColor, "vyr_noise", 0},
        {noise, IMaterialModel::PreviewBump, "vyr_noise", 2},
        {occlusion, IMaterialModel::PreviewColor, "vyr_occlusion_tex", 3},
        {occlusion, IMaterialModel::PreviewAlpha, "vyr_occlusion_tex", 1},
    };
    vyrShader_edit *wrapper = nullptr;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.engineNode + std::string(" ") + std::to_string(s.mode));
        g->setPreview(s.node, s.mode);
        EXPECT_EQ(g->previewNode(), s.node);
        // The wrapper is bound by the commit, not by setPreview, so the engine is read only after
        // commitGraph and settle.
        ASSERT_TRUE(g->commitGraph(false));
        settle();
        const vyrShader *top = engineShader(0);
        EXPECT_EQ(shaderDefinitionName(top), "vyr_texture_preview");
        EXPECT_EQ(shaderDefinitionName(subShader(top, "node")), s.engineNode);
        // The wrapper keeps the real surface under material, beside the previewed node, so a
        // preview does not drop the material's own shader.
        EXPECT_EQ(shaderDefinitionName(subShader(top, "material")), "vyr_diffuse");
        EXPECT_EQ(intOf(top, "mode"), s.boundMode);
        // One wrapper per graph, bound again at every commit.
        if (!wrapper)
            wrapper = g->rootShaderEdit(g->rootNode());
        // Equal by construction in the first turn; the later turns show that changing node or mode
        // keeps the same shader edit.
        EXPECT_EQ(g->rootShaderEdit(g->rootNode()), wrapper);
    }
    EXPECT_EQ(modes.count(), 4);
    g->setPreview(occlusion, IMaterialModel::PreviewAlpha);
    // Asking again for the current node and mode announces nothing.
    EXPECT_EQ(modes.count(), 4);

    // The root's own id stops it; stopping twice announces it once.
    g->setPreview(g->rootNodeId(), IMaterialModel::PreviewColor);
    EXPECT_EQ(g->previewMode(), IMaterialModel::NoPreview);
    EXPECT_FALSE(g->previewNode().isValid());
    g->stopPreview();
    // Five: four steps and one stop. The stopPreview call after it found nothing to stop.
    ASSERT_EQ(modes.count(), 5);
    EXPECT_EQ(modes.last().at(0).value<IMaterialModel::PreviewMode>(), IMaterialModel::NoPreview);
    ASSERT_TRUE(g->commitGraph(false));
    settle();
    EXPECT_EQ(shaderDefinitionName(engineShader(0)), "vyr_diffuse");

    // A previewed node that goes is dropped at the next commit.
    g->setPreview(noise, IMaterialModel::PreviewColor);
    ASSERT_TRUE(g->deleteNode(noise));
    ASSERT_TRUE(g->commitGraph(false));
    settle();
    EXPECT_EQ(g->previewMode(), IMaterialModel::NoPreview);
    EXPECT_EQ(shaderDefinitionName(engineShader(0)), "vyr_diffuse");
    // An unknown node is no preview either.
    g->setPreview(NodeId(987654), IMaterialModel::PreviewColor);
    EXPECT_FALSE(g->previewNode().isValid());
}

// ------------------------------------------------------------ XML, library

TEST_F(GraphAccess, NodeXmlListsValidSettableParametersByType)
{
    KShaderGraph *g = graph(2);
    KShaderNode *plastic = g->surfaceNode();
    plastic->parameter(QStringLiteral("roughness"))->value()->setFloat(0.25f);
    // One third shows rounding to six significant digits (0.333333), and 1e-7 shows that small
    // values use an exponent (1e-07).
    plastic->parameter(QStringLiteral("specular"))->value()->setColor(vyrColor(1.f / 3.f, 0.5f, 1e-7f));
    QString text;
    QXmlStreamWriter writer(&text);
    // The expected text relies on the writer's default indent of four blanks.
    writer.setAutoFormatting(true);
    writer.writeStartElement(QStringLiteral("node"));
    g->writeNodeXml(plastic->id(), writer);
    // An unknown node writes nothing: the expected text holds one type and one parameters element.
    g->writeNodeXml(NodeId(987654), writer);
    writer.writeEndElement();
    // The writer opens with a line break when no document was started.
    const QString golden = QStringLiteral(
        "\n<node>\n"
        "    <type>vyr_plastic</type>\n"
        "    <parameters>\n"
        "        <parameter name=\"diffuse\" type=\"vyrCOLOR\" red=\"0.8\" green=\"0.1\" blue=\"0.1\"/>\n"
        "        <parameter name=\"specular\" type=\"vyrCOLOR\" red=\"0.333333\" green=\"0.5\" blue=\"1e-07\"/>\n"
        "        <parameter name=\"roughness\" type=\"vyrFLOAT\" value=\"0.25\"/>\n"
        "        <parameter name=\"glossy_samples\" type=\"vyrINT\" value=\"8\"/>\n"
        "        <parameter name=\"diffuse_transmission\" type=\"vyrCOLOR\" red=\"0\" green=\"0\" blue=\"0\"/>\n"
        "        <parameter name=\"specular_transmission\" type=\"vyrCOLOR\" red=\"0\" green=\"0\" blue=\"0\"/>\n"
        "        <parameter name=\"ior\" type=\"vyrFLOAT\" value=\"1.5\"/>\n"
        "        <parameter name=\"bump_height\" type=\"vyrFLOAT\" value=\"1\"/>\n"
        "        <parameter name=\"apply_bump_to_labels\" type=\"vyrBOOLEAN\" value=\"false\"/>\n"
        "        <parameter name=\"opacitymap_mode\" type=\"vyrINT\" value=\"2\"/>\n"
        "        <parameter name=\"sync\" type=\"vyrBOOLEAN\" value=\"false\"/>\n"
        "    </parameters>\n"
        "</node>");
    // Shader inputs (the opacity and bump maps) take edges only: not listed.
    EXPECT_FALSE(text.contains(QStringLiteral("\"opacitymap\"")));
    EXPECT_TRUE(plastic->parameter(QStringLiteral("opacitymap"))->hasFlag(ShaderParameter::InputOnly));
    // The full text is compared, so the order of the parameters, their type names and the number
    // format are all fixed by it.
    EXPECT_EQ(text, golden);
}

TEST_F(GraphAccess, SaveToLibraryAsksTheManagerForTheMaterial)
{
    KShaderGraph *g = graph(2);
    QList<vyr::MaterialId> asked;
    // A lambda connected without a receiver runs directly inside the emit, so asked is filled by
    // the time saveToLibrary returns.
    QObject::connect(manager.get(), &IMaterialManager::saveMaterialToLibrary,
                     [&](vyr::MaterialId id) { asked.append(id); });
    EXPECT_TRUE(g->saveToLibrary());
    EXPECT_EQ(asked, QList<vyr::MaterialId>{vyr::MaterialId(2)});
}

} // namespace
