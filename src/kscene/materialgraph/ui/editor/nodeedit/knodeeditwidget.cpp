/*
 * Builds an editor panel for one graph node, with tabs for properties, textures and labels under a
 * name row and a type chooser. The constructor assembles everything once; afterwards edge and node
 * signals from the graph refresh the type list and the name, while isUpToDate tells whether the
 * pages still fit. Two ids matter throughout: m_node is the node opened, m_edited the one whose
 * pages are shown, which for a material root is its surface node. Nodes are remembered by id and
 * looked up again through liveNode, because the graph can lose them while the panel exists.
 */
#include "kscene/materialgraph/ui/editor/nodeedit/knodeeditwidget.h"

#include <QtCore/QDebug>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kpropertiescontext.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/kstandardmodelbuilder.h"
#include "kscene/materialgraph/ui/editor/labels/klabelpage.h"
#include "kscene/materialgraph/ui/editor/nodeedit/outputtypefilter.h"
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "kscene/materialgraph/ui/pages/textures/ktexturepage.h"
#include "vyrwidgets/basic/kstateicon.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace vyrMaterialGraph {

namespace {

// A material root shows the pages of the node on its Surface input.
KShaderNode *editedNodeOf(KShaderNode *node)
{
    if (KMaterialNode *root = node->asMaterialNode())
        return root->surfaceNode();
    return node;
}

} // namespace

KNodeEditWidget::KNodeEditWidget(KShaderNode *node, KShaderNode *labelOwner, QWidget *parent) : QWidget(parent)
{
    initMaterialGraphUiResources();
    // Without a node in a graph the widget stays empty, which is why methods called later test
    // m_tabs, m_nameRow or m_labelsPage first.
    if (!node || !node->graph())
        return;
    m_graph = node->graph();
    m_node = node->id();
    if (labelOwner)
        m_labelOwner = labelOwner->id();
    // A root with nothing on its surface input gives null here; the panel then has no properties
    // or textures tab, but keeps its name and type rows.
    KShaderNode *edited = editedNodeOf(node);
    if (edited)
        m_edited = edited->id();

    m_tabs = new KDecoratedTabWidget<KEqualSizeTabBar>(this);
    connect(m_tabs, &QTabWidget::currentChanged, this, &KNodeEditWidget::onTabChanged);

    m_nameEdit = new QLineEdit(this);
    m_nameRow = new QWidget(this);
    auto *nameLayout = new QHBoxLayout(m_nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->addWidget(new QLabel(tr("Node Name:"), m_nameRow), 0, Qt::AlignLeft);
    nameLayout->addWidget(m_nameEdit, 1);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_nameRow);

    if (edited) {
        addPropertiesTab(edited);
        addTexturesTab(edited);
    }
    KMaterialNode *root = node->asMaterialNode();
    if (root && !isLabel() && root->surfaceMaterial()) {
        m_labelsPage = new KLabelPage(root);
        m_labelsPage->setObjectName(QStringLiteral("labelsPage"));
        connect(m_labelsPage, &KLabelPage::showNode, this, &KNodeEditWidget::showTexture);
        m_labelsTab = m_tabs->addTab(m_labelsPage, tr("Labels"));
    }

    header->addLayout(buildTypeRow(node, edited));

    setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
    layout->addWidget(m_tabs);

    m_nameEdit->setText(node->name());
    connect(m_nameEdit, &QLineEdit::editingFinished, this, &KNodeEditWidget::nameEdited);
    connect(m_graph.data(), &IMaterialModel::edgeCreated, this, &KNodeEditWidget::fillTypeCombo);
    connect(m_graph.data(), &IMaterialModel::edgeDeleted, this, &KNodeEditWidget::fillTypeCombo);
    connect(m_graph.data(), &IMaterialModel::nodeChanged, this, &KNodeEditWidget::refreshName);
}

KNodeEditWidget::~KNodeEditWidget() = default;

// Gives null once the graph or the node is gone, so callers have to test the result.
KShaderNode *KNodeEditWidget::liveNode(NodeId id) const { return m_graph ? m_graph->findNode(id) : nullptr; }

void KNodeEditWidget::addPropertiesTab(KShaderNode *edited)
{
    KPropertiesContext context;
    QString title = tr("Properties");
    if (KShaderNode *owner = liveNode(m_labelOwner)) {
        context = KShaderProperties::labelsParameter(owner);
        title = tr("Label Properties");
    }
    KShaderProperties *page = edited->createPropertiesPage(context);
    if (!page) {
        qWarning().noquote() << "Failed to obtain material properties widget for node" << edited->id();
        return;
    }
    connect(page, &KShaderProperties::showNode, this, &KNodeEditWidget::showTexture);
    auto *scroll = new KScrollArea;
    scroll->setWidget(page);
    m_propertiesPage = page;
    m_tabs->addTab(scroll, title);
}

void KNodeEditWidget::addTexturesTab(KShaderNode *edited)
{
    if (!KTexturePage::hasTextureInputs(edited))
        return;
    KShaderNode *owner = liveNode(m_labelOwner);
    auto *page = new KTexturePage(edited, owner);
    page->setObjectName(QStringLiteral("texturePage"));
    // This goes straight out as showNode, unlike the other pages' requests, which pass through
    // showTexture to try this page first.
    connect(page, &KTexturePage::showNode, this, &KNodeEditWidget::showNode);
    auto *scroll = new KScrollArea;
    scroll->setWidget(page);
    m_texturePage = page;
    m_texturesTab = m_tabs->addTab(scroll, owner ? tr("Label Textures") : tr("Textures"));
}

QLayout *KNodeEditWidget::buildTypeRow(KShaderNode *node, KShaderNode *edited)
{
    m_typeCombo = new KComboBox(this);
    // The graph's root node gets no delete button. For other material roots the button deletes
    // m_node, the root, and not the surface node being edited.
    if (node->id() != m_graph->rootNodeId()) {
        m_trash = new KToolButton(0, this);
        m_trash->findIcons(QStringLiteral(":ui/project/trash_icon"));
        m_trash->setToolTip(tr("Delete"));
        connect(m_trash, &QToolButton::clicked, this, [this] {
            if (m_graph)
                m_graph->deleteNode(m_node);
        });
    }
    QString caption = tr("Type:");
    if (isLabel())
        caption = tr("Label Type:");
    else if (edited && edited->type() && edited->type()->isMaterial())
        caption = tr("Material Type:");
    m_typeCaption = new QLabel(caption, this);
    auto *row = new QHBoxLayout;
    row->addWidget(m_typeCaption, 1, Qt::AlignLeft);
    if (m_trash)
        row->addWidget(m_trash);
    row->addWidget(m_typeCombo);
    fillTypeCombo();
    // Filling the box needs no guard against shaderTypeActivated: activated is emitted for a
    // user's choice and not for setCurrentIndex.
    connect(m_typeCombo, QOverload<int>::of(&QComboBox::activated), this, &KNodeEditWidget::shaderTypeActivated);
    return row;
}

void KNodeEditWidget::fillTypeCombo()
{
    KShaderNode *edited = liveNode(m_edited);
    if (!m_typeCombo || !edited || !edited->type())
        return;
    // This runs on edge changes anywhere in the graph, so a filled list is rebuilt only when the
    // edited node goes from connected to unconnected or back. While its output is connected, the
    // types offered are filtered by the current output type; unconnected, the category is offered
    // without that filter.
    const bool unconnected = edited->hasNoOutputEdges();
    if (m_typeCombo->count() > 0 && unconnected == m_comboUnconnected)
        return;
    m_typeCombo->clear();
    m_comboUnconnected = unconnected;
    const KShaderType *type = edited->type();
    OutputTypeFilter filter(type->outputType(), isLabel());
    auto *model = qobject_cast<QStandardItemModel *>(m_typeCombo->model());
    if (KShaderTypeModel *types = edited->shaderTypeModel(); types && model) {
        KStandardModelBuilder builder(model, unconnected ? nullptr : &filter);
        types->accept(&builder, KNodeCategory(type->category().category, 0));
    }
    int index = m_typeCombo->findData(type->name(), Qt::UserRole, Qt::MatchFixedString);
    // The list can lack the node's current type. It is then inserted at the top, so the box still
    // shows what the node is.
    if (index < 0) {
        m_typeCombo->insertItem(0, QIcon(), type->label(), type->name());
        index = 0;
    }
    m_typeCombo->setCurrentIndex(index);
    m_typeCombo->setMaxVisibleItems(m_typeCombo->count() + 1);
}

void KNodeEditWidget::shaderTypeActivated(int index)
{
    KShaderNode *edited = liveNode(m_edited);
    if (!edited || !edited->type() || !m_typeCombo)
        return;
    const QString name = m_typeCombo->itemData(index, Qt::UserRole).toString();
    // A section header carries no name.
    if (name.isEmpty() || name == edited->type()->name())
        return;
    m_graph->replaceNodeType(m_edited, name);
}

void KNodeEditWidget::nameEdited()
{
    KShaderNode *node = liveNode(m_node);
    if (!node)
        return;
    // An unchanged text is not sent to the graph, since editingFinished also comes when the field
    // merely loses focus. A refused name puts the old one back.
    if (m_nameEdit->text() != node->name() && !node->setName(m_nameEdit->text()))
        m_nameEdit->setText(node->name());
}

void KNodeEditWidget::refreshName(NodeId id)
{
    if (id != m_node)
        return;
    // setText does not emit editingFinished, so this can't loop back into nameEdited.
    if (KShaderNode *node = liveNode(m_node))
        m_nameEdit->setText(node->name());
}

// False means the pages no longer belong to the node they should show. If a root was opened with
// node 7 on its surface input and now has node 9, m_edited is still 7 and the test fails. A
// deleted node counts as out of date as well.
bool KNodeEditWidget::isUpToDate() const
{
    KShaderNode *node = liveNode(m_node);
    if (!node)
        return false;
    if (KMaterialNode *root = node->asMaterialNode())
        return root->surfaceNodeId() == m_edited;
    return m_edited == m_node;
}

void KNodeEditWidget::setBackButtonVisible(bool visible)
{
    if (!m_tabs)
        return;
    // The button is made on first use; later calls just change its visibility. It reports m_node,
    // the node opened, not the edited one.
    if (!m_back) {
        m_back = new KToolButton(0, this);
        m_back->setIcon(kStateIcon(QStringLiteral(":/ui/materialgraph/back_icon")));
        m_back->setToolTip(tr("Back"));
        m_tabs->setCornerWidget(m_back, Qt::TopRightCorner);
        connect(m_back, &QToolButton::clicked, this, [this] { emit showParentClicked(m_node); });
    }
    m_back->setVisible(visible);
}

void KNodeEditWidget::setNameRowVisible(bool visible)
{
    if (m_nameRow)
        m_nameRow->setVisible(visible);
}

void KNodeEditWidget::showPropertiesTab()
{
    // The properties page is added before the other tabs, hence index 0.
    if (m_tabs)
        m_tabs->setCurrentIndex(0);
}

void KNodeEditWidget::showTexturesTab()
{
    if (m_tabs && m_texturesTab >= 0)
        m_tabs->setCurrentIndex(m_texturesTab);
}

void KNodeEditWidget::onTabChanged(int index)
{
    // Opening the textures tab with nothing chosen picks the first connected input; a texture
    // already shown is kept.
    if (index == m_texturesTab && m_texturePage && !m_texturePage->currentNode().isValid())
        m_texturePage->showFirstConnected();
}

// The texture page is given the node before the tab is switched, since onTabChanged would
// otherwise choose the first connected texture on a page with no current node.
void KNodeEditWidget::showTexture(NodeId nodeId)
{
    // A node that feeds none of the edited node's inputs is shown by the
    // owner in an editor of its own.
    if (m_texturePage && m_texturePage->showProperties(nodeId))
        showTexturesTab();
    else
        emit showNode(nodeId);
}

void KNodeEditWidget::showLabel(EdgeId labelId) { showLabelTexture(labelId, NodeId()); }

void KNodeEditWidget::showLabelTexture(EdgeId labelId, NodeId texId)
{
    // The page and its tab index are set together in the constructor, so one test covers both.
    if (!m_labelsPage)
        return;
    m_tabs->setCurrentIndex(m_labelsTab);
    m_labelsPage->showLabelTexture(labelId, texId);
}

void KNodeEditWidget::showLabelProperties(EdgeId labelId)
{
    if (!m_labelsPage)
        return;
    m_tabs->setCurrentIndex(m_labelsTab);
    m_labelsPage->showLabelProperties(labelId);
}

} // namespace vyrMaterialGraph
