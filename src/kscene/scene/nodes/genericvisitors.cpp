/*
 * Gathers parts, groups and their materials from a node tree into flat lists. A walk hands nodes
 * to the visit methods, which skip deleted ones and append an entry for the rest; the returned
 * bool says whether to go on below the node. Two visitors write to a caller's vector, which must
 * outlive them.
 */
#include "kscene/scene/nodes/genericvisitors.h"

namespace GenericVisitors {

namespace {

// Inactive model sets count as deleted for the base rule; these walks see
// every set that is not soft-deleted, so their parts still count as used.
bool enterModelSet(KNode *node) { return !node->KNode::isDeleted(); }

} // namespace

bool NodeMaterialVisitor::visitPart(KNode *node)
{
    if (!node->isDeleted() && !node->isLocked())
        m_out.push_back({node->objectId(), node->materialId()});
    return false;
}

bool NodeMaterialVisitor::visitGroup(KNode *node)
{
    // A locked group ends the walk here, so unlocked parts below it are left out too.
    if (node->isDeleted() || node->isLocked())
        return false;
    m_out.push_back({node->objectId(), node->materialId()});
    return true;
}

bool BuildNodeUnlinkMaterialVisitor::visitPart(KNode *node)
{
    const vyr::MaterialId material = node->materialId();
    if (!node->isDeleted() && material.isValid())
        m_out.push_back({node->objectId(), copyOf(material)});
    return false;
}

vyr::MaterialId BuildNodeUnlinkMaterialVisitor::copyOf(vyr::MaterialId material)
{
    // With materials 7, 7, 9, Shared makes two copies and Fresh three.
    if (m_mode == Shared) {
        const auto known = m_copies.find(material.value);
        if (known != m_copies.end())
            return known->second;
    }
    const vyr::MaterialId copy = copySceneMaterial(m_materials, material);
    // A failed copy is remembered as well, so Shared does not try that material again.
    m_copies[material.value] = copy;
    return copy;
}

bool CollectMaterialVisitor::visitPart(KNode *node)
{
    const vyr::MaterialId material = node->materialId();
    if (!node->isDeleted() && material.isValid())
        m_out.push_back(material.value);
    return false;
}

bool CollectMaterialVisitor::visitModelSet(KNode *node) { return enterModelSet(node); }

bool CollectPartNodeVisitor::visitPart(KNode *node)
{
    if (!node->isDeleted())
        m_out.push_back(node);
    return false;
}

bool CollectPartNodeVisitor::visitModelSet(KNode *node) { return enterModelSet(node); }

} // namespace GenericVisitors
