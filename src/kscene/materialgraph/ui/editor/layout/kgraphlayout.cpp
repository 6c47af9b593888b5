/*
 * Lays out a small graph in columns that run from right to left, away from the nodes that feed
 * nothing. LayoutGraph collects nodes and accepts only edges that keep it free of cycles, which
 * the layering relies on. KGraphLayout::run then assigns nodes to layers, reorders each layer
 * against the one before it, stacks the boxes and shifts each column towards the nodes it feeds.
 * The steps share m_layers and the pos of the nodes, so each needs the results of the one before.
 * Nodes have to be added before their edges, and both before run.
 */
#include "kgraphlayout.h"

#include <algorithm>

namespace vyrMaterialGraph {

// The first node added under an id wins. The reference points into the hash, so do not keep it
// across a later addNode, which may move the entries.
LayoutNode &LayoutGraph::addNode(const LayoutNode &node)
{
    auto it = m_nodes.find(node.id);
    if (it != m_nodes.end())
        return *it;
    m_order.append(node.id);
    return *m_nodes.insert(node.id, node);
}

LayoutNode *LayoutGraph::node(NodeId id)
{
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : &*it;
}

// Depth-first walk along successors with an explicit stack. The seen set keeps a node that is
// reachable by several paths from being expanded more than once.
bool LayoutGraph::reaches(NodeId from, NodeId to) const
{
    QSet<NodeId> seen;
    QList<NodeId> stack{from};
    while (!stack.isEmpty()) {
        const NodeId n = stack.takeLast();
        if (n == to)
            return true;
        if (seen.contains(n))
            continue;
        seen.insert(n);
        for (NodeId s : m_succ.value(n))
            stack.append(s);
    }
    return false;
}

bool LayoutGraph::addEdge(NodeId source, int sourceSocket, NodeId target, int targetSocket)
{
    if (source == target)
        return false;
    const auto s = m_nodes.constFind(source);
    const auto t = m_nodes.constFind(target);
    if (s == m_nodes.constEnd() || t == m_nodes.constEnd())
        return false;
    if (sourceSocket < 0 || sourceSocket >= s->outputCount)
        return false;
    if (targetSocket < 0 || targetSocket >= t->inputCount)
        return false;
    // An edge closes a cycle exactly when its target already leads back to its source. With A to B
    // and B to C in place, C to A is refused because A reaches C.
    if (reaches(target, source))
        return false;
    // Parallel edges between the same two nodes all stay in m_edges and count for crossings, while
    // the two sets merge them into one neighbour.
    m_edges.append({source, target, sourceSocket, targetSocket});
    m_succ[source].insert(target);
    m_pred[target].insert(source);
    return true;
}

QSet<NodeId> LayoutGraph::predecessors(NodeId id) const { return m_pred.value(id); }
QSet<NodeId> LayoutGraph::successors(NodeId id) const { return m_succ.value(id); }

void KGraphLayout::setMaxPerLayer(int count)
{
    if (count > 1)
        m_maxPerLayer = count;
}

void KGraphLayout::setSpacing(double vertical, double horizontal)
{
    m_verticalGap = vertical;
    m_horizontalGap = horizontal;
}

// May be called again after the graph changes: the layers are rebuilt from nothing and each pos is
// overwritten.
void KGraphLayout::run()
{
    m_layers.clear();
    buildLayers();
    orderLayers();
    place();
    centerOnSuccessors();
}

// Fills layers greedily from the sinks. A node is ready once all its successors sit in closed
// layers; among ready nodes the one with the fewest neighbours goes first, and ties keep the order
// of adding. A chain A to B to C gives the layers C, B, A. With a limit of 8, ten unconnected
// nodes give a layer of 8 and a layer of 2.
void KGraphLayout::buildLayers()
{
    QList<NodeId> remaining = m_graph.nodeOrder();
    QSet<NodeId> placed;
    QList<NodeId> current;
    while (!remaining.isEmpty()) {
        int chosen = -1;
        int best = 0;
        for (int i = 0; i < remaining.size(); ++i) {
            const QSet<NodeId> succ = m_graph.successors(remaining[i]);
            bool ready = true;
            for (NodeId s : succ)
                if (!placed.contains(s)) {
                    ready = false;
                    break;
                }
            if (!ready)
                continue;
            const int score = m_graph.predecessors(remaining[i]).size() + succ.size();
            if (chosen < 0 || score < best) {
                chosen = i;
                best = score;
            }
        }
        if (chosen >= 0 && current.size() < m_maxPerLayer) {
            current.append(remaining.takeAt(chosen));
            continue;
        }
        // The accepted edges have no cycle, so an empty layer here cannot
        // happen; guard the loop anyway.
        if (current.isEmpty())
            current.append(remaining.takeFirst());
        // Nodes count as placed only when their layer closes. Marking them earlier would let a
        // node share a column with its own successor.
        for (NodeId n : current)
            placed.insert(n);
        m_layers.append(current);
        current.clear();
    }
    if (!current.isEmpty())
        m_layers.append(current);
}

namespace {

// Pairs of entries out of order: entries are the positions of the sources,
// in the running order of the edges.
int crossingsOf(const std::vector<int> &entries)
{
    // Equal entries count as well, since the test is "not less". Entries {0, 2, 1} give 1 for the
    // pair (2, 1), and {1, 1} also gives 1.
    int crossings = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (!(entries[i] < entries[j]))
                ++crossings;
    return crossings;
}

} // namespace

// A source is listed once per edge, walking the targets from top to bottom and each target's
// inputs by socket. Edges into layers other than `previous` are left out.
std::vector<NodeId> KGraphLayout::crossingSources(const QSet<NodeId> &layer, const QList<NodeId> &previous) const
{
    std::vector<NodeId> sources;
    for (NodeId target : previous) {
        std::vector<const LayoutEdge *> in;
        for (const LayoutEdge &e : m_graph.edges())
            if (e.target == target)
                in.push_back(&e);
        std::stable_sort(in.begin(), in.end(),
                         [](const LayoutEdge *a, const LayoutEdge *b) { return a->targetSocket < b->targetSocket; });
        for (const LayoutEdge *e : in)
            if (layer.contains(e->source))
                sources.push_back(e->source);
    }
    return sources;
}

int KGraphLayout::countCrossings(const QList<NodeId> &order, const QList<NodeId> &previous) const
{
    QHash<NodeId, int> position;
    for (int i = 0; i < order.size(); ++i)
        position.insert(order[i], i);
    const QSet<NodeId> layer(order.begin(), order.end());
    std::vector<int> entries;
    for (NodeId source : crossingSources(layer, previous))
        entries.push_back(position.value(source));
    return crossingsOf(entries);
}

void KGraphLayout::orderLayers()
{
    if (m_layers.isEmpty())
        return;
    QList<NodeId> &first = m_layers[0];
    // Ascending priority puts the highest value at the bottom of the first column; equal
    // priorities keep the order from buildLayers.
    std::stable_sort(first.begin(), first.end(), [this](NodeId a, NodeId b) {
        return m_graph.node(a)->priority < m_graph.node(b)->priority;
    });
    for (int k = 1; k < m_layers.size(); ++k) {
        // The search below tries permutations, so its cost is factorial: 8 nodes have 40320
        // orders, 10 nodes already 3628800. Keep that in mind when raising the limit.
        QList<NodeId> &layer = m_layers[k];
        if (layer.size() > m_maxPerLayer)
            continue;
        // The entries' sources do not depend on the candidate order: find
        // them once, then only their positions change per permutation.
        std::vector<NodeId> order(layer.begin(), layer.end());
        // Sorted ids let lower_bound turn an id into an index, and next_permutation needs the
        // ascending start to reach all the orders.
        std::sort(order.begin(), order.end());
        const std::vector<NodeId> sources = crossingSources(QSet<NodeId>(layer.begin(), layer.end()), m_layers[k - 1]);
        std::vector<int> slot(sources.size());
        for (size_t i = 0; i < sources.size(); ++i)
            slot[i] = int(std::lower_bound(order.begin(), order.end(), sources[i]) - order.begin());
        std::vector<int> perm(order.size());
        for (size_t i = 0; i < perm.size(); ++i)
            perm[i] = int(i);
        std::vector<int> position(order.size());
        std::vector<int> entries(sources.size());
        // Two edges from one source cross in every order: once the best
        // count is down to those, no later order can be strictly better.
        int floor = 0;
        for (size_t i = 0; i < slot.size(); ++i)
            for (size_t j = i + 1; j < slot.size(); ++j)
                floor += slot[i] == slot[j];
        std::vector<int> kept = perm;
        int best = -1;
        do {
            // perm maps a place to a node index and position is its inverse: perm {2, 0, 1} gives
            // position {1, 2, 0}.
            for (size_t i = 0; i < perm.size(); ++i)
                position[size_t(perm[i])] = int(i);
            for (size_t i = 0; i < slot.size(); ++i)
                entries[i] = position[size_t(slot[i])];
            const int c = crossingsOf(entries);
            // Only a strictly better count replaces the kept order, so among equals the first one
            // tried wins. Without edges into the previous layer that is plain id order.
            if (best < 0 || c < best) {
                best = c;
                kept = perm;
            }
        } while (best != floor && std::next_permutation(perm.begin(), perm.end()));
        layer.clear();
        for (int i : kept)
            layer.append(order[size_t(i)]);
    }
}

QRectF KGraphLayout::layerRect(const QList<NodeId> &layer) const
{
    QRectF r;
    bool any = false;
    for (NodeId id : layer) {
        const LayoutNode *n = m_graph.node(id);
        const QRectF placedRect = n->rect.translated(n->pos);
        r = any ? r.united(placedRect) : placedRect;
        any = true;
    }
    return r;
}

// Each column is centred on the height of the previous one: if that spans 0 to 100 and this one is
// 40 high, it starts at y 30. With boxes 200 wide and a gap of 50, columns start at x 0, -250 and
// -500 from the origin.
void KGraphLayout::place()
{
    double x = m_origin.x();
    double y = m_origin.y();
    QRectF previous;
    for (int k = 0; k < m_layers.size(); ++k) {
        const QList<NodeId> &layer = m_layers[k];
        double h = 0;
        for (NodeId id : layer)
            h += m_graph.node(id)->rect.height();
        h += (layer.size() - 1) * m_verticalGap;
        if (k > 0)
            y = (previous.top() + previous.bottom() - h) / 2;
        double cy = y;
        for (NodeId id : layer) {
            LayoutNode *n = m_graph.node(id);
            n->pos = QPointF(x, cy);
            cy += n->rect.height() + m_verticalGap;
        }
        previous = layerRect(layer);
        x -= previous.width() + m_horizontalGap;
    }
}

// Successors lie in lower layers, which this loop has already moved, so going upwards from layer 1
// works with their final positions. The whole column shifts by one dy, which keeps its order and
// gaps.
void KGraphLayout::centerOnSuccessors()
{
    for (int k = 1; k < m_layers.size(); ++k) {
        QSet<NodeId> successors;
        for (NodeId id : m_layers[k])
            successors.unite(m_graph.successors(id));
        // No successor at all: the empty rectangle at (0, 0), so the layer
        // centres on scene y 0.
        const QRectF s = successors.isEmpty() ? QRectF() : layerRect(successors.values());
        const QRectF l = layerRect(m_layers[k]);
        const double dy = s.center().y() - l.center().y();
        for (NodeId id : m_layers[k])
            m_graph.node(id)->pos.ry() += dy;
    }
}

} // namespace vyrMaterialGraph
