// The properties panel of one material: the editor of one of its nodes at a
// time and the sub-material list, with either a header (name, preview and
// buttons; the material panel) or the material tree below (the graph
// window's "Node Properties"). The node editor is made anew for every node
// shown and dropped when its node goes or changes shape.
#pragma once

#include <QtCore/QPointer>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/imaterialeditwidget.h"
#include "rtapi/values/vyrids.h"

class KPixmapLabel;
class KToolButton;
class QLineEdit;
class QSplitter;
class QStackedWidget;

namespace vyrMaterialGraph {

class KMaterialManager;
class KMaterialTreeView;
class KMultiMaterialEdit;
class KNodeEditWidget;
class KShaderEdge;
class KShaderGraph;

class KMaterialEditWidget : public IMaterialEditWidget {
    Q_OBJECT
public:
    KMaterialEditWidget(bool inGraphWindow, KMaterialManager *manager, QWidget *parent = nullptr);
    ~KMaterialEditWidget() override;

    // ---- IMaterialEditWidget
    void setMaterialModel(const QPointer<IMaterialModel> &model) override;
    void clearMaterial() override;
    void materialActivated(vyrMaterialGraph::EdgeId labelId) override;
    bool showNode(vyrMaterialGraph::NodeId id) override;
    bool showNodeOrParent(vyrMaterialGraph::NodeId id) override;

    void setGraph(KShaderGraph *graph);
    KShaderGraph *graph() const { return m_graph.data(); }
    bool inGraphWindow() const { return m_inGraphWindow; }
    NodeId currentNode() const { return m_currentNode; }
    KNodeEditWidget *nodeEditor() const { return m_nodeEditor; }
    KMultiMaterialEdit *multiMaterialEdit() const { return m_multiMaterialEdit; }
    KToolButton *multiMaterialButton() const { return m_multiMaterialButton; }
    KToolButton *materialGraphButton() const { return m_materialGraphButton; }
    KToolButton *saveButton() const { return m_saveButton; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    KPixmapLabel *preview() const { return m_preview; }
    KMaterialTreeView *tree() const { return m_tree; }
    QSplitter *splitter() const { return m_splitter; }

    // Gives `graph`'s material the name `edit` holds; a name taken or blank
    // is refused with a message over `parent` and `edit` shows the old name.
    static void renameMaterial(QWidget *parent, KShaderGraph *graph, QLineEdit *edit);

signals:
    void nodeChanged(vyrMaterialGraph::NodeId id);

private slots:
    void pushMaterialName();
    void nodeDeleted(vyrMaterialGraph::NodeId nodeId);
    void nodeReplaced(vyrMaterialGraph::NodeId oldId, vyrMaterialGraph::NodeId newId);
    void onGraphNodeChanged(vyrMaterialGraph::NodeId nodeId);
    void saveToLibrary();
    void editMaterialAdvanced();
    const vyrMaterialGraph::KShaderEdge *showParent(vyrMaterialGraph::NodeId id);

private:
    QWidget *buildHeader();
    void dropNodeEditor();
    void refresh(vyr::MaterialId id);
    void toggleMultiMaterial(bool checked);

    bool m_inGraphWindow;
    NodeId m_currentNode;
    KNodeEditWidget *m_nodeEditor = nullptr;
    KMultiMaterialEdit *m_multiMaterialEdit = nullptr;
    KToolButton *m_multiMaterialButton = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QSplitter *m_splitter = nullptr;
    KPixmapLabel *m_preview = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPointer<KShaderGraph> m_graph;
    KMaterialTreeView *m_tree = nullptr;
    KMaterialManager *m_manager;
    KToolButton *m_materialGraphButton = nullptr;
    KToolButton *m_saveButton = nullptr;
};

} // namespace vyrMaterialGraph
