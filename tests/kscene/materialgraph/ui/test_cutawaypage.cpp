// The cutaway node and page: the exclude list moves through the engine's
// "exclude" array, the caps styles write the caps switches and keep one cap
// material whose edge is disabled and enabled again, removing excluded
// objects is one undo step that does not merge, and without the host's
// services the list's buttons are disabled.
#include <gtest/gtest.h>

#include <QtCore/QSet>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QRadioButton>
#include <QtTest/QTest>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/manager/icutawayhost.h"
#include "kscene/materialgraph/core/nodes/special/kcutaway.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "vyrwidgets/basic/kiconcheckbox.h"
#include "kscene/materialgraph/ui/pages/materials/kcutawayproperties.h"
#include "pagesfixture.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/basic/ktoolbutton.h"

using namespace vyrMaterialGraph;

namespace {

// The host's objects, faked: ids in a sorted set shown in a list model.
class FakeExcludeList : public IExcludeList {
public:
    // Each change goes through refresh, so the model matches the set whenever a caller looks;
    // adding an id twice leaves one row.
    void clear() override { m_ids.clear(), refresh(); }
    void addId(int id) override { m_ids.insert(id), refresh(); }
    void removeId(int id) override { m_ids.remove(id), refresh(); }
    QList<int> ids() const override
    {
        // QSet has no fixed order, so the ids are sorted: adding 40 and then 12 gives 12, 40. The
        // model's rows follow the same order.
        QList<int> out = m_ids.values();
        std::sort(out.begin(), out.end());
        return out;
    }
    QAbstractItemModel *model() override { return &m_model; }
    int idAt(const QModelIndex &index) const override
    {
        // The id travels in the row's user role rather than in its text; an invalid index gives
        // -1.
        return index.isValid() ? m_model.data(index, Qt::UserRole).toInt() : -1;
    }

private:
    void refresh()
    {
        // Rebuilds every row, so indexes and selections taken before a change no longer hold. The
        // model owns the items appended to it.
        m_model.clear();
        for (int id : ids()) {
            auto *item = new QStandardItem(QStringLiteral("Object %1").arg(id));
            item->setData(id, Qt::UserRole);
            m_model.appendRow(item);
        }
    }
    QSet<int> m_ids;
    QStandardItemModel m_model;
};

// Hands out a new list on each call, so two cutaways would not share their ids.
class FakeContext : public ICutawayContext {
public:
    std::unique_ptr<IExcludeList> createExcludeList() override { return std::make_unique<FakeExcludeList>(); }
};

// Records what the page asks of the host. The dialogs it creates write into the provider through a
// raw pointer, so the tests can read the results from the provider, which must outlive those
// dialogs. Showing one opens nothing: a test plays the user by calling `chosen` itself.
class FakeProvider : public IObjectSelectionProvider {
public:
    class Dialog : public IObjectSelectionDialog {
    public:
        explicit Dialog(FakeProvider *p) : m_provider(p) {}
        void setItemKinds(const QSet<int> &kinds) override { m_provider->kinds = kinds; }
        void setCallback(std::function<void(const QList<int> &)> chosen) override { m_provider->chosen = chosen; }
        void show() override { ++m_provider->shown; }

    private:
        FakeProvider *m_provider;
    };
    std::unique_ptr<IObjectSelectionDialog> createSelectionDialog(const QString &) override
    {
        return std::make_unique<Dialog>(this);
    }
    void selectObjects(const QList<int> &ids) override { selected = ids; }
    void begin() override { ++begins; }
    void end() override { ++ends; }

    QSet<int> kinds;
    std::function<void(const QList<int> &)> chosen;
    QList<int> selected;
    int shown = 0, begins = 0, ends = 0;
};

// On the indicator: a radio button takes clicks on its box and text only.
void clickRadio(QRadioButton *button)
{
    ASSERT_NE(button, nullptr);
    // Six pixels from the left edge at half height, which lies on the indicator; a click at the
    // centre of a wide button could miss both box and text.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

class CutawayPage : public materialgraphtest::PagesFixture {
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        KSettings(QString()).setValue(QStringLiteral("warnings.useCapsWarning"), false);
        g = graph(0);
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override
    {
        // The pages go while the provider is still registered, because closing a page calls its
        // end().
        pages.clear();
        // The manager may be missing if SetUp stopped early. Otherwise it drops its pointers to
        // the fakes, which are members of this fixture.
        if (manager) {
            manager->setCutawayContext(nullptr);
            manager->setSelectionProvider(nullptr);
        }
        PagesFixture::TearDown();
    }
    KCutaway *cutaway()
    {
        auto *c = dynamic_cast<KCutaway *>(g->node(g->createNodeOfType(QStringLiteral("vyr_cutaway"))));
        // A helper that returns a value cannot use ASSERT, so callers check for null again. The
        // node stays with the graph.
        EXPECT_NE(c, nullptr);
        return c;
    }
    int diffuseNodes() const
    {
        int n = 0;
        for (NodeId id : g->nodeIds())
            if (KShaderNode *node = g->node(id))
                n += node->type() && node->type()->name() == QLatin1String("vyr_diffuse");
        return n;
    }

    FakeContext context;
    FakeProvider provider;
    KShaderGraph *g = nullptr;
};

TEST_F(CutawayPage, TheExcludeListGoesThroughTheEngineArray)
{
    // Set before the node is created; without a context the node has no exclude list, as a later
    // test shows.
    manager->setCutawayContext(&context);
    KCutaway *c = cutaway();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->excludeList(), nullptr);
    // The 7 is not pushed, so the engine array is still empty and the pull has to replace the list
    // rather than add to it.
    c->excludeList()->addId(7);
    c->pullParameters();
    EXPECT_TRUE(c->excludeList()->ids().isEmpty()) << "an empty engine array clears the list";
    c->excludeList()->addId(40);
    c->excludeList()->addId(12);
    c->pushParameters();
    const vyrShader_edit_parm *e = c->editHolder()->find("exclude");
    ASSERT_NE(e, nullptr);
    // Checked before the block is read, since the two ids below are taken from it by index.
    ASSERT_EQ(e->block_count(), 2u);
    const auto *ids = static_cast<const int32_t *>(e->block());
    EXPECT_EQ(QList<int>({ids[0], ids[1]}), QList<int>({12, 40}));
    // Clearing the list does not touch the engine array, so the pull brings both ids back.
    c->excludeList()->clear();
    c->pullParameters();
    EXPECT_EQ(c->excludeList()->ids(), QList<int>({12, 40}));
}

TEST_F(CutawayPage, CapsStylesWriteTheSwitchesAndKeepOneCapMaterial)
{
    KCutaway *c = cutaway();
    ASSERT_NE(c, nullptr);
    auto *page = qobject_cast<KCutawayProperties *>(showPage(c));
    ASSERT_NE(page, nullptr);
    page->updatePage();
    EXPECT_EQ(page->capsStyle(), KCutawayProperties::NoCaps);
    EXPECT_TRUE(page->styleButton(KCutawayProperties::NoCaps)->isChecked());
    EXPECT_FALSE(page->colorEditor()->isVisible());

    // Counted beforehand because the scene may already hold diffuse nodes; only the difference
    // matters.
    const int before = diffuseNodes();
    clickRadio(page->styleButton(KCutawayProperties::MaterialCaps));
    EXPECT_EQ(diffuseNodes(), before + 1);
    KShaderEdge *edge = c->inputEdge(QStringLiteral("caps_shader"));
    ASSERT_NE(edge, nullptr);
    EXPECT_TRUE(c->parameter(QStringLiteral("caps"))->value()->toBool());

    clickRadio(page->styleButton(KCutawayProperties::ColorCaps));
    // The colour style switches the edge off but leaves it connected, which is how the material
    // can come back later.
    EXPECT_FALSE(edge->isEnabled());
    EXPECT_TRUE(page->colorEditor()->isVisible());
    EXPECT_FALSE(c->parameter(QStringLiteral("caps_inherit_material"))->value()->toBool());
    clickRadio(page->styleButton(KCutawayProperties::InheritCaps));
    EXPECT_TRUE(c->parameter(QStringLiteral("caps_inherit_material"))->value()->toBool());
    clickRadio(page->styleButton(KCutawayProperties::MaterialCaps));
    // Compares the pointer, so an edge removed and made anew in between would fail even if it led
    // to the same material.
    EXPECT_EQ(c->inputEdge(QStringLiteral("caps_shader")), edge);
    EXPECT_TRUE(edge->isEnabled());
    EXPECT_EQ(diffuseNodes(), before + 1) << "the same cap material comes back";
}

TEST_F(CutawayPage, RemovingExcludedObjectsIsOneChangeThatDoesNotMerge)
{
    manager->setCutawayContext(&context);
    manager->setSelectionProvider(&provider);
    KCutaway *c = cutaway();
    ASSERT_NE(c, nullptr);
    auto *page = qobject_cast<KCutawayProperties *>(showPage(c));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(provider.begins, 1) << "the provider is active while the list shows";

    // Adding through the selection dialog.
    QTest::mouseClick(page->excludeList()->addButton(), Qt::LeftButton);
    ASSERT_EQ(provider.shown, 1);
    EXPECT_EQ(provider.kinds, QSet<int>({1, 2}));
    // Taken after the page is shown, so anything recorded while building it stays out of the
    // count. The addition then gives steps + 1 and the removal steps + 2.
    const int steps = manager->undoStack()->count();
    // Plays the user confirming three objects in the dialog.
    provider.chosen({3, 5, 9});
    EXPECT_EQ(c->excludeList()->ids(), QList<int>({3, 5, 9}));
    EXPECT_EQ(manager->undoStack()->count(), steps + 1);

    // Selecting rows selects the objects in the scene.
    QListView *view = page->excludeList()->view();
    // Also sets up the removal: the button below acts on the selected rows.
    view->selectAll();
    EXPECT_EQ(provider.selected, QList<int>({3, 5, 9}));
    QTest::mouseClick(page->excludeList()->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(c->excludeList()->ids().isEmpty());
    EXPECT_EQ(manager->undoStack()->count(), steps + 2) << "not merged with the addition";
    // Destroys the page, which must end the provider's session once, matching the single begin.
    pages.clear();
    EXPECT_EQ(provider.ends, 1);
}

TEST_F(CutawayPage, WithoutTheHostsServicesTheListIsDisabled)
{
    KCutaway *c = cutaway();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->excludeList(), nullptr);
    // Neither direction may rely on the list, which is null here.
    c->pushParameters();
    c->pullParameters();
    auto *page = qobject_cast<KCutawayProperties *>(showPage(c));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->excludeList()->addButton()->isEnabled());
    EXPECT_FALSE(page->excludeList()->removeButton()->isEnabled());
    EXPECT_FALSE(page->excludeList()->view()->isEnabled());
    // Qt drops clicks on a disabled button, so the removal is also called directly to reach its
    // code without a list.
    QTest::mouseClick(page->excludeList()->addButton(), Qt::LeftButton);
    page->excludeList()->removeSelected();
}

} // namespace

namespace {

TEST_F(CutawayPage, TickingCutPushesItAsOneUndoStep)
{
    KCutaway *c = cutaway();
    ASSERT_NE(c, nullptr);
    // Pushed before the checkpoint, so the engine and the recorded state both start with the
    // switch off.
    c->parameter(QStringLiteral("cut"))->value()->setBool(false);
    c->pushParameters();
    // The graph as the user found it: with the cutaway.
    g->takeCheckpoint();
    auto *page = qobject_cast<KCutawayProperties *>(showPage(c));
    ASSERT_NE(page, nullptr);
    auto *cut = editorOf<KBoolParameterEdit>(page, QStringLiteral("cut"));
    ASSERT_NE(cut, nullptr);
    // Read after the checkpoint, so the difference below is the tick alone.
    const int steps = stack.index();
    testsupport::clickCheckBox(cut->checkBox());
    // The change is recorded when the commit timer fires; firing it by hand spares the test a
    // wait.
    fireCommitTimer(g);
    // Read from the engine's side, which shows that the tick was pushed and did not stop at the
    // node's own value.
    EXPECT_EQ(c->engineInt("cut"), 1);
    EXPECT_EQ(stack.index(), steps + 1);
    // Copied before the undo, which may replace the node objects and leave `c` dangling; the node
    // is then looked up again by this id.
    const NodeId id = c->id();
    ASSERT_TRUE(stack.undo());
    // Undo puts back the graph's nodes as they were.
    KShaderNode *back = g->node(id);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->parameter(QStringLiteral("cut"))->value()->toBool());
}

} // namespace
