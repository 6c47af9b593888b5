// A level of the scene hierarchy: an engine group that holds groups, parts,
// cameras and animations. Its state lives in the engine group's flag word.
#pragma once

#include <vector>

#include "kscene/scene/nodes/knode.h"

struct vyrGroup;
struct KRoundedEdgeRange;

// Engine group flag bits used by the scene document.
enum : uint32_t {
    KGF_NO_COLLAPSE = 0x1,
    KGF_MARK = 0x2,
    KGF_ALWAYS_ACTIVE = 0x100,
    KGF_ADDED = 0x200,
    KGF_DELETED = 0x800,
    KGF_LOCKED = 0x1000,
    KGF_HIDDEN = 0x4000,
    KGF_PART_GROUP = 0x10000,
    KGF_MODEL_SET = 0x20000,
    KGF_INACTIVE = 0x80000,
    KGF_FLAG_400000 = 0x400000,
    KGF_ACTIVE = 0x800000,
    KGF_KEEP_SUB_PART_VISIBILITY = 0x1000000,
};

class KGroupNode : public KNode {
public:
    KGroupNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KNode *parent);

    void accept(KNodeVisitor &visitor) override;
    int type() override;
    void setName(const QString &name) override;
    bool hide(bool recursive, bool force) override;
    bool unhide(bool recursive, bool force) override;
    bool setDeleted(bool deleted, bool recursive) override;
    void setLocked(bool locked, bool recursive) override;
    bool isLocked() const override;
    void setMarked(bool marked) override;
    bool isMarked() const override;
    bool isGroup() const override { return true; }
    KGroupNode *asGroup() override { return this; }
    bool hasPrimitives() const override;
    bool extendBounds(double min[3], double max[3], SkipPredicate skip) override;
    bool bounds(double min[3], double max[3]) override;
    KNode *clone(KNode *newParent, bool flag) override;
    std::vector<vyrGroup_item *> chunks(int type) override;
    int renderLayer() override;
    int engineObjectId() const override { return -1; }
    vyr::MaterialId materialId() const override;

    // The engine group behind the node; null when the item is no group.
    vyrGroup *engineGroup() const;
    // The engine group of a group node; null for any other node or none.
    static vyrGroup *engineGroupOf(KNode *node);
    uint32_t groupFlags() const;
    void setGroupFlags(uint32_t bits);
    void clearGroupFlags(uint32_t bits);
    void setNoCollapse(bool on);

    bool containsLockedPart() const;
    bool sameNameAndTransforms(const KNode *other) const;
    KGroupNode *findCounterpart(KNode *other);
    KGroupNode *cloneEmpty(KNode *newParent);
    KGroupNode *addGroup(const QString &name);
    void roundedEdgeRange(KRoundedEdgeRange &out) const;

private:
    // The node of a copy already in newParent's group, named as this one.
    KGroupNode *adoptCopy(vyrGroup_item *copy, KNode *newParent);
};

// Multi-materials (material flag 0x800) of the parts below a set of nodes.
std::vector<vyr::MaterialId> collectMultiMaterials(const std::vector<KNode *> &nodes, bool includeHidden);
bool containsMultiMaterial(const std::vector<KNode *> &nodes, bool includeHidden);
int countGroups(const std::vector<KNode *> &nodes);
