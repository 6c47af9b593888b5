// The studio combo boxes that follow the viewer document's managers: what
// each shows in each display mode and where a choice goes.
#include <gtest/gtest.h>

#include <QtWidgets/QAbstractItemView>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/map.h"
#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "kscene/scene/models/ksceneproxymodels.h"
#include "kscene/scene/models/kscenetreemodel.h"
#include "kscene/studios/combos/studiocombobox.h"
#include "viewerfixture.h"

using namespace studios;
using namespace studiofixture;

namespace {

// Matches on the id under IdRole rather than on text or position, so the tests do not depend on
// the model's order. Gives -1 when no row carries the id, and callers assert on that before using
// the row.
int rowOfEnvironment(QComboBox &combo, vyr::EnvironmentId id)
{
    for (int r = 0; r < combo.count(); ++r)
        if (combo.itemData(r, vyr::hdri::EnvironmentListModel::IdRole).value<vyr::EnvironmentId>() == id)
            return r;
    return -1;
}

class ViewerCombos : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doc.load(sceneText()));
        first = doc.environments().currentEnvironmentId();
        const auto env = doc.environments().createEnvironment();
        ASSERT_TRUE(env);
        second = env->id();
        env->setMap(vyr::hdri::Map::create(doc.scene->engine()->environmentModule()));
        studio = doc.module().createStudio();
        studio->setName("Stored");
        studio->setEnvironment(second.value);
        studio->setCamera(kCamera2);
        // Comes after the studio is filled in, because initialize() announces the studios that the
        // module already holds.
        doc.manager().initialize();
        doc.settle();
        doc.scene->environmentManager()->reload();
        doc.settle();
    }

    ViewerDocument doc;
    vyr::EnvironmentId first, second;
    // Stores the second environment and kCamera2 while the scene still stands in the first
    // environment, so a combo that reads the wrong source shows a different row.
    StudioPtr studio;
};

} // namespace

TEST_F(ViewerCombos, TheEnvironmentComboShowsTheSceneOrTheStudioAndWritesWhereTheModeSays)
{
    EnvComboBox combo(doc.scene->environmentManager(), &doc.manager());
    ASSERT_GE(combo.count(), 2);
    EXPECT_FALSE(combo.itemData(0, Qt::DecorationRole).isValid()) << "no icons";
    const int firstRow = rowOfEnvironment(combo, first), secondRow = rowOfEnvironment(combo, second);
    ASSERT_GE(firstRow, 0);
    ASSERT_GE(secondRow, 0);

    combo.setDisplayMode(0, -1);
    EXPECT_EQ(combo.currentIndex(), firstRow);
    combo.setDisplayMode(2, studio->id());
    EXPECT_EQ(combo.currentIndex(), secondRow);
    // The row is already the studio's when mode 1 is set. Falling back to the scene here would
    // move it to firstRow, so an unchanged row shows that mode 1 leaves the selection alone.
    combo.setDisplayMode(1, studio->id());
    EXPECT_EQ(combo.currentIndex(), secondRow) << "mode 1 keeps the row";

    // Mode 0: the scene switches, as one undo step.
    combo.setDisplayMode(0, -1);
    // Counted after the mode change, so only the choice itself can add a step. The settle() after
    // the choice is needed because an environment switch lands only when events are pumped.
    const int steps = doc.undo().count();
    combo.setCurrentIndex(secondRow);
    doc.settle();
    EXPECT_EQ(doc.scene->environmentManager()->currentEnvironment()->id(), second);
    EXPECT_EQ(doc.undo().count(), steps + 1);

    // Mode 2 writes into the active studio.
    doc.manager().activateStudio(studio->id());
    doc.settle();
    combo.setDisplayMode(2, studio->id());
    combo.setCurrentIndex(firstRow);
    EXPECT_EQ(studio->environment(), first.value);
    EXPECT_TRUE(studio->hasEnvironment());
}

TEST_F(ViewerCombos, TheCameraComboShowsTheStudiosCameraAndTheFreeCameraClearsIt)
{
    // Declared before the combo that uses it, so it is destroyed after the combo.
    KSceneModel sceneModel(doc.scene->sceneTreeModel());
    CameraComboBox combo(&doc.manager(), &sceneModel);
    doc.settle();
    ASSERT_GE(combo.count(), 2);
    // Created after the combo has filled and settled, so signals from filling are not counted.
    QSignalSpy changed(&combo, &CameraComboBox::cameraChanged);

    combo.setDisplayMode(2, studio->id());
    KCameraNode *stored = doc.scene->sceneManager()->cameraNode(vyr::ObjectId(int32_t(kCamera2)));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(combo.currentText(), stored->name());
    EXPECT_EQ(changed.count(), 0) << "showing is not selecting";

    doc.manager().activateStudio(studio->id());
    doc.settle();
    combo.setDisplayMode(2, studio->id());
    // Walks the rows under the combo's root index. The cast gives null for rows that are not
    // cameras, which skips them, and -1 remains if no free camera is listed.
    int freeRow = -1;
    for (int r = 0; r < combo.count(); ++r)
        if (auto *node = dynamic_cast<KCameraNode *>(combo.cameraModel()->nodeForIndex(
                combo.cameraModel()->index(r, 0, combo.rootModelIndex()))))
            if (node->isFreeCamera())
                freeRow = r;
    ASSERT_GE(freeRow, 0);
    combo.setCurrentIndex(freeRow);
    // The free camera is stored as "no camera": the id becomes -1 and the camera bit is cleared
    // with it, while the scene really does switch to the free camera.
    EXPECT_EQ(studio->camera(), -1);
    EXPECT_FALSE(studio->hasCamera());
    ASSERT_NE(doc.scene->cameraManager()->activeCamera(), nullptr);
    EXPECT_TRUE(doc.scene->cameraManager()->activeCamera()->isFreeCamera());
}
