#include "kscene/studios/ui/studiodockwidget.h"

#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include "kscene/studios/studiomanager.h"
#include "kscene/studios/ui/collapsiblelistview.h"
#include "kscene/studios/ui/studiocontrols.h"

namespace studios {

StudioPage::StudioPage(StudioManager *manager, QWidget *parent, KSceneBaseModel *sceneModel,
                       KFilteredStudiosHierarchyModel *listModel)
    : QWidget(parent)
{
    m_list = new CollapsibleListView(manager, listModel);
    m_controls = new StudioControls(manager, sceneModel);
    auto *lower = new QWidget;
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->addWidget(m_controls);
    lowerLayout->addStretch(1);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_list);
    splitter->addWidget(lower);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
}

StudioDockWidget::StudioDockWidget(StudioManager *manager, QWidget *parent, KSceneBaseModel *sceneModel)
    : KDockWidget(tr("Studios"), QStringLiteral("StudioDockWidget"), false, parent)
{
    auto *layout = new QVBoxLayout(contentsWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new StudioPage(manager, this, sceneModel, manager->filteredHierarchyModel());
    layout->addWidget(m_page);
}

} // namespace studios
