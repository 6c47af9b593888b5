/*
 * Links a source node's edit to a parameter of a target node, with a conversion edit in between
 * when the kind chosen from the two value types has an engine shader. updateConversion() picks the
 * kind, setKind() swaps the conversion edit when the kind changes, and sourceShaderEdit() hands
 * the result to the target. For a loaded edit the way is reversed and updateKind() reads the kind
 * from the shader's name. Both directions share one table of names.
 */
#include "kscene/materialgraph/core/graph/kshaderedge.h"

#include <cstring>

#include "kscene/materialgraph/core/engine/enginedefinition.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/types/edgeconversion.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"

namespace vyrMaterialGraph {

namespace {

struct EdgeShaderRow {
    int32_t kind;
    const char *plain;
    const char *animated;
};

constexpr EdgeShaderRow kEdgeShaders[] = {
    {EdgeRgbaToRgb, "edgeshader_rgba_rgb", "edgeshader_rgba_rgb_animated"},
    {EdgeColorToFloat, "edgeshader_rgba_float", "edgeshader_rgba_float_animated"},
    {EdgeFloatToRgb, "edgeshader_float_rgb", "edgeshader_float_rgb_animated"},
    {EdgeFloatToRgba, "edgeshader_float_rgba", "edgeshader_float_rgba_animated"},
    {EdgeDisabled, "edgeshader_disabled", nullptr},
};

} // namespace

const char *edgeShaderName(int32_t kind, bool animated)
{
    // EdgeDisabled has no animated name, so it gives "edgeshader_disabled" even when animated is
    // true; EdgeDirect has no row and gives null.
    for (const EdgeShaderRow &row : kEdgeShaders)
        if (row.kind == kind)
            return animated && row.animated ? row.animated : row.plain;
    return nullptr;
}

int32_t edgeShaderKind(const vyrShader_edit *edit)
{
    if (!edit)
        return -1;
    const QByteArray name = engineDefinitionName(engineDefinitionOf(edit->shader));
    if (name.isEmpty())
        return -1;
    // Both names of a row lead to the same kind: "edgeshader_float_rgb" and its animated form both
    // give 3.
    for (const EdgeShaderRow &row : kEdgeShaders)
        if (name == row.plain || (row.animated && name == row.animated))
            return row.kind;
    return -1;
}

vyrShader_edit *edgeShaderInput(const vyrShader_edit *edit)
{
    // The kind test comes first because it also catches a null edit, which the rest of the
    // condition would dereference.
    if (edgeShaderKind(edit) == -1 || edit->count < 1 || edit->parms.empty())
        return nullptr;
    return edit->parms[0].link();
}

KShaderEdge::~KShaderEdge()
{
    // This reaches the render API through the end nodes, so an edge must be destroyed before them;
    // KShaderGraph::clear() keeps that order.
    releaseConversion();
    m_parameter.reset();
}

void KShaderEdge::releaseConversion()
{
    if (!m_conversion)
        return;
    // The linked edit belongs to the source node, so the link is cut before the conversion is
    // cleared and given back.
    if (m_conversion->count > 0 && !m_conversion->parms.empty())
        m_conversion->parms[0].link_set(nullptr);
    m_conversion->clear_values();
    vyrRT_api *api = m_target ? m_target->renderApi() : (m_source ? m_source->renderApi() : nullptr);
    if (api)
        api->material_edit_free(m_conversion);
    else
        delete m_conversion;
    m_conversion = nullptr;
}

void KShaderEdge::setEndpoints(KShaderNode *source, KShaderNode *target, const QString &parameter, int32_t index)
{
    m_source = source;
    m_target = target;
    m_parameterName = parameter;
    // Kind and conversion edit are not touched here; they describe the old ends until
    // updateConversion() runs.
    m_parameter = target ? target->parameter(parameter) : ShaderParameterPtr();
    m_index = index;
}

vyrShader_edit *KShaderEdge::sourceShaderEdit() const
{
    if (m_conversion)
        return m_conversion;
    return m_source ? m_source->shaderEdit() : nullptr;
}

void KShaderEdge::setParameterIndex(int32_t index)
{
    m_index = index;
    // The move is only announced; unlike setEnabled(), this schedules no commit.
    if (KShaderGraph *g = m_target ? m_target->graph() : nullptr)
        emit g->edgeChanged(m_id);
}

void KShaderEdge::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (m_source)
        m_source->edgeChanged(this, false);
    if (m_target)
        m_target->edgeChanged(this, false);
    KShaderGraph *g = m_target ? m_target->graph() : (m_source ? m_source->graph() : nullptr);
    if (!g)
        return;
    g->markDirty();
    g->scheduleCommit();
    emit g->edgeChanged(m_id);
    if (m_source)
        emit g->nodeChanged(m_source->id());
    if (m_target)
        emit g->nodeChanged(m_target->id());
}

void KShaderEdge::updateConversion()
{
    // The engine's own entry decides where there is one: a colour the node
    // shows with alpha may be plain rgb in the engine.
    const vyrShader_edit_parm *entry = m_target && m_parameter ? m_target->engineParameter(m_parameter) : nullptr;
    const int32_t type = entry ? entry->type : (m_parameter ? m_parameter->type() : 0);
    // The array and shader-input bits say how a value is supplied, so they are masked out before
    // the value types are compared.
    const int32_t p = type & ~(ShaderParameter::TypeArray | ShaderParameter::TypeShaderInput);
    const int32_t s = m_source ? m_source->outputType() : 0;
    setKind(m_enabled ? edgeConversionKind(s, p) : int32_t(EdgeDisabled));
    if (!m_conversion || m_conversion->count < 1 || m_conversion->parms.empty())
        return;
    vyrShader_edit_parm &first = m_conversion->parms[0];
    vyrShader_edit *input = m_source ? m_source->shaderEdit() : nullptr;
    // Linked again on each call, even when the kind has not changed, since the source may have a
    // different edit by now.
    first.link_set(input);
    if (first.type & ShaderParameter::TypeShaderInput)
        editvalue::setShader(first, input ? input->shader : nullptr);
}

void KShaderEdge::setKind(int32_t kind)
{
    if (kind == m_kind)
        return;
    // Going from kind 1 to 0 frees the conversion and creates none, as EdgeDirect has no shader;
    // sourceShaderEdit() then returns the source's own edit.
    releaseConversion();
    const bool animated = m_source && m_source->type() && m_source->type()->isAnimationNode();
    if (const char *name = edgeShaderName(kind, animated)) {
        KShaderGraph *g = m_target ? m_target->graph() : nullptr;
        if (g)
            m_conversion = g->createShaderEdit(g->createEngineShader(QString::fromLatin1(name)));
    }
    m_kind = kind;
}

void KShaderEdge::updateKind()
{
    // No conversion edit means a direct edge, kind 0; a shader that is not in the table gives -1.
    m_kind = m_conversion ? edgeShaderKind(m_conversion) : 0;
    // Sets the flag directly, because setEnabled() would mark the graph dirty and schedule a
    // commit.
    if (m_kind == EdgeDisabled)
        m_enabled = false;
}

void KShaderEdge::remove(bool prune)
{
    KShaderGraph *g = m_target ? m_target->graph() : (m_source ? m_source->graph() : nullptr);
    if (!g)
        return;
    g->deleteEdge(m_id);
    // Pruning has to follow the deletion, since the edge still connects its source until then.
    if (prune)
        g->pruneUnconnectedNodes(NodeId());
}

bool KShaderEdge::isIgnoredLabel() const
{
    if (!m_parameter || !m_parameter->hasFlag(ShaderParameter::LabelInput) || !m_target)
        return false;
    KMaterialNode *root = m_target->asMaterialNode();
    return root && !root->hasSurfaceMaterial();
}

} // namespace vyrMaterialGraph
