/*
 * Builds graph nodes and edges by walking shader edits depth first. nodeForShader finds or makes
 * the node of an edit and passes each linked parameter to connectShader, which calls nodeForShader
 * again for the source and then makes the edge. Edits that end up in no node or edge are handed to
 * the graph as orphans. When the walk is done, load goes over the nodes it made to turn legacy
 * disabled maps into disabled edges and to convert lengths, and then flags the material as
 * converted.
 */
#include "kscene/materialgraph/core/graph/kgraphloader.h"

#include <QtCore/QDebug>
#include <QtCore/QSet>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/materials/vyrrt_parameter_access.h"
#include "rtapi/materials/vyrrt_shader_names.h"
#include "vyrrender/scene/vyrscene.h"

namespace vyrMaterialGraph {

namespace {

QString nameOf(const vyrShader_edit *edit) { return QString::fromStdString(shaderEditDefinitionName(edit)); }

vyrShader_edit *entryLink(vyrShader_edit *edit, int i)
{
    // Both the count and the real size of parms bound the index; a null edit or an index past
    // either gives null.
    return edit && i < edit->count && size_t(i) < edit->parms.size() ? edit->parms[size_t(i)].link() : nullptr;
}

// Restores the graph's commit guard on every way out of a load.
class CommitGuard {
public:
    // The earlier value is kept instead of assuming false, so a load started while the graph is
    // already committing leaves that state as it was.
    explicit CommitGuard(KShaderGraph *g) : m_graph(g), m_previous(g->isCommitting()) { g->setCommitting(true); }
    ~CommitGuard() { m_graph->setCommitting(m_previous); }

private:
    KShaderGraph *m_graph;
    bool m_previous;
};

} // namespace

KGraphLoader::KGraphLoader(KShaderGraph *graph, vyrShader_edit *materialEdit, vyrShader_edit *geometryEdit)
    : m_graph(graph), m_materialEdit(materialEdit), m_geometryEdit(geometryEdit)
{
    const vyrMaterial *m = materialEdit ? materialEdit->material : nullptr;
    // An edit without a material counts as not converted, so conversion starts switched on for it.
    m_convertUnits = !(m && (m->flags & VYR_MATERIAL_METER_SCALED));
}

KShaderNode *KGraphLoader::load()
{
    if (!m_graph)
        return nullptr;
    CommitGuard guard(m_graph);
    if (m_convertUnits) {
        // The negated comparison turns conversion off for zero, a negative scale and NaN alike, so
        // the later division has a positive divisor. Missing scene options count as a scale of 0.
        const vyrScene_options *o = m_graph->scene() ? vyr_scene_options(m_graph->scene()) : nullptr;
        m_unitScale = o ? o->meter_scale : 0.f;
        if (!(m_unitScale > 0.f))
            m_convertUnits = false;
    }
    // A plain load makes nodes for the given edits and their inputs alone, and root() stays null.
    // A full load puts a root node on top and takes the result from the surface that the root
    // found while its edit was attached.
    if (m_mode == PlainLoad) {
        m_result = nodeForShader(m_materialEdit);
        if (m_geometryEdit)
            m_geometry = nodeForShader(m_geometryEdit);
    } else {
        vyrShader_edit *edit = m_materialEdit;
        // A preview wrapper is peeled off before the root sees the edit, otherwise the root would
        // be attached to the wrapper instead of the material beneath it.
        if (nameOf(edit) == QLatin1String("vyr_texture_preview"))
            edit = unwrapPreview(edit);
        KShaderNode *root = createFor(QStringLiteral("__root"), edit);
        m_root = root ? root->asMaterialNode() : nullptr;
        if (m_root) {
            // createFor does not record the node it makes; nodeForShader does that for its own, so
            // the root has to be entered here.
            m_created.append(m_root);
            m_result = m_root->surfaceNode();
            if (m_geometryEdit)
                connectShader(m_root, KMaterialNode::geometryId(), m_geometryEdit, -1);
            // A root without a stored position goes to the right of its surface: a surface at
            // (100, 40) puts the root at (350, 40).
            if (!m_root->hasPosition() && m_result && m_result->hasPosition())
                m_root->setPosition(m_result->position() + QPointF(250, 0));
        }
    }
    // This waits until the whole tree is loaded, because the edge out of a node is made after the
    // node itself and fixLegacyDisabled looks at output edges.
    for (KShaderNode *n : qAsConst(m_created)) {
        fixLegacyDisabled(n);
        convertUnits(n);
    }
    if (vyrMaterial *m = m_materialEdit ? m_materialEdit->material : nullptr) {
        vyrRT_api_lock_unless_held lock(m_graph->renderApi());
        // A later loader for this material finds the flag and leaves the lengths alone; without it
        // they would be divided a second time.
        m->flags |= VYR_MATERIAL_METER_SCALED;
    }
    return m_result;
}

vyrShader_edit *KGraphLoader::unwrapPreview(vyrShader_edit *edit)
{
    // Entry 0 links the previewed shader, entry 1 the material and entry 2 holds the mode, which
    // is 0 when the wrapper has no third entry.
    vyrShader_edit *previewed = entryLink(edit, 0);
    vyrShader_edit *material = entryLink(edit, 1);
    const int32_t mode = edit && edit->count > 2 ? editvalue::getInt(edit->parms[2]) : 0;
    if (previewed) {
        KShaderNode *node = nodeForShader(previewed);
        // The graph takes one preview: once it has a valid one, or when the previewed shader gives
        // no node, the wrapper is kept as an orphan. The material link is returned in either case
        // and may be null.
        if (node && !m_graph->hasValidPreview())
            m_graph->adoptPreview(edit, node->id(), mode);
        else
            m_graph->keepOrphanEdit(edit);
    } else {
        m_graph->keepOrphanEdit(edit);
    }
    return material;
}

KShaderNode *KGraphLoader::createFor(const QString &typeName, vyrShader_edit *edit)
{
    KShaderTypeModel *types = m_graph->shaderTypeModel();
    const KShaderType *type = types ? types->typeByName(typeName) : nullptr;
    KShaderNode *node = type ? type->createNode(m_graph) : nullptr;
    if (!node)
        return nullptr;
    // The node is announced before its edit is attached, so a refused edit has to be answered with
    // nodeDeleted to keep listeners in step. The id is copied first because the node is gone by
    // then.
    emit m_graph->nodeCreated(node->id());
    if (!node->attachShaderEdit(this, edit)) {
        const NodeId id = node->id();
        delete node;
        emit m_graph->nodeDeleted(id);
        return nullptr;
    }
    return node;
}

KShaderNode *KGraphLoader::wrappedSurface(vyrShader_edit *edit)
{
    const vyrShader_edit_view view(edit);
    vyrShader_edit *inner = view.edit();
    if (!inner) {
        qDebug() << "Invalid surface shader";
        return nullptr;
    }
    vyrShader_edit *opacity = nullptr;
    vyrShader_edit *attach = inner;
    // A composite with more layers becomes a label composite node of its own. With a single layer
    // the composite gets no node: its top layer is attached to the material's node, its alpha
    // layer is loaded as opacity, and the composite edit itself goes to the graph.
    if (view.is_composite()) {
        if (view.has_more_layers())
            return createFor(QStringLiteral("__label_composite"), edit);
        opacity = view.alpha_layer();
        attach = view.top_layer();
        m_graph->keepOrphanEdit(edit);
    }
    KShaderTypeModel *types = m_graph->shaderTypeModel();
    const KShaderType *type = types ? types->typeByName(QString::fromStdString(view.name())) : nullptr;
    // The type comes from the name the view gives, not from the wrapper's own name, and it has to
    // be a material type; anything else yields no node.
    if (!type || !type->isMaterial()) {
        qWarning() << (type ? type->name() : QString::fromStdString(view.name())) << "is not a material?";
        return nullptr;
    }
    KShaderNode *node = createFor(type->name(), attach);
    if (!node)
        return nullptr;
    KSurfaceNode *surface = node->asSurfaceNode();
    if (surface && opacity)
        surface->loadFromShader(this, opacity);
    // A bump wrapper around the material alone is the node's own.
    vyrShader_edit *bump = view.is_composite() ? view.top_layer() : edit;
    // In a composite the bump wrapper is looked for on the top layer, otherwise it is the edit
    // itself. A composite directly over a material fails the name test and adopts nothing.
    if (surface && nameOf(bump) == QLatin1String("vyr_bumpmap"))
        surface->adoptBumpWrapper(this, bump);
    return node;
}

KShaderNode *KGraphLoader::resolve(vyrShader_edit *edit, bool &created)
{
    created = false;
    if (!edit)
        return nullptr;
    // The match is on the engine shader, not on the edit, so a texture linked from two places
    // becomes one node with two output edges. An edit without a shader matches nothing.
    for (NodeId id : m_graph->nodeIds()) {
        KShaderNode *n = m_graph->findNode(id);
        if (n && edit->shader && n->engineShader() == edit->shader) {
            if (n->shaderEdit() != edit) {
                // A second copy of a shader met before: none of it becomes
                // a node.
                m_graph->keepOrphanTree(edit);
                m_graph->relinkAfterLoad();
            }
            return n;
        }
    }
    const QString name = nameOf(edit);
    KShaderNode *node = nullptr;
    // A preview wrapper met inside the tree stands for its material, so the search starts again
    // there; a missing material ends it with null.
    if (name == QLatin1String("vyr_texture_preview"))
        return resolve(unwrapPreview(edit), created);
    // Files name engine shaders only. A shader named as one of the graph's
    // own kinds (its root, a label composite) would build a material around
    // itself without end.
    KShaderTypeModel *types = m_graph->shaderTypeModel();
    if (const KShaderType *type = types ? types->typeByName(name) : nullptr; type && !type->isEngineType()) {
        qWarning() << name << "is no shader of the engine's";
        return nullptr;
    }
    if (name == QLatin1String("vyr_composite") || name == QLatin1String("vyr_bumpmap"))
        node = wrappedSurface(edit);
    else
        node = createFor(name, edit);
    // Tells nodeForShader whether inputs are still to be loaded. A node found in the graph reports
    // false, which ends the recursion at shared shaders.
    created = node != nullptr;
    return node;
}

KShaderNode *KGraphLoader::nodeForShader(vyrShader_edit *edit)
{
    bool created = false;
    KShaderNode *node = resolve(edit, created);
    if (!created)
        return node;
    m_created.append(node);
    // A material root made of a label composite loaded its layers through
    // its label stack, which owns their edits now.
    if (node->asMaterialNode())
        return node;
    // Holds the addresses of the entries that belong to a parameter. The last loop compares by
    // address, so parms must not be reallocated in between.
    QSet<const vyrShader_edit_parm *> loaded;
    for (const ShaderParameterPtr &p : node->parameterTable()) {
        if (!p->isValid())
            continue;
        vyrShader_edit_parm *e = node->engineParameter(p);
        if (!e)
            continue;
        loaded.insert(e);
        if (e->type == ShaderParameter::TypeShaderList) {
            // Lists load only in the label stack; a plain node keeps them.
            for (vyrShader_edit *entry : e->nested_edits)
                m_graph->keepOrphanTree(entry);
        } else if (e->link()) {
            // Recurses into the source, so everything upstream of this input is loaded before its
            // edge is made.
            connectShader(node, p->name(), e->link(), -1);
        }
    }
    // Inputs on entries the node has no parameter for are no one's but the
    // graph's: the node lets go of every link.
    if (vyrShader_edit *edit = node->shaderEdit()) {
        for (int32_t i = 0; i < edit->count && size_t(i) < edit->parms.size(); ++i) {
            const vyrShader_edit_parm &e = edit->parms[size_t(i)];
            if (loaded.contains(&e))
                continue;
            m_graph->keepOrphanTree(e.link());
            for (vyrShader_edit *entry : e.nested_edits)
                m_graph->keepOrphanTree(entry);
        }
    }
    return node;
}

KShaderEdge *KGraphLoader::connectShader(KShaderNode *target, const QString &parameter, vyrShader_edit *edit,
                                         int index)
{
    if (!target || !edit)
        return nullptr;
    // A conversion shader between source and target gets no node but travels on the edge: texture
    // to conversion to material becomes one edge from texture to material that carries the
    // conversion.
    vyrShader_edit *conversion = nullptr;
    if (vyrShader_edit *real = edgeShaderInput(edit)) {
        conversion = edit;
        edit = real;
    } else if (edgeShaderKind(edit) == EdgeDisabled) {
        // A disabled edge whose source was dropped has nothing to load.
        conversion = edit;
        edit = nullptr;
    }
    KShaderNode *source = edit ? nodeForShader(edit) : nullptr;
    if (!source) {
        qWarning() << "Failed to create shader node for " << (target->type() ? target->type()->name() : QString())
                   << "/" << parameter;
        // The tree is kept from its topmost edit, so a conversion takes the input below it along.
        m_graph->keepOrphanTree(conversion ? conversion : edit);
        return nullptr;
    }
    // Loading the same input twice gives back the first edge instead of a duplicate. The
    // conversion alone is then kept, not its tree, because the source below it already has a node.
    for (KShaderEdge *e : target->inputEdgeList())
        if (e->source() == source && e->parameterName() == parameter && e->parameterIndex() == index) {
            if (conversion)
                m_graph->keepOrphanEdit(conversion);
            return e;
        }
    KShaderEdge *made = m_graph->createEdge(source, target, parameter, conversion, index);
    // A refused edge leaves its conversion shader to no one.
    if (!made && conversion)
        m_graph->keepOrphanTree(conversion);
    return made;
}

void KGraphLoader::fixLegacyDisabled(KShaderNode *node)
{
    if (!node || !node->type() || node->type()->name() != QLatin1String("__texture_map"))
        return;
    vyrShader_edit_parm *disabled = node->engineParameterByName(QStringLiteral("disabled"));
    if (!disabled || !editvalue::getBool(*disabled))
        return;
    // The flag is cleared in the edit so that the edge alone carries the disabled state and a
    // later load does not apply it again.
    editvalue::setBool(*disabled, false);
    if (node->outputEdgeList().size() == 1) {
        KShaderEdge *e = node->outputEdgeList().first();
        // Where the map feeds a node that itself has a single output, the edge after that node is
        // switched off: for map to X to surface it is the edge from X to surface.
        if (e->target() && e->target()->outputEdgeList().size() == 1)
            e = e->target()->outputEdgeList().first();
        e->setEnabled(false);
    }
    m_changed = true;
}

void KGraphLoader::convertUnits(KShaderNode *node)
{
    // The scale is 0 until load has read it, so the test also prevents a division by zero.
    if (!m_convertUnits || m_unitScale == 0.f || !node || !node->usesLengthUnits())
        return;
    for (const ShaderParameterPtr &p : node->parameterTable()) {
        // The array and shader input bits are masked out, so base type 3 passes with or without
        // them; the parameter must also be in meters and hold a value.
        if ((p->type() & ~(ShaderParameter::TypeArray | ShaderParameter::TypeShaderInput)) != 3
            || p->unit() != ShaderParameter::UnitMeter || !p->value())
            continue;
        qDebug() << "Converting " << p->name() << " on " << node->name() << " id " << node->id();
        // Meters become scene units: with a scale of 0.01, a length of 2 becomes 200.
        p->value()->setFloat(p->value()->toFloat() / m_unitScale);
        m_changed = true;
    }
}

} // namespace vyrMaterialGraph
