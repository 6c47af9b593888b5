// The animation record of a node: its six bound parameters, the defaults of
// a new animation, unique naming, copying and the shared handle, on a
// colour-fade node of the fixture scene's cube material.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kscene/materialgraph/core/animation/kanimationpars.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "rtapi/api/vyrrt_render_options.h"

using namespace vyrMaterialGraph;

namespace {

// The smallest animation node: a colour fade that embeds the record.
class FadeNode : public KShaderNode {
public:
    FadeNode(KShaderGraph *graph, const KShaderType *type) : KShaderNode(graph, type), pars(this) {}
    // The record's parameters are added before those of the base class. The order numbers count
    // down from 0 as parameters are added, so swapping the two calls would shift the orders that
    // the first test checks.
    void declareParameters() override
    {
        addParameters(pars.declareParameters());
        KShaderNode::declareParameters();
    }
    KAnimationPars pars;
};

class AnimationPars : public materialgraphtest::GraphEngineFixture {
protected:
    // The steps depend on each other: parameters are declared first, then set up from the type,
    // and the animation defaults come last so that they have the final say. A function that
    // returns a value cannot use ASSERT, so a missing type is reported with EXPECT and handed on
    // as null for the caller to check.
    FadeNode *makeFade(KShaderGraph *g, bool defaults = true)
    {
        const KShaderType *type = g->shaderTypeModel()->typeByName(QStringLiteral("animation_color"));
        EXPECT_NE(type, nullptr);
        if (!type)
            return nullptr;
        auto *n = new FadeNode(g, type);
        n->declareParameters();
        EXPECT_TRUE(n->initFromType(ShaderNodeDescriptor(type->name())));
        if (defaults)
            n->pars.initDefaults();
        return n;
    }
    void setAnimationTime(float t)
    {
        // The options are read, changed in one field and written back, so the other render options
        // keep their values.
        vyrRT_render_options o;
        ASSERT_TRUE(api->render_options_get(o));
        o.animation_set_time = t;
        ASSERT_TRUE(api->render_options_set(o));
    }
};

TEST_F(AnimationPars, SixBoundParametersReachTheRecord)
{
    KShaderGraph *g = graph(0);
    FadeNode *n = makeFade(g);
    ASSERT_NE(n, nullptr);
    // The three arrays run in parallel: entry i of each describes the same parameter, and i is
    // also its place in the order of declaration.
    const char *ids[] = {"start_time", "duration", "ease_mode", "index", "folder", "name"};
    const int32_t kinds[] = {3, 3, 6, 6, 10, 10};
    const char *labels[] = {"Start Time", "Duration", "Ease Mode", "Index", "Folder", "Name"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(ids[i]);
        const ShaderParameterPtr p = n->parameter(QString::fromLatin1(ids[i]));
        ASSERT_TRUE(p && p->value());
        EXPECT_EQ(p->type(), kinds[i]);
        EXPECT_EQ(p->label(), QString::fromLatin1(labels[i]));
        EXPECT_TRUE(p->hasFlag(ShaderParameter::EngineBacked));
        // Declared first, in order: the node hands out 0, -1, -2, ...
        EXPECT_EQ(p->order(), -i);
    }
    vyr::Variant *start = n->parameter(QStringLiteral("start_time"))->value();
    vyr::Variant *duration = n->parameter(QStringLiteral("duration"))->value();
    struct Clamp {
        float written, stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN needs a case of its own because every ordered comparison with it is false, so a plain
    // test for values below zero would let it through. Negative values and minus infinity end at 0
    // as well.
    for (const Clamp &c : {Clamp{2.5f, 2.5f}, Clamp{-2.f, 0.f}, Clamp{0.f, 0.f}, Clamp{nan, 0.f},
                           Clamp{-std::numeric_limits<float>::infinity(), 0.f}}) {
        SCOPED_TRACE(c.written);
        start->setFloat(c.written);
        duration->setFloat(c.written);
        // The two values are read by different routes, the start through the record and the
        // duration through its parameter, so both ends of the binding are covered.
        EXPECT_EQ(n->pars.startTime(), c.stored);
        EXPECT_EQ(duration->toFloat(), c.stored);
    }
    n->parameter(QStringLiteral("ease_mode"))->value()->setInt(4);
    n->parameter(QStringLiteral("index"))->value()->setInt(9);
    n->parameter(QStringLiteral("folder"))->value()->setString(QStringLiteral("Intro"));
    n->parameter(QStringLiteral("name"))->value()->setString(QStringLiteral("Blink"));
    EXPECT_EQ(n->pars.easeMode(), 4);
    EXPECT_EQ(n->pars.index(), 9);
    EXPECT_EQ(n->pars.folder(), QStringLiteral("Intro"));
    // The name parameter is bound to the name of the node itself, so what is written through the
    // parameter shows up in name().
    EXPECT_EQ(n->name(), QStringLiteral("Blink"));
    EXPECT_EQ(n->parameter(QStringLiteral("name"))->value()->toString(), QStringLiteral("Blink"));
    // Other kinds' readers and writers stay those of the base holder.
    EXPECT_EQ(start->toInt(), 0);
    // Writing a float to a text parameter is ignored and not converted, so the folder does not
    // become "3".
    n->parameter(QStringLiteral("folder"))->value()->setFloat(3.f);
    EXPECT_EQ(n->pars.folder(), QStringLiteral("Intro"));
}

TEST_F(AnimationPars, NewAnimationsStartNowInTheMaterialsFolderAndCountTheirType)
{
    // The time is set before the nodes are made, because initDefaults() takes it as their start
    // time.
    setAnimationTime(3.5f);
    KShaderGraph *g = graph(0);
    FadeNode *first = makeFade(g);
    FadeNode *second = makeFade(g);
    FadeNode *third = makeFade(g);
    ASSERT_TRUE(first && second && third);
    const QString label = first->type()->label();
    EXPECT_EQ(first->name(), label + QStringLiteral(" 1"));
    EXPECT_EQ(second->name(), label + QStringLiteral(" 2"));
    EXPECT_EQ(third->name(), label + QStringLiteral(" 3"));
    // The count includes the node that asks, which is why the first one is numbered 1 and not 0.
    EXPECT_EQ(third->pars.sameTypeCount(), 3);
    EXPECT_FLOAT_EQ(third->pars.startTime(), 3.5f);
    EXPECT_FLOAT_EQ(third->pars.duration(), 1.f);
    EXPECT_EQ(third->pars.easeMode(), 0);
    EXPECT_FALSE(third->pars.isDisabled());
    EXPECT_EQ(third->pars.folder(), g->materialName());
    EXPECT_FALSE(g->materialName().isEmpty());
    // A node of another type is not counted.
    g->createNodeOfType(QStringLiteral("vyr_noise"));
    EXPECT_EQ(third->pars.sameTypeCount(), 3);
    // The count is of the live nodes: with one gone the next would be "3"
    // again, which the node refuses while the third holds it.
    ASSERT_TRUE(g->deleteNode(first->id()));
    FadeNode *fourth = makeFade(g);
    ASSERT_NE(fourth, nullptr);
    // The second, third and fourth are alive, so the count is 3 and the proposed name is the one
    // the third holds. The refused name leaves the new node with an empty one.
    EXPECT_EQ(fourth->pars.sameTypeCount(), 3);
    EXPECT_EQ(fourth->name(), QString());
}

TEST_F(AnimationPars, RenamingToAnotherAnimationsNameNumbersIt)
{
    KShaderGraph *g = graph(0);
    FadeNode *a = makeFade(g);
    FadeNode *b = makeFade(g);
    FadeNode *c = makeFade(g);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->pars.rename(QStringLiteral("Fade 7")));
    EXPECT_EQ(a->name(), QStringLiteral("Fade 7"));
    // The name is taken by a node of the same type, so its trailing number is replaced by the
    // count of such nodes: with three alive, "Fade 7" becomes "Fade 3".
    EXPECT_TRUE(b->pars.rename(QStringLiteral("Fade 7")));
    EXPECT_EQ(b->name(), QStringLiteral("Fade 3"));
    // Its own name changes nothing.
    const QString before = a->name();
    EXPECT_TRUE(a->pars.rename(before));
    EXPECT_EQ(a->name(), before);
    // Another type's node of that name does not count.
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    g->findNode(noise)->assignName(QStringLiteral("Speckle"));
    // The name is held by a noise node, which the search among animations of the same type does
    // not see, so no number is added. The node does not accept the plain name either, and rename()
    // returns true all the same.
    EXPECT_TRUE(c->pars.rename(QStringLiteral("Speckle")));
    EXPECT_NE(c->name(), QStringLiteral("Speckle"));
    EXPECT_NE(c->name(), QStringLiteral("Speckle 3"));
}

TEST_F(AnimationPars, AssignCopiesTimingAndFolderOnly)
{
    KShaderGraph *g = graph(0);
    FadeNode *from = makeFade(g);
    FadeNode *to = makeFade(g);
    from->pars.setStartTime(2.f);
    from->pars.setDuration(4.f);
    from->pars.setFolder(QStringLiteral("Doors"));
    from->pars.setEaseMode(2);
    from->pars.setIndex(5);
    // The index, the disabled flag and the name differ between the two nodes before the copy, so
    // the checks below can tell a kept value from a copied one.
    from->pars.setDisabled(true);
    to->pars.setIndex(1);
    const QString name = to->name();
    to->pars.assign(from->pars);
    EXPECT_FLOAT_EQ(to->pars.startTime(), 2.f);
    EXPECT_FLOAT_EQ(to->pars.duration(), 4.f);
    EXPECT_EQ(to->pars.folder(), QStringLiteral("Doors"));
    // The ease mode is copied together with the timing, while the index, name and disabled flag
    // stay with the target.
    EXPECT_EQ(to->pars.easeMode(), 2);
    EXPECT_EQ(to->pars.index(), 1);
    EXPECT_EQ(to->name(), name);
    EXPECT_FALSE(to->pars.isDisabled());
}

TEST_F(AnimationPars, HandleActsWhileTheNodeLivesAndMakesUndoSteps)
{
    KShaderGraph *g = graph(0);
    FadeNode *n = makeFade(g);
    const NodeId fade = n->id();
    // The handle's enabled state is that of the node's output edges, so the fade is first
    // connected to the surface to have one.
    ASSERT_TRUE(g->connect(fade, g->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
    const QSharedPointer<AnimationParsHandle> h = n->pars.shared();
    // Repeated calls give the same handle, so everyone who asks for it shares one object.
    EXPECT_EQ(n->pars.shared(), h);
    ASSERT_TRUE(h->isValid());
    EXPECT_EQ(h->nodeId(), fade);
    EXPECT_EQ(h->materialId(), vyr::MaterialId(0));
    EXPECT_EQ(h->name(), n->name());
    EXPECT_TRUE(h->hasEnabledOutput());

    const int steps = stack.count();
    // The value is clamped to 0 as in a direct write, and the change makes a single undo step and
    // starts the graph's commit timer.
    h->setDuration(-1.f);
    EXPECT_EQ(h->duration(), 0.f);
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_TRUE(g->commitTimer().isActive());
    // Writing the value already held makes no undo step.
    h->setIndex(n->pars.index());
    EXPECT_EQ(stack.count(), steps + 1);
    h->setEnabled(false);
    EXPECT_FALSE(h->hasEnabledOutput());
    EXPECT_FALSE(n->outputEdgeList().first()->isEnabled());
    h->setEnabled(true);
    EXPECT_TRUE(h->hasEnabledOutput());
    const int beforeDisable = stack.count();
    const int sets = api->sets.load();
    // Disabling differs from setEnabled(): it changes the flag in the record and sends the
    // material to the engine during the call, without an undo step. The counter of engine writes
    // is read before it to show this.
    h->setDisabled(true);
    EXPECT_TRUE(n->pars.isDisabled());
    EXPECT_EQ(stack.count(), beforeDisable);
    EXPECT_GT(api->sets.load(), sets);

    // Removing the node through its handle also leaves `n` dangling, so from here on the test asks
    // the handle or looks the node up by id.
    h->remove();
    EXPECT_EQ(g->findNode(fade), nullptr);
    EXPECT_FALSE(h->isValid());
    // Once the node is gone the handle answers neutral values and writes
    // nothing.
    const int after = stack.count();
    h->setStartTime(5.f);
    h->setName(QStringLiteral("Gone"));
    h->setDisabled(false);
    EXPECT_EQ(stack.count(), after);
    EXPECT_EQ(h->startTime(), 0.f);
    EXPECT_EQ(h->name(), QString());
    EXPECT_FALSE(h->hasEnabledOutput());
    // Dropping the manager takes the graph away too. `g` must not be used after this, while the
    // handle, kept alive by its shared pointer, can still be asked and answers with material -1
    // and a null graph.
    manager.reset();
    EXPECT_EQ(h->materialId(), vyr::MaterialId(-1));
    EXPECT_EQ(h->graph(), nullptr);
}

} // namespace
