// The node's engine shader edit: making and taking it, pulling values out
// of it and pushing values and edges back.
#include <cmath>
#include <cstring>
#include <limits>

#include <QtCore/QDebug>

#include "kscene/materialgraph/core/engine/enginedefinition.h"
#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"

namespace vyrMaterialGraph {

namespace {

// Contains kShaderInputBit (0x18000 = 0x10000 + 0x8000), so a test of that bit alone also matches
// a list. pushEdge() therefore compares with the whole value first.
constexpr int32_t kShaderList = 0x18000;
constexpr int32_t kShaderInputBit = 0x10000;

QString typeName(const KShaderType *type) { return type ? type->name() : QString(); }

} // namespace

vyrShader_edit *KShaderNode::createShader(const QString &typeName_, bool lock)
{
    vyrRT_api *api = renderApi();
    vyrShader *shader = nullptr;
    if (m_graph) {
        // The lock covers only the making of the shader and is given back before the null test, so
        // the failure path leaves nothing locked.
        if (lock && api)
            api->lock();
        shader = m_graph->createEngineShader(typeName_);
        if (lock && api)
            api->unlock();
    }
    if (!shader) {
        qWarning() << "Failed to create shader with type" << typeName_;
        return nullptr;
    }
    // The graph cannot be null here: without one, no shader was made and the function has already
    // returned.
    return m_graph->createShaderEdit(shader);
}

void KShaderNode::setShaderEdit(vyrShader_edit *edit)
{
    // The old edit is released before its holder is replaced. The new holder is made even for a
    // null edit, so code that needs the edit tests both the holder and what it holds.
    if (m_shaderEdit)
        m_shaderEdit->release();
    m_shaderEdit = std::make_unique<ShaderEditHolder>(renderApi(), edit);
    if (m_graph)
        m_graph->markDirty();
}

bool KShaderNode::attachShaderEdit(KGraphLoader *, vyrShader_edit *edit)
{
    if (!edit)
        return false;
    // The edit has to be in place before the pull, which finds its entries through the holder.
    setShaderEdit(edit);
    pullParameters();
    // The loaded shader holds the mapping's state; a new node's mapping keeps
    // its start values over the fresh shader's (initFromType).
    if (KMapping *m = mapping())
        m->readFromShader(editHolder());
    return true;
}

bool KShaderNode::initFromType(const ShaderNodeDescriptor &descriptor)
{
    // Only engine types get a shader of their own. Other types go on without an edit and can still
    // take the descriptor's colour and the sync flag.
    if (m_type && m_type->isEngineType()) {
        vyrShader_edit *edit = createShader(m_type->name(), true);
        if (!edit)
            return false;
        setShaderEdit(edit);
    }
    // The order matters: the pull fills the values with the fresh shader's defaults, and the
    // descriptor's colour then replaces one of them. Pulled afterwards, the defaults would
    // overwrite that colour. Nothing is pushed here; the new values stay on the node until a later
    // push.
    pullParameters();
    applyDescriptor(descriptor);
    setSync(true);
    return true;
}

void KShaderNode::applyDescriptor(const ShaderNodeDescriptor &descriptor)
{
    if (!descriptor.targetNode.isValid() || !m_graph)
        return;
    // The target is the parameter the descriptor names on another node. Its present value becomes
    // this node's start colour, so the look is carried over when this node takes its place as the
    // source.
    const ShaderParameterPtr target = m_graph->parameterOf(descriptor.targetNode, descriptor.targetParameter);
    if (!target || !target->isValid() || target->hasFlag(ShaderParameter::InputOnly))
        return;
    const ShaderParameterPtr color = colorParameter();
    if (!color || !color->isValid() || !color->value())
        return;
    // Used when the target is valid but holds no value: all three components become NaN, which
    // compares unequal to everything, itself included.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const vyr::Variant *value = target->value();
    switch (ShaderParameter::valueKind(target->type())) {
    case 1:
    case 2:
        color->value()->setColor(value ? value->toColor(vyrColor()) : vyrColor(nan, nan, nan));
        break;
    case 3: {
        // A single number becomes a grey: 0.5 gives (0.5, 0.5, 0.5). Kinds other than 1, 2 and 3
        // leave the colour as it is.
        const float x = value ? value->toFloat() : nan;
        color->value()->setColor(vyrColor(x, x, x));
        break;
    }
    default:
        break;
    }
}

vyrShader *KShaderNode::engineShader() const
{
    // The node's own shader, also where a wrapper stands for the node.
    const vyrShader_edit *edit = m_shaderEdit ? m_shaderEdit->edit() : nullptr;
    return edit ? edit->shader : nullptr;
}

vyrShader_edit_parm *KShaderNode::engineParameter(const ShaderParameterPtr &parameter) const
{
    if (!m_shaderEdit || !parameter)
        return nullptr;
    const QByteArray engineName = parameter->engineName();
    // The engine's name for the parameter goes first; the node's own identifier is used only when
    // none is declared.
    return m_shaderEdit->find(engineName.isEmpty() ? parameter->name().toUtf8() : engineName);
}

vyrShader_edit_parm *KShaderNode::engineParameterByName(const QString &identifier) const
{
    // Takes the name as the engine spells it. Unlike engineParameter(), it does not translate an
    // identifier through the parameter table.
    return m_shaderEdit ? m_shaderEdit->find(identifier.toUtf8()) : nullptr;
}

void KShaderNode::pullParameters()
{
    applyMetadata(readMetadata());
    // Parameters without EngineBacked exist only on the node, so they are left out rather than
    // logged as missing from the edit.
    for (const ShaderParameterPtr &p : parameterTable())
        if (p->hasFlag(ShaderParameter::EngineBacked))
            pullParameter(p);
    // Texture mappings read their own values; they belong to typed nodes.
}

void KShaderNode::pullParameter(const QString &identifier)
{
    const ShaderParameterPtr p = parameter(identifier);
    if (!p || !p->isValid()) {
        qDebug() << "KShaderNode::pullParameter() Unknown parameter" << identifier;
        return;
    }
    pullParameter(p);
}

void KShaderNode::pullParameter(const ShaderParameterPtr &p)
{
    if (!p || !p->isValid()) {
        qDebug() << "KShaderNode::pullParameter() called with invalid ShaderParameter";
        return;
    }
    if (p->hasFlag(ShaderParameter::InputOnly))
        return;
    const vyrShader_edit_parm *e = engineParameter(p);
    if (!e) {
        qWarning() << "KShaderNode::pullParameter() Cannot find shader edit for " << p->name() << "on shader"
                   << typeName(m_type);
        return;
    }
    vyr::Variant *v = p->value();
    if (!v)
        return;
    // The type of the engine's entry picks the conversion, not the declared type of the parameter.
    // An entry of another type, such as one with kShaderInputBit set, matches no case and leaves
    // the value unchanged.
    switch (e->type) {
    case 1:
    case 2: v->setColor(editvalue::getColor(*e)); break;
    case 3: v->setFloat(editvalue::getFloat(*e)); break;
    case 6: v->setInt(editvalue::getInt(*e)); break;
    case 7: v->setBool(editvalue::getBool(*e)); break;
    case 9:
        if (const vyrMatrix *m = e->matrix_storage())
            v->setMatrix(*m);
        else
            qWarning() << "KShaderNode::pullParameter() No matrix storage for" << p->name() << "on shader"
                       << typeName(m_type);
        break;
    case 10: {
        const char *text = editvalue::getText(*e);
        // A null text gives an empty string on both branches.
        v->setString(p->hasFlag(ShaderParameter::FilePath) ? engineFilePath(text) : QString::fromUtf8(text));
        break;
    }
    default: break;
    }
}

void KShaderNode::pushParameters()
{
    for (const ShaderParameterPtr &p : parameterTable())
        if (p->hasFlag(ShaderParameter::EngineBacked))
            pushParameter(p);
    // A mapping writes its own entries and does so only when dirty. The metadata follows in
    // deferred form, so it travels with the same commit as the values.
    if (KMapping *m = mapping(); m && m->isDirty())
        m->writeToShader(editHolder());
    writeMetadata(true);
}

void KShaderNode::pushParameter(const QString &identifier)
{
    const ShaderParameterPtr p = parameter(identifier);
    if (!p || !p->isValid()) {
        qDebug() << "KShaderNode::pushParameter() Unknown parameter" << identifier;
        return;
    }
    pushParameter(p);
}

void KShaderNode::pushParameter(const ShaderParameterPtr &p)
{
    if (!p || !p->isValid()) {
        qDebug() << "KShaderNode::pushParameter() called with invalid ShaderParameter";
        return;
    }
    if (p->hasFlag(ShaderParameter::InputOnly))
        return;
    vyrShader_edit_parm *e = engineParameter(p);
    if (!e) {
        qDebug() << "KShaderNode::pushParameter() Cannot find shader edit for " << p->name() << "on shader"
                 << typeName(m_type);
        return;
    }
    const vyr::Variant *v = p->value();
    if (!v)
        return;
    // Mirrors the switch in pullParameter(); a type added to one needs its counterpart in the
    // other, or its values travel one way only.
    switch (e->type) {
    case 1:
    case 2: editvalue::setColor(*e, v->toColor(editvalue::getColor(*e))); break;
    case 3: editvalue::setFloat(*e, v->toFloat()); break;
    case 6: editvalue::setInt(*e, v->toInt()); break;
    case 7: editvalue::setBool(*e, v->toBool()); break;
    case 9:
        if (vyrMatrix *m = e->matrix_storage())
            *m = v->toMatrix(*m);
        else
            qWarning() << "KShaderNode::pushParameter() No matrix storage for" << p->name() << "on shader"
                       << typeName(m_type);
        break;
    case 10: {
        // The value as it was read keeps the engine's text: a text that is
        // no UTF-8, or a path that reads as another, would otherwise take a
        // new engine copy at every commit.
        const char *old = editvalue::getText(*e);
        const QString read = p->hasFlag(ShaderParameter::FilePath) ? engineFilePath(old) : QString::fromUtf8(old);
        // The comparison is made on the text as a pull would read it. If the engine holds a
        // relative path and the node its resolved form, both read the same and the engine's text
        // stays. A null text always goes on to setEngineStringValue(), which does nothing when the
        // new text is empty too.
        if (!old || read != p->toString())
            setEngineStringValue(this, e, p->toString());
        break;
    }
    default: break;
    }
}

void KShaderNode::clearShaderValues()
{
    if (m_shaderEdit)
        m_shaderEdit->clearValues();
}

void KShaderNode::pushEdges()
{
    for (KShaderEdge *edge : qAsConst(m_inputEdges))
        pushEdge(edge);
}

void KShaderNode::pushEdge(KShaderEdge *edge)
{
    // Only edges marked for refresh are written, so calling pushEdges() at each commit costs
    // little for settled connections.
    if (!edge || !edge->needsRefresh())
        return;
    vyrShader_edit_parm *e = engineParameter(parameter(edge->parameterName()));
    // Returning here leaves the refresh mark set, so the next push tries this edge again. An edge
    // whose parameter name is not in the table ends here as well.
    if (!e) {
        qDebug() << "KShaderNode::pushEdge got null vyrShader_edit_parm" << edge->parameterName();
        return;
    }
    // List entries get no link from this function, yet their edge still counts as refreshed below.
    if (e->type != kShaderList) {
        vyrShader_edit *source = edge->sourceEdit();
        e->link_set(source);
        // An entry that takes a shader as its value needs the source's shader in addition to the
        // link. Without a source edit, both are set to null.
        if (e->type & kShaderInputBit)
            editvalue::setShader(*e, source ? source->shader : nullptr);
    }
    edge->setNeedsRefresh(false);
}

int64_t KShaderNode::callInfo(vyrRay *ray, int kind, void *out) const
{
    // Without a shader the result is 0 and the output buffer is not touched.
    vyrShader *shader = engineShader();
    return shader ? vyr_call_info_shader(ray, shader, kind, out) : 0;
}

int32_t KShaderNode::outputType() const { return engineOutputType(engineDefinitionOf(engineShader())); }

// ------------------------------------------------------------- by name

float KShaderNode::engineFloat(const char *name) const { return m_shaderEdit ? m_shaderEdit->get32(name) : 0.f; }
// Without a holder the by-name readers give a neutral result: zero, a default colour, false or an
// empty string. The setters further down write nothing then and return null.
int32_t KShaderNode::engineInt(const char *name) const { return m_shaderEdit ? m_shaderEdit->getIntRaw(name) : 0; }
vyrColor KShaderNode::engineColor(const char *name) const
{
    return m_shaderEdit ? m_shaderEdit->getColor(name) : vyrColor();
}
vyrColor_rgba KShaderNode::engineColor4(const char *name) const
{
    return m_shaderEdit ? m_shaderEdit->getColor4(name) : vyrColor_rgba();
}
bool KShaderNode::engineBool(const char *name) const { return m_shaderEdit && m_shaderEdit->getBool(name); }

QString KShaderNode::engineStringValue(const char *name) const
{
    const vyrShader_edit_parm *e = m_shaderEdit ? m_shaderEdit->find(QByteArray(name)) : nullptr;
    // Gives the engine's text as it stands, while engineString() turns it into a file path. Both
    // accept only entries of type 10.
    return e && e->type == 10 ? QString::fromUtf8(editvalue::getText(*e)) : QString();
}

QString KShaderNode::engineString(const char *name) const
{
    const vyrShader_edit_parm *e = m_shaderEdit ? m_shaderEdit->find(QByteArray(name)) : nullptr;
    if (!e || e->type != 10 || !editvalue::getText(*e))
        return QString();
    return engineFilePath(editvalue::getText(*e));
}

vyrShader_edit_parm *KShaderNode::setEngineInt(const char *name, int32_t value)
{
    return m_shaderEdit ? m_shaderEdit->setIntRaw(name, value) : nullptr;
}
vyrShader_edit_parm *KShaderNode::setEngineFloat(const char *name, float value)
{
    return m_shaderEdit ? m_shaderEdit->setFloatRaw(name, value) : nullptr;
}
vyrShader_edit_parm *KShaderNode::setEngineColor(const char *name, const vyrColor &value)
{
    return m_shaderEdit ? m_shaderEdit->setColor(name, value) : nullptr;
}
vyrShader_edit_parm *KShaderNode::setEngineColor4(const char *name, const vyrColor_rgba &value)
{
    return m_shaderEdit ? m_shaderEdit->setColor4(name, value) : nullptr;
}
vyrShader_edit_parm *KShaderNode::setEngineBool(const char *name, bool value)
{
    return m_shaderEdit ? m_shaderEdit->setBool(name, value) : nullptr;
}
void KShaderNode::setEngineString(const char *name, const QString &text)
{
    setEngineStringValue(this, m_shaderEdit ? m_shaderEdit->find(QByteArray(name)) : nullptr, text);
}

void setEngineStringValue(KShaderNode *node, vyrShader_edit_parm *e, const QString &text)
{
    // The entry must belong to this node's own edit, because the text is set through that edit.
    ShaderEditHolder *holder = node ? node->editHolder() : nullptr;
    if (!e || e->type != 10 || !holder || !holder->edit())
        return;
    const QByteArray utf8 = text.toUtf8();
    const char *old = editvalue::getText(*e);
    // Skips a write that would change nothing. Empty text matches only a null entry, so an entry
    // holding "" is still reset to null; other text must match byte for byte in UTF-8. With
    // "a.png" in the entry, setting "a.png" returns here. The old pointer must not be used after
    // set_text().
    if (text.isEmpty() ? !old : old && qstrcmp(old, utf8.constData()) == 0)
        return;
    // The edit frees the text it replaces; the shader keeps a copy of its own.
    holder->edit()->set_text(*e, text.isEmpty() ? nullptr : utf8.constData());
}

QString engineFilePath(const char *text)
{
    if (!text)
        return QString();
    char buffer[4096];
    // When no path can be made from it, the text comes back unchanged, so a caller cannot tell
    // from the result whether it was resolved.
    if (vyr_fpath(text, buffer, sizeof buffer))
        return QString::fromUtf8(buffer);
    return QString::fromUtf8(text);
}

} // namespace vyrMaterialGraph
