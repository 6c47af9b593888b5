// The picture a page's edit makes: the cube's generic surface page, its
// colour swatch scrubbed with the mouse, the real engine's render of the
// cube's middle, one undo step, and undo bringing the colour back.
#include <gtest/gtest.h>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/renderedcentre.h"
#include "kscene/materialgraph/ui/editors/kcolorparameteredit.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

using PagePicture = materialgraphtest::RenderedCentre<materialgraphtest::PagesFixture>;

// A grey surface under the fixture's bluish sky: lit, and red no longer
// the strongest channel.
bool redGone(const vyrColor &c) { return c.r + c.g + c.b > 0.1f && c.r < c.g && c.r < c.b; }

TEST_F(PagePicture, ScrubbingTheSurfaceColourOnItsPageShowsOnTheCubeAndUndoBringsItBack)
{
    const vyrColor before = centreWhen(materialgraphtest::reddish);
    ASSERT_TRUE(materialgraphtest::reddish(before)) << before.r << " " << before.g << " " << before.b;

    KShaderGraph *g = graph(0);
    KShaderProperties *page = showPage(g->surfaceNode());
    ASSERT_NE(page, nullptr);
    auto *edit = editorOf<KColorParameterEdit>(page, QStringLiteral("diffuse"));
    ASSERT_NE(edit, nullptr);
    KColorWidget *swatch = edit->colorWidget();
    // Down the whole span: the saturation goes, the brightness stays.
    testsupport::dragMouse(swatch, QPoint(10, 5), QPoint(10, 5 + KColorWidget::kScrubSpan), 15);
    EXPECT_EQ(stack.count(), 1);
    fireCommitTimer(g);
    const vyrColor after = centreWhen(redGone);
    EXPECT_TRUE(redGone(after)) << after.r << " " << after.g << " " << after.b;
    EXPECT_FALSE(materialgraphtest::reddish(after));
    EXPECT_EQ(stack.count(), 1) << "the drag and its commit are one step";

    ASSERT_TRUE(stack.undo());
    const vyrColor back = centreWhen(materialgraphtest::reddish);
    EXPECT_TRUE(materialgraphtest::reddish(back)) << back.r << " " << back.g << " " << back.b;
    EXPECT_TRUE(materialgraphtest::reddish(vyrColor(swatch->color().getRGB().r, swatch->color().getRGB().g,
                                                    swatch->color().getRGB().b)))
        << "the page shows the old colour again";
}

} // namespace
