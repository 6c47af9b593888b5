// Undoable re-parenting of scene nodes: remembers where every moved node
// came from and has the scene manager move the nodes there and back.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrcore/kundocommand.h"

class KNode;
class vyrScene_manager;

class KMoveNodesCommand : public KUndoCommand {
public:
    // Where the node that actually moves for a given node came from; -1 for
    // none.
    struct NodeOrigin {
        int32_t movedId = -1;
        int32_t parentId = -1;
        int32_t previousId = -1;
        // The scene root has no id of its own.
        bool parentIsRoot = false;
    };

    KMoveNodesCommand(const std::vector<KNode *> &nodes, KNode *parent, KNode *after = nullptr);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

    const std::vector<NodeOrigin> &origins() const { return m_origins; }

private:
    static NodeOrigin originOf(KNode *node);
    KNode *parentNode(int32_t id, bool root) const;

    // None when the node list was empty.
    vyrScene_manager *m_sceneManager = nullptr;
    std::vector<NodeOrigin> m_origins;
    std::vector<int32_t> m_nodeIds;
    int32_t m_parentId = -1;
    bool m_parentIsRoot = false;
    int32_t m_afterId = -1;
};
