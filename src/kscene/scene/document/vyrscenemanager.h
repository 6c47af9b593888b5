// The central object of the scene document: owns the node tree that mirrors
// the engine's group hierarchy, the map from engine item id to node, the
// selection, the model-set manager and the unit managers, and tells the
// document's views about every change through its signals.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/knode.h"
#include "kscene/scene/document/vyrsortedset.h"
#include "vyrcore/kunitmanager.h"
#include "vyrrender/math/vyrmath.h"

struct vyrScene;
struct vyrGroup;
struct vyrGroup_item;
struct vyrRT_pick;
struct vyrCamera;
class KXRSettings;
class KImportStep;
class vyrRT_api;
class KCameraManager;
class KModelSetManager;
class KSelection;
class ISceneController;
class IShaderContext;
class KModelSetObserver;
class KRenderLayerNameStore;
struct KTransformRelay;
namespace vyrMaterialGraph {
class IMaterialManager;
}

// Render settings the scene document reads and writes.
enum KSceneSetting : int32_t {
    KSS_METER_SCALE = 40,
    KSS_RENDER_LAYER_NAMES = 49,
    KSS_ACTIVE_SCENE_SET = 54,
    KSS_ROUNDED_EDGES = 59,
    KSS_RENDER_LOOP_HOLD = 76,
};

// Keys of the node map compare as unsigned 32-bit numbers.
struct KObjectIdLess {
    bool operator()(vyr::ObjectId a, vyr::ObjectId b) const
    {
        return uint32_t(a.value) < uint32_t(b.value);
    }
};

// Follows a cloneNodes run and may cancel it (hierarchy edits).
class KCloneProgressObserver {
public:
    enum State { CloningStarts = 0, CloningFinished = 1, MaterialsHandled = 2 };
    virtual ~KCloneProgressObserver() = default;
    virtual void setProgress(float fraction) = 0;
    virtual void setState(int state) = 0;
    virtual bool isCancelled() = 0;
};

class vyrScene_manager : public QObject {
    Q_OBJECT
public:
    using NodeMap = std::map<vyr::ObjectId, KNode *, KObjectIdLess>;

    // Feedback event of the material manager: geometry shaders are done.
    static constexpr int kGeometryShaderDoneEvent = 10006;

    explicit vyrScene_manager(QObject *cameraManager);
    ~vyrScene_manager() override;

    // ---- wiring
    void setRenderApi(vyrRT_api *api);
    vyrRT_api *renderApi() const { return m_api; }
    // The api's engine scene; null without api or scene.
    vyrScene *engineScene() const;
    void setMaterialManager(vyrMaterialGraph::IMaterialManager *manager) { m_materialManager = manager; }
    // Not owned; none until the material side installs one.
    void setShaderContext(IShaderContext *context) { m_shaderContext = context; }
    IShaderContext *shaderContext() const { return m_shaderContext; }
    vyrMaterialGraph::IMaterialManager *materialManager() const { return m_materialManager; }
    // Takes ownership; the previous controller is deleted.
    void setSceneController(ISceneController *controller);
    ISceneController *sceneController() const { return m_sceneController; }
    void setModelSetObserver(KModelSetObserver *observer) { m_modelSetObserver = observer; }
    KModelSetObserver *modelSetObserver() const { return m_modelSetObserver; }
    // Null once the camera manager is gone.
    KCameraManager *cameraManager() const;
    KModelSetManager *modelSetManager() const { return m_modelSetManager.get(); }
    KSelection *selection() const { return m_selection; }
    KUnitManager &currentUnitManager() { return m_currentUnits; }
    KUnitManager &displayUnitManager() { return m_displayUnits; }

    // ---- lifecycle
    void rebuild();
    void clear();
    KNode *root() const { return m_root; }

    // ---- node map
    // Replaces an earlier entry for the id; items without id are not entered.
    void registerNode(vyr::ObjectId id, KNode *node);
    const NodeMap &nodeMap() const { return m_nodeMap; }
    KNode *nodeForId(vyr::ObjectId id) const;
    std::vector<KNode *> nodesForIds(const std::vector<vyr::ObjectId> &ids) const;
    KModelSetNode *modelSetById(vyr::ObjectId id) const;
    KCameraNode *cameraNode(vyr::ObjectId id) const;
    std::vector<KModelSetNode *> modelSets() const;

    // ---- picking
    KNode *nodeForPickResult(const vyrRT_pick &pick) const;
    bool pick(int x, int y, vyrRT_pick *out);
    KNode *pickNode(int x, int y);
    bool pickIds(int x, int y, int *objectId, int *secondId, vyrVector *hitPoint);

    // ---- engine bracket and refresh
    void beginHierarchyUpdate();
    void endHierarchyUpdate();
    bool isInHierarchyUpdate() const { return m_inHierarchyUpdate; }
    void refreshRender(int mode);

    // ---- statistics
    void updateStatistics();
    bool isEmpty() const { return m_triangleCount == 0; }
    bool hasTriangleMeshParts() const;
    bool hasExtendedParts() const;
    float roundedEdgeAmount(vyrGroup_item *first) const;
    int64_t triangleCount() const { return m_triangleCount; }
    int64_t flag1000000PrimitiveCount() const { return m_flag1000000Count; }
    int32_t nurbsObjectCount() const { return m_nurbsCount; }
    int32_t objectCount() const { return m_objectCount; }
    int32_t flag20PrimitiveCount() const { return m_flag20Count; }
    // Parts follow their delete and restore with these.
    void addTriangles(int64_t n) { m_triangleCount += n; }
    void addFlag1000000Primitives(int64_t n) { m_flag1000000Count += n; }
    void addNurbsObjects(int32_t n) { m_nurbsCount += n; }
    void addObjects(int32_t n) { m_objectCount += n; }

    // ---- cameras and units
    void updateCameraPivots();
    // The scene's centre as the pivot of each named camera without one.
    static void fillCameraPivots(vyrRT_api &api);

    // ---- render layers
    QStringList renderLayerNames() const;
    bool setRenderLayerNames(const QStringList &names);
    QSet<int> getRenderLayers(const std::vector<KNode *> &nodes) const;
    QList<KNode *> getPartsByLayerId(const std::set<int> &layers) const;

    // ---- copied transform and current animation
    bool copyTransform(KNode *node);
    bool hasCopiedTransform() const { return m_copiedTransformValid; }
    const vyrMatrix &copiedTransform() const { return m_copiedTransform; }
    bool setCurrentAnimation(KNode *node);
    KNode *currentAnimation() const { return m_currentAnimation; }

    // ---- animation bookkeeping of the animation nodes
    void countAnimation(int kind) { ++m_animationCounters[kind]; }
    int animationCount(int kind) const;
    // The number the next animation of the kind gets in its name.
    int nextAnimationNumber(int kind) const { return animationCount(kind) + 1; }
    void registerAnimationLinkId(int linkId);
    int newAnimationLinkId();
    const std::set<int, std::greater<int>> &animationLinkIds() const { return m_linkIds; }
    // Animation nodes of the link id; none for -1.
    std::vector<KAnimationNode *> animation_get_linked(int linkId, bool includeDeleted) const;

    // ---- node clones
    void beginClone() { ++m_cloningDepth; }
    void endClone() { --m_cloningDepth; }
    int cloningDepth() const { return m_cloningDepth; }

    // The item the root node stands for: the root group has none of its own
    // in the library, so the manager keeps one (without id) that refers to it.
    vyrGroup_item *rootItemFor(vyrGroup *root);

    // Takes ownership of a node that is in no node's children (cameras and
    // camera-switch events before they are attached); deleted on clear
    // unless it has found a parent that lists it by then.
    void adoptDetachedNode(KNode *node) { m_detachedNodes.push_back(node); }

    // Queues transformationUpdated for the node to the GUI thread.
    void notifyTransformationUpdated(KNode *node);

    // ---- hierarchy edits (vyrscenemanager_hierarchy.cpp)
    // The new nodes found in the node map, in the order of their ids; empty
    // when nothing was cloned.
    std::vector<KNode *> copyNodes(const std::vector<KNode *> &nodes, bool keepMaterials);
    // True when at least one clone was made; the observer is not owned.
    bool cloneNodes(const std::vector<KNode *> &nodes, bool keepMaterials, int copiesPerNode,
                    std::vector<vyr::ObjectId> *newIds, KCloneProgressObserver *observer);
    // Moves the nodes, in their order, right behind `after` (first when null)
    // in newParent, or in after's parent when `after` is given.
    void moveNodes(const std::vector<KNode *> &nodes, KNode *newParent, KNode *after);
    // A square ground plane of half-size `size` (times the meter scale when
    // the scene has one) in every active model set.
    void addGroundPlane(float size);
    void updateHierarchyLocations();

    // ---- node transforms (vyrscenemanager_transforms.cpp)
    // Sends the node's transform to the engine and recomputes the world
    // matrices below it; P is the change for the top call.
    void pushTransforms(KNode *node, const vyrMatrix &P, bool push, bool fast);
    void pushAllTransforms();
    bool applyNodeTransform(KNode *node, const vyrMatrix &m, bool fast);
    bool setNodeTransformRelative(KNode *node, const vyrMatrix &m);
    void setNodeWorldTransform(KNode *node, const vyrMatrix &m);
    void setNodeMatrices(KNode *node, const vyrMatrix &world, const vyrMatrix &local);
    void setNodeScaleRotateTranslate(KNode *node, const double scale[3], const double rotationDeg[3],
                                     const double translation[3], double uniform);
    // False (outputs untouched) without a node or for a transform with a
    // zero scale.
    bool decomposeTransform(KNode *node, double scale[3], double rotationDeg[3], double translation[3],
                            double &uniform);
    void resetNodeTransforms(KNode *node);
    bool centerAndSnapToGround(const std::vector<KNode *> &nodes, bool snapToGround, bool center);
    bool setObjectTransform(int objectId, const vyrMatrix &m, bool relative, bool preview);
    bool setObjectWorldTransform(int objectId, const vyrMatrix &m);
    bool objectTransform(int objectId, vyrMatrix &out) const;
    // The node of the object or of its nearest ancestor object flagged 0x10.
    KNode *nodeForObjectId(int objectId) const;
    bool nodeMatrices(KNode *node, vyrMatrix &world, vyrMatrix &local) const;
    bool objectBounds(int objectId, double min[3], double max[3]) const;
    bool boundsOfNodes(const std::vector<KNode *> &nodes, double min[3], double max[3],
                       const KNode::SkipPredicate &filter) const;
    bool centerOfNode(KNode *node, double centre[3]) const;
    // False, and nothing changes, for a zero or non-finite size.
    bool fitToSize(KNode *node, float factor);
    void scaleScene(float factor);
    void rebaseCameraAnimations(vyrCamera *camera, const vyrMatrix &m);
    // The caller owns the step.
    KImportStep *transformCameraImportStep();

    // ---- animations and turntables (vyrscenemanager_animations.cpp)
    // Root animations other than switch events go to the first active model set.
    KAnimationNode *addAnimation(KNode *node, int kind, const QString &name);
    std::vector<KAnimationNode *> collectAnimations() const;
    std::vector<KAnimationNode *> collectActiveAnimations() const;
    void unlinkAnimations(const std::vector<KNode *> &nodes);
    bool setupTurntable(const KXRSettings &settings, float inclinationOffset, bool rotateObject);
    bool removeTurntable();
    void setAnimationTime(float time);

    // ---- material queries (vyrscenemanager_materials.cpp)
    // Flags of get_nodes_with_materials.
    enum GetNodesWithMaterialsFlag : int {
        // Collect groups whose common material is wanted.
        IncludeGroups = 2,
        // Enter model sets that are not active.
        IncludeInactiveModelSets = 4,
    };
    // The materials of the parts below the nodes (the whole tree for none).
    vyr::SortedSet<vyr::MaterialId> get_materials_in_use(bool includeInactive, const std::vector<KNode *> &nodes) const;
    // Parts (and with IncludeGroups groups) using a wanted material, in visit order.
    std::vector<KNode *> get_nodes_with_materials(const std::set<vyr::MaterialId> &materials, int flags) const;
    // Adds (material name, part name) pairs; the map is not cleared first.
    void get_material_to_part_mapping(QMultiMap<QString, QString> &mapping) const;
    // From the material names parts came with to those they carry now.
    std::map<std::string, std::string> getMaterialMapping(const std::vector<KNode *> &nodes) const;
    // Re-assigns the materials of parts that still carry their imported one:
    // mapped names first, else a copy of a matching library material.
    void applyMaterialsPostImport(const std::vector<KNode *> &nodes, QStringList &libraryNames,
                                  std::map<std::string, std::string> mapping);
    // Locks every hidden object below the nodes with everything below it.
    void lockHiddenObjects(const std::vector<KNode *> &nodes);
    void executeGeometryShaders(vyr::MaterialId material);
    void executeAllGeometryShaders();
    // The engine material exists and carries flag 0x10.
    bool isFlaggedMaterial(vyr::MaterialId material) const;

    // ---- diagnostics
    void dumpTree();

signals:
    void startOfSetup();
    void sceneRebuilt();
    void clearScene();
    void modelSetsActivated();
    void modelSetCreated(KModelSetNode *modelSet, bool first);
    void modelSetUpdated(KModelSetNode *modelSetNode);
    void nodeAdded(KNode *node);
    void transformationUpdated(KNode *node);
    void refreshMaterials();
    void movedNodes(std::vector<KNode *> nodes);
    void animationUpdated(KAnimationNode *node);
    void animationDeleted(KAnimationNode *node);
    void animationAdded(KAnimationNode *node);
    void visibilityUpdated();
    void deleteStateUpdated();
    void nodeRenamed(KNode *node);
    void renderLayersUpdated();
    void transformUpdated();
    void enabledXR(bool enable);
    void transformCopyUpdated(bool valid);
    void roundedEdgesUpdated();

protected:
    void customEvent(QEvent *event) override;

private:
    friend struct KTransformRelay;
    // The transformation updates the relay took from other threads.
    void takeTransformUpdates();
    void scaleCameras(float factor);
    void chooseActiveModelSets();
    void writeActiveModelSetName();
    void updateUnits();
    void releaseStartHold();

    KNode *m_root = nullptr;
    vyrRT_api *m_api = nullptr;
    KNode *m_currentAnimation = nullptr;
    vyrMatrix m_copiedTransform;
    bool m_copiedTransformValid = false;
    int64_t m_triangleCount = 0;
    int64_t m_flag1000000Count = 0;
    int32_t m_nurbsCount = 0;
    int32_t m_objectCount = 0;
    int32_t m_flag20Count = 0;
    std::map<int, int> m_animationCounters;
    NodeMap m_nodeMap;
    int m_nextLinkId = 1;
    std::set<int, std::greater<int>> m_linkIds;
    KModelSetObserver *m_modelSetObserver = nullptr;
    vyrMaterialGraph::IMaterialManager *m_materialManager = nullptr;
    IShaderContext *m_shaderContext = nullptr;
    std::unique_ptr<KModelSetManager> m_modelSetManager;
    QPointer<QObject> m_cameraManager;
    KUnitManager m_currentUnits{-1, -1};
    KUnitManager m_displayUnits{-1, 2};
    KSelection *m_selection = nullptr;
    bool m_inHierarchyUpdate = false;
    ISceneController *m_sceneController = nullptr;
    int m_cloningDepth = 0;
    std::shared_ptr<KRenderLayerNameStore> m_layerNames;
    std::vector<KNode *> m_detachedNodes;
    std::unique_ptr<vyrGroup_item> m_rootItem;
    // Render-thread call-backs reach the manager through it while it lives.
    std::shared_ptr<KTransformRelay> m_transformRelay;
};

Q_DECLARE_METATYPE(KNode *)
Q_DECLARE_METATYPE(KModelSetNode *)
Q_DECLARE_METATYPE(KAnimationNode *)
Q_DECLARE_METATYPE(std::vector<KNode *>)
