// The Material Graph dock: one material of the open document as its node
// graph on a canvas, the same graph as a tree, and the editor of the node
// double-clicked in either. A second dock, the shader-type browser, offers
// the types to drag onto the canvas; a double click there adds a node of
// that type. Both follow the documents as they are opened and closed, while
// the dock is shown.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QDockWidget>

#include "kscene/materialgraph/core/ids/graphid.h"

class KComboBox;
class QVBoxLayout;

namespace vyrMaterialGraph {
class KGraphScene;
class KGraphView;
class KMaterialManager;
class KMaterialTreeView;
class KNodeEditWidget;
class KShaderGraph;
class KShaderTypeWindow;
} // namespace vyrMaterialGraph

namespace viewer {

class Scene;

class MaterialGraphDock : public QDockWidget {
    Q_OBJECT
public:
    MaterialGraphDock(Scene *scene, QWidget *parent = nullptr);
    ~MaterialGraphDock() override;

    // Made once, for the main window to dock; null without a material manager
    // when the dock was made.
    vyrMaterialGraph::KShaderTypeWindow *typeWindow() const { return m_typeWindow; }

private:
    void documentLoaded();
    void documentUnloaded();
    void fillMaterials();
    void materialChosen();
    void showNode(vyrMaterialGraph::NodeId id);
    // After a replacement or deletion the editor shows what is there now.
    void refreshEditor();
    void clearEditor();
    // Floats the dock as a window of its own, wholly on its screen.
    void floatOnScreen();
    void addNodeOfType(const QString &typeName);

    Scene *m_scene;
    KComboBox *m_materials;
    vyrMaterialGraph::KGraphScene *m_graphScene;
    vyrMaterialGraph::KGraphView *m_view;
    vyrMaterialGraph::KMaterialTreeView *m_tree;
    QVBoxLayout *m_editorLayout;
    QPointer<vyrMaterialGraph::KNodeEditWidget> m_editor;
    vyrMaterialGraph::KShaderTypeWindow *m_typeWindow = nullptr;
    QPointer<vyrMaterialGraph::KMaterialManager> m_manager;
    QPointer<vyrMaterialGraph::KShaderGraph> m_graph;
    vyrMaterialGraph::NodeId m_shown;
    // A document came while the dock was hidden.
    bool m_pending = false;
    bool m_placed = false;
};

} // namespace viewer
