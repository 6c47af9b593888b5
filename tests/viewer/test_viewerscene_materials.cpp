// The viewer scene's material manager: made for each loaded scene, handed
// to the scene document, fed the engine's events, and gone at reset.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/document/viewerscene.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"

namespace {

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
    EXPECT_TRUE(manager->geometryShadersBusy());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->geometryShadersBusy(); }, 10000));

    ASSERT_NE(scene.sceneManager()->root(), nullptr);
    scene.reset();
    EXPECT_EQ(scene.sceneManager()->root(), nullptr) << "the nodes read the engine's groups: none outlives it";
    EXPECT_EQ(scene.materialManager(), nullptr);
    EXPECT_EQ(scene.sceneManager()->materialManager(), nullptr);
}

} // namespace
