// A node's handle on its shader edit: the facade that gives the edit back
// and the edit itself. By-name accessors of engine parameters log a name the
// edit lacks and answer the default or do nothing.
#pragma once

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "vyrrender/math/vyrmath.h"

class vyrRT_api;
struct vyrShader_edit;
struct vyrShader_edit_parm;

namespace vyrMaterialGraph {

class ShaderEditHolder {
public:
    ShaderEditHolder(vyrRT_api *api, vyrShader_edit *edit) : m_api(api), m_edit(edit) {}
    // Releases an edit still held.
    ~ShaderEditHolder();
    ShaderEditHolder(const ShaderEditHolder &) = delete;
    ShaderEditHolder &operator=(const ShaderEditHolder &) = delete;

    vyrShader_edit *edit() const { return m_edit; }
    vyrRT_api *api() const { return m_api; }

    // Clears the links, hands the edit to the facade to be freed and
    // forgets it.
    void release();
    vyrShader_edit_parm *find(const QByteArray &name) const;
    static bool hasType(const vyrShader_edit_parm *entry, int32_t code);
    // The edit's attribute text, or null.
    const char *attributes() const;
    // The type name of the edit's engine shader; empty without an edit.
    QString definitionName() const;
    // Every link goes; shader inputs lose the shader feeding them; plain
    // values stay.
    void clearValues();
    // Empty text clears the attribute.
    void setAttributes(const QByteArray &text);
    // setAttributes, then the same text on the live shader, between frames.
    void commitAttributes(const QByteArray &text);

    float get32(const char *name) const;
    int32_t getIntRaw(const char *name) const;
    vyrColor getColor(const char *name) const;
    vyrColor_rgba getColor4(const char *name) const;
    bool getBool(const char *name) const;
    vyrShader_edit_parm *setIntRaw(const char *name, int32_t value);
    vyrShader_edit_parm *setFloatRaw(const char *name, float value);
    vyrShader_edit_parm *setColor(const char *name, const vyrColor &value);
    vyrShader_edit_parm *setColor4(const char *name, const vyrColor_rgba &value);
    vyrShader_edit_parm *setBool(const char *name, bool value);

    // Typed by name (shadereditholder_typed.cpp): an int or float entry's
    // value, 0 when the entry is missing or of another kind; the setters
    // answer false then and change nothing. Silent about misses.
    int32_t getInt(const char *name) const;
    float getFloat(const char *name) const;
    bool setInt(const char *name, int32_t value);
    bool setFloat(const char *name, float value);
    // Identity when the entry is missing or not a matrix.
    vyrMatrix getMatrix(const char *name) const;
    void setMatrix(const char *name, const vyrMatrix &value);
    // Null when the entry is missing, not text, or holds no text.
    QString getString(const char *name) const;
    // A null string clears the text; text equal to the held one is kept as
    // it is, with no new copy.
    void setString(const char *name, const QString &value);

private:
    // The entry of that name; logs when there is none.
    vyrShader_edit_parm *entry(const char *name) const;

    vyrRT_api *m_api;
    vyrShader_edit *m_edit;
};

// Reading and writing the value field of an entry, whatever its kind.
namespace editvalue {
float getFloat(const vyrShader_edit_parm &p);
int32_t getInt(const vyrShader_edit_parm &p);
bool getBool(const vyrShader_edit_parm &p);
vyrColor getColor(const vyrShader_edit_parm &p);
vyrColor_rgba getColor4(const vyrShader_edit_parm &p);
void setFloat(vyrShader_edit_parm &p, float v);
void setInt(vyrShader_edit_parm &p, int32_t v);
void setBool(vyrShader_edit_parm &p, bool v);
// The first three floats; a fourth stays as it was.
void setColor(vyrShader_edit_parm &p, const vyrColor &v);
void setColor4(vyrShader_edit_parm &p, const vyrColor_rgba &v);
// The text of a kind-10 entry (engine memory), or null.
const char *getText(const vyrShader_edit_parm &p);
void setText(vyrShader_edit_parm &p, char *text);
// The shader feeding a shader-input entry.
void setShader(vyrShader_edit_parm &p, void *shader);
} // namespace editvalue

} // namespace vyrMaterialGraph
