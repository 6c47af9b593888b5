// The basic editors of one parameter: a check box (bool), a combo box of
// choices (int), a slider with a number field (float), a slider with a
// number box (int), and a light's intensity with its unit. The float, int
// and intensity editors share one value field with their widgets.
#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>

#include "kscene/materialgraph/ui/editors/kparameteredit.h"

// Declares editors that share one cycle: the constructor builds the widgets, updateEdit loads the
// parameter into them, and a private or protected handler carries the user's change back. The
// widget accessors of the float, integer and intensity editors return null when the constructor
// refused its parameter, so callers must check them.
class KComboBox;
class KDoubleSliderEdit;
class KIconCheckBox;
class KIntegerEdit;
class KIntegerSlider;
class QHBoxLayout;

namespace vyrMaterialGraph {

// Shows its label as the check box's own text, so it has no separate label in the layout.
class KBoolParameterEdit : public KParameterEdit {
    Q_OBJECT
public:
    KBoolParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter);
    void updateEdit(bool inputConnected) override;
    KIconCheckBox *checkBox() const { return m_checkBox; }

private:
    KIconCheckBox *m_checkBox = nullptr;
};

// Starts with no entries. The choices should be added before updateEdit, which selects the entry
// whose value matches the parameter.
class KComboEdit : public KParameterEdit {
    Q_OBJECT
public:
    KComboEdit(KShaderNode *node, const ShaderParameterPtr &parameter);
    void addChoice(const QString &label, int value);
    void setChoices(const QList<QPair<QString, int>> &choices);
    bool hasChoice(int value) const;
    void removeChoice(int value);
    // After the combo box in the editor's row.
    void addWidget(QWidget *widget);
    void updateEdit(bool inputConnected) override;
    KComboBox *comboBox() const { return m_combo; }

private:
    void activated(int index);

    KComboBox *m_combo = nullptr;
    // Kept so that addWidget can append to the row after construction.
    QHBoxLayout *m_row = nullptr;
};

// Adds ways to adjust range, limits and suffix after construction; each is a no-op without a
// slider.
class KFloatParameterEdit : public KParameterEdit {
    Q_OBJECT
public:
    KFloatParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label = nullptr,
                        QWidget *parent = nullptr);
    void setRange(float lower, float upper);
    void setLimits(float lower, float upper);
    void setSuffix(const QString &suffix);
    void adjustSliderRange();
    bool isSliderDown() const;
    void setAutoScaleRange(bool on);
    void setRangeFrom(const KFloatParameterEdit *other);
    void setLimitsAndRange(float lower, float upper);
    void setEditable(bool editable);
    void updateEdit(bool inputConnected) override;
    KDoubleSliderEdit *sliderEdit() const { return m_slider; }

signals:
    void sliderReleased();

protected slots:
    void sliderUpdated() {}
    void editUpdated() {}
    void push();

private:
    int quantityFor() const;

    KDoubleSliderEdit *m_slider = nullptr;
    // The slider edit holds this field's address and changes it in place; push then reads it.
    float m_value = 0.f;
    // Combined with the connection state in updateEdit; false locks the slider even with no input
    // connected.
    bool m_editable = true;
};

// The slider and the number box have separate bounds, set by setSliderRange and setEditRange;
// changing one pair leaves the other alone.
class KIntegerParameterEdit : public KParameterEdit {
    Q_OBJECT
public:
    KIntegerParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label = nullptr,
                          QWidget *parent = nullptr);
    void setEditRange(int lower, int upper);
    void setSliderRange(int lower, int upper);
    void updateEdit(bool inputConnected) override;
    KIntegerSlider *slider() const { return m_slider; }
    KIntegerEdit *numberBox() const { return m_edit; }

protected slots:
    void sliderUpdated();
    void editUpdated();

private:
    void write();

    KIntegerSlider *m_slider = nullptr;
    KIntegerEdit *m_edit = nullptr;
    // Shared by address with both widgets, so a change in one reaches the other through
    // updateValue().
    int m_value = 0;
};

// Edits two parameters at once. The intensity is the base class's parameter, reached through
// holder(), while the unit is kept here.
class KLightIntensityEdit : public KParameterEdit {
    Q_OBJECT
public:
    KLightIntensityEdit(KShaderNode *node, const ShaderParameterPtr &intensity, const ShaderParameterPtr &unit,
                        QWidget *parent = nullptr);
    void updateEdit(bool inputConnected) override;
    KDoubleSliderEdit *sliderEdit() const { return m_slider; }
    KComboBox *unitCombo() const { return m_unitCombo; }

private slots:
    void push();

private:
    // Set even when the constructor refuses it, so methods test m_slider before they use it.
    ShaderParameterPtr m_unit;
    KDoubleSliderEdit *m_slider = nullptr;
    KComboBox *m_unitCombo = nullptr;
    float m_value = 1.f;
};

} // namespace vyrMaterialGraph
