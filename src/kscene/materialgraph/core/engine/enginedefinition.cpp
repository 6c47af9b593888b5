#include "kscene/materialgraph/core/engine/enginedefinition.h"

#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

namespace vyrMaterialGraph {

const vyrShader_definition *engineDefinition(vyrScene *scene, const QByteArray &name)
{
    if (!scene || name.isEmpty())
        return nullptr;
    return vyr_shader_definition_find(name.constData());
}

const vyrShader_definition *engineDefinitionOf(const vyrShader *shader)
{
    return shader ? vyr_shader_definition(shader) : nullptr;
}

QByteArray engineDefinitionName(const vyrShader_definition *definition)
{
    return definition && definition->name ? QByteArray(definition->name) : QByteArray();
}

int32_t engineOutputType(const vyrShader_definition *)
{
    return 0;
}

std::vector<EngineParameterDef> engineParameters(const vyrShader_definition *definition)
{
    std::vector<EngineParameterDef> out;
    if (!definition || !definition->parameters)
        return out;
    for (int32_t i = 0; i < definition->parameter_count; ++i) {
        const vyrShader_parameter_def &p = definition->parameters[i];
        if (p.type == 0)
            break;
        EngineParameterDef d;
        d.type = p.type;
        d.name = p.name;
        d.help = p.help ? p.help : "";
        out.push_back(d);
    }
    return out;
}

} // namespace vyrMaterialGraph
