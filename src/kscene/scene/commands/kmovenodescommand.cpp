/*
 * Moves nodes under a new parent and back again through the scene manager's moveNodes. The
 * constructor turns all pointers into ids and records for each node its parent and the sibling
 * before it; redo and undo look the ids up again. What gets recorded may be a collapsed group
 * around the node, since the move takes that along.
 */
#include "kscene/scene/commands/kmovenodescommand.h"

#include <algorithm>

#include "kscene/scene/nodes/knode.h"
#include "kscene/scene/commands/kscenecommandids.h"
#include "kscene/scene/document/vyrscenemanager.h"

namespace {

int32_t idOf(const KNode *node) { return node ? node->objectId().value : -1; }

bool isRoot(const KNode *node) { return node && !node->parent(); }

// The node that the scene manager's move takes along for this one: the
// outermost collapsed group of which it is the only child.
KNode *movedNodeFor(KNode *node)
{
    // Climbs while the parent is hidden from the tree, has this one child and is no model set. For
    // a part P alone in a hidden group G that sits in a visible group, G is returned.
    while (KNode *parent = node->parent()) {
        if (parent->shownInTree() || parent->children().size() != 1 || parent->isModelSet())
            break;
        node = parent;
    }
    return node;
}

} // namespace

KMoveNodesCommand::KMoveNodesCommand(const std::vector<KNode *> &nodes, KNode *parent, KNode *after)
    : KUndoCommand(sceneCommandId(KSceneCommand::MoveNodes), sceneCommandText(KSceneCommand::MoveNodes, "Move Nodes")),
      m_sceneManager(sceneManagerOf(nodes)), m_parentId(idOf(parent)), m_parentIsRoot(isRoot(parent)),
      m_afterId(idOf(after))
{
    for (KNode *node : nodes) {
        if (!node)
            continue;
        m_origins.push_back(originOf(node));
        m_nodeIds.push_back(idOf(node));
    }
}

KMoveNodesCommand::NodeOrigin KMoveNodesCommand::originOf(KNode *node)
{
    KNode *moved = movedNodeFor(node);
    NodeOrigin origin;
    origin.movedId = idOf(moved);
    if (KNode *parent = moved->parent()) {
        origin.parentId = idOf(parent);
        origin.parentIsRoot = isRoot(parent);
        const auto &siblings = parent->children();
        const auto it = std::find(siblings.begin(), siblings.end(), moved);
        // Among children A, B, C, moving B records A. A itself has no predecessor and keeps -1.
        if (it != siblings.end() && it != siblings.begin())
            origin.previousId = idOf(*(it - 1));
    }
    return origin;
}

KNode *KMoveNodesCommand::parentNode(int32_t id, bool root) const
{
    // Callers check m_sceneManager first. The root is fetched directly because it cannot be found
    // by id.
    return root ? m_sceneManager->root() : m_sceneManager->nodeForId(vyr::ObjectId(id));
}

bool KMoveNodesCommand::redo()
{
    if (!m_sceneManager)
        return false;
    KNode *parent = parentNode(m_parentId, m_parentIsRoot);
    if (!parent)
        return false;
    KNode *after = m_sceneManager->nodeForId(vyr::ObjectId(m_afterId));
    std::vector<KNode *> nodes;
    // Nodes that are gone drop out; the others keep the order in which they were given.
    for (int32_t id : m_nodeIds)
        if (KNode *node = m_sceneManager->nodeForId(vyr::ObjectId(id)))
            nodes.push_back(node);
    m_sceneManager->moveNodes(nodes, parent, after);
    return true;
}

bool KMoveNodesCommand::undo()
{
    if (!m_sceneManager)
        return false;
    // Record by record in list order: a node whose previous sibling moved
    // too finds that sibling back in place first.
    for (const NodeOrigin &origin : m_origins) {
        KNode *moved = m_sceneManager->nodeForId(vyr::ObjectId(origin.movedId));
        KNode *parent = parentNode(origin.parentId, origin.parentIsRoot);
        // A record whose node or old parent is gone is passed over, so the remaining nodes still
        // return.
        if (!moved || !parent)
            continue;
        m_sceneManager->moveNodes({moved}, parent, m_sceneManager->nodeForId(vyr::ObjectId(origin.previousId)));
    }
    return true;
}
