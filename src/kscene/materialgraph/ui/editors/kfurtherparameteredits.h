// Editors for particular kinds of parameters: a material input's chooser,
// a texture slot, radio buttons of choices, roughness (or gloss) with its
// samples, strings, the texture transform, an animation's timing and a
// width and height pair.
#pragma once

#include <QtCore/QHash>

#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "vyrwidgets/editors/kanimationtimeedit.h"
#include "vyrrender/math/vyrmath.h"

class KDoubleSliderEdit;
class KFlipLabel;
class KParameterGroup;
class KSizeEdit;
class QGridLayout;
class QLineEdit;
class QRadioButton;
class QTextEdit;

namespace vyrMaterialGraph {

class KIntegerParameterEdit;

// A material input (hint -material-): the label and the material chooser.
class KMaterialParameter : public KParameterEdit {
    Q_OBJECT
public:
    KMaterialParameter(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label = nullptr);
};

// An input-only parameter: the label and the texture icon; edits no value.
class KTextureParameter : public KParameterEdit {
    Q_OBJECT
public:
    KTextureParameter(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label = nullptr);
};

class KRadioEdit : public KParameterEdit {
    Q_OBJECT
public:
    KRadioEdit(KShaderNode *node, const ShaderParameterPtr &parameter);
    void addChoice(const QString &label, int value);
    void setChoices(const QList<QPair<QString, int>> &choices);
    // For buttons added later; ignored unless above 0.
    void setColumns(int count);
    void updateEdit(bool inputConnected) override;
    QRadioButton *button(int value) const { return m_buttons.value(value); }
    QGridLayout *grid() const { return m_grid; }

private:
    QHash<int, QRadioButton *> m_buttons;
    QGridLayout *m_grid = nullptr;
    int m_columns = 2;
};

class KRoughnessEdit : public KParameterEdit {
    Q_OBJECT
public:
    // Always grouped, with the samples parameter (which may be empty).
    KRoughnessEdit(KShaderNode *node, const ShaderParameterPtr &roughness, const ShaderParameterPtr &samples,
                   QWidget *parent = nullptr);
    KRoughnessEdit(KShaderNode *node, const ShaderParameterPtr &roughness, bool grouped, QWidget *parent = nullptr);
    void addDetailWidget(QWidget *widget);
    void updateEdit(bool inputConnected) override;
    bool isGlossMode() const { return m_gloss; }
    KDoubleSliderEdit *sliderEdit() const { return m_slider; }
    KParameterGroup *group() const { return m_group; }
    KIntegerParameterEdit *samplesEdit() const { return m_samplesEdit; }

private slots:
    void push();

private:
    void build(bool grouped);

    ShaderParameterPtr m_samples;
    bool m_gloss = false;
    float m_value = 0.f;
    KParameterGroup *m_group = nullptr;
    KDoubleSliderEdit *m_slider = nullptr;
    KIntegerParameterEdit *m_samplesEdit = nullptr;
};

class KStringParameterEdit : public KParameterEdit {
    Q_OBJECT
public:
    KStringParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label = nullptr,
                         QWidget *parent = nullptr);
    void updateEdit(bool inputConnected) override;
    QLineEdit *lineEdit() const { return m_line; }
    QTextEdit *textEdit() const { return m_text; }

private:
    void commit(const QString &text);

    QLineEdit *m_line = nullptr;
    QTextEdit *m_text = nullptr;
};

// The node's transform_obj_to_uv as angle, axis tilt and azimuth and a
// centre.
class KTransformEdit : public KParameterEdit {
    Q_OBJECT
public:
    explicit KTransformEdit(KShaderNode *node);
    vyrMatrix matrix() const;
    void setMatrix(const vyrMatrix &m);
    void setDetailsVisible(bool visible);
    void updateEdit(bool inputConnected) override;
    KDoubleSliderEdit *angleSlider() const { return m_sliders[0]; }
    // 0 angle, 1 tilt, 2 azimuth, 3-5 centre x, y, z.
    KDoubleSliderEdit *slider(int i) const { return m_sliders[i]; }
    QWidget *details() const { return m_details; }

private:
    void sliderChanged();

    KFlipLabel *m_flipLabel = nullptr;
    KDoubleSliderEdit *m_sliders[6] = {};
    QWidget *m_details = nullptr;
    float m_tilt = 0.f, m_azimuth = 0.f, m_angle = 0.f;
    float m_centre[3] = {0.f, 0.f, 0.f};
};

// start_time, duration and ease_mode of an animation node.
class KAnimationParameterEdit : public KAnimationTimeEdit {
    Q_OBJECT
public:
    explicit KAnimationParameterEdit(KShaderNode *node, QWidget *parent = nullptr);

signals:
    void timeChanged();

public slots:
    void pull();

private:
    void write();

    KShaderNode *m_node;
    ShaderParameterPtr m_start;
    ShaderParameterPtr m_duration;
    ShaderParameterPtr m_ease;
};

class KSizeParameterEdit : public QWidget {
    Q_OBJECT
public:
    explicit KSizeParameterEdit(KShaderNode *node);
    void setParameters(const ShaderParameterPtr &width, const ShaderParameterPtr &height);
    void setAspect(double aspect);
    void setDefaultAspect(double aspect);
    void setShowSizeOnly(bool on);
    void setSizeOnlyText(const QString &text);
    KSizeEdit *sizeEdit() const { return m_edit; }

signals:
    void valueChanged();

public slots:
    void pull();

private:
    KShaderNode *m_node;
    KSizeEdit *m_edit;
    ShaderParameterPtr m_width;
    ShaderParameterPtr m_height;
};

} // namespace vyrMaterialGraph
