// The environment panel: the scene's environment list with the shown
// environment's row selected. Choosing a row switches the environment.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"

class KUndoStack;
class QListView;

namespace vyr {
namespace hdri {

class IEnvManager;

class KEnvironmentPage : public QWidget {
    Q_OBJECT
public:
    KEnvironmentPage(IEnvManager *manager, void *pageContext, void *viewContext);

    // Null shows nothing.
    void setEnvironmentCtrl(KEnvironmentCtrl *controller);
    KEnvironmentCtrl *environmentCtrl() const { return m_controller; }
    void setUndoStack(KUndoStack *stack) { m_undoStack = stack; }
    KUndoStack *undoStack() const { return m_undoStack; }
    QListView *listView() const { return m_list; }

private:
    void rowActivated(const QModelIndex &index);

    QPointer<IEnvManager> m_manager;
    QPointer<KEnvironmentCtrl> m_controller;
    KUndoStack *m_undoStack = nullptr;
    QListView *m_list = nullptr;
    void *m_pageContext;
    void *m_viewContext;
};

} // namespace hdri
} // namespace vyr
