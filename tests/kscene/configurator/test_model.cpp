// The configurator model: radio activation into one undoable model-set
// activation, a refused activation, check states and flags, the action
// groups, and removals under QAbstractItemModelTester.
#include "configuratortest.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QAction>

#include "kscene/camera/istudioqueries.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"

using namespace configuratortest;

namespace {

class Studios : public studios::IStudioQueries {
public:
    std::vector<int> studiosUsingModelSet(int) const override { return {}; }
    std::vector<int> studiosUsingCamera(int) const override { return {}; }
    bool hasModelSetsInSwitchEvents() const override { return switchEvents; }
    bool switchEvents = false;
};

// Adds to the base fixture an automatic answer for dialogs.
class ConfiguratorModel : public ConfiguratorDoc {
protected:
    void SetUp() override
    {
        ConfiguratorDoc::SetUp();
        // An activation may ask the user; the hook answers Ok at once, so no dialog waits for
        // input.
        KDontShowAgainDialog::setAnswerHook([](const KDontShowAgainDialog &, bool &) { return QMessageBox::Ok; });
    }
    void TearDown() override
    {
        // The hook is static and would otherwise go on answering dialogs in later tests.
        KDontShowAgainDialog::setAnswerHook({});
        ConfiguratorDoc::TearDown();
    }
    // Asks through data() as a view does, which is where the partially checked state appears;
    // checked() on an item knows only on and off.
    int checkState(ProductItem *item) const
    {
        return m_model->data(m_model->indexOf(item), Qt::CheckStateRole).toInt();
    }
};

} // namespace

TEST_F(ConfiguratorModel, ChoosingAComponentActivatesItsProductInOneUndoableStep)
{
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Product *lamp = buildLamp();
    ProductOptionsGroup *shade = lamp->allComponentGroups().first();
    ProductOption *a = shade->options()[0], *b = shade->options()[1];
    EXPECT_EQ(m_model->headerData(0, Qt::Horizontal, Qt::DecorationRole).toString(), "Products");
    // Choosing what shows already leaves no step.
    m_model->activateProductOption(a);
    EXPECT_EQ(m_stack->count(), 0);
    EXPECT_TRUE(a->checked());

    // Checking an item through setData takes the same path as activating it, and the product is
    // checked along with its component.
    ASSERT_TRUE(m_model->setData(m_model->indexOf(b), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(lamp->checked());
    EXPECT_TRUE(b->checked());
    EXPECT_FALSE(a->checked());
    EXPECT_EQ(activeNames(), QStringList({"Base", "Shade B"}));
    // Product and component change together, so one undo takes back both.
    EXPECT_EQ(m_stack->count(), 1);

    m_model->activateProductOption(a);
    EXPECT_EQ(activeNames(), QStringList({"Base", "Shade A"}));
    EXPECT_TRUE(a->checked());
    EXPECT_FALSE(b->checked());
    ASSERT_TRUE(m_stack->undo());
    // Only the model sets are compared after this undo, as this test doesn't connect the model to
    // the scene's signals.
    EXPECT_EQ(activeNames(), QStringList({"Base", "Shade B"}));

    // A checked component of an unchecked product shows partially checked
    // and its materials are disabled.
    Product *second = m_model->addProduct(QStringLiteral("Spare"), set("Spare"), m_model->root());
    m_model->activateProduct(second);
    EXPECT_EQ(activeNames(), QStringList({"Spare"}));
    // Component A keeps its own check while another product is active, so the choice is back when
    // the lamp is activated again.
    EXPECT_EQ(checkState(a), Qt::PartiallyChecked);
    MaterialGroup *trim = a->allMaterialGroups().first();
    EXPECT_FALSE(m_model->flags(m_model->indexOf(trim)) & Qt::ItemIsEnabled);
    EXPECT_FALSE(m_model->flags(m_model->indexOf(trim->options().first())) & Qt::ItemIsEnabled);
    m_model->activateProduct(lamp);
    EXPECT_EQ(checkState(a), Qt::Checked);
    EXPECT_TRUE(m_model->flags(m_model->indexOf(trim)) & Qt::ItemIsEnabled);
    // The product comes before its component, and the unchecked second product is absent.
    EXPECT_EQ(m_model->checkedItems(), QList<ProductItem *>({lamp, a}));

    // Unchecking the checked product through setData changes nothing.
    EXPECT_TRUE(m_model->setData(m_model->indexOf(lamp), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(lamp->checked());
}

TEST_F(ConfiguratorModel, TheCheckFlagsFollowTheModelSetsAnUndoOrARedoShows)
{
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // As a loaded configuration does, the model hears of the scene.
    m_model->connectSignals();
    Product *lamp = buildLamp();
    Product *spare = m_model->addProduct(QStringLiteral("Spare"), set("Spare"), m_model->root());
    ProductOptionsGroup *shade = lamp->allComponentGroups().first();
    ProductOption *a = shade->options()[0], *b = shade->options()[1];
    // The scene already shows Shade A, so this leaves no step; the next two choices leave one
    // each.
    m_model->activateProductOption(a);
    m_model->activateProductOption(b);
    m_model->activateProduct(spare);
    ASSERT_EQ(activeNames(), QStringList({"Spare"}));
    // Created after the choices, so it counts only what the undo announces.
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);

    // Each step back shows the choice before it, checked as it shows.
    ASSERT_TRUE(m_stack->undo());
    EXPECT_EQ(activeNames(), QStringList({"Base", "Shade B"}));
    EXPECT_TRUE(lamp->checked());
    EXPECT_FALSE(spare->checked());
    EXPECT_TRUE(b->checked());
    EXPECT_FALSE(a->checked());
    EXPECT_GT(changed.count(), 0) << "the lists hear of the change";
    ASSERT_TRUE(m_stack->undo());
    EXPECT_EQ(activeNames(), QStringList({"Base", "Shade A"}));
    EXPECT_TRUE(a->checked());
    EXPECT_FALSE(b->checked());
    // Choosing what the undo shows is no new step; choosing the other is.
    ASSERT_EQ(m_stack->index(), 0);
    m_model->activateProductOption(a);
    EXPECT_EQ(m_stack->index(), 0);
    m_model->activateProductOption(b);
    EXPECT_EQ(activeNames(), QStringList({"Base", "Shade B"}));
    // A push at index 0 discards the two undone steps, which leaves one.
    EXPECT_EQ(m_stack->count(), 1) << "the new step replaces the undone ones";

    ASSERT_TRUE(m_stack->undo());
    ASSERT_TRUE(m_stack->redo());
    EXPECT_TRUE(b->checked());
    EXPECT_FALSE(a->checked());
    EXPECT_TRUE(lamp->checked());
}

TEST_F(ConfiguratorModel, ARefusedActivationRestoresTheCheckFlags)
{
    Product *lamp = buildLamp();
    ProductOption *a = lamp->allComponentGroups().first()->options()[0];
    ProductOption *b = lamp->allComponentGroups().first()->options()[1];
    m_model->activateProductOption(a);
    ASSERT_EQ(activeNames(), QStringList({"Base", "Shade A"}));

    Studios studios;
    // While the queries report model sets in switch events, the controller turns the activation
    // down even though the dialog hook answers Ok.
    studios.switchEvents = true;
    // The cast is valid because SetUp installed a KSceneController.
    static_cast<KSceneController *>(m_manager->sceneController())->setStudioManager(&studios);
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->activateProductOption(b);
    EXPECT_TRUE(a->checked());
    EXPECT_FALSE(b->checked());
    EXPECT_EQ(activeNames(), QStringList({"Base", "Shade A"}));
    // The last announcements bring the old states back to the views.
    bool announcedA = false;
    // Only the top left index is compared, so an announcement counts for A when it starts at A's
    // row.
    for (const QList<QVariant> &args : changed)
        if (args.at(0).toModelIndex() == m_model->indexOf(a))
            announcedA = true;
    EXPECT_TRUE(announcedA);
    // The queries object is local to this test, so the controller must let go of its address
    // before it is destroyed.
    static_cast<KSceneController *>(m_manager->sceneController())->setStudioManager(nullptr);
}

TEST_F(ConfiguratorModel, MaterialOptionsSwitchTheSubMaterialUndoably)
{
    Product *lamp = buildLamp();
    // The materials of an unchecked product are disabled, so the lamp has to be active before one
    // is chosen.
    m_model->activateProduct(lamp);
    MaterialGroup *body = lamp->allMaterialGroups().first();
    MaterialOption *green = body->options()[1];
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // Counted after the activation, so the difference below is the material choice alone.
    const int steps = m_stack->count();
    ASSERT_TRUE(m_model->setData(m_model->indexOf(green), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(green->isChecked());
    EXPECT_FALSE(body->options()[0]->isChecked());
    EXPECT_EQ(m_stack->count(), steps + 1);
    // Body has three options, and the ones that lose their check need repainting as well as the
    // chosen one.
    EXPECT_GE(changed.count(), 3) << "every option of the group repaints";

    // The engine follows the selection.
    flush();
    MultiMaterial *graph = m_model->multiMaterials().graph(vyr::MaterialId(4));
    ASSERT_TRUE(graph);
    // Id 1 is Green, read from the engine's graph and not from the item's check flag.
    EXPECT_EQ(graph->activeSubMaterialId(), vyr::MaterialId(1));
    ASSERT_TRUE(m_stack->undo());
    EXPECT_TRUE(body->options()[0]->isChecked());

    // Unchecking does nothing.
    m_model->setData(m_model->indexOf(body->options()[0]), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_TRUE(body->options()[0]->isChecked());
}

TEST_F(ConfiguratorModel, StaleActionsDoNothing)
{
    Product *lamp = buildLamp();
    ProductOptionsGroup *shade = lamp->allComponentGroups().first();
    // The guarded pointer notices if the group is deleted elsewhere; the test deletes it itself at
    // the end.
    QPointer<QActionGroup> components = m_model->productOptionActions(shade);
    ASSERT_EQ(components->actions().size(), 2);
    EXPECT_EQ(components->actions()[0]->icon().availableSizes().value(0), QSize(256, 256));
    QPointer<QActionGroup> materials = lamp->allMaterialGroups().first()->materialOptionActions();
    ASSERT_EQ(materials->actions().size(), 3);
    QAction *green = materials->actions()[1];
    QAction *b = components->actions()[1];

    // The component and the option go while their actions are still shown.
    m_model->removeItem(shade->options()[1]);
    MaterialGroup *body = lamp->allMaterialGroups().first();
    // takeChild only detaches the option, so deleting it is left to the caller. Row 1 is Green,
    // the option behind the action kept above.
    delete body->takeChild(1);
    // Taken after the removals, so any further step would have come from a stale action.
    const int steps = m_stack->count();
    b->trigger();
    green->trigger();
    EXPECT_EQ(m_stack->count(), steps);
    // The action still exists, but the model no longer finds an item for it.
    EXPECT_EQ(m_model->itemForAction(b), nullptr);

    QPointer<QActionGroup> products = m_model->productActions();
    ASSERT_EQ(products->actions().size(), 1);
    QSignalSpy about(m_model.get(), &Model::aboutToActivateProduct);
    // With the product still there, its action goes through the normal activation, which is
    // announced once and checks the lamp.
    products->actions()[0]->trigger();
    EXPECT_EQ(about.count(), 1);
    EXPECT_TRUE(lamp->checked());
    delete products.data();
    delete components.data();
}

TEST_F(ConfiguratorModel, TheLastProductGoingAnnouncesAnEmptyConfiguration)
{
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy has(m_model.get(), &Model::hasConfiguration);
    QSignalSpy empty(m_model.get(), &Model::saveEmptyConfiguration);
    Product *lamp = buildLamp();
    m_model->addProduct(QStringLiteral("Spare"), set("Spare"), m_model->root());
    // Only the first product turns an empty configuration into a filled one; adding Spare sends no
    // second signal.
    ASSERT_EQ(has.count(), 1);
    EXPECT_TRUE(has.at(0).at(0).toBool());
    ProductOptionsGroup *second = m_model->addProductOptionsGroup(QStringLiteral("Second"), lamp);
    EXPECT_EQ(lamp->child(lamp->childCount() - 2), second) << "in front of the placeholder";
    // The rows are Body, Shade, Second and the placeholder. The placeholder stays last, so Second
    // can't move below it, and a material group can't move down among the component groups.
    EXPECT_FALSE(m_model->canMoveUp(m_model->indexOf(lamp->addComponentGroupItem())));
    EXPECT_FALSE(m_model->canMoveDown(m_model->indexOf(second)));
    EXPECT_FALSE(m_model->canMoveDown(m_model->indexOf(lamp->allMaterialGroups().first())));
    // Second changes places with Shade.
    EXPECT_TRUE(m_model->moveUp(m_model->indexOf(second)));
    EXPECT_EQ(lamp->allComponentGroups().first(), second);

    // Index 1 is Spare. The lamp remains, so the configuration is not empty yet.
    m_model->removeItem(m_model->root()->products()[1]);
    EXPECT_EQ(empty.count(), 0);
    m_model->removeItem(lamp);
    ASSERT_EQ(has.count(), 2);
    EXPECT_FALSE(has.at(1).at(0).toBool());
    EXPECT_EQ(empty.count(), 1);
}

TEST_F(ConfiguratorModel, QueriesAndDeletedModelSets)
{
    Product *lamp = buildLamp();
    const Model::Statistics s = m_model->getStatistics();
    // The numbers follow from buildLamp: Body on the product, the group Shade with A and B, and
    // Trim on A.
    EXPECT_EQ(s.products, 1);
    EXPECT_EQ(s.productMaterials, 1);
    EXPECT_EQ(s.componentGroups, 1);
    EXPECT_EQ(s.components, 2);
    EXPECT_EQ(s.componentMaterials, 1);
    EXPECT_TRUE(m_model->areModelSetsUsed({set("Shade B")}));
    EXPECT_FALSE(m_model->areModelSetsUsed({set("Spare")}));
    // An empty list uses nothing, so the answer is false.
    EXPECT_FALSE(m_model->areModelSetsUsed({}));
    // Base, Shade A and Shade B are taken by the lamp, which leaves Spare of the four sets.
    EXPECT_EQ(m_model->getAvailableModelSets(), QList<KModelSetNode *>({set("Spare")}));

    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    set("Base")->setDeleted(true, false);
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy rebuild(m_model.get(), &Model::rebuildConfigurator);
    // Marking the set as deleted leaves the tree as it is; updateModel then finds the product
    // whose set is gone and removes it.
    m_model->updateModel();
    // The children go with their parent's row and get no removal of their own.
    EXPECT_EQ(removed.count(), 1) << "the product with everything below it";
    EXPECT_EQ(m_model->root()->childCount(), 0);
    Q_UNUSED(lamp);
    m_model->updateModel();
    // Two updates have run, but together they ask for only one rebuild.
    EXPECT_EQ(rebuild.count(), 1);
}
