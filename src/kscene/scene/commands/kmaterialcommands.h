// Undoable edits that give parts their own copies of shared materials.
// Both commands keep node ids and resolve them at every undo and redo;
// undo re-assigns the previous materials and leaves the copies in the scene.
#pragma once

#include <vector>

#include "rtapi/values/vyrids.h"
#include "vyrcore/kundocommand.h"

class KNode;
class vyrScene_manager;
namespace vyrMaterialGraph {
class IMaterialManager;
}

// One material assignment of a node.
struct NodeMaterial {
    vyr::ObjectId nodeId;
    vyr::MaterialId materialId;
};

// Copies of the materials of the parts below the nodes: one per part
// (individually) or one per material within each given node. The copies
// are made by the first redo that finds work.
class KNodeUnlinkMaterialCommand : public KUndoCommand {
public:
    KNodeUnlinkMaterialCommand(const std::vector<KNode *> &nodes, bool individually);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

private:
    std::vector<NodeMaterial> m_previous;
    std::vector<NodeMaterial> m_unlink;
    std::vector<vyr::ObjectId> m_nodeIds;
    vyrScene_manager *m_sceneManager = nullptr;
    bool m_individually = false;
};

// Copies exactly the materials the nodes share with the rest of the scene
// (made at construction) and assigns them to the nodes' parts, locked or not.
class KMakeMaterialsUniqueCommand : public KUndoCommand {
public:
    explicit KMakeMaterialsUniqueCommand(const std::vector<KNode *> &nodes);

    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

private:
    std::vector<NodeMaterial> m_before;
    std::vector<NodeMaterial> m_after;
    vyrScene_manager *m_sceneManager = nullptr;
};

// A new copy of the material under a unique copy name, as the scene
// document makes them (copy flags 32); -1 without a material manager or
// when the copy fails.
vyr::MaterialId copySceneMaterial(vyrMaterialGraph::IMaterialManager *materials, vyr::MaterialId material);

// The live parts below the nodes, sorted by address, without duplicates.
std::vector<KNode *> collectPartNodes(const std::vector<KNode *> &nodes);
// The materials of the live parts below the nodes, ascending, without duplicates.
std::vector<int32_t> collectMaterialIds(const std::vector<KNode *> &nodes);
