// Node visitors that collect parts and their materials.
#pragma once

#include <map>
#include <vector>

#include "kscene/scene/commands/kmaterialcommands.h"
#include "kscene/scene/nodes/knode.h"

namespace vyrMaterialGraph {
class IMaterialManager;
}

namespace GenericVisitors {

// The assignments of the parts and groups below, locked and deleted ones aside.
class NodeMaterialVisitor : public KNodeVisitor {
public:
    explicit NodeMaterialVisitor(std::vector<NodeMaterial> &out) : m_out(out) {}
    bool visitPart(KNode *node) override;
    bool visitGroup(KNode *node) override;

private:
    std::vector<NodeMaterial> &m_out;
};

// Pairs each live part that has a material with a new copy of it.
class BuildNodeUnlinkMaterialVisitor : public KNodeVisitor {
public:
    enum Mode {
        // Every part gets a copy of its own.
        Fresh,
        // Parts with the same material share one copy.
        Shared,
    };

    // Without a material manager every copy fails (-1).
    BuildNodeUnlinkMaterialVisitor(vyrMaterialGraph::IMaterialManager *materials, Mode mode)
        : m_materials(materials), m_mode(mode)
    {
    }
    bool visitPart(KNode *node) override;
    const std::vector<NodeMaterial> &assignments() const { return m_out; }

private:
    vyr::MaterialId copyOf(vyr::MaterialId material);

    vyrMaterialGraph::IMaterialManager *m_materials;
    Mode m_mode;
    std::vector<NodeMaterial> m_out;
    std::map<int32_t, vyr::MaterialId> m_copies;
};

class CollectMaterialVisitor : public KNodeVisitor {
public:
    explicit CollectMaterialVisitor(std::vector<int32_t> &out) : m_out(out) {}
    bool visitPart(KNode *node) override;
    // Inactive sets are entered: their parts still use their materials.
    bool visitModelSet(KNode *node) override;

private:
    std::vector<int32_t> &m_out;
};

class CollectPartNodeVisitor : public KNodeVisitor {
public:
    explicit CollectPartNodeVisitor(std::vector<KNode *> &out) : m_out(out) {}
    bool visitPart(KNode *node) override;
    // Inactive sets are entered: their parts are still parts of the scene.
    bool visitModelSet(KNode *node) override;

private:
    std::vector<KNode *> &m_out;
};

} // namespace GenericVisitors
