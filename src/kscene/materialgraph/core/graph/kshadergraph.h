// One engine material edited as a node graph: its nodes, edges and roots,
// the timers that drive its commit, and the preview state. The graph owns
// its nodes and edges; deleted ones keep their ids and stay in the tables,
// marked, so that undo can bring them back, and every lookup skips them.
// All of it runs on the GUI thread; engine records are touched only under
// the render API's lock.
#pragma once

#include <deque>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QTimer>

#include <memory>
#include <vector>

#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "rtapi/materials/vyrrt_parameter_access.h"

class KUnitManager;
class QXmlStreamWriter;
class vyrRT_api;
struct vyrMaterial;
struct vyrScene;
struct vyrShader;
struct vyrShader_definition;
struct vyrShader_edit;

namespace vyrMaterialGraph {

class IMaterialManager;
class KGraphSnapshot;
class KMaterialNode;
struct ShaderNodeDescriptor;
class KShaderEdge;
class KShaderNode;
class KShaderType;
class KShaderTypeModel;

class KShaderGraph : public IMaterialModel {
    Q_OBJECT
public:
    // Delay of the commit after the last change, and of the material-changed
    // notice after the last commit.
    static constexpr int kCommitDelayMs = 20;
    static constexpr int kMaterialChangedDelayMs = 500;

    // The manager announces material changes; the facade reaches the
    // engine; the type model and unit manager serve the nodes. Any may be
    // null.
    KShaderGraph(IMaterialManager *manager, vyrRT_api *api, KShaderTypeModel *types,
                 KUnitManager *units = nullptr);
    ~KShaderGraph() override;

    // The engine material the graph edits; false (and none) when the scene
    // has no material of that id.
    bool setEngineMaterial(vyr::MaterialId id);
    vyrMaterial *engineMaterial() const { return m_engineMaterial; }
    // Builds the graph from the engine material: nodes, edges and root, or
    // one root per sub-material of a multi-material. False when the scene
    // has no such material or it gives no root.
    bool loadFromEngine(vyr::MaterialId id, int mappingPart);

    // ---- IMaterialModel
    vyr::MaterialId materialId() const override;
    bool isMultiMaterial() const override { return m_multiMaterial; }
    std::vector<vyr::MaterialId> subMaterialIds() const override;
    vyr::MaterialId activeSubMaterialId() const override;
    void setMultiMaterial(bool on) override;
    NodeId addSubMaterialFrom(vyr::MaterialId source, int32_t mask) override
    {
        return addMaterialAsSubMaterial(source, mask);
    }
    bool activateSubMaterial(vyr::MaterialId id) override { return setActiveSubMaterial(id); }
    // The surface node's colour, handed on to the node that feeds it.
    bool setMaterialColor(const vyrColor &colour, const QString &colourName) override;

    // ---- multi-materials
    // The same ids in another order; false (and nothing changes) for any
    // other set. One undo step.
    bool setSubMaterialOrder(const std::vector<vyr::MaterialId> &order);
    // False for a single material, an unknown id or a selection the engine
    // refuses.
    bool setActiveSubMaterial(vyr::MaterialId id);
    bool activateSubMaterialOfNode(NodeId id);
    // Empty for an unknown id.
    QString subMaterialName(vyr::MaterialId id) const;
    // The container's name for a multi-material, the root's otherwise;
    // false for a blank or taken name.
    bool setMaterialName(const QString &name);
    // A copy of the material (of each sub-material of a multi-material)
    // entered as sub-material; the first new root, or the invalid id. Mask
    // bit 1 carries the current surface's inputs into the copy, bit 2 the
    // current root's labels.
    NodeId addMaterialAsSubMaterial(vyr::MaterialId id, int32_t mask);
    bool addSubMaterialRoot(KMaterialNode *root);
    // A new engine material for the root (a new one or a copy), entered as
    // a sub-material of this multi-material; false for a single material.
    bool enterNewSubMaterial(KMaterialNode *root, bool activate);
    bool removeSubMaterialRoot(KMaterialNode *root);
    // Null root: none is active. A negative index is looked up in the
    // engine's list.
    void makeActiveRoot(KMaterialNode *root, int index);
    const QList<KMaterialNode *> &subMaterialRoots() const { return m_subMaterialRoots; }
    KMaterialNode *subMaterialRoot(vyr::MaterialId id) const;
    NodeId rootNodeOfSubMaterial(vyr::MaterialId id) const;
    void commit(bool withUndo) override { commitGraph(withUndo); }
    // True when the engine received the material's edits.
    bool commitGraph(bool withUndo);
    // With false every commit returns false at once (a clipboard graph).
    void setCommitEnabled(bool on) { m_committing = !on; }
    bool isCommitting() const { return m_committing; }
    void setCommitting(bool on) { m_committing = on; }
    // Pushes a material change command; the commit passes no node.
    bool createChangeCommand(bool merge, NodeId node);
    // A fresh snapshot becomes the pending one.
    void takeCheckpoint();
    KGraphSnapshot *pendingSnapshot() const { return m_pendingSnapshot.get(); }
    QString materialName() const;
    // The timer behind scheduleCommit and the material-changed notice; a
    // test may drive them itself.
    QTimer &commitTimer() { return m_commitTimer; }
    QTimer &materialChangedTimer() { return m_materialChangedTimer; }
    void emitMaterialChanged();

    // ---- editing
    NodeId createNode(const ShaderNodeDescriptor &descriptor);
    NodeId createNodeOfType(const QString &typeName);
    NodeId createOrReuseTextureNode(const ShaderNodeDescriptor &descriptor);
    void newMaterial(const QString &surfaceType);
    void addDefaultSurface();
    EdgeId connect(NodeId source, NodeId target, const QString &parameter, int32_t index);
    using QObject::connect;
    KShaderEdge *createEdge(KShaderNode *source, KShaderNode *target, const QString &parameter,
                            vyrShader_edit *conversion, int32_t index);
    void deleteEdge(EdgeId id);
    bool deleteNode(NodeId id);
    void restoreEdge(EdgeId id);
    void restoreNode(NodeId id, bool makeRoot);
    NodeId replaceNodeType(NodeId id, const QString &typeName);
    void transferEdges(KShaderNode *oldNode, KShaderNode *newNode);
    KShaderNode *cloneNode(KShaderNode *node);
    void pruneUnconnectedNodes(NodeId keep);
    QString uniqueNodeName(const QString &text) const;
    void pullSync(KShaderNode *node);
    void setEdgeEnabled(EdgeId id, bool on);
    void deleteSelection(const QSet<NodeId> &nodes, const QSet<EdgeId> &edges);

    // ---- preview, dump
    void setPreview(NodeId node, PreviewMode mode);
    void stopPreview();
    bool hasValidPreview() const { return m_previewEdit.is_valid(); }
    // The loader found a preview wrapper in the material.
    void adoptPreview(vyrShader_edit *edit, NodeId node, int32_t mode);
    // What the commit hands the engine for the root.
    vyrShader_edit *rootShaderEdit(KMaterialNode *root);
    // The node's edit; for the invalid id what the current root hands the
    // engine.
    vyrShader_edit *shaderEdit(NodeId id) const;
    // Nodes and edges into the render library's info log.
    void dump() const;
    // The same as text, for tests and the log.
    QString dumpText() const;
    void printShaderEdits() const;
    // An edit the load found but no node holds; given back with the graph.
    void keepOrphanEdit(vyrShader_edit *edit);
    // The same for an edit the load dropped and every edit below it that
    // no node holds.
    void keepOrphanTree(vyrShader_edit *edit);
    // A loaded shader met twice: the first commit links the edits again.
    void relinkAfterLoad() { m_relinkAfterLoad = true; }

    int mappingPart() const { return m_mappingPart; }
    void setMappingPart(int part) { m_mappingPart = part; }
    PreviewMode previewMode() const { return m_previewMode; }
    NodeId previewNode() const { return m_previewNode; }

    // ---- nodes and edges; deleted ones count as unknown
    KShaderNode *node(NodeId id) const { return findNode(id); }
    KShaderNode *findNode(NodeId id) const;
    KShaderEdge *edge(EdgeId id) const;
    QList<NodeId> nodeIds() const;
    QList<EdgeId> edgeIds() const;
    bool edgeEndpoints(EdgeId id, NodeId &source, NodeId &target) const;
    QList<EdgeId> inputEdges(NodeId id) const;
    QList<EdgeId> outputEdges(NodeId id) const;
    NodeId sourceNode(NodeId id, const QString &parameter) const;
    EdgeId parameterEdge(NodeId id, const QString &parameter) const;
    bool isEdgeEnabled(EdgeId id) const;
    NodeId rootNodeId() const;
    KMaterialNode *rootNode() const { return m_currentRoot; }
    NodeId surfaceNodeId() const;
    KShaderNode *surfaceNode() const;
    KShaderNode *geometryNode() const;
    bool hasAnimationNodes() const;
    bool hasNodeNamed(const QString &name) const;
    ShaderParameterPtr parameterOf(NodeId id, const QString &identifier) const;
    // The live or deleted node holding the edit.
    KShaderNode *nodeForShaderEdit(const vyrShader_edit *edit) const;
    // Destroys every edge and node in place.
    void clear();

    // ---- what nodes use
    IMaterialManager *materialManager() const { return m_manager; }
    vyrRT_api *renderApi() const { return m_api; }
    vyrScene *scene() const;
    KShaderTypeModel *shaderTypeModel() const { return m_types; }
    KUnitManager *unitManager() const { return m_units; }
    const vyrShader_definition *shaderDefinition(const KShaderType &type) const;
    // A new engine shader of the type in the scene; the caller holds the
    // render API's lock. Null (with a warning) for an unknown type.
    vyrShader *createEngineShader(const QString &typeName);
    // An edit of the shader for the graph's material; null without one.
    vyrShader_edit *createShaderEdit(vyrShader *shader);
    void markDirty() { m_rebuildPending = true; }
    bool rebuildPending() const { return m_rebuildPending; }
    // (Re)starts the commit timer.
    bool scheduleCommit();
    // When the node is synced, every synced node of its type takes its
    // values.
    void propagateSync(KShaderNode *node);
    // Nodes changed since the last commit, with every node downstream.
    const QSet<NodeId> &changedNodes() const { return m_changedNodes; }

    // ---- parameter access by node and name; a miss logs a warning
    // Type 0 takes any type; 1 and 2 (colours) take each other.
    ShaderParameterPtr typedParameter(NodeId id, const QString &name, int32_t type,
                                      KShaderNode **node = nullptr) const;
    // On a miss: empty, 0, false; the float and colour getters give a
    // not-a-number that no stored value carries.
    QString stringParameter(NodeId id, const QString &name) const;
    int32_t intParameter(NodeId id, const QString &name) const;
    float floatParameter(NodeId id, const QString &name) const;
    bool boolParameter(NodeId id, const QString &name) const;
    vyrColor colorParameter(NodeId id, const QString &name) const;
    // Sets the colour and its name, then on the colour parameter of the
    // node feeding it, and so on; the answer is the last node's.
    bool setColorParameter(NodeId id, const QString &name, const vyrColor &colour, const QString &colourName);
    // The current root's colour; false without root or colour parameter.
    bool materialColor(vyrColor &out) const;
    // (identifier, label) in parameter order; empty for an unknown node.
    QList<QPair<QString, QString>> colorParameterNames(NodeId id) const;
    QList<QPair<QString, QString>> connectableParameterNames(NodeId id, bool all) const;
    QList<ShaderParameterPtr> connectableParameters(NodeId source, NodeId target) const;
    QString nodeTypeName(NodeId id) const;
    // The surface's texture file, or that of the node feeding its colour.
    QString surfaceDisplayName() const;
    // "/" is the root; "/surface/diffuse[2]" walks from the root to the
    // sources; a multi-material path starts with the sub-material's
    // position. Invalid for any path that leads nowhere.
    NodeId nodeFromPath(const QString &path) const;
    // The node's type and its valid, settable parameters as XML elements.
    void writeNodeXml(NodeId id, QXmlStreamWriter &writer) const;
    // Asks the manager to save the material to the library.
    bool saveToLibrary();

    // Node construction and destruction enter and leave the table.
    void addNode(KShaderNode *node);
    void removeNode(KShaderNode *node);

protected:
    // The engine's sub-material switch (feedback event 10002).
    void customEvent(QEvent *event) override;

signals:
    void nodeReplaceBegin(vyrMaterialGraph::NodeId oldNode, vyrMaterialGraph::NodeId newNode);
    void nodeReplaced(vyrMaterialGraph::NodeId oldNode, vyrMaterialGraph::NodeId newNode);
    void moveToolDone(vyrMaterialGraph::NodeId nodeId);
    void moveToolDone();

private:
    friend class KGraphSnapshot;
    void recordChanged(NodeId id);
    bool commitSingle();
    bool commitSubMaterials();
    bool loadSingle();
    bool loadMultiMaterial();
    KMaterialNode *loadMaterialCopy(vyr::MaterialId id, int32_t mask);
    // The engine material's sub-material ids; empty without a list.
    std::vector<uint32_t> engineSubMaterialList() const;
    bool setGeometryParameters(KMaterialNode *root, vyrMaterial *material);
    void assignMaterial(vyrShader_edit *edit, vyrMaterial *material);
    QList<KShaderNode *> siblingsOf(KShaderNode *node) const;

    IMaterialManager *m_manager;
    vyrRT_api *m_api;
    KShaderTypeModel *m_types;
    KUnitManager *m_units;
    vyrMaterial *m_engineMaterial = nullptr;
    vyr::MaterialId m_activeSubMaterialId;
    // The sub-material indices of our own switches whose engine echo has not
    // come back yet, oldest first.
    std::deque<int32_t> m_ownSwitchEchoes;
    KMaterialNode *m_currentRoot = nullptr;
    QList<KMaterialNode *> m_subMaterialRoots;
    int m_mappingPart = -1;
    bool m_rebuildPending = false;
    bool m_committing = false;
    bool m_syncing = false;
    bool m_multiMaterial = false;
    QHash<NodeId, KShaderNode *> m_nodeTable;
    QHash<EdgeId, KShaderEdge *> m_edgeTable;
    QSet<NodeId> m_changedNodes;
    QTimer m_materialChangedTimer;
    QTimer m_commitTimer;
    NodeId m_previewNode;
    PreviewMode m_previewMode = NoPreview;
    vyrShader_edit_ptr m_previewEdit;
    std::unique_ptr<KGraphSnapshot> m_pendingSnapshot;
    std::vector<vyrShader_edit *> m_orphanEdits;
    bool m_relinkAfterLoad = false;
};

} // namespace vyrMaterialGraph
