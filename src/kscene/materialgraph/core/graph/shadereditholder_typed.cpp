// The typed by-name accessors of a shader edit that the texture mappings
// use: they test the entry's kind and stay silent about missing entries,
// which a mapping of an older shader may well meet.
#include "kscene/materialgraph/core/graph/shadereditholder.h"

#include "rtapi/materials/vyrrt_edit_records.h"

namespace vyrMaterialGraph {

namespace {
constexpr int32_t kFloat = 3, kInt = 6;
} // namespace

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

} // namespace vyrMaterialGraph
