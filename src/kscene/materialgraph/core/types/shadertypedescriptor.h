// The description a shader type is built from, one per catalogue entry (or
// made on demand for an engine shader outside the catalogue), and the rows
// of a type's parameter-information table.
#pragma once

#include <cstdint>

#include <QtCore/QString>

namespace vyrMaterialGraph {

class KShaderGraph;
class KShaderNode;
class KShaderProperties;
class KShaderType;

using NodeFactory = KShaderNode *(*)(KShaderGraph *graph, const KShaderType *type);
using PageFactory = KShaderProperties *(*)(KShaderNode *node);

// One labelled parameter of a type: declared first on every node of it.
// A table ends with a row whose key is null.
struct ShaderParameterInfo {
    // The engine parameter name, matched exactly (blanks included).
    const char *key = nullptr;
    // Untranslated; translated at use in the context "ShaderEditor".
    const char *label = nullptr;
    QString help;
    int32_t flags = 0;
    // 0 keeps the engine's type.
    int32_t type = 0;
};

// Type flag bits.
enum ShaderTypeFlag : uint32_t {
    TypeBumpSource = 0x1,
    TypeLabelShader = 0x2,
    TypeMappingSource = 0x4,
    TypeLabelMaterial = 0x10,
    TypeAnimation = 0x20,
    TypeAnimationNode = 0x40,
    TypeHidden = 0x80,
    TypePseudo = 0x400,
    TypeNoBump = 0x800,
    TypeNoOpacity = 0x1000,
};

struct ShaderTypeDescriptor {
    int32_t flags = 0;
    int32_t category = 0;
    int32_t subcategory = 0;
    // 0: read from the engine's definition when the type is built.
    int32_t outputType = 0;
    QString name;
    // Untranslated, static text.
    const char *label = nullptr;
    NodeFactory nodeFactory = nullptr;
    PageFactory pageFactory = nullptr;
    const ShaderParameterInfo *parameterInfo = nullptr;
    // Null-terminated, static; may be null.
    const char *const *aliases = nullptr;
};

// The defaults of each kind of entry; the entry then changes single fields.
ShaderTypeDescriptor materialDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor basicMaterialDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor specialMaterialDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor advancedMaterialDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor lightSourceDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor texture3DDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor imageTextureDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor texture2DDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor legacyTexture2DDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor utilityDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor animationDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor geometryDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor rootDescriptor(const QString &name, const char *label);
ShaderTypeDescriptor labelCompositeDescriptor(const QString &name, const char *label);

} // namespace vyrMaterialGraph
