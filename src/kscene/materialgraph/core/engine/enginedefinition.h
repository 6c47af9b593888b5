// What the graph reads of the render library's shader definitions: the
// definition of a type name in a scene, its name, its output type and its
// parameter table. Every such read goes through here.
#pragma once

#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>

struct vyrScene;
struct vyrShader;
struct vyrShader_definition;

namespace vyrMaterialGraph {

struct EngineParameterDef {
    int32_t type = 0;
    const char *name = nullptr;
    // Never null; empty without help.
    const char *help = "";
};

// Null without a scene or when the scene knows no shader of that name.
const vyrShader_definition *engineDefinition(vyrScene *scene, const QByteArray &name);
const vyrShader_definition *engineDefinitionOf(const vyrShader *shader);
QByteArray engineDefinitionName(const vyrShader_definition *definition);
// 0 when the definition gives none.
int32_t engineOutputType(const vyrShader_definition *definition);
// The parameter table in the engine's order.
std::vector<EngineParameterDef> engineParameters(const vyrShader_definition *definition);

} // namespace vyrMaterialGraph
