// What the material manager's editor services reach beyond this subsystem:
// the graph editor's window and edit widgets (made by the graph editor
// through a factory it gives the manager) and the notification bar of the
// view that shows the real-time image.
#pragma once

#include <QtCore/QPointer>

class QAction;
class QObject;
class QWidget;

namespace vyrMaterialGraph {

class IMaterialModel;
class KMaterialManager;
class KShaderGraph;

// The graph window as an editor of one material model.
class IGraphEditor {
public:
    virtual ~IGraphEditor() = default;
    IGraphEditor(const IGraphEditor &) = delete;
    IGraphEditor &operator=(const IGraphEditor &) = delete;

    // The model the window shows; it may go at any time.
    virtual void setMaterialModel(const QPointer<IMaterialModel> &model) = 0;
    // Null when none was given or it is gone.
    virtual IMaterialModel *materialModel() const = 0;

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
