/*
 * Builds the environment page, a splitter with the environment list, the canvas and the settings
 * and editor tabs, and keeps it in step with one shown controller. A selection in the list asks
 * the manager to switch; setEnvironmentCtrl() then connects a controller to the panels and selects
 * its row without asking again. Map edits and finished paintings lead to updateActions(), which
 * decides what can be generated, deleted or extracted. Dialogs and menus run nested event loops,
 * so several methods look up their objects again afterwards. The GL scene, view and context must
 * be torn down in that order.
 */
#include "kscene/hdri/ui/kenvironmentpage.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QAction>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "kscene/hdri/editor/canvas/environmentscene.h"
#include "kscene/hdri/editor/canvas/environmentviewwidget.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "kscene/hdri/editor/ui/mapeditor/kmapeditor.h"
#include "kscene/hdri/editor/ui/settings/kenvironmentsettings.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/hdri/files/hdzfile.h"
#include "kscene/hdri/map.h"
#include "kscene/manipulators/handles/irealtimeviewcontext.h"
#include "kscene/manipulators/handles/kmanipulatorfactory.h"
#include "kscene/manipulators/picking/kimageclickcontroller.h"
#include "libs/opengl_utility/core/opengl_utility.h"
#include "libs/opengl_utility/kopenglwidget.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/basic/knotificationaction.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/panels/ktreeitemdelegate.h"
#include "vyrwidgets/view/kviewkeyhelper.h"

namespace vyr {
namespace hdri {

namespace {

// The button is made without a parent; it gets one when buildLayout() puts it into the button
// column.
KToolButton *listButton(const QIcon &icon, const QString &tip, const char *name)
{
    auto *button = new KToolButton(0);
    button->setIcon(icon);
    button->setToolTip(tip);
    button->setObjectName(QLatin1String(name));
    return button;
}

// One macro around a creation, when there is a stack to hold it.
struct Macro {
    Macro(KUndoStack *stack, const QString &text) : stack(stack)
    {
        if (stack)
            stack->beginMacro(text);
    }
    // Closing the macro in the destructor covers each way out of the block, so the stack is not
    // left with an open macro.
    ~Macro()
    {
        if (stack)
            stack->endMacro();
    }
    KUndoStack *stack;
};

} // namespace

KEnvironmentPage::KEnvironmentPage(IEnvManager *manager, void *pageContext, void *viewContext)
    : m_manager(manager), m_pageContext(pageContext), m_viewContext(viewContext)
{
    registerEnvironmentIdType();
    m_model = manager ? manager->model() : nullptr;
    // The layout comes first, because connectRealtimeView() uses the map editor and the generate
    // action made there. The updateActions() call at its end therefore runs before there is a
    // notification action.
    buildLayout();
    connectRealtimeView(viewContext);
    if (manager)
        connect(manager, &IEnvManager::paintingDone, this, &KEnvironmentPage::updateActions);
}

KEnvironmentPage::~KEnvironmentPage()
{
    QSettings().setValue(QStringLiteral("ui/environment_splitter_state"), m_splitter->saveState());
    QSettings().setValue(QStringLiteral("env/lastExport"), m_exportFolder);
    // An export may still be waiting for its painting; cutting the connection keeps a late
    // paintingDone from calling into a page that is being taken apart.
    disconnect(m_pendingExport);
    m_mapEditor->setMapCtrl(nullptr);
    m_settings->setEnvironmentCtrl(nullptr);
    m_scene->setEnvironmentCtrl(nullptr);
    // The separate window, when open, gives up the view before it is deleted, because the view has
    // its own place in the teardown order below.
    if (m_canvasWindow) {
        m_canvasWindow->setView(nullptr);
        delete m_canvasWindow;
    }
    // The scene's GL objects go while the view's surface lives, the surface
    // while its drawing context does.
    delete m_scene;
    m_scene = nullptr;
    delete m_view;
    m_view = nullptr;
    m_glContext.reset();
}

EnvironmentViewWidget *KEnvironmentPage::canvasWindow() const { return m_canvasWindow; }

void KEnvironmentPage::buildLayout()
{
    m_settings = new KEnvironmentSettings(nullptr);
    // Interactive edits in the settings end with a forced update through the manager; the manager
    // is optional here, as in the other handlers of this page.
    connect(m_settings, &KEnvironmentSettings::interactiveEditFinished, this, [this] {
        if (m_manager)
            m_manager->forceUpdate();
    });
    m_mapEditor = new KMapEditor(this);
    m_generateAction = new QAction(style()->standardIcon(QStyle::SP_BrowserReload),
                                   tr("Generate full resolution HDRI"), this);
    m_generateAction->setObjectName(QStringLiteral("map.repaint"));
    connect(m_generateAction, &QAction::triggered, this, [this] {
        if (m_controller)
            m_controller->requestRepaint();
    });
    m_canvasAction = new QAction(style()->standardIcon(QStyle::SP_TitleBarNormalButton), tr("HDRI Editor Canvas"),
                                 this);
    m_canvasAction->setObjectName(QStringLiteral("ui.env.toggleEditWindow"));
    m_canvasAction->setCheckable(true);
    connect(m_canvasAction, &QAction::triggered, this, &KEnvironmentPage::toggleCanvasWindow);
    m_extractAction = new QAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QString(), this);
    m_extractAction->setToolTip(tr("Extract pins from hdz"));
    m_extractAction->setVisible(false);
    connect(m_extractAction, &QAction::triggered, this, &KEnvironmentPage::explodeHdz);
    m_libraryAction = new QAction(style()->standardIcon(QStyle::SP_DriveHDIcon), tr("Save To Library"), this);
    m_libraryAction->setObjectName(QStringLiteral("ui.env.saveToLibrary"));
    connect(m_libraryAction, &QAction::triggered, this, [this] {
        if (m_manager && m_controller)
            emit m_manager->saveEnvironment(m_controller->id());
    });
    m_exportAction = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), tr("Export HDRI"), this);
    connect(m_exportAction, &QAction::triggered, this, &KEnvironmentPage::exportImage);
    // The folder of the last export survives restarts: the destructor writes this key, and the
    // home directory serves until there is a value.
    m_exportFolder = QSettings().value(QStringLiteral("env/lastExport"), QDir::homePath()).toString();
    m_mapEditor->addToolBarAction(m_extractAction);
    m_mapEditor->addToolBarAction(m_generateAction);
    m_mapEditor->addToolBarAction(m_canvasAction);
    m_mapEditor->addToolBarAction(m_libraryAction);
    m_mapEditor->addToolBarAction(m_exportAction);

    // The context must exist before the scene and the viewport widget, since both are built on the
    // same one and share its GL objects.
    m_glContext.reset(OpenGL_Utility::create());
    m_scene = new EnvironmentScene(m_glContext.get());
    m_view = new EnvironmentView;
    m_view->setObjectName(QStringLiteral("environmentCanvas"));
    // The canvas takes the width the dock has and never widens it.
    m_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_view->setViewport(new KOpenGLWidget(m_glContext.get()));
    // A graphics view takes ownership of its viewport but not of its scene, which is why the
    // destructor deletes the scene itself.
    m_view->setScene(m_scene);

    m_list = new KTreeView;
    m_list->setObjectName(QStringLiteral("environmentList"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAcceptDrops(true);
    m_list->setAlternatingRowColors(true);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    if (m_model)
        m_list->setModel(m_model);
    connect(m_list, &QWidget::customContextMenuRequested, this, &KEnvironmentPage::slotEnvContextMenu);
    // Setting a delegate does not delete the one it replaces. The old one is removed by hand, but
    // only when the list is its parent, so that a delegate owned elsewhere is left alone.
    QAbstractItemDelegate *previous = m_list->itemDelegate();
    m_delegate = new KTreeItemDelegate(EnvironmentListModel::LockRole, m_list);
    m_list->setItemDelegate(m_delegate);
    if (previous && previous->parent() == m_list)
        previous->deleteLater();
    connect(m_list, &QAbstractItemView::clicked, this, &KEnvironmentPage::onListClicked);

    QStyle *s = style();
    m_deleteAction = new QAction(s->standardIcon(QStyle::SP_TrashIcon), tr("Delete"), this);
    m_deleteAction->setToolTip(tr("Delete Environment"));
    m_deleteAction->setObjectName(QStringLiteral("ui.env.delete"));
    // The id is read when the action fires, not when it is connected, so it applies to the
    // environment shown at that moment.
    connect(m_deleteAction, &QAction::triggered, this, [this] { deleteEnvironment(shownId()); });
    auto *keys = new KViewKeyHelper(m_list);
    connect(keys, &KViewKeyHelper::deletePressed, this, [this] { deleteEnvironment(shownId()); });

    KToolButton *duplicate =
        listButton(s->standardIcon(QStyle::SP_FileDialogNewFolder), tr("Duplicate Environment"), "envDuplicate");
    KToolButton *studio = listButton(s->standardIcon(QStyle::SP_DesktopIcon), tr("Add Camera and Environment Studio"),
                                     "envAddStudio");
    KToolButton *create = listButton(s->standardIcon(QStyle::SP_FileIcon), tr("Create Blank Environment Map"),
                                     "envCreate");
    KToolButton *remove = listButton(QIcon(), QString(), "envDelete");
    // The button takes icon, tip and enabled state from the action, hence the empty icon and tip
    // above. Disabling the action for a locked environment greys out the button too.
    remove->setDefaultAction(m_deleteAction);
    connect(duplicate, &QToolButton::clicked, this, [this] { duplicateEnvironment(shownId()); });
    connect(create, &QToolButton::clicked, this, &KEnvironmentPage::newEnvironment);
    auto *studioMenu = new QMenu(this);
    QAction *addEdit = new QAction(tr("Add and Edit"), this);
    QAction *addLocked = new QAction(tr("Add Locked"), this);
    studioMenu->addAction(addEdit);
    studioMenu->addAction(addLocked);
    connect(addEdit, &QAction::triggered, this, [this] {
        if (m_manager)
            emit m_manager->createViewset(1);
    });
    connect(addLocked, &QAction::triggered, this, [this] {
        if (m_manager)
            emit m_manager->createViewset(0);
    });
    studio->setMenu(studioMenu);
    studio->setPopupMode(QToolButton::InstantPopup);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("ProjectEnvSubTab"));
    m_tabs->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_settings);
    m_tabs->addTab(scroll, tr("Settings"));
    auto *editorScroll = new QScrollArea;
    editorScroll->setWidgetResizable(true);
    editorScroll->setWidget(m_mapEditor);
    m_tabs->addTab(editorScroll, tr("HDRI Editor"));

    auto *listArea = new QWidget;
    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(5);
    for (KToolButton *b : {duplicate, create, studio, remove})
        buttons->addWidget(b);
    auto *row = new QHBoxLayout(listArea);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addLayout(buttons);
    row->addWidget(m_list, 1);
    row->setAlignment(buttons, Qt::AlignTop);

    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setContentsMargins(0, 0, 0, 0);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(listArea);
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_tabs);
    // Extra height is shared equally between the canvas and the tabs, while the list area with
    // factor 0 keeps its height as long as the others can grow. The indexes follow the order of
    // the addWidget() calls above.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // An item view has a selection model only after a model was set, so without a manager there is
    // nothing to connect. The connection is kept because selectRow() has to cut exactly this one.
    if (m_list->selectionModel())
        m_selectionConnection = connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                        &KEnvironmentPage::onSelectionChanged);
    const QByteArray state = QSettings().value(QStringLiteral("ui/environment_splitter_state")).toByteArray();
    if (state.isNull())
        m_splitter->setSizes({130, 1});
    else
        m_splitter->restoreState(state);
    updateActions();
}

// Without a view context the page still works, but has no click controller for positioning pins
// and no notification action; code that uses the latter must test the pointer.
void KEnvironmentPage::connectRealtimeView(void *viewContext)
{
    if (!viewContext) {
        qWarning() << "Invalid realtime view given!";
        return;
    }
    // Nothing checks the type behind the void pointer. The caller must pass an address converted
    // from IRealtimeViewContext * itself, because a pointer to a derived object may hold a
    // different address.
    auto *context = static_cast<IRealtimeViewContext *>(viewContext);
    if (KManipulatorFactory *factory = context->manipulatorFactory()) {
        KImageClickController *clicks =
            factory->createImageClickController(tr("Click and drag to position pin"), true);
        if (clicks) {
            // Clicks on nothing reach the editor too, which takes them unchanged.
            clicks->setClickType(1);
            m_mapEditor->setClickController(clicks);
        }
    }
    m_notificationAction = new KNotificationAction(m_generateAction->icon(), m_generateAction->text(), this);
    m_notificationAction->setObjectName(QStringLiteral("env.notifyRepaint"));
    m_notificationAction->setVisible(false);
    m_notificationAction->setPriority(100);
    m_notificationAction->setFlag(KNotificationAction::Highlighted);
    // The notification only forwards to the generate action. As trigger() does nothing on a
    // disabled action, both entries obey the same condition.
    connect(m_notificationAction, &QAction::triggered, m_generateAction, &QAction::trigger);
    context->addNotificationAction(m_notificationAction);
    updateActions();
}

void KEnvironmentPage::onListClicked(const QModelIndex &index)
{
    // Only a press on the lock symbol is handled here; clicks elsewhere in a row take effect
    // through the selection instead. The press position is tested, not the place of release.
    if (!m_model || !m_delegate->hitLock(m_list->pressPosition(), index))
        return;
    m_model->setData(index, !index.data(EnvironmentListModel::LockRole).toBool(), EnvironmentListModel::LockRole);
}

QTreeView *KEnvironmentPage::listView() const { return m_list; }

QSize KEnvironmentPage::minimumSizeHint() const
{
    // A blend of the layout's wish and its least, so the dock opens usable.
    const QSize w = sizeHint(), m = QWidget::minimumSizeHint();
    // With a wished width of 400 and a least width of 200 the result is (65 * 400 + 35 * 200) /
    // 100 = 330.
    return QSize(int(std::lround((65.0 * w.width() + 35.0 * m.width()) / 100.0)),
                 int(std::lround((65.0 * w.height() + 35.0 * m.height()) / 100.0)));
}

EnvironmentId KEnvironmentPage::shownId() const { return m_controller ? m_controller->id() : EnvironmentId(); }

void KEnvironmentPage::setEnvironmentCtrl(KEnvironmentCtrl *controller)
{
    m_examinedMap.clear();
    if (m_controller) {
        // Both disconnects must run while m_controller still points to the old controller. They
        // cut only connections that end in this page and leave those to other receivers in place.
        disconnect(m_controller, nullptr, this, nullptr);
        if (m_controller->mapCtrl())
            disconnect(m_controller->mapCtrl(), nullptr, this, nullptr);
    }
    m_controller = controller;
    if (controller) {
        m_settings->setEnvironmentCtrl(controller);
        m_scene->setEnvironmentCtrl(controller);
        m_mapEditor->setMapCtrl(controller->mapCtrl());
    } else {
        m_mapEditor->setMapCtrl(nullptr);
        m_settings->setEnvironmentCtrl(nullptr);
        m_scene->setEnvironmentCtrl(nullptr);
    }
    if (controller) {
        connect(controller, &KEnvironmentCtrl::changed, this, &KEnvironmentPage::updateActions);
        // A map edit leaves unpainted changes: the generate action follows it.
        if (KMapCtrl *map = controller->mapCtrl()) {
            connect(map, &KMapCtrl::elementAdded, this, &KEnvironmentPage::updateActions);
            connect(map, &KMapCtrl::elementRemoved, this, &KEnvironmentPage::updateActions);
            connect(map, &KMapCtrl::elementChanged, this, &KEnvironmentPage::updateActions);
            connect(map, &KMapCtrl::backgroundReplaced, this, &KEnvironmentPage::updateActions);
        }
        // Follows the switch in the list. The controller is already stored at this point and
        // selectRow() mutes the selection handler, so this does not request another switch.
        if (m_model)
            selectRow(m_model->indexOf(controller->id()));
    } else if (m_list->selectionModel()) {
        // Clearing the selection must not reach onSelectionChanged(). Blocking the whole selection
        // model also keeps the news from the view, so the viewport is repainted explicitly at the
        // end of this method.
        const bool blocked = m_list->selectionModel()->blockSignals(true);
        m_list->selectionModel()->clearSelection();
        m_list->selectionModel()->blockSignals(blocked);
    }
    updateActions();
    m_list->viewport()->update();
}

void KEnvironmentPage::updateHdzAction()
{
    const QString file = m_controller ? m_controller->mapFileName() : QString();
    // updateActions() runs on each map edit, and the check below opens the file. Comparing with
    // the name examined last keeps that to one read per file name.
    if (file == m_examinedMap)
        return;
    m_examinedMap = file;
    if (!file.endsWith(QLatin1String("hdz"), Qt::CaseInsensitive)) {
        m_extractAction->setVisible(false);
        return;
    }
    HdzFile header;
    if (header.readHeader(file.toStdString()))
        m_extractAction->setVisible(!header.isEmpty());
}

void KEnvironmentPage::exportImage()
{
    if (!m_controller)
        return;
    const QString file = QFileDialog::getSaveFileName(this, tr("Export HDRI"), m_exportFolder,
                                                      QStringLiteral("HDR (*.hdr);;EXR (*.exr);;HDZ (*.hdz)"));
    // The file dialog runs its own event loop, during which the page may have lost its controller,
    // so it is tested again. An empty name means the user cancelled.
    if (file.isEmpty() || !m_controller)
        return;
    m_exportFile = file;
    m_exportFolder = QFileInfo(file).absolutePath();
    const EnvironmentPtr env = m_controller->environment();
    // Only an environment with a map that is not a plain image and has unpainted changes must
    // wait. In the other cases, or without a manager to report the end of painting, the file is
    // written at once.
    const bool unpainted = env && env->map() && !m_controller->isPlainImage() && env->map()->isDirty();
    if (!unpainted || !m_manager) {
        writeExport(m_controller->id());
        return;
    }
    // At most one export waits at a time: a second one started before the painting is done
    // replaces the first, including its file name.
    disconnect(m_pendingExport);
    m_exportId = m_controller->id();
    // The signal arrives for other environments too, so the id is compared. It was stored at the
    // start because the page may show another environment by the time the painting is finished.
    m_pendingExport = connect(m_manager, &IEnvManager::paintingDone, this, [this](EnvironmentId id) {
        if (id == m_exportId)
            writeExport(id);
    });
    m_controller->requestRepaint();
}

void KEnvironmentPage::writeExport(EnvironmentId id)
{
    // Makes the waiting connection work once; otherwise each later painting of that environment
    // would overwrite the exported file.
    disconnect(m_pendingExport);
    // Looked up by id instead of using m_controller, since the export belongs to the environment
    // it was started for and not to the one now shown.
    KEnvironmentCtrl *ctrl = m_manager ? m_manager->controller(id) : nullptr;
    if (!ctrl)
        return;
    qDebug() << "Exporting to " << m_exportFile;
    if (!ctrl->saveImage(m_exportFile))
        QMessageBox::critical(this, tr("HDRI Export"), tr("Export of image to %1 failed.").arg(m_exportFile),
                              QMessageBox::Ok);
}

void KEnvironmentPage::explodeHdz()
{
    if (!m_controller)
        return;
    const QString file = m_controller->mapFileName();
    if (!QFileInfo::exists(file))
        return;
    HdzFile hdz;
    if (!hdz.read(file.toStdString()) || hdz.isEmpty())
        return;
    // The message box and the folder dialog below spin event loops in which the page can be
    // destroyed. After each of them this pointer is tested before a member is touched.
    QPointer<KEnvironmentPage> alive(this);
    if (!m_controller->isPlainImage() &&
        QMessageBox::warning(this, tr("Explode HDZ"), tr("Converting this hdz overrides existing changes. Continue?"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    if (!alive || !m_controller)
        return;
    // An hdz that needs no painting skips the folder question and goes straight to the import;
    // otherwise its images must be written out first, and a failure there leaves the environment
    // as it was.
    if (hdz.needsPainting()) {
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Select path for saving images"),
                                                                 QFileInfo(file).absolutePath(),
                                                                 QFileDialog::ShowDirsOnly);
        if (folder.isEmpty() || !alive || !m_controller)
            return;
        // Pin names come from the file: the file names made of them are
        // reduced to one safe component and never replace a file.
        if (!hdz.explode(QFileInfo(file).completeBaseName().toStdString(), folder.toStdString())) {
            QMessageBox::critical(this, tr("Explode HDZ"),
                                  tr("The images of %1 could not be written to %2: %3")
                                      .arg(QFileInfo(file).fileName(), folder,
                                           QString::fromStdString(hdz.errorText())),
                                  QMessageBox::Ok);
            return;
        }
    }
    // The import comes before the repaint request, so that the request concerns the imported
    // content.
    m_controller->importHdz(hdz);
    m_controller->requestRepaint();
}

void KEnvironmentPage::updateActions()
{
    updateHdzAction();
    m_deleteAction->setEnabled(m_controller && !m_controller->isLocked());
    // A plain image needs no painting; otherwise only unpainted changes do.
    const EnvironmentPtr env = m_controller ? m_controller->environment() : nullptr;
    m_generateAction->setEnabled(m_controller && !m_controller->isPlainImage() && env && env->map() &&
                                 env->map()->isDirty());
    // The notification action is missing until connectRealtimeView() has made it. Once there, it
    // shows exactly while generating is possible.
    if (m_notificationAction)
        m_notificationAction->setVisible(m_generateAction->isEnabled());
}

// Index 1 is the editor because buildLayout() adds it after the settings; a tab inserted before it
// would change what this opens.
void KEnvironmentPage::editHdri() { m_tabs->setCurrentIndex(1); }

// Moves the single canvas view between the splitter and a window of its own. Whether
// m_canvasWindow is set decides the direction, so the same call opens and docks.
void KEnvironmentPage::toggleCanvasWindow()
{
    editHdri();
    const QSignalBlocker blocker(m_canvasAction);
    if (m_canvasWindow) {
        EnvironmentViewWidget *window = m_canvasWindow;
        // Cleared before close(): the handler connected below compares this pointer with its
        // window, and would otherwise call this method again in the middle of docking.
        m_canvasWindow = nullptr;
        window->setView(nullptr);
        window->close();
        m_splitter->replaceWidget(1, m_view);
        m_view->show();
        m_canvasAction->setChecked(false);
        if (m_placeholder)
            m_placeholder->deleteLater();
        window->deleteLater();
        return;
    }
    auto *placeholder = new QWidget;
    placeholder->hide();
    m_splitter->replaceWidget(1, placeholder);
    m_placeholder = placeholder;
    auto *window = new EnvironmentViewWidget(m_mapEditor, m_generateAction, m_view, nullptr);
    window->setOwnerPage(this);
    m_canvasWindow = window;
    connect(window, &EnvironmentViewWidget::closed, this, [this, window] {
        // Only the window's own close button: docking closes it as well.
        if (m_canvasWindow == window)
            toggleCanvasWindow();
    });
    window->show();
    m_view->show();
    m_canvasAction->setChecked(true);
}

void KEnvironmentPage::selectRow(const QModelIndex &index)
{
    QItemSelectionModel *selection = m_list->selectionModel();
    if (!selection)
        return;
    // Selecting from code never switches environments.
    disconnect(m_selectionConnection);
    if (index.isValid())
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->clearSelection();
    // Only the page's own connection was cut, so the view still saw the change and repainted its
    // rows. The new handle is stored for the next call to cut.
    m_selectionConnection =
        connect(selection, &QItemSelectionModel::selectionChanged, this, &KEnvironmentPage::onSelectionChanged);
}

void KEnvironmentPage::onSelectionChanged(const QItemSelection &selected)
{
    const QModelIndexList rows = selected.indexes();
    // The argument holds newly selected items only. A cleared selection arrives with no indexes
    // and is ignored, so deselecting does not switch anything.
    if (rows.size() != 1 || !m_manager)
        return;
    const QVariant value = rows.first().data(EnvironmentListModel::IdRole);
    if (!value.canConvert<EnvironmentId>())
        return;
    const EnvironmentId id = value.value<EnvironmentId>();
    // Selecting the row of the environment already shown makes no request, which keeps the manager
    // free of needless switches.
    if (id.isValid() && id != shownId())
        m_manager->setCurrentEnvironment(id);
}

void KEnvironmentPage::slotEnvContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    if (!index.isValid() || !m_model)
        return;
    // Every entry acts on the row clicked, whichever environment is shown.
    const EnvironmentId id = m_model->idAt(index);
    const bool locked = index.data(EnvironmentListModel::LockRole).toBool();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("environmentMenu"));
    QAction *lock = menu.addAction(locked ? tr("Unlock") : tr("Lock"));
    QAction *rename = menu.addAction(tr("Rename"));
    menu.addSeparator();
    QAction *duplicate = menu.addAction(tr("Duplicate"));
    menu.addSeparator();
    QAction *remove = menu.addAction(tr("Delete"));
    rename->setEnabled(!locked);
    remove->setEnabled(!locked);
    // The menu runs an event loop in which the page may be destroyed, so this is checked before
    // the members are used again.
    QPointer<KEnvironmentPage> alive(this);
    QAction *chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    if (!alive || !chosen)
        return;
    // Rows may have been added or removed while the menu was open, so the row is found anew from
    // the id. If the environment has left the list, the choice is dropped.
    const QModelIndex row = m_model->indexOf(id);
    if (!row.isValid())
        return;
    // Writes the opposite of the state the menu was built with, so the entry does what its text
    // said even if the lock changed meanwhile.
    if (chosen == lock)
        m_model->setData(row, !locked, EnvironmentListModel::LockRole);
    else if (chosen == rename)
        m_list->edit(row);
    else if (chosen == duplicate)
        duplicateEnvironment(id);
    else if (chosen == remove)
        deleteEnvironment(id);
}

void KEnvironmentPage::newEnvironment()
{
    if (!m_manager)
        return;
    EnvironmentId id;
    {
        // Creation and switch form one undo step. The inner block ends the macro before
        // selectAndRename(), so a rename typed afterwards is not part of it.
        Macro macro(m_undoStack, tr("New Environment"));
        id = m_manager->createEnvironment();
        if (id.isValid())
            m_manager->setCurrentEnvironment(id);
    }
    if (id.isValid())
        selectAndRename(id);
}

void KEnvironmentPage::duplicateEnvironment(EnvironmentId source)
{
    if (!m_manager || !source.isValid())
        return;
    EnvironmentId id;
    {
        // As in newEnvironment(), the copy and the switch to it are undone together, and an
        // invalid id skips both the switch and the rename.
        Macro macro(m_undoStack, tr("Clone Environment"));
        id = m_manager->duplicateEnvironment(source);
        if (id.isValid())
            m_manager->setCurrentEnvironment(id);
    }
    if (id.isValid())
        selectAndRename(id);
}

void KEnvironmentPage::deleteEnvironment(EnvironmentId id)
{
    if (!m_manager || !id.isValid())
        return;
    KEnvironmentCtrl *ctrl = m_manager->controller(id);
    // Only a studio environment is asked about, with No as the default button. An id without a
    // controller goes to the manager without a question.
    if (ctrl && ctrl->isStudioEnvironment()) {
        const auto answer = KMessageBox::warning(
            this, QObject::tr("Delete Environment"),
            QObject::tr("This environment is currently used in a studio.\nAre you sure you want to delete this "
                        "Environment?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    if (m_manager)
        m_manager->deleteEnvironment(id);
}

void KEnvironmentPage::selectAndRename(EnvironmentId id)
{
    if (!m_manager)
        return;
    const QModelIndex row = m_manager->indexOf(id);
    selectRow(row);
    // A persistent index follows its row when others are inserted or removed, and turns invalid
    // when the row itself goes, which the delayed check relies on.
    QPersistentModelIndex wanted(row);
    // With the page as context object, the timer's call is dropped if the page is destroyed before
    // the delay is over.
    QTimer::singleShot(kRenameDelay, this, [this, wanted] {
        // Not when the user chose another row meanwhile.
        if (wanted.isValid() && m_list->currentIndex() == wanted)
            m_list->edit(wanted);
    });
}

} // namespace hdri
} // namespace vyr
