/*
 * Gives parts their own material copies and puts the old materials back on undo. Both commands
 * boil down to lists of node and material id pairs, which one shared function resolves against the
 * scene manager and assigns. The unlink command records the old materials at construction and
 * fills its list of copies during redo. The isolate command does all its work in the constructor:
 * it compares the materials used inside and outside the selection, copies the overlap and stores
 * matching before and after lists, so that its redo and undo just replay them.
 */
#include "kscene/scene/commands/kmaterialcommands.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/scene/nodes/genericvisitors.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/commands/kscenecommandids.h"
#include "kscene/scene/document/vyrscenemanager.h"

namespace {

constexpr uint32_t kCopyFlags = 32;

// Says whether a locked part keeps its present material. Each command passes the same value for
// redo and undo, so with Skip a part that gets locked after the redo also keeps its copy through
// the undo.
enum class LockedParts { Skip, Assign };

// True when at least one part took its material.
bool apply(vyrScene_manager *manager, const std::vector<NodeMaterial> &records, LockedParts locked)
{
    if (!manager)
        return false;
    bool applied = false;
    for (const NodeMaterial &record : records) {
        KNode *node = manager->nodeForId(record.nodeId);
        if (!node || !node->isPart() || (locked == LockedParts::Skip && node->isLocked()))
            continue;
        // The call stands left of the || on purpose: with the operands swapped, the first success
        // would short-circuit and the remaining parts would never be assigned.
        applied = node->asPart()->setMaterial(record.materialId) || applied;
    }
    // Emitted once after the whole batch, even when no record could be applied.
    emit manager->refreshMaterials();
    return applied;
}

// Orders ids as unsigned, so -1 counts as 4294967295 and sorts last: 5, -1, 3 becomes 3, 5, -1.
// Sorting and intersecting must both use this order, since std::set_intersection requires its
// inputs sorted by the comparison it is given.
bool lessUnsigned(int32_t a, int32_t b) { return uint32_t(a) < uint32_t(b); }

// Records (part, old) and (part, copy) for the parts whose material has a copy.
class MaterialCloneVisitor : public KNodeVisitor {
public:
    MaterialCloneVisitor(std::map<int32_t, vyr::MaterialId> copies, std::vector<NodeMaterial> *before,
                         std::vector<NodeMaterial> *after)
        : m_copies(std::move(copies)), m_before(before), m_after(after)
    {
    }

    bool visitPart(KNode *node) override
    {
        const vyr::MaterialId old = node->materialId();
        const auto copy = m_copies.find(old.value);
        // A part whose material has no copy gets no record, so neither redo nor undo touches it.
        // Both lists grow together, which keeps entry i of each on the same part.
        if (copy != m_copies.end()) {
            m_before->push_back({node->objectId(), old});
            m_after->push_back({node->objectId(), copy->second});
        }
        return false;
    }

private:
    std::map<int32_t, vyr::MaterialId> m_copies;
    std::vector<NodeMaterial> *m_before;
    std::vector<NodeMaterial> *m_after;
};

} // namespace

vyr::MaterialId copySceneMaterial(vyrMaterialGraph::IMaterialManager *materials, vyr::MaterialId material)
{
    return materials ? materials->copyMaterialDefault(material, kCopyFlags) : vyr::MaterialId();
}

std::vector<KNode *> collectPartNodes(const std::vector<KNode *> &nodes)
{
    std::vector<KNode *> parts;
    GenericVisitors::CollectPartNodeVisitor visitor(parts);
    for (KNode *node : nodes)
        if (node)
            node->accept(visitor);
    // std::unique drops neighbouring duplicates only, hence the sort. The address order is also
    // what the set difference in KMakeMaterialsUniqueCommand relies on.
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    return parts;
}

std::vector<int32_t> collectMaterialIds(const std::vector<KNode *> &nodes)
{
    std::vector<int32_t> ids;
    GenericVisitors::CollectMaterialVisitor visitor(ids);
    for (KNode *node : nodes)
        if (node)
            node->accept(visitor);
    std::sort(ids.begin(), ids.end(), lessUnsigned);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

KNodeUnlinkMaterialCommand::KNodeUnlinkMaterialCommand(const std::vector<KNode *> &nodes, bool individually)
    : KUndoCommand(sceneCommandId(KSceneCommand::UnlinkMaterial),
                   sceneCommandText(KSceneCommand::UnlinkMaterial, "Unlink Material")),
      m_sceneManager(sceneManagerOf(nodes)), m_individually(individually)
{
    GenericVisitors::NodeMaterialVisitor visitor(m_previous);
    for (KNode *node : nodes) {
        if (!node)
            continue;
        node->accept(visitor);
        m_nodeIds.push_back(node->objectId());
    }
}

bool KNodeUnlinkMaterialCommand::redo()
{
    if (!m_sceneManager)
        return false;
    // Copies are made while the list is still empty; later redos assign the same copies again
    // instead of adding new ones to the scene.
    if (m_unlink.empty()) {
        using Visitor = GenericVisitors::BuildNodeUnlinkMaterialVisitor;
        vyrMaterialGraph::IMaterialManager *materials = m_sceneManager->materialManager();
        Visitor fresh(materials, Visitor::Fresh);
        for (vyr::ObjectId id : m_nodeIds) {
            KNode *node = m_sceneManager->nodeForId(id);
            if (!node)
                continue;
            if (m_individually) {
                node->accept(fresh);
                continue;
            }
            // A new visitor for each given node keeps sharing within that node: two given nodes
            // that use the same material end up with one copy each.
            Visitor shared(materials, Visitor::Shared);
            node->accept(shared);
            m_unlink.insert(m_unlink.end(), shared.assignments().begin(), shared.assignments().end());
        }
        if (m_individually)
            m_unlink = fresh.assignments();
    }
    return apply(m_sceneManager, m_unlink, LockedParts::Skip);
}

bool KNodeUnlinkMaterialCommand::undo() { return apply(m_sceneManager, m_previous, LockedParts::Skip); }

KMakeMaterialsUniqueCommand::KMakeMaterialsUniqueCommand(const std::vector<KNode *> &nodes)
    : KUndoCommand(sceneCommandId(KSceneCommand::MakeMaterialsUnique),
                   sceneCommandText(KSceneCommand::MakeMaterialsUnique, "Isolate Materials to Selection")),
      m_sceneManager(sceneManagerOf(nodes))
{
    if (!m_sceneManager || !m_sceneManager->root())
        return;
    const std::vector<KNode *> sceneParts = collectPartNodes({m_sceneManager->root()});
    const std::vector<KNode *> selectedParts = collectPartNodes(nodes);
    std::vector<KNode *> outsideParts;
    // With the selected parts all in the scene, the symmetric difference is the scene minus the
    // selection: A, B, C against B leaves A, C.
    std::set_symmetric_difference(sceneParts.begin(), sceneParts.end(), selectedParts.begin(), selectedParts.end(),
                                  std::back_inserter(outsideParts));

    const std::vector<int32_t> outsideMaterials = collectMaterialIds(outsideParts);
    const std::vector<int32_t> selectedMaterials = collectMaterialIds(selectedParts);
    std::vector<int32_t> shared;
    std::set_intersection(outsideMaterials.begin(), outsideMaterials.end(), selectedMaterials.begin(),
                          selectedMaterials.end(), std::back_inserter(shared), lessUnsigned);

    // Suppose P1 and P2 use material 5, P3 uses 7, and P1 and P3 are selected. Outside uses 5, the
    // selection 5 and 7, so 5 alone is copied. P1 gets the copy and P3 keeps 7. Selected parts
    // with the same shared material receive the same copy.
    std::map<int32_t, vyr::MaterialId> copies;
    for (int32_t material : shared)
        copies[material] = copySceneMaterial(m_sceneManager->materialManager(), vyr::MaterialId(material));

    MaterialCloneVisitor visitor(std::move(copies), &m_before, &m_after);
    for (KNode *part : selectedParts)
        part->accept(visitor);
}

bool KMakeMaterialsUniqueCommand::redo()
{
    // Empty when nothing was shared with the rest of the scene, or when the constructor had no
    // scene to compare with.
    if (m_after.empty())
        return false;
    return apply(m_sceneManager, m_after, LockedParts::Assign);
}

bool KMakeMaterialsUniqueCommand::undo() { return apply(m_sceneManager, m_before, LockedParts::Assign); }
