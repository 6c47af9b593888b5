// What the material manager's editor services reach beyond this subsystem:
// the graph editor's window, edit widgets, texture drop dialog and
// texture-mapping panel (made by the graph editor through a factory it
// gives the manager) and the notification bar of the view that shows the
// real-time image.
#pragma once

#include <memory>

#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include "kscene/materialgraph/core/ids/graphid.h"

class KManipulator;
class KManipulatorController;
class QAction;
class QDialog;
class QObject;
class QWidget;

namespace vyrMaterialGraph {

class IMaterialModel;
class KMaterialManager;
class KMaterialNode;
class KShaderGraph;

// The graph window as an editor of one material model.
class IGraphEditor {
public:
    virtual ~IGraphEditor() = default;
    IGraphEditor(const IGraphEditor &) = delete;
    IGraphEditor &operator=(const IGraphEditor &) = delete;

    // Shows the node's properties and brings the window up.
    virtual void editNode(NodeId id) = 0;
    // The model the window shows; it may go at any time.
    virtual void setMaterialModel(const QPointer<IMaterialModel> &model) = 0;
    // Null when none was given or it is gone.
    virtual IMaterialModel *materialModel() const = 0;
    // Shows the window normal-sized and raises it.
    virtual void showEditor() = 0;
    // Hides a visible window, else shows it.
    virtual void toggleEditor() = 0;

protected:
    IGraphEditor() = default;
};

// Makes the graph editor's widgets for the manager; every result is new and
// owned by the caller (or by its Qt parent).
class IMaterialEditorFactory {
public:
    virtual ~IMaterialEditorFactory() = default;
    IMaterialEditorFactory(const IMaterialEditorFactory &) = delete;
    IMaterialEditorFactory &operator=(const IMaterialEditorFactory &) = delete;

    // The graph window for the manager under the parent (may be null).
    virtual QWidget *createGraphWindow(KMaterialManager *manager, QWidget *parent) = 0;
    // The window's editor interface; null for a widget that is none.
    virtual IGraphEditor *graphEditor(QWidget *window) const = 0;
    virtual QWidget *createMaterialEditWidget(KMaterialManager *manager) = 0;
    // A tree view of the graph whose node double-clicks show the node (or
    // its parent) in the edit widget.
    virtual QWidget *createMaterialTreeView(KShaderGraph *graph, QWidget *editWidget) = 0;
    virtual QObject *createMultiMaterialManager(KMaterialManager *manager, QObject *parent) = 0;
    // The "Texture Map Type" dialog for a texture dropped on the root's
    // material; the value is handed through to it.
    virtual QDialog *createTextureDropDialog(KMaterialNode *root, const QString &file, const QVariant &passThrough,
                                             QWidget *parent) = 0;
    // The root parameter the accepted dialog names.
    virtual int chosenParameterIndex(QDialog *dialog) const = 0;
    // The real-time panel of the texture-mapping tool; the manipulator it is
    // made for takes it.
    virtual KManipulatorController *createTextureMappingCtrl() = 0;
    // Tells the panel the manipulator it serves.
    virtual void setTextureMappingManipulator(KManipulatorController *panel,
                                              const std::weak_ptr<KManipulator> &manipulator) = 0;

protected:
    IMaterialEditorFactory() = default;
};

// The bar above the real-time view that carries notification actions.
class INotificationBarHost {
public:
    virtual ~INotificationBarHost() = default;
    INotificationBarHost(const INotificationBarHost &) = delete;
    INotificationBarHost &operator=(const INotificationBarHost &) = delete;

    // The view on which manipulators and click controllers are made.
    virtual QWidget *realtimeView() const = 0;
    // The bar shows the action; the caller keeps owning it.
    virtual void addNotificationAction(QAction *action) = 0;

protected:
    INotificationBarHost() = default;
};

} // namespace vyrMaterialGraph
