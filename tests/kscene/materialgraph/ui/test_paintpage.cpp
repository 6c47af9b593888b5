// The measured paint's page and its colour tweaker, edited through their
// widgets: the tweaker opened from the page, its boxes refitting the
// paint's angle colour, OK and Cancel, and the page keeping one tweaker.
#include <gtest/gtest.h>

#include <cmath>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/nodes/materials/kdarezunode.h"
#include "kscene/materialgraph/ui/pages/materials/kdarezucolortweaker.h"
#include "kscene/materialgraph/ui/pages/materials/kdarezuproperties.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

// Drives a zoduvu_paint node through its page and the tweaker the page opens, and reads the
// outcome from the engine entries _A, _B and _C. SetUp turns the surface node of graph 0 into the
// paint and keeps its three entries. A test that needs known colours writes them before
// openTweaker, because the values at opening are the baseline it compares with. Changes made in
// the tweaker's boxes come back through the entries, mostly evaluated by xyzAt.
class PaintPage : public materialgraphtest::PagesFixture {
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        g = graph(0);
        ASSERT_NE(g, nullptr);
        // The node is looked up by the id that the replacement returns; the cast gives null when
        // the type was not made as a KDarezuNode, and the assert below stops there.
        paint = dynamic_cast<KDarezuNode *>(
            g->node(g->replaceNodeType(g->surfaceNode()->id(), QStringLiteral("zoduvu_paint"))));
        ASSERT_NE(paint, nullptr);
        // The replacement is committed here, so the steps a test counts later are its own.
        fireCommitTimer(g);
        for (int i = 0; i < 3; ++i) {
            // The order of kNames fixes the meaning of the index in xyzAt: 0 scales, 1 is the
            // decay rate and 2 the offset.
            entries[i] = paint->engineParameterByName(QLatin1String(kNames[i]));
            ASSERT_NE(entries[i], nullptr);
        }
    }
    // A dark paint: Y about 0.5 of 100, L* below 8 at every geometry.
    void makeDark()
    {
        // For Y the curve is 0.45 * exp(-9x) + 0.25, so it stays between 0.25 and 0.70 for any x
        // from 0 up. Against a white of 100, 0.70 gives an L* of about 6.3.
        editvalue::setColor(*entries[0], vyrColor(0.4f, 0.45f, 0.5f));
        editvalue::setColor(*entries[1], vyrColor(8.f, 9.f, 10.f));
        editvalue::setColor(*entries[2], vyrColor(0.2f, 0.25f, 0.3f));
    }
    // Evaluates A * exp(-B * x) + C for each channel in double. With A = 25, B = 9 and C = 8, x =
    // 0 gives 33 and x = 0.1 about 18.2; a large x tends to C.
    vyrVector xyzAt(double x) const
    {
        vyrVector out;
        const vyrColor a = editvalue::getColor(*entries[0]), b = editvalue::getColor(*entries[1]),
                       c = editvalue::getColor(*entries[2]);
        out.x = a.r * std::exp(-double(b.r) * x) + c.r;
        out.y = a.g * std::exp(-double(b.g) * x) + c.g;
        out.z = a.b * std::exp(-double(b.b) * x) + c.b;
        return out;
    }
    // Opens the page and clicks its button, so the tweaker comes about as it does for a user. A
    // helper that returns a value cannot use ASSERT, so a missing page is recorded as a failure
    // and null is returned for the caller to assert on.
    KDarezuColorTweaker *openTweaker(KDarezuProperties **pageOut)
    {
        auto *page = qobject_cast<KDarezuProperties *>(showPage(paint));
        EXPECT_NE(page, nullptr);
        *pageOut = page;
        if (!page)
            return nullptr;
        QTest::mouseClick(page->tweakerButton(), Qt::LeftButton);
        return page->colorTweaker();
    }
    // Steps one unit at a time, so the box passes through each value between; the sign of steps
    // gives the direction and 0 does nothing.
    static void stepBox(QDoubleSpinBox *box, int steps)
    {
        for (int i = 0; i < std::abs(steps); ++i)
            box->stepBy(steps > 0 ? 1 : -1);
    }

    static constexpr const char *kNames[3] = {"_A", "_B", "_C"};
    KShaderGraph *g = nullptr;
    KDarezuNode *paint = nullptr;
    vyrShader_edit_parm *entries[3] = {};
};

// Moves one delta up by three steps and back, then asks for the initial colour at all three
// geometries. The paint is dark so that the fit runs through the linear part of the Lab
// conversion.
TEST_F(PaintPage, AllDeltasBackAtZeroReproduceADarkPaintsColour)
{
    makeDark();
    vyrVector initial[3];
    for (int j = 0; j < 3; ++j) {
        initial[j] = xyzAt(KDarezuColorTweaker::kGeometries[size_t(j)]);
        EXPECT_LT(KDarezuColorTweaker::labOf(initial[j]).x, 8.0) << "a dark paint";
    }
    KDarezuProperties *page = nullptr;
    KDarezuColorTweaker *tweaker = openTweaker(&page);
    ASSERT_NE(tweaker, nullptr);
    EXPECT_TRUE(editvalue::getBool(*paint->engineParameterByName(QStringLiteral("_set"))));

    stepBox(tweaker->deltaBox(0, 0), 3);
    // Shows that the first steps did refit the paint; otherwise the comparison below would also
    // pass on entries nobody touched.
    EXPECT_NE(xyzAt(KDarezuColorTweaker::kGeometries[0]).y, initial[0].y);
    stepBox(tweaker->deltaBox(0, 0), -3);
    for (int j = 0; j < 3; ++j) {
        const vyrVector now = xyzAt(KDarezuColorTweaker::kGeometries[size_t(j)]);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(now[ch], initial[j][ch], 1e-6) << j << " " << ch;
    }
}

// Y = 0.4 of 100 is on the linear part of the L* curve, the other two colours on the cube root.
// The tolerance grows with the value: 1e-9 for 0.4, 1e-7 for 100.
TEST_F(PaintPage, TheLabConversionsMeetForDarkAndLightColours)
{
    for (const vyrVector &xyz : {vyrVector(0.3, 0.4, 0.5), vyrVector(20, 30, 40), vyrVector(90, 100, 105)}) {
        const vyrVector back = KDarezuColorTweaker::xyzOf(KDarezuColorTweaker::labOf(xyz));
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(back[ch], xyz[ch], 1e-9 * std::max(1.0, xyz[ch]));
    }
}

TEST_F(PaintPage, ANearSpecShiftMovesOnlyItsTargetAndTheFaceOnColour)
{
    editvalue::setColor(*entries[0], vyrColor(30.f, 25.f, 20.f));
    editvalue::setColor(*entries[1], vyrColor(9.f, 9.f, 9.f));
    editvalue::setColor(*entries[2], vyrColor(10.f, 8.f, 6.f));
    KDarezuProperties *page = nullptr;
    KDarezuColorTweaker *tweaker = openTweaker(&page);
    ASSERT_NE(tweaker, nullptr);
    // The first index is the geometry: 0 near the highlight, 1 face, 2 flop. In deltaBox the
    // second index picks L*, a* or b*.
    const vyrVector face = tweaker->targetLab(1), flop = tweaker->targetLab(2), near = tweaker->targetLab(0);
    QSignalSpy updated(tweaker, &KDarezuColorTweaker::valuesUpdated);
    tweaker->deltaBox(0, 0)->setValue(10.0);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_NEAR(tweaker->targetLab(0).x, near.x + 10.0, 1e-12);
    EXPECT_EQ(tweaker->targetLab(1).x, face.x);
    EXPECT_EQ(tweaker->targetLab(2).x, flop.x);
    // The target moved by exactly 10, but this reads the fitted curve, which may fall short of it
    // by up to one unit of L*.
    EXPECT_GT(KDarezuColorTweaker::labOf(xyzAt(KDarezuColorTweaker::kGeometries[0])).x, near.x + 9.0);

    // Typing refits only when the edit ends.
    QDoubleSpinBox *faceBox = tweaker->deltaBox(1, 1);
    faceBox->setFocus();
    // With the old number selected, the typed digit replaces it instead of being added to it.
    faceBox->selectAll();
    QTest::keyClicks(faceBox, QStringLiteral("2"));
    EXPECT_EQ(updated.count(), 1);
    QTest::keyClick(faceBox, Qt::Key_Return);
    EXPECT_EQ(updated.count(), 2);
    EXPECT_NEAR(tweaker->targetLab(1).y, face.y + 2.0, 1e-12);
}

TEST_F(PaintPage, CancelRestoresTheNineValuesAndAnnouncesOnce)
{
    editvalue::setColor(*entries[0], vyrColor(30.f, 25.f, 20.f));
    editvalue::setColor(*entries[1], vyrColor(9.f, 9.5f, 8.f));
    editvalue::setColor(*entries[2], vyrColor(10.f, 8.f, 6.f));
    vyrColor before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = editvalue::getColor(*entries[i]);
    KDarezuProperties *page = nullptr;
    KDarezuColorTweaker *tweaker = openTweaker(&page);
    ASSERT_NE(tweaker, nullptr);
    // Counted after the tweaker is open, so only the two deltas below can raise it.
    const int steps = stack.count();
    tweaker->deltaBox(2, 2)->setValue(3.0);
    tweaker->deltaBox(1, 0)->setValue(-2.0);
    EXPECT_NE(editvalue::getColor(*entries[2]).b, before[2].b);
    EXPECT_GT(stack.count(), steps) << "each refit is a change of the material";
    // The spies start after the edits, so the single valuesUpdated seen below belongs to Cancel.
    QSignalSpy updated(tweaker, &KDarezuColorTweaker::valuesUpdated);
    QSignalSpy accepted(tweaker, &KDarezuColorTweaker::valuesAccepted);
    auto *buttons = tweaker->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(accepted.count(), 0);
    // Compared exactly, because Cancel has to put the saved values back; a refit with zero deltas
    // would only come close to them.
    for (int i = 0; i < 3; ++i) {
        const vyrColor now = editvalue::getColor(*entries[i]);
        EXPECT_EQ(now.r, before[i].r) << i;
        EXPECT_EQ(now.g, before[i].g) << i;
        EXPECT_EQ(now.b, before[i].b) << i;
    }
    EXPECT_FALSE(tweaker->isVisible());
    EXPECT_TRUE(editvalue::getBool(*paint->engineParameterByName(QStringLiteral("_set")))) << "the mark stays";

    // OK without a change only announces.
    QTest::mouseClick(page->tweakerButton(), Qt::LeftButton);
    KDarezuColorTweaker *again = page->colorTweaker();
    ASSERT_NE(again, nullptr);
    QSignalSpy acceptedAgain(again, &KDarezuColorTweaker::valuesAccepted);
    QTest::mouseClick(again->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(acceptedAgain.count(), 1);
    EXPECT_EQ(editvalue::getColor(*entries[0]).r, before[0].r);
}

TEST_F(PaintPage, ThePageKeepsOneTweakerAndClosesItWhenHidden)
{
    KDarezuProperties *page = nullptr;
    KDarezuColorTweaker *first = openTweaker(&page);
    ASSERT_NE(first, nullptr);
    // A QPointer turns null when its object dies, so it can be asked after the raw pointer has
    // become stale.
    QPointer<KDarezuColorTweaker> gone(first);
    QTest::mouseClick(page->tweakerButton(), Qt::LeftButton);
    KDarezuColorTweaker *second = page->colorTweaker();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The replaced tweaker goes by a deferred delete, which needs this explicit delivery to happen
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(second->isVisible());
    page->hide();
    EXPECT_EQ(page->colorTweaker(), nullptr);

    // A paint node whose shader lacks the tweak entries offers no tweaker.
    auto *bare = new KDarezuNode(g, g->surfaceNode()->type());
    EXPECT_FALSE(bare->hasTweakEntries());
    std::unique_ptr<KShaderProperties> barePage(KDarezuProperties::create(bare));
    ASSERT_NE(barePage, nullptr);
    barePage->setContext({});
    EXPECT_FALSE(static_cast<KDarezuProperties *>(barePage.get())->tweakerButton()->isEnabled());
    // The page is destroyed before the node it was created for.
    barePage.reset();
    delete bare;
    EXPECT_EQ(KDarezuProperties::create(nullptr), nullptr);
}

} // namespace
