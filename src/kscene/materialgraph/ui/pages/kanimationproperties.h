// The pages of the fade nodes: the number fade's parameters in the generic
// layout above its timing editor, and the colour fade's colour ramp over
// time, whose selected stop is placed by its time between the fade's start
// and end.
#pragma once

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "vyrwidgets/editors/kgradient.h"

class KDoubleSliderEdit;
class KGradientView;

namespace vyrMaterialGraph {

class KAnimationParameterEdit;
class KColorAnimation;

class KAnimationProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KAnimationProperties(KShaderNode *node);
    // Null unless the node is a fade.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;
    // The timing editor changed the start, duration or ease.
    virtual void timesChanged();

    KAnimationParameterEdit *animationEdit() const { return m_animationEdit; }

protected:
    void addNameEditor();
    void addAnimationEdit();

private:
    KAnimationParameterEdit *m_animationEdit = nullptr;
};

class KColorAnimationProperties : public KAnimationProperties {
    Q_OBJECT
public:
    explicit KColorAnimationProperties(KColorAnimation *node);
    // Null unless the node is a colour fade.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;
    void timesChanged() override;

    KDoubleSliderEdit *timeEdit() const { return m_time; }
    KGradientView *gradientView() const { return m_view; }

private:
    KColorAnimation *colorAnimation() const;
    void refreshRange();
    void gradientEdited();
    void setSelectedStop(const KGradientStop &stop);
    void stopTimeEdited();
    void showStopTime();

    KDoubleSliderEdit *m_time = nullptr;
    KGradientView *m_view = nullptr;
    float m_timeValue = 0.f;
    float m_start = 0.f;
    float m_end = 0.f;
    KGradientStop m_selected;
    int m_stopCount = 0;
};

} // namespace vyrMaterialGraph
