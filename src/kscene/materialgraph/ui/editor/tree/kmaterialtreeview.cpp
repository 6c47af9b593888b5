/*
 * Shows one graph's nodes in a tree and turns clicks on them into requests or edits. setGraph
 * wraps the graph in a new adapter and hands that to the base class. Double clicks and the context
 * menu map the clicked index to a node id through the adapter, so both first check that there is
 * one. Edits then go straight to the graph.
 */
#include "kscene/materialgraph/ui/editor/tree/kmaterialtreeview.h"

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/ui/editor/tree/kgraphmodeladapter.h"

namespace vyrMaterialGraph {

KMaterialTreeView::KMaterialTreeView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    setAcceptDrops(true);
    setDragEnabled(false);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setObjectName(QStringLiteral("SceneTree"));
    connect(this, &QTreeView::doubleClicked, this, &KMaterialTreeView::onDoubleClicked);
}

KMaterialTreeView::~KMaterialTreeView()
{
    // The selection model refers to the adapter.
    QTreeView::setModel(nullptr);
}

// Does nothing, so code in this class that really changes the model must name QTreeView::setModel.
void KMaterialTreeView::setModel(QAbstractItemModel *) {}

void KMaterialTreeView::setGraph(IMaterialModel *graph)
{
    // The view lets go of the old adapter before the adapter is freed; its modelRebuilt connection
    // dies with it.
    QTreeView::setModel(nullptr);
    m_adapter.reset();
    if (!graph)
        return;
    m_graph = graph;
    m_adapter = std::make_unique<KGraphModelAdapter>(m_graph);
    QTreeView::setModel(m_adapter.get());
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click asks for the node's editor, so it must not fold or unfold the branch as well.
    setExpandsOnDoubleClick(false);
    expandAll();
    connect(m_adapter.get(), &KGraphModelAdapter::modelRebuilt, this, &QTreeView::expandAll);
}

void KMaterialTreeView::onDoubleClicked(const QModelIndex &index)
{
    emit nodeDoubleClicked(m_adapter ? m_adapter->nodeIdAt(index) : NodeId());
}

void KMaterialTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !m_adapter)
        return;
    const NodeId id = m_adapter->nodeIdAt(index);
    // A graph that went shows no menu.
    QPointer<KShaderGraph> graph = qobject_cast<KShaderGraph *>(m_graph.data());
    if (!id.isValid() || !graph)
        return;
    QMenu menu(this);
    QAction *remove = menu.addAction(tr("Delete"));
    QAction *disable = menu.addAction(tr("Disable"));
    QAction *enable = menu.addAction(tr("Enable"));
    remove->setEnabled(id != graph->rootNodeId());
    QAction *chosen = menu.exec(viewport()->mapToGlobal(event->pos()));
    // The menu ran an event loop: the graph or node may have gone.
    if (!chosen || !graph || !graph->findNode(id))
        return;
    if (chosen == remove) {
        graph->deleteNode(id);
    } else if (chosen == disable || chosen == enable) {
        // Disable and Enable share this loop: the comparison gives false for the first and true
        // for the second.
        for (EdgeId edge : graph->outputEdges(id))
            graph->setEdgeEnabled(edge, chosen == enable);
    }
}

} // namespace vyrMaterialGraph
