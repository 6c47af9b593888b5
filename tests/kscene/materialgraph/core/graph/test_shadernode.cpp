// Shader nodes on the real facade: ids, parameter declaration from the
// type's table and the engine definition, pull and push through the
// shader edit, metadata, naming and positions, checkpoints and sync.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <QtCore/QDataStream>
#include <QtCore/QPointF>
#include <QtTest/QSignalSpy>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/materialgraphfixture.h"
#include "kscene/materialgraph/core/metadata/materialmeta.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/materials/vyrrt_edit_records.h"

using namespace vyrMaterialGraph;

namespace {

// Adds one graph, bound to material 0, to the engine fixture. Each test gets a new graph, and the
// nodes are created into it.
class ShaderNode : public materialgraphtest::EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A fatal assertion in the base SetUp() only returns from that function. Without this
        // check the graph would be built on an API that may not have started.
        if (HasFatalFailure())
            return;
        graph = std::make_unique<KShaderGraph>(nullptr, api.get(), types.get());
        ASSERT_TRUE(graph->setEngineMaterial(vyr::MaterialId(0)));
    }
    void TearDown() override
    {
        // The graph was given raw pointers to the API and the type table, so it has to go before
        // the base class tears those down.
        graph.reset();
        EngineFixture::TearDown();
    }
    // A node of the type, bound to a new engine shader.
    KShaderNode *make(const char *typeName)
    {
        // The checks are non-fatal because the ASSERT macros need a function returning void. On
        // failure the result can be null, so callers assert on it before use.
        const KShaderType *type = types->typeByName(QString::fromLatin1(typeName));
        EXPECT_NE(type, nullptr);
        KShaderNode *node = type ? type->createNode(graph.get()) : nullptr;
        EXPECT_NE(node, nullptr);
        if (node) {
            EXPECT_TRUE(node->initFromType(ShaderNodeDescriptor{}));
        }
        return node;
    }

    std::unique_ptr<KShaderGraph> graph;
};

TEST_F(ShaderNode, IdsComeFromOneCounterAcrossGraphs)
{
    // Nodes made with createNode() alone have an id but have not been through initFromType(),
    // which is enough here.
    const KShaderType *type = types->typeByName(QStringLiteral("vyr_point_light"));
    KShaderNode *a = type->createNode(graph.get());
    type->createNode(graph.get());
    type->createNode(graph.get());
    KShaderGraph other(nullptr, api.get(), types.get());
    KShaderNode *d = type->createNode(&other);
    // Three nodes follow the first, the last of them in another graph. If a has id 10, the next
    // two take 11 and 12 and d takes 13.
    EXPECT_EQ(d->id().value, a->id().value + 3);
    // The id is copied out because the node is deleted on the next line.
    const NodeId gone = a->id();
    delete a;
    EXPECT_EQ(graph->findNode(gone), nullptr);
    // Deleting a node does not give its id back: the next node is numbered after d.
    EXPECT_GT(type->createNode(graph.get())->id().value, d->id().value);
    EXPECT_NE(graph->findNode(NodeId()), a);
}

TEST_F(ShaderNode, TableParametersComeFirstThenTheEngineOrder)
{
    KShaderNode *light = make("vyr_point_light");
    ASSERT_NE(light, nullptr);
    const QList<ShaderParameterPtr> list = light->parameters(false);
    ASSERT_GE(list.size(), 6);
    EXPECT_EQ(list.last()->name(), QStringLiteral("sync"));
    // The sort is by falling order, so a large negative number keeps "sync" behind the parameters
    // of the shader itself.
    EXPECT_EQ(list.last()->order(), -10000);
    QStringList names;
    for (const ShaderParameterPtr &p : list)
        names << p->name();
    EXPECT_EQ(names.mid(0, 5), (QStringList{"color", "power", "lumen", "radius", "intensity"}));
    EXPECT_EQ(list.at(0)->order(), 0);
    // In this part of the list the order is the negated position: index 0 has 0 and index 3 has
    // -3.
    EXPECT_EQ(list.at(3)->order(), -3);
    EXPECT_EQ(light->parameter(QStringLiteral("radius"))->label(), QStringLiteral("Radius"));
    EXPECT_EQ(light->parameter(QStringLiteral("radius"))->toolTip(),
              QStringLiteral("Simulates size of light source using scene units. Can create noise in final results."));
    EXPECT_EQ(light->parameter(QStringLiteral("radius"))->unit(), ShaderParameter::UnitMeter);
    EXPECT_EQ(light->parameter(QStringLiteral("intensity"))->label(), QStringLiteral("Intensity"));
    for (const ShaderParameterPtr &p : list)
        EXPECT_TRUE(p->hasFlag(ShaderParameter::EngineBacked)) << p->name().toStdString();
    // The vector "position" holds no value the graph exchanges.
    EXPECT_FALSE(light->hasParameter(QStringLiteral("position")));
    EXPECT_EQ(light->colorParameter(), light->parameter(QStringLiteral("color")));
}

TEST_F(ShaderNode, TableRowsSetLabelsTypesAndFlags)
{
    // Surface node classes are not in the graph yet; the plain node
    // declares what the type's table and definition give.
    KShaderNode xray(graph.get(), types->typeByName(QStringLiteral("vyr_xray")));
    // Declaring needs only the type, so no engine shader is made for these nodes.
    xray.declareParameters();
    const ShaderParameterPtr colour = xray.parameter(QStringLiteral("color"));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->type(), 2);
    // Masking and comparing with the same value requires both bits, 0x20000 and 0x80, to be set; a
    // plain non-zero test would pass with one.
    EXPECT_EQ(colour->flags() & 0x20080, 0x20080);
    EXPECT_TRUE(colour->hasFlag(ShaderParameter::EngineBacked));

    KShaderNode cloudy(graph.get(), types->typeByName(QStringLiteral("vyr_cloudy_plastic")));
    cloudy.declareParameters();
    // The trailing blank belongs to the engine's parameter name and has to be kept in lookups. The
    // label is free of it, and the name without the blank finds nothing.
    ASSERT_TRUE(cloudy.hasParameter(QStringLiteral("cloudiness color ")));
    EXPECT_EQ(cloudy.parameter(QStringLiteral("cloudiness color "))->label(), QStringLiteral("Cloudiness Color"));
    EXPECT_EQ(cloudy.parameter(QStringLiteral("cloudiness color "))->order(), -2);
    EXPECT_FALSE(cloudy.hasParameter(QStringLiteral("cloudiness color")));

    KShaderNode cutaway(graph.get(), types->typeByName(QStringLiteral("vyr_cutaway")));
    cutaway.declareParameters();
    ASSERT_TRUE(cutaway.hasParameter(QStringLiteral("caps")));
    EXPECT_EQ(cutaway.parameter(QStringLiteral("caps"))->type(), 7);
    EXPECT_EQ(cutaway.parameter(QStringLiteral("caps color"))->type(), 1);
}

TEST_F(ShaderNode, TableRowsTheShaderLacksAreSkippedWithDebugLines)
{
    const KShaderType *type = types->typeByName(QStringLiteral("vyr_mesh_light"));
    // The capture has to exist before createNode(), because parameters are declared, and skipped
    // rows logged, while the node is being created.
    materialgraphtest::QtMessages messages;
    KShaderNode *node = type->createNode(graph.get());
    ASSERT_NE(node, nullptr);
    // "visible to the eye" comes from a shared group of the definition.
    if (!node->hasParameter(QStringLiteral("visible to the eye"))) {
        // The debug line is expected only when the row was skipped. If the definition does supply
        // the parameter, this check does not apply.
        EXPECT_TRUE(messages.contains(QStringLiteral("does not exist on shader type")));
    }
    EXPECT_TRUE(node->hasParameter(QStringLiteral("samples")));
    EXPECT_EQ(node->parameter(QStringLiteral("samples"))->label(), QStringLiteral("Samples"));
    EXPECT_TRUE(node->parameter(QStringLiteral("samples"))->hasFlag(ShaderParameter::Advanced));
}

TEST_F(ShaderNode, PullTakesTheEngineDefaultsAndPushWritesTheEdit)
{
    KShaderNode *light = make("vyr_point_light");
    ASSERT_NE(light, nullptr);
    ASSERT_NE(light->shaderEdit(), nullptr);
    const ShaderParameterPtr power = light->parameter(QStringLiteral("power"));
    // No value was set by the test: initFromType() inside make() has already pulled the engine's
    // default of 100 into the parameter.
    EXPECT_FLOAT_EQ(power->value()->toFloat(), 100.f);
    EXPECT_TRUE(light->isSynced());
    power->value()->setFloat(42.f);
    light->parameter(QStringLiteral("color"))->value()->setColor(vyrColor(0.25f, 0.5f, 0.75f));
    light->pushParameters();
    // Before the push 42 existed only in the node's parameter. The engine getters read the shader
    // edit, so they show that it was written there.
    EXPECT_FLOAT_EQ(light->engineFloat("power"), 42.f);
    EXPECT_EQ(light->engineColor("color"), vyrColor(0.25f, 0.5f, 0.75f));
    // This value is not pushed, so the pull that follows must overwrite it with the 42 still in
    // the edit.
    power->value()->setFloat(1.f);
    light->pullParameter(QStringLiteral("power"));
    EXPECT_FLOAT_EQ(power->value()->toFloat(), 42.f);
}

TEST_F(ShaderNode, MissingEngineParametersLogAndNeverDereference)
{
    KShaderNode *light = make("vyr_point_light");
    ASSERT_NE(light, nullptr);
    materialgraphtest::QtMessages messages;
    EXPECT_EQ(light->engineFloat("no such"), 0.f);
    EXPECT_EQ(light->engineInt("no such"), 0);
    EXPECT_FALSE(light->engineBool("no such"));
    // The setters return null when the name is not found, so a caller can tell that nothing was
    // written.
    EXPECT_EQ(light->setEngineFloat("no such", 1.f), nullptr);
    EXPECT_EQ(light->setEngineColor4("no such", vyrColor_rgba(1, 1, 1, 1)), nullptr);
    EXPECT_TRUE(light->engineString("no such").isEmpty());
    // Six calls above use the unknown name; at least four of them have to leave a warning.
    EXPECT_GE(messages.count(QtWarningMsg, QStringLiteral("has no parameter")), 4);

    // A node without an edit: every engine-backed parameter is reported.
    KShaderNode bare(graph.get(), types->typeByName(QStringLiteral("vyr_point_light")));
    // The node declares its parameters but skips initFromType(), so it has names to pull and no
    // edit to pull from.
    bare.declareParameters();
    // Cleared so that warnings from the first half cannot satisfy the checks below.
    messages.clear();
    bare.pullParameters();
    EXPECT_TRUE(messages.contains(QStringLiteral("Cannot find shader edit for")));
    EXPECT_EQ(bare.engineColor("color"), vyrColor());
    // A name the node itself does not declare is reported with its own message, different from the
    // one for a missing edit.
    bare.pushParameter(QStringLiteral("missing"));
    EXPECT_TRUE(messages.contains(QStringLiteral("KShaderNode::pushParameter() Unknown parameter")));
}

// An edit made by hand: one matrix entry without storage, one with, one
// text entry.
vyrShader_edit *handMadeEdit(vyrMatrix *storage)
{
    auto *edit = new vyrShader_edit;
    // All three entries are made at once, so their addresses stay put while they are filled in.
    edit->parms.resize(3);
    std::strcpy(edit->parms[0].name, "bare");
    // A matrix entry left without block_set(), so a push finds nowhere to write.
    edit->parms[0].type = 9;
    std::strcpy(edit->parms[1].name, "m");
    edit->parms[1].type = 9;
    edit->parms[1].block_set(storage);
    std::strcpy(edit->parms[2].name, "file");
    edit->parms[2].type = 10;
    // Has to match the size of parms, which resize() does not do by itself.
    edit->count = 3;
    return edit;
}

TEST_F(ShaderNode, MatrixAndTextPushes)
{
    auto *storage = static_cast<vyrMatrix *>(vyr_malloc(sizeof(vyrMatrix)));
    // The library allocator gives raw memory, so the matrix is constructed in place.
    new (storage) vyrMatrix();
    // The edit frees the matrix storage it holds when it is given back.
    KShaderNode node(graph.get(), types->typeByName(QStringLiteral("vyr_composite")));
    // Names and types repeat those of the hand-made entries, because push and pull match a node's
    // parameter to an entry of the edit by name.
    for (const char *name : {"bare", "m"})
        node.addParameter(ShaderParameterDecl(QString::fromLatin1(name), {}).setType(9).setEngineBacked());
    node.addParameter(ShaderParameterDecl(QStringLiteral("file"), {}).setType(10).setEngineBacked());
    node.setShaderEdit(handMadeEdit(storage));

    vyrMatrix moved;
    moved[12] = 3.0;
    node.parameter(QStringLiteral("m"))->value()->setMatrix(moved);
    node.parameter(QStringLiteral("bare"))->value()->setMatrix(moved);
    materialgraphtest::QtMessages messages;
    node.pushParameters();
    // The pushed matrix lands in the block allocated above, and the next check confirms that the
    // entry still points at that same block.
    EXPECT_EQ((*storage)[12], 3.0);
    EXPECT_EQ(node.shaderEdit()->parms[1].matrix_storage(), storage);
    EXPECT_TRUE(messages.contains(QStringLiteral("No matrix storage for")));
    node.pullParameters();
    // The pull must not reset a parameter whose entry has no storage: the node keeps the 3.0 that
    // could not be pushed.
    EXPECT_EQ(node.parameter(QStringLiteral("bare"))->value()->toMatrix(vyrMatrix())[12], 3.0);

    vyrShader_edit_parm &text = node.shaderEdit()->parms[2];
    node.parameter(QStringLiteral("file"))->value()->setString(QStringLiteral("wood.png"));
    node.pushParameters();
    const char *first = editvalue::getText(text);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "wood.png");
    node.pushParameters();
    // Compares addresses: pushing an unchanged text leaves the existing copy in place.
    EXPECT_EQ(editvalue::getText(text), first);
    // Each new text replaces the one the edit made before, which it frees
    // (the sanitizer builds see a leak or a second free).
    node.parameter(QStringLiteral("file"))->value()->setString(QStringLiteral("oak.png"));
    node.pushParameters();
    EXPECT_STREQ(editvalue::getText(text), "oak.png");
    // A null string clears the entry's pointer altogether and does not leave an empty text behind.
    node.parameter(QStringLiteral("file"))->value()->setString(QString());
    node.pushParameters();
    EXPECT_EQ(editvalue::getText(text), nullptr);
}

TEST_F(ShaderNode, NamesPositionsAndMetadata)
{
    KShaderNode *a = make("vyr_point_light");
    KShaderNode *b = make("vyr_point_light");
    ASSERT_TRUE(a && b);
    QSignalSpy changed(graph.get(), &IMaterialModel::nodeChanged);
    EXPECT_TRUE(a->setName(QStringLiteral("Key")));
    EXPECT_EQ(changed.count(), 1);
    // Setting the name a node already has succeeds but is no change, so the signal count stays at
    // 1.
    EXPECT_TRUE(a->setName(QStringLiteral("Key")));
    EXPECT_EQ(changed.count(), 1);
    // A name is taken once per graph, so the second node is refused "Key"; a name made only of
    // blanks is refused too.
    EXPECT_FALSE(b->setName(QStringLiteral("Key")));
    EXPECT_FALSE(b->setName(QStringLiteral("   ")));
    // setName() stores the name in the shader's attributes by itself, and nothing else is written
    // with it.
    EXPECT_EQ(decodeMaterialMeta(a->shaderAttributes()),
              (QVariantMap{{QStringLiteral("__name"), QStringLiteral("Key")}}));

    a->setPosition(QPointF(0, 0));
    EXPECT_TRUE(a->hasPosition());
    // Very small moves are ignored. From (0, 0) the step to (0.5, 0.4) leaves the position alone,
    // while the step to (0.5, 0.5) is taken.
    a->setPosition(QPointF(0.5, 0.4));
    EXPECT_EQ(a->position(), QPointF(0, 0));
    a->setPosition(QPointF(0.5, 0.5));
    EXPECT_EQ(a->position(), QPointF(0.5, 0.5));
    a->parameter(QStringLiteral("color"))->setAttached(QStringLiteral("RAL 3020"));
    a->writeMetadata(true);
    const QVariantMap stored = decodeMaterialMeta(a->shaderAttributes());
    EXPECT_EQ(stored.value(QStringLiteral("__pos")).toPointF(), QPointF(0.5, 0.5));
    // A parameter's attached value is stored under the parameter's own name, beside keys such as
    // "__pos" that belong to the node.
    EXPECT_EQ(stored.value(QStringLiteral("color")).toString(), QStringLiteral("RAL 3020"));

    // Name and attached value are cleared on the node only; the attributes keep theirs. The pull
    // below can therefore show that both are read back from the stored metadata.
    a->assignName(QString());
    a->parameter(QStringLiteral("color"))->setAttached(QVariant());
    a->pullParameters();
    EXPECT_EQ(a->name(), QStringLiteral("Key"));
    EXPECT_EQ(a->parameter(QStringLiteral("color"))->attached().toString(), QStringLiteral("RAL 3020"));

    // A null name is accepted as removing the name, unlike the text of blanks refused above.
    EXPECT_TRUE(a->setName(QString()));
    KShaderNode bare(graph.get(), types->typeByName(QStringLiteral("vyr_composite")));
    // This node has no shader edit and so no attributes: reading gives an empty map and writing
    // has to return without one.
    EXPECT_TRUE(bare.readMetadata().isEmpty());
    bare.writeMetadata(false);

    // A legacy position is text: the node is placed at the origin.
    a->applyMetadata({{QStringLiteral("__pos"), QStringLiteral("4,5")}});
    EXPECT_EQ(a->position(), QPointF(0, 0));
}

TEST_F(ShaderNode, CheckpointsSyncAndCopies)
{
    KShaderNode *a = make("vyr_point_light");
    KShaderNode *b = make("vyr_point_light");
    KShaderNode *mesh = make("vyr_mesh_light");
    ASSERT_TRUE(a && b && mesh);
    a->parameter(QStringLiteral("power"))->value()->setFloat(7.f);
    // The checkpoint is the caller's to delete, hence the unique_ptr.
    std::unique_ptr<KShaderNode::Checkpoint> checkpoint(a->makeCheckpoint());
    a->parameter(QStringLiteral("power"))->value()->setFloat(8.f);
    a->parameter(QStringLiteral("power"))->setAttached(QStringLiteral("x"));
    checkpoint->restore();
    EXPECT_FLOAT_EQ(a->parameter(QStringLiteral("power"))->value()->toFloat(), 7.f);
    // The text "x" was attached after the checkpoint, so restoring has to remove it as well as
    // bring back the value 7.
    EXPECT_TRUE(a->parameter(QStringLiteral("power"))->attached().isNull());

    // Sync: b follows a through the graph's propagation, as a sibling (both
    // feed one consumer).
    KShaderEdge toMeshA, toMeshB;
    toMeshA.setEndpoints(a, mesh, QStringLiteral("power"), 0);
    toMeshB.setEndpoints(b, mesh, QStringLiteral("power"), 1);
    // setEndpoints() does not register the edge with its nodes. Both ends are told here, because a
    // and b are siblings only through the consumer they share.
    for (KShaderEdge *e : {&toMeshA, &toMeshB}) {
        e->source()->addOutputEdge(e);
        mesh->addInputEdge(e);
    }
    a->parameter(QStringLiteral("power"))->value()->setFloat(9.f);
    // Setting a value does not propagate by itself in this test; notifyChanged() starts it, and b
    // takes over the 9.
    a->notifyChanged();
    EXPECT_FLOAT_EQ(b->parameter(QStringLiteral("power"))->value()->toFloat(), 9.f);
    materialgraphtest::QtMessages messages;
    // The mesh light is of another type than a, so it declines to sync, and does so without
    // logging.
    EXPECT_FALSE(mesh->syncFrom(a));
    EXPECT_TRUE(messages.all().isEmpty());
    // With sync switched off b ignores the next change: a moves on to 10 and b stays at 9.
    b->setSync(false);
    a->parameter(QStringLiteral("power"))->value()->setFloat(10.f);
    a->notifyChanged();
    EXPECT_FLOAT_EQ(b->parameter(QStringLiteral("power"))->value()->toFloat(), 9.f);

    // Copies carry same-named values of equal type and unit, and the colour.
    a->parameter(QStringLiteral("color"))->value()->setColor(vyrColor(0.1f, 0.2f, 0.3f));
    a->parameter(QStringLiteral("color"))->setAttached(QStringLiteral("Red"));
    // Copying, unlike syncing, works between different types and takes the parameters the two
    // nodes have in common.
    mesh->copyValuesFrom(a);
    EXPECT_FLOAT_EQ(mesh->parameter(QStringLiteral("power"))->value()->toFloat(), 10.f);
    EXPECT_EQ(mesh->colorParameter()->value()->toColor(vyrColor()), vyrColor(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(mesh->colorParameter()->attached().toString(), QStringLiteral("Red"));

    // A checkpoint of a node that has gone restores nothing.
    std::unique_ptr<KShaderNode::Checkpoint> orphan(b->makeCheckpoint());
    // The checkpoint outlives its node here. It must notice that the node is gone, so restore()
    // does nothing and node() answers null.
    delete b;
    orphan->restore();
    EXPECT_EQ(orphan->node(), nullptr);
}

TEST_F(ShaderNode, ApplyDescriptorGivesTheTargetsValue)
{
    KShaderNode *target = make("vyr_point_light");
    ASSERT_NE(target, nullptr);
    target->parameter(QStringLiteral("radius"))->value()->setFloat(0.25f);
    // make() is not used because it would initialise the node with an empty descriptor, and the
    // target has to be named at that moment.
    KShaderNode *feeder = types->typeByName(QStringLiteral("vyr_mesh_light"))->createNode(graph.get());
    ShaderNodeDescriptor d;
    d.targetNode = target->id();
    d.targetParameter = QStringLiteral("radius");
    ASSERT_TRUE(feeder->initFromType(d));
    // The target's parameter is a single number and the feeder's is a colour, so 0.25 is spread
    // over the three channels as a grey.
    EXPECT_EQ(feeder->colorParameter()->value()->toColor(vyrColor()), vyrColor(0.25f, 0.25f, 0.25f));
}

TEST_F(ShaderNode, PseudoTypesMakeNoEngineShader)
{
    const KShaderType *composite = types->typeByName(QStringLiteral("__label_composite"));
    KShaderNode node(graph.get(), composite);
    // Initialising succeeds even though there is no engine shader to make, so callers cannot take
    // success to mean that an edit exists.
    EXPECT_TRUE(node.initFromType(ShaderNodeDescriptor{}));
    EXPECT_EQ(node.shaderEdit(), nullptr);
    // Its node is a material root, which has no engine shader either.
    KShaderNode *root = composite->createNode(graph.get());
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->asMaterialNode(), nullptr);
    EXPECT_EQ(root->shaderEdit(), nullptr);
    delete root;
}

TEST_F(ShaderNode, EdgesDependsOnReachesAndPush)
{
    KShaderNode *a = make("vyr_point_light");
    KShaderNode *b = make("vyr_point_light");
    KShaderNode *c = make("vyr_point_light");
    ASSERT_TRUE(a && b && c);
    // Two paths lead from a to c, one through b and one direct, and both end at the same "color"
    // input of c.
    KShaderEdge ab, bc, bc2;
    ab.setEndpoints(a, b, QStringLiteral("color"), -1);
    bc.setEndpoints(b, c, QStringLiteral("color"), -1);
    bc2.setEndpoints(a, c, QStringLiteral("color"), -1);
    // Each edge is entered at both ends, since walks go upstream over input edges and downstream
    // over output edges. The order matters too: c gets bc before bc2.
    for (KShaderEdge *e : {&ab, &bc, &bc2}) {
        e->source()->addOutputEdge(e);
        e->target()->addInputEdge(e);
    }
    EXPECT_TRUE(c->dependsOn(a->id()));
    // The two queries treat the node itself differently: dependsOn() counts it as its own
    // dependency, while reaches() does not.
    EXPECT_TRUE(c->dependsOn(c->id()));
    EXPECT_FALSE(a->dependsOn(c->id()));
    EXPECT_TRUE(a->reaches(c->id()));
    EXPECT_FALSE(a->reaches(a->id()));
    // Two edges feed this input, and the one added first answers.
    EXPECT_EQ(c->inputEdge(QStringLiteral("color")), &bc);
    EXPECT_EQ(c->inputNode(QStringLiteral("color")), b);
    EXPECT_TRUE(c->isFedBy(a->id()));
    // The edges were made with index -1, so asking for element 2 finds no connection.
    EXPECT_FALSE(c->isParameterConnected(QStringLiteral("color"), 2));

    // The flag is raised by hand so that the check after the push can show that pushEdge() takes
    // it down.
    bc.setNeedsRefresh(true);
    c->pushEdge(&bc);
    EXPECT_FALSE(bc.needsRefresh());
    // Pushing an edge links the target's engine parameter to the edit of the source node.
    EXPECT_EQ(c->engineParameterByName(QStringLiteral("color"))->link(), b->shaderEdit());
    c->clearShaderValues();
    EXPECT_EQ(c->engineParameterByName(QStringLiteral("color"))->link(), nullptr);

    KShaderEdge missing;
    missing.setEndpoints(a, c, QStringLiteral("nothing"), -1);
    missing.setNeedsRefresh(true);
    c->pushEdge(&missing);
    // The target has no parameter of this name, so nothing could be linked and the edge stays
    // marked for a later refresh.
    EXPECT_TRUE(missing.needsRefresh());
    // The edges live on this stack while the nodes remain in the graph until TearDown(), so the
    // nodes must let go of them first.
    for (KShaderEdge *e : {&ab, &bc, &bc2}) {
        e->source()->removeOutputEdge(e);
        e->target()->removeInputEdge(e);
    }
}

TEST_F(ShaderNode, GraphLooksUpLiveNodesOnly)
{
    KShaderNode *a = make("vyr_point_light");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(graph->nodeIds(), QList<NodeId>{a->id()});
    EXPECT_EQ(graph->nodeForShaderEdit(a->shaderEdit()), a);
    // Marking a node deleted hides it from lookups by id and from the list of ids, but the object
    // stays alive and can still be found by its shader edit.
    a->setDeleted(true);
    EXPECT_EQ(graph->findNode(a->id()), nullptr);
    EXPECT_TRUE(graph->nodeIds().isEmpty());
    EXPECT_EQ(graph->nodeForShaderEdit(a->shaderEdit()), a);
    EXPECT_TRUE(graph->inputEdges(a->id()).isEmpty());
    EXPECT_EQ(graph->activeSubMaterialId(), graph->materialId());
    EXPECT_EQ(graph->materialId(), vyr::MaterialId(0));
    // The id is copied out before clear(), and the node pointer is not used after it.
    const NodeId id = a->id();
    graph->clear();
    EXPECT_EQ(graph->nodeForShaderEdit(nullptr), nullptr);
    EXPECT_EQ(graph->findNode(id), nullptr);
}

} // namespace
