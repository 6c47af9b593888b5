#include "kscene/hdri/ui/kenvironmentpage.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>

#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"

namespace vyr {
namespace hdri {

KEnvironmentPage::KEnvironmentPage(IEnvManager *manager, void *pageContext, void *viewContext)
    : m_manager(manager), m_pageContext(pageContext), m_viewContext(viewContext)
{
    m_list = new QListView(this);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    if (manager)
        m_list->setModel(manager->model());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    connect(m_list, &QListView::activated, this, &KEnvironmentPage::rowActivated);
}

void KEnvironmentPage::setEnvironmentCtrl(KEnvironmentCtrl *controller)
{
    m_controller = controller;
    if (!m_manager || !m_list->selectionModel())
        return;
    const QModelIndex row = controller ? m_manager->indexOf(controller->id()) : QModelIndex();
    if (row.isValid())
        m_list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    else
        m_list->selectionModel()->clearSelection();
}

void KEnvironmentPage::rowActivated(const QModelIndex &index)
{
    if (m_manager && index.isValid())
        m_manager->setCurrentEnvironment(index.data(EnvironmentListModel::IdRole).value<EnvironmentId>());
}

} // namespace hdri
} // namespace vyr
