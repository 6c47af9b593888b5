// The editor of a legacy 2D mapping that the legacy texture pages embed: an
// accordion with the projection, scale, shift, angle, depth, DPI sizing and
// the flip and two-sided switches. Which controls show follows the
// projection; a locked projection cannot be changed here.
#pragma once

#include "vyrwidgets/panels/kaccordionwidget.h"

class KDoubleEdit;
class QCheckBox;
class QComboBox;
class QGridLayout;

namespace vyrMaterialGraph {

class KBoolParameterEdit;
class KFloatParameterEdit;
class KMapping2DLegacy;
class KParameterEdit;

class KMapping2DLegacyEdit : public KAccordionWidget {
    Q_OBJECT
public:
    explicit KMapping2DLegacyEdit(KMapping2DLegacy *mapping, QWidget *parent = nullptr);

    QComboBox *projectionCombo() const { return m_projection; }
    KFloatParameterEdit *scaleUEdit() const { return m_scaleU; }
    KFloatParameterEdit *scaleVEdit() const { return m_scaleV; }
    KFloatParameterEdit *depthEdit() const { return m_depth; }
    KBoolParameterEdit *twoSidedBox() const { return m_twoSided; }
    QCheckBox *useDpiBox() const { return m_useDpi; }
    // Places a widget of the page (repeat, sync) in the switch grid.
    void addToGrid(QWidget *widget, int row, int column);

signals:
    void valueChanged();

public slots:
    void updateEdit();

private:
    void projectionTypeChanged(int index);
    KFloatParameterEdit *floatEdit(const char *name);
    KBoolParameterEdit *boolEdit(const char *name);
    void wire(KParameterEdit *edit);

    KMapping2DLegacy *m_mapping;
    QComboBox *m_projection = nullptr;
    KFloatParameterEdit *m_scaleU = nullptr;
    KFloatParameterEdit *m_scaleV = nullptr;
    KFloatParameterEdit *m_depth = nullptr;
    KBoolParameterEdit *m_twoSided = nullptr;
    QCheckBox *m_useDpi = nullptr;
    KDoubleEdit *m_dpiEdit = nullptr;
    float m_dpi = 72.f;
    QGridLayout *m_grid = nullptr;
    QList<KParameterEdit *> m_edits;
};

} // namespace vyrMaterialGraph
