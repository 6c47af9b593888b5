// The pages of materials and lights whose editors come in a fixed order
// (advanced, anisotropic, dielectric, gem, solid glass, leather, area light,
// metallic paint, Mold-Tech plastic, paint, transparent plastic, point light,
// spotlight, translucent, velvet). One table holds every page's order; a
// few pages add a rule of their own: the advanced page enables its opacity
// editors from the diffuse input, the anisotropic page offers the mapping
// tool in radial mode, the plastic page shows fresnel only while it is off.
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

namespace vyrMaterialGraph {

struct FixedLayout;

class KFixedLayoutProperties : public KShaderProperties {
    Q_OBJECT
public:
    KFixedLayoutProperties(KShaderNode *node, const FixedLayout *layout);
    // Null for a null node or a type without a fixed layout.
    static KShaderProperties *create(KShaderNode *node);
    // The engine names that have a fixed layout.
    static QStringList shaderTypes();

    void buildPage() override;
    void updatePage() override;

    KParameterEdit *editorOf(const QString &name) const { return m_editors.value(name); }

private:
    void addItems(int first, int end, KAccordionWidget *section);
    void updateRadialTool();

    const FixedLayout *m_layout;
    QMap<QString, KParameterEdit *> m_editors;
    ShaderParameterPtr m_mode;
};

} // namespace vyrMaterialGraph
