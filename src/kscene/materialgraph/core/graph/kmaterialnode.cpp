/*
 * Builds the root of a material graph and turns its inputs into the edit handed to the engine. A
 * push runs from the surface node, through the label stack when that node is a surface node, into
 * m_materialEdit, which the edit getters prefer from then on. Loading runs the other way: an
 * engine edit fills the label stack, then the metadata read back is applied on top. The engine
 * record is looked up by id for each use, so no pointer to it is held between calls.
 */
#include "kscene/materialgraph/core/graph/kmaterialnode.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/metadata/materialmeta.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/materials/vyrrt_materials.h"
#include "vyrrender/scene/vyrscene.h"

namespace vyrMaterialGraph {

namespace {

const char kMatGraph[] = "matgraph";

// Null for a null graph, a graph without a scene or an invalid id, so callers need to test only
// the result.
vyrMaterial *materialOf(KShaderGraph *graph, vyr::MaterialId id)
{
    vyrScene *s = graph ? graph->scene() : nullptr;
    return s && id.isValid() ? vyr_material_get(s, uint32_t(id.value)) : nullptr;
}

} // namespace

const QString &KMaterialNode::surfaceId()
{
    static const QString id = QStringLiteral("surface");
    return id;
}
const QString &KMaterialNode::geometryId()
{
    static const QString id = QStringLiteral("geometry");
    return id;
}
const QString &KMaterialNode::labelsId()
{
    static const QString id = QStringLiteral("labels");
    return id;
}

KMaterialNode::KMaterialNode(KShaderGraph *graph, const KShaderType *type)
    : KShaderNode(graph, type), m_labelStack(std::make_unique<LabelStack>(this))
{
}

KMaterialNode::~KMaterialNode()
{
    // The label stack was built with a pointer to this node, so it is dropped by hand while the
    // members and the base class still exist.
    releaseShaderEdit(renderApi(), m_wireframeEdit);
    m_labelStack.reset();
}

KShaderNode *KMaterialNode::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KMaterialNode(graph, type);
}

void KMaterialNode::declareInputs()
{
    using P = ShaderParameter;
    const auto tr = [](const char *t) { return QCoreApplication::translate("ShaderEditor", t); };
    m_surface = ShaderParameter::createVarArgs(surfaceId(), tr("Surface"), -10000, 0x10000);
    m_surface->addFlags(P::MaterialInput | P::ShowSocket | P::SurfaceInput);
    addParameter(m_surface);
    ShaderParameterPtr geometry = ShaderParameter::createVarArgs(geometryId(), tr("Geometry"), -10001, 0x10000);
    geometry->addFlags(P::GeometryInput | P::ShowSocket);
    // Geometry stays declared on a node that is no root, so lookups by geometryId() still work; it
    // only loses its Exposed flag. A node without a type counts as no root.
    if (!type() || !type()->isRoot())
        geometry->removeFlags(P::Exposed);
    addParameter(geometry);
    m_labels = ShaderParameter::createVarArgs(labelsId(), tr("Label"), -10002, 0x18000);
    m_labels->addFlags(P::LabelInput | P::MaterialInput);
    addParameter(m_labels);
}

void KMaterialNode::declareParameters()
{
    declareInputs();
    KShaderNode::declareParameters();
}

bool KMaterialNode::setName(const QString &name)
{
    // Setting the same name again counts as success, but neither the engine nor the manager hears
    // of it.
    if (name == this->name())
        return true;
    // When the base class refuses the name, the engine material is left alone, so the two names do
    // not drift apart.
    if (!KShaderNode::setName(name))
        return false;
    vyrRT_api *api = renderApi();
    {
        // renameEngineMaterial() expects the lock to be held. The block ends before the signal, so
        // a lock taken here is released before any slot of materialRenamed runs.
        vyrRT_api_lock_unless_held lock(api);
        renameEngineMaterial(api, m_subMaterialId, name);
    }
    if (IMaterialManager *m = materialManager())
        emit m->materialRenamed(m_subMaterialId, name);
    return true;
}

KShaderNode *KMaterialNode::surfaceNode() const { return inputNode(surfaceId(), -1); }

NodeId KMaterialNode::surfaceNodeId() const
{
    const KShaderNode *n = surfaceNode();
    return n ? n->id() : NodeId();
}

KSurfaceNode *KMaterialNode::surfaceMaterial() const
{
    KShaderNode *n = surfaceNode();
    return n ? n->asSurfaceNode() : nullptr;
}

bool KMaterialNode::hasSurfaceMaterial() const { return surfaceMaterial() != nullptr; }

KShaderNode *KMaterialNode::geometryNode() const
{
    KShaderNode *n = inputNode(geometryId(), -1);
    // A connected node whose type is missing or is no geometry type is reported as no geometry at
    // all.
    return n && n->type() && n->type()->isGeometry() ? n : nullptr;
}

vyrShader_edit *KMaterialNode::geometryShaderEdit() const
{
    // Asks the edge rather than the node, so a conversion edit sitting between the two is returned
    // instead of the node's own edit.
    const KShaderEdge *e = inputEdge(geometryId(), -1);
    return e ? e->sourceShaderEdit() : nullptr;
}

ShaderParameterPtr KMaterialNode::colorParameter() const
{
    const KShaderNode *n = surfaceNode();
    return n ? n->colorParameter() : ShaderParameterPtr();
}

ShaderParameterPtr KMaterialNode::specularParameter() const
{
    const KShaderNode *n = surfaceNode();
    return n ? n->specularParameter() : ShaderParameterPtr();
}

QString KMaterialNode::textureFile() const
{
    const KShaderNode *n = surfaceNode();
    return n ? n->textureFile() : QString();
}

vyrShader_edit *KMaterialNode::materialShaderEdit() const
{
    if (m_materialEdit)
        return m_materialEdit;
    if (vyrShader_edit *e = m_labelStack->compositeShaderEdit())
        return e;
    const KShaderNode *n = surfaceNode();
    return n ? n->shaderEdit() : nullptr;
}

vyrShader_edit *KMaterialNode::shaderEdit() const
{
    // Unlike materialShaderEdit() this does not fall back to the surface: before the first push, a
    // root without a composite returns null instead of an edit owned by another node.
    return m_materialEdit ? m_materialEdit : m_labelStack->compositeShaderEdit();
}

void KMaterialNode::pushParameters()
{
    KShaderNode *surface = surfaceNode();
    vyrShader_edit *edit = nullptr;
    if (surface) {
        // The surface must push first, because its edit is read right after and becomes the base
        // of the material edit.
        surface->pushParameters();
        edit = surface->shaderEdit();
    } else {
        if (!m_wireframeEdit && graph())
            m_wireframeEdit = graph()->createShaderEdit(graph()->createEngineShader(QStringLiteral("show_wireframe")));
        edit = m_wireframeEdit;
    }
    m_materialEdit = surface && surface->asSurfaceNode() ? m_labelStack->compose(edit) : edit;
    writeMetadata(true);
}

void KMaterialNode::pushEdges() { m_labelStack->pushLabelEdges(); }

vyrMaterial *KMaterialNode::engineMaterial() const
{
    // A valid sub-material id decides alone: if its record is gone the result is null, not the
    // graph's material.
    if (m_subMaterialId.isValid())
        return materialOf(graph(), m_subMaterialId);
    return graph() ? materialOf(graph(), graph()->materialId()) : nullptr;
}

const char *KMaterialNode::shaderAttributes() const
{
    const vyrMaterial *m = engineMaterial();
    if (!m)
        return nullptr;
    // The pointer returned leads into the attribute's own string, so a later writeMetadata() can
    // invalidate it.
    for (const vyrAttribute &a : m->attributes)
        if (a.name == kMatGraph)
            return a.value.c_str();
    return nullptr;
}

void KMaterialNode::writeMetadata(bool)
{
    QVariantMap map = buildMetadata();
    // The engine record carries the name itself, so it is kept out of the text; attachShaderEdit()
    // drops the same key when reading.
    map.remove(QStringLiteral("__name"));
    const QByteArray text = encodeMaterialMeta(map);
    // An empty encoding leaves the stored attribute as it was instead of blanking it.
    if (text.isEmpty())
        return;
    vyrRT_api *api = renderApi();
    // The record is the render thread's too; a commit already holds the
    // lock, an editor's rename or move does not.
    vyrRT_api_lock_unless_held lock(api);
    vyrMaterial *m = engineMaterial();
    if (!m)
        return;
    for (vyrAttribute &a : m->attributes)
        if (a.name == kMatGraph) {
            // Overwriting in place keeps a single entry at its old position; only a material
            // without one gets a new entry, at the front.
            a.value = text.toStdString();
            return;
        }
    m->attributes.insert(m->attributes.begin(), vyrAttribute{kMatGraph, text.toStdString()});
}

bool KMaterialNode::attachShaderEdit(KGraphLoader *loader, vyrShader_edit *edit)
{
    if (!edit)
        return false;
    m_subMaterialId = edit->material ? vyr::MaterialId(int32_t(edit->material->id)) : vyr::MaterialId();
    // Uses assignName() and not setName(), which would send the name back to the engine and emit
    // materialRenamed during a load.
    if (edit->material && edit->material->name)
        assignName(QString::fromUtf8(edit->material->name));
    m_labelStack->load(loader, edit);
    QVariantMap map = readMetadata();
    map.remove(QStringLiteral("__name"));
    // The name is saved and put back around applyMetadata(), so the engine's name wins whatever
    // the metadata does.
    const QString keep = name();
    applyMetadata(map);
    assignName(keep);
    return true;
}

void KMaterialNode::setSubMaterialId(vyr::MaterialId id)
{
    if (id == m_subMaterialId)
        return;
    // An id without an engine record is not stored. The member is reset instead, which makes
    // engineMaterial() use the graph's material.
    vyrMaterial *m = materialOf(graph(), id);
    if (!m) {
        m_subMaterialId = vyr::MaterialId();
        return;
    }
    m_subMaterialId = id;
    // The engine's name is adopted only by a node that has none yet.
    if (name().isEmpty() && m->name)
        assignName(QString::fromUtf8(m->name));
    notifyChanged();
}

bool KMaterialNode::isSubMaterialRoot() const
{
    if (!m_subMaterialId.isValid() || !graph())
        return false;
    for (vyr::MaterialId id : graph()->subMaterialIds())
        if (id == m_subMaterialId)
            return true;
    return false;
}

bool renameEngineMaterial(vyrRT_api *api, vyr::MaterialId id, const QString &name)
{
    vyrScene *s = api ? api->scene_get() : nullptr;
    vyrMaterial *m = s && id.isValid() ? vyr_material_get(s, uint32_t(id.value)) : nullptr;
    if (!m)
        return false;
    const QByteArray utf8 = name.toUtf8();
    // Comparing first avoids a needless rename; a record without a name counts as different. An
    // equal name still returns true, since the material exists.
    if (!m->name || qstrcmp(m->name, utf8.constData()) != 0) {
        api->material_rename(m->id, utf8.constData());
        vyr_material_rename(s, m, utf8.constData());
    }
    return true;
}

} // namespace vyrMaterialGraph
