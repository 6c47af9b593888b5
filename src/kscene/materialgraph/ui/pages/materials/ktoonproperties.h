// The toon material's page: its colours, the contour width with the outline
// and part widths (each switched on by a check box), the contour angle, the
// shade and transparency, and an "Advanced" section of contour and shadow
// switches.
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

namespace vyrMaterialGraph {

class KFloatParameterEdit;

class KToonProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KToonProperties(KShaderNode *node);
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    QCheckBox *outlineBox() const { return m_outlineBox; }
    QCheckBox *partBox() const { return m_partBox; }
    KFloatParameterEdit *outlineWidthEdit() const { return m_outlineWidth; }
    KFloatParameterEdit *partWidthEdit() const { return m_partWidth; }

private:
    void contourToggled();

    ShaderParameterPtr m_outline;
    ShaderParameterPtr m_part;
    QCheckBox *m_outlineBox = nullptr;
    QCheckBox *m_partBox = nullptr;
    KFloatParameterEdit *m_outlineWidth = nullptr;
    KFloatParameterEdit *m_partWidth = nullptr;
};

} // namespace vyrMaterialGraph
