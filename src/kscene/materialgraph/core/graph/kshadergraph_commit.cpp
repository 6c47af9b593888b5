// The commit of a graph into the engine: every node pushed into its shader
// edit, copies of the root's edit handed to the render thread under the
// render API's lock, the undo step, and the material-changed notice; also
// the node preview wrapper and the text dump.
#include <algorithm>

#include <QtCore/QDebug>

#include "kscene/materialgraph/core/graph/kgraphsnapshot.h"
#include "kscene/materialgraph/core/graph/kmaterialchangecommand.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"

namespace vyrMaterialGraph {

namespace {

// Bit in the engine material's flags. A commit that rebuilds sets or clears it from
// hasAnimationNodes(); a commit of plain values leaves it as it was.
constexpr uint32_t kAnimationDependent = 0x40;

// Holds the render API's lock for the scope of a commit.
class ApiLock {
public:
    // A null API is accepted: locking and releasing then do nothing.
    explicit ApiLock(vyrRT_api *api) : m_api(api)
    {
        if (m_api)
            m_api->lock();
    }
    ~ApiLock() { release(); }
    // Ends the lock before the scope does. Forgetting the API keeps the destructor from unlocking
    // a second time.
    void release()
    {
        if (m_api)
            m_api->unlock();
        m_api = nullptr;
    }

private:
    vyrRT_api *m_api;
};

// Nodes in ascending id order, deleted ones included, so callers must filter. QHash has no fixed
// order; sorting makes the push order and the dump repeatable.
QList<KShaderNode *> sortedNodes(const QHash<NodeId, KShaderNode *> &table)
{
    QList<NodeId> ids = table.keys();
    std::sort(ids.begin(), ids.end());
    QList<KShaderNode *> out;
    for (NodeId id : ids)
        out.append(table.value(id));
    return out;
}

} // namespace

void KShaderGraph::takeCheckpoint() { m_pendingSnapshot = KGraphSnapshot::capture(this); }

// Uses up the pending snapshot, or captures the present state when there is none. Afterwards
// nothing is pending until takeCheckpoint() runs again. Without an undo stack the command is
// deleted, its snapshot with it, and the answer is false.
bool KShaderGraph::createChangeCommand(bool merge, NodeId node)
{
    std::unique_ptr<KGraphSnapshot> snapshot = std::move(m_pendingSnapshot);
    if (!snapshot)
        snapshot = KGraphSnapshot::capture(this);
    auto *command = new KMaterialChangeCommand(std::move(snapshot), merge, node.value);
    KUndoStack *stack = m_manager ? m_manager->undoStack() : nullptr;
    if (!stack) {
        delete command;
        return false;
    }
    return stack->push(command);
}

bool KShaderGraph::commitGraph(bool withUndo)
{
    // The flag is both the guard against a commit started from within a commit and the off switch
    // that setCommitEnabled(false) throws.
    if (m_committing || !m_engineMaterial)
        return false;
    m_commitTimer.stop();
    m_committing = true;
    // The pending snapshot dates from the end of an earlier change, so it is the state to return
    // to; the order matters, because the next line replaces it. Only a change without a pending
    // rebuild asks to be merged with the step before it.
    if (withUndo && m_pendingSnapshot)
        createChangeCommand(!m_rebuildPending, NodeId());
    takeCheckpoint();
    if (!m_currentRoot)
        markDirty();
    ApiLock lock(m_api);
    const QList<KShaderNode *> nodes = sortedNodes(m_nodeTable);
    // Read once, so all passes below agree. If a node marks the graph dirty while a commit without
    // rebuild is running, the flag survives for the next commit.
    const bool rebuild = m_rebuildPending;
    // Conversion shaders first: the root's assembly wires edge sources
    // into its wrappers while it pushes its parameters.
    if (rebuild)
        for (KShaderEdge *e : qAsConst(m_edgeTable))
            if (!e->isDeleted())
                e->updateConversion();
    // A pass of its own: every live node has prepared before the first one pushes its parameters.
    for (KShaderNode *n : nodes)
        if (!n->isDeleted())
            n->prepareCommit();
    for (KShaderNode *n : nodes)
        if (!n->isDeleted())
            n->pushParameters();
    if (rebuild) {
        if (hasAnimationNodes())
            m_engineMaterial->flags |= kAnimationDependent;
        else
            m_engineMaterial->flags &= ~kAnimationDependent;
        // Relinking takes three passes: mark every edge, clear every live node's shader values,
        // then push the edges. Clearing and pushing node by node would let a later clear follow
        // links already pushed.
        for (KShaderEdge *e : qAsConst(m_edgeTable))
            e->setNeedsPush(true);
        for (KShaderNode *n : nodes)
            if (!n->isDeleted())
                n->clearShaderValues();
        for (KShaderNode *n : nodes)
            if (!n->isDeleted())
                n->pushEdges();
        m_rebuildPending = false;
    }
    if (m_multiMaterial)
        m_engineMaterial->flags |= VYR_MATERIAL_SUB;
    else
        m_engineMaterial->flags &= ~uint32_t(VYR_MATERIAL_SUB);
    bool ok;
    if (m_multiMaterial) {
        ok = commitSubMaterials();
    } else {
        // A graph that was a multi-material before may have left its list of sub-materials here; a
        // single material must not list any.
        if (m_engineMaterial->related)
            m_engineMaterial->related->clear();
        ok = commitSingle();
    }
    // The rest touches only the graph's own state, so the render thread need not wait for it.
    lock.release();
    // On failure the changed nodes are kept, so they are still there for the next commit, and no
    // notice is started.
    if (!ok) {
        m_committing = false;
        return false;
    }
    m_changedNodes.clear();
    // Starting a running timer restarts it, so a burst gives one notice: commits at 0, 200 and 400
    // ms lead to a timeout at 900 ms.
    m_materialChangedTimer.start(kMaterialChangedDelayMs);
    m_committing = false;
    return true;
}

bool KShaderGraph::commitSingle()
{
    // The result is ignored: whether the commit succeeds depends on the surface edit alone.
    setGeometryParameters(m_currentRoot, m_engineMaterial);
    vyrShader_edit *edit = rootShaderEdit(m_currentRoot);
    if (!edit) {
        qDebug() << "Failed to construct shader graph";
        return false;
    }
    // The material is written into the copy, so the edits held by the nodes stay as they are.
    vyrShader_edit *copy = edit->clone(true);
    // A root that was a sub-material's still names it in its edits.
    assignMaterial(copy, m_engineMaterial);
    // The render API takes the copy only when it accepts it; a refused edit
    // is no success, and the copy stays ours to give back.
    if (!m_api->material_edit_set(copy)) {
        qWarning() << "Failed to set shader parameters";
        m_api->material_edit_free(copy);
        return false;
    }
    m_api->material_edit_free(copy);
    return true;
}

// Rewrites the engine material's list of sub-materials in root order, submits an edit for each
// entry and then selects the active one. Roots without an edit or an engine material are left out.
bool KShaderGraph::commitSubMaterials()
{
    // The roots still in the graph: live, feeding nothing.
    QSet<KMaterialNode *> live;
    for (KShaderNode *n : qAsConst(m_nodeTable))
        if (!n->isDeleted() && n->outputEdgeList().isEmpty() && n->type() && n->type()->isRoot())
            if (KMaterialNode *r = n->asMaterialNode())
                live.insert(r);
    // A current root that was deleted, or now feeds another node, is dropped here; the first
    // sub-material root then takes its place below.
    if (!live.contains(m_currentRoot))
        m_currentRoot = nullptr;
    if (m_subMaterialRoots.isEmpty()) {
        m_currentRoot = nullptr;
        return false;
    }
    if (!m_subMaterialRoots.contains(m_currentRoot))
        m_currentRoot = m_subMaterialRoots.first();
    if (!m_engineMaterial->related)
        m_engineMaterial->related = new std::vector<uint32_t>();
    std::vector<uint32_t> &list = *m_engineMaterial->related;
    list.clear();
    int active = -1;
    vyrScene *s = scene();
    for (KMaterialNode *r : qAsConst(m_subMaterialRoots)) {
        const vyr::MaterialId id = r->subMaterialId();
        // The container must not appear in its own list.
        if (id == materialId())
            continue;
        // Only the active sub-material can go out through the preview wrapper; the others hand
        // over their plain edit.
        vyrShader_edit *edit = id == m_activeSubMaterialId ? rootShaderEdit(r) : r->shaderEdit();
        vyrMaterial *sub = s && id.isValid() ? vyr_material_get(s, uint32_t(id.value)) : nullptr;
        if (!edit || !sub) {
            qDebug() << "Failed to construct shader graph";
            continue;
        }
        vyrShader_edit *copy = edit->clone(true);
        sub->flags |= VYR_MATERIAL_METER_SCALED;
        sub->flags &= ~uint32_t(VYR_MATERIAL_SUB);
        assignMaterial(copy, sub);
        list.push_back(uint32_t(id.value));
        // The index counts list entries, not roots. With roots A, B, C, where B is skipped and C
        // is active, the list is A, C and the index is 1.
        if (id == m_activeSubMaterialId)
            active = int(list.size()) - 1;
        setGeometryParameters(r, sub);
        if (!m_api->material_edit_set(copy)) {
            qWarning() << "Failed to set shader parameters";
            m_api->material_edit_free(copy);
            continue;
        }
        m_api->material_edit_free(copy);
    }
    if (list.empty())
        return false;
    // Selected last, when the list is complete and the edits are submitted. If the active
    // sub-material was skipped, the engine keeps its selection.
    if (active != -1)
        m_api->material_select(m_engineMaterial->id, uint32_t(active));
    return true;
}

bool KShaderGraph::setGeometryParameters(KMaterialNode *root, vyrMaterial *material)
{
    if (!root || !material)
        return false;
    vyrShader_edit *g = root->geometryShaderEdit();
    // A root without geometry edit is a success: it takes any earlier geometry shader off the
    // material.
    if (!g) {
        material->geometry_shader = nullptr;
        return true;
    }
    vyrShader_edit *copy = g->clone(true);
    if (copy->shader != material->geometry_shader)
        material->geometry_shader = copy->shader;
    assignMaterial(copy, material);
    if (!m_api->material_edit_set(copy)) {
        qWarning() << "Failed to set geometry shader parameters";
        m_api->material_edit_free(copy);
        return false;
    }
    m_api->material_edit_free(copy);
    return true;
}

// Walks the edit and all edits nested in it with an explicit stack instead of recursion. An edit
// reached twice is merely written twice, but the nesting must be free of cycles or the loop would
// not end.
void KShaderGraph::assignMaterial(vyrShader_edit *edit, vyrMaterial *material)
{
    std::vector<vyrShader_edit *> stack;
    if (edit)
        stack.push_back(edit);
    while (!stack.empty()) {
        vyrShader_edit *e = stack.back();
        stack.pop_back();
        e->material = material;
        // The smaller of the two sizes limits the loop: a count of 5 with 3 stored parameters
        // reads 3.
        for (int32_t i = 0; i < e->count && size_t(i) < e->parms.size(); ++i) {
            vyrShader_edit_parm &p = e->parms[size_t(i)];
            if (p.nested_edit)
                stack.push_back(p.nested_edit);
            // All bits of the list type must be set; sharing one bit with it is not enough.
            if ((p.type & ShaderParameter::TypeShaderList) == ShaderParameter::TypeShaderList)
                for (vyrShader_edit *n : p.nested_edits)
                    if (n)
                        stack.push_back(n);
        }
    }
}

// ------------------------------------------------------------ preview

void KShaderGraph::setPreview(NodeId node, PreviewMode mode)
{
    // Previewing the root is the same as no preview, since the root already gives the whole
    // material.
    if (node == rootNodeId() || mode == NoPreview) {
        stopPreview();
        return;
    }
    if (node == m_previewNode && mode == m_previewMode)
        return;
    if (!findNode(node)) {
        stopPreview();
        return;
    }
    // Only the wish is stored here; rootShaderEdit() builds and binds the wrapper during the
    // scheduled commit.
    m_previewNode = node;
    m_previewMode = mode;
    emit previewModeChanged(mode);
    scheduleCommit();
}

void KShaderGraph::stopPreview()
{
    // Nothing to stop, so neither a signal nor a needless commit. Otherwise the wrapper edit is
    // kept for the next preview.
    if (!m_previewNode.isValid() && m_previewMode == NoPreview)
        return;
    m_previewNode = NodeId();
    m_previewMode = NoPreview;
    emit previewModeChanged(NoPreview);
    scheduleCommit();
}

void KShaderGraph::adoptPreview(vyrShader_edit *edit, NodeId node, int32_t mode)
{
    // The first wrapper wins; a further one is not taken over.
    if (m_previewEdit.is_valid())
        return;
    m_previewEdit = vyrShader_edit_ptr(edit);
    m_previewNode = node;
    // Stored modes 0 to 2 are kept, 3 becomes 0 and anything else -1: 2 gives 2, 3 gives 0, 7
    // gives -1.
    m_previewMode = PreviewMode(mode >= 0 && mode <= 2 ? mode : (mode == 3 ? 0 : -1));
}

vyrShader_edit *KShaderGraph::rootShaderEdit(KMaterialNode *root)
{
    vyrShader_edit *edit = root ? root->shaderEdit() : nullptr;
    if (!m_previewNode.isValid() || m_previewMode == NoPreview)
        return edit;
    KShaderNode *node = findNode(m_previewNode);
    // The previewed node may have been deleted since it was chosen, or be a root, which is not
    // wrapped.
    if (!node || (node->type() && node->type()->isRoot())) {
        stopPreview();
        return edit;
    }
    // Made on first use and then reused. Creating the shader needs the render API's lock, which
    // commitGraph() holds at this point.
    if (!m_previewEdit.is_valid())
        m_previewEdit = vyrShader_edit_ptr(createShaderEdit(createEngineShader(QStringLiteral("vyr_texture_preview"))));
    if (!m_previewEdit.is_valid())
        return edit;
    int32_t mode = m_previewMode;
    // Changes only the mode handed to the wrapper; m_previewMode still says PreviewColor.
    if (mode == PreviewColor && node->outputType() == 3)
        mode = PreviewGrey;
    // Bound anew on each call, so the wrapper follows a node or root whose edit has been replaced.
    vyr_edit_param_bind(m_previewEdit, node->shaderEdit(), edit, mode);
    return m_previewEdit.get();
}

vyrShader_edit *KShaderGraph::shaderEdit(NodeId id) const
{
    // Before its first push a loaded root stands for what it loaded.
    if (!id.isValid())
        return m_currentRoot ? m_currentRoot->materialShaderEdit() : nullptr;
    const KShaderNode *n = findNode(id);
    return n ? n->shaderEdit() : nullptr;
}

// ------------------------------------------------------------ dump

QString KShaderGraph::dumpText() const
{
    QString out = QStringLiteral("Id   Type\n");
    for (const KShaderNode *n : sortedNodes(m_nodeTable))
        if (!n->isDeleted())
            out += QStringLiteral("%1   %2\n").arg(n->id().value).arg(n->type() ? n->type()->name() : QString());
    out += QStringLiteral("Id   From -> To/Parameter\n");
    QList<EdgeId> ids = m_edgeTable.keys();
    std::sort(ids.begin(), ids.end());
    for (EdgeId id : ids) {
        const KShaderEdge *e = m_edgeTable.value(id);
        if (e->isDeleted())
            continue;
        const QString enabled = e->isEnabled() ? QString() : QStringLiteral("(disabled)");
        // A missing end is printed as 0.
        const int from = e->source() ? e->source()->id().value : 0;
        const int to = e->target() ? e->target()->id().value : 0;
        // A negative index means the parameter is not addressed as a list. Edge 7 from node 3 to
        // "diffuse" of node 1 prints 1/diffuse, with index 2 it prints 1/diffuse[2].
        if (e->parameterIndex() < 0)
            out += QStringLiteral("%1    %2   ->   %3/%4 %5\n").arg(id.value).arg(from).arg(to).arg(e->parameterName(), enabled);
        else
            out += QStringLiteral("%1    %2   ->   %3/%4[%5] %6\n")
                       .arg(id.value)
                       .arg(from)
                       .arg(to)
                       .arg(e->parameterName())
                       .arg(e->parameterIndex())
                       .arg(enabled);
    }
    return out;
}

void KShaderGraph::dump() const
{
    const QStringList lines = dumpText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One log call per line; the text goes in as an argument, so a percent sign in a name is not
    // read as a format.
    for (const QString &line : lines)
        vyr_info("%s\n", line.toUtf8().constData());
}

void KShaderGraph::printShaderEdits() const
{
    if (!m_currentRoot) {
        qDebug() << "No root";
        return;
    }
    // These are the root's own edits; a running preview does not show here.
    printShaderEdit(m_currentRoot->shaderEdit(), 0);
    printShaderEdit(m_currentRoot->geometryShaderEdit(), 0);
}

} // namespace vyrMaterialGraph
