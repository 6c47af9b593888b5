// The mesh texture's page: its 2D mapping, colours, bump, the hole's shape
// and the pattern's spacing (with a wheel that scales both together) and
// the variation. The mesh kind sets the row shift and the spacing's aspect
// in the same change as the kind; the page's update only reads.
#pragma once

#include <array>

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class QtThumbWheel;

namespace vyrMaterialGraph {

class KParameterEdit;
class KSizeParameterEdit;

class KMeshProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KMeshProperties(KShaderNode *node);
    ~KMeshProperties() override;
    // Null unless the node is a 2D texture node.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    KSizeParameterEdit *shapeSizeEdit() const { return m_shapeSizeEdit; }
    KSizeParameterEdit *spacingEdit() const { return m_spacingEdit; }
    KParameterEdit *shiftEdit() const { return m_shiftEdit; }
    KParameterEdit *shapeAngleEdit() const { return m_shapeAngleEdit; }
    QWidget *meshEdit() const { return m_meshEdit; }
    QtThumbWheel *scaleWheel() const { return m_scaleWheel; }

private:
    // The row shift that goes with the mesh kind (1 none, 2 and 3 half a
    // hole), written before the kind's change is pushed.
    void meshChosen();
    void wheelPressed();
    void wheelTurned(int value);

    KSizeParameterEdit *m_shapeSizeEdit = nullptr;
    KSizeParameterEdit *m_spacingEdit = nullptr;
    KParameterEdit *m_shiftEdit = nullptr;
    KParameterEdit *m_shapeAngleEdit = nullptr;
    QWidget *m_blendOutlineEdit = nullptr;
    QWidget *m_outlineSizeEdit = nullptr;
    QWidget *m_alphaModeEdit = nullptr;
    QWidget *m_meshEdit = nullptr;
    QtThumbWheel *m_scaleWheel = nullptr;
    ShaderParameterPtr m_mesh, m_shape, m_shift, m_showOutline;
    bool m_wheelDragging = false;
    std::array<ShaderParameterPtr, 4> m_sizes;
    std::array<float, 4> m_startValues{};
};

} // namespace vyrMaterialGraph
