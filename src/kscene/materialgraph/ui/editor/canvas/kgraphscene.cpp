/*
 * Keeps node and edge items in step with one material graph and turns the user's commands into
 * edits of that graph. setGraph() connects the graph's signals and rebuilds the items; afterwards
 * the signals add, remove or refresh single items, found by id through two tables. Commands edit
 * the graph and leave the items to those signals. The preview mode lives in the graph and the
 * clipboard in its manager, and updateActions() carries both over to the actions. New nodes are
 * arranged by autoAdjustLayout(), directly after a drop or else through a timer.
 */
#include "kgraphscene.h"

#include <utility>

#include <QtGui/QKeySequence>
#include <QtWidgets/QAction>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QGraphicsSceneContextMenuEvent>
#include <QtWidgets/QGraphicsSceneDragDropEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QGraphicsView>

#include "kscene/materialgraph/core/editing/kgraphcopier.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/types/knodecategory.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/ktypemenubuilder.h"
#include "kscene/materialgraph/ui/drop/kgraphdrophandler.h"
#include "kscene/materialgraph/ui/editor/layout/kgraphlayout.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrwidgets/basic/kaction.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"
#include "edgeitem.h"
#include "nodeitem.h"

namespace vyrMaterialGraph {

namespace {
KMaterialManager *managerOf(KShaderGraph *g)
{
    // Null for a null graph as well as for a manager of another class, so callers test just the
    // result.
    return g ? qobject_cast<KMaterialManager *>(g->materialManager()) : nullptr;
}
} // namespace

KGraphScene::KGraphScene(QObject *parent) : QGraphicsScene(parent)
{
    // With a zero interval and a single shot, three nodes created in a row restart the timer and
    // end in one layout when the event loop runs again.
    m_layoutTimer.setInterval(0);
    m_layoutTimer.setSingleShot(true);
    connect(&m_layoutTimer, &QTimer::timeout, this, [this] { autoAdjustLayout(); });
    const auto make = [this](const char *text, void (KGraphScene::*slot)()) {
        auto *a = new QAction(tr(text), this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_delete = make("Delete Selection", &KGraphScene::deleteSelection);
    m_duplicate = make("Duplicate Selection", &KGraphScene::duplicateSelection);
    m_enable = make("Enable Selection", &KGraphScene::enableSelection);
    m_disable = make("Disable Selection", &KGraphScene::disableSelection);
    m_selectAll = make("Select All", &KGraphScene::selectAll);
    m_selectAll->setShortcut(QKeySequence::SelectAll);
    m_clearSelection = new QAction(tr("Clear Selection"), this);
    connect(m_clearSelection, &QAction::triggered, this, [this] { clearSelection(); });
    m_cut = make("Cut Selection", &KGraphScene::cutSelection);
    m_cut->setShortcut(QKeySequence::Cut);
    m_copy = make("Copy Selection", &KGraphScene::copySelection);
    m_copy->setShortcut(QKeySequence::Copy);
    m_paste = make("Paste", &KGraphScene::paste);
    m_paste->setShortcut(QKeySequence::Paste);
    m_stopPreview = make("Stop Preview", &KGraphScene::stopPreview);
    m_stopPreview->setShortcut(Qt::Key_X);
    m_previewColor = make("Preview Color", &KGraphScene::previewColor);
    m_previewColor->setShortcut(Qt::Key_C);
    m_previewAlpha = make("Preview Alpha", &KGraphScene::previewAlpha);
    m_previewAlpha->setShortcut(Qt::Key_A);
    m_previewBump = make("Preview Bump", &KGraphScene::previewBump);
    m_previewBump->setShortcut(Qt::Key_B);
    m_previewGroup = new QActionGroup(this);
    // Called before the icons are asked for, since their ":/" paths need the resources registered.
    initMaterialGraphUiResources();
    m_previewColor->setIcon(KGlobalIconCache::getSvg(QStringLiteral(":/ui/materialgraph/preview_color_icon")));
    m_previewAlpha->setIcon(KGlobalIconCache::getSvg(QStringLiteral(":/ui/materialgraph/preview_alpha_icon")));
    m_previewBump->setIcon(KGlobalIconCache::getSvg(QStringLiteral(":/ui/materialgraph/preview_bump_icon")));
    // A QActionGroup is exclusive by default, so checking one mode unchecks the others. Stop
    // Preview stays outside the group, as it has no checked state.
    for (QAction *a : {m_previewColor, m_previewAlpha, m_previewBump}) {
        a->setCheckable(true);
        a->setIconVisibleInMenu(false);
        m_previewGroup->addAction(a);
    }
    const std::pair<QAction *, const char *> shortcutIds[] = {
        {m_duplicate, "mat#graph.qDuplicateSelection"},
        {m_selectAll, "mat#graph.qSelectAllSelection"},
        {m_clearSelection, "mat#graph.qClearSelection"},
        {m_cut, "gen.aCut"},
        {m_copy, "gen.aCopy"},
        {m_paste, "gen.aPaste"},
        {m_stopPreview, "mat#graph.h_StopPreview"},
        {m_previewColor, "mat#graph.e_PreviewCol"},
        {m_previewAlpha, "mat#graph.f_PreviewAlpha"},
        {m_previewBump, "mat#graph.g_PreviewBump"},
    };
    for (const auto &[action, id] : shortcutIds)
        new KAction(QLatin1String(id), action, this);
    connect(this, &QGraphicsScene::selectionChanged, this, &KGraphScene::updateActions);
    // The group starts disabled because updateActions() changes nothing until there is a graph.
    m_previewGroup->setEnabled(false);
}

KGraphScene::~KGraphScene()
{
    m_layoutTimer.stop();
    m_contextMenu.reset();
    // The graph's signals must not reach the scene while its items are being taken down.
    for (const QMetaObject::Connection &c : qAsConst(m_connections))
        disconnect(c);
    // The base destructor's clear would emit selectionChanged into this
    // half-destroyed scene: the items go while it is still whole.
    disconnect(this, &QGraphicsScene::selectionChanged, this, &KGraphScene::updateActions);
    // The tables and the half edge hold bare pointers to items that clear() deletes, so they are
    // emptied first.
    m_nodeTable.clear();
    m_edgeTable.clear();
    m_halfEdge = nullptr;
    clear();
}

QList<QAction *> KGraphScene::clipboardActions() const { return {m_cut, m_copy, m_paste}; }

QList<QAction *> KGraphScene::previewActions(bool withStop) const
{
    QList<QAction *> list{m_previewColor, m_previewAlpha, m_previewBump};
    if (withStop)
        list.append(m_stopPreview);
    return list;
}

void KGraphScene::setGraph(const QPointer<KShaderGraph> &graph)
{
    // Ends the old connections and removes the old items; otherwise the previous graph would go on
    // signalling into this scene.
    detachGraph();
    m_graph = graph;
    if (KShaderGraph *g = m_graph) {
        m_connections = {
            connect(g, &IMaterialModel::nodeCreated, this, &KGraphScene::nodeCreated),
            connect(g, &IMaterialModel::nodeDeleted, this, &KGraphScene::nodeDeleted),
            connect(g, &IMaterialModel::nodeChanged, this, &KGraphScene::nodeChanged),
            connect(g, &KShaderGraph::nodeReplaced, this, &KGraphScene::nodeReplaced),
            connect(g, &IMaterialModel::edgeCreated, this, &KGraphScene::edgeCreated),
            connect(g, &IMaterialModel::edgeDeleted, this, &KGraphScene::edgeDeleted),
            connect(g, &IMaterialModel::edgeChanged, this, &KGraphScene::edgeChanged),
            connect(g, &IMaterialModel::materialActivated, this, [this] { repaint(); }),
            connect(g, &IMaterialModel::previewModeChanged, this, [this] { repaint(); }),
        };
    }
    rebuild();
    buildContextMenu();
    // Called directly because a new graph brings its own preview mode and manager, while
    // selectionChanged comes only if something had been selected.
    updateActions();
}

void KGraphScene::detachGraph()
{
    for (const QMetaObject::Connection &c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
    m_graph.clear();
    // With m_graph cleared, rebuild() removes the old items and makes no new ones.
    rebuild();
}

void KGraphScene::rebuild()
{
    m_nodeTable.clear();
    m_edgeTable.clear();
    clearSelection();
    // Not clear(): a detach may arrive while an item's own handler (its
    // context menu, its drag) still runs, so the items go later.
    for (QGraphicsItem *item : items()) {
        // Children leave with their parent. The list is a copy and deletion is put off, so a child
        // met after its parent can still be asked for parentItem().
        if (item->parentItem())
            continue;
        removeItem(item);
        (new DelayedDelete<QGraphicsItem>(item))->deleteLater();
    }
    m_halfEdge = nullptr;
    // A layout still pending was meant for the items just removed.
    m_layoutTimer.stop();
    KShaderGraph *g = m_graph;
    if (!g)
        return;
    // Nodes come first: adding an edge item makes it compute its path at once from the node items
    // at both ends.
    for (NodeId id : g->nodeIds())
        createNodeItem(id);
    for (EdgeId id : g->edgeIds())
        createEdgeItem(id);
    m_halfEdge = new HalfEdgeItem;
    m_halfEdge->hide();
    addItem(m_halfEdge);
}

NodeItem *KGraphScene::createNodeItem(NodeId id)
{
    auto *item = new NodeItem(m_graph, id);
    m_nodeTable.insert(id, item);
    addItem(item);
    return item;
}

EdgeItem *KGraphScene::createEdgeItem(EdgeId id)
{
    auto *item = new EdgeItem(m_graph, id);
    m_edgeTable.insert(id, item);
    addItem(item);
    return item;
}

void KGraphScene::nodeCreated(NodeId nodeId)
{
    KShaderGraph *g = m_graph;
    if (!g)
        return;
    createNodeItem(nodeId);
    const KShaderNode *n = g->findNode(nodeId);
    // A node that already has a position starts no layout, and a dropped one is left to
    // dropEvent().
    if (!m_dropInProgress && n && !n->hasPosition())
        m_layoutTimer.start();
    // Only the first node of a drop is kept: if A, B and C are created, dropEvent() arranges from
    // A.
    if (m_dropInProgress && !m_firstDropNode.isValid())
        m_firstDropNode = nodeId;
    repaint();
}

void KGraphScene::nodeDeleted(NodeId nodeId)
{
    // take() empties the table entry at once, so a later signal for this id finds no item.
    // removeItem() hands the item over to this method, and the delayed delete lets a handler of
    // the item that is still running finish.
    if (NodeItem *item = m_nodeTable.take(nodeId)) {
        removeItem(item);
        (new DelayedDelete<NodeItem>(item))->deleteLater();
    }
    repaint();
}

void KGraphScene::edgeCreated(EdgeId edgeId)
{
    if (!m_graph)
        return;
    createEdgeItem(edgeId)->updatePath();
    repaint();
}

void KGraphScene::edgeDeleted(EdgeId edgeId)
{
    if (EdgeItem *item = m_edgeTable.take(edgeId)) {
        removeItem(item);
        (new DelayedDelete<EdgeItem>(item))->deleteLater();
    }
    repaint();
}

void KGraphScene::nodeChanged(NodeId nodeId)
{
    if (NodeItem *item = itemForNode(nodeId))
        item->updateGeometry();
    repaint();
}

void KGraphScene::edgeChanged(EdgeId edgeId)
{
    if (EdgeItem *item = itemForEdge(edgeId))
        item->refresh();
    repaint();
}

void KGraphScene::nodeReplaced(NodeId original, NodeId replacement)
{
    NodeItem *old = itemForNode(original);
    NodeItem *item = itemForNode(replacement);
    if (old && item) {
        // The replacement takes the original's place: with the original at (100,50), the new item
        // goes there and the old one moves to (120,70), so neither hides the other completely.
        item->setPos(old->pos());
        old->moveBy(20, 20);
    }
    repaint();
}

void KGraphScene::nodeMoved(NodeId id)
{
    KShaderGraph *g = m_graph;
    if (!g)
        return;
    // Input and output edges both end at this node, so both sides need new paths; their pens do
    // not depend on positions.
    for (EdgeId e : g->inputEdges(id) + g->outputEdges(id))
        if (EdgeItem *item = itemForEdge(e))
            item->updatePath();
}

void KGraphScene::showHalfEdge(NodeId source, const QPointF &point)
{
    if (!m_halfEdge)
        return;
    // The order matters: setSource() fixes the start that setEndPoint() draws from. Reversed, the
    // curve would still begin at the previous source.
    m_halfEdge->setSource(source);
    m_halfEdge->setEndPoint(point);
    m_halfEdge->show();
}

void KGraphScene::hideHalfEdge()
{
    if (m_halfEdge)
        m_halfEdge->hide();
}

void KGraphScene::updateSceneRect()
{
    QRectF r;
    // Passing a null rect to setSceneRect() would return the scene to its automatic rect, so
    // without nodes the present one is kept.
    bool any = false;
    for (NodeItem *item : qAsConst(m_nodeTable)) {
        const QRectF b = item->sceneBoundingRect();
        r = any ? r.united(b) : b;
        any = true;
    }
    if (any)
        setSceneRect(r);
}

QPointF KGraphScene::newNodePosition() const
{
    KShaderGraph *g = m_graph;
    if (!g)
        return {};
    NodeId id = singleSelectedNode();
    if (!id.isValid())
        id = g->rootNodeId();
    const NodeItem *item = itemForNode(id);
    if (!item)
        return {};
    // Slightly inside the left edge and below the node: a node at (100,50), 120 wide and 80 high,
    // gives (120,150). Without a selected node the root serves, and without an item the result is
    // (0,0).
    const QRectF r = item->mapRectToScene(item->boundingRect());
    return QPointF(r.left() + 20, r.top() + r.height() + 20);
}

void KGraphScene::setEditedNode(NodeId id)
{
    // Marks and unmarks in one pass, so at most one node stays marked; an id that has no item
    // clears all marks.
    for (auto it = m_nodeTable.cbegin(); it != m_nodeTable.cend(); ++it)
        it.value()->setEdited(it.key() == id);
}

NodeId KGraphScene::takeEditedNode()
{
    // Reading takes the mark away, so a second call in a row gives the invalid id.
    NodeId marked;
    for (auto it = m_nodeTable.cbegin(); it != m_nodeTable.cend(); ++it)
        if (it.value()->isEdited()) {
            marked = it.key();
            it.value()->setEdited(false);
        }
    return marked;
}

void KGraphScene::selectNode(NodeId id)
{
    // An id without an item leaves the present selection alone.
    if (NodeItem *item = itemForNode(id)) {
        clearSelection();
        item->setSelected(true);
    }
}

NodeId KGraphScene::singleSelectedNode() const
{
    // One node and one edge selected make two items and give the invalid id. The type() test is
    // what makes the cast valid.
    const QList<QGraphicsItem *> items = selectedItems();
    if (items.size() == 1 && items.first()->type() == NodeItem::Type)
        return static_cast<NodeItem *>(items.first())->id();
    return NodeId();
}

QSet<NodeId> KGraphScene::selectedNodeIds() const
{
    QSet<NodeId> ids;
    for (QGraphicsItem *item : selectedItems())
        if (item->type() == NodeItem::Type)
            ids.insert(static_cast<NodeItem *>(item)->id());
    return ids;
}

QSet<EdgeId> KGraphScene::selectedEdgeIds(bool withNodeOutputs) const
{
    // A set, since an edge can be selected itself and also be an output of a selected node. The
    // inputs of a selected node are not added.
    QSet<EdgeId> ids;
    KShaderGraph *g = m_graph;
    for (QGraphicsItem *item : selectedItems()) {
        if (item->type() == EdgeItem::Type)
            ids.insert(static_cast<EdgeItem *>(item)->id());
        else if (withNodeOutputs && g && item->type() == NodeItem::Type)
            for (EdgeId e : g->outputEdges(static_cast<NodeItem *>(item)->id()))
                ids.insert(e);
    }
    return ids;
}

void KGraphScene::updateActions()
{
    KShaderGraph *g = m_graph;
    if (!g)
        return;
    const int mode = g->previewMode();
    const int n = selectedItems().size();
    // A mode of -1 means no preview. While one runs, the group stays enabled whatever is selected,
    // so that the mode can be changed or ended; n counts edges as well as nodes.
    m_previewGroup->setEnabled(n == 1 || mode != -1);
    m_stopPreview->setEnabled(mode != -1);
    m_previewColor->setChecked(mode == 0);
    m_previewAlpha->setChecked(mode == 1);
    m_previewBump->setChecked(mode == 2);
    for (QAction *a : {m_duplicate, m_delete, m_cut, m_copy})
        a->setVisible(n >= 1);
    KMaterialManager *manager = managerOf(g);
    m_paste->setVisible(manager && manager->hasClipboardNodes());
}

void KGraphScene::deleteSelection() { deleteSelectionChecked(selectedItems()); }

void KGraphScene::deleteSelectionChecked(const QList<QGraphicsItem *> &items)
{
    KShaderGraph *g = m_graph;
    if (!g)
        return;
    QSet<NodeId> nodes;
    QSet<EdgeId> edges;
    for (QGraphicsItem *item : items) {
        if (item->type() == NodeItem::Type)
            nodes.insert(static_cast<NodeItem *>(item)->id());
        else if (item->type() == EdgeItem::Type)
            edges.insert(static_cast<EdgeItem *>(item)->id());
    }
    // Selecting all nodes, say 5 of 5, would leave the graph empty, so the material is replaced by
    // a new vyr_diffuse one. Selected edges play no part in this test.
    if (!nodes.isEmpty() && nodes.size() == g->nodeIds().size()) {
        KDontShowAgainDialog dialog(QStringLiteral("KGraphScene.deleteSelectionAll"),
                                    views().isEmpty() ? nullptr : views().first());
        dialog.setWindowTitle(tr("Delete Selection"));
        dialog.setText(tr("Warning: The Material Graph cannot be empty. Change the Material Type of the root node "
                          "in the Material Properties window."));
        dialog.setButtons(QMessageBox::Ok);
        dialog.exec();
        QPointer<KShaderGraph> guard(g);
        if (!guard)
            return;
        // Edits not yet committed become their own step first; the commit
        // right after the replacement then records the whole old graph as
        // one step.
        if (g->commitTimer().isActive())
            g->commitGraph(true);
        g->newMaterial(QStringLiteral("vyr_diffuse"));
        g->commitGraph(true);
        return;
    }
    g->deleteSelection(nodes, edges);
}

void KGraphScene::duplicateSelection()
{
    KShaderGraph *g = m_graph;
    const QSet<NodeId> ids = selectedNodeIds();
    if (!g || ids.isEmpty())
        return;
    KGraphCopier copier(g);
    copier.setKeepExternalInputs(true);
    copier.copyNodes(ids);
    copier.finish();
    clearSelection();
    // mappedId() leads from an original to its copy, whose item exists by now because
    // nodeCreated() ran during the copying. Selecting the copies is also what
    // duplicateSelectionAndGrab() relies on.
    for (NodeId id : ids)
        if (NodeItem *item = itemForNode(copier.mappedId(id)))
            item->setSelected(true);
}

void KGraphScene::buildContextMenu()
{
    // Built anew for each graph because the node types come from that graph's manager. The actions
    // belong to the scene, so they outlive the old menu.
    m_contextMenu = std::make_unique<QMenu>();
    m_contextMenu->addActions({m_duplicate, m_delete, m_enable, m_disable});
    m_contextMenu->addSeparator();
    m_contextMenu->addActions({m_cut, m_copy, m_paste});
    m_contextMenu->addSeparator();
    KShaderGraph *g = m_graph;
    KMaterialManager *manager = managerOf(g);
    if (manager && manager->shaderTypeModel()) {
        KTypeMenuBuilder builder(m_contextMenu.get());
        manager->shaderTypeModel()->accept(&builder, KNodeCategory());
    }
}

void KGraphScene::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // With fewer than two items selected, the item under the cursor goes first; an accepted event
    // means that it has dealt with the request, as EdgeItem does.
    if (selectedItems().size() < 2) {
        QGraphicsScene::contextMenuEvent(event);
        if (event->isAccepted())
            return;
    }
    QPointer<KShaderGraph> guard = m_graph;
    if (!guard || !m_contextMenu)
        return;
    // The clipboard may have changed since the last change of selection, so Paste is judged again
    // now.
    updateActions();
    // One enabled and one disabled edge show both entries. If all are enabled only Disable
    // appears, and without edges neither does.
    bool allEnabled = true, allDisabled = true;
    const QSet<EdgeId> edges = selectedEdgeIds(true);
    for (EdgeId id : edges) {
        const KShaderEdge *e = guard->edge(id);
        if (!e)
            continue;
        allEnabled = allEnabled && e->isEnabled();
        allDisabled = allDisabled && !e->isEnabled();
    }
    m_enable->setVisible(!edges.isEmpty() && !allEnabled);
    m_disable->setVisible(!edges.isEmpty() && !allDisabled);
    const QPointF at = event->scenePos();
    QAction *chosen = m_contextMenu->exec(event->screenPos());
    if (!chosen || !guard)
        return;
    // Commands such as Copy have already run through their triggered signal and carry no data; an
    // entry with a type name asks for a new node at the click.
    const QString typeName = chosen->data().toString();
    if (!typeName.isEmpty()) {
        guard->createNode(ShaderNodeDescriptor(typeName).setPosition(at));
        event->accept();
    }
}

void KGraphScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    KShaderGraph *g = m_graph;
    if (g && KGraphDropHandler(g).canDrop(event->mimeData(), event->proposedAction()))
        event->acceptProposedAction();
    else
        QGraphicsScene::dragEnterEvent(event);
}

void KGraphScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    // The dragged output's curve follows the cursor even where the drop is refused.
    if (m_halfEdge && m_halfEdge->isVisible())
        m_halfEdge->setEndPoint(event->scenePos());
    KShaderGraph *g = m_graph;
    if (g && KGraphDropHandler(g).canDrop(event->mimeData(), event->proposedAction()))
        event->acceptProposedAction();
    else
        QGraphicsScene::dragMoveEvent(event);
}

void KGraphScene::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    QPointer<KShaderGraph> g = m_graph;
    if (!g) {
        QGraphicsScene::dropEvent(event);
        return;
    }
    // While this is set, nodeCreated() records the first new node and starts no timer. That works
    // because the graph's signals arrive during handler.drop().
    m_dropInProgress = true;
    m_firstDropNode = NodeId();
    KGraphDropHandler handler(g);
    handler.setDropPosition(event->scenePos());
    if (handler.drop(event->mimeData(), event->dropAction()))
        event->accept();
    else
        QGraphicsScene::dropEvent(event);
    m_dropInProgress = false;
    // The drop may have ended the graph, so the pointer is tested again. A drop that created no
    // node moves nothing.
    if (g && m_firstDropNode.isValid())
        if (KShaderNode *n = g->findNode(m_firstDropNode))
            autoAdjustLayout(n);
}

void KGraphScene::duplicateSelectionAndGrab()
{
    duplicateSelection();
    // duplicateSelection() has left the copies selected, so a copy and not an original receives
    // the mouse events that follow.
    for (QGraphicsItem *item : selectedItems())
        if (item->type() == NodeItem::Type) {
            item->grabMouse();
            return;
        }
}

void KGraphScene::addLabelMenu(NodeId source, NodeId target, const QPoint &screenPos)
{
    KShaderGraph *g = m_graph;
    if (!g)
        return;
    const QList<ShaderParameterPtr> parameters = g->connectableParameters(source, target);
    if (parameters.isEmpty())
        return;
    QMenu menu;
    bool labelSeen = false;
    for (int i = 0; i < parameters.size(); ++i) {
        if (parameters[i]->hasFlag(ShaderParameter::LabelInput)) {
            labelSeen = true;
            continue;
        }
        // The index counts in the full list, label inputs included: with a label input at 0 and a
        // colour at 1, the colour's entry carries 1, as the lookup after the menu expects.
        menu.addAction(parameters[i]->label())->setData(i);
    }
    KShaderNode *targetNode = g->findNode(target);
    KMaterialNode *material = targetNode ? targetNode->asMaterialNode() : nullptr;
    // However many label inputs there are, they share this one entry. It carries no data, which is
    // how it is told from a parameter below.
    if (material && labelSeen)
        menu.addAction(tr("Add Label"));
    const QList<QAction *> entries = menu.actions();
    QAction *chosen = nullptr;
    // A single entry is taken without asking.
    if (entries.size() == 1)
        chosen = entries.first();
    else if (!entries.isEmpty())
        chosen = menu.exec(screenPos);
    QPointer<KShaderGraph> guard(g);
    if (!chosen || !guard)
        return;
    if (!chosen->data().isValid()) {
        if (KShaderNode *n = g->findNode(target))
            if (KMaterialNode *m = n->asMaterialNode())
                m->labelStack().addLabel(source);
        return;
    }
    const int index = chosen->data().toInt();
    if (index >= 0 && index < parameters.size())
        g->connect(source, target, parameters[index]->name(), -1);
}

void KGraphScene::setEdgesEnabled(bool on)
{
    KShaderGraph *g = m_graph;
    if (!g)
        return;
    // A selected node stands for its output edges here, just as in the context menu's choice
    // between Enable and Disable.
    for (EdgeId id : selectedEdgeIds(true))
        g->setEdgeEnabled(id, on);
}

void KGraphScene::enableSelection() { setEdgesEnabled(true); }
void KGraphScene::disableSelection() { setEdgesEnabled(false); }

void KGraphScene::selectAll()
{
    // The tables hold no half edge, so that helper curve is left out.
    for (NodeItem *item : qAsConst(m_nodeTable))
        item->setSelected(true);
    for (EdgeItem *item : qAsConst(m_edgeTable))
        item->setSelected(true);
}

void KGraphScene::copySelection()
{
    KShaderGraph *g = m_graph;
    if (KMaterialManager *manager = managerOf(g))
        manager->copyNodes(m_graph, selectedNodeIds().values());
}

void KGraphScene::cutSelection()
{
    // Copying reads the selection, so it must come before the delete that removes the selected
    // items.
    copySelection();
    deleteSelection();
}

void KGraphScene::paste()
{
    KShaderGraph *g = m_graph;
    if (KMaterialManager *manager = managerOf(g))
        manager->pasteNodes(m_graph);
}

void KGraphScene::previewNode(int mode)
{
    KShaderGraph *g = m_graph;
    if (!g)
        return;
    NodeId target = singleSelectedNode();
    // With no single node selected, a mode change applies to the node already previewed.
    if (!target.isValid())
        target = g->previewNode();
    if (!target.isValid())
        return;
    // Asking for the running mode again ends the preview: in mode 1, previewAlpha() stops it while
    // previewBump() switches to mode 2.
    if (g->previewMode() == mode) {
        g->stopPreview();
    } else {
        g->setPreview(target, IMaterialModel::PreviewMode(mode));
        emit editNode(target);
    }
    updateActions();
}

void KGraphScene::previewColor() { previewNode(0); }
void KGraphScene::previewAlpha() { previewNode(1); }
void KGraphScene::previewBump() { previewNode(2); }

void KGraphScene::stopPreview()
{
    if (KShaderGraph *g = m_graph)
        g->stopPreview();
    updateActions();
}

void KGraphScene::autoAdjustLayout() { autoAdjustLayout(nullptr); }

void KGraphScene::autoAdjustLayout(KShaderNode *node)
{
    KShaderGraph *g = m_graph;
    if (!g)
        return;
    // A node joined to nothing has no neighbours to arrange and stays where it was put.
    if (node && node->hasNoOutputEdges() && node->inputEdgeList().isEmpty())
        return;
    QList<NodeId> start;
    KShaderNode *anchor = node;
    if (node) {
        start.append(node->id());
    } else {
        // For the whole graph the walk starts at the nodes that feed nothing, since it follows the
        // edges backwards from target to source. The root serves as anchor.
        for (NodeId id : g->nodeIds())
            if (g->outputEdges(id).isEmpty())
                start.append(id);
        anchor = g->rootNode();
    }
    if (start.isEmpty() || !anchor)
        return;
    QList<NodeId> members;
    QSet<NodeId> seen;
    // Taking from the front and appending at the back visits the nodes breadth first. A node
    // feeding two members is queued twice and skipped the second time, which also ends the walk in
    // a loop of edges.
    QList<NodeId> stack = start;
    while (!stack.isEmpty()) {
        const NodeId id = stack.takeFirst();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        members.append(id);
        for (EdgeId e : g->inputEdges(id)) {
            NodeId source, target;
            if (g->edgeEndpoints(e, source, target))
                stack.append(source);
        }
    }
    LayoutGraph layoutGraph;
    for (NodeId id : members) {
        NodeItem *item = itemForNode(id);
        KShaderNode *n = g->findNode(id);
        if (!item || !n)
            continue;
        LayoutNode ln;
        ln.id = id;
        ln.rect = item->bodyRect();
        ln.inputCount = item->socketCount();
        KMaterialNode *material = n->asMaterialNode();
        // The first match decides, so the anchor gets 30 even if it is a sub-material root or a
        // material itself.
        if (n == anchor)
            ln.priority = 30;
        else if (material && material->isSubMaterialRoot())
            ln.priority = 20;
        else if (n->type() && n->type()->isMaterial())
            ln.priority = 10;
        layoutGraph.addNode(ln);
    }
    for (NodeId id : members) {
        NodeItem *item = itemForNode(id);
        if (!item)
            continue;
        // The walk above has already collected the sources of these edges, so the edges of a
        // partial layout stay within its members.
        for (EdgeId e : g->inputEdges(id)) {
            NodeId source, target;
            if (g->edgeEndpoints(e, source, target))
                layoutGraph.addEdge(source, 0, id, item->socketIndex(e));
        }
    }
    KGraphLayout layout(layoutGraph);
    layout.setMaxPerLayer(8);
    layout.setSpacing(30, 100);
    // The origin is the anchor's present place, so the layout is not tied to a fixed point of the
    // scene.
    if (NodeItem *anchorItem = itemForNode(anchor->id()))
        layout.setOrigin(anchorItem->scenePos());
    layout.run();
    // The results are read back from layoutGraph's nodes after run(). The scene rect follows last,
    // since it is measured from the items' new places.
    for (const LayoutNode &ln : layoutGraph.nodes())
        if (NodeItem *item = itemForNode(ln.id))
            item->setPos(ln.pos);
    updateSceneRect();
}

} // namespace vyrMaterialGraph
