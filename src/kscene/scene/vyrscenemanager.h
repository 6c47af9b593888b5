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

#include "kscene/scene/kanimationnode.h"
#include "kscene/scene/kmodelsetnode.h"
#include "kscene/scene/knode.h"
#include "vyrcore/kunitmanager.h"
#include "vyrrender/vyrmath.h"

struct vyrScene;
struct vyrGroup;
struct vyrGroup_item;
struct vyrRT_pick;
class vyrRT_api;
class KCameraManager;
class KModelSetManager;
class KSelection;
class ISceneController;
class KModelSetObserver;
class KRenderLayerNameStore;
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
};

Q_DECLARE_METATYPE(KNode *)
Q_DECLARE_METATYPE(KModelSetNode *)
Q_DECLARE_METATYPE(KAnimationNode *)
Q_DECLARE_METATYPE(std::vector<KNode *>)
