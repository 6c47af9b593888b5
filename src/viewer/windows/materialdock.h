// The Material dock: the property page of one node of one material of the
// open document and, for a node with texture inputs, its Textures tab. Two
// choices pick the material and the node (its surface first); the page
// below edits it, each edit an undo step of the document.
// It follows the documents as they are opened and closed.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QDockWidget>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "kscene/materialgraph/ui/pages/textures/ktexturepage.h"

class KComboBox;
class QScrollArea;
class QTabWidget;

namespace viewer {

class Scene;

class MaterialDock : public QDockWidget {
    Q_OBJECT
public:
    MaterialDock(Scene *scene, QWidget *parent = nullptr);
    ~MaterialDock() override;

    vyrMaterialGraph::KShaderProperties *page() const { return m_page.data(); }
    // The node's Textures tab; null for a node without texture inputs.
    vyrMaterialGraph::KTexturePage *texturePage() const { return m_texturePage.data(); }
    QTabWidget *tabs() const { return m_tabs; }

private:
    void documentLoaded();
    void documentUnloaded();
    // The project lists its materials a moment after the load and as they
    // come and go; the choice keeps the material it shows.
    void fillMaterials();
    void materialChosen();
    void fillNodes();
    void nodeChosen();
    void nodeDeleted(vyrMaterialGraph::NodeId id);
    void clearPage();

    Scene *m_scene;
    KComboBox *m_materials;
    KComboBox *m_nodes;
    QScrollArea *m_scroll;
    QScrollArea *m_textureScroll;
    QTabWidget *m_tabs;
    QPointer<vyrMaterialGraph::KTexturePage> m_texturePage;
    QPointer<vyrMaterialGraph::KMaterialManager> m_manager;
    QPointer<vyrMaterialGraph::KShaderGraph> m_graph;
    QPointer<vyrMaterialGraph::KShaderProperties> m_page;
    vyrMaterialGraph::NodeId m_pageNode;
};

} // namespace viewer
