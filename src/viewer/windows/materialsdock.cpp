#include "viewer/windows/materialsdock.h"

#include <QtWidgets/QListWidget>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/iprojectmaterialmodel.h"
#include "kscene/materialgraph/ui/editor/materialedit/kmaterialeditwidget.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "viewer/document/viewerscene.h"
#include "viewer/windows/materialchoice.h"
#include "viewer/windows/viewertoolhost.h"

namespace viewer {

using namespace vyrMaterialGraph;

MaterialsDock::MaterialsDock(Scene *scene, QWidget *mainWindow, ViewerToolHost *viewHost, QWidget *parent)
    : QDockWidget(tr("Materials"), parent), m_scene(scene), m_mainWindow(mainWindow), m_viewHost(viewHost)
{
    // The manager may not keep a host that is gone.
    if (viewHost)
        connect(viewHost, &QObject::destroyed, this, [this] {
            if (m_manager)
                m_manager->setNotificationBar(nullptr);
        });
    initMaterialGraphPages();
    setObjectName(QStringLiteral("materialsDock"));
    auto *body = new QWidget(this);
    m_layout = new QVBoxLayout(body);
    m_list = new QListWidget(body);
    m_list->setObjectName(QStringLiteral("materialList"));
    m_list->setMaximumHeight(160);
    m_layout->addWidget(m_list);
    setWidget(body);
    connect(m_list, &QListWidget::currentRowChanged, this, &MaterialsDock::materialPicked);
    connect(scene, &Scene::loaded, this, &MaterialsDock::documentLoaded);
    connect(scene, &Scene::unloaded, this, &MaterialsDock::documentUnloaded);
    documentLoaded();
}

MaterialsDock::~MaterialsDock()
{
    dropEditWidget();
    if (m_manager && m_manager->editorFactory() == &m_factory)
        m_manager->setEditorFactory(nullptr);
}

KMaterialEditWidget *MaterialsDock::editWidget() const { return qobject_cast<KMaterialEditWidget *>(m_editWidget); }

void MaterialsDock::dropEditWidget() { delete m_editWidget.data(); }

void MaterialsDock::documentLoaded()
{
    documentUnloaded();
    m_manager = materialManagerOf(m_scene);
    if (!m_manager)
        return;
    m_manager->setEditorFactory(&m_factory);
    m_manager->setMainWindow(m_mainWindow.data());
    if (m_viewHost)
        m_manager->setNotificationBar(m_viewHost.data());
    m_editWidget = m_manager->createMaterialEditWidget();
    if (m_editWidget) {
        m_editWidget->setObjectName(QStringLiteral("materialEditWidget"));
        m_layout->addWidget(m_editWidget, 1);
    }
    connect(m_manager, &IMaterialManager::materialAdded, this, &MaterialsDock::fillMaterials);
    connect(m_manager, &IMaterialManager::materialDeleted, this, &MaterialsDock::fillMaterials);
    connect(m_manager, &IMaterialManager::materialDataChanged, this, &MaterialsDock::fillMaterials);
    fillMaterials();
}

void MaterialsDock::documentUnloaded()
{
    dropEditWidget();
    {
        const QSignalBlocker blocker(m_list);
        m_list->clear();
    }
    if (m_manager) {
        disconnect(m_manager, nullptr, this, nullptr);
        if (m_manager->editorFactory() == &m_factory)
            m_manager->setEditorFactory(nullptr);
    }
    m_manager = nullptr;
}

// The list keeps the material it shows across refills.
void MaterialsDock::fillMaterials()
{
    QListWidgetItem *current = m_list->currentItem();
    const QVariant shown = current ? current->data(Qt::UserRole) : QVariant();
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    IProjectMaterialModel *provider = m_manager ? m_manager->materialProvider() : nullptr;
    if (!provider)
        return;
    for (vyr::MaterialId id : provider->materialIds()) {
        auto *item = new QListWidgetItem(m_manager->materialName(id), m_list);
        item->setData(Qt::UserRole, id.value);
        if (shown.isValid() && shown.toInt() == id.value)
            m_list->setCurrentItem(item);
    }
    if (shown.isValid() && !m_list->currentItem())
        if (auto *edit = editWidget())
            edit->clearMaterial();
}

bool MaterialsDock::pickMaterial(vyr::MaterialId id)
{
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->data(Qt::UserRole).toInt() == id.value) {
            m_list->setCurrentRow(row);
            return true;
        }
    return false;
}

void MaterialsDock::materialPicked()
{
    KMaterialEditWidget *edit = editWidget();
    QListWidgetItem *item = m_list->currentItem();
    if (!edit || !m_manager)
        return;
    if (!item) {
        edit->clearMaterial();
        return;
    }
    const vyr::MaterialId id(item->data(Qt::UserRole).toInt());
    const IProjectMaterialModel *provider = m_manager->materialProvider();
    const vyr::ObjectId part = provider ? provider->findObjectWithMaterial(id) : vyr::ObjectId();
    edit->setGraph(m_manager->graphOf(id, part.value));
}

} // namespace viewer
