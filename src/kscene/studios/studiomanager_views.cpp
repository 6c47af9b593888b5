// The manager's side of the studio views: its two studio models and the
// Studios dock it builds on request.
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/ui/kstudioshierarchymodel.h"
#include "kscene/studios/ui/studiodockwidget.h"

namespace studios {

// Must run before createFilteredHierarchyModel and in this order, since the filtered models sit on
// the hierarchy model.
void StudioManager::createViewModels()
{
    m_hierarchyModel = std::make_unique<KStudiosHierarchyModel>(this);
    m_filteredModel = std::make_unique<KFilteredStudiosHierarchyModel>(m_hierarchyModel.get(), this);
}

// Makes another filtered view of the one hierarchy model on each call, with check states from its
// own provider.
KFilteredStudiosHierarchyModel *StudioManager::createFilteredHierarchyModel(StudioCheckStateProvider *provider)
{
    auto *model = new KFilteredStudiosHierarchyModel(m_hierarchyModel.get(), this);
    model->setCheckStateProvider(provider);
    return model;
}

// m_dock follows the latest dock made by either overload, and showDock acts on that one.
QWidget *StudioManager::createDockWidget(KSceneModel *sceneModel)
{
    m_dock = new StudioDockWidget(this, nullptr, sceneModel);
    return m_dock.data();
}

QWidget *StudioManager::createDockWidget(std::shared_ptr<KSceneBaseModel> sceneTree)
{
    m_dock = new StudioDockWidget(this, nullptr, std::move(sceneTree));
    return m_dock.data();
}

void StudioManager::showDock()
{
    // Creating a studio can ask for the dock before one was built.
    if (!m_dock)
        return;
    m_dock->show();
    m_dock->raise();
}

} // namespace studios
