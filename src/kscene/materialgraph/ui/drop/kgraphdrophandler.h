// Decides whether dragged data may be dropped onto one parameter of one
// node or onto a whole material graph, and carries the drop out: shader
// types become nodes, texture files texture nodes, texture nodes dragged
// off other parameters move, link or copy, and materials are imported or
// added as sub-materials. Made for one drag event.
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QString>

#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/ids/graphid.h"

class QDrag;
class QMimeData;

namespace vyrMaterialGraph {

class KShaderGraph;
class KShaderNode;
struct InternalTexturePayload;

class KGraphDropHandler {
public:
    // Drops onto the whole graph.
    explicit KGraphDropHandler(KShaderGraph *graph);
    // Drops onto the node's parameter.
    KGraphDropHandler(KShaderNode *node, const QString &parameter);

    void setTarget(NodeId node, const QString &parameter);
    void setAddAsSubMaterial(bool on) { m_addAsSubMaterial = on; }
    // Nodes made by the drop land here, each next one 20 pixels further
    // right and down.
    void setDropPosition(const QPointF &position);

    bool canDrop(const QMimeData *data, Qt::DropAction action) const;
    // True when something was done; callers test canDrop first.
    bool drop(const QMimeData *data, Qt::DropAction action);
    // Drags the node feeding this handler's parameter; the action it ended
    // with (Alt copies, Shift links, otherwise it moves).
    Qt::DropAction startTextureDrag(QDrag *drag, Qt::KeyboardModifiers modifiers, NodeId textureNode);

    bool canDropInternalTexture(const QMimeData *data, Qt::DropAction action) const;
    // False for data cut short.
    static bool decodeInternalTexture(const QMimeData *data, InternalTexturePayload &payload);

    KShaderGraph *graph() const { return m_graph; }
    QPointF position() const { return m_position; }

private:
    bool dropShaderType(const QMimeData *data);
    bool dropTextureFiles(const QMimeData *data);
    bool dropInternalTexture(const QMimeData *data, Qt::DropAction action);
    bool dropMultiMaterial(const QMimeData *data);
    bool dropMaterial(const QMimeData *data);
    ShaderNodeDescriptor newNodeSpec();
    void selectSubMaterial(NodeId id);
    NodeId importMaterial(int32_t id);
    bool isMaterialInput() const;

    KShaderGraph *m_graph;
    NodeId m_node;
    QString m_parameter;
    bool m_hasPosition = false;
    QPointF m_position;
    bool m_addAsSubMaterial = false;
};

} // namespace vyrMaterialGraph
