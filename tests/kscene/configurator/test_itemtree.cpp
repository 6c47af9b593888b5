// The item tree over the fixture scene: what each configuration mode shows,
// the walk of the visitors, and refreshes that add nothing twice.
#include "configuratortest.h"

#include <QtTest/QSignalSpy>

using namespace configuratortest;

namespace {

// The tests build the lamp, change the configuration mode or the materials and compare two views
// of the same items: the rows that childCount and child give, which depend on the mode, and the
// full lists, which don't. Refreshes and removals have to work on the full lists while announcing
// only rows that show. A mode takes effect for the views through reset, so the tests call it after
// setting configMode.
class ConfiguratorTree : public ConfiguratorDoc {};

// Lists the rows as a view would get them, so items the mode hides are absent, unlike in the lists
// from allMaterialGroups and allComponentGroups.
QStringList childNames(ProductItem *item)
{
    QStringList names;
    for (int row = 0; row < item->childCount(); ++row)
        names << item->child(row)->name();
    return names;
}

} // namespace

TEST_F(ConfiguratorTree, TheVisitorWalksWhatModeZeroShowsParentsFirst)
{
    // The tester exists before the lamp is built, so the insertions are checked too; an
    // inconsistency ends the test run.
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Product *lamp = buildLamp();
    Recorder all;
    m_model->root()->accept(all);
    // Blue comes twice because Body and Trim each have an option for it. The placeholder for
    // adding a group is a row of the product but is not visited.
    EXPECT_EQ(all.names, QStringList({"Products", "Lamp", "Body", "Red", "Green", "Blue", "Shade", "A", "Trim", "Blue",
                                      "Grey", "B"}));
    Recorder shallow;
    shallow.enterProducts = false;
    m_model->root()->accept(shallow);
    EXPECT_EQ(shallow.names, QStringList({"Products", "Lamp"}));

    EXPECT_EQ(childNames(lamp), QStringList({"Body", "Shade", "Add Component Group"}));
    EXPECT_EQ(lamp->addComponentGroupItem()->row(), lamp->childCount() - 1);
    EXPECT_EQ(m_model->root()->row(), 0);
}

TEST_F(ConfiguratorTree, TheConfigurationModeDecidesTheRows)
{
    Product *lamp = buildLamp();
    ProductOption *a = lamp->allComponentGroups().first()->options().first();
    struct Case {
        uint8_t mode;
        QStringList productRows;
        int componentRows;
    };
    // Component A has the single group Trim, so its row count is 1 wherever materials show and 0
    // in mode 1. Mode 2 takes the placeholder away along with the component groups.
    const Case cases[] = {
        {0, {"Body", "Shade", "Add Component Group"}, 1},
        {1, {"Shade", "Add Component Group"}, 0},
        {2, {"Body"}, 1},
        {3, {"Body", "Shade", "Add Component Group"}, 1},
    };
    for (const Case &c : cases) {
        m_model->layoutSettings().configMode = c.mode;
        // configMode is a plain field whose assignment tells nobody, so the model has to be reset.
        m_model->reset();
        EXPECT_EQ(childNames(lamp), c.productRows) << int(c.mode);
        EXPECT_EQ(a->childCount(), c.componentRows) << int(c.mode);
        EXPECT_EQ(lamp->materialGroups().isEmpty(), c.mode == 1) << int(c.mode);
        EXPECT_EQ(lamp->componentGroups().isEmpty(), c.mode == 2) << int(c.mode);
        // The full lists stay whatever the mode shows.
        EXPECT_EQ(lamp->allMaterialGroups().size(), 1);
        EXPECT_EQ(lamp->allComponentGroups().size(), 1);
    }
}

TEST_F(ConfiguratorTree, ARefreshInModeOneAddsNoGroupAndAnnouncesNoHiddenRow)
{
    Product *lamp = buildLamp();
    m_model->layoutSettings().configMode = 1;
    m_model->reset();
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    m_model->materialsUpdated();
    // The second call would add a duplicate if the check for existing groups looked only at
    // visible rows.
    m_model->materialsUpdated();
    EXPECT_EQ(lamp->allMaterialGroups().size(), 1);
    EXPECT_EQ(inserted.count(), 0);

    // A component added while materials are hidden gets its hidden group
    // without a row announcement for it.
    ProductOptionsGroup *shade = lamp->allComponentGroups().first();
    inserted.clear();
    ProductOption *spare = m_model->addProductOption(QStringLiteral("Spare"), set("Spare"), shade);
    EXPECT_EQ(inserted.count(), 1) << "the component's own row only";
    EXPECT_EQ(spare->allMaterialGroups().size(), 1);
    EXPECT_EQ(spare->childCount(), 0);

    // Removing the multi-material's group works on the hidden list too.
    m_model->removedMultiMaterial(vyr::MaterialId(4));
    // Material 4 is Body, used by both Base and Spare, so the product and the new component each
    // lose their only group.
    EXPECT_TRUE(lamp->allMaterialGroups().isEmpty());
    EXPECT_TRUE(spare->allMaterialGroups().isEmpty());
}

TEST_F(ConfiguratorTree, OrderingMaterialGroupsByName)
{
    // Spare uses Body only; make a product with two groups from two sets.
    Product *lamp = buildLamp();
    ProductOption *a = lamp->allComponentGroups().first()->options().first();
    const MaterialSetPtr extra = m_model->materialSets().addMaterialSet(QStringLiteral("A set"));
    // The set's group is added behind Trim, which gives the component two groups to order.
    a->addMaterialGroup(extra);
    ASSERT_EQ(a->allMaterialGroups().size(), 2);
    auto names = [a] {
        QStringList n;
        for (MaterialGroup *g : a->allMaterialGroups())
            n << g->name();
        return n;
    };
    struct Case {
        QStringList order;
        QStringList expected;
    };
    // The cases run on the same component, each from the order the one before left. The second and
    // third start with A set in front of Trim and must keep that: a group missing from the list
    // stays, and the unknown name X is skipped.
    const Case cases[] = {
        {{"A set", "Trim"}, {"A set", "Trim"}},
        {{"Trim"}, {"A set", "Trim"}},
        {{"X", "Trim"}, {"A set", "Trim"}},
        {{"Trim", "A set"}, {"Trim", "A set"}},
    };
    for (const Case &c : cases) {
        a->orderMaterialGroups(c.order);
        EXPECT_EQ(names(), c.expected) << c.order.join(',').toStdString();
    }
}

TEST_F(ConfiguratorTree, MaterialGroupsFollowTheirMultiMaterial)
{
    Product *lamp = buildLamp();
    MaterialGroup *body = lamp->allMaterialGroups().first();
    EXPECT_EQ(body->materialId(), vyr::MaterialId(4));
    ASSERT_EQ(body->childCount(), 3);
    EXPECT_TRUE(body->options()[0]->isChecked()) << "Red is active in the file";
    EXPECT_FALSE(body->options()[1]->isChecked());
    // The ids come from the whole tree: 4 from the product and 5 from component A.
    EXPECT_EQ(m_model->getUsedMultiMaterials(), QSet<int32_t>({4, 5}));

    // Nothing is added twice: the item already has a group for Body.
    lamp->refreshMaterialGroups();
    EXPECT_EQ(lamp->allMaterialGroups().size(), 1);
    lamp->addMaterialGroupIfUsed(vyr::MaterialId(5));
    EXPECT_EQ(lamp->allMaterialGroups().size(), 1) << "Base does not use Trim";
}
