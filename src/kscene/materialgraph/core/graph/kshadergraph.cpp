/*
 * Holds the nodes and edges of one engine material and answers lookups over them. loadFromEngine()
 * binds the material record, fills the graph and takes a checkpoint; after that, scheduleCommit()
 * starts a timer whose timeout commits the graph. Deleted nodes and edges stay in the tables with
 * a flag: findNode() and edge() hide them, while clear() still destroys them. Edits given to
 * keepOrphanEdit() are held until the graph is destroyed. Changes spread in two ways: the ids of
 * changed nodes are recorded towards the root, and synced values are copied between siblings.
 */
#include "kscene/materialgraph/core/graph/kshadergraph.h"

#include <algorithm>

#include <QtCore/QDebug>

#include "kscene/materialgraph/core/engine/enginedefinition.h"
#include "kscene/materialgraph/core/graph/kgraphloader.h"
#include "kscene/materialgraph/core/graph/kgraphsnapshot.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenebuild.h"
#include "vyrrender/shaders/vyrtype.h"

namespace vyrMaterialGraph {

namespace {

// An orphan owns its values (matrices among them) but none of the edits it
// links: those are orphans in their own right or nodes' edits.
void releaseOrphanEdit(vyrRT_api *api, vyrShader_edit *&edit)
{
    if (!edit)
        return;
    for (vyrShader_edit_parm &p : edit->parms) {
        p.link_set(nullptr);
        p.nested_edits.clear();
        // The whole mask is compared, as sharing some of its bits does not make a parameter a
        // list. Lists are handled first and so never reach the single-link branch.
        if ((p.type & VYR_TYPE_SHADER_LIST) == VYR_TYPE_SHADER_LIST)
            p.block_count_set(0);
        else if (p.type & VYR_TYPE_LINK)
            editvalue::setShader(p, nullptr);
    }
    if (api)
        api->material_edit_free(edit);
    else
        delete edit;
    edit = nullptr;
}

} // namespace

KShaderGraph::KShaderGraph(IMaterialManager *manager, vyrRT_api *api, KShaderTypeModel *types, KUnitManager *units)
    : m_manager(manager), m_api(api), m_types(types), m_units(units)
{
    // Both timers are single-shot, and starting a running one restarts it, so a burst of changes
    // ends in one timeout.
    m_materialChangedTimer.setSingleShot(true);
    m_materialChangedTimer.setInterval(kMaterialChangedDelayMs);
    QObject::connect(&m_materialChangedTimer, &QTimer::timeout, this, &KShaderGraph::emitMaterialChanged);
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(kCommitDelayMs);
    QObject::connect(&m_commitTimer, &QTimer::timeout, this, [this] { commitGraph(true); });
    // Any announced node change is also recorded, so code that emits nodeChanged need not call
    // recordChanged() itself.
    QObject::connect(this, &IMaterialModel::nodeChanged, this, &KShaderGraph::recordChanged);
}

KShaderGraph::~KShaderGraph()
{
    // An edit a node took after it was kept is the node's to give back.
    m_orphanEdits.erase(std::remove_if(m_orphanEdits.begin(), m_orphanEdits.end(),
                                       [this](vyrShader_edit *e) {
                                           // The preview edit is released on its own further down;
                                           // left in this list it would be freed twice.
                                           return nodeForShaderEdit(e) || e == m_previewEdit.get();
                                       }),
                        m_orphanEdits.end());
    // Must come after the filter above, which finds the owners of edits through the node table
    // that this call empties.
    clear();
    // A notice still waiting is delivered now instead of being lost with the timer. The graph is
    // already empty, but materialId() still works because it reads the engine record.
    if (m_materialChangedTimer.isActive())
        emitMaterialChanged();
    if (m_previewEdit.is_valid()) {
        if (m_api)
            m_previewEdit.release(m_api);
        else
            m_previewEdit.reset();
    }
    for (vyrShader_edit *&e : m_orphanEdits)
        releaseOrphanEdit(m_api, e);
    m_orphanEdits.clear();
    m_materialChangedTimer.stop();
    m_commitTimer.stop();
    m_pendingSnapshot.reset();
}

void KShaderGraph::keepOrphanEdit(vyrShader_edit *edit)
{
    // Null and repeated edits are dropped; a duplicate would be freed twice in the destructor.
    if (edit && std::find(m_orphanEdits.begin(), m_orphanEdits.end(), edit) == m_orphanEdits.end())
        m_orphanEdits.push_back(edit);
}

void KShaderGraph::keepOrphanTree(vyrShader_edit *edit)
{
    // An explicit stack and a seen set make the walk handle edits shared by several parents, and
    // loops, by visiting each edit once. Null links may be pushed, as they are skipped when
    // popped.
    std::vector<vyrShader_edit *> stack;
    QSet<const vyrShader_edit *> seen;
    stack.push_back(edit);
    while (!stack.empty()) {
        vyrShader_edit *e = stack.back();
        stack.pop_back();
        if (!e || seen.contains(e))
            continue;
        seen.insert(e);
        // A node owns its edit, and its inputs were loaded (or dropped) in
        // their own right.
        if (nodeForShaderEdit(e))
            continue;
        // The preview edit itself is not kept, but the walk goes on into its inputs.
        if (e != m_previewEdit.get())
            keepOrphanEdit(e);
        for (int32_t i = 0; i < e->count && size_t(i) < e->parms.size(); ++i) {
            const vyrShader_edit_parm &p = e->parms[size_t(i)];
            stack.push_back(p.nested_edit);
            stack.insert(stack.end(), p.nested_edits.begin(), p.nested_edits.end());
        }
    }
}

bool KShaderGraph::loadFromEngine(vyr::MaterialId id, int mappingPart)
{
    m_mappingPart = mappingPart;
    // The record has to be bound first: it sets m_multiMaterial, which picks the loader below.
    if (!setEngineMaterial(id) || !m_api)
        return false;
    if (!(m_multiMaterial ? loadMultiMaterial() : loadSingle()))
        return false;
    // Taken only after a successful load, so the checkpoint describes the graph as the engine had
    // it.
    takeCheckpoint();
    // Stops a commit that filling the graph may have scheduled, so that merely loading a material
    // does not write it back.
    m_commitTimer.stop();
    return true;
}

QString KShaderGraph::materialName() const
{
    // With a manager its answer is final, even an empty one; the record's own name serves only
    // when there is no manager.
    if (m_manager)
        return m_manager->materialName(materialId());
    return m_engineMaterial && m_engineMaterial->name ? QString::fromUtf8(m_engineMaterial->name) : QString();
}

void KShaderGraph::clear()
{
    // Edges go before nodes because an edge's destructor uses its end nodes to give back the
    // conversion edit. The table is emptied first, so nothing can look up an edge that is being
    // destroyed.
    const QList<KShaderEdge *> edges = m_edgeTable.values();
    m_edgeTable.clear();
    qDeleteAll(edges);
    // A node's destructor takes it out of the table.
    while (!m_nodeTable.isEmpty())
        delete m_nodeTable.begin().value();
    // The nodes are gone by now, so the root pointers are dropped with them. The engine record
    // stays bound.
    m_currentRoot = nullptr;
    m_subMaterialRoots.clear();
    m_activeSubMaterialId = vyr::MaterialId();
    m_changedNodes.clear();
    m_pendingSnapshot.reset();
}

void KShaderGraph::emitMaterialChanged()
{
    if (m_manager)
        emit m_manager->materialChanged(materialId());
}

bool KShaderGraph::setEngineMaterial(vyr::MaterialId id)
{
    vyrScene *s = scene();
    m_engineMaterial = s && id.isValid() ? vyr_material_get(s, uint32_t(id.value)) : nullptr;
    // Bit 0x800 of the record's flags decides here whether the material is treated as a
    // multi-material.
    m_multiMaterial = m_engineMaterial && (m_engineMaterial->flags & 0x800);
    return m_engineMaterial != nullptr;
}

vyr::MaterialId KShaderGraph::materialId() const
{
    return m_engineMaterial ? vyr::MaterialId(int32_t(m_engineMaterial->id)) : vyr::MaterialId();
}

vyr::MaterialId KShaderGraph::activeSubMaterialId() const
{
    // A material that is no multi-material is its own active sub-material.
    return m_multiMaterial ? m_activeSubMaterialId : materialId();
}

vyrScene *KShaderGraph::scene() const { return m_api ? m_api->scene_get() : nullptr; }

KShaderNode *KShaderGraph::findNode(NodeId id) const
{
    KShaderNode *n = m_nodeTable.value(id);
    return n && !n->isDeleted() ? n : nullptr;
}

KShaderEdge *KShaderGraph::edge(EdgeId id) const
{
    KShaderEdge *e = m_edgeTable.value(id);
    return e && !e->isDeleted() ? e : nullptr;
}

QList<NodeId> KShaderGraph::nodeIds() const
{
    QList<NodeId> out;
    for (auto it = m_nodeTable.cbegin(); it != m_nodeTable.cend(); ++it)
        if (!it.value()->isDeleted())
            out.append(it.key());
    return out;
}

QList<EdgeId> KShaderGraph::edgeIds() const
{
    QList<EdgeId> out;
    for (auto it = m_edgeTable.cbegin(); it != m_edgeTable.cend(); ++it)
        if (!it.value()->isDeleted())
            out.append(it.key());
    return out;
}

bool KShaderGraph::edgeEndpoints(EdgeId id, NodeId &source, NodeId &target) const
{
    const KShaderEdge *e = edge(id);
    // Both outputs are written in every case and become invalid ids when the edge or that end is
    // missing; the return value tells only whether the edge exists.
    source = e && e->source() ? e->source()->id() : NodeId();
    target = e && e->target() ? e->target()->id() : NodeId();
    return e != nullptr;
}

namespace {
QList<EdgeId> idsOf(const QList<KShaderEdge *> &edges)
{
    QList<EdgeId> out;
    for (const KShaderEdge *e : edges)
        out.append(e->id());
    return out;
}
} // namespace

QList<EdgeId> KShaderGraph::inputEdges(NodeId id) const
{
    // Reads the table directly, so a node flagged as deleted still answers with its edge list,
    // unlike in the lookups that use findNode().
    const KShaderNode *n = m_nodeTable.value(id);
    return n ? idsOf(n->inputEdgeList()) : QList<EdgeId>();
}

QList<EdgeId> KShaderGraph::outputEdges(NodeId id) const
{
    const KShaderNode *n = m_nodeTable.value(id);
    return n ? idsOf(n->outputEdgeList()) : QList<EdgeId>();
}

NodeId KShaderGraph::sourceNode(NodeId id, const QString &parameter) const
{
    const KShaderNode *n = findNode(id);
    const KShaderNode *source = n ? n->inputNode(parameter, -1) : nullptr;
    return source ? source->id() : NodeId();
}

EdgeId KShaderGraph::parameterEdge(NodeId id, const QString &parameter) const
{
    const KShaderNode *n = findNode(id);
    const KShaderEdge *e = n ? n->inputEdge(parameter, -1) : nullptr;
    return e ? e->id() : EdgeId();
}

bool KShaderGraph::isEdgeEnabled(EdgeId id) const
{
    const KShaderEdge *e = edge(id);
    return e && e->isEnabled();
}

NodeId KShaderGraph::rootNodeId() const { return m_currentRoot ? m_currentRoot->id() : NodeId(); }

KShaderNode *KShaderGraph::surfaceNode() const { return m_currentRoot ? m_currentRoot->surfaceNode() : nullptr; }

NodeId KShaderGraph::surfaceNodeId() const
{
    const KShaderNode *n = surfaceNode();
    return n ? n->id() : NodeId();
}

KShaderNode *KShaderGraph::geometryNode() const { return m_currentRoot ? m_currentRoot->geometryNode() : nullptr; }

bool KShaderGraph::hasAnimationNodes() const
{
    for (const KShaderNode *n : m_nodeTable)
        if (!n->isDeleted() && n->type() && n->type()->isAnimation())
            return true;
    return false;
}

bool KShaderGraph::hasNodeNamed(const QString &name) const
{
    for (const KShaderNode *n : m_nodeTable)
        if (!n->isDeleted() && n->name() == name)
            return true;
    return false;
}

ShaderParameterPtr KShaderGraph::parameterOf(NodeId id, const QString &identifier) const
{
    const KShaderNode *n = findNode(id);
    return n ? n->parameter(identifier) : ShaderParameterPtr();
}

KShaderNode *KShaderGraph::nodeForShaderEdit(const vyrShader_edit *edit) const
{
    if (!edit)
        return nullptr;
    // Deleted nodes are searched too, because they remain in the table along with their edits. The
    // holder is checked as well, since the edit a node reports can differ from the one it holds: a
    // root reports its composite.
    for (KShaderNode *n : m_nodeTable)
        if (n->shaderEdit() == edit || (n->editHolder() && n->editHolder()->edit() == edit))
            return n;
    return nullptr;
}

const vyrShader_definition *KShaderGraph::shaderDefinition(const KShaderType &type) const
{
    return engineDefinition(scene(), type.name().toUtf8());
}

vyrShader *KShaderGraph::createEngineShader(const QString &typeName)
{
    vyrScene *s = scene();
    const QByteArray name = typeName.toUtf8();
    // Checked before the builder is touched, so an unknown name ends in a warning and null without
    // starting a shader.
    if (!engineDefinition(s, name)) {
        qWarning() << "Unknown shader " << typeName;
        return nullptr;
    }
    vyrScene_build *build = vyr_get_scene_api(s);
    if (!build || !build->shader_begin(name.constData())) {
        qWarning() << "Failed to create shader " << typeName;
        return nullptr;
    }
    // Has to be read between begin and end, while the new shader is the current one.
    vyrShader *shader = build->shader_current();
    build->shader_end();
    return shader;
}

vyrShader_edit *KShaderGraph::createShaderEdit(vyrShader *shader)
{
    // A null shader is accepted, so the result of createEngineShader() can be passed straight in
    // and a failure there comes out as null here.
    if (!m_api || !m_engineMaterial || !shader)
        return nullptr;
    return m_api->material_edit_get(m_engineMaterial->id, shader);
}

bool KShaderGraph::scheduleCommit()
{
    // Each call restarts the countdown: three calls in quick succession lead to one commit,
    // kCommitDelayMs after the last.
    m_commitTimer.start();
    return true;
}

QList<KShaderNode *> KShaderGraph::siblingsOf(KShaderNode *node) const
{
    QList<KShaderNode *> out;
    const QList<KShaderEdge *> &outs = node->outputEdgeList();
    KShaderNode *consumer = nullptr;
    // A node with one output has that target as its consumer. With several outputs only the
    // current root qualifies, and with none the list stays empty.
    if (outs.size() == 1) {
        consumer = outs.first()->target();
    } else {
        for (KShaderEdge *e : outs)
            if (e->target() && e->target() == m_currentRoot)
                consumer = e->target();
    }
    if (!consumer)
        return out;
    for (KShaderEdge *e : consumer->inputEdgeList()) {
        KShaderNode *s = e->source();
        // A source feeding several inputs of the consumer is listed once, and the node itself is
        // left out.
        if (!s || s == node || out.contains(s))
            continue;
        // Below the root, a source that also feeds something else is no sibling, so syncing does
        // not alter values used elsewhere. If a consumer has inputs A with one output and B with
        // two, B is not a sibling of A; under the root it would be.
        if (consumer != m_currentRoot && s->outputEdgeList().size() > 1)
            continue;
        out.append(s);
    }
    return out;
}

void KShaderGraph::propagateSync(KShaderNode *source)
{
    // The flag guards against re-entry: should syncFrom() on a sibling lead back here, that inner
    // call returns at once instead of bouncing between the nodes.
    if (m_syncing || !source || !source->isSynced())
        return;
    m_syncing = true;
    for (KShaderNode *n : siblingsOf(source))
        if (n->isSynced())
            n->syncFrom(source);
    m_syncing = false;
}

void KShaderGraph::pullSync(KShaderNode *node)
{
    if (m_syncing || !node || !node->isSynced())
        return;
    m_syncing = true;
    // Takes the values of the first synced sibling that can supply them; when syncFrom() returns
    // false the next one is tried. propagateSync() goes the other way and updates all synced
    // siblings.
    for (KShaderNode *n : siblingsOf(node))
        if (n->isSynced() && node->syncFrom(n))
            break;
    m_syncing = false;
}

void KShaderGraph::recordChanged(NodeId id)
{
    // The nodes fed by a recorded node were walked when it was added, so there is no second walk.
    if (m_changedNodes.contains(id))
        return;
    // The id is recorded even when the node is deleted or unknown; only the walk needs a live
    // node.
    m_changedNodes.insert(id);
    const KShaderNode *n = findNode(id);
    if (!n)
        return;
    std::vector<const KShaderNode *> stack;
    stack.reserve(10);
    stack.push_back(n);
    while (!stack.empty()) {
        const KShaderNode *cur = stack.back();
        stack.pop_back();
        // For a chain of texture, surface and root, a change to the texture records all three. The
        // set also marks visited nodes, so a node reached by two paths is expanded once and a loop
        // ends.
        for (const KShaderEdge *e : cur->outputEdgeList())
            if (e->target() && !m_changedNodes.contains(e->target()->id())) {
                m_changedNodes.insert(e->target()->id());
                stack.push_back(e->target());
            }
    }
}

void KShaderGraph::addNode(KShaderNode *node)
{
    // The table owns what is added, as clear() deletes the nodes still in it. A node with an id
    // already present replaces the entry.
    if (node)
        m_nodeTable.insert(node->id(), node);
}

void KShaderGraph::removeNode(KShaderNode *node)
{
    // Only takes the node out of the table; nothing is deleted, and its edges are left as they
    // are.
    if (node)
        m_nodeTable.remove(node->id());
}

} // namespace vyrMaterialGraph
