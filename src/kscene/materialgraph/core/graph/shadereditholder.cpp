/*
 * Gives by-name and raw access to the entries of a shader edit and manages how the edit is handed
 * back. The named accessors go through entry(), which logs a miss, to find(), and then to the
 * editvalue functions that copy bytes in and out of the entry's value field. None of these
 * accessors checks the entry's kind, so the caller has to ask for the right one. release() drops
 * the links before the facade frees the edit; after it the holder is empty and its methods find
 * nothing.
 */
#include "kscene/materialgraph/core/graph/shadereditholder.h"

#include <algorithm>
#include <cstring>

#include <QtCore/QDebug>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/shaders/vyrshader.h"

namespace vyrMaterialGraph {

namespace editvalue {

namespace {
// The value field is raw bytes, so memcpy reads it without alignment or aliasing trouble. The
// assertion keeps the copy inside the field.
template <typename T> T read(const vyrShader_edit_parm &p)
{
    T v{};
    static_assert(sizeof(T) <= vyrShader_edit_parm::kValueSize, "value too large");
    std::memcpy(&v, p.value, sizeof v);
    return v;
}
// Overwrites sizeof v bytes and leaves the rest of the field alone. The types written below are
// the same ones that read() is used with, so its size assertion covers them too.
template <typename T> void write(vyrShader_edit_parm &p, const T &v) { std::memcpy(p.value, &v, sizeof v); }
} // namespace

float getFloat(const vyrShader_edit_parm &p) { return read<float>(p); }
int32_t getInt(const vyrShader_edit_parm &p) { return read<int32_t>(p); }
// A bool takes up one byte of the field; the bytes after it are neither read nor, in setBool(),
// written.
bool getBool(const vyrShader_edit_parm &p) { return read<uint8_t>(p) != 0; }
vyrColor getColor(const vyrShader_edit_parm &p) { return read<vyrColor>(p); }
vyrColor_rgba getColor4(const vyrShader_edit_parm &p) { return read<vyrColor_rgba>(p); }
void setFloat(vyrShader_edit_parm &p, float v) { write(p, v); }
void setInt(vyrShader_edit_parm &p, int32_t v) { write(p, v); }
void setBool(vyrShader_edit_parm &p, bool v) { write(p, uint8_t(v ? 1 : 0)); }
void setColor(vyrShader_edit_parm &p, const vyrColor &v) { write(p, v); }
void setColor4(vyrShader_edit_parm &p, const vyrColor_rgba &v) { write(p, v); }
// Text and shader entries both keep their pointer in the entry's block, so the entry's type alone
// tells which one it is.
const char *getText(const vyrShader_edit_parm &p) { return static_cast<const char *>(p.block()); }
void setText(vyrShader_edit_parm &p, char *text) { p.block_set(text); }
void setShader(vyrShader_edit_parm &p, void *shader) { p.block_set(shader); }

} // namespace editvalue

namespace {

// Holds its own QByteArray, so the text stays alive until the callback has run, whatever the
// caller does with its copy. The callback's deleter destroys the struct.
struct AttributeCall {
    vyrShader *shader;
    QByteArray text;
};

bool setLiveAttributes(void *data)
{
    const auto *call = static_cast<const AttributeCall *>(data);
    if (call->shader)
        vyr_shader_attributes_set(call->shader, call->text.isEmpty() ? nullptr : call->text.constData());
    return false;
}

} // namespace

ShaderEditHolder::~ShaderEditHolder()
{
    if (m_edit)
        release();
}

// Without a facade the edit is not deleted but dropped with a warning, unlike in
// releaseShaderEdit(). The pointer is nulled either way, so a second call does nothing.
void ShaderEditHolder::release()
{
    if (!m_edit)
        return;
    clearValues();
    if (m_api)
        m_api->material_edit_free(m_edit);
    else
        qWarning() << "A shader edit outlived its render API and is lost";
    m_edit = nullptr;
}

vyrShader_edit_parm *ShaderEditHolder::find(const QByteArray &name) const
{
    if (!m_edit || name.isEmpty())
        return nullptr;
    for (vyrShader_edit_parm &p : m_edit->parms)
        if (qstrncmp(p.name, name.constData(), vyrShader_edit_parm::kNameSize) == 0
            && size_t(name.size()) < vyrShader_edit_parm::kNameSize)
            return &p;
    return nullptr;
}

void ShaderEditHolder::clearValues()
{
    // Not the edit's own clear_values: that also detaches matrices and texts,
    // which are plain values here and stay.
    if (!m_edit)
        return;
    for (vyrShader_edit_parm &p : m_edit->parms) {
        p.link_set(nullptr);
        // Has to be tested before the 0x10000 bit, which 0x18000 contains as well. In the other
        // branch a list would lose its whole shader array instead of just the elements.
        if (p.type == 0x18000) {
            // The list and the array keep their length: only the elements go.
            std::fill(p.nested_edits.begin(), p.nested_edits.end(), nullptr);
            if (auto **shaders = static_cast<void **>(p.block()))
                std::fill(shaders, shaders + std::min<size_t>(p.block_count(), p.nested_edits.size()), nullptr);
        } else if (p.type & 0x10000) {
            editvalue::setShader(p, nullptr);
        }
    }
}

void ShaderEditHolder::setAttributes(const QByteArray &text)
{
    if (!m_edit)
        return;
    // The edit owns this text. The new copy is in place before the old one is freed, so the edit
    // does not point at freed memory, and a byte array laid over the old text can still be read
    // while it is copied.
    char *old = m_edit->attributes;
    m_edit->attributes = text.isEmpty() ? nullptr : vyr_string_dup(text.constData());
    vyr_free(old);
}

// The edit changes at once, the live shader when the facade runs the callback. Without a facade
// just the edit changes.
void ShaderEditHolder::commitAttributes(const QByteArray &text)
{
    setAttributes(text);
    if (!m_edit || !m_api)
        return;
    m_api->call_back(&setLiveAttributes, new AttributeCall{m_edit->shader, text}, &vyrRT_callback_delete<AttributeCall>);
}

// A null name is searched as an empty one, which find() rejects, so it ends in the warning and a
// null result.
vyrShader_edit_parm *ShaderEditHolder::entry(const char *name) const
{
    vyrShader_edit_parm *p = find(QByteArray(name ? name : ""));
    if (!p)
        qWarning() << "Shader edit has no parameter" << name;
    return p;
}

float ShaderEditHolder::get32(const char *name) const
{
    const vyrShader_edit_parm *p = entry(name);
    return p ? editvalue::getFloat(*p) : 0.f;
}
int32_t ShaderEditHolder::getIntRaw(const char *name) const
{
    const vyrShader_edit_parm *p = entry(name);
    return p ? editvalue::getInt(*p) : 0;
}
vyrColor ShaderEditHolder::getColor(const char *name) const
{
    const vyrShader_edit_parm *p = entry(name);
    return p ? editvalue::getColor(*p) : vyrColor();
}
vyrColor_rgba ShaderEditHolder::getColor4(const char *name) const
{
    const vyrShader_edit_parm *p = entry(name);
    return p ? editvalue::getColor4(*p) : vyrColor_rgba();
}
bool ShaderEditHolder::getBool(const char *name) const
{
    const vyrShader_edit_parm *p = entry(name);
    return p ? editvalue::getBool(*p) : false;
}
// This setter and those below return the entry written, or null on a miss, so the caller can tell
// whether the value was stored.
vyrShader_edit_parm *ShaderEditHolder::setIntRaw(const char *name, int32_t value)
{
    vyrShader_edit_parm *p = entry(name);
    if (p)
        editvalue::setInt(*p, value);
    return p;
}
vyrShader_edit_parm *ShaderEditHolder::setFloatRaw(const char *name, float value)
{
    vyrShader_edit_parm *p = entry(name);
    if (p)
        editvalue::setFloat(*p, value);
    return p;
}
vyrShader_edit_parm *ShaderEditHolder::setColor(const char *name, const vyrColor &value)
{
    vyrShader_edit_parm *p = entry(name);
    if (p)
        editvalue::setColor(*p, value);
    return p;
}
vyrShader_edit_parm *ShaderEditHolder::setColor4(const char *name, const vyrColor_rgba &value)
{
    vyrShader_edit_parm *p = entry(name);
    if (p)
        editvalue::setColor4(*p, value);
    return p;
}
vyrShader_edit_parm *ShaderEditHolder::setBool(const char *name, bool value)
{
    vyrShader_edit_parm *p = entry(name);
    if (p)
        editvalue::setBool(*p, value);
    return p;
}

} // namespace vyrMaterialGraph
