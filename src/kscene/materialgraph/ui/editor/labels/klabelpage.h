// The Labels tab of a material root's node editor: the list of the
// material's labels, buttons to add (from an image, a video sequence, a
// plain material or a copy of the shown label), delete, reorder and pick
// them, and below a node editor of the shown label's material. Each add,
// delete, reorder and switch is one undo step of the material.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/ids/graphid.h"

class KImageClickController;
class KToolButton;
class QMenu;
class QMimeData;
class QSplitter;
class QStackedWidget;
struct KImageClickData;

namespace vyrMaterialGraph {

class KLabelList;
class KMaterialNode;
class KNodeEditWidget;
class KShaderGraph;

class KLabelPage : public QWidget {
    Q_OBJECT
public:
    KLabelPage(KMaterialNode *root, QWidget *parent = nullptr);
    ~KLabelPage() override;

    void showLabel(EdgeId id);
    void showLabelProperties(EdgeId id);
    void showLabelTexture(EdgeId id, NodeId texture);
    void addTextureLabelFromFile(const QString &file);
    void addVideoLabel();
    void addMaterialLabel();
    void duplicateLabel();
    void dropMaterial(qint64 materialId, EdgeId target);
    // The add button's menu as it would open now.
    QMenu *buildAddMenu();

    KLabelList *list() const { return m_list; }
    KNodeEditWidget *labelEditor() const { return m_editor.data(); }
    EdgeId currentLabelEdge() const { return m_currentEdge; }
    KToolButton *addButton() const { return m_add; }
    KToolButton *deleteButton() const { return m_delete; }
    KToolButton *moveUpButton() const { return m_up; }
    KToolButton *moveDownButton() const { return m_down; }
    KToolButton *pickButton() const { return m_pick; }

signals:
    void showNode(vyrMaterialGraph::NodeId id);

public slots:
    void pullTopologyChange();
    void onEdgeCreated(vyrMaterialGraph::EdgeId id);
    void clearLabelProperties();
    void nodeDeleted(vyrMaterialGraph::NodeId id);
    void onNodeReplaceBegin(vyrMaterialGraph::NodeId replaced, vyrMaterialGraph::NodeId replacement);
    void onNodeReplaced(vyrMaterialGraph::NodeId replaced, vyrMaterialGraph::NodeId replacement);
    void showLabelMapDialog(vyrMaterialGraph::EdgeId id);
    void addLabel();
    void deleteLabel();
    void moveUp();
    void moveDown();
    void pickLabel();
    bool pickLabel(int x, int y);
    void imageClicked(KImageClickData &data);
    void loadTextureFromDrop(const QMimeData *data, vyrMaterialGraph::EdgeId id);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildUi();
    void updateButtons();
    void move(EdgeId neighbour);
    void setLabelEnabled(EdgeId id, bool on);
    KMaterialNode *root() const;
    // Opens one undo step for the edit that follows.
    void beginEdit();

    QPointer<KShaderGraph> m_graph;
    NodeId m_root;
    KLabelList *m_list = nullptr;
    QSplitter *m_splitter = nullptr;
    KToolButton *m_add = nullptr;
    KToolButton *m_up = nullptr;
    KToolButton *m_down = nullptr;
    KToolButton *m_delete = nullptr;
    KToolButton *m_pick = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPointer<KNodeEditWidget> m_editor;
    NodeId m_currentNode;
    EdgeId m_currentEdge;
    bool m_replacing = false;
    bool m_needsRefresh = true;
    QPointer<KImageClickController> m_clickController;
};

} // namespace vyrMaterialGraph
