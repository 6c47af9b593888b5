// What a node offers the graph editors: rescaling its lengths for a new
// scene unit, and the socket menu of a parameter with its two kinds of
// choice.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "vyrcore/kimagecache.h"
#include "vyrrender/scene/vyrscene.h"

using namespace vyrMaterialGraph;
using materialgraphtest::QtMessages;

namespace {

// Drives shader nodes through the calls a graph editor makes and checks the state they leave in
// the node, its graph and the manager. The tests take a graph from the fixture by material index,
// start at its surface node and reach a texture through the diffuse input. Small node and mapping
// subclasses serve where a test must decide what the mapping answers. Order matters: a menu is
// filled before its choices are applied, and a mapping part is picked before its frame is asked
// for.
class NodeEditorServices : public materialgraphtest::GraphEngineFixture {
protected:
    // Walks the menu depth first and keeps the actions that carry a type name as their data.
    // Actions without data, such as separators, drop out, and an action that opens a submenu is
    // replaced by that submenu's entries. The result points into the menu, so the menu must
    // outlive it.
    static QList<QAction *> typeActions(const QMenu &menu)
    {
        QList<QAction *> out;
        for (QAction *a : menu.actions()) {
            if (a->menu())
                out += typeActions(*a->menu());
            else if (!a->data().toString().isEmpty())
                out << a;
        }
        return out;
    }
};

// A node type that keeps its values in the scene's unit whatever happens.
class UnitlessNode : public KShaderNode {
public:
    using KShaderNode::KShaderNode;
    // This one answer is enough to make scaleLengths return false and leave the values as they
    // are.
    bool usesLengthUnits() const override { return false; }
};

// A mapping that may scale itself, as the mapping node types' do.
class SelfScaling : public KMapping {
public:
    explicit SelfScaling(bool takes) : KMapping(nullptr), takes(takes) {}
    bool positionAt(int, int) override { return false; }
    bool reset() override { return false; }
    // Records the factor even when it declines, so a test can tell that the mapping was asked;
    // scaledBy starts at 0, which no test uses as a factor.
    bool scale(float factor) override
    {
        scaledBy = factor;
        return takes;
    }
    KMoveController *createMoveController(std::shared_ptr<KManipulator>) override { return nullptr; }
    bool takes;
    float scaledBy = 0;
};

class MappedNode : public KShaderNode {
public:
    // The node keeps a bare pointer and does not own the mapping, which the tests hold on the
    // stack. They delete the node through its graph before the mapping goes out of scope.
    MappedNode(KShaderGraph *g, const KShaderType *t, KMapping *m) : KShaderNode(g, t), m_mapping(m) {}
    KMapping *mapping() const override { return m_mapping; }

private:
    KMapping *m_mapping;
};

TEST_F(NodeEditorServices, AMappingThatScalesItselfLeavesTheParametersAlone)
{
    KShaderGraph *g = graph(2);
    const KShaderType *type = g->surfaceNode()->inputNode(QStringLiteral("diffuse"))->type();
    // Both answers count as scaled. If the mapping takes the factor, radius stays at 0.05; if it
    // declines, the node falls back to its parameters and 0.05 times 1000 gives 50.
    for (bool takes : {true, false}) {
        SCOPED_TRACE(takes);
        SelfScaling mapping(takes);
        auto *node = new MappedNode(g, type, &mapping);
        node->declareParameters();
        const ShaderParameterPtr radius = node->parameter(QStringLiteral("radius"));
        ASSERT_TRUE(radius && radius->value());
        radius->value()->setFloat(0.05f);
        EXPECT_TRUE(node->scaleLengths(1000.0));
        EXPECT_EQ(mapping.scaledBy, 1000.0);
        EXPECT_FLOAT_EQ(radius->value()->toFloat(), takes ? 0.05f : 50.f);
        g->deleteNode(node->id());
    }
}

TEST_F(NodeEditorServices, ATexturesThumbnailBecomesTheIconOnceAndReloadsForItsOwnFileOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(image.save(file, "PNG"));
    const QString garbage = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Begins like a PNG but holds no image data, so the file exists and can be read, yet
        // cannot be decoded.
        f.write("\x89PNG not really");
    }
    KShaderNode *node = graph(0)->surfaceNode();
    ASSERT_NE(node, nullptr);
    // The cache key identifies a pixmap's contents, so comparing keys tells whether the icon was
    // replaced without looking at pixels.
    const qint64 typeIcon = node->icon().cacheKey();

    // Without the manager's image cache there is nothing to show.
    node->loadTexture(file, false);
    EXPECT_TRUE(node->iconTextureFile().isEmpty());
    node->setTextureImage(KImageInfo());
    EXPECT_EQ(node->icon().cacheKey(), typeIcon);

    KImageCache cache;
    manager->setImageCache(&cache);
    node->loadTexture(file, false);
    EXPECT_EQ(node->iconTextureFile(), file);
    ASSERT_NE(node->icon().cacheKey(), typeIcon);
    // The 200 by 100 image becomes a square icon. Pixel 60, 60 is its centre and lies inside the
    // picture however the 2:1 shape is fitted.
    EXPECT_EQ(node->icon().size(), QSize(120, 120));
    EXPECT_EQ(QColor(node->icon().toImage().pixel(60, 60)), QColor(Qt::red));
    const qint64 shown = node->icon().cacheKey();
    // Loading the file that is already shown must not make the thumbnail again, which the
    // unchanged key proves.
    node->loadTexture(file, false);
    EXPECT_EQ(node->icon().cacheKey(), shown);

    // None of these is the file the icon came from, so the reload is refused and the icon stays.
    // The last one differs from the real path by a single added letter.
    for (const QString &other : {QString(), garbage, file + QStringLiteral("x")}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_FALSE(node->reloadTexture(other));
        EXPECT_EQ(node->icon().cacheKey(), shown);
    }
    EXPECT_TRUE(node->reloadTexture(file));
    EXPECT_NE(node->icon().cacheKey(), shown);
    EXPECT_EQ(node->icon().size(), QSize(120, 120));

    // A file that is no image is remembered without a thumbnail; its
    // reload gives the type's icon back.
    node->loadTexture(garbage, false);
    EXPECT_EQ(node->iconTextureFile(), garbage);
    // Loading records the new file name but does not fall back to the type's icon yet; only the
    // reload below does that.
    EXPECT_NE(node->icon().cacheKey(), typeIcon);
    EXPECT_TRUE(node->reloadTexture(garbage));
    EXPECT_EQ(node->icon().cacheKey(), typeIcon);
    // A file that does not exist is not taken at all.
    node->loadTexture(dir.filePath(QStringLiteral("gone.png")), false);
    EXPECT_EQ(node->iconTextureFile(), garbage);
}

TEST_F(NodeEditorServices, TheMoveToolNeedsAMappingAndAMappingPart)
{
    KShaderGraph *g = graph(0);
    KShaderNode *plain = g->surfaceNode();
    // Null comes back at each stage while one more condition is met: first no mapping, then a
    // mapping without a part set on the graph, then both.
    EXPECT_EQ(plain->startMoveTool(), nullptr);
    SelfScaling mapping(false);
    auto *mapped = new MappedNode(g, plain->type(), &mapping);
    mapped->declareParameters();
    EXPECT_EQ(mapped->startMoveTool(), nullptr);
    g->setMappingPart(11);
    // Without a real-time view the manager has no tool to give.
    EXPECT_EQ(mapped->startMoveTool(), nullptr);
    // Ending a tool that was never started must leave the manager without a controller.
    mapped->endMoveTool();
    EXPECT_EQ(manager->moveController(), nullptr);
    g->deleteNode(mapped->id());
}

TEST_F(NodeEditorServices, LengthsScaleByUnitAndOthersStay)
{
    KShaderGraph *g = graph(2);
    KShaderNode *tex = g->surfaceNode()->inputNode(QStringLiteral("diffuse"));
    ASSERT_NE(tex, nullptr);
    struct Row {
        const char *identifier;
        int32_t unit;
        float before, after;
    };
    // With a factor of 1000 a metre value is multiplied, 0.002 to 2, and a per-metre value
    // divided, 5000 to 5. Degrees, plain numbers and also the per-cubic-metre value keep their
    // numbers.
    const Row rows[] = {
        {"t_length", ShaderParameter::UnitMeter, 0.002f, 2.f},
        {"t_per_meter", ShaderParameter::UnitPerMeter, 5000.f, 5.f},
        {"t_degrees", ShaderParameter::UnitDegree, 45.f, 45.f},
        {"t_per_volume", ShaderParameter::UnitPerCubicMeter, 7.f, 7.f},
        {"t_plain", ShaderParameter::UnitNone, 0.5f, 0.5f},
    };
    for (const Row &r : rows) {
        const ShaderParameterPtr p = tex->addParameter(
            ShaderParameterDecl(QString::fromLatin1(r.identifier), QString::fromLatin1(r.identifier))
                .setType(3)
                .setUnit(r.unit));
        ASSERT_TRUE(p && p->value());
        p->value()->setFloat(r.before);
    }
    // Created only after the starting values are set, so that the log covers the scaling alone.
    QtMessages log;
    EXPECT_TRUE(tex->scaleLengths(1000.0));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.identifier);
        EXPECT_FLOAT_EQ(tex->parameter(QString::fromLatin1(r.identifier))->value()->toFloat(), r.after);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Changing t_length:0.002 m to 2 m")))
        << log.all().join(QLatin1Char('|')).toStdString();
    // The engine's own length ("radius", 0.05 m) moved too, with a line.
    EXPECT_FLOAT_EQ(tex->parameter(QStringLiteral("radius"))->value()->toFloat(), 50.f);
    // The two counts must agree: a change reported in another unit would raise only the second.
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral(" m to ")), log.count(QtDebugMsg, QStringLiteral("Changing ")));

    // Nothing of a length kind: nothing changed.
    KShaderNode *plastic = g->surfaceNode();
    // The return value tells whether something was scaled, so a node without lengths answers
    // false.
    EXPECT_FALSE(plastic->scaleLengths(1000.0));

    const KShaderType *type = tex->type();
    // It shares the type of the texture whose radius has just gone to 50, so only the override can
    // be what keeps this radius at 0.05.
    auto *unitless = new UnitlessNode(g, type);
    unitless->declareParameters();
    const ShaderParameterPtr radius = unitless->parameter(QStringLiteral("radius"));
    ASSERT_TRUE(radius && radius->value());
    radius->value()->setFloat(0.05f);
    EXPECT_FALSE(unitless->scaleLengths(1000.0));
    EXPECT_FLOAT_EQ(radius->value()->toFloat(), 0.05f);
}

TEST_F(NodeEditorServices, SocketMenuOffersDeleteOnlyWhenFedAndCarriesOutChoices)
{
    KShaderGraph *g = graph(2);
    KShaderNode *plastic = g->surfaceNode();
    const ShaderParameterPtr diffuse = plastic->parameter(QStringLiteral("diffuse"));
    KShaderNode *tex = plastic->inputNode(QStringLiteral("diffuse"));
    ASSERT_TRUE(diffuse && tex);
    // The id is kept because Delete destroys the node further down; after that tex must not be
    // used, and only a lookup by id can confirm that it is gone.
    const NodeId texId = tex->id();

    QMenu fed;
    ASSERT_TRUE(plastic->fillParameterMenu(diffuse, fed));
    ASSERT_GE(fed.actions().size(), 3);
    EXPECT_EQ(fed.actions().at(0)->text(), QStringLiteral("Delete"));
    EXPECT_TRUE(fed.actions().at(1)->isSeparator());
    const QList<QAction *> types = typeActions(fed);
    ASSERT_FALSE(types.isEmpty());
    QStringList names;
    for (QAction *a : types)
        names << a->data().toString();
    EXPECT_TRUE(names.contains(QStringLiteral("vyr_noise")));
    // Only what may feed a colour input: no material roots.
    EXPECT_FALSE(names.contains(QStringLiteral("__root")));

    QMenu unfed;
    ASSERT_TRUE(plastic->fillParameterMenu(plastic->parameter(QStringLiteral("specular")), unfed));
    EXPECT_NE(unfed.actions().value(0)->text(), QStringLiteral("Delete"));
    // An empty or invalid parameter gives no menu.
    QMenu none;
    EXPECT_FALSE(plastic->fillParameterMenu(ShaderParameterPtr(), none));
    EXPECT_TRUE(none.actions().isEmpty());
    EXPECT_FALSE(plastic->applyParameterMenuChoice(ShaderParameterPtr(), types.first(), nullptr).isValid());
    EXPECT_FALSE(plastic->applyParameterMenuChoice(diffuse, nullptr, nullptr).isValid());

    // "Delete" removes the edge and the texture it leaves unconnected.
    EXPECT_FALSE(plastic->applyParameterMenuChoice(diffuse, fed.actions().at(0), nullptr).isValid());
    EXPECT_EQ(plastic->inputEdge(QStringLiteral("diffuse")), nullptr);
    EXPECT_EQ(g->findNode(texId), nullptr);
    // Each node that is left must lead to the root, so Delete may leave no orphans; the root
    // itself is exempt from the test.
    for (NodeId id : g->nodeIds())
        EXPECT_TRUE(id == g->rootNodeId() || g->findNode(id)->reaches(g->rootNodeId())) << id.value;

    // A type makes a node of it that feeds the parameter.
    QAction *noise = nullptr;
    // These actions still belong to the menu filled before Delete, and they must work on the input
    // now that it is unconnected.
    for (QAction *a : types)
        if (a->data().toString() == QLatin1String("vyr_noise"))
            noise = a;
    ASSERT_NE(noise, nullptr);
    QWidget parent;
    const NodeId made = plastic->applyParameterMenuChoice(diffuse, noise, &parent);
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(g->nodeTypeName(made), QStringLiteral("vyr_noise"));
    ASSERT_NE(plastic->inputNode(QStringLiteral("diffuse")), nullptr);
    EXPECT_EQ(plastic->inputNode(QStringLiteral("diffuse"))->id(), made);
    // The new node starts from the colour the input held.
    const vyrColor held = diffuse->value()->toColor(vyrColor(-1.f));
    const ShaderParameterPtr first = g->findNode(made)->colorParameter();
    ASSERT_TRUE(first && first->value());
    const vyrColor taken = first->value()->toColor(vyrColor(-1.f));
    EXPECT_FLOAT_EQ(taken.r, held.r);
    EXPECT_FLOAT_EQ(taken.g, held.g);
    EXPECT_FLOAT_EQ(taken.b, held.b);
}

TEST_F(NodeEditorServices, MappingPartIsPickedOnlyOnThisMaterialAndReportsItsFrame)
{
    // The fixture's view looks at the cube (part 11, material 0) in the
    // middle of its 640 by 480 image; the ground (material 1) lies below.
    KShaderGraph *cube = graph(0);
    KShaderGraph *ground = graph(1);
    ASSERT_TRUE(cube && ground);
    KShaderNode *paint = cube->surfaceNode();
    KShaderNode *floor = ground->surfaceNode();
    ASSERT_TRUE(paint && floor);
    KShaderNode::MappingFrame frame;
    EXPECT_EQ(paint->mappingObject(), nullptr);
    EXPECT_FALSE(paint->mappingObjectCenter(frame));

    vyrRT_pick hit;
    // The pixel shows the cube, so the ground's node refuses the pick and its graph keeps -1 as
    // the mapping part. The hit is filled in all the same and names part 11.
    EXPECT_FALSE(floor->pickMappingPart(320, 240, hit));
    EXPECT_EQ(hit.object_id, 11u);
    EXPECT_EQ(ground->mappingPart(), -1);
    vyrRT_pick again;
    // The same pixel is accepted from the cube's own node, which stores 11 on its graph;
    // mappingObject then finds the object through that number.
    ASSERT_TRUE(paint->pickMappingPart(320, 240, again));
    EXPECT_EQ(cube->mappingPart(), 11);
    ASSERT_NE(paint->mappingObject(), nullptr);
    EXPECT_EQ(paint->mappingObject()->id, 11u);

    // The frame needs the part's placement, which the scene makes on demand.
    vyrObject *object = paint->mappingObject();
    if (!object->transform)
        object->set_transform(vyrMatrix());
    ASSERT_TRUE(paint->mappingObjectCenter(frame));
    for (int i = 0; i < 3; ++i) {
        // The strict comparison demands a box with some extent on each axis, and the centre must
        // be the midpoint of its two corners.
        EXPECT_LT(frame.minimum[i], frame.maximum[i]) << i;
        EXPECT_NEAR(frame.centre[i], 0.5 * (frame.minimum[i] + frame.maximum[i]), 1e-6) << i;
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(frame.transform[i], object->transform->object_to_world[i]) << i;

    double x = -1, y = -1;
    // Makes a round trip: the box centre is projected to a pixel, the fraction is cut off by the
    // casts, and a pick at that pixel must hit part 11 again.
    ASSERT_TRUE(paint->pixelLocation(vyrVector(frame.centre[0], frame.centre[1], frame.centre[2]), x, y));
    // The centre's pixel shows the part itself.
    vyrRT_pick back;
    ASSERT_TRUE(api->pick(int32_t(x), int32_t(y), &back, 0));
    EXPECT_EQ(back.object_id, 11u);
    // A point that is not a number must be refused, not turned into some pixel.
    EXPECT_FALSE(paint->pixelLocation(vyrVector(std::nan(""), 0, 0), x, y));
}

} // namespace
