/*
 * Mirrors a material graph as a tree of standard items that carry ids, not node pointers.
 * makeRow() builds a branch by following input edges, so a node that feeds several inputs has a
 * row under each of them. The constructor and the signals for created nodes and for created or
 * deleted edges rebuild the whole tree, while a deleted node or a changed edge is found by its id
 * and patched in place. Drops go to the graph through a drop handler; this model inserts no rows
 * for them itself.
 */
#include "kscene/materialgraph/ui/editor/tree/kgraphmodeladapter.h"

#include <algorithm>

#include <QtCore/QMimeData>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/drop/kgraphdrophandler.h"
#include "vyrcore/kmimetypes.h"

namespace vyrMaterialGraph {

namespace {

// A graph may feed a node into itself only through a fault elsewhere; the
// tree stops there instead of recursing without end.
constexpr int kMaxDepth = 256;

// A node captioned "Bitmap" that feeds the input "Color" reads "Bitmap (Color)", and just "Bitmap"
// at the top level. An empty caption falls back to the type's label, and an edge without a
// parameter object to its parameter name.
QString rowText(KShaderNode *node, const KShaderEdge *edge)
{
    QString text = node->caption();
    if (text.isEmpty() && node->type())
        text = node->type()->label();
    if (edge) {
        const QString input = edge->parameter() ? edge->parameter()->label() : edge->parameterName();
        text += QStringLiteral(" (") + input + QLatin1Char(')');
    }
    return text;
}

// Depth first, each item before its children.
QStandardItem *findEdgeItem(QStandardItem *parent, EdgeId id)
{
    for (int r = 0; r < parent->rowCount(); ++r) {
        QStandardItem *child = parent->child(r);
        if (!child)
            continue;
        const QVariant v = child->data(KGraphModelAdapter::EdgeIdRole);
        if (v.canConvert<EdgeId>() && v.value<EdgeId>() == id)
            return child;
        if (QStandardItem *found = findEdgeItem(child, id))
            return found;
    }
    return nullptr;
}

void setEnabledBelow(QStandardItem *item, bool on)
{
    item->setEnabled(on);
    for (int r = 0; r < item->rowCount(); ++r)
        if (QStandardItem *child = item->child(r))
            setEnabledBelow(child, on);
}

} // namespace

KGraphModelAdapter::KGraphModelAdapter(const QPointer<IMaterialModel> &graph, QObject *parent)
    : QStandardItemModel(parent), m_graph(graph)
{
    // Filled before the signals are connected, so a listener cannot catch this first
    // modelRebuilt() and has to read the model after construction.
    rebuild();
    if (IMaterialModel *g = m_graph.data()) {
        connect(g, &IMaterialModel::nodeCreated, this, &KGraphModelAdapter::nodeCreated);
        connect(g, &IMaterialModel::nodeDeleted, this, &KGraphModelAdapter::nodeDeleted);
        connect(g, &IMaterialModel::edgeCreated, this, &KGraphModelAdapter::edgeCreated);
        connect(g, &IMaterialModel::edgeDeleted, this, &KGraphModelAdapter::edgeDeleted);
        connect(g, &IMaterialModel::edgeChanged, this, &KGraphModelAdapter::edgeChanged);
    }
}

// Cast anew on each call: the guarded pointer turns null when the graph is destroyed, and callers
// then find no graph instead of a dangling one.
KShaderGraph *KGraphModelAdapter::graph() const { return qobject_cast<KShaderGraph *>(m_graph.data()); }

NodeId KGraphModelAdapter::nodeIdAt(const QModelIndex &index) const
{
    const QStandardItem *item = itemFromIndex(index);
    if (!item)
        return NodeId();
    const QVariant v = item->data(NodeIdRole);
    return v.canConvert<NodeId>() ? v.value<NodeId>() : NodeId();
}

// Makes the row of a node and, recursively, of everything feeding it. The caller owns the returned
// item until it is appended to a parent or the model.
QStandardItem *KGraphModelAdapter::makeRow(KShaderNode *node, const KShaderEdge *edge, bool parentEnabled,
                                           int depth) const
{
    auto *item = new QStandardItem(QIcon(node->icon()), rowText(node, edge));
    item->setData(QVariant::fromValue(node->id()), NodeIdRole);
    if (edge) {
        item->setData(QVariant::fromValue(edge->id()), EdgeIdRole);
        // A row is enabled only if its edge and all rows above it are. One disabled edge therefore
        // greys the whole branch below it, even where the deeper edges are enabled.
        item->setEnabled(parentEnabled && edge->isEnabled());
    } else {
        // Top rows have no edge; the empty value does not convert to an edge id, so findEdgeItem()
        // passes over them.
        item->setData(QVariant(), EdgeIdRole);
    }
    item->setEditable(false);
    item->setDragEnabled(true);
    // Top rows have depth 0. A row at depth 256 is still made, but gets no children.
    if (depth >= kMaxDepth)
        return item;
    for (KShaderEdge *in : node->inputEdgeList()) {
        // Edges and nodes marked as deleted can still be in the list; they get no row.
        if (!in || in->isDeleted() || !in->source() || in->source()->isDeleted())
            continue;
        item->appendRow(makeRow(in->source(), in, item->isEnabled(), depth + 1));
    }
    return item;
}

void KGraphModelAdapter::rebuild()
{
    // The rows are made first, so the model shows one reset and one insert.
    QList<QStandardItem *> rows;
    if (KShaderGraph *g = graph()) {
        QList<NodeId> ids = g->nodeIds();
        // Sorting by id keeps the top rows in the same order from one rebuild to the next,
        // whatever order the graph lists its nodes in.
        std::sort(ids.begin(), ids.end());
        for (NodeId id : ids) {
            KShaderNode *node = g->findNode(id);
            if (node && node->hasNoOutputEdges())
                rows.append(makeRow(node, nullptr, true, 0));
        }
    }
    // Deletes all old items, so item pointers and indexes taken earlier are invalid from here on.
    clear();
    // clear() also replaces the root item, so its flags must be set again each time. Drop-enabled,
    // it lets the empty area of a view take materials.
    invisibleRootItem()->setFlags(Qt::ItemIsDropEnabled);
    if (!rows.isEmpty())
        invisibleRootItem()->appendRows(rows);
    // Listeners that kept a selection or expanded rows have to find them again by node id.
    emit modelRebuilt();
}

void KGraphModelAdapter::nodeCreated(NodeId) { rebuild(); }
void KGraphModelAdapter::edgeCreated(EdgeId) { rebuild(); }
void KGraphModelAdapter::edgeDeleted(EdgeId) { rebuild(); }

bool KGraphModelAdapter::removeRowsOf(QStandardItem *parent, NodeId id)
{
    bool removed = false;
    // Goes from the last row up, because removing a row shifts the ones after it. With rows 0 to
    // 2, removing row 1 moves row 2 into its place, and that one has been visited already.
    for (int r = parent->rowCount() - 1; r >= 0; --r) {
        QStandardItem *child = parent->child(r);
        if (!child)
            continue;
        const QVariant v = child->data(NodeIdRole);
        if (v.canConvert<NodeId>() && v.value<NodeId>() == id) {
            // The row's children go with it, so there is no descent into a removed row.
            parent->removeRow(r);
            removed = true;
        } else {
            // The recursive call stands first on purpose: with removed in front, || would skip the
            // remaining branches after the first hit.
            removed = removeRowsOf(child, id) || removed;
        }
    }
    return removed;
}

void KGraphModelAdapter::nodeDeleted(NodeId nodeId)
{
    if (nodeId.isValid())
        removeRowsOf(invisibleRootItem(), nodeId);
}

void KGraphModelAdapter::edgeChanged(EdgeId edgeId)
{
    QStandardItem *item = findEdgeItem(invisibleRootItem(), edgeId);
    KShaderGraph *g = graph();
    if (!item || !g)
        return;
    KShaderEdge *edge = g->edge(edgeId);
    if (!edge)
        return;
    bool wanted = edge->isEnabled();
    // Applies the rule of makeRow() from below: an enabled edge under a greyed row still gives a
    // greyed row. parent() is null for a top row, which ends the walk.
    for (QStandardItem *up = item->parent(); up; up = up->parent())
        wanted = wanted && up->isEnabled();
    if (item->isEnabled() != wanted)
        setEnabledBelow(item, wanted);
}

// One known material format is enough. Action and position are ignored, so any spot in the tree
// answers alike.
bool KGraphModelAdapter::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    if (!data)
        return false;
    for (const char *format : {KMimeTypes::INPROJECT_MATERIAL, KMimeTypes::MATERIAL,
                               KMimeTypes::MULTI_INPROJECT_MATERIAL, KMimeTypes::MULTI_MATERIAL})
        if (data->hasFormat(QLatin1String(format)))
            return true;
    return false;
}

bool KGraphModelAdapter::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                      const QModelIndex &parent)
{
    KShaderGraph *g = graph();
    if (!g || !canDropMimeData(data, action, row, column, parent))
        return false;
    // Done before the handler runs, since it is told to add the drop as sub-materials.
    if (!g->isMultiMaterial())
        g->setMultiMaterial(true);
    KGraphDropHandler handler(g);
    handler.setAddAsSubMaterial(true);
    // The base class is not called, so the new rows appear only through the graph's signals. The
    // result is the handler's own.
    return handler.drop(data, action);
}

Qt::DropActions KGraphModelAdapter::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

} // namespace vyrMaterialGraph
