// An edge from a node's output to one parameter of another node, as the
// nodes and the graph read it. The graph owns its edges; a deleted edge
// keeps its id and stays in the graph's table so that undo can bring it
// back.
#pragma once

#include <cstdint>

#include <QtCore/QString>

#include "kscene/materialgraph/core/ids/graphid.h"

struct vyrShader_edit;

namespace vyrMaterialGraph {

class KShaderNode;

class KShaderEdge {
public:
    KShaderEdge() : m_id(EdgeId::next()) {}
    KShaderEdge(const KShaderEdge &) = delete;
    KShaderEdge &operator=(const KShaderEdge &) = delete;

    EdgeId id() const { return m_id; }
    KShaderNode *source() const { return m_source; }
    KShaderNode *target() const { return m_target; }
    const QString &parameter() const { return m_parameter; }
    // -1 when the parameter is not an array.
    int32_t index() const { return m_index; }
    int32_t kind() const { return m_kind; }
    bool isEnabled() const { return m_enabled; }
    bool isDeleted() const { return m_deleted; }
    // Set before a structural push; cleared once the edge is linked.
    bool needsRefresh() const { return m_refresh; }
    // The conversion shader's edit between differing value types, or null.
    vyrShader_edit *conversionEdit() const { return m_conversion; }
    // What the target's engine parameter is linked to: the conversion
    // edit when there is one, else the source node's edit.
    vyrShader_edit *sourceEdit() const;

    void setEndpoints(KShaderNode *source, KShaderNode *target, const QString &parameter, int32_t index)
    {
        m_source = source;
        m_target = target;
        m_parameter = parameter;
        m_index = index;
    }
    void setEnabled(bool on) { m_enabled = on; }
    void setDeleted(bool on) { m_deleted = on; }
    void setNeedsRefresh(bool on) { m_refresh = on; }
    void setConversionEdit(vyrShader_edit *edit) { m_conversion = edit; }

private:
    EdgeId m_id;
    KShaderNode *m_source = nullptr;
    KShaderNode *m_target = nullptr;
    QString m_parameter;
    int32_t m_index = -1;
    int32_t m_kind = -1;
    bool m_enabled = true;
    bool m_deleted = false;
    bool m_refresh = false;
    vyrShader_edit *m_conversion = nullptr;
};

} // namespace vyrMaterialGraph
