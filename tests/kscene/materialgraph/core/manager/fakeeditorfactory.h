// The graph editor as the material manager's tests stand it in: a window
// that is an editor of one model, plain widgets, a texture drop dialog that
// answers at once, and a texture-mapping panel that remembers its
// manipulator.
#pragma once

#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include "kscene/manipulators/handles/kmanipulatorfactory.h"
#include "kscene/manipulators/tools/kmanipulatorcontroller.h"
#include "kscene/materialgraph/core/manager/imaterialeditorservices.h"

namespace materialgraphtest {

// A real-time view that makes manipulators without a scene to show them.
class ManipulatorView : public QWidget, public KManipulatorFactory {
public:
    // The factory base is given no view, and the two getters below return null as well, so a
    // manipulator made here has nothing to draw into.
    ManipulatorView() : KManipulatorFactory(nullptr) {}
    IRayProvider *rayProvider() override { return nullptr; }
    KGraphicsScene *graphicsScene() override { return nullptr; }
};

// The notification bar's host with a given real-time view.
class NotificationHost : public vyrMaterialGraph::INotificationBarHost {
public:
    // The view is only borrowed: the host does not delete it, so it has to outlive the host's use.
    explicit NotificationHost(QWidget *view) : m_view(view) {}
    QWidget *realtimeView() const override { return m_view; }
    void addNotificationAction(QAction *) override {}

private:
    QWidget *m_view;
};

// It is a widget and an editor in one object. The factory below relies on this to get from the
// window back to the editor interface.
class FakeEditor : public QWidget, public vyrMaterialGraph::IGraphEditor {
public:
    void setMaterialModel(const QPointer<vyrMaterialGraph::IMaterialModel> &model) override { m_model = model; }
    vyrMaterialGraph::IMaterialModel *materialModel() const override { return m_model.data(); }
    void editNode(vyrMaterialGraph::NodeId) override {}
    void showEditor() override { show(); }
    void toggleEditor() override { setVisible(!isVisible()); }

private:
    // A guarded pointer, so materialModel() answers null once the model has been destroyed.
    QPointer<vyrMaterialGraph::IMaterialModel> m_model;
};

// Accepts or rejects without showing itself.
class FakeDropDialog : public QDialog {
public:
    FakeDropDialog(bool accept, int choice, QWidget *parent) : QDialog(parent), accept(accept), choice(choice) {}
    // No event loop is run, so the caller gets its answer at once. The position is noted at this
    // moment, which lets a test check where the dialog was moved before it was run.
    int exec() override
    {
        shownAt = pos();
        return accept ? Accepted : Rejected;
    }
    // This member hides QDialog::accept() within the class.
    bool accept;
    int choice;
    QPoint shownAt;
};

// Answers the manager's requests with plain widgets and keeps what it was asked with, so that
// tests can look at the public fields afterwards.
class FakeEditorFactory : public vyrMaterialGraph::IMaterialEditorFactory {
public:
    QWidget *createGraphWindow(vyrMaterialGraph::KMaterialManager *, QWidget *parent) override
    {
        ++windows;
        auto *w = new FakeEditor;
        // With a parent, Qt deletes the window along with it; with none, the window is left to the
        // caller.
        w->setParent(parent);
        return w;
    }
    vyrMaterialGraph::IGraphEditor *graphEditor(QWidget *window) const override
    {
        // Gives null for a null window and for a widget that this factory did not make as an
        // editor.
        return dynamic_cast<FakeEditor *>(window);
    }
    QWidget *createMaterialEditWidget(vyrMaterialGraph::KMaterialManager *) override { return new QWidget; }
    QWidget *createMaterialTreeView(vyrMaterialGraph::KShaderGraph *graph, QWidget *) override
    {
        treeGraph = graph;
        return new QWidget;
    }
    QObject *createMultiMaterialManager(vyrMaterialGraph::KMaterialManager *, QObject *parent) override
    {
        return new QObject(parent);
    }
    QDialog *createTextureDropDialog(vyrMaterialGraph::KMaterialNode *root, const QString &file,
                                     const QVariant &passThrough, QWidget *parent) override
    {
        dropRoot = root;
        dropFile = file;
        dropValue = passThrough;
        // The answer is copied into the dialog here, so a test has to set acceptDrop and
        // dropChoice before the drop; changing them later does not affect this dialog.
        auto *d = new FakeDropDialog(acceptDrop, dropChoice, parent);
        dropDialog = d;
        return d;
    }
    int chosenParameterIndex(QDialog *dialog) const override
    {
        auto *d = dynamic_cast<FakeDropDialog *>(dialog);
        // A dialog of another kind has no choice to report and gives -1.
        return d ? d->choice : -1;
    }
    KManipulatorController *createTextureMappingCtrl() override
    {
        ++panels;
        return new KManipulatorController;
    }
    void setTextureMappingManipulator(KManipulatorController *, const std::weak_ptr<KManipulator> &m) override
    {
        manipulator = m;
    }

    int windows = 0;
    vyrMaterialGraph::KShaderGraph *treeGraph = nullptr;
    bool acceptDrop = true;
    int dropChoice = 3;
    // Remembered for comparison only; the factory does not own the node.
    vyrMaterialGraph::KMaterialNode *dropRoot = nullptr;
    QString dropFile;
    QVariant dropValue;
    // Becomes null when the dialog is deleted, so a test can tell whether it is still there.
    QPointer<FakeDropDialog> dropDialog;
    int panels = 0;
    // Held weakly, so that remembering the manipulator does not keep it alive.
    std::weak_ptr<KManipulator> manipulator;
};

} // namespace materialgraphtest
