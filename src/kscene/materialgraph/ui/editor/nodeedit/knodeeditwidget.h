// The editor of one node of a material graph: its name, a type combo that
// replaces the node by one of another type, a trash button and tabs with
// the node's property page (for a material root, its surface's) and, when it
// has texture inputs, its Textures tab. It is
// built for one node and thrown away when the owner shows another one or
// the node is replaced. In label mode it edits the material of a label.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/ui/pages/textures/ktexturepage.h"
#include "vyrwidgets/panels/ktabwidgets.h"

class KComboBox;
class KToolButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vyrMaterialGraph {

class KLabelPage;
class KShaderGraph;
class KShaderNode;

class KNodeEditWidget : public QWidget {
    Q_OBJECT
public:
    // A null node leaves the widget empty. The nodes belong to their graph;
    // the editor refers to them by id and does nothing once they went.
    KNodeEditWidget(KShaderNode *node, KShaderNode *labelOwner, QWidget *parent = nullptr);
    ~KNodeEditWidget() override;

    void setBackButtonVisible(bool visible);
    void setNameRowVisible(bool visible);
    void showPropertiesTab();
    void showTexturesTab();
    // Null for a node without texture inputs.
    KTexturePage *texturePage() const { return m_texturePage; }
    bool isLabel() const { return m_labelOwner.isValid(); }
    NodeId nodeId() const { return m_node; }
    NodeId editedNodeId() const { return m_edited; }
    // False once a material root's Surface input (or the node itself) is
    // no longer the node the pages show.
    bool isUpToDate() const;

    KDecoratedTabWidget<KEqualSizeTabBar> *tabWidget() const { return m_tabs; }
    QWidget *propertiesPage() const { return m_propertiesPage; }
    // Null unless the node is a material root with a surface material and
    // the editor is not a label's.
    KLabelPage *labelsPage() const { return m_labelsPage; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QWidget *nameRow() const { return m_nameRow; }
    KComboBox *typeCombo() const { return m_typeCombo; }
    QLabel *typeCaption() const { return m_typeCaption; }
    KToolButton *trashButton() const { return m_trash; }
    KToolButton *backButton() const { return m_back; }

signals:
    void showNode(vyrMaterialGraph::NodeId nodeId);
    void showParentClicked(vyrMaterialGraph::NodeId nodeId);

public slots:
    void showTexture(vyrMaterialGraph::NodeId nodeId);
    void showLabel(vyrMaterialGraph::EdgeId labelId);
    void showLabelTexture(vyrMaterialGraph::EdgeId labelId, vyrMaterialGraph::NodeId texId);
    void showLabelProperties(vyrMaterialGraph::EdgeId labelId);

private slots:
    void shaderTypeActivated(int index);
    void onTabChanged(int index);

private:
    KShaderNode *liveNode(NodeId id) const;
    void addPropertiesTab(KShaderNode *edited);
    void addTexturesTab(KShaderNode *edited);
    QLayout *buildTypeRow(KShaderNode *node, KShaderNode *edited);
    void fillTypeCombo();
    void nameEdited();
    void refreshName(NodeId id);

    int m_texturesTab = -1;
    int m_labelsTab = -1;
    KLabelPage *m_labelsPage = nullptr;
    QPointer<KTexturePage> m_texturePage;
    QPointer<KShaderGraph> m_graph;
    NodeId m_node;
    NodeId m_edited;
    NodeId m_labelOwner;
    KDecoratedTabWidget<KEqualSizeTabBar> *m_tabs = nullptr;
    QWidget *m_propertiesPage = nullptr;
    KToolButton *m_back = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QWidget *m_nameRow = nullptr;
    KComboBox *m_typeCombo = nullptr;
    QLabel *m_typeCaption = nullptr;
    KToolButton *m_trash = nullptr;
    bool m_comboUnconnected = false;
};

} // namespace vyrMaterialGraph
