/*
 * A panel that shows one material and, in a stack, the editor of one of its nodes. setGraph binds
 * a graph, fills the widgets and opens the root node; clearMaterial undoes this and also sets the
 * initial state. Node editors are built only in showNode and released in dropNodeEditor, which
 * keep m_nodeEditor and m_currentNode in step, while showParent and showNodeOrParent find the node
 * and tab in which an input is edited. Graph signals lead back into these methods when nodes are
 * deleted, replaced or changed. In the graph window the panel has a tree instead of the header, so
 * the widgets of the other form are tested before use.
 */
#include "kscene/materialgraph/ui/editor/materialedit/kmaterialeditwidget.h"

#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/imaterialeditorservices.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editor/multimaterial/kmultimaterialedit.h"
#include "kscene/materialgraph/ui/editor/nodeedit/knodeeditwidget.h"
#include "kscene/materialgraph/ui/editor/tree/kmaterialtreeview.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/kpixmaplabel.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace vyrMaterialGraph {

namespace {

const QString kGroup = QStringLiteral("ui.matgraph");
const QString kSplitterKey = QStringLiteral("MaterialEdit.splitter");
constexpr int32_t kLabelInputFlag = 0x1;

// One panel at a time builds a node editor: the editor's own signals may
// ask for another node while it is being made.
bool g_buildingEditor = false;

bool feedsLabel(const KShaderEdge *edge)
{
    return edge && edge->parameter() && edge->parameter()->hasFlag(kLabelInputFlag);
}

// Accepts null, so showParent can walk upwards without testing each node first. A node that feeds
// nothing also gives null.
KShaderEdge *firstOutput(const KShaderNode *node)
{
    return node && !node->outputEdgeList().isEmpty() ? node->outputEdgeList().first() : nullptr;
}

// The id travels as a decimal QString inside a QDataStream, not as a raw integer: id 42 is written
// as the string "42". Whoever reads the drag data has to decode it the same way.
QByteArray encodeMaterial(vyr::MaterialId id)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QString::number(id.value);
    return bytes;
}

QPixmap previewOf(const KShaderGraph *graph)
{
    const KMaterialNode *root = graph ? graph->rootNode() : nullptr;
    return root ? root->icon() : QPixmap();
}

} // namespace

KMaterialEditWidget::KMaterialEditWidget(bool inGraphWindow, KMaterialManager *manager, QWidget *parent)
    : IMaterialEditWidget(parent), m_inGraphWindow(inGraphWindow), m_manager(manager)
{
    setObjectName(QStringLiteral("ShaderEditor.PropertiesWidget"));
    QWidget *header = nullptr;
    if (inGraphWindow) {
        header = new QWidget(this);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        m_tree = new KMaterialTreeView(this);
        connect(m_tree, &KMaterialTreeView::nodeDoubleClicked, this, &KMaterialEditWidget::showNode);
    } else {
        header = buildHeader();
    }
    m_multiMaterialEdit = new KMultiMaterialEdit(manager, this);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("nodeEditorStack"));
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(m_multiMaterialEdit);
    m_splitter->addWidget(m_stack);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addWidget(m_splitter, 1);
    // The tree exists only in the graph window and is then the third pane, index 2. Index 1, the
    // editor stack, takes the spare height in both forms.
    if (m_tree) {
        m_splitter->addWidget(m_tree);
        m_splitter->setStretchFactor(2, 0);
    }
    for (int i = 0; i < m_splitter->count(); ++i)
        m_splitter->setCollapsible(i, false);
    m_splitter->setStretchFactor(1, 1);
    // The saved state holds a size per pane, so it is applied after all the panes have been added.
    const QVariant state = KSettings(kGroup).value(kSplitterKey);
    if (state.isValid())
        m_splitter->restoreState(state.toByteArray());
    m_multiMaterialEdit->setVisible(false);
    connect(m_multiMaterialEdit, &KMultiMaterialEdit::showNode, this, &KMaterialEditWidget::showNode);
    // This connection lasts as long as the panel: clearMaterial disconnects only
    // materialDataChanged from the manager. The id test is needed because the signal reports any
    // material of the manager.
    if (manager)
        connect(manager, &IMaterialManager::materialDeleted, this, [this](vyr::MaterialId id) {
            if (m_graph && m_graph->materialId() == id)
                clearMaterial();
        });
    // Has to come after the widgets are built, since clearMaterial uses m_multiMaterialEdit
    // without a test.
    clearMaterial();
}

KMaterialEditWidget::~KMaterialEditWidget()
{
    // Closing moves the focus: the name field's focus-out would rename
    // through a half-destroyed panel.
    if (m_nameEdit)
        disconnect(m_nameEdit, nullptr, this, nullptr);
    if (m_splitter)
        KSettings(kGroup).setValue(kSplitterKey, m_splitter->saveState(), QString());
}

// Called only outside the graph window; in the graph window the header's member widgets are never
// created.
QWidget *KMaterialEditWidget::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("materialEditHeader"));
    m_preview = new KPixmapLabel(QSize(64, 64), header);
    m_preview->setObjectName(QStringLiteral("materialPreview"));
    m_nameEdit = new QLineEdit(header);
    m_nameEdit->setObjectName(QStringLiteral("materialNameEdit"));
    m_nameEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_saveButton = new KToolButton(0, header);
    m_saveButton->setObjectName(QStringLiteral("saveToLibraryButton"));
    m_saveButton->setToolTip(tr("Save to Library"));
    m_saveButton->findIcons(QStringLiteral(":ui/project/save_icon"));
    m_materialGraphButton = new KToolButton(1, header);
    m_materialGraphButton->setObjectName(QStringLiteral("materialGraphButton"));
    m_materialGraphButton->findIcons(QStringLiteral(":ui/materialgraph/layout_graph_icon_inactive"));
    m_materialGraphButton->setText(tr("Material Graph"));
    m_materialGraphButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_materialGraphButton, &QToolButton::clicked, this, &KMaterialEditWidget::editMaterialAdvanced);
    m_multiMaterialButton = new KToolButton(1, header);
    m_multiMaterialButton->setObjectName(QStringLiteral("multiMaterialButton"));
    m_multiMaterialButton->findIcons(QStringLiteral(":/ui/materialgraph/multi_mat"));
    m_multiMaterialButton->setText(tr("Multi-Material"));
    m_multiMaterialButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_multiMaterialButton->setCheckable(true);
    // clicked comes only from the user, not from setChecked, so setGraph and refresh can update
    // the button without starting an edit.
    connect(m_multiMaterialButton, &QToolButton::clicked, this, &KMaterialEditWidget::toggleMultiMaterial);

    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->addWidget(new QLabel(tr("Name:"), header), 0, Qt::AlignLeft);
    nameRow->addWidget(m_nameEdit, 1);
    nameRow->addWidget(m_saveButton, 0, Qt::AlignRight);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(m_materialGraphButton);
    buttonRow->addWidget(m_multiMaterialButton);
    buttonRow->addStretch();
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(nameRow);
    rows->addLayout(buttonRow);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(rows, 1);
    layout->addWidget(m_preview);
    connect(m_saveButton, &QToolButton::clicked, this, &KMaterialEditWidget::saveToLibrary);
    // editingFinished fires on Return and on loss of focus, often with the name unchanged;
    // renameMaterial returns early in that case.
    connect(m_nameEdit, &QLineEdit::editingFinished, this, &KMaterialEditWidget::pushMaterialName);
    // Done last because the size hint takes in the rows only once they are in the layout.
    header->setMinimumWidth(header->sizeHint().width());
    return header;
}

// A model that is not a KShaderGraph casts to null and empties the panel, just as a null model
// does.
void KMaterialEditWidget::setMaterialModel(const QPointer<IMaterialModel> &model)
{
    setGraph(model ? qobject_cast<KShaderGraph *>(model.data()) : nullptr);
}

void KMaterialEditWidget::setGraph(KShaderGraph *graph)
{
    // Binding the shown graph again keeps the open node editor. Null passes this test, so it still
    // clears the panel.
    if (graph && graph == m_graph.data())
        return;
    // Has to run while m_graph still holds the old graph, whose signals it disconnects.
    clearMaterial();
    if (!graph)
        return;
    m_graph = graph;
    if (m_tree)
        m_tree->setGraph(graph);
    connect(graph, &IMaterialModel::nodeDeleted, this, &KMaterialEditWidget::nodeDeleted);
    connect(graph, &KShaderGraph::nodeReplaced, this, &KMaterialEditWidget::nodeReplaced);
    connect(graph, &IMaterialModel::nodeChanged, this, &KMaterialEditWidget::onGraphNodeChanged);
    // clearMaterial removes this connection again, so switching graphs does not stack up several
    // calls of refresh per signal.
    if (m_manager)
        connect(m_manager, &IMaterialManager::materialDataChanged, this, &KMaterialEditWidget::refresh);
    if (m_preview) {
        m_preview->setPixmap(previewOf(graph));
        m_preview->setDragMimeData(QLatin1String(KMimeTypes::INPROJECT_MATERIAL), encodeMaterial(graph->materialId()));
    }
    if (m_nameEdit)
        m_nameEdit->setText(graph->materialName());
    if (m_multiMaterialButton) {
        m_multiMaterialButton->setEnabled(true);
        m_multiMaterialButton->setChecked(graph->isMultiMaterial());
    }
    if (m_materialGraphButton)
        m_materialGraphButton->setEnabled(true);
    if (m_saveButton)
        m_saveButton->setEnabled(true);
    m_multiMaterialEdit->setGraph(graph);
    m_multiMaterialEdit->setVisible(graph->isMultiMaterial());
    // Comes last because showNode needs m_graph. clearMaterial has reset m_currentNode, so this
    // builds a new editor.
    showNode(graph->rootNodeId());
}

void KMaterialEditWidget::clearMaterial()
{
    if (m_graph)
        disconnect(m_graph, nullptr, this, nullptr);
    if (m_manager)
        disconnect(m_manager, &IMaterialManager::materialDataChanged, this, &KMaterialEditWidget::refresh);
    // Reset before the widgets are touched: hiding the editor or clearing the name field can move
    // the focus or emit signals, and pushMaterialName returns early without a graph.
    m_graph = nullptr;
    dropNodeEditor();
    for (KToolButton *button : {m_multiMaterialButton, m_materialGraphButton, m_saveButton})
        if (button)
            button->setEnabled(false);
    if (m_tree)
        m_tree->setGraph(nullptr);
    m_multiMaterialEdit->setGraph(nullptr);
    if (m_nameEdit)
        m_nameEdit->clear();
    if (m_preview) {
        m_preview->clear();
        m_preview->setDragMimeData(QString(), QByteArray());
    }
}

// Leaves no current node, even if no editor was open. The call can come from a signal of the
// editor itself, such as its showNode, so the editor is only hidden here and deleted later;
// deleting it at once would destroy the sender in the middle of its signal.
void KMaterialEditWidget::dropNodeEditor()
{
    m_currentNode = NodeId();
    if (!m_nodeEditor)
        return;
    m_stack->removeWidget(m_nodeEditor);
    m_nodeEditor->hide();
    m_nodeEditor->deleteLater();
    m_nodeEditor = nullptr;
}

// The manager reports changes of all its materials, so other ids are ignored. An empty preview
// does not replace the picture already shown.
void KMaterialEditWidget::refresh(vyr::MaterialId id)
{
    if (!m_graph || m_graph->materialId() != id)
        return;
    if (m_nameEdit) {
        const QSignalBlocker blocker(m_nameEdit);
        m_nameEdit->setText(m_graph->materialName());
    }
    if (m_multiMaterialButton)
        m_multiMaterialButton->setChecked(m_graph->isMultiMaterial());
    m_multiMaterialEdit->setVisible(m_graph->isMultiMaterial());
    const QPixmap pixmap = previewOf(m_graph.data());
    if (m_preview && !pixmap.isNull())
        m_preview->setPixmap(pixmap);
}

// Returns true when an editor for the node is open afterwards. If the id is not in the graph, the
// old editor is already gone and the stack stays without one.
bool KMaterialEditWidget::showNode(NodeId id)
{
    if (!m_graph || !id.isValid())
        return false;
    // The open editor is kept and only turned to its properties tab. A caller that needs a fresh
    // editor for the same node has to call dropNodeEditor first, as onGraphNodeChanged does.
    if (id == m_currentNode && m_nodeEditor) {
        m_nodeEditor->showPropertiesTab();
        return true;
    }
    if (!m_inGraphWindow && id == m_graph->surfaceNodeId()) {
        qDebug() << "Showing root node instead of surface node.";
        id = m_graph->rootNodeId();
    }
    // A nested call stops before it touches m_currentNode or the stack, so the outer call finishes
    // with the node it was asked for.
    if (g_buildingEditor)
        return false;
    dropNodeEditor();
    KShaderNode *node = m_graph->findNode(id);
    if (!node) {
        qWarning() << "Trying to show properties of unknown node id" << id.value;
        return false;
    }
    g_buildingEditor = true;
    auto *editor = new KNodeEditWidget(node, nullptr, nullptr);
    g_buildingEditor = false;
    m_nodeEditor = editor;
    m_currentNode = id;
    m_stack->addWidget(editor);
    m_stack->setCurrentWidget(editor);
    // Only the panel outside the graph window has a way back, and the root node has no parent to
    // go back to.
    editor->setBackButtonVisible(!m_inGraphWindow && id != m_graph->rootNodeId());
    editor->setNameRowVisible(m_inGraphWindow);
    if (QWidget *types = editor->typeCombo())
        types->setObjectName(m_inGraphWindow ? QStringLiteral("graphNodeTypeChoice") : QStringLiteral("nodeTypeChoice"));
    connect(editor, &KNodeEditWidget::showNode, this, &KMaterialEditWidget::showNode);
    connect(editor, &KNodeEditWidget::showParentClicked, this, &KMaterialEditWidget::showParent);
    // Emitted after m_nodeEditor and m_currentNode are set, so a listener that calls back finds
    // the new state.
    emit nodeChanged(id);
    return true;
}

// Labels are shown in the root node's editor, so that one is opened first. showNode can fail,
// hence the second test of m_nodeEditor.
void KMaterialEditWidget::materialActivated(EdgeId labelId)
{
    if (!m_graph)
        return;
    if (m_currentNode != m_graph->rootNodeId())
        showNode(m_graph->rootNodeId());
    if (m_nodeEditor)
        m_nodeEditor->showLabel(labelId);
}

// Follows first outputs one to three edges upwards and opens the node in whose editor the given
// one appears as an input. The returned edge tells showNodeOrParent where it ended: a label edge
// if a label was opened, otherwise the node's own first output. Null means the node feeds nothing
// or no editor could be opened.
const KShaderEdge *KMaterialEditWidget::showParent(NodeId id)
{
    KShaderNode *node = m_graph ? m_graph->findNode(id) : nullptr;
    KShaderEdge *first = firstOutput(node);
    if (!first)
        return nullptr;
    if (feedsLabel(first)) {
        materialActivated(first->id());
        return first;
    }
    KShaderNode *parent = first->target();
    KShaderEdge *second = firstOutput(parent);
    // The parent feeds nothing itself, so it is the end of the chain and its editor is shown.
    if (!second) {
        showNode(parent->id());
        return first;
    }
    KShaderNode *grandparent = second->target();
    // The parent feeds a label input: the grandparent is opened on that label.
    if (feedsLabel(second)) {
        showNode(grandparent->id());
        if (!m_nodeEditor)
            return nullptr;
        m_nodeEditor->showLabel(second->id());
        return second;
    }
    // One level deeper: node, parent, label material, label input. This needs exactly one output
    // on the label material; with several it would be unclear which label to open, and the case
    // below applies.
    if (grandparent->type() && grandparent->type()->isLabelMaterial() && grandparent->outputEdgeList().size() == 1 &&
        feedsLabel(grandparent->outputEdgeList().first())) {
        KShaderEdge *label = grandparent->outputEdgeList().first();
        showNode(label->target()->id());
        if (!m_nodeEditor)
            return nullptr;
        m_nodeEditor->showLabelTexture(label->id(), parent->id());
        return label;
    }
    // For N feeding T and T feeding a plain material M, this opens M's editor, shows T in it and
    // returns the edge from N to T.
    if (showNode(grandparent->id()) && m_nodeEditor)
        m_nodeEditor->showTexture(parent->id());
    return first;
}

// showParent has already opened the right editor; this only selects the tab for the node itself.
// Without a parent edge, as for a root that feeds nothing, the node's own editor is shown.
bool KMaterialEditWidget::showNodeOrParent(NodeId id)
{
    const KShaderEdge *edge = showParent(id);
    if (!edge)
        return showNode(id);
    if (!m_nodeEditor)
        return false;
    if (feedsLabel(edge)) {
        const KShaderNode *node = m_graph ? m_graph->findNode(id) : nullptr;
        qDebug() << "Label input" << edge->parameterName() << (node && node->type() ? node->type()->name() : QString());
        // A material that feeds a label is the label's own material, so its properties are shown;
        // other nodes are shown as a texture of the label.
        if (node && node->type() && node->type()->isMaterial())
            m_nodeEditor->showLabelProperties(edge->id());
        else
            m_nodeEditor->showLabelTexture(edge->id(), id);
    } else {
        m_nodeEditor->showTexture(id);
    }
    return true;
}

void KMaterialEditWidget::nodeDeleted(NodeId nodeId)
{
    if (!m_nodeEditor || nodeId != m_currentNode)
        return;
    dropNodeEditor();
    // Waits for the event loop, so the root's editor is not built while the deletion is still
    // being signalled. By then another node may have been opened or the material cleared, so both
    // are tested again; with `this` as context the call is dropped if the panel is gone.
    QTimer::singleShot(0, this, [this] {
        if (!m_currentNode.isValid() && m_graph)
            showNode(m_graph->rootNodeId());
    });
}

void KMaterialEditWidget::nodeReplaced(NodeId oldId, NodeId newId)
{
    if (oldId == m_currentNode)
        showNode(newId);
}

void KMaterialEditWidget::onGraphNodeChanged(NodeId nodeId)
{
    if (!m_nodeEditor || nodeId != m_currentNode || m_nodeEditor->isUpToDate())
        return;
    // Without dropping the editor first, showNode would find the same id still current and only
    // switch the tab.
    dropNodeEditor();
    showNode(nodeId);
}

// Puts the material's present name back into the field when the graph refuses the new one.
void KMaterialEditWidget::renameMaterial(QWidget *parent, KShaderGraph *graph, QLineEdit *edit)
{
    if (edit->text() == graph->materialName())
        return;
    if (graph->setMaterialName(edit->text()))
        return;
    // The message box takes the focus from the field, whose editingFinished would otherwise start
    // the same rename again while the box is open.
    const QSignalBlocker blocker(edit);
    KMessageBox::information(parent, tr("Material Rename"),
                             tr("Material with specified name already exists or is only whitespace!"),
                             QMessageBox::Ok);
    edit->setText(graph->materialName());
}

void KMaterialEditWidget::pushMaterialName()
{
    if (!m_graph || !m_nameEdit)
        return;
    renameMaterial(this, m_graph, m_nameEdit);
}

void KMaterialEditWidget::saveToLibrary()
{
    if (!m_graph)
        return;
    // Applies a typed but not yet committed name before saving. If it is refused, the field falls
    // back to the old name and the material is saved under that.
    if (m_nameEdit && m_nameEdit->text() != m_graph->materialName())
        pushMaterialName();
    m_graph->saveToLibrary();
}

void KMaterialEditWidget::editMaterialAdvanced()
{
    if (!m_graph || !m_manager)
        return;
    if (IGraphEditor *editor = m_manager->showGraphWindow(QPointer<IMaterialModel>(m_graph.data())))
        editor->showEditor();
}

void KMaterialEditWidget::toggleMultiMaterial(bool checked)
{
    if (!m_graph)
        return;
    m_graph->createChangeCommand(false, NodeId());
    m_graph->setMultiMaterial(checked);
    m_multiMaterialEdit->setVisible(checked);
    // Brings the button in line if the slot was not called by a click. setChecked does not emit
    // clicked, so this does not call the slot again.
    m_multiMaterialButton->setChecked(checked);
}

} // namespace vyrMaterialGraph
