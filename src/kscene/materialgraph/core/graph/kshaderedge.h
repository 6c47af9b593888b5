// An edge from a node's output to one parameter (or one element of an array
// parameter) of another node. Where the two value types differ the edge owns
// a small conversion shader placed between them in the engine material; a
// disabled edge owns "edgeshader_disabled" instead, which is how the engine
// material keeps the disabled state. The graph creates and destroys edges; a
// deleted edge keeps its id and stays in the graph's table so that undo can
// bring it back.
#pragma once

#include <cstdint>

#include <QtCore/QString>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"

struct vyrShader_edit;

namespace vyrMaterialGraph {

class KShaderNode;

// Conversion kinds of an edge.
enum EdgeKind : int32_t {
    EdgeNotConvertible = -1,
    EdgeDirect = 0,
    EdgeRgbaToRgb = 1,
    EdgeColorToFloat = 2,
    EdgeFloatToRgb = 3,
    EdgeFloatToRgba = 4,
    EdgeDisabled = 5,
};

// The engine shader of a kind (plain or animated), or null for kinds
// without one.
const char *edgeShaderName(int32_t kind, bool animated);
// The kind an edit's engine shader stands for; -1 for null or any other
// shader.
int32_t edgeShaderKind(const vyrShader_edit *edit);
// The edit feeding a conversion shader's first parameter; null when the
// edit is no conversion shader.
vyrShader_edit *edgeShaderInput(const vyrShader_edit *edit);

class KShaderEdge {
public:
    KShaderEdge() : m_id(EdgeId::next()) {}
    // Clears and gives back the conversion edit.
    ~KShaderEdge();
    KShaderEdge(const KShaderEdge &) = delete;
    KShaderEdge &operator=(const KShaderEdge &) = delete;

    static EdgeId nextEdgeId() { return EdgeId::next(); }

    EdgeId id() const { return m_id; }
    KShaderNode *source() const { return m_source; }
    KShaderNode *target() const { return m_target; }
    // Shared with the target node; null when the target lacks the
    // parameter.
    const ShaderParameterPtr &parameter() const { return m_parameter; }
    const QString &parameterName() const { return m_parameterName; }
    // -1 for a plain parameter; a label's position in the label stack.
    int32_t parameterIndex() const { return m_index; }
    int32_t index() const { return m_index; }
    void setParameterIndex(int32_t index);
    int32_t kind() const { return m_kind; }
    bool isEnabled() const { return m_enabled; }
    // Stores the flag, tells both nodes, schedules a commit and announces
    // the change; the conversion shader follows at the next rebuild.
    void setEnabled(bool on);
    bool isRemoved() const { return m_deleted; }
    bool isDeleted() const { return m_deleted; }
    void setDeleted(bool on) { m_deleted = on; }
    // Set before a structural push; cleared once the edge is linked.
    bool needsPush() const { return m_refresh; }
    void setNeedsPush(bool on) { m_refresh = on; }
    bool needsRefresh() const { return m_refresh; }
    void setNeedsRefresh(bool on) { m_refresh = on; }

    // The conversion shader's edit, or null.
    vyrShader_edit *conversionEdit() const { return m_conversion; }
    // What the target's engine parameter is linked to: the conversion edit
    // when there is one, else the source node's edit.
    vyrShader_edit *sourceShaderEdit() const;
    vyrShader_edit *sourceEdit() const { return sourceShaderEdit(); }

    // The parameter is looked up on the target.
    void setEndpoints(KShaderNode *source, KShaderNode *target, const QString &parameter, int32_t index);
    // Takes ownership of a conversion edit the loader found.
    void setConversionEdit(vyrShader_edit *edit) { m_conversion = edit; }

    // Recomputes the kind from the two types (5 while disabled) and binds
    // the source's edit into the conversion edit.
    void updateConversion();
    // Reads the kind back from the conversion edit; kind 5 disables.
    void updateKind();
    // Asks the graph to delete the edge and, with `prune`, the nodes left
    // feeding nothing.
    void remove(bool prune);
    // A label edge of a root whose surface is no surface material: not
    // composed into the engine material.
    bool isIgnoredLabel() const;

private:
    void setKind(int32_t kind);
    void releaseConversion();

    EdgeId m_id;
    KShaderNode *m_source = nullptr;
    KShaderNode *m_target = nullptr;
    ShaderParameterPtr m_parameter;
    QString m_parameterName;
    vyrShader_edit *m_conversion = nullptr;
    int32_t m_kind = -1;
    bool m_enabled = true;
    bool m_deleted = false;
    bool m_refresh = false;
    int32_t m_index = -1;
};

} // namespace vyrMaterialGraph
