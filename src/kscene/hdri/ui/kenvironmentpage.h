// The environment panel: the scene's environment list with buttons and a
// context menu to create, duplicate, lock, rename and delete, and the
// settings of the shown environment. Choosing a row switches the
// environment; every change goes through the manager, the list model or the
// controller, which record it as undo steps.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/environmentid.h"

class IRealtimeViewContext;
class KNotificationAction;
class KTreeItemDelegate;
class KTreeView;
class OpenGL_Utility;
class KUndoStack;
class QAction;
class QItemSelection;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeView;

namespace vyr {
namespace hdri {

class EnvironmentListModel;
class EnvironmentScene;
class EnvironmentView;
class EnvironmentViewWidget;
class IEnvManager;
class KEnvironmentSettings;
class KMapEditor;

class KEnvironmentPage : public QWidget {
    Q_OBJECT
public:
    // How long a new row waits before its name is put into editing, in ms.
    static constexpr int kRenameDelay = 15;

    // The view context is the real-time view's IRealtimeViewContext, or null.
    KEnvironmentPage(IEnvManager *manager, void *pageContext, void *viewContext);
    ~KEnvironmentPage() override;

    // Null shows nothing.
    void setEnvironmentCtrl(KEnvironmentCtrl *controller);
    KEnvironmentCtrl *environmentCtrl() const { return m_controller; }
    void setUndoStack(KUndoStack *stack) { m_undoStack = stack; }
    KUndoStack *undoStack() const { return m_undoStack; }
    QTreeView *listView() const;
    KEnvironmentSettings *settingsPanel() const { return m_settings; }
    KMapEditor *mapEditor() const { return m_mapEditor; }
    QTabWidget *tabs() const { return m_tabs; }
    EnvironmentScene *canvasScene() const { return m_scene; }
    EnvironmentView *canvasView() const { return m_view; }
    QAction *canvasAction() const { return m_canvasAction; }
    QAction *generateAction() const { return m_generateAction; }
    QAction *exportAction() const { return m_exportAction; }
    QAction *extractAction() const { return m_extractAction; }
    QAction *libraryAction() const { return m_libraryAction; }
    // Null without a view context.
    KNotificationAction *notificationAction() const { return m_notificationAction; }
    // Null while the canvas sits in the page.
    EnvironmentViewWidget *canvasWindow() const;

    QSize minimumSizeHint() const override;

public slots:
    // Shows the map editor's tab.
    void editHdri();
    // Moves the canvas into its own window, or back into the page.
    void toggleCanvasWindow();
    // Writes the painted map to a file the user chooses, once the map's
    // unpainted changes are painted.
    void exportImage();
    // Takes an .hdz map apart into the document's pins and image files.
    void explodeHdz();
    // The context menu of the row at the position, in list coordinates.
    void slotEnvContextMenu(const QPoint &pos);

private:
    void buildLayout();
    void connectRealtimeView(void *viewContext);
    void updateActions();
    void updateHdzAction();
    void writeExport(EnvironmentId id);
    void newEnvironment();
    void duplicateEnvironment(EnvironmentId id);
    void deleteEnvironment(EnvironmentId id);
    void selectRow(const QModelIndex &index);
    void selectAndRename(EnvironmentId id);
    void onSelectionChanged(const QItemSelection &selected);
    void onListClicked(const QModelIndex &index);
    EnvironmentId shownId() const;

    QPointer<IEnvManager> m_manager;
    QPointer<KEnvironmentCtrl> m_controller;
    EnvironmentListModel *m_model = nullptr;
    KUndoStack *m_undoStack = nullptr;
    QTabWidget *m_tabs = nullptr;
    KEnvironmentSettings *m_settings = nullptr;
    KMapEditor *m_mapEditor = nullptr;
    QAction *m_generateAction = nullptr;
    QAction *m_canvasAction = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_extractAction = nullptr;
    QAction *m_libraryAction = nullptr;
    KNotificationAction *m_notificationAction = nullptr;
    QMetaObject::Connection m_pendingExport;
    // The environment a deferred export writes: only its own painting does.
    EnvironmentId m_exportId;
    QString m_exportFolder;
    QString m_exportFile;
    QString m_examinedMap;
    std::unique_ptr<OpenGL_Utility> m_glContext;
    EnvironmentScene *m_scene = nullptr;
    EnvironmentView *m_view = nullptr;
    QPointer<EnvironmentViewWidget> m_canvasWindow;
    QPointer<QWidget> m_placeholder;
    KTreeView *m_list = nullptr;
    KTreeItemDelegate *m_delegate = nullptr;
    QSplitter *m_splitter = nullptr;
    QAction *m_deleteAction = nullptr;
    QMetaObject::Connection m_selectionConnection;
    void *m_pageContext;
    void *m_viewContext;
};

} // namespace hdri
} // namespace vyr
