// The radial brushed texture's page: where the texture sits and its mapping
// tool, its scale and transform, its colours (not when it feeds a bump) or
// its bump height, then the "Radius", "Variation" and "Advanced" sections.
// The radius and its falloff are editable only while the radius is limited.
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

namespace vyrMaterialGraph {

class KTexture3DNode;

class KBrushedRadialProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KBrushedRadialProperties(KTexture3DNode *node);
    // Null unless the node is a 3D texture.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;

    QWidget *radiusEdit() const { return m_radius; }
    QWidget *radiusFalloffEdit() const { return m_radiusFalloff; }

private:
    void updateRadiusEnabled();

    ShaderParameterPtr m_limitRadius;
    QWidget *m_radius = nullptr;
    QWidget *m_radiusFalloff = nullptr;
};

} // namespace vyrMaterialGraph
