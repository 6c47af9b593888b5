// The editor of a legacy 2D mapping that the legacy texture pages embed: an
// accordion with the projection, scale, shift, angle, depth, DPI sizing and
// the flip and two-sided switches. Which controls show follows the
// projection; a locked projection cannot be changed here.
#pragma once

#include "vyrwidgets/panels/kaccordionwidget.h"

class KDoubleEdit;
class KScaleWidget;
class QCheckBox;
class QComboBox;
class QGridLayout;

namespace vyrMaterialGraph {

class KBoolParameterEdit;
class KFloatParameterEdit;
class KMapping2DLegacy;
class KMappingToolWidget;
class KParameterEdit;

class KMapping2DLegacyEdit : public KAccordionWidget {
    Q_OBJECT
public:
    explicit KMapping2DLegacyEdit(KMapping2DLegacy *mapping, QWidget *parent = nullptr);

    QComboBox *projectionCombo() const { return m_projection; }
    KScaleWidget *scaleWidget() const { return m_scale; }
    KFloatParameterEdit *depthEdit() const { return m_depth; }
    KBoolParameterEdit *twoSidedBox() const { return m_twoSided; }
    QCheckBox *useDpiBox() const { return m_useDpi; }
    KMappingToolWidget *toolWidget() const { return m_tool; }
    // "Fit X", "Fit Y", "Fit Z": shown for the cylinder only.
    QWidget *fitRow() const { return m_fitRow; }
    // Places a widget of the page (repeat, sync) in the switch grid.
    void addToGrid(QWidget *widget, int row, int column);

signals:
    void valueChanged();

public slots:
    void updateEdit();
    // The cylinder fitted along the part's x, y or z.
    void cylinderAlignX() { cylinderAlign(0); }
    void cylinderAlignY() { cylinderAlign(1); }
    void cylinderAlignZ() { cylinderAlign(2); }

private:
    void projectionTypeChanged(int index);
    void cylinderAlign(int axis);
    void useDpiChanged(bool on);
    void scaleChanged(float u, float v);
    KFloatParameterEdit *floatEdit(const char *name);
    KBoolParameterEdit *boolEdit(const char *name);
    void wire(KParameterEdit *edit);

    KMapping2DLegacy *m_mapping;
    QComboBox *m_projection = nullptr;
    KScaleWidget *m_scale = nullptr;
    KFloatParameterEdit *m_depth = nullptr;
    KBoolParameterEdit *m_twoSided = nullptr;
    QCheckBox *m_useDpi = nullptr;
    KDoubleEdit *m_dpiEdit = nullptr;
    float m_dpi = 72.f;
    QGridLayout *m_grid = nullptr;
    KMappingToolWidget *m_tool = nullptr;
    QWidget *m_fitRow = nullptr;
    QList<KParameterEdit *> m_edits;
};

} // namespace vyrMaterialGraph
