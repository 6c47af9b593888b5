/*
 * Implements an anisotropic surface whose mode decides whether its 3D mapping is on offer. The
 * transform is held by the mapping alone, and parameter edits reach it through functor variants.
 * These capture the node by pointer, so the node has to outlive the parameters it declares.
 */
#include "kscene/materialgraph/core/nodes/materials/kanisotropic.h"

#include <QtCore/QCoreApplication>

#include "kscene/materialgraph/core/parameters/parameterdecls.h"

namespace vyrMaterialGraph {

namespace {

QString trShader(const char *text) { return QCoreApplication::translate("ShaderEditor", text); }

} // namespace

KAnisotropic::KAnisotropic(KShaderGraph *graph, const KShaderType *type) : KSurfaceNode(graph, type), m_mapping(this, 0)
{
}

KAnisotropic::~KAnisotropic() = default;

KShaderNode *KAnisotropic::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KAnisotropic(graph, type);
}

KMapping *KAnisotropic::mapping() const { return m_mode != 0 ? &m_mapping : nullptr; }

// Any mode other than 2 puts the axis back to -1, so going from mode 2 to 1 leaves no y alignment
// behind.
void KAnisotropic::setMode(int mode)
{
    m_mode = mode;
    m_mapping.setAxis(mode == 2 ? 1 : -1);
}

void KAnisotropic::declareParameters()
{
    using P = ShaderParameter;
    declareSurfaceParameters();
    QList<ShaderParameterDecl> decls;
    appendParameter(decls, "angle", trShader("Angle"), field(&m_angle)).setEngineBacked().setUnit(P::UnitDegree);
    // The setter goes through setMode, as a plain field would change the mode and leave the
    // mapping's axis at its old value.
    appendParameter(decls, "mode", trShader("Mode"),
                    new vyr::FunctorVariant<int32_t>([this] { return m_mode; }, [this](const int32_t &m) { setMode(m); }))
        .setEngineBacked();
    appendParameter(decls, "transform_obj_to_uv", trShader("Texture Transform"),
                    new vyr::FunctorVariant<vyrMatrix>([this] { return m_mapping.transform(); },
                                                       [this](const vyrMatrix &m) { m_mapping.setTransform(m); }))
        .setEngineBacked();
    addParameters(decls);
    declareEngineParameters();
}

} // namespace vyrMaterialGraph
