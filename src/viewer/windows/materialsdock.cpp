/*
 * Ties the scene's load and unload signals to a material list and one edit panel. A load first
 * tears down what the last document left, then takes the new manager, hands it the factory and
 * hosts, fills the list and makes the panel, or postpones the panel while the dock is hidden. A
 * row chosen in the list, or by a click in the view, ends in materialPicked(), which gives the
 * panel that material's graph. Refills block the list's signals, so the panel keeps its graph
 * unless its material has gone.
 */
#include "viewer/windows/materialsdock.h"

#include <QtWidgets/QListWidget>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "kscene/manipulators/picking/kimageclickcontroller.h"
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
    m_pick = new QToolButton(body);
    m_pick->setObjectName(QStringLiteral("pickMaterialButton"));
    m_pick->setText(tr("Pick from View"));
    m_pick->setToolTip(tr("Pick the material of a product clicked in the real-time view"));
    // Off for good when the dock was made without a host; startPick() tests again for one
    // destroyed later.
    m_pick->setEnabled(viewHost != nullptr);
    connect(m_pick, &QToolButton::clicked, this, &MaterialsDock::startPick);
    m_layout->addWidget(m_pick, 0, Qt::AlignLeft);
    m_layout->addWidget(m_list);
    setWidget(body);
    connect(m_list, &QListWidget::currentRowChanged, this, &MaterialsDock::materialPicked);
    connect(scene, &Scene::loaded, this, &MaterialsDock::documentLoaded);
    connect(scene, &Scene::unloaded, this, &MaterialsDock::documentUnloaded);
    // The document may have been loaded before the connections above were made. A dock just
    // constructed still counts as hidden, so its panel waits for the first show.
    documentLoaded();
}

MaterialsDock::~MaterialsDock()
{
    delete m_pickMode.data();
    dropEditWidget();
    // The factory is a member and dies with the dock, so the manager must not keep its address. It
    // is taken back only while it is still this one, which leaves a factory set by someone else in
    // place.
    if (m_manager && m_manager->editorFactory() == &m_factory)
        m_manager->setEditorFactory(nullptr);
}

// Null when there is no panel, and also when the widget made is of another type.
KMaterialEditWidget *MaterialsDock::editWidget() const { return qobject_cast<KMaterialEditWidget *>(m_editWidget); }

// Deletes at once; the guarded pointer then reads null, so a second call does nothing.
void MaterialsDock::dropEditWidget() { delete m_editWidget.data(); }

void MaterialsDock::documentLoaded()
{
    // Clears first, so that a load with no unload before it leaves no second panel and no old
    // connections behind.
    documentUnloaded();
    m_manager = materialManagerOf(m_scene);
    if (!m_manager)
        return;
    m_manager->setEditorFactory(&m_factory);
    m_manager->setMainWindow(m_mainWindow.data());
    if (m_viewHost)
        m_manager->setNotificationBar(m_viewHost.data());
    // Rows hold copies of name and id, so each of these changes refills the whole list.
    connect(m_manager, &IMaterialManager::materialAdded, this, &MaterialsDock::fillMaterials);
    connect(m_manager, &IMaterialManager::materialDeleted, this, &MaterialsDock::fillMaterials);
    connect(m_manager, &IMaterialManager::materialDataChanged, this, &MaterialsDock::fillMaterials);
    fillMaterials();
    // The panel is made for a dock that shows: a hidden one makes it at its
    // next show, so that a load's first picture does not wait for it.
    if (isHidden())
        m_editPending = true;
    else
        makeEditWidget();
}

void MaterialsDock::makeEditWidget()
{
    // Reset before the tests, so that a failed attempt is not repeated at each show.
    m_editPending = false;
    if (!m_manager)
        return;
    m_editWidget = m_manager->createMaterialEditWidget();
    if (!m_editWidget)
        return;
    m_editWidget->setObjectName(QStringLiteral("materialEditWidget"));
    // The stretch gives the panel the height left over by the list, which is capped at 160.
    m_layout->addWidget(m_editWidget, 1);
    // The material picked while the dock was hidden.
    materialPicked();
}

// show() and hide() come through here as well, which makes this the place for the postponed panel.
void MaterialsDock::setVisible(bool visible)
{
    // Before the show, so that the panel shows and lays out with the dock.
    if (visible && m_editPending)
        makeEditWidget();
    QDockWidget::setVisible(visible);
}

void MaterialsDock::documentUnloaded()
{
    m_editPending = false;
    dropEditWidget();
    {
        const QSignalBlocker blocker(m_list);
        m_list->clear();
    }
    if (m_manager) {
        // Drops the refill connections of the old manager; the scene's own connections stay for
        // the next document.
        disconnect(m_manager, nullptr, this, nullptr);
        if (m_manager->editorFactory() == &m_factory)
            m_manager->setEditorFactory(nullptr);
    }
    m_manager = nullptr;
}

// The list keeps the material it shows across refills.
void MaterialsDock::fillMaterials()
{
    // Read before the list is cleared, since clearing deletes the item.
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
    // The material shown is no longer listed. With the list's signals blocked materialPicked()
    // does not run, so the panel is cleared here.
    if (shown.isValid() && !m_list->currentItem())
        if (auto *edit = editWidget())
            edit->clearMaterial();
}

void MaterialsDock::startPick()
{
    if (!m_viewHost)
        return;
    // The controller is kept for later presses, and made again if it has been destroyed in
    // between.
    if (!m_pickMode) {
        m_pickMode = m_viewHost->createImageClickController(tr("Click a product to pick its material"), true);
        if (!m_pickMode)
            return;
        connect(m_pickMode.data(), &KImageClickController::imageClicked, this, &MaterialsDock::productClicked);
    }
    m_pickMode->activate();
}

void MaterialsDock::productClicked(KImageClickData &click)
{
    int32_t material = -1, object = -1;
    if (!m_viewHost || !m_viewHost->materialAtPixel(click.x, click.y, material, object))
        return;
    // A click that finds no listed material is not accepted and does not end the mode here, so the
    // user can click again.
    click.accepted = pickMaterial(listedMaterialOf(vyr::MaterialId(material)));
    // One pick per press of the button.
    if (click.accepted && m_pickMode)
        m_pickMode->deactivate();
}

vyr::MaterialId MaterialsDock::listedMaterialOf(vyr::MaterialId id) const
{
    IProjectMaterialModel *provider = m_manager ? m_manager->materialProvider() : nullptr;
    if (!provider || !id.isValid())
        return vyr::MaterialId();
    const QList<vyr::MaterialId> listed = provider->materialIds();
    // A direct match goes before any search in graphs. With 3 and 7 listed and 12 held by 7, 3
    // gives 3 and 12 gives 7.
    for (vyr::MaterialId m : listed)
        if (m == id)
            return m;
    for (vyr::MaterialId m : listed) {
        KShaderGraph *graph = m_manager->graphOf(m, -1);
        if (graph && graph->subMaterialRoot(id))
            return m;
    }
    return vyr::MaterialId();
}

bool MaterialsDock::pickMaterial(vyr::MaterialId id)
{
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->data(Qt::UserRole).toInt() == id.value) {
            // The row change reaches materialPicked() through the list's signal. A row that is
            // already current emits none: the panel stays as it is and the result is still true.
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
    // The graph is asked for together with an object that uses the material; without a provider a
    // default id stands in.
    const vyr::ObjectId part = provider ? provider->findObjectWithMaterial(id) : vyr::ObjectId();
    edit->setGraph(m_manager->graphOf(id, part.value));
}

} // namespace viewer
