// The mesh texture's page, edited through its widgets: the mesh kind sets
// the row shift and the spacing's aspect in its own undo step, opening the
// page changes nothing, the shape hides the angle and the wheel scales the
// four sizes together.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/pages/textures/kmeshproperties.h"
#include "pagesfixture.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/editors/ksizeedit.h"
#include "vyrwidgets/editors/qtthumbwheel.h"

using namespace vyrMaterialGraph;

namespace {

class MeshPage : public materialgraphtest::PagesFixture {
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        g = graph(0);
        ASSERT_NE(g, nullptr);
        mesh = g->node(g->createNodeOfType(QStringLiteral("vyr_mesh")));
        ASSERT_NE(mesh, nullptr);
        // The graph as the user found it: with the mesh.
        g->takeCheckpoint();
    }
    float value(const char *name) const { return mesh->parameter(QLatin1String(name))->value()->toFloat(); }
    void set(const char *name, float v) { mesh->parameter(QLatin1String(name))->value()->setFloat(v); }
    KMeshProperties *page()
    {
        auto *p = qobject_cast<KMeshProperties *>(showPage(mesh));
        EXPECT_NE(p, nullptr);
        return p;
    }
    // Types the value into the editor's number box, as a user does.
    static void type(KIntegerParameterEdit *edit, int v)
    {
        QLineEdit *field = edit->numberBox()->findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, QString::number(v));
        QTest::keyClick(field, Qt::Key_Return);
    }

    KShaderGraph *g = nullptr;
    KShaderNode *mesh = nullptr;
};

TEST_F(MeshPage, TheMeshKindSetsTheShiftAndSpacingInItsOwnUndoStep)
{
    set("shift", 0.2f);
    mesh->pushParameters();
    g->takeCheckpoint();
    KMeshProperties *p = page();
    ASSERT_NE(p, nullptr);
    auto *kind = editorOf<KIntegerParameterEdit>(p, QStringLiteral("mesh"));
    ASSERT_NE(kind, nullptr);
    const struct {
        int mesh;
        float shift;
        double aspect;
        bool shiftShown;
    } cases[] = {
        {3, 0.5f, 0.8660254037844386, false},
        {1, 0.f, 1.0, false},
        {2, 0.5f, 1.0, false},
        // Another kind leaves the shift and shows its editor again.
        {4, 0.5f, 1.0, true},
    };
    const int steps = stack.index();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mesh);
        type(kind, c.mesh);
        EXPECT_EQ(mesh->parameter(QStringLiteral("mesh"))->value()->toInt(), c.mesh);
        EXPECT_FLOAT_EQ(value("shift"), c.shift);
        // The kind and its shift are one change (the page's edits of a node
        // merge).
        EXPECT_EQ(stack.index(), steps + 1);
        EXPECT_EQ(p->shiftEdit()->isVisible(), c.shiftShown);
        if (!c.shiftShown) {
            EXPECT_DOUBLE_EQ(p->spacingEdit()->sizeEdit()->aspect(), c.aspect);
        }
    }
    // Undo takes the kinds and their shifts back together.
    ASSERT_TRUE(stack.undo());
    KShaderNode *back = g->node(mesh->id());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->parameter(QStringLiteral("mesh"))->value()->toInt(), 0);
    EXPECT_FLOAT_EQ(back->parameter(QStringLiteral("shift"))->value()->toFloat(), 0.2f);
    ASSERT_TRUE(stack.redo());
    back = g->node(mesh->id());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->parameter(QStringLiteral("mesh"))->value()->toInt(), 4);
    EXPECT_FLOAT_EQ(back->parameter(QStringLiteral("shift"))->value()->toFloat(), 0.5f);
}

TEST_F(MeshPage, OpeningThePageOfAStoredMeshChangesNothing)
{
    mesh->parameter(QStringLiteral("mesh"))->value()->setInt(3);
    set("shift", 0.2f);
    KMeshProperties *p = page();
    ASSERT_NE(p, nullptr);
    p->pull();
    // The update only reads: the stored shift stays.
    EXPECT_FLOAT_EQ(value("shift"), 0.2f);
    EXPECT_FALSE(p->shiftEdit()->isVisible());
    EXPECT_DOUBLE_EQ(p->spacingEdit()->sizeEdit()->aspect(), 0.8660254037844386);
}

TEST_F(MeshPage, ARoundShapeHidesTheAngleAndShowsOneDiameter)
{
    KMeshProperties *p = page();
    ASSERT_NE(p, nullptr);
    auto *shape = editorOf<KIntegerParameterEdit>(p, QStringLiteral("shape"));
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(p->shapeAngleEdit()->isVisible());
    EXPECT_DOUBLE_EQ(p->shapeSizeEdit()->sizeEdit()->aspect(), 1.0);
    type(shape, 1);
    EXPECT_TRUE(p->shapeAngleEdit()->isVisible());
    type(shape, 0);
    EXPECT_FALSE(p->shapeAngleEdit()->isVisible());
}

TEST_F(MeshPage, TheWheelScalesTheShapeAndSpacingTogetherOneStepADrag)
{
    set("shape_width", 0.4f);
    set("shape_height", 0.3f);
    set("distance_u", 1.f);
    set("distance_v", 2.f);
    KMeshProperties *p = page();
    ASSERT_NE(p, nullptr);
    QtThumbWheel *wheel = p->scaleWheel();
    ASSERT_NE(wheel, nullptr);
    auto drag = [&](int steps) {
        QTest::mousePress(wheel, Qt::LeftButton, Qt::NoModifier, wheel->rect().center());
        wheel->setValue(steps / 2);
        wheel->setValue(steps);
        QTest::mouseRelease(wheel, Qt::LeftButton, Qt::NoModifier, wheel->rect().center());
    };
    const int before = stack.index();
    drag(20);
    EXPECT_FLOAT_EQ(value("shape_width"), 0.8f);
    EXPECT_FLOAT_EQ(value("shape_height"), 0.6f);
    EXPECT_FLOAT_EQ(value("distance_u"), 2.f);
    EXPECT_FLOAT_EQ(value("distance_v"), 4.f);
    EXPECT_EQ(stack.index(), before + 1) << "the steps of a drag merge";
    // The next drag starts from the new sizes.
    drag(-40);
    EXPECT_FLOAT_EQ(value("shape_width"), 0.2f);
    EXPECT_FLOAT_EQ(value("distance_v"), 1.f);
}

} // namespace
