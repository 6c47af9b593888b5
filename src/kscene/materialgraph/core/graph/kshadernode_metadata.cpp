// The node's name, position and attached values in its shader's attribute
// text.
#include <QtCore/QPointF>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/metadata/materialmeta.h"
#include "rtapi/materials/vyrrt_edit_records.h"

namespace vyrMaterialGraph {

// Returns null when the node has no edit holder or the holder has no edit, so the result must be
// checked before it is read as text. The pointer is the edit's own attribute field, not a copy.
const char *KShaderNode::shaderAttributes() const
{
    const vyrShader_edit *edit = m_shaderEdit ? m_shaderEdit->edit() : nullptr;
    return edit ? edit->attributes : nullptr;
}

QVariantMap KShaderNode::buildMetadata() const
{
    QVariantMap map;
    for (const ShaderParameterPtr &p : parameterTable())
        if (p->isValid() && !p->attached().isNull())
            map.insert(p->name(), p->attached());
    // The node's own entries go in after the parameters' values, so "__name" and "__pos" replace a
    // parameter entry under the same key. An empty name is left out.
    if (!m_name.isEmpty())
        map.insert(QStringLiteral("__name"), m_name);
    if (m_hasPosition)
        map.insert(QStringLiteral("__pos"), m_position);
    return map;
}

QVariantMap KShaderNode::readMetadata() const { return decodeMaterialMeta(shaderAttributes()); }

void KShaderNode::applyMetadata(const QVariantMap &map)
{
    // Merges rather than resets: keys that match no parameter are passed over, and whatever the
    // map lacks keeps its present value.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (const ShaderParameterPtr p = parameter(it.key()))
            p->setAttached(it.value());
    const auto name = map.constFind(QStringLiteral("__name"));
    if (name != map.cend())
        m_name = name.value().toString();
    const auto pos = map.constFind(QStringLiteral("__pos"));
    if (pos != map.cend()) {
        // A "__pos" of another type puts the node at the origin, and it still counts as
        // positioned, so the next buildMetadata writes that origin out.
        m_position = pos.value().userType() == QMetaType::QPointF ? pos.value().toPointF() : QPointF();
        m_hasPosition = true;
    }
}

void KShaderNode::writeMetadata(bool deferred)
{
    if (!m_shaderEdit)
        return;
    const QByteArray text = encodeMaterialMeta(buildMetadata());
    if (deferred)
        m_shaderEdit->setAttributes(text);
    else
        m_shaderEdit->commitAttributes(text);
}

} // namespace vyrMaterialGraph
