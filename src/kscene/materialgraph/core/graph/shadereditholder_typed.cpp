// The typed by-name accessors of a shader edit that the texture mappings
// use: they test the entry's kind and stay silent about missing entries,
// which a mapping of an older shader may well meet.
#include "kscene/materialgraph/core/graph/shadereditholder.h"

#include <cstring>

#include "kscene/materialgraph/core/engine/enginedefinition.h"
#include "rtapi/materials/vyrrt_edit_records.h"

namespace vyrMaterialGraph {

namespace {
// Compared with the whole type, so an entry whose type carries further bits, such as 0x10000,
// matches none of them.
constexpr int32_t kFloat = 3, kInt = 6, kMatrix = 9, kString = 10;
} // namespace

// A 0 may be the stored value or a miss. On a float entry holding 1.0 this answers 0, whereas
// getIntRaw() would return the float's bits, 1065353216.
int32_t ShaderEditHolder::getInt(const char *name) const
{
    const vyrShader_edit_parm *p = find(QByteArray(name));
    return p && p->type == kInt ? editvalue::getInt(*p) : 0;
}

float ShaderEditHolder::getFloat(const char *name) const
{
    const vyrShader_edit_parm *p = find(QByteArray(name));
    return p && p->type == kFloat ? editvalue::getFloat(*p) : 0.f;
}

bool ShaderEditHolder::setInt(const char *name, int32_t value)
{
    vyrShader_edit_parm *p = find(QByteArray(name));
    // Without the kind test, an int 1 written into a float entry would be read back as about
    // 1.4e-45.
    if (!p || p->type != kInt)
        return false;
    editvalue::setInt(*p, value);
    return true;
}

bool ShaderEditHolder::setFloat(const char *name, float value)
{
    vyrShader_edit_parm *p = find(QByteArray(name));
    if (!p || p->type != kFloat)
        return false;
    editvalue::setFloat(*p, value);
    return true;
}

// Accepts null, so the result of find() can be tested directly and dereferenced once this holds.
bool ShaderEditHolder::hasType(const vyrShader_edit_parm *entry, int32_t code) { return entry && entry->type == code; }

// Points into the edit's own text, which the next setAttributes() frees; copy it to keep it.
const char *ShaderEditHolder::attributes() const { return m_edit ? m_edit->attributes : nullptr; }

QString ShaderEditHolder::definitionName() const
{
    if (!m_edit || !m_edit->shader)
        return QString();
    return QString::fromUtf8(engineDefinitionName(engineDefinitionOf(m_edit->shader)));
}

vyrMatrix ShaderEditHolder::getMatrix(const char *name) const
{
    const vyrShader_edit_parm *p = find(QByteArray(name));
    const vyrMatrix *m = hasType(p, kMatrix) ? p->matrix_storage() : nullptr;
    return m ? *m : vyrMatrix(1.0);
}

// Writes into storage the entry already has; an entry without storage stays as it is.
void ShaderEditHolder::setMatrix(const char *name, const vyrMatrix &value)
{
    vyrShader_edit_parm *p = find(QByteArray(name));
    if (vyrMatrix *m = hasType(p, kMatrix) ? p->matrix_storage() : nullptr)
        *m = value;
}

QString ShaderEditHolder::getString(const char *name) const
{
    const vyrShader_edit_parm *p = find(QByteArray(name));
    const char *text = hasType(p, kString) ? editvalue::getText(*p) : nullptr;
    // No text gives a null QString and an empty text an empty one; setString() relies on the same
    // distinction.
    return text ? QString::fromUtf8(text) : QString();
}

void ShaderEditHolder::setString(const char *name, const QString &value)
{
    vyrShader_edit_parm *p = find(QByteArray(name));
    if (!hasType(p, kString))
        return;
    const QByteArray bytes = value.toUtf8();
    const char *held = editvalue::getText(*p);
    // A null value is compared with "nothing held", any other value with the held text. An empty
    // but non-null value on an entry without text therefore goes on and stores an empty text.
    if (value.isNull() ? !held : held && std::strcmp(held, bytes.constData()) == 0)
        return;
    // The edit frees the text it replaces; the shader keeps a copy of its own.
    m_edit->set_text(*p, value.isNull() ? nullptr : bytes.constData());
}

} // namespace vyrMaterialGraph
