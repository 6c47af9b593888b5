// The viewer scene's material manager: made for each loaded scene, handed
// to the scene document, fed the engine's events, and gone at reset; its
// cutaway host lists and chooses the scene's objects; closing it lets go
// of the measured data its materials read.
#include <gtest/gtest.h>

#include <QtCore/QAbstractItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/icutawayhost.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/nodes/materials/kmeasuredmaterial.h"
#include "kscene/scene/document/kselection.h"
#include "kscene/scene/nodes/knode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/document/viewerscene.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"
#include "vyrcache/vyrcache.h"

namespace {

// Loads small fixture scenes through a viewer::Scene and follows what hangs on the material
// manager that comes with them. The tests point KSettings at a temporary folder first, then load,
// and reach the graphs, the exclude list and the object dialog through the manager. Raw pointers
// taken from the scene hold only until reset(), so the checks after a reset ask the scene again.
// The temporary folder is declared before the scene and is therefore destroyed after it.
TEST(ViewerSceneMaterials, TheManagerLivesWithTheLoadedScene)
{
    testsupport::widgetApp();
    testsupport::TempDir dir;
    KSettings::setFilePath(QString::fromStdString(dir.file("settings.ini")));
    viewer::Scene scene;
    EXPECT_EQ(scene.materialManager(), nullptr);
    ASSERT_TRUE(scene.loadScene(QString::fromStdString(testsupport::fixturePath("scenes/cube.qsn"))));
    auto *manager = qobject_cast<vyrMaterialGraph::KMaterialManager *>(scene.materialManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(scene.sceneManager()->materialManager(), manager);
    EXPECT_EQ(manager->undoStack(), scene.undoStack());
    EXPECT_NE(manager->imageCache(), nullptr) << "texture nodes get thumbnails";
    ASSERT_NE(manager->graph(vyr::MaterialId(0), vyr::ObjectId()), nullptr);

    // The queue's done event comes back through the engine host's pump and
    // the scene's fan-out.
    manager->executeAllGeometryShaders();
    // The flag is still set here because the done event needs the event loop, which has not run
    // since the call.
    EXPECT_TRUE(manager->geometryShadersBusy());
    // qWaitFor runs the event loop while it waits, so the event can arrive; a plain sleep would
    // hold it back. It returns once the flag clears and gives up after 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->geometryShadersBusy(); }, 10000));

    // Checked before the reset, so that the null root afterwards is the reset's doing and not a
    // load that gave no nodes.
    ASSERT_NE(scene.sceneManager()->root(), nullptr);
    scene.reset();
    EXPECT_EQ(scene.sceneManager()->root(), nullptr) << "the nodes read the engine's groups: none outlives it";
    EXPECT_EQ(scene.materialManager(), nullptr);
    EXPECT_EQ(scene.sceneManager()->materialManager(), nullptr);
}

// The exclude list keeps each id once, in ascending order, with the
// object's name; the dialog lists the parts and hands on the chosen ones;
// selecting ids selects those objects in the scene.
TEST(ViewerSceneMaterials, TheCutawayHostListsChoosesAndSelectsTheScenesObjects)
{
    testsupport::widgetApp();
    testsupport::TempDir dir;
    KSettings::setFilePath(QString::fromStdString(dir.file("settings.ini")));
    viewer::Scene scene;
    ASSERT_TRUE(scene.loadScene(QString::fromStdString(testsupport::fixturePath("scenes/cube_cutaway.qsn"))));
    auto *manager = qobject_cast<vyrMaterialGraph::KMaterialManager *>(scene.materialManager());
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->cutawayContext(), nullptr);
    ASSERT_NE(manager->selectionProvider(), nullptr);

    const std::unique_ptr<vyrMaterialGraph::IExcludeList> list = manager->cutawayContext()->createExcludeList();
    // 15 comes before 11 and comes twice, so this one sequence tests both rules: the list must end
    // as 11, 15.
    for (int id : {15, 11, 15})
        list->addId(id);
    EXPECT_EQ(list->ids(), QList<int>({11, 15}));
    QAbstractItemModel *model = list->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Cube"));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Post"));
    EXPECT_EQ(list->idAt(model->index(1, 0)), 15);
    // An invalid index, as a view gives with no current row, yields -1 and not the id of some row.
    EXPECT_EQ(list->idAt(QModelIndex()), -1);
    // Removing 11 must reach the model too: Post moves up from row 1 to row 0.
    list->removeId(11);
    EXPECT_EQ(list->ids(), QList<int>({15}));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Post"));

    const std::unique_ptr<vyrMaterialGraph::IObjectSelectionDialog> dialog =
        manager->selectionProvider()->createSelectionDialog(QStringLiteral("Object Selection"));
    QList<int> chosen;
    dialog->setItemKinds({1});
    dialog->setCallback([&](const QList<int> &ids) { chosen = ids; });
    dialog->show();
    QListWidget *objects = nullptr;
    // The dialog interface hands out no widget, so the open dialog is found among the top-level
    // windows by its title, and its list by object name. Renaming either breaks the test at the
    // null check below.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QLatin1String("Object Selection"))
            objects = w->findChild<QListWidget *>(QStringLiteral("objectSelectionList"));
    ASSERT_NE(objects, nullptr);
    QStringList names;
    for (int row = 0; row < objects->count(); ++row)
        names << objects->item(row)->text();
    EXPECT_TRUE(names.contains(QStringLiteral("Cube"))) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Product"))) << "kind 1 lists parts, not groups";
    const QList<QListWidgetItem *> post = objects->findItems(QStringLiteral("Post"), Qt::MatchExactly);
    ASSERT_EQ(post.size(), 1);
    post.front()->setSelected(true);
    auto *buttons = objects->window()->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    // The click is handled before mouseClick returns, so the callback has filled the chosen ids by
    // the next line.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(chosen, QList<int>({15}));

    manager->selectionProvider()->selectObjects({11});
    const std::vector<KNode *> &selected = scene.sceneManager()->selection()->nodes();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->name(), QStringLiteral("Cube"));
}

// A measured material's data is the cache's and the node's; closing the
// scene lets go of both, and nothing reads it afterwards.
TEST(ViewerSceneMaterials, ClosingASceneLetsItsMeasuredDataGo)
{
    testsupport::widgetApp();
    testsupport::TempDir dir;
    KSettings::setFilePath(QString::fromStdString(dir.file("settings.ini")));
    const std::string path = dir.file("paint.axf");
    testsupport::writeFile(path, "VYRAXF 1\nrepresentation 1\nwidth_mm 200\nheight_mm 100\nclearcoat 1\nflakes 1\n");
    viewer::Scene scene;
    ASSERT_TRUE(scene.loadScene(QString::fromStdString(testsupport::fixturePath("scenes/cube.qsn"))));
    auto *manager = qobject_cast<vyrMaterialGraph::KMaterialManager *>(scene.materialManager());
    ASSERT_NE(manager, nullptr);
    vyrMaterialGraph::KShaderGraph *graph = manager->graphOf(vyr::MaterialId(0));
    ASSERT_NE(graph, nullptr);
    // replaceNodeType gives back an id, not a node, so the graph is asked for the node; the cast
    // yields null if it is not a measured material.
    auto *measured = dynamic_cast<vyrMaterialGraph::KMeasuredMaterial *>(
        graph->node(graph->replaceNodeType(graph->surfaceNode()->id(), QStringLiteral("__measured"))));
    ASSERT_NE(measured, nullptr);
    ASSERT_TRUE(measured->setBsdfFile(QString::fromStdString(path)));
    EXPECT_TRUE(measured->hasFlakes());
    graph->commit(false);
    const vyrScene *engineScene = measured->scene();
    ASSERT_NE(engineScene, nullptr);
    // Only a weak pointer is kept, since a shared one would itself hold the data and the check
    // after the reset could not succeed. The pointer axfLoad returns is gone at the end of this
    // statement, so data that has not expired has another owner.
    std::weak_ptr<const vyr::axfData> data = vyr::axfLoad(engineScene, path.c_str());
    ASSERT_FALSE(data.expired()) << "the node's data, shared with the cache";

    scene.reset();
    EXPECT_TRUE(data.expired()) << "neither the cache nor a node keeps it";
    EXPECT_EQ(scene.materialManager(), nullptr);
}

} // namespace
