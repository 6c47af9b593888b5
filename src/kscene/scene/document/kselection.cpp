/*
 * Keeps an ordered list of selected nodes and announces its changes through two signals:
 * selectionUpdated follows every change, while nodesSelected carries the list and is optional in
 * some calls and absent from deselectNode. Inverting climbs from the first selected node to the
 * root and sends a visitor down the tree, whose output then replaces the selection.
 */
#include "kscene/scene/document/kselection.h"

#include <QtCore/QDebug>
#include <QtWidgets/QAction>

#include <algorithm>
#include <set>

#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"

namespace {

class InvertedSelectionVisitor : public KNodeVisitor {
public:
    explicit InvertedSelectionVisitor(const std::vector<KNode *> &selected)
        : m_selected(selected.begin(), selected.end())
    {
    }

    bool visitPart(KNode *node) override
    {
        if (node->isDeleted())
            return false;
        if (isSelected(node))
            removeAncestors(node);
        else
            output.push_back(node);
        // Sub-parts are no nodes of their own in the tree.
        return false;
    }

    bool visitGroup(KNode *node) override
    {
        if (node->isDeleted())
            return false;
        if (isSelected(node)) {
            removeAncestors(node);
            // The content of a selected group counts as selected with it, so it is not entered and
            // none of it reaches the output.
            return false;
        }
        // The root has no parent and is never offered for selection, but its children are still
        // visited.
        if (node->parent())
            output.push_back(node);
        return true;
    }

    bool visitModelSet(KNode *node) override
    {
        // An inactive set counts as deleted; its content is out of view.
        if (node->isDeleted())
            return false;
        if (!isSelected(node))
            output.push_back(node);
        return true;
    }

    std::vector<KNode *> output;

private:
    bool isSelected(KNode *node) const { return m_selected.count(node) != 0; }

    // The groups above a selected node were collected before it was reached
    // (pre-order); they are only partly unselected, so they leave the output.
    void removeAncestors(KNode *node)
    {
        // With parts p1 and p2 selected in root/G/H, p1 removes H and then G. For p2, H is already
        // missing, which means everything above it has gone too, so the walk can stop.
        for (KNode *current = node->parent(); current && current->parent(); current = current->parent()) {
            auto it = std::find(output.begin(), output.end(), current);
            if (it == output.end())
                return;
            output.erase(it);
        }
    }

    std::set<KNode *> m_selected;
};

} // namespace

KSelection::KSelection() = default;

KSelection::~KSelection() = default;

void KSelection::selectNode(KNode *node, bool emitSelected)
{
    if (!node)
        return;
    // An already selected node is taken out first, so it moves to the end without appearing twice.
    m_nodes.erase(std::remove(m_nodes.begin(), m_nodes.end(), node), m_nodes.end());
    m_nodes.push_back(node);
    if (emitSelected)
        emit nodesSelected(m_nodes);
    emit selectionUpdated();
}

void KSelection::selectNodes(const std::vector<KNode *> &nodes, int flags)
{
    if (flags & Replace) {
        m_nodes = nodes;
    } else {
        m_nodes.insert(m_nodes.end(), nodes.begin(), nodes.end());
        // std::less gives a total order even for unrelated pointers, which a plain < does not
        // guarantee; unique needs equal entries side by side.
        std::sort(m_nodes.begin(), m_nodes.end(), std::less<KNode *>());
        m_nodes.erase(std::unique(m_nodes.begin(), m_nodes.end()), m_nodes.end());
    }
    if (flags & EmitSelected)
        emit nodesSelected(m_nodes);
    emit selectionUpdated();
}

void KSelection::toggleNode(KNode *node)
{
    auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (it != m_nodes.end())
        m_nodes.erase(it);
    else
        m_nodes.push_back(node);
    emit nodesSelected(m_nodes);
    emit selectionUpdated();
}

void KSelection::deselectNode(KNode *node)
{
    auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (it == m_nodes.end())
        return;
    m_nodes.erase(it);
    emit selectionUpdated();
}

void KSelection::clear(bool emit_signal)
{
    // Clearing an empty selection sends no signal, even when one was asked for.
    if (m_nodes.empty())
        return;
    m_nodes.clear();
    if (emit_signal)
        emit nodesSelected(m_nodes);
    emit selectionUpdated();
}

void KSelection::clear() { clear(true); }

bool KSelection::contains(const KNode *node) const
{
    return std::find(m_nodes.begin(), m_nodes.end(), node) != m_nodes.end();
}

bool KSelection::containsNodeOrAncestor(const KNode *node) const
{
    for (; node; node = node->parent())
        if (contains(node))
            return true;
    return false;
}

bool KSelection::hasGroupOrPart() const
{
    return std::any_of(m_nodes.begin(), m_nodes.end(), [](const KNode *n) {
        return n->kind() == KN_GROUP || n->kind() == KN_INSTANCE;
    });
}

void KSelection::beginSelecting() { ++m_selecting; }

void KSelection::endSelecting()
{
    --m_selecting;
    if (m_selecting < 0)
        qWarning("Negative selection counter.");
}

QAction *KSelection::invertSelectionAction()
{
    if (!m_invertAction) {
        // Created without a Qt parent so that the unique_ptr is its sole owner.
        m_invertAction = std::make_unique<QAction>(tr("Invert Selection"), nullptr);
        connect(m_invertAction.get(), &QAction::triggered, this,
                [this] { selectNodes(invertedSelection(), EmitSelected | Replace); });
    }
    return m_invertAction.get();
}

std::vector<KNode *> KSelection::invertedSelection() const
{
    // The tree is reached only through a selected node, so an empty selection inverts to nothing
    // rather than to the whole scene.
    if (m_nodes.empty())
        return {};
    KNode *root = m_nodes.front();
    while (root->parent())
        root = root->parent();
    InvertedSelectionVisitor visitor(m_nodes);
    root->accept(visitor);
    return visitor.output;
}
