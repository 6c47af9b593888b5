/*
 * Finds a scene's material manager and fills a combo box with its materials, each entry carrying
 * the material's id as item data so a refill can find the shown one again.
 */
#include "viewer/windows/materialchoice.h"

#include <QtWidgets/QComboBox>

#include "kscene/materialgraph/core/iprojectmaterialmodel.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "viewer/document/viewerscene.h"

namespace viewer {

using namespace vyrMaterialGraph;

KMaterialManager *materialManagerOf(Scene *scene)
{
    return scene ? dynamic_cast<KMaterialManager *>(scene->materialManager()) : nullptr;
}

bool refillMaterialChoice(QComboBox *choice, KMaterialManager *manager)
{
    const QVariant shown = choice->currentData();
    choice->clear();
    IProjectMaterialModel *provider = manager ? manager->materialProvider() : nullptr;
    if (provider)
        for (vyr::MaterialId id : provider->materialIds())
            choice->addItem(manager->materialName(id), id.value);
    // With ids 3, 7 and 9 listed and 7 shown before, this gives index 1. A box that was empty has
    // no valid data and gives -1.
    const int again = shown.isValid() ? choice->findData(shown) : -1;
    if (again < 0)
        return false;
    choice->setCurrentIndex(again);
    return true;
}

} // namespace viewer
