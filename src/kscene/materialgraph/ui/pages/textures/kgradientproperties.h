// The colour gradient's page: the texture space, the mapping tool and the
// transform, the gradient's stops in the gradient view with the selected
// stop's location, and the gradient's type, scale, angle, shift, invert,
// repeat and blend. The type decides which of these apply and in what
// units the location and shift run.
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "vyrwidgets/editors/kgradient.h"

class KComboBox;
class KDoubleSliderEdit;
class KGradientView;

namespace vyrMaterialGraph {

class KFloatParameterEdit;
class KGradientNode;

class KGradientProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KGradientProperties(KGradientNode *node);
    // Null unless the node is a gradient.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    KComboBox *typeCombo() const { return m_type; }
    KDoubleSliderEdit *locationEdit() const { return m_location; }
    KGradientView *gradientView() const { return m_view; }
    KFloatParameterEdit *angleEdit() const { return m_angle; }
    KFloatParameterEdit *scaleEdit() const { return m_scale; }
    KFloatParameterEdit *shiftEdit() const { return m_shift; }
    KTransformEdit *transformEdit() const { return m_transform; }

public slots:
    // A type chosen in the combo: a step of its own in the undo history.
    void gradientTypeChanged(int index);

private:
    KGradientNode *gradientNode() const;
    QWidget *makeGradientTypeRow();
    void applyGradientType();
    void gradientEdited();
    void setSelectedStop(const KGradientStop &stop);
    void stopLocationEdited();
    void showStopLocation();

    KGradientView *m_view = nullptr;
    KDoubleSliderEdit *m_location = nullptr;
    KComboBox *m_type = nullptr;
    KFloatParameterEdit *m_angle = nullptr;
    KFloatParameterEdit *m_scale = nullptr;
    KFloatParameterEdit *m_shift = nullptr;
    KParameterEdit *m_invert = nullptr;
    KParameterEdit *m_repeat = nullptr;
    KTransformEdit *m_transform = nullptr;
    float m_locationValue = 0.f;
    float m_minimum = 0.f;
    float m_maximum = 1.f;
    KGradientStop m_selected;
    int m_stopCount = 0;
    int m_appliedType = 0;
};

} // namespace vyrMaterialGraph
