/*
 * Builds the collapsible studio list with its buttons and menus, and keeps its current row in step
 * with the manager's active studio. Control runs both ways: a new current row activates a studio,
 * and the manager's activated signal moves the current row. Rows come from the filtered proxy, so
 * an index is turned into a studio id before the manager is asked to act on it. Deletions and
 * thumbnail resets go through a controller created for that id.
 */
#include "kscene/studios/ui/collapsiblelistview.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QSignalBlocker>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListView>

#include "kscene/studios/istudiocontroller.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/thumbnailrendersettings.h"
#include "kscene/studios/thumbnails/renderthumbnails.h"
#include "kscene/studios/ui/kstudioshierarchymodel.h"
#include "kscene/studios/ui/studiolistviewdelegate.h"
#include "kscene/studios/ui/studiosuiresources.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/kshowntext.h"
#include "vyrwidgets/view/kviewkeyhelper.h"

namespace studios {

// ------------------------------------------------------------ settings menu

SettingsMenu::SettingsMenu(StudioManager *manager, StudioListViewDelegate *delegate)
    : m_manager(manager), m_delegate(delegate)
{
    // The entries are rebuilt at each opening, so the tick shows the delegate's height at that
    // moment and needs no updating in between.
    connect(this, &QMenu::aboutToShow, this, &SettingsMenu::rebuild);
}

void SettingsMenu::rebuild()
{
    // Drops the entries of the previous opening; without this each opening would append another
    // set.
    clear();
    const int height = m_delegate->thumbnailHeight();
    const struct {
        const char *text;
        int value;
    } sizes[] = {{QT_TR_NOOP("No Thumbnails"), 0},
                 {QT_TR_NOOP("Small Thumbnails"), 24},
                 {QT_TR_NOOP("Medium Thumbnails"), 48},
                 {QT_TR_NOOP("Large Thumbnails"), 72}};
    for (const auto &size : sizes) {
        QAction *entry = QMenu::addAction(tr(size.text));
        entry->setCheckable(true);
        // At a height of 48 just the medium entry is ticked; a height that is not in the table
        // leaves all four unticked.
        entry->setChecked(height == size.value);
        const int value = size.value;
        // Connected after setChecked, so ticking the current size while building does not write
        // the setting. The handler ignores the new check state: clicking the size that is already
        // ticked unticks it, but applies and stores the same height again.
        connect(entry, &QAction::toggled, this, [this, value](bool) {
            m_delegate->setThumbnailHeight(value);
            KSettings(QLatin1String(StudioManager::kSettingsGroup))
                .setValue(QStringLiteral("thumbnail_icon_height"), value, QString());
        });
    }
    addSeparator();
    QMenu::addAction(tr("Thumbnail Render Settings"), this, [this] {
        ThumbnailRenderSettings dialog(this);
        dialog.exec();
    }, QKeySequence());
    QMenu::addAction(tr("Render Thumbnails"), this, [this] { renderThumbnails(m_manager->studioIds(), m_manager); });
    QMenu::addAction(tr("Reset All to Environment Thumbnails"), this, [this] {
        // One copy of the ids serves both the loop and the render, and the flags are set on the
        // studios before the render is asked for.
        const std::vector<vyr::StudioId> ids = m_manager->studioIds();
        for (const vyr::StudioId id : ids)
            if (std::unique_ptr<IStudioController> controller = m_manager->createController(id))
                controller->setForceEnvironmentThumbnail(true);
        renderThumbnails(ids, m_manager);
    });
}

// ------------------------------------------------------------ list view

CollapsibleListView::CollapsibleListView(StudioManager *manager, KFilteredStudiosHierarchyModel *model)
    : KCollapsibleList(QStringLiteral("StudioListView"), model), m_manager(manager), m_model(model)
{
    initStudiosUiResources();
    m_delegate = new StudioListViewDelegate(model, manager, this);
    // A Qt view does not own its delegate, so the list is made its parent and deletes it.
    m_delegate->setParent(list());
    setItemDelegate(m_delegate);

    list()->setDragEnabled(true);
    list()->setAcceptDrops(true);
    list()->setDropIndicatorShown(true);
    setHeightRange(80, 16777215);

    m_add = new QAction(KGlobalIconCache::getSvg(QStringLiteral(":ui/toolbar/add_studio_icon")), tr("Add Studio"), this);
    m_add->setToolTip(tr("Add Studio"));
    m_delete = new QAction(KGlobalIconCache::get(QStringLiteral(":ui/project/trash_icon")), tr("Delete Studio"), this);
    m_delete->setToolTip(tr("Delete Studio"));
    m_delete->setEnabled(false);
    auto *settings = new QAction(KGlobalIconCache::get(QStringLiteral(":ui/settings_dropdown_icon")),
                                 tr("Thumbnail Settings"), this);
    settings->setToolTip(tr("Thumbnail Settings"));
    // The menu has no parent and QAction::setMenu takes no ownership, so the destructor has to
    // delete it.
    m_settings = new SettingsMenu(manager, m_delegate);
    settings->setMenu(m_settings);
    addButton(m_add);
    addButton(m_delete);
    addButton(settings);

    auto *keys = new KViewKeyHelper(list());

    // QItemSelectionModel::clear drops the current index as well as the selection.
    connect(manager, &IStudioManager::cleared, this, [this] { list()->selectionModel()->clear(); });
    connect(model, &QAbstractItemModel::modelReset, this, &CollapsibleListView::showActiveInCombo);
    connect(this, &KCollapsibleList::stateChanged, this, &CollapsibleListView::showActiveInCombo);
    connect(m_add, &QAction::triggered, this, &CollapsibleListView::addStudio);
    connect(m_delete, &QAction::triggered, this, &CollapsibleListView::deleteSelected);
    connect(keys, &KViewKeyHelper::deletePressed, this, &CollapsibleListView::deleteSelected);
    connect(this, &KCollapsibleList::selectionChanged, this,
            [this] { m_delete->setEnabled(!currentSelection().isEmpty()); });
    // A row change while the manager is busy does not activate anything. An invalid index
    // activates -1, the id that stands for no studio.
    connect(this, &KCollapsibleList::currentIndexChanged, this, [this](const QModelIndex &current) {
        if (!m_manager->busy())
            m_manager->activateStudio(current.isValid() ? m_model->studioIdOf(current) : -1, StudioExclusion());
    });
    connect(manager, &IStudioManager::activated, this, &CollapsibleListView::followActiveStudio);
    // The connection covers later activations; this call covers a studio that was already active
    // when the view was built.
    followActiveStudio();
}

CollapsibleListView::~CollapsibleListView()
{
    delete m_settings;
}

// Without an active studio the combo keeps its entry. A studio that the proxy does not list gives
// an invalid index, whose row is -1, and that leaves the combo with no current entry.
void CollapsibleListView::showActiveInCombo()
{
    const vyr::StudioId active = m_manager->activeStudioId();
    if (active == -1)
        return;
    // Keeps the combo from announcing this change as if the user had picked an entry.
    const QSignalBlocker blocker(combo());
    combo()->setCurrentIndex(m_model->indexOfStudio(active).row());
}

void CollapsibleListView::followActiveStudio()
{
    const vyr::StudioId active = m_manager->activeStudioId();
    setCurrentIndex(active == -1 ? QModelIndex() : m_model->indexOfStudio(active));
}

// The studio is rendered and activated before its row is looked up. The name editor opens only if
// the proxy lists the new studio.
void CollapsibleListView::addStudio()
{
    StudioPtr created;
    m_manager->createStudio(created, true, StudioHasCamera | StudioHasEnvironment);
    if (!created)
        return;
    const vyr::StudioId id = created->id();
    renderThumbnails({id}, m_manager);
    m_manager->activateStudio(id, StudioExclusion());
    const QModelIndex index = m_model->indexOfStudio(id);
    if (index.isValid())
        edit(index);
}

void CollapsibleListView::deleteSelected()
{
    // The ids are collected before the first deletion, because a removed studio resets the source
    // model and makes the selected indexes stale.
    std::vector<vyr::StudioId> ids;
    for (const QModelIndex &index : currentSelection())
        ids.push_back(m_model->studioIdOf(index));
    for (const vyr::StudioId id : ids)
        if (std::unique_ptr<IStudioController> controller = m_manager->createController(id))
            controller->deleteStudio();
}

void CollapsibleListView::contextMenuEvent(QContextMenuEvent *event)
{
    if (state() != Expanded)
        return;
    // The event position is relative to this widget, while indexAt expects viewport coordinates.
    const QModelIndex index = list()->indexAt(list()->viewport()->mapFrom(this, event->pos()));
    if (!index.isValid())
        return;
    const vyr::StudioId id = m_model->studioIdOf(index);
    if (id == -1)
        return;
    const StudioPtr studio = m_manager->studio(id);

    QMenu menu;
    QAction *rename = menu.addAction(tr("Rename"));
    menu.addSeparator();
    QAction *duplicate = menu.addAction(tr("Duplicate"));
    menu.addSeparator();
    QAction *remove = menu.addAction(tr("Delete"));
    QMenu *events = menu.addMenu(tr("Add Studio Switch Event"));
    for (const vyr::StudioId to : m_manager->studioIds()) {
        const StudioPtr target = m_manager->studio(to);
        QAction *entry =
            events->addAction(target ? KShownText::elided(QString::fromStdString(target->name())) : QString());
        // A switch from a studio to itself is shown but cannot be chosen.
        entry->setEnabled(to != id);
        // The submenu entries act through their own signal, since the comparisons after exec know
        // just the top-level actions.
        connect(entry, &QAction::triggered, this, [this, id, to] { m_manager->addStudioSwitchEvent(id, to); });
    }
    QAction *reset = menu.addAction(tr("Reset to Environment Thumbnail"));
    reset->setEnabled(studio && studio->hasEnvironment());

    // Blocks until the menu closes. The result is null when the menu is dismissed, which matches
    // none of the branches.
    QAction *chosen = menu.exec(event->globalPos());
    if (chosen == rename) {
        // The editor commits through the proxy's setData to the source model, which renames the
        // studio through a controller.
        list()->edit(index);
    } else if (chosen == duplicate) {
        m_manager->duplicateStudio(id);
    } else if (chosen == remove) {
        if (std::unique_ptr<IStudioController> controller = m_manager->createController(id))
            controller->deleteStudio();
    } else if (chosen == reset) {
        if (std::unique_ptr<IStudioController> controller = m_manager->createController(id))
            controller->setForceEnvironmentThumbnail(true);
        renderThumbnails({id}, m_manager);
    }
}

} // namespace studios
