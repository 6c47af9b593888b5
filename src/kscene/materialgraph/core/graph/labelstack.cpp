/*
 * Assembles the engine material of a root whose surface carries labels, an opacity layer or a
 * bump, and takes such a material apart again. Label edges are the model: labelEdges() collects
 * and sorts them afresh, and picking, adding and pushing rely on that order. compose() has to run
 * before pushLabelEdges(), because it creates the composite and sizes its layer list with the
 * surface in the last slot; the push then writes label edits into the slots before it. load() goes
 * the other way, turning layers into edges and adopting the wrapper edits it finds, so the
 * destructor releases them too.
 */
#include "kscene/materialgraph/core/graph/labelstack.h"

#include <algorithm>

#include <QtCore/QDebug>

#include "kscene/materialgraph/core/graph/kgraphloader.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/core/vyrrender.h"

namespace vyrMaterialGraph {

// A null entry is accepted, so callers can pass on a wrapper field that was not found. A null edit
// disconnects: the link becomes null and a shader-valued entry loses its shader as well.
void wireShaderEdit(vyrShader_edit_parm *p, vyrShader_edit *edit)
{
    if (!p)
        return;
    p->link_set(edit);
    // A shader-valued entry also names the shader; a value that only
    // carries a sub shader (a textured colour) keeps its own value.
    if ((p->type & 0x10000) || p->type == 11)
        editvalue::setShader(*p, edit ? edit->shader : nullptr);
}

// The pointer comes by reference and ends up null, so releasing the same variable twice does
// nothing. Pointers into the edit's entries, such as Wrapper::first, are dead afterwards.
void releaseShaderEdit(vyrRT_api *api, vyrShader_edit *&edit)
{
    if (!edit)
        return;
    edit->clear_values();
    if (api)
        api->material_edit_free(edit);
    else
        delete edit;
    edit = nullptr;
}

namespace {

// Higher order() comes first and the lower index breaks ties; an edge without a parameter counts
// as order 0. For example, (order 5, index 3) sorts before (order 5, index 4), and both sort
// before (order 0, index 0).
bool labelStackOrder(const KShaderEdge *a, const KShaderEdge *b)
{
    const int32_t oa = a->parameter() ? a->parameter()->order() : 0;
    const int32_t ob = b->parameter() ? b->parameter()->order() : 0;
    if (oa != ob)
        return oa > ob;
    return a->parameterIndex() < b->parameterIndex();
}

bool isLabelEdge(const KShaderEdge *e) { return e->parameter() && e->parameter()->hasFlag(ShaderParameter::LabelInput); }

QString nameOf(const vyrShader_edit *edit) { return QString::fromStdString(shaderEditDefinitionName(edit)); }

} // namespace

LabelStack::LabelStack(KMaterialNode *owner) : m_owner(owner) {}

// Needs an owner that can still answer renderApi(). The stack owns the composite, the bump wrapper
// and the label wrappers; the surface's and labels' own edits are merely linked from them and are
// not freed here.
LabelStack::~LabelStack()
{
    vyrRT_api *a = api();
    releaseShaderEdit(a, m_composite.edit);
    releaseShaderEdit(a, m_bump.edit);
    for (Wrapper &w : m_wrappers)
        releaseShaderEdit(a, w.edit);
    m_wrappers.clear();
}

vyrRT_api *LabelStack::api() const { return m_owner ? m_owner->renderApi() : nullptr; }

vyrShader_edit *LabelStack::newEdit(const char *shader) const
{
    KShaderGraph *g = m_owner ? m_owner->graph() : nullptr;
    return g ? g->createShaderEdit(g->createEngineShader(QString::fromLatin1(shader))) : nullptr;
}

KSurfaceNode *LabelStack::surface() const { return m_owner ? m_owner->surfaceMaterial() : nullptr; }

bool LabelStack::applyBumpToLabels() const
{
    const KSurfaceNode *s = surface();
    return s && s->applyBumpToLabels();
}

// Disabled edges are included, so a label keeps its place in the stack while switched off. The
// stable sort leaves edges with equal order and index in the sequence of the owner's input list.
QList<KShaderEdge *> LabelStack::labelEdges() const
{
    QList<KShaderEdge *> out;
    if (!m_owner)
        return out;
    for (KShaderEdge *e : m_owner->inputEdgeList())
        if (isLabelEdge(e))
            out.append(e);
    std::stable_sort(out.begin(), out.end(), labelStackOrder);
    return out;
}

int LabelStack::labelCount() const { return labelEdges().size(); }

// Answers null for an id that is no label edge of this very root. A non-null result therefore also
// proves that the owner and its graph exist, which is why the editing methods below use both
// without another test.
KShaderEdge *LabelStack::labelEdge(EdgeId id) const
{
    KShaderGraph *g = m_owner ? m_owner->graph() : nullptr;
    KShaderEdge *e = g ? g->edge(id) : nullptr;
    return e && e->target() == m_owner && isLabelEdge(e) ? e : nullptr;
}

KShaderNode *LabelStack::labelNode(EdgeId id) const
{
    const KShaderEdge *e = labelEdge(id);
    return e ? e->source() : nullptr;
}

// When one node feeds several labels, the edge nearest the top of the stack is the one returned.
EdgeId LabelStack::labelEdgeOfNode(NodeId node) const
{
    for (const KShaderEdge *e : labelEdges())
        if (e->source() && e->source()->id() == node)
            return e->id();
    return EdgeId();
}

// Follows the input of the label's colour parameter one step; a label with no valid colour
// parameter has no texture node.
KShaderNode *LabelStack::labelTextureNode(EdgeId id) const
{
    const KShaderNode *n = labelNode(id);
    const ShaderParameterPtr colour = n ? n->colorParameter() : ShaderParameterPtr();
    if (!colour || !colour->isValid())
        return nullptr;
    return n->inputNode(colour->name(), -1);
}

EdgeId LabelStack::addLabel(NodeId node)
{
    KShaderGraph *g = m_owner ? m_owner->graph() : nullptr;
    if (!g)
        return EdgeId();
    // Indexes are handed out again from 1 in stack order, which keeps the labels' relative order,
    // closes gaps and frees index 0 for the new edge. Labels at 0 and 3 become 1 and 2.
    int32_t i = 1;
    for (KShaderEdge *e : labelEdges())
        e->setParameterIndex(i++);
    return g->connect(node, m_owner->id(), KMaterialNode::labelsId(), 0);
}

// A texture cannot be a label by itself here, so it feeds the diffuse input of a new plastic
// material and that material becomes the label.
EdgeId LabelStack::addTextureLabel(NodeId textureNode)
{
    KShaderGraph *g = m_owner ? m_owner->graph() : nullptr;
    if (!g)
        return EdgeId();
    const NodeId plastic = g->createNodeOfType(QStringLiteral("vyr_plastic_simple"));
    if (!plastic.isValid())
        return EdgeId();
    g->connect(textureNode, plastic, QStringLiteral("diffuse"), -1);
    return addLabel(plastic);
}

KShaderNode *LabelStack::addTextureFileLabel(const QString &file)
{
    KShaderGraph *g = m_owner ? m_owner->graph() : nullptr;
    if (!g)
        return nullptr;
    const NodeId plastic = g->createNodeOfType(QStringLiteral("vyr_plastic_simple"));
    KShaderNode *p = g->findNode(plastic);
    if (!p)
        return nullptr;
    if (const ShaderParameterPtr c = p->colorParameter())
        if (c->value())
            c->value()->setColor(vyrColor(0.f, 0.f, 0.f));
    ShaderNodeDescriptor d;
    d.setTextureFile(file).setLabel().setTarget(plastic, QStringLiteral("diffuse"));
    // The plastic is connected as a label after the texture node is known to exist, so a failure
    // here leaves the label stack as it was.
    const NodeId texture = g->createNode(d);
    if (!texture.isValid())
        return nullptr;
    addLabel(plastic);
    return g->findNode(texture);
}

EdgeId LabelStack::replaceLabel(EdgeId id, NodeId node, bool prune)
{
    KShaderEdge *e = labelEdge(id);
    if (!e)
        return EdgeId();
    KShaderGraph *g = m_owner->graph();
    // The index has to be read before the edge is removed; the new edge takes it over, so the
    // replacement appears at the same place in the stack.
    const int32_t index = e->parameterIndex();
    e->remove(false);
    const EdgeId made = g->connect(node, m_owner->id(), KMaterialNode::labelsId(), index);
    // Pruning waits until the new edge is connected. Done earlier, it could take away the
    // replacement node, or nodes that the old and new label share, while nothing connects them to
    // the root.
    if (prune)
        g->pruneUnconnectedNodes(NodeId());
    return made;
}

// The edges trade indexes and nothing else, so between labels whose parameters differ in order()
// that order still decides. Both ids must be labels of this root, otherwise nothing changes.
void LabelStack::swapLabels(EdgeId a, EdgeId b)
{
    KShaderEdge *ea = labelEdge(a);
    KShaderEdge *eb = labelEdge(b);
    if (!ea || !eb)
        return;
    const int32_t ia = ea->parameterIndex();
    ea->setParameterIndex(eb->parameterIndex());
    eb->setParameterIndex(ia);
    m_owner->graph()->markDirty();
    m_owner->notifyChanged();
}

void LabelStack::deleteLabel(EdgeId id, bool prune)
{
    if (KShaderEdge *e = labelEdge(id))
        e->remove(prune);
}

EdgeId LabelStack::pickLabel(int32_t x, int32_t y) const
{
    vyrRT_api *a = api();
    const KShaderGraph *g = m_owner ? m_owner->graph() : nullptr;
    vyrRT_pick hit;
    if (!a || !g || !a->pick(x, y, &hit, 0) || hit.object_id == 0xFFFFFFFFu || !hit.ray || !hit.ray->hit_material)
        return EdgeId();
    // A sub-material's labels lie on its own engine material, which its
    // multi-material shows while it is the one shown.
    const vyr::MaterialId own = m_owner->isSubMaterialRoot() ? m_owner->subMaterialId() : g->materialId();
    // A hit counts when the material id matches, or when the material that was hit runs the same
    // shader as this root's engine material. The second test covers a sub-material seen through
    // its multi-material, whose id differs.
    const vyrMaterial *mine = vyr_material_get(a->scene_get(), uint32_t(own.value));
    if (int64_t(hit.material_id) != int64_t(own.value) && !(mine && hit.ray->hit_material->shader == mine->shader))
        return EdgeId();
    return pickLabelAtHit(hit.ray);
}

EdgeId LabelStack::pickLabelAtHit(vyrRay *ray) const
{
    // The engine's answer: the 1-based layer of the label stack on top at
    // the hit.
    constexpr int kLabelLayerInfo = 8;
    if (!ray || !ray->hit_material)
        return EdgeId();
    const int64_t n = vyr_call_info_shader(ray, ray->hit_material->shader, kLabelLayerInfo, nullptr);
    const QList<KShaderEdge *> edges = labelEdges();
    // The layer number indexes labelEdges() shifted by one: with three labels, 1 gives the first
    // edge and 3 the last, while 0 or 4 gives an invalid id.
    return n >= 1 && n <= edges.size() ? edges.at(int(n - 1))->id() : EdgeId();
}

vyrShader_edit *LabelStack::compositeShaderEdit() const
{
    const KSurfaceNode *s = surface();
    // Tested anew instead of looking at m_composite.edit alone, because the composite edit stays
    // allocated after the last label or the opacity mode has gone.
    const bool layered = labelCount() > 0 || (s && s->opacityMode() == 1);
    if (applyBumpToLabels()) {
        if (m_bump.edit)
            return m_bump.edit;
        return layered ? m_composite.edit : nullptr;
    }
    return layered ? m_composite.edit : nullptr;
}

// The two modes differ in nesting. With bump on labels the result is bump(composite(labels,
// surface)); otherwise it is composite(labels, bump(surface)), so the labels stay smooth. Without
// labels, opacity or bump the surface's edit comes back unchanged.
vyrShader_edit *LabelStack::compose(vyrShader_edit *surfaceEdit)
{
    if (applyBumpToLabels())
        return wrapBump(buildComposite(surfaceEdit));
    return buildComposite(surfaceBumpEdit(surfaceEdit));
}

vyrShader_edit *LabelStack::buildComposite(vyrShader_edit *inner)
{
    KSurfaceNode *s = surface();
    if (!s)
        return inner;
    const bool opacity = s->opacityMode() == 1;
    const int labels = labelCount();
    if (labels == 0 && !opacity)
        return inner;
    // Runs while the surface has no opacity edit yet. The 1 written to entry 2 is also what
    // loadComposite() looks for when it decides whether the first layer is an opacity layer.
    if (opacity && !s->opacityInfo().edit) {
        s->readSurfaceInfo(newEdit("vyr_advanced"));
        const vyrDiffuse_params &info = s->opacityInfo();
        if (info.parms[1])
            editvalue::setInt(*info.parms[1], s->opacityMapMode());
        if (info.parms[2])
            editvalue::setInt(*info.parms[2], 1);
    }
    if (!m_composite.edit)
        m_composite = vyr_shaders_params_find(newEdit("vyr_composite"));
    // If the engine shader could not be made, the surface is handed on without its layers, so the
    // root still has a material.
    if (!m_composite.edit || !m_composite.parms[0])
        return inner;
    if (m_composite.parms[1]) {
        const KShaderEdge *map = s->inputEdge(QStringLiteral("opacitymap"));
        // Also part of the round trip: loadComposite() does not consider an opacity layer unless
        // this flag is set.
        editvalue::setBool(*m_composite.parms[1], opacity && map && map->isEnabled());
    }
    vyrShader_edit_parm &list = *m_composite.parms[0];
    // Slots are the optional opacity layer, the labels, then the surface. Two labels with opacity
    // give 2 + 1 + 1 = 4: opacity in slot 0, labels in 1 and 2, the surface in 3. The label slots
    // are left to pushLabelEdges().
    const size_t size = size_t(labels) + (opacity ? 1 : 0) + 1;
    list.nested_edits.resize(size, nullptr);
    // The block is the array of layer shaders that runs parallel to nested_edits. Pointer and
    // count are reset together, so no old length remains beside a null array.
    list.block_set(nullptr);
    list.block_count_set(0);
    if (opacity)
        list.nested_edits[0] = s->opacityInfo().edit;
    list.nested_edits[size - 1] = inner;
    return m_composite.edit;
}

// The wrapper edit is made on first need and then reused, but its links and height are set on
// every call, since the inner edit, the bump source and the height may have changed.
vyrShader_edit *LabelStack::wrapBump(vyrShader_edit *inner)
{
    KSurfaceNode *s = surface();
    const KShaderEdge *bump = s ? s->inputEdge(QStringLiteral("bumpmap")) : nullptr;
    if (!bump || !bump->sourceShaderEdit())
        return inner;
    if (!m_bump.edit)
        BumpWrapperInfo::read(m_bump, newEdit("vyr_bumpmap"));
    if (!m_bump.edit)
        return inner;
    wireShaderEdit(m_bump.shader, inner);
    wireShaderEdit(m_bump.bumpmap, bump->sourceShaderEdit());
    if (m_bump.bump_scale)
        editvalue::setFloat(*m_bump.bump_scale, s->bumpHeight());
    return m_bump.edit;
}

vyrShader_edit *LabelStack::surfaceBumpEdit(vyrShader_edit *inner)
{
    KSurfaceNode *s = surface();
    // A copy of the record, but its pointers lead into the surface's own bump edit, so the wiring
    // below takes effect there. That edit stays the surface's and is not released by this class.
    const BumpWrapperInfo own = s ? s->bumpShaderEdit() : BumpWrapperInfo();
    if (!own.edit)
        return inner;
    wireShaderEdit(own.shader, inner);
    return own.edit;
}

void LabelStack::pushLabelEdges()
{
    QList<KShaderEdge *> edges;
    for (KShaderEdge *e : labelEdges())
        if (e->needsPush())
            edges.append(e);
    KSurfaceNode *s = surface();
    if (!s || !m_composite.edit || !m_composite.parms[0])
        return;
    vyrShader_edit_parm &list = *m_composite.parms[0];
    // The first label slot, matching the layout of buildComposite(): slot 0 belongs to the opacity
    // layer when there is one.
    size_t position = s->opacityMode() == 1 ? 1 : 0;
    size_t wrapper = 0;
    for (KShaderEdge *e : edges) {
        vyrShader_edit *layer = e->sourceShaderEdit();
        const KShaderNode *source = e->source();
        const KShaderType *type = source ? source->type() : nullptr;
        // A label that is itself a layered material is judged by the type of its surface; the
        // layer passed on is still the edit of the whole material.
        if (source && type && type->isLabelComposite()) {
            KShaderNode *inner = const_cast<KShaderNode *>(source)->asMaterialNode()
                                     ? const_cast<KShaderNode *>(source)->asMaterialNode()->surfaceNode()
                                     : nullptr;
            type = inner ? inner->type() : nullptr;
        }
        if (e->isEnabled() && type && !type->isLabelShader()) {
            // Wrappers form a pool that grows on demand and is reused by later pushes, including
            // wrappers adopted in loadComposite().
            if (wrapper == m_wrappers.size()) {
                Wrapper w;
                w.edit = newEdit("vyr_label");
                w.first = w.edit && w.edit->count > 0 ? &w.edit->parms[0] : nullptr;
                m_wrappers.push_back(w);
            }
            // The reference is taken after the push_back, which may move the vector's elements.
            // Wrapper::first survives such a move because it points into the edit.
            Wrapper &w = m_wrappers[wrapper++];
            wireShaderEdit(w.first, layer);
            if (w.edit)
                layer = w.edit;
        }
        e->setNeedsPush(false);
        // Guards the last slot, which holds the surface. In a list of 4, positions up to 2 are
        // written.
        if (position < list.nested_edits.size() - 1)
            list.nested_edits[position] = layer;
        ++position;
    }
}

// The outermost shader's name picks the reader. A texture preview is looked through to the edit
// linked at its entry 1, and a composite shader of another name connects nothing. An edit that is
// no composite is the surface itself.
void LabelStack::load(KGraphLoader *loader, vyrShader_edit *edit)
{
    const vyrShader_edit_view view(edit);
    if (view.is_composite()) {
        const QString name = nameOf(edit);
        if (name == QLatin1String("vyr_composite"))
            loadComposite(loader, edit);
        else if (name == QLatin1String("vyr_bumpmap"))
            loadBumpWrapper(loader, edit);
        else if (name == QLatin1String("vyr_texture_preview"))
            load(loader, edit->count > 1 ? edit->parms[1].link() : nullptr);
        return;
    }
    loader->connectShader(m_owner, KMaterialNode::surfaceId(), edit, -1);
}

void LabelStack::loadComposite(KGraphLoader *loader, vyrShader_edit *composite)
{
    m_composite = vyr_shaders_params_find(composite);
    vyrShader_edit *last = vyr_edit_list_last(m_composite);
    if (!last)
        return;
    // The surface comes first because surface() below has to find the node that this connection
    // brings in.
    loader->connectShader(m_owner, KMaterialNode::surfaceId(), last, -1);
    const size_t n = vyr_edit_list_size(m_composite);
    vyrShader_edit *first = vyr_edit_list_at(m_composite, 0);
    bool opacity = false;
    if (m_composite.parms[1] && editvalue::getBool(*m_composite.parms[1]) && n >= 2
        && nameOf(first) == QLatin1String("vyr_advanced")) {
        const vyrDiffuse_params d = vyr_diffuse_params_find(first);
        opacity = d.parms[2] && editvalue::getInt(*d.parms[2]) == 1;
    }
    if (opacity) {
        if (KSurfaceNode *s = surface())
            s->loadFromShader(loader, first);
        else
            vyr_warning("Opacity map found for surface node not supporting it\n");
    }
    int32_t k = 0;
    // Runs over the labels between the opacity layer and the surface. With n = 4 and opacity, i
    // takes 1 and 2 while k takes 0 and 1. Writing i + 1 < n avoids the unsigned wrap of n - 1. A
    // skipped layer still advances k, which leaves a harmless gap in the indexes.
    for (size_t i = opacity ? 1 : 0; i + 1 < n; ++i, ++k) {
        vyrShader_edit *layer = vyr_edit_list_at(m_composite, i);
        if (!layer)
            continue;
        if (nameOf(layer) == QLatin1String("vyr_label")) {
            Wrapper w;
            w.edit = layer;
            w.first = layer->count > 0 ? &layer->parms[0] : nullptr;
            // The wrapper is kept even when it wraps nothing, so that it is released with the
            // stack; the label to connect is the edit linked inside it.
            m_wrappers.push_back(w);
            layer = w.first ? w.first->link() : nullptr;
            if (!layer)
                continue;
        }
        loader->connectShader(m_owner, KMaterialNode::labelsId(), layer, k);
    }
}

void LabelStack::loadBumpWrapper(KGraphLoader *loader, vyrShader_edit *bump)
{
    BumpWrapperInfo::read(m_bump, bump);
    vyrShader_edit *inner = m_bump.shader ? m_bump.shader->link() : nullptr;
    if (shaderEditDefinitionName(inner) == "vyr_composite")
        loadComposite(loader, inner);
    else if (inner)
        loader->connectShader(m_owner, KMaterialNode::surfaceId(), inner, -1);
    // Flag, height and map live on the surface node, so the inner edit has to be connected before
    // this lookup.
    KSurfaceNode *s = surface();
    if (!s)
        return;
    // An outer bump wrapper is itself the sign of this mode; with the flag set, compose() builds
    // the same nesting again.
    s->setApplyBumpToLabels(true);
    if (m_bump.bump_scale)
        s->setBumpHeight(editvalue::getFloat(*m_bump.bump_scale));
    if (m_bump.bumpmap && m_bump.bumpmap->link())
        loader->connectShader(s, QStringLiteral("bumpmap"), m_bump.bumpmap->link(), -1);
}

} // namespace vyrMaterialGraph
