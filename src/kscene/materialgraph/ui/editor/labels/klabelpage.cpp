/*
 * Connects the label list, its five buttons and an editor for the current label with the label
 * stack of one material. User actions change the graph, the graph's signals come back through
 * pullTopologyChange(), and the list is rebuilt from there. The list's currentLabelChanged then
 * leads to showLabel(), which swaps the editor. Since showLabel() also selects the row, the two
 * call each other, and comparing with m_currentEdge ends the loop. m_currentEdge and m_currentNode
 * belong to the open editor and are reset together with it.
 */
#include "kscene/materialgraph/ui/editor/labels/klabelpage.h"

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "kscene/manipulators/handles/kmanipulatorfactory.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "kscene/manipulators/picking/kimageclickcontroller.h"
#include "kscene/materialgraph/core/editing/kgraphcopier.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/drop/kmaterialgraphimport.h"
#include "kscene/materialgraph/ui/editor/labels/klabellist.h"
#include "kscene/materialgraph/ui/editor/nodeedit/knodeeditwidget.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"
#include "vyrwidgets/view/kviewkeyhelper.h"

namespace vyrMaterialGraph {

namespace {

const QString kSettingsGroup = QStringLiteral("ui.matgraph");
const QString kSplitterKey = QStringLiteral("LabelPage.Splitter");

// The order of the rows counts: buildUi() assigns the buttons to their members by index, so a new
// row needs changes there too. Tips are only marked for translation here and translated when the
// button is made.
struct ButtonRow {
    const char *name;
    const char *icon;
    const char *tip;
};
// In grid rows 0 to 4.
constexpr ButtonRow kButtons[] = {
    {"addLabel", ":/ui/project/add_dropdown_icon", QT_TRANSLATE_NOOP("vyrMaterialGraph::KLabelPage", "Add label")},
    {"deleteLabel", ":ui/project/trash_icon", QT_TRANSLATE_NOOP("vyrMaterialGraph::KLabelPage", "Delete label")},
    {"moveLabelUp", ":/ui/project/move_up_icon",
     QT_TRANSLATE_NOOP("vyrMaterialGraph::KLabelPage", "Move label up in hierarchy")},
    {"moveLabelDown", ":/ui/project/move_down_icon",
     QT_TRANSLATE_NOOP("vyrMaterialGraph::KLabelPage", "Move label down in hierarchy")},
    {"pickLabel", ":/ui/materialgraph/pick_label_icon",
     QT_TRANSLATE_NOOP("vyrMaterialGraph::KLabelPage", "Pick Label from realtime window")},
};

} // namespace

KLabelPage::KLabelPage(KMaterialNode *root, QWidget *parent) : QWidget(parent)
{
    // The root is held by graph and id, and root() looks it up anew on each call, so the methods
    // must cope with null.
    if (root) {
        m_graph = root->graph();
        m_root = root->id();
    }
    buildUi();
    auto *manager = m_graph ? qobject_cast<KMaterialManager *>(m_graph->materialManager()) : nullptr;
    // Without the view's host there is nothing to pick in.
    if (KManipulatorFactory *view = manager ? manager->viewFactory() : nullptr) {
        m_clickController = view->createImageClickController(tr("Click to pick a label"), true);
        if (m_clickController)
            connect(m_clickController.data(), &KImageClickController::imageClicked, this,
                    &KLabelPage::imageClicked);
    }
    if (m_graph) {
        KShaderGraph *g = m_graph.data();
        connect(g, &IMaterialModel::nodeDeleted, this, &KLabelPage::nodeDeleted);
        // Any change to an edge rebuilds the whole list, as edges carry the order and the on/off
        // state.
        connect(g, &IMaterialModel::edgeChanged, this, &KLabelPage::pullTopologyChange);
        connect(g, &IMaterialModel::edgeDeleted, this, &KLabelPage::pullTopologyChange);
        connect(g, &IMaterialModel::edgeCreated, this, &KLabelPage::onEdgeCreated);
        connect(g, &KShaderGraph::nodeReplaceBegin, this, &KLabelPage::onNodeReplaceBegin);
        connect(g, &KShaderGraph::nodeReplaced, this, &KLabelPage::onNodeReplaced);
        // Goes straight to the list, which updates the affected rows without a rebuild, so
        // selection and editor stay.
        connect(g, &IMaterialModel::nodeChanged, m_list, &KLabelList::onNodeChanged);
    }
    updateButtons();
}

KLabelPage::~KLabelPage()
{
    // The controller was made by the view's factory without this page as parent, so it is switched
    // off and released here.
    if (m_clickController) {
        m_clickController->deactivate();
        m_clickController->deleteLater();
    }
    m_clickController = nullptr;
}

KMaterialNode *KLabelPage::root() const
{
    KShaderNode *node = m_graph ? m_graph->findNode(m_root) : nullptr;
    return node ? node->asMaterialNode() : nullptr;
}

void KLabelPage::buildUi()
{
    m_list = new KLabelList(root());
    m_list->setObjectName(QStringLiteral("labelList"));
    KToolButton *buttons[5] = {};
    for (int i = 0; i < 5; ++i) {
        buttons[i] = new KToolButton(0);
        buttons[i]->setObjectName(QLatin1String(kButtons[i].name));
        // The SVG lookup is tried only when no ordinary icon is found under the name.
        if (!buttons[i]->findIcons(QLatin1String(kButtons[i].icon)))
            buttons[i]->findSvgIcons(QLatin1String(kButtons[i].icon));
        buttons[i]->setToolTip(tr(kButtons[i].tip));
    }
    m_add = buttons[0];
    m_delete = buttons[1];
    m_up = buttons[2];
    m_down = buttons[3];
    m_pick = buttons[4];

    auto *top = new QWidget;
    auto *grid = new QGridLayout(top);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setVerticalSpacing(2);
    // The list spans rows 0 to 5 while the buttons end at row 4, which leaves the last row without
    // a button.
    grid->addWidget(m_list, 0, 1, 6, 1);
    for (int i = 0; i < 5; ++i)
        grid->addWidget(buttons[i], i, 0);

    m_stack = new QStackedWidget;
    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(top);
    m_splitter->addWidget(m_stack);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    const QByteArray state = KSettings(kSettingsGroup).value(kSplitterKey).toByteArray();
    // With nothing saved yet, the list part starts at its minimum height and the editor gets the
    // rest through its stretch factor.
    if (state.isNull())
        m_splitter->setSizes({top->minimumSizeHint().height(), 1});
    else
        m_splitter->restoreState(state);

    connect(m_list, &KLabelList::dataDropped, this, &KLabelPage::loadTextureFromDrop);
    connect(m_list, &KLabelList::currentLabelChanged, this, &KLabelPage::showLabel);
    connect(m_list, &KLabelList::labelDoubleClicked, this, &KLabelPage::showLabelMapDialog);
    connect(m_list, &KLabelList::labelEnabledChanged, this, &KLabelPage::setLabelEnabled);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &KLabelPage::updateButtons);
    connect(m_add, &QAbstractButton::clicked, this, qOverload<>(&KLabelPage::addLabel));
    connect(m_delete, &QAbstractButton::clicked, this, &KLabelPage::deleteLabel);
    connect(new KViewKeyHelper(m_list), &KViewKeyHelper::deletePressed, this, &KLabelPage::deleteLabel);
    connect(m_up, &QAbstractButton::clicked, this, &KLabelPage::moveUp);
    connect(m_down, &QAbstractButton::clicked, this, &KLabelPage::moveDown);
    connect(m_pick, &QAbstractButton::clicked, this, qOverload<>(&KLabelPage::pickLabel));
}

// Moving needs exactly one selected row with a neighbour on that side, deleting at least one row,
// and picking both a label and a click controller.
void KLabelPage::updateButtons()
{
    const int selected = m_list->selectedItems().size();
    m_up->setEnabled(selected == 1 && m_list->edgeAbove().isValid());
    m_down->setEnabled(selected == 1 && m_list->edgeBelow().isValid());
    m_delete->setEnabled(selected >= 1);
    m_pick->setEnabled(m_list->count() > 0 && m_clickController);
}

// The methods that add, delete, move, switch or replace labels call this before they first touch
// the graph, and after the checks that could make them give up.
void KLabelPage::beginEdit()
{
    if (m_graph)
        m_graph->createChangeCommand(false, NodeId());
}

QMenu *KLabelPage::buildAddMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(tr("Add Label (Texture)"), this, [this] { addTextureLabelFromFile(QString()); });
    menu->addAction(tr("Add Label (Video)"), this, &KLabelPage::addVideoLabel);
    menu->addAction(tr("Add Material"), this, &KLabelPage::addMaterialLabel);
    // Duplicating works on the label whose editor is open, so it is offered only while there is
    // one.
    if (m_currentEdge.isValid())
        menu->addAction(tr("Duplicate Label"), this, &KLabelPage::duplicateLabel);
    return menu;
}

void KLabelPage::addLabel()
{
    QMenu *menu = buildAddMenu();
    // popup() returns at once, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_add->mapToGlobal(QPoint(0, m_add->height())));
}

void KLabelPage::addTextureLabelFromFile(const QString &name)
{
    KMaterialNode *r = root();
    if (!r)
        return;
    QString file = name;
    if (file.isEmpty()) {
        auto *manager = qobject_cast<KMaterialManager *>(m_graph->materialManager());
        file = manager ? manager->openTextureDialog(this) : QString();
        if (file.isEmpty())
            return;
    }
    // Reached only with a root and a file name, so cancelling the dialog leaves no change command
    // behind.
    beginEdit();
    if (KShaderNode *texture = r->labelStack().addTextureFileLabel(file))
        texture->startMoveTool();
}

void KLabelPage::addVideoLabel()
{
    KMaterialNode *r = root();
    if (!r)
        return;
    ShaderNodeDescriptor descriptor(QStringLiteral("sequence_rgba"));
    descriptor.setUserData(this).setLabel();
    beginEdit();
    const NodeId video = m_graph->createNode(descriptor);
    // The video node is created first and then handed over as the texture of a new label; a failed
    // creation adds nothing.
    if (video.isValid())
        r->labelStack().addTextureLabel(video);
}

void KLabelPage::addMaterialLabel()
{
    if (KMaterialNode *r = root()) {
        beginEdit();
        // The invalid id stands for "no texture".
        r->labelStack().addTextureLabel(NodeId());
    }
}

void KLabelPage::duplicateLabel()
{
    KMaterialNode *r = root();
    KShaderNode *material = r ? r->labelStack().labelNode(m_currentEdge) : nullptr;
    if (!material)
        return;
    beginEdit();
    KGraphCopier copier(m_graph.data());
    copier.copyNode(material->id());
    // The nodes feeding the material are copied with it, so the duplicate gets its own textures,
    // and editing them leaves the first label alone.
    copier.addUpstreamNodes();
    const NodeId copy = copier.finish();
    if (copy.isValid())
        r->labelStack().addLabel(copy);
}

void KLabelPage::deleteLabel()
{
    KMaterialNode *r = root();
    if (!r)
        return;
    // The editor goes before the nodes it edits.
    clearLabelProperties();
    // Ids are collected before anything is deleted: a deleted edge leads to pullTopologyChange(),
    // which rebuilds the rows and would leave the selected item pointers dangling.
    QList<EdgeId> edges;
    for (QListWidgetItem *item : m_list->selectedItems())
        edges.append(KLabelList::itemEdge(item));
    if (edges.isEmpty())
        return;
    beginEdit();
    for (EdgeId id : edges)
        r->labelStack().deleteLabel(id, false);
    // One pass after the loop removes the nodes that no longer lead anywhere, instead of one pass
    // per label.
    m_graph->pruneUnconnectedNodes(NodeId());
    updateButtons();
}

// Trades places with the row above or below: a label at index 2 moved up gets index 1, and the
// label from there gets 2. refresh() finds the current label by edge id, so the selection follows
// it.
void KLabelPage::move(EdgeId neighbour)
{
    KMaterialNode *r = root();
    if (!r || !neighbour.isValid() || !m_currentEdge.isValid())
        return;
    beginEdit();
    r->labelStack().swapLabels(m_currentEdge, neighbour);
    // The swap changes indices without an edge signal.
    m_list->refresh();
    updateButtons();
}

void KLabelPage::moveUp() { move(m_list->edgeAbove()); }

void KLabelPage::moveDown() { move(m_list->edgeBelow()); }

void KLabelPage::setLabelEnabled(EdgeId id, bool on)
{
    if (!m_graph)
        return;
    beginEdit();
    // The row needs no update here: the edge's change comes back through the graph's signal.
    m_graph->setEdgeEnabled(id, on);
}

// Opens the editor for a label and selects its row. Rows, picking, drops and new edges all end
// here, so it has to bear being entered again from its own calls.
void KLabelPage::showLabel(EdgeId id)
{
    if (!m_list)
        return;
    if (m_needsRefresh) {
        // Reset before refresh(), which can emit currentLabelChanged and enter this method again;
        // a flag still set would start another refresh.
        m_needsRefresh = false;
        m_list->refresh();
    }
    if (!id.isValid()) {
        // Clearing the selection may call back here with an invalid id, but then nothing is
        // selected any more and it ends there.
        m_list->clearSelection();
        clearLabelProperties();
        return;
    }
    KMaterialNode *r = root();
    if (!r || id == m_currentEdge)
        return;
    KShaderNode *material = r->labelStack().labelNode(id);
    if (!material || material->id() == m_currentNode)
        return;
    // Has to come before the two ids are set, because it resets both.
    clearLabelProperties();
    m_currentEdge = id;
    m_currentNode = material->id();
    auto *editor = new KNodeEditWidget(material, r->surfaceNode());
    editor->setObjectName(QStringLiteral("labelEditor"));
    connect(editor, &KNodeEditWidget::showNode, this, &KLabelPage::showNode);
    editor->showTexturesTab();
    m_stack->addWidget(editor);
    m_stack->setCurrentWidget(editor);
    m_editor = editor;
    // Comes last: the selection signal it causes returns here with the same id and stops at the
    // comparison with m_currentEdge.
    m_list->selectLabel(id);
}

void KLabelPage::showLabelProperties(EdgeId id)
{
    showLabel(id);
    if (m_editor)
        m_editor->showPropertiesTab();
}

void KLabelPage::showLabelTexture(EdgeId id, NodeId texture)
{
    showLabel(id);
    if (m_editor && texture.isValid())
        m_editor->showTexture(texture);
}

void KLabelPage::clearLabelProperties()
{
    if (!m_editor)
        return;
    // The ids go with the editor, so the same label can be opened again afterwards.
    m_currentNode = NodeId();
    m_currentEdge = EdgeId();
    m_editor->hide();
    // Deleted later, since the call can come from a signal while the editor's own code is still
    // running.
    m_editor->deleteLater();
    m_editor = nullptr;
}

void KLabelPage::pullTopologyChange()
{
    m_needsRefresh = false;
    m_list->refresh();
    updateButtons();
}

void KLabelPage::onEdgeCreated(EdgeId id)
{
    KMaterialNode *r = root();
    // Asked before the rebuild; edges elsewhere in the graph refresh the list but open no editor.
    const bool label = r && r->labelStack().labelEdge(id);
    pullTopologyChange();
    if (label)
        QTimer::singleShot(0, this, [this, id] { showLabel(id); });
}

void KLabelPage::nodeDeleted(NodeId id)
{
    if (id == m_currentNode)
        clearLabelProperties();
}

// Noted at the start, because m_currentNode may already be reset by nodeDeleted() when the
// replacement is reported.
void KLabelPage::onNodeReplaceBegin(NodeId replaced, NodeId) { m_replacing = replaced == m_currentNode; }

void KLabelPage::onNodeReplaced(NodeId, NodeId replacement)
{
    if (m_replacing)
        if (KMaterialNode *r = root())
            showLabel(r->labelStack().labelEdgeOfNode(replacement));
    m_replacing = false;
}

void KLabelPage::showLabelMapDialog(EdgeId id)
{
    KMaterialNode *r = root();
    KShaderNode *texture = r ? r->labelStack().labelTextureNode(id) : nullptr;
    // Only a confirmed choice of file is announced; the refresh then renews the thumbnail.
    if (texture && texture->browseTextureFile()) {
        texture->notifyChanged();
        m_list->refresh();
    }
}

void KLabelPage::pickLabel()
{
    if (m_clickController)
        m_clickController->activate();
}

bool KLabelPage::pickLabel(int x, int y)
{
    KMaterialNode *r = root();
    const EdgeId id = r ? r->labelStack().pickLabel(x, y) : EdgeId();
    if (!id.isValid())
        return false;
    showLabel(id);
    return true;
}

// Tells the controller whether the click hit a label.
void KLabelPage::imageClicked(KImageClickData &data) { data.accepted = pickLabel(data.x, data.y); }

// Tries textures first, then a material, then a shader type, and the first kind that fits ends the
// search. Only materials use the target row; each texture file becomes a new label.
void KLabelPage::loadTextureFromDrop(const QMimeData *data, EdgeId target)
{
    KMaterialNode *r = root();
    if (!data || !r)
        return;
    if (KMimeTypes::isTexture(data, true)) {
        for (const QString &file : KMimeTypes::decodeTextures(data))
            addTextureLabelFromFile(file);
        return;
    }
    const qint64 material = KLabelList::droppedMaterialId(data);
    if (material >= 0) {
        // This value decodes but names nothing to import, so the drop ends here without a change.
        if (material != 0xFFFFFFFFll)
            dropMaterial(material, target);
        return;
    }
    if (data->hasFormat(QLatin1String(KMimeTypes::SHADER_TYPE))) {
        QByteArray bytes = data->data(QLatin1String(KMimeTypes::SHADER_TYPE));
        QDataStream in(&bytes, QIODevice::ReadOnly);
        QString type;
        in >> type;
        beginEdit();
        const NodeId node = m_graph->createNodeOfType(type);
        if (node.isValid())
            r->labelStack().addLabel(node);
    }
}

// Imports the material without its own labels. Dropped beside the rows it becomes a new label;
// dropped on a row it takes that label's place.
void KLabelPage::dropMaterial(qint64 materialId, EdgeId target)
{
    KMaterialNode *r = root();
    if (!r)
        return;
    beginEdit();
    KMaterialGraphImport import(int32_t(materialId), m_graph.data());
    import.setStripLabels(true);
    const NodeId imported = import.run();
    KShaderNode *node = m_graph->findNode(imported);
    if (!node)
        return;
    // Only a material that can serve as a label comes in.
    if (!node->type() || !node->type()->isLabelMaterial()) {
        // The import has already put the node into the graph, so a refused material has to be
        // taken out again.
        m_graph->deleteNode(imported);
        return;
    }
    if (import.labelsStripped()) {
        KDontShowAgainDialog notice(QStringLiteral("label_page_stripped_labels_information"), this);
        notice.setText(tr("Labels on dropped material has been automatically stripped."));
        notice.setButtons(QMessageBox::Ok);
        notice.exec();
    }
    if (!target.isValid()) {
        r->labelStack().addLabel(imported);
        return;
    }
    // The old label's texture is connected to the new material before the swap, so the label keeps
    // its picture and only its material changes.
    if (KShaderNode *texture = r->labelStack().labelTextureNode(target)) {
        const ShaderParameterPtr colour = node->colorParameter();
        if (!colour || !colour->isValid())
            return;
        m_graph->connect(texture->id(), imported, colour->name(), -1);
    }
    // The swap returns the edge that now carries the label, and the editor opens for that one.
    showLabel(r->labelStack().replaceLabel(target, imported, true));
}

void KLabelPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateButtons();
    // A refresh still pending is made up for when the page appears, and selecting the first row
    // opens its editor.
    if (m_needsRefresh) {
        m_needsRefresh = false;
        m_list->refresh();
        if (m_list->count() > 0)
            m_list->setCurrentRow(0);
    }
}

void KLabelPage::hideEvent(QHideEvent *event)
{
    // The splitter position is saved each time the page is hidden, and buildUi() reads it for the
    // next page.
    KSettings(kSettingsGroup).setValue(kSplitterKey, m_splitter->saveState());
    QWidget::hideEvent(event);
}

} // namespace vyrMaterialGraph
