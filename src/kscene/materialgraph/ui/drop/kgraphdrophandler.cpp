/*
 * Tests and carries out drops on a material graph. canDrop answers from the formats, the target
 * parameter's flags and, for a dragged texture node, the decoded payload; drop then picks one
 * handler by the first format that matches. m_node tells the two kinds of target apart: when
 * valid, the result is meant for m_parameter of that node, otherwise for the graph as a whole. On
 * the drag side, startTextureDrag writes the payload that dropInternalTexture reads, and the
 * keyboard modifiers settle which action is offered.
 */
#include "kscene/materialgraph/ui/drop/kgraphdrophandler.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDrag>

#include "kscene/materialgraph/core/editing/kgraphcopier.h"
#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/shadertypepayload.h"
#include "kscene/materialgraph/ui/drop/internaltexturepayload.h"
#include "kscene/materialgraph/ui/drop/kmaterialgraphimport.h"
#include "kscene/materialgraph/ui/drop/materialdragpayload.h"
#include "vyrcore/kmimetypes.h"

namespace vyrMaterialGraph {

namespace {

// Consulted for drops onto the graph only; for a parameter, canDrop looks at MATERIAL alone.
bool hasAnyMaterial(const QMimeData *data)
{
    return data->hasFormat(QLatin1String(KMimeTypes::MATERIAL)) ||
           data->hasFormat(QLatin1String(KMimeTypes::INPROJECT_MATERIAL)) ||
           data->hasFormat(QLatin1String(KMimeTypes::MULTI_MATERIAL)) ||
           data->hasFormat(QLatin1String(KMimeTypes::MULTI_INPROJECT_MATERIAL));
}

// Texture images and volumes alike make texture nodes.
bool carriesTextures(const QMimeData *data)
{
    return KMimeTypes::isTexture(data, true) || KMimeTypes::isVolume(data, true);
}

// The dragged textures' names, else the dropped images and volumes in the
// order of the drop.
QStringList textureFiles(const QMimeData *data)
{
    const QStringList images = KMimeTypes::decodeTextures(data);
    if (data->hasFormat(QLatin1String(KMimeTypes::TEXTURE)))
        return images;
    const QStringList volumes = KMimeTypes::decodeVolumes(data);
    QStringList files;
    // Walking the URLs brings back the order that two separate lists lose: for an image a, a
    // volume b and an image c the lists are a, c and b, yet the result is a, b, c. A URL that is
    // not a local file gives an empty path and is left out.
    for (const QUrl &url : data->urls()) {
        const QString file = url.toLocalFile();
        if (!file.isEmpty() && (images.contains(file) || volumes.contains(file)))
            files << file;
    }
    return files;
}

} // namespace

KGraphDropHandler::KGraphDropHandler(KShaderGraph *graph) : m_graph(graph) {}

// A null node leaves the graph null too, and canDrop, drop and startTextureDrag then refuse. The
// node is kept by id and looked up at each use, so no node pointer is held between calls.
KGraphDropHandler::KGraphDropHandler(KShaderNode *node, const QString &parameter)
    : m_graph(node ? node->graph() : nullptr), m_node(node ? node->id() : NodeId()), m_parameter(parameter)
{
}

// Changes the target alone; graph, position and sub-material mode stay as they are. An invalid id
// turns the following drops into drops onto the graph.
void KGraphDropHandler::setTarget(NodeId node, const QString &parameter)
{
    m_node = node;
    m_parameter = parameter;
}

void KGraphDropHandler::setDropPosition(const QPointF &position)
{
    m_hasPosition = true;
    m_position = position;
}

bool KGraphDropHandler::isMaterialInput() const
{
    const ShaderParameterPtr p = m_graph ? m_graph->parameterOf(m_node, m_parameter) : ShaderParameterPtr();
    return p && p->hasFlag(ShaderParameter::MaterialInput);
}

bool KGraphDropHandler::canDrop(const QMimeData *data, Qt::DropAction action) const
{
    if (!data || !m_graph)
        return false;
    const bool texture = data->hasFormat(QLatin1String(KMimeTypes::TEXTURE));
    bool accepted = data->hasFormat(QLatin1String(KMimeTypes::SHADER_TYPE)) || texture;
    // A parameter is judged apart from the graph: it must exist on the node, and fewer material
    // formats count.
    if (m_node.isValid()) {
        const int urls = data->urls().size();
        const KShaderNode *node = m_graph->findNode(m_node);
        const ShaderParameterPtr p = node ? node->parameter(m_parameter) : ShaderParameterPtr();
        if (!p)
            return false;
        // This refusal comes before the other tests, so no further format in the same data can
        // make up for a parameter that lacks Varying.
        if (!p->hasFlag(ShaderParameter::Varying) && texture)
            return false;
        // A parameter takes one file, so three dropped URLs do not count as acceptable here, while
        // a single one does.
        accepted = accepted || urls == 1;
        if (p->hasFlag(ShaderParameter::MaterialInput))
            accepted = accepted || data->hasFormat(QLatin1String(KMimeTypes::MATERIAL));
        return accepted || canDropInternalTexture(data, action);
    }
    return accepted || hasAnyMaterial(data) || carriesTextures(data) || canDropInternalTexture(data, action);
}

bool KGraphDropHandler::decodeInternalTexture(const QMimeData *data, InternalTexturePayload &payload)
{
    return data && InternalTexturePayload::decode(data->data(QLatin1String(KMimeTypes::INTERNAL_TEXTURE)), payload);
}

// Needs the action as well as the data, since the same payload may be copied where it may not be
// moved. For a node of this material the target parameter must exist and accept the texture's
// type.
bool KGraphDropHandler::canDropInternalTexture(const QMimeData *data, Qt::DropAction action) const
{
    if (!data || !m_graph || !data->hasFormat(QLatin1String(KMimeTypes::INTERNAL_TEXTURE)))
        return false;
    InternalTexturePayload payload;
    if (!decodeInternalTexture(data, payload))
        return false;
    // A node of another material cannot be found in this graph, so there is no edge to move and
    // nothing to link; a copy is the one action left, and its type is not tested here.
    if (payload.materialId != m_graph->materialId().value)
        return action == Qt::CopyAction;
    const KShaderNode *texture = m_graph->findNode(payload.textureNode);
    const KShaderNode *node = m_graph->findNode(m_node);
    if (!texture || !node || !texture->type() || !node->type())
        return false;
    const ShaderParameterPtr p = node->parameter(m_parameter);
    if (!p || !p->isValid() || !texture->type()->canFeed(*node->type(), *p))
        return false;
    // A move takes the old edge away, so the source parameter must still have one; a link or copy
    // does without it.
    if (action == Qt::MoveAction) {
        const KShaderNode *owner = m_graph->findNode(payload.ownerNode);
        if (!owner || !owner->inputEdge(payload.parameter, -1))
            return false;
    }
    return true;
}

// The order of the tests decides when data carries several formats: a shader type wins over
// textures, textures over a dragged node, and a list of materials over a single one.
bool KGraphDropHandler::drop(const QMimeData *data, Qt::DropAction action)
{
    if (!data || !m_graph)
        return false;
    if (data->hasFormat(QLatin1String(KMimeTypes::SHADER_TYPE)))
        return dropShaderType(data);
    if (carriesTextures(data))
        return dropTextureFiles(data);
    if (data->hasFormat(QLatin1String(KMimeTypes::INTERNAL_TEXTURE)))
        return dropInternalTexture(data, action);
    if (data->hasFormat(QLatin1String(KMimeTypes::MULTI_MATERIAL)) ||
        data->hasFormat(QLatin1String(KMimeTypes::MULTI_INPROJECT_MATERIAL)))
        return dropMultiMaterial(data);
    if (data->hasFormat(QLatin1String(KMimeTypes::MATERIAL)) ||
        data->hasFormat(QLatin1String(KMimeTypes::INPROJECT_MATERIAL)))
        return dropMaterial(data);
    return false;
}

// Builds the start of every node description here. With a target set, the description names the
// parameter to feed. Each call uses up a position, so call it once per node to be made.
ShaderNodeDescriptor KGraphDropHandler::newNodeSpec()
{
    ShaderNodeDescriptor spec;
    if (m_node.isValid())
        spec.setTarget(m_node, m_parameter);
    if (m_hasPosition) {
        spec.setPosition(m_position);
        // Dropping at (100, 50) puts the first node there, the second at (120, 70) and the third
        // at (140, 90). position() returns the advanced value afterwards.
        m_position += QPointF(20, 20);
    }
    return spec;
}

bool KGraphDropHandler::dropShaderType(const QMimeData *data)
{
    QString type;
    // Decoding comes before newNodeSpec, so a malformed payload does not advance the drop
    // position.
    if (!decodeShaderTypePayload(data->data(QLatin1String(KMimeTypes::SHADER_TYPE)), type))
        return false;
    ShaderNodeDescriptor spec = newNodeSpec();
    spec.setType(type);
    return m_graph->createNode(spec).isValid();
}

bool KGraphDropHandler::dropTextureFiles(const QMimeData *data)
{
    const QStringList files = textureFiles(data);
    if (m_node.isValid()) {
        if (files.isEmpty())
            return false;
        ShaderNodeDescriptor spec = newNodeSpec();
        // The parameter has room for one texture, so further files are ignored.
        spec.setTextureFile(files.first());
        return m_graph->createOrReuseTextureNode(spec).isValid();
    }
    for (const QString &file : files) {
        // A fresh description per file keeps the nodes from landing on top of each other.
        ShaderNodeDescriptor spec = newNodeSpec();
        spec.setTextureFile(file);
        m_graph->createOrReuseTextureNode(spec);
    }
    return true;
}

bool KGraphDropHandler::dropInternalTexture(const QMimeData *data, Qt::DropAction action)
{
    InternalTexturePayload payload;
    if (!decodeInternalTexture(data, payload))
        return false;
    const bool sameMaterial = payload.materialId == m_graph->materialId().value;
    switch (action) {
    case Qt::MoveAction: {
        if (!sameMaterial)
            return false;
        KShaderNode *owner = m_graph->findNode(payload.ownerNode);
        // Owner and edge are looked up before anything changes, so a move whose source has been
        // unplugged in the meantime leaves the graph as it was.
        KShaderEdge *edge = owner ? owner->inputEdge(payload.parameter, -1) : nullptr;
        if (!edge)
            return false;
        m_graph->deleteEdge(edge->id());
        return m_graph->connect(payload.textureNode, m_node, m_parameter, -1).isValid();
    }
    case Qt::LinkAction:
        // The old edge stays, so after a link the one texture node feeds both parameters.
        return sameMaterial && m_graph->connect(payload.textureNode, m_node, m_parameter, -1).isValid();
    case Qt::CopyAction: {
        // Decoding gives -1 for an id that is not a number, and there is then no material to copy
        // from.
        if (payload.materialId < 0)
            return false;
        KGraphCopier copier(m_graph);
        if (!copier.setSourceMaterial(vyr::MaterialId(int32_t(payload.materialId))))
            return false;
        // The copy has an id of its own, handed out by finish; that id is connected below, not the
        // one in the payload, which belongs to the source material.
        copier.copyNode(payload.textureNode);
        const NodeId copy = copier.finish();
        if (!copy.isValid())
            return false;
        // Onto the graph the copy stands unconnected; it was made all the same.
        if (!m_node.isValid())
            return true;
        return m_graph->connect(copy, m_node, m_parameter, -1).isValid();
    }
    default:
        return false;
    }
}

NodeId KGraphDropHandler::importMaterial(int32_t id)
{
    KMaterialGraphImport import(id, m_graph);
    return import.run();
}

bool KGraphDropHandler::dropMaterial(const QMimeData *data)
{
    // With both formats present, MATERIAL is the one read.
    const char *kind = data->hasFormat(QLatin1String(KMimeTypes::MATERIAL)) ? KMimeTypes::MATERIAL
                                                                             : KMimeTypes::INPROJECT_MATERIAL;
    int32_t id = -1;
    if (!materialdragpayload::readMaterialId(data->data(QLatin1String(kind)), id))
        return false;
    // Sub-material mode comes first: in a multi-material the dropped material becomes a
    // sub-material even when a node and parameter are set as target.
    if (m_addAsSubMaterial && m_graph->isMultiMaterial()) {
        const NodeId root = m_graph->addSubMaterialFrom(vyr::MaterialId(id), 0);
        selectSubMaterial(root);
        return root.isValid();
    }
    // Only a parameter flagged MaterialInput gets the imported node plugged in; for other targets
    // the import stands unconnected.
    if (m_node.isValid() && isMaterialInput()) {
        const NodeId imported = importMaterial(id);
        return imported.isValid() && m_graph->connect(imported, m_node, m_parameter, -1).isValid();
    }
    return importMaterial(id).isValid();
}

bool KGraphDropHandler::dropMultiMaterial(const QMimeData *data)
{
    QByteArray bytes = data->data(QLatin1String(KMimeTypes::MULTI_MATERIAL));
    if (!data->hasFormat(QLatin1String(KMimeTypes::MULTI_MATERIAL)))
        bytes = data->data(QLatin1String(KMimeTypes::MULTI_INPROJECT_MATERIAL));
    if (bytes.isEmpty()) {
        selectSubMaterial(NodeId());
        return true;
    }
    // For the ids 7, 9 and 12, sub-material mode adds all three and selects the last one that
    // succeeded; otherwise 7 is imported and the loop ends there.
    NodeId lastRoot;
    for (int32_t id : materialdragpayload::readMaterialIds(bytes)) {
        if (m_addAsSubMaterial && m_graph->isMultiMaterial()) {
            const NodeId root = m_graph->addSubMaterialFrom(vyr::MaterialId(id), 0);
            if (root.isValid())
                lastRoot = root;
            continue;
        }
        return importMaterial(id).isValid();
    }
    selectSubMaterial(lastRoot);
    return true;
}

// Makes the sub-material of a root node the active one. Invalid ids and nodes that are not
// material nodes are ignored, so callers may pass a failed result straight in.
void KGraphDropHandler::selectSubMaterial(NodeId id)
{
    if (!id.isValid())
        return;
    KShaderNode *node = m_graph->findNode(id);
    if (KMaterialNode *root = node ? node->asMaterialNode() : nullptr)
        m_graph->activateSubMaterial(root->subMaterialId());
}

Qt::DropAction KGraphDropHandler::startTextureDrag(QDrag *drag, Qt::KeyboardModifiers modifiers, NodeId textureNode)
{
    if (!m_node.isValid() || !drag || !m_graph)
        return Qt::IgnoreAction;
    InternalTexturePayload payload;
    payload.materialId = m_graph->materialId().value;
    payload.parameter = m_parameter;
    payload.ownerNode = m_node;
    payload.textureNode = textureNode;
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(KMimeTypes::INTERNAL_TEXTURE), payload.encode());
    // The drag takes ownership of the mime data, so it is not deleted here.
    drag->setMimeData(mime);
    if (const KShaderNode *texture = m_graph->findNode(textureNode))
        drag->setPixmap(texture->icon());
    // Just one action is offered, so the modifiers at the start of the drag fix what the drop
    // does. Alt is tested first: Alt and Shift together copy.
    Qt::DropAction offered = Qt::MoveAction;
    if (modifiers & Qt::AltModifier)
        offered = Qt::CopyAction;
    else if (modifiers & Qt::ShiftModifier)
        offered = Qt::LinkAction;
    // exec returns when the drag has ended, so the handler must live until then.
    return drag->exec(offered);
}

} // namespace vyrMaterialGraph
