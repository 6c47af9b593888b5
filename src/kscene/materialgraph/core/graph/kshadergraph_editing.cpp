// Structural edits of a graph: making nodes, the connect rules, edges with
// the loop check, deleting and restoring for undo, replacing a node's type,
// cloning, pruning, unique names.
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "vyrcore/knames.h"

namespace vyrMaterialGraph {

namespace {

// Changes the node and edge tables of a shader graph and keeps the edge lists of the nodes at both
// ends in step with them. A new link passes the type rules in connect, then createEdge does the
// ownership and loop checks and registers it; internal callers that need no type rules go to
// createEdge directly. Deletion unlinks an object and flags it but leaves it in its table, which
// is how the restore methods can find it again by id. Edge changes emit their signals, mark the
// graph dirty and schedule a commit. Type replacement, pruning and selection deletes are built
// from these same steps.
QString typeNameOf(const KShaderNode *n) { return n && n->type() ? n->type()->name() : QString(); }

} // namespace

// Builds the node, then applies the descriptor's optional parts in turn: texture, position,
// sub-material, connection. An invalid id means that no node was made; nodeCreated is emitted only
// once every requested part has succeeded.
NodeId KShaderGraph::createNode(const ShaderNodeDescriptor &descriptor)
{
    const KShaderType *type = m_types ? m_types->typeByName(descriptor.typeName) : nullptr;
    if (!type) {
        qDebug() << "Failed to find KShaderType for" << descriptor.typeName;
        return NodeId();
    }
    KShaderNode *node = type->createNode(this);
    if (!node)
        return NodeId();
    // Steps that can fail after this point go through this helper, so a half-built node is deleted
    // before the invalid id is returned.
    const auto fail = [node] {
        delete node;
        return NodeId();
    };
    if (!node->initFromType(descriptor))
        return fail();
    // A file that the node does not accept is not an error by itself. The file dialog opens only
    // if no file was set and the descriptor has a parent widget; giving up there cancels the whole
    // creation.
    const bool fileSet = !descriptor.textureFile.isEmpty() && node->setTextureFile(descriptor.textureFile);
    if (!fileSet && descriptor.parentWidget && !node->browseTextureFile())
        return fail();
    if (descriptor.options.test(ShaderNodeDescriptor::HasPosition))
        node->setPosition(descriptor.position);
    if (type->isRoot() && descriptor.options.test(ShaderNodeDescriptor::NewSubMaterial) &&
        !enterNewSubMaterial(node->asMaterialNode(), descriptor.options.test(ShaderNodeDescriptor::ActivateSubMaterial)))
        return fail();
    // connect finds the node by its id, so this works on a node that listeners have not been told
    // about yet. A refused connection also undoes the creation.
    if (descriptor.options.test(ShaderNodeDescriptor::Connect)
        && !connect(node->id(), descriptor.targetNode, descriptor.targetParameter, -1).isValid())
        return fail();
    if (type->isMaterial())
        markDirty();
    pullSync(node);
    scheduleCommit();
    emit nodeCreated(node->id());
    return node->id();
}

NodeId KShaderGraph::createNodeOfType(const QString &typeName) { return createNode(ShaderNodeDescriptor(typeName)); }

// Tries to put the new texture file into the node that already feeds the target parameter, and
// returns that node's id. Without a file, without a feeding node, or if that node does not take
// the file, a new node is created from the same descriptor.
NodeId KShaderGraph::createOrReuseTextureNode(const ShaderNodeDescriptor &descriptor)
{
    KShaderNode *target = findNode(descriptor.targetNode);
    KShaderNode *feeding = target ? target->inputNode(descriptor.targetParameter, -1) : nullptr;
    if (descriptor.textureFile.isEmpty() || !feeding || !feeding->setTextureFile(descriptor.textureFile))
        return createNode(descriptor);
    pullSync(feeding);
    scheduleCommit();
    emit nodeChanged(feeding->id());
    return feeding->id();
}

// Builds a fresh root with a surface first and deletes the other nodes last, so a failure on the
// way returns with the old nodes still present.
void KShaderGraph::newMaterial(const QString &surfaceType)
{
    // Read before m_currentRoot moves to the new root, so that the new root can take over the same
    // sub-material id.
    const vyr::MaterialId sub = m_currentRoot ? m_currentRoot->subMaterialId() : vyr::MaterialId();
    const NodeId rootId = createNodeOfType(QStringLiteral("__root"));
    KShaderNode *rootNode = findNode(rootId);
    KMaterialNode *root = rootNode ? rootNode->asMaterialNode() : nullptr;
    if (!root)
        return;
    // Must come before the deletions below: deleteNode treats the current root specially and
    // refuses it in a single material, so the old root would stay.
    m_currentRoot = root;
    if (sub.isValid())
        root->setSubMaterialId(sub);
    const auto label = [](const KShaderNode *n) {
        return QCoreApplication::translate("KShaderGraph", "New %1")
            .arg(n->type() ? n->type()->label() : QString());
    };
    root->assignName(label(root));
    const NodeId surfaceId = createNodeOfType(surfaceType);
    KShaderNode *surface = findNode(surfaceId);
    if (!surface)
        return;
    createEdge(surface, root, KMaterialNode::surfaceId(), nullptr, -1);
    surface->assignName(uniqueNodeName(label(surface)));
    for (NodeId id : nodeIds())
        if (id != rootId && id != surfaceId)
            deleteNode(id);
}

// Ends a running preview, then gives the current root a diffuse surface if it has none. With a
// surface already there, a commit is made only when a preview was stopped.
void KShaderGraph::addDefaultSurface()
{
    const bool previewed = m_previewNode.isValid() || m_previewMode != NoPreview;
    if (previewed)
        stopPreview();
    if (m_currentRoot && !m_currentRoot->surfaceNode()) {
        const NodeId id = createNodeOfType(QStringLiteral("vyr_diffuse"));
        if (KShaderNode *n = findNode(id))
            createEdge(n, m_currentRoot, KMaterialNode::surfaceId(), nullptr, -1);
        commitGraph(true);
    } else if (previewed) {
        commitGraph(true);
    }
}

// Checks whether the two types may be linked and leaves the actual linking to createEdge. Any
// refusal returns an invalid edge id and leaves the existing edges as they were.
EdgeId KShaderGraph::connect(NodeId sourceId, NodeId targetId, const QString &name, int32_t index)
{
    using P = ShaderParameter;
    KShaderNode *source = findNode(sourceId);
    KShaderNode *target = findNode(targetId);
    if (!source)
        qWarning() << "Node with id" << sourceId << "does not exists";
    if (!target)
        qWarning() << "Node with id" << targetId << "does not exists";
    if (!source || !target || !source->type() || !target->type())
        return EdgeId();
    const KShaderType &st = *source->type();
    const KShaderType &tt = *target->type();
    // This only logs; the decision to refuse is left to canFeed further down.
    if (st.isMaterial() && !tt.isMaterial() && !tt.isRoot() && !tt.isLabelComposite())
        qDebug() << "Should not assign output of a material to a non-material shader";
    const ShaderParameterPtr p = target->parameter(name);
    if (!p || !p->isValid()) {
        qWarning() << "Parameter" << name << "not found on" << tt.name();
        return EdgeId();
    }
    // One surface node may not serve as a surface and as a label at once. Its existing outputs are
    // compared with the new parameter in both directions: a node already on a SurfaceInput is
    // refused for a LabelInput, and the other way round.
    if (source->asSurfaceNode()) {
        for (const KShaderEdge *e : source->outputEdgeList()) {
            const ShaderParameterPtr &q = e->parameter();
            if (!q)
                continue;
            if (p->hasFlag(P::LabelInput) && q->hasFlag(P::SurfaceInput)) {
                qWarning() << "Should not assign surface material as a label";
                return EdgeId();
            }
            if (p->hasFlag(P::SurfaceInput) && q->hasFlag(P::LabelInput)) {
                qWarning() << "Should not assign label material as a surface";
                return EdgeId();
            }
        }
    }
    // The surface input of a label composite takes label materials only, even where the general
    // type check would let another material through.
    if (p->hasFlag(P::SurfaceInput) && tt.isLabelComposite() && !st.isLabelMaterial()) {
        qWarning() << "Should not assign non label material as a surface of composite";
        return EdgeId();
    }
    if (!st.canFeed(tt, *p)) {
        qWarning() << "Invalid edge types" << source->outputType() << "and" << p->type();
        return EdgeId();
    }
    KShaderEdge *edge = createEdge(source, target, name, nullptr, index);
    if (!edge)
        return EdgeId();
    if (source->isSynced())
        pullSync(source);
    return edge->id();
}

// Links two nodes of this graph without the type rules of connect. All checks run before anything
// changes, so a refused edge does not cost the target its present input.
KShaderEdge *KShaderGraph::createEdge(KShaderNode *source, KShaderNode *target, const QString &name,
                                      vyrShader_edit *conversion, int32_t index)
{
    if (!source || !target)
        return nullptr;
    if (source->graph() != this || target->graph() != this) {
        qWarning() << "Trying to create edge from node belonging to different graph.";
        return nullptr;
    }
    if (source->type() && source->type()->isRoot()) {
        qWarning() << "Cannot connect output of a material root node";
        return nullptr;
    }
    const ShaderParameterPtr p = target->parameter(name);
    if (!p || !p->isValid()) {
        qWarning() << "Could not find parameter" << name << "on" << typeNameOf(target);
        return nullptr;
    }
    // A loop would arise if the source already gets input from the target. Example: with A feeding
    // B, a new edge from B to A has B as source, B depends on A, and the edge is refused.
    if (source->dependsOn(target->id())) {
        qWarning().nospace() << "Cannot create edge from node" << source->id() << " to node" << target->id()
                             << " (would create a loop)";
        return nullptr;
    }
    // An input holds one edge per name and index, so the new edge replaces the old one. The old
    // edge is deleted in the normal way, with its signals, and can be restored.
    if (KShaderEdge *old = target->inputEdge(name, index))
        deleteEdge(old->id());
    auto *edge = new KShaderEdge;
    edge->setEndpoints(source, target, name, index);
    edge->setConversionEdit(conversion);
    // Comes after the endpoints and the conversion edit have been set on the edge.
    edge->updateKind();
    m_edgeTable.insert(edge->id(), edge);
    source->addOutputEdge(edge);
    target->addInputEdge(edge);
    source->edgeChanged(edge, true);
    target->edgeChanged(edge, true);
    emit edgeCreated(edge->id());
    emit nodeChanged(target->id());
    markDirty();
    scheduleCommit();
    return edge;
}

// Takes the edge out of both nodes' lists before telling them with edgeChanged, so they already
// see their lists without it. The object keeps its endpoints and its table entry, which
// restoreEdge relies on.
void KShaderGraph::deleteEdge(EdgeId id)
{
    KShaderEdge *e = edge(id);
    if (!e)
        return;
    if (e->source())
        e->source()->removeOutputEdge(e);
    if (e->target())
        e->target()->removeInputEdge(e);
    e->setDeleted(true);
    if (e->source())
        e->source()->edgeChanged(e, false);
    if (e->target())
        e->target()->edgeChanged(e, false);
    emit edgeDeleted(id);
    if (e->target())
        emit nodeChanged(e->target()->id());
    markDirty();
    scheduleCommit();
}

// Returns false, with nothing changed, for an unknown id and for a current root that cannot be
// replaced. Otherwise the node loses its edges and is flagged as deleted, but stays in
// m_nodeTable.
bool KShaderGraph::deleteNode(NodeId id)
{
    KShaderNode *n = findNode(id);
    if (!n)
        return false;
    KMaterialNode *replacement = nullptr;
    // The current root can go only in a multi-material, and only if another live root can take its
    // place. That root must have no outputs, or a single output that leads to the node being
    // deleted.
    if (n == m_currentRoot) {
        if (!m_multiMaterial)
            return false;
        for (KShaderNode *other : qAsConst(m_nodeTable)) {
            KMaterialNode *r = other->asMaterialNode();
            if (!r || other == n || other->isDeleted() || !other->type() || !other->type()->isRoot())
                continue;
            const QList<KShaderEdge *> &outs = other->outputEdgeList();
            if (outs.isEmpty() || (outs.size() == 1 && outs.first()->target() == n)) {
                replacement = r;
                break;
            }
        }
        if (!replacement)
            return false;
    }
    // A copy of the list, since deleteEdge removes entries from the node's own list during the
    // loop. The outputs below are copied for the same reason.
    const QList<KShaderEdge *> inputs = n->inputEdgeList();
    for (KShaderEdge *e : inputs)
        deleteEdge(e->id());
    const QList<KShaderEdge *> outputs = n->outputEdgeList();
    for (KShaderEdge *e : outputs)
        deleteEdge(e->id());
    emit nodeDeleted(id);
    n->setDeleted(true);
    // A sub-material leaves the list as such, so that lists of them and the
    // active one follow.
    KMaterialNode *r = n->asMaterialNode();
    if (r && m_subMaterialRoots.contains(r) && removeSubMaterialRoot(r))
        replacement = nullptr;
    // Reached with a replacement only if the current root did not leave through
    // removeSubMaterialRoot, whose own choice of root must not be overwritten here.
    if (replacement) {
        m_currentRoot = replacement;
        markDirty();
    }
    scheduleCommit();
    return true;
}

// Reads m_edgeTable directly to reach an edge flagged as deleted, and reverses deleteEdge: back
// into both lists, flag cleared, nodes told. An edge that is not deleted is left alone, so it
// cannot enter the lists twice.
void KShaderGraph::restoreEdge(EdgeId id)
{
    KShaderEdge *e = m_edgeTable.value(id);
    if (!e) {
        qDebug() << "Failed to find edge for undo delete operation";
        return;
    }
    if (!e->isDeleted())
        return;
    if (e->source())
        e->source()->addOutputEdge(e);
    if (e->target())
        e->target()->addInputEdge(e);
    e->setDeleted(false);
    if (e->source())
        e->source()->edgeChanged(e, true);
    if (e->target())
        e->target()->edgeChanged(e, true);
    emit edgeCreated(id);
    if (e->target())
        emit nodeChanged(e->target()->id());
    markDirty();
    scheduleCommit();
}

// Brings back the node alone; its edges need restoreEdge. makeRoot takes effect only if the node's
// type is a root type.
void KShaderGraph::restoreNode(NodeId id, bool makeRoot)
{
    KShaderNode *n = m_nodeTable.value(id);
    if (!n || !n->isDeleted())
        return;
    n->setDeleted(false);
    KMaterialNode *r = n->asMaterialNode();
    if (r && makeRoot && n->type() && n->type()->isRoot())
        m_currentRoot = r;
    emit nodeCreated(id);
    // A root with a valid id other than the container's own rejoins the sub-material list, at its
    // end.
    if (r && r->subMaterialId().isValid() && r->subMaterialId() != materialId() && !m_subMaterialRoots.contains(r))
        m_subMaterialRoots.append(r);
}

void KShaderGraph::setEdgeEnabled(EdgeId id, bool on)
{
    if (KShaderEdge *e = edge(id))
        e->setEnabled(on);
}

// Creates a node of the new type, moves over what fits and returns the new id. The texture file
// goes along in the descriptor.
NodeId KShaderGraph::replaceNodeType(NodeId id, const QString &typeName)
{
    KShaderNode *old = findNode(id);
    if (!old)
        return NodeId();
    ShaderNodeDescriptor d(typeName);
    d.setTextureFile(old->textureFile());
    const NodeId made = createNode(d);
    KShaderNode *node = findNode(made);
    if (!node)
        return NodeId();
    transferEdges(old, node);
    // An output that connect refused still hangs on the old node, because createEdge replaces an
    // edge only after its checks. In that case the old node is kept, so its remaining targets do
    // not lose their input.
    if (old->outputEdgeList().isEmpty())
        deleteNode(id);
    return made;
}

// Reconnects the old node's neighbours to the new one through connect, so inputs the new type
// lacks or cannot take are dropped. Each new edge inherits the enabled state of the one it stands
// for.
void KShaderGraph::transferEdges(KShaderNode *oldNode, KShaderNode *newNode)
{
    if (!oldNode || !newNode || !oldNode->type() || !newNode->type())
        return;
    if (oldNode->type()->isMaterial() && newNode->type()->isMaterial()) {
        newNode->copyValuesFrom(oldNode);
        newNode->assignName(oldNode->name());
        emit nodeReplaceBegin(oldNode->id(), newNode->id());
    }
    // Moves the current root along, so that deleting the old node afterwards is not stopped by
    // deleteNode's check for the current root.
    if (oldNode == m_currentRoot && newNode->asMaterialNode())
        m_currentRoot = newNode->asMaterialNode();
    QList<KShaderEdge *> inputs = oldNode->inputEdgeList();
    const ShaderParameterPtr colour = newNode->colorParameter();
    if (colour) {
        for (int i = 0; i < inputs.size(); ++i) {
            KShaderEdge *e = inputs.at(i);
            // The first colour input goes to the new type's colour parameter even if the two names
            // differ. It is then removed from the list, so the loop by name below does not connect
            // it a second time.
            if (e->parameter() && e->parameter()->hasFlag(ShaderParameter::Color) && e->source()) {
                const bool enabled = e->isEnabled();
                const EdgeId made = connect(e->source()->id(), newNode->id(), colour->name(), -1);
                if (made.isValid())
                    setEdgeEnabled(made, enabled);
                inputs.removeAt(i);
                break;
            }
        }
    }
    for (KShaderEdge *e : inputs) {
        if (!e->source())
            continue;
        const bool enabled = e->isEnabled();
        const EdgeId made = connect(e->source()->id(), newNode->id(), e->parameterName(), e->parameterIndex());
        if (made.isValid())
            setEdgeEnabled(made, enabled);
    }
    // A copy, since each successful connect makes createEdge delete the old edge at the target's
    // input, which shortens the old node's output list.
    const QList<KShaderEdge *> outputs = oldNode->outputEdgeList();
    for (KShaderEdge *e : outputs) {
        if (!e->target())
            continue;
        // Read before connect, which may delete this very edge while replacing it.
        const bool enabled = e->isEnabled();
        const EdgeId made = connect(newNode->id(), e->target()->id(), e->parameterName(), e->parameterIndex());
        if (made.isValid())
            setEdgeEnabled(made, enabled);
    }
    KMaterialNode *oldRoot = oldNode->asMaterialNode();
    KMaterialNode *newRoot = newNode->asMaterialNode();
    if (oldRoot && newRoot && oldRoot->subMaterialId().isValid()) {
        newRoot->setSubMaterialId(oldRoot->subMaterialId());
        // The new root takes the old one's place in the list, which keeps the order. The old root
        // is then no longer listed, so deleting it does not count as removing a sub-material.
        const int at = m_subMaterialRoots.indexOf(oldRoot);
        if (at >= 0)
            m_subMaterialRoots[at] = newRoot;
    }
    markDirty();
    emit nodeReplaced(oldNode->id(), newNode->id());
}

// Copies type, values, icon and name into this graph, but no edges. The source node may belong to
// another graph; the root of a single material is refused.
KShaderNode *KShaderGraph::cloneNode(KShaderNode *node)
{
    if (!node || !node->type())
        return nullptr;
    KShaderGraph *from = node->graph();
    if (from && node == from->rootNode() && !from->isMultiMaterial())
        return nullptr;
    KShaderNode *copy = node->type()->createNode(this);
    if (!copy)
        return nullptr;
    if (!copy->initFromType(ShaderNodeDescriptor())) {
        delete copy;
        return nullptr;
    }
    copy->copyValuesFrom(node);
    copy->setIcon(node->icon());
    if (!node->name().isEmpty())
        copy->assignName(uniqueNodeName(node->name()));
    // The copy is shifted so that it does not cover the original: a node at (100, 50) gives a copy
    // at (120, 70).
    if (node->hasPosition())
        copy->setPosition(node->position() + QPointF(20, 20));
    emit nodeCreated(copy->id());
    return copy;
}

// Deletes nodes without outputs, pass after pass, until a pass deletes nothing. Roots, the current
// surface and geometry nodes and the node given as keep stay.
void KShaderGraph::pruneUnconnectedNodes(NodeId keep)
{
    const KShaderNode *surface = surfaceNode();
    const KShaderNode *geometry = geometryNode();
    bool deleted = true;
    while (deleted) {
        deleted = false;
        for (NodeId id : nodeIds()) {
            KShaderNode *n = findNode(id);
            if (!n || !n->outputEdgeList().isEmpty() || id == keep)
                continue;
            if (n == m_currentRoot || n == surface || n == geometry)
                continue;
            if (KMaterialNode *r = n->asMaterialNode())
                if (m_subMaterialRoots.contains(r))
                    continue;
            // A deletion can free the nodes that fed the deleted one. With A feeding B and B
            // feeding nothing, A may be visited while it still has its output; B goes in this pass
            // and A in the next. deleteNode stands first so that it is called even when deleted is
            // already true.
            deleted = deleteNode(id) || deleted;
        }
    }
}

// Returns the text unchanged if no node has that name. Otherwise numbers are tried from 1: with
// "Noise" and "Noise #1" taken, the result is "Noise #2".
QString KShaderGraph::uniqueNodeName(const QString &text) const
{
    const QString base = stripTrailingNumber(text);
    QString candidate = text;
    int counter = 1;
    while (hasNodeNamed(candidate))
        candidate = QStringLiteral("%1 #%2").arg(base).arg(counter++);
    return candidate;
}

// Deletes the chosen edges first; deleteNode then takes care of whatever edges the chosen nodes
// still have.
void KShaderGraph::deleteSelection(const QSet<NodeId> &nodes, const QSet<EdgeId> &edges)
{
    for (EdgeId e : edges)
        deleteEdge(e);
    for (NodeId n : nodes)
        deleteNode(n);
}

} // namespace vyrMaterialGraph
