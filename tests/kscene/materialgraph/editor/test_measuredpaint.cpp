// The measured paint: its colour from an encoded channel (the coat's
// reflection out, the base lifted under it) in a table of cases, the
// setters' ranges, and the dialog over a live graph: live edits through its
// fields, "Done" keeping the paint and Cancel putting the material back as
// it was, for a single and a multi-material.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/parameters/variant.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editor/measured/knodefrommeasured.h"
#include "kscene/materialgraph/ui/editor/measured/measuredpaint.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"

using namespace vyrMaterialGraph;

namespace {

// Runs the colour conversion alone, without a graph or a dialog. Grey inputs are compared with
// fixed numbers, and equal channels must come out exactly equal because each takes the same path.
// Three different channels are then tried at the extreme angle, where only bounds are checked.
TEST(MeasuredPaintColour, FollowsTheCoatAndTheModeAndStaysFiniteAtGrazing)
{
    struct Case {
        float encoded;
        double angle, ior;
        bool sci;
        double expected;
        const char *what;
    };
    // The first two rows agree with x*m / (1 - R + x*(m - 1)), where x is the decoded colour, R
    // the coat's reflection and m the squared ior. For 0.5, x is 0.21404, R is 0.04 and m is 2.25,
    // giving 0.48159 / 1.22755 = 0.39232. With SCI, x becomes 0.17404, giving 0.39159 / 1.17755 =
    // 0.33255. At ior 1, R is 0 and m is 1, so x comes out unchanged. The last rows sit on both
    // sides of the sRGB threshold 0.04045.
    const Case cases[] = {
        {0.5f, 0.0, 1.5, false, 0.39232, "SCE at 0 degrees"},
        {0.5f, 0.0, 1.5, true, 0.33255, "SCI takes the coat's 0.04 out first"},
        {0.5f, 45.0, 1.0, false, 0.21404, "no coat: the decoded colour (SCE)"},
        {0.5f, 45.0, 1.0, true, 0.21404, "no coat: the decoded colour (SCI)"},
        {0.04f, 45.0, 1.0, false, 0.0030960, "the linear branch"},
        {0.040449999f, 45.0, 1.0, false, 0.040449999 * 0.0773993805, "compared in double: still linear"},
        {0.040450003f, 45.0, 1.0, false, std::pow((0.040450003 + 0.055) / 1.055, 2.4), "the power branch"},
    };
    for (const Case &c : cases) {
        const vyrColor out = MeasuredPaint::colorFromEncoded(vyrColor(c.encoded, c.encoded, c.encoded), c.angle, c.ior, c.sci);
        EXPECT_NEAR(out.r, c.expected, 2e-5) << c.what;
        EXPECT_EQ(out.r, out.g) << c.what;
        EXPECT_EQ(out.g, out.b) << c.what;
    }
    // At 90 degrees the coat reflects everything; the colour stays finite,
    // below the lift's bound m / (m - 1).
    for (bool sci : {false, true}) {
        const vyrColor grazing = MeasuredPaint::colorFromEncoded(vyrColor(0.5f, 0.0f, 0.9f), 90.0, 1.5, sci);
        for (float v : {grazing.r, grazing.g, grazing.b}) {
            EXPECT_TRUE(std::isfinite(v)) << sci;
            EXPECT_GE(v, 0.0f);
            // For ior 1.5, m is 2.25 and the bound is 2.25 / 1.25 = 1.8; the small addition allows
            // for float rounding.
            EXPECT_LE(v, 1.8f + 1e-5f);
        }
    }
}

// The dialog edits the graph while it is open, so these tests read the paint node's parameters and
// the undo stack's index as well as the dialog's own state. What the graph still has waiting is
// committed in SetUp, so that steps counted later belong to the test.
class MeasuredPaintDialog : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        initMaterialGraphPages();
        g = graph(0);
        ASSERT_NE(g, nullptr);
        fireCommitTimer(g);
    }
    vyrColor paintColour(const KNodeFromMeasured &dialog) const
    {
        const KShaderNode *paint = g->findNode(dialog.paintNodeId());
        // A missing node gives -1 in each channel, a value no real paint has, so a test comparing
        // it with an expected colour fails without a crash.
        return paint ? paint->parameter(QStringLiteral("color"))->value()->toColor(vyrColor(-1, -1, -1)) : vyrColor(-1, -1, -1);
    }
    // Types a value into one of the dialog's fields, as a user does.
    static void typeInto(KNodeFromMeasured &dialog, int field, const QString &text)
    {
        QLineEdit *edit = dialog.edit(field)->lineEdit();
        // Selecting everything first makes the typed text replace the old number instead of being
        // added to it; Return then finishes the edit.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    KShaderGraph *g = nullptr;
};

TEST_F(MeasuredPaintDialog, TheSettersKeepTheirRanges)
{
    MeasuredPaint paint(g);
    paint.setLab(KColor::LAB{120.0f, -150.0f, 30.0f});
    // Lab values out of range are clamped: 120 becomes 100 and -150 becomes -100, while 30 passes
    // unchanged. An angle out of range is dropped instead and the last good one stays.
    EXPECT_EQ(paint.lab().L, 100.0f);
    EXPECT_EQ(paint.lab().a, -100.0f);
    EXPECT_EQ(paint.lab().b, 30.0f);
    paint.setAngle(60.0);
    paint.setAngle(95.0);
    EXPECT_EQ(paint.angle(), 60.0) << "an angle past 90 is ignored";
    paint.setAngle(-1.0);
    EXPECT_EQ(paint.angle(), 60.0);
    paint.setClearCoatIor(0.8);
    // An ior below 1 is raised to 1, the value at which the coat has no effect on the colour.
    EXPECT_EQ(paint.clearCoatIor(), 1.0);
}

TEST_F(MeasuredPaintDialog, DoneKeepsAPaintSurfaceThatFollowsTheFields)
{
    KNodeFromMeasured dialog(g, nullptr);
    dialog.show();
    ASSERT_TRUE(dialog.paintNodeId().isValid());
    EXPECT_EQ(g->surfaceNodeId(), dialog.paintNodeId()) << "the paint is the surface at once";
    EXPECT_TRUE(dialog.sciButton()->isChecked());

    typeInto(dialog, 0, QStringLiteral("40"));
    typeInto(dialog, 1, QStringLiteral("50"));
    typeInto(dialog, 2, QStringLiteral("20"));
    const vyrColor red = paintColour(dialog);
    // L* 40 with a* 50 and b* 20 is a strong red, so the check holds without fixing exact numbers.
    EXPECT_GT(red.r, red.g * 2.0f) << red.r << " " << red.g << " " << red.b;
    EXPECT_EQ(dialog.paint().lab().L, 40.0f);

    QTest::mouseClick(dialog.sceButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.paint().specularIncluded());
    const vyrColor sce = paintColour(dialog);
    EXPECT_GT(sce.r, red.r) << "without the specular part nothing is taken out";

    typeInto(dialog, 4, QStringLiteral("1.7"));
    // Field 4 is the coat's ior, which goes straight into the paint node's parameter.
    EXPECT_NEAR(g->findNode(dialog.paintNodeId())->parameter(QStringLiteral("ior"))->value()->toFloat(), 1.7f, 1e-5);

    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Fired after Done to show that the late commit leaves the paint as the surface.
    fireCommitTimer(g);
    EXPECT_EQ(g->surfaceNodeId(), dialog.paintNodeId());
    EXPECT_EQ(g->surfaceNode()->type()->name(), QStringLiteral("vyr_paint"));
}

TEST_F(MeasuredPaintDialog, DoneRightAwayAppliesTheDialogsValues)
{
    KNodeFromMeasured dialog(g, nullptr);
    // Accepted without being shown or typed into, so no field has sent a change; the values must
    // be applied all the same.
    dialog.accept();
    // Works without a graph, since it only computes the colour. Only Lab is set, so its other
    // settings must equal the dialog's starting ones for the colours to match.
    MeasuredPaint expected(nullptr);
    expected.setLab(KColor::LAB{50.0f, 0.0f, 0.0f});
    const vyrColor want = expected.color(), got = paintColour(dialog);
    EXPECT_NEAR(got.r, want.r, 1e-6);
    EXPECT_GT(got.r, 0.05f) << "L* 50, not the record's 0";
}

// Cancel, Escape and closing: the material as before and the history where
// it stood, also when the graph had an edit waiting for its commit and for a
// multi-material, whose new sub-material goes too.
TEST_F(MeasuredPaintDialog, CancelPutsTheMaterialAndItsHistoryBack)
{
    // One graph serves all rounds, which works because each cancel puts it back. The
    // multi-material round is last because that mode stays on.
    for (const char *how : {"cancel", "escape", "multi"}) {
        SCOPED_TRACE(how);
        if (QLatin1String(how) == QLatin1String("multi")) {
            g->setMultiMaterial(true);
            fireCommitTimer(g);
        }
        // Leaves a change waiting for its commit when the dialog opens, which the cancel must not
        // lose or mix with its own.
        g->surfaceNode()->notifyChanged();
        const size_t subs = g->subMaterialIds().size();
        KNodeFromMeasured dialog(g, nullptr);
        // Read after the dialog is built, so a step that its construction puts on the stack counts
        // as the state to come back to.
        const int index = stack.index();
        dialog.show();
        typeInto(dialog, 0, QStringLiteral("70"));
        // Commits the live edit while the dialog is still open, so the cancel has to take back
        // more than uncommitted changes.
        fireCommitTimer(g);
        if (QLatin1String(how) == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(stack.index(), index);
        EXPECT_EQ(g->findNode(dialog.paintNodeId()), nullptr);
        EXPECT_NE(g->surfaceNode(), nullptr);
        EXPECT_NE(g->surfaceNode()->type()->name(), QStringLiteral("vyr_paint"));
        EXPECT_EQ(g->subMaterialIds().size(), subs);
    }
}

// Creation and every live edit of the dialog are one step: one undo after
// Done is the material before it.
TEST_F(MeasuredPaintDialog, DoneIsOneStepOfTheHistory)
{
    const QString before = materialgraphtest::normalisedDump(*g);
    // Taken before the dialog exists, unlike in the cancel test, so creating the paint counts
    // towards the one step.
    const int index = stack.index();
    KNodeFromMeasured dialog(g, nullptr);
    dialog.show();
    typeInto(dialog, 0, QStringLiteral("40"));
    // A commit between the two edits could split them into separate steps; the index must still
    // rise by just one.
    fireCommitTimer(g);
    typeInto(dialog, 1, QStringLiteral("50"));
    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
    EXPECT_EQ(stack.index(), index + 1);
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(materialgraphtest::normalisedDump(*g), before);
}

TEST_F(MeasuredPaintDialog, CancelLeavesTheDumpAsBefore)
{
    const QString before = materialgraphtest::normalisedDump(*g);
    const int index = stack.index();
    KNodeFromMeasured dialog(g, nullptr);
    dialog.show();
    typeInto(dialog, 1, QStringLiteral("30"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    // Fired after the cancel, so that an edit left waiting would reach the stack and show in the
    // index.
    fireCommitTimer(g);
    EXPECT_EQ(stack.index(), index);
    EXPECT_EQ(materialgraphtest::normalisedDump(*g), before);
}

} // namespace
