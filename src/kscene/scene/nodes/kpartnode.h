// A part: one engine object instance, or a part group whose instances it
// holds as sub-parts that never appear in the tree themselves.
#pragma once

#include <vector>

#include "kscene/scene/nodes/knode.h"

struct vyrObject;
struct vyrTrimesh;

// Engine object flag bits used by the scene document.
enum : uint32_t {
    KOF_TRIANGLE_MESH = 0x8,
    KOF_INSTANCE = 0x10,
    KOF_FLAG_20 = 0x20,
    KOF_NURBS = 0x40,
    KOF_HAS_BOUNDS = 0x1000,
    KOF_HIDDEN = 0x4000,
    KOF_DELETED = 0x8000,
    KOF_LOCKED = 0x800000,
    KOF_FLAG_1000000 = 0x1000000,
    KOF_MARK = 0x20000000,
};

// Rounded-edge settings over several parts; invalid with -1 everywhere.
struct KRoundedEdgeRange {
    bool valid = false;
    float minRadius = -1.f;
    float maxRadius = -1.f;
    float minAngle = -1.f;
    float maxAngle = -1.f;

    // Invalid ranges are skipped; the first valid one is taken as it is.
    void merge(const KRoundedEdgeRange &other);
};

class KPartNode : public KNode {
public:
    KPartNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KNode *parent);
    ~KPartNode() override;

    void accept(KNodeVisitor &visitor) override;
    int type() override;
    void setName(const QString &name) override;
    vyr::ObjectId objectId() const override;
    bool hide(bool recursive, bool force) override;
    bool unhide(bool recursive, bool force) override;
    bool setDeleted(bool deleted, bool recursive) override;
    void setLocked(bool locked, bool recursive) override;
    bool isLocked() const override;
    void setMarked(bool marked) override;
    bool isMarked() const override;
    KPartNode *asPart() override { return this; }
    bool isPart() const override { return true; }
    void *engineData() const override;
    bool acceptsMaterial() const override { return true; }
    bool isTriangleMesh() const override;
    bool hasObjectFlag1000000() const override;
    bool isNurbs() const override;
    bool hasObjectFlag20() const override;
    int64_t countGeometry(int &objects, int &nurbs, int &flag20Objects, int64_t &triangles) override;
    bool hasPrimitives() const override;
    bool extendBounds(double min[3], double max[3], SkipPredicate skip) override;
    bool bounds(double min[3], double max[3]) override;
    KNode *clone(KNode *newParent, bool flag) override;
    std::vector<vyrGroup_item *> chunks(int type) override;
    int renderLayer() override;
    int engineObjectId() const override { return m_engineId; }
    vyr::MaterialId materialId() const override { return m_material; }

    const std::vector<KPartNode *> &subParts() const { return m_subParts; }
    bool setMaterial(vyr::MaterialId id);
    QByteArray recordedMaterialName() const;
    void setRenderLayer(int layer);
    void roundedEdges(KRoundedEdgeRange &out) const;
    void setRoundedEdges(float radius, float angle);
    // Each mesh comes with its object's object matrix.
    void collectMeshes(std::vector<vyrTrimesh> &meshes, std::vector<vyrMatrix> &matrices) const;
    bool isPartGroup() const;
    bool keepsSubPartVisibility() const;
    bool isFlag400000() const;
    void setFlag400000(bool on);
    int partGroupItemId() const;
    bool hasUnlockedMesh() const;
    // Statistics on delete (-1) and restore (+1).
    void updateStatistics(int sign);

    static vyrObject *representativeObject(vyrGroup_item *item);
    static vyr::MaterialId materialOfObject(vyrObject *object);

private:
    vyrObject *instanceObject() const;
    // The object whose material decides the type: the instance's object,
    // or the first sub-part's.
    vyrObject *geometryObject() const;
    // The object flag (or its master's); on a part group, any sub-part's.
    bool hasGeometryFlag(uint32_t bit) const;
    bool testFlag(uint32_t bit) const;
    uint32_t *flagWord() const;
    uint32_t bitFor(uint32_t objectBit, uint32_t groupBit) const;

    int32_t m_engineId = -1;
    vyr::MaterialId m_material;
    std::vector<KPartNode *> m_subParts;
};
