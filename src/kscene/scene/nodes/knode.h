// One node of the scene tree that mirrors the engine's group hierarchy. Each
// node stands for one engine group item; the scene manager owns the root and
// keeps the map from item id to node.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QtCore/QString>

#include "rtapi/values/vyrids.h"
#include "vyrrender/math/vyrmath.h"

struct vyrGroup;
struct vyrGroup_item;
struct vyrBinary_chunk;
class vyrScene_manager;
class KNode;
class KGroupNode;
class KModelSetNode;
class KPartNode;
class KAnimationNode;
class KCameraNode;

// Node kinds (KNode::kind).
enum KNodeKind : int32_t {
    KN_ANIMATION = 0,
    KN_GROUP = 1,
    KN_INSTANCE = 2,
    KN_CAMERA = 3,
    KN_UNKNOWN = 7,
};

// Node type codes (KNode::type), the finer classification of the item models.
enum KNodeType : int {
    KNT_ANIMATION = 0,
    KNT_GROUP = 1,
    KNT_PART = 2,
    KNT_CAMERA = 3,
    KNT_SHADED_PART = 4,
    KNT_TOP_LEVEL_GROUP = 5,
    KNT_MODEL_SET = 6,
};

// The flag word with the bits set (on) or cleared.
constexpr uint32_t withBits(uint32_t word, uint32_t bits, bool on)
{
    return on ? (word | bits) : (word & ~bits);
}

// Each operation answers whether to descend into the node's children.
class KNodeVisitor {
public:
    virtual ~KNodeVisitor() = default;
    virtual bool visitCamera(KNode *node);
    virtual bool visitAnimation(KNode *node);
    virtual bool visitPart(KNode *node);
    virtual bool visitGroup(KNode *node);
    virtual bool visitModelSet(KNode *node);
};

class KNode {
public:
    // Accepts the subtrees to leave out of a bounds walk.
    using SkipPredicate = std::function<bool(KNode *)>;

    // Registers the node in the scene manager's map under the item's id; the
    // caller adds it to the parent's children.
    KNode(vyrScene_manager *sceneManager, vyrGroup_item *groupItem, KNode *parent);
    KNode(const KNode &) = delete;
    KNode &operator=(const KNode &) = delete;

    // ---- virtual interface (slot order)
    virtual ~KNode();
    virtual void accept(KNodeVisitor &visitor) = 0;
    virtual int type() = 0;
    virtual void setName(const QString &name) = 0;
    virtual QString name() const;
    virtual vyr::ObjectId objectId() const;
    virtual bool hide(bool recursive, bool force) = 0;
    virtual bool unhide(bool recursive, bool force) = 0;
    virtual bool setDeleted(bool deleted, bool recursive) = 0;
    virtual bool isDeleted() const;
    virtual void setLocked(bool locked, bool recursive) = 0;
    virtual bool isLocked() const = 0;
    virtual void setMarked(bool marked);
    virtual bool isMarked() const;
    virtual bool isGroup() const;
    virtual KGroupNode *asGroup();
    virtual bool isModelSet() const;
    virtual KModelSetNode *asModelSet();
    virtual KPartNode *asPart();
    virtual bool isPart() const;
    virtual void *engineData() const;
    virtual bool acceptsMaterial() const;
    virtual bool isTriangleMesh() const;
    virtual bool hasObjectFlag1000000() const;
    virtual bool isNurbs() const;
    virtual bool hasObjectFlag20() const;
    virtual int64_t countGeometry(int &objects, int &nurbs, int &flag20Objects, int64_t &triangles);
    virtual bool hasPrimitives() const;
    virtual const char *materialName() const;
    virtual bool isAnimation() const;
    virtual KAnimationNode *asAnimation();
    virtual bool isCameraAnimation() const;
    virtual void collectAnimations(std::vector<KAnimationNode *> &animations);
    virtual void suspendAnimations();
    virtual void resumeAnimations();
    virtual bool extendBounds(double min[3], double max[3], SkipPredicate skip);
    virtual bool bounds(double min[3], double max[3]);
    virtual bool isCamera() const;
    virtual KCameraNode *asCamera();
    virtual KNode *clone(KNode *newParent, bool flag);
    virtual std::vector<vyrGroup_item *> chunks(int type);
    virtual int renderLayer();
    virtual int engineObjectId() const;
    virtual vyr::MaterialId materialId() const;

    // ---- fields
    const std::vector<KNode *> &children() const { return m_children; }
    KNode *parent() const { return m_parent; }
    void setParent(KNode *parent) { m_parent = parent; }
    vyrScene_manager *sceneManager() const { return m_sceneManager; }
    vyrGroup_item *groupItem() const { return m_groupItem; }
    int32_t kind() const { return m_kind; }
    bool isHidden() const { return m_hidden; }
    void setHiddenState(bool hidden) { m_hidden = hidden; }
    bool noCollapse() const { return m_noCollapse; }
    bool shownInTree() const { return m_shownInTree; }
    void setShownInTree(bool shown) { m_shownInTree = shown; }
    const vyrMatrix &worldTransform() const { return m_worldTransform; }
    const vyrMatrix &inputTransform() const { return m_inputTransform; }
    const vyrMatrix &localTransform() const { return m_localTransform; }
    // The node's copies only; the scene manager's transform edits push them.
    void setWorldTransform(const vyrMatrix &m) { m_worldTransform = m; }
    void setLocalTransform(const vyrMatrix &m) { m_localTransform = m; }

    // ---- tree utilities
    void *engineObject() const;
    // Appends and sets the child's parent.
    void appendChild(KNode *child);
    KNode *previousSibling() const;
    // Front when `after` is null, end when it is not a child.
    void insertChildAfter(KNode *child, KNode *after);
    bool removeChild(KNode *child);
    bool isDescendantOf(const KNode *ancestor) const;
    KNode *findByName(const QString &name);
    int treeRow() const;
    KNode *treeParent() const;
    KGroupNode *topLevelGroup();
    KModelSetNode *containingModelSet();
    bool allChildrenHidden() const;
    int firstEngineObjectId() const;
    void refreshTransforms();
    // Every part below gets the material the scene's shader context gives
    // for its own.
    void assignUniqueMaterials();
    void pivotPoint(std::vector<double> &point, int mode) const;
    void dump(int indent, int depth);
    void printEngineItem() const;
    // Kind 1 only: the engine group's two text strings, and a third one.
    void setGroupTexts(const char *first, const char *second);
    const char *groupText() const;

    // ---- animations on this node (group, part or camera)
    KAnimationNode *addAnimation(int kind, const QString &name);
    KAnimationNode *addAnimationNode(vyrGroup_item *item);
    KAnimationNode *copyAnimation(KAnimationNode *source, bool link, bool mirror, int linkId, bool keepName);
    void sortFadeAnimations();

protected:
    // The group's binary-chunk items of the type (-1: any); none without a group.
    static std::vector<vyrGroup_item *> groupChunks(const vyrGroup *group, int type);
    // Copies the box into min and max and passes `got` on.
    static bool storeBox(bool got, const vyrVector &low, const vyrVector &high, double min[3], double max[3]);

    std::vector<KNode *> m_children;
    bool m_deleted = false;
    QString m_name;
    vyrScene_manager *m_sceneManager = nullptr;
    vyrGroup_item *m_groupItem = nullptr;
    KNode *m_parent = nullptr;
    vyrMatrix m_worldTransform;
    vyrMatrix m_inputTransform;
    vyrMatrix m_localTransform;
    int32_t m_kind = KN_UNKNOWN;
    bool m_hidden = false;
    bool m_noCollapse = false;
    bool m_shownInTree = true;
};

// The nodes of the list that have no ancestor in the list, in list order.
std::vector<KNode *> topmostNodes(const std::vector<KNode *> &nodes);
