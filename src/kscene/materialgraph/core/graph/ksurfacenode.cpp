/*
 * Pushes a surface node's values and input edges into engine edits, with helper edits in between
 * for bump, opacity and label colour. A commit runs prepareCommit first to fix the opacity state,
 * then pushParameters to refresh the helpers and choose the edit that shaderEdit returns, then
 * pushEdges to link the sources in. Loading goes the other way: existing helper edits are taken
 * over, their values copied into the node's parameters and their sources reconnected through the
 * loader. The node keeps its helper edits until it replaces them or is destroyed.
 */
#include "kscene/materialgraph/core/graph/ksurfacenode.h"

#include <limits>

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/graph/kgraphloader.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/labelstack.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/parameters/shaderparameterdecl.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/materials/vyrrt_shader_names.h"


namespace vyrMaterialGraph {

namespace {

const QString kBumpMap = QStringLiteral("bumpmap");
const QString kBumpHeight = QStringLiteral("bump_height");
const QString kApplyBump = QStringLiteral("apply_bump_to_labels");
const QString kOpacityMap = QStringLiteral("opacitymap");
const QString kOpacityMode = QStringLiteral("opacitymap_mode");

QString label(const char *text) { return QCoreApplication::translate("ShaderEditor", text); }

} // namespace

KSurfaceNode::KSurfaceNode(KShaderGraph *graph, const KShaderType *type) : KShaderNode(graph, type) {}

// m_effective needs no release of its own: when set, it points at the bump wrapper's edit.
KSurfaceNode::~KSurfaceNode()
{
    releaseShaderEdit(renderApi(), m_opacity.edit);
    releaseShaderEdit(renderApi(), m_bump.edit);
    releaseShaderEdit(renderApi(), m_edgeMask.edit);
}

KShaderNode *KSurfaceNode::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KSurfaceNode(graph, type);
}

void KSurfaceNode::declareParameters()
{
    // The base goes first so that the surface inputs replace engine parameters of the same name.
    KShaderNode::declareParameters();
    declareSurfaceParameters();
}

// The orders from -9000 down to -9004 lie below those of the engine parameters, which count down
// from 0, and above "sync" at -10000.
void KSurfaceNode::declareSurfaceParameters()
{
    using P = ShaderParameter;
    if (supportsBump()) {
        ShaderParameterPtr bump = ShaderParameter::createVarArgs(kBumpMap, label("Bump"), -9000, 0x10003);
        bump->addFlags(P::BumpShader | P::ShowSocket);
        addParameter(bump);
        addParameter(ShaderParameterDecl(kBumpHeight, label("Bump Height")).setOrder(-9001).setType(3));
        addParameter(ShaderParameterDecl(kApplyBump, label("Apply Bump To Labels")).setOrder(-9002).setType(7));
        // The starting height of 1 equals what bumpHeight returns when the parameter is missing.
        if (const ShaderParameterPtr h = parameter(kBumpHeight))
            if (h->value())
                h->value()->setFloat(1.f);
    }
    if (supportsOpacity()) {
        ShaderParameterPtr opacity = ShaderParameter::createVarArgs(kOpacityMap, label("Opacity"), -9003, 0x10001);
        opacity->addFlags(P::ShowSocket);
        addParameter(opacity);
        addParameter(ShaderParameterDecl(kOpacityMode, label("Opacity Map Mode")).setOrder(-9004).setType(6));
        // Mode 2 is likewise the fallback of opacityMapMode.
        if (const ShaderParameterPtr m = parameter(kOpacityMode))
            if (m->value())
                m->value()->setInt(2);
    }
}

// This and the accessors below work on parameters that exist only if the type supports the input.
// Without them the getters return a default and the setters do nothing.
float KSurfaceNode::bumpHeight() const
{
    const ShaderParameterPtr p = parameter(kBumpHeight);
    return p && p->value() ? p->value()->toFloat() : 1.f;
}
void KSurfaceNode::setBumpHeight(float height)
{
    if (const ShaderParameterPtr p = parameter(kBumpHeight))
        if (p->value())
            p->value()->setFloat(height);
}
bool KSurfaceNode::applyBumpToLabels() const
{
    const ShaderParameterPtr p = parameter(kApplyBump);
    return p && p->value() && p->value()->toBool();
}
void KSurfaceNode::setApplyBumpToLabels(bool on)
{
    if (const ShaderParameterPtr p = parameter(kApplyBump))
        if (p->value())
            p->value()->setBool(on);
}
int32_t KSurfaceNode::opacityMapMode() const
{
    const ShaderParameterPtr p = parameter(kOpacityMode);
    return p && p->value() ? p->value()->toInt() : 2;
}
void KSurfaceNode::setOpacityMapMode(int32_t mode)
{
    if (const ShaderParameterPtr p = parameter(kOpacityMode))
        if (p->value())
            p->value()->setInt(mode);
}

// A node without a type counts as supporting both inputs.
bool KSurfaceNode::supportsBump() const { return !type() || !type()->hasNoBump(); }
bool KSurfaceNode::supportsOpacity() const { return !type() || !type()->hasNoOpacity(); }

int32_t KSurfaceNode::opacityMode() const
{
    if (!supportsOpacity() || !isParameterConnected(kOpacityMap))
        return 0;
    return isLabelLayer() ? 2 : 1;
}

// One matching output edge is enough: a node that feeds a root's surface and also a label input
// counts as a label, so opacityMode gives 2 once its opacity map is connected.
bool KSurfaceNode::isLabelLayer() const
{
    for (const KShaderEdge *e : outputEdgeList()) {
        const ShaderParameterPtr &p = e->parameter();
        if (!p)
            continue;
        if (p->hasFlag(ShaderParameter::LabelInput))
            return true;
        if (p->hasFlag(ShaderParameter::SurfaceInput) && e->target() && e->target()->type()
            && e->target()->type()->isLabelComposite())
            return true;
    }
    return false;
}

// A single surface edge into a root or label composite makes this false, whatever the other edges
// do. With no output edges it is true.
bool KSurfaceNode::wrapsOwnBump() const
{
    for (const KShaderEdge *e : outputEdgeList()) {
        const KShaderNode *target = e->target();
        const KShaderType *t = target ? target->type() : nullptr;
        if (t && (t->isRoot() || t->isLabelComposite()) && e->parameter()
            && e->parameter()->hasFlag(ShaderParameter::SurfaceInput))
            return false;
    }
    return true;
}

vyrShader_edit *KSurfaceNode::shaderEdit() const { return m_effective ? m_effective : KShaderNode::shaderEdit(); }

// pushParameters and pushEdges use this stored state instead of asking opacityMode again, so both
// take the same branch within a commit.
void KSurfaceNode::prepareCommit() { m_opacityState = opacityMode(); }

void KSurfaceNode::readSurfaceInfo(vyrShader_edit *edit)
{
    // Taking the same edit again must not reach the release below, which would give back the edit
    // being kept.
    if (edit == m_opacity.edit)
        return;
    releaseShaderEdit(renderApi(), m_opacity.edit);
    m_opacity = vyr_diffuse_params_find(edit);
}

// A null edit clears the link. An entry of type 0x10003 has the 0x10000 bit and so gets link and
// shader, while one of type 3 gets the link alone. Callers may pass a null entry.
void KSurfaceNode::wire(vyrShader_edit_parm *p, vyrShader_edit *edit)
{
    if (!p)
        return;
    p->link_set(edit);
    // A shader-valued entry also names the shader; a value that only
    // carries a sub shader (a textured colour) keeps its own value.
    if ((p->type & 0x10000) || p->type == 11)
        editvalue::setShader(*p, edit ? edit->shader : nullptr);
}

BumpWrapperInfo KSurfaceNode::bumpShaderEdit()
{
    const KShaderEdge *e = inputEdge(kBumpMap);
    // Without a connected source the result is empty even if a wrapper exists. The wrapper stays
    // in m_bump for reuse, but pushParameters then falls back to the node's own edit.
    if (!e || !e->sourceShaderEdit())
        return BumpWrapperInfo();
    if (!m_bump.edit && graph())
        BumpWrapperInfo::read(m_bump, graph()->createShaderEdit(graph()->createEngineShader(QStringLiteral("vyr_bumpmap"))));
    if (!m_bump.edit)
        return BumpWrapperInfo();
    wire(m_bump.bumpmap, e->sourceShaderEdit());
    if (m_bump.bump_scale)
        editvalue::setFloat(*m_bump.bump_scale, bumpHeight());
    return m_bump;
}

void KSurfaceNode::pushParameters()
{
    // The base version is called by name because the override may still return the wrapper from
    // the last commit, which would then be linked to itself.
    vyrShader_edit *own = KShaderNode::shaderEdit();
    // Cleared on each push, so that a wrapper stops being used once its bump texture is
    // disconnected or a root takes over the bump.
    m_effective = nullptr;
    if (supportsBump() && wrapsOwnBump()) {
        const BumpWrapperInfo wrapper = bumpShaderEdit();
        if (wrapper.edit && own) {
            wire(wrapper.shader, own);
            m_effective = wrapper.edit;
        }
    }
    if (m_opacityState == 2)
        updateEdgeMask();
    KShaderNode::pushParameters();
    // The opacity layer belongs to the node but is no part of its own edit, so its mode entry is
    // written separately.
    if (m_opacity.edit && m_opacity.parms[1])
        editvalue::setInt(*m_opacity.parms[1], opacityMapMode());
    // Covers a wrapper that was not refreshed above, as when a root or composite takes the node's
    // surface and bumpShaderEdit was not called here.
    if (m_bump.edit && m_bump.bump_scale)
        editvalue::setFloat(*m_bump.bump_scale, bumpHeight());
}

// Makes the mask on first need and writes its constant values. The links to its sources are set
// later, in pushEdgeMask.
void KSurfaceNode::updateEdgeMask()
{
    if (!m_edgeMask.edit && graph())
        m_edgeMask = vyr_edit_params_first3(graph()->createShaderEdit(graph()->createEngineShader(QStringLiteral("vyr_edge_mask"))));
    if (!m_edgeMask.edit)
        return;
    const ShaderParameterPtr colour = colorParameter();
    if (colour && colour->value()) {
        vyrColor c(0.f);
        c = colour->value()->toColor(c);
        vyr_edit_param_set_color(m_edgeMask, c.r, c.g, c.b);
    } else {
        // Readers of the edit know this sentinel; the renderer falls back
        // to a finite colour.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        vyr_edit_param_set_color(m_edgeMask, nan, nan, nan);
    }
    vyr_edit_param_set_mode(m_edgeMask, opacityMapMode());
}

// Puts the mask between the colour entry and its source. With texture A on the colour and B on the
// opacity, the mask's first entry links to A, its second to B, and the colour entry to the mask.
void KSurfaceNode::pushEdgeMask()
{
    const ShaderParameterPtr colour = colorParameter();
    vyrShader_edit_parm *entry = colour && colour->isValid() ? engineParameter(colour) : nullptr;
    if (!entry)
        return;
    if (!m_edgeMask.edit)
        return;
    // Old links go first, since the colour slot is wired again only if the colour has an input
    // edge; a disconnected source would otherwise stay.
    vyr_edit_params_clear_subedits(m_edgeMask);
    KShaderEdge *opacity = inputEdge(kOpacityMap);
    // The colour entry is cleared only if it still points at the mask, so a link to anything else
    // survives.
    if (m_opacityState != 2 || !opacity) {
        // The colour's own edge, if any, is written after this.
        if (entry->link() == m_edgeMask.edit)
            entry->link_set(nullptr);
        return;
    }
    // The opacity is a shader input: the entry names the shader too, or the
    // engine drops the link.
    wire(m_edgeMask.parms[1], opacity->sourceShaderEdit());
    opacity->setNeedsPush(false);
    if (KShaderEdge *feed = inputEdge(colour->name())) {
        wire(m_edgeMask.parms[0], feed->sourceShaderEdit());
        // Marked as done so that the loop in pushEdges does not write this edge straight to the
        // colour entry and displace the mask.
        feed->setNeedsPush(false);
    }
    entry->link_set(m_edgeMask.edit);
}

void KSurfaceNode::clearShaderValues() { KShaderNode::clearShaderValues(); }

void KSurfaceNode::pushEdges()
{
    // Must run before the loop, because it settles edges that the loop would otherwise push. State
    // 0 goes in too, to unhook a mask left on the colour entry by an earlier commit.
    if (supportsOpacity() && m_opacityState != 1)
        pushEdgeMask();
    for (KShaderEdge *edge : inputEdgeList()) {
        if (!edge->needsPush())
            continue;
        // Bump and opacity edges end at helper edits, so they never reach pushEdge. They are
        // marked done even when no helper exists; bumpShaderEdit wires the bump source itself when
        // it makes the wrapper.
        if (edge->parameterName() == kBumpMap) {
            if (m_bump.edit)
                wire(m_bump.bumpmap, edge->sourceShaderEdit());
            edge->setNeedsPush(false);
        } else if (edge->parameterName() == kOpacityMap) {
            // In state 2 the mask already carries the opacity source, so the layer is wired in
            // state 1 alone.
            if (m_opacity.edit && m_opacityState == 1)
                wire(m_opacity.parms[0], edge->sourceShaderEdit());
            edge->setNeedsPush(false);
        } else {
            pushEdge(edge);
        }
    }
}

void KSurfaceNode::adoptBumpWrapper(KGraphLoader *loader, vyrShader_edit *edit)
{
    // The wrapper already held is left alone, as releasing it would give back the edit about to be
    // read.
    if (!edit || edit == m_bump.edit)
        return;
    releaseShaderEdit(renderApi(), m_bump.edit);
    BumpWrapperInfo::read(m_bump, edit);
    // Stored in the parameter because later commits write the wrapper's scale from there; a loaded
    // height of 0.5 would otherwise go back to 1.
    if (m_bump.bump_scale)
        setBumpHeight(editvalue::getFloat(*m_bump.bump_scale));
    if (loader && m_bump.bumpmap && m_bump.bumpmap->link())
        loader->connectShader(this, kBumpMap, m_bump.bumpmap->link(), -1);
}

bool KSurfaceNode::attachShaderEdit(KGraphLoader *loader, vyrShader_edit *edit)
{
    if (!KShaderNode::attachShaderEdit(loader, edit))
        return false;
    // From here on the attach has succeeded, so a missing mask just ends the work with true.
    if (!type() || !type()->isLabelMaterial())
        return true;
    const ShaderParameterPtr colour = colorParameter();
    vyrShader_edit_parm *entry = colour && colour->isValid() ? engineParameter(colour) : nullptr;
    vyrShader_edit *mask = entry ? entry->link() : nullptr;
    if (!mask || shaderEditDefinitionName(mask) != "vyr_edge_mask")
        return true;
    // The former mask is given back unless it is the one found, which is kept.
    if (m_edgeMask.edit != mask)
        releaseShaderEdit(renderApi(), m_edgeMask.edit);
    m_edgeMask = vyr_edit_params_first3(mask);
    setOpacityMapMode(vyr_edit_param_flags(m_edgeMask));
    vyrShader_edit *fed = m_edgeMask.parms[0] ? m_edgeMask.parms[0]->link() : nullptr;
    vyrShader_edit *opacity = m_edgeMask.parms[1] ? m_edgeMask.parms[1]->link() : nullptr;
    // Both sources were read from the mask before this unlink. The loader then gives colour and
    // opacity ordinary edges, and the next commit in state 2 puts the mask back between them.
    entry->link_set(nullptr);
    if (loader && fed)
        loader->connectShader(this, colour->name(), fed, -1);
    if (loader && opacity)
        loader->connectShader(this, kOpacityMap, opacity, -1);
    return true;
}

void KSurfaceNode::loadFromShader(KGraphLoader *loader, vyrShader_edit *edit)
{
    if (!edit)
        return;
    // Fills m_opacity, which the lines below read. A layer whose first entry has no link still
    // passes on its mode but leaves the opacity input unconnected.
    readSurfaceInfo(edit);
    if (m_opacity.parms[1])
        setOpacityMapMode(editvalue::getInt(*m_opacity.parms[1]));
    if (loader && m_opacity.parms[0] && m_opacity.parms[0]->link()) {
        KShaderEdge *e = loader->connectShader(this, kOpacityMap, m_opacity.parms[0]->link(), -1);
        (void)e;
    }
}

} // namespace vyrMaterialGraph
