/*
 * Wraps the render library's definition calls and hands their results to the graph as plain
 * pointers and Qt or standard containers. A definition is found by scene and name or from a
 * shader, and the remaining functions read its name, output type and parameters.
 */
#include "kscene/materialgraph/core/engine/enginedefinition.h"

#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

namespace vyrMaterialGraph {

const vyrShader_definition *engineDefinition(vyrScene *scene, const QByteArray &name)
{
    if (!scene || name.isEmpty())
        return nullptr;
    return vyr_shader_definition_lookup(scene, name.constData());
}

const vyrShader_definition *engineDefinitionOf(const vyrShader *shader)
{
    return shader ? vyr_shader_definition(shader) : nullptr;
}

QByteArray engineDefinitionName(const vyrShader_definition *definition)
{
    return definition && definition->name ? QByteArray(definition->name) : QByteArray();
}

int32_t engineOutputType(const vyrShader_definition *definition)
{
    return vyr_shader_definition_output_type(definition);
}

std::vector<EngineParameterDef> engineParameters(const vyrShader_definition *definition)
{
    std::vector<EngineParameterDef> out;
    const int32_t count = vyr_shader_definition_parameter_count(definition);
    // The table ends at the first missing or type 0 entry, even below the count: with a count of 5
    // and type 0 at index 3, three parameters come back.
    for (int32_t i = 0; i < count; ++i) {
        const vyrShader_parameter_def *p = vyr_shader_definition_parameter(definition, i);
        if (!p || p->type == 0)
            break;
        EngineParameterDef d;
        d.type = p->type;
        // Just the pointer is taken, so the text stays the library's.
        d.name = p->name;
        d.help = p->help ? p->help : "";
        out.push_back(d);
    }
    return out;
}

} // namespace vyrMaterialGraph
