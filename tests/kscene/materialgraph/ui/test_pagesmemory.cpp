// Generic pages built and destroyed many times over: every widget goes with
// its page, and a label handed to an editor (a group's title) is released
// once, by its owner. Run under the sanitizers, a leak or a second release
// fails here.
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "vyrwidgets/panels/kfliplabel.h"
#include "vyrwidgets/panels/kparametergroup.h"
#include "pagesfixture.h"

using namespace vyrMaterialGraph;

namespace {

using PagesMemory = materialgraphtest::PagesFixture;

TEST_F(PagesMemory, AHundredGenericPagesReleaseEveryWidgetAndEveryHandedLabelOnce)
{
    KShaderNode *node = hintNode({
        {2, "tint", "-section,look-"},
        {3, "amount", "-section,look--range,0,1-"},
        {3, "rough", "-pargroup,surface-"},
        {3, "spread", "-pargroup,surface-"},
        {6, "mode", "-combobox,one;1,two;2,three;3-"},
        {6, "side", "-radio,left;0,right;1-"},
        {10, "caption", ""},
        {3, "angle", "-adv--unit/degree-"},
    });
    int labelsMade = 0;
    int labelsReleased = 0;
    for (int i = 0; i < 100; ++i) {
        KShaderProperties *page = node->createPropertiesPage({});
        ASSERT_NE(page, nullptr);
        page->show();
        QApplication::processEvents();
        const QList<KParameterGroup *> groups = page->findChildren<KParameterGroup *>();
        ASSERT_EQ(groups.size(), 1);
        for (KParameterGroup *g : groups) {
            ++labelsMade;
            QObject::connect(g->titleLabel(), &QObject::destroyed, [&labelsReleased] { ++labelsReleased; });
        }
        int widgets = 0;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            ++widgets;
            QObject::connect(w, &QObject::destroyed, [&widgets] { --widgets; });
        }
        EXPECT_GT(widgets, 10);
        delete page;
        EXPECT_EQ(widgets, 0) << "page " << i;
    }
    EXPECT_EQ(labelsMade, 100);
    EXPECT_EQ(labelsReleased, 100);
}

} // namespace
