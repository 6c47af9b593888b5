// The editor of a 2D texture mapping that texture pages embed: the
// projection, the centre, the tool bar, and in an accordion the size (or
// DPI sizing), diameter, depth, shift, angle, transform and the flip,
// repeat or clip, two-sided and sync switches. Which controls show follows
// the projection and the mapping's options.
#pragma once

#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/parameters/shaderparameter.h"

class KAccordionWidget;
class KDoubleEdit;
class KDoubleSliderEdit;
class KToolButton;

namespace vyrMaterialGraph {

class KBoolParameterEdit;
class KComboEdit;
class KFloatParameterEdit;
class KMapping2D;
class KMappingToolWidget;
class KParameterEdit;
class KRadioEdit;
class KTransformEdit;

// Apart from mapping(), the accessors return null when the mapping has no node. With a node, those
// for optional parameters can still be null, so test them before use.
class KMapping2DEdit : public QWidget {
    Q_OBJECT
public:
    // The mapping is kept as a plain pointer and not deleted here. The handlers use it later, so
    // it has to stay alive as long as the widget can be used.
    explicit KMapping2DEdit(KMapping2D *mapping, QWidget *parent = nullptr);

    KMapping2D *mapping() const { return m_mapping; }
    KMappingToolWidget *toolWidget() const { return m_tool; }
    KComboEdit *projectionCombo() const { return m_projection; }
    KRadioEdit *textureSpaceRadio() const { return m_space; }
    KAccordionWidget *accordion() const { return m_accordion; }
    // Null unless the mapping had OfferDpi at construction; the same goes for dpiEdit().
    QWidget *dpiRow() const { return m_dpiRow; }
    QWidget *sizeWidget() const { return m_size; }
    KToolButton *lockAspectButton() const { return m_lock; }
    KToolButton *resetAspectButton() const { return m_resetAspect; }
    KDoubleEdit *dpiEdit() const { return m_dpiEdit; }
    KDoubleSliderEdit *wrapSlider() const { return m_wrapSlider; }
    KFloatParameterEdit *widthEdit() const { return m_width; }
    KFloatParameterEdit *heightEdit() const { return m_height; }
    KFloatParameterEdit *shiftUEdit() const { return m_shiftU; }
    KFloatParameterEdit *shiftVEdit() const { return m_shiftV; }
    KFloatParameterEdit *angleEdit() const { return m_angle; }
    KFloatParameterEdit *diameterEdit() const { return m_diameter; }
    KFloatParameterEdit *depthEdit() const { return m_depth; }
    KBoolParameterEdit *flipUBox() const { return m_flipU; }
    KBoolParameterEdit *flipVBox() const { return m_flipV; }
    // Bound to uv_repeat_u if the mapping offers repeat, else to uv_clip_u if it offers clipping,
    // else null. The V box follows the same rule.
    KBoolParameterEdit *repeatOrClipUBox() const { return m_repeatU; }
    KBoolParameterEdit *repeatOrClipVBox() const { return m_repeatV; }
    KBoolParameterEdit *twoSidedBox() const { return m_twoSided; }
    KBoolParameterEdit *syncBox() const { return m_sync; }
    KBoolParameterEdit *useDpiBox() const { return m_useDpi; }
    KTransformEdit *transformEdit() const { return m_transform; }

signals:
    // Sent for edits in the wired editors, for DPI and wrap changes, the aspect lock and reset,
    // and the tool bar's own change signal.
    void valueChanged();
    void showNode();
    // Sent by pull() to the wired editors. Emitting it alone would reload values but leave
    // visibility and enabled states as they were.
    void pullSignal();

public slots:
    // Call it once after construction and again whenever the mapping changes from outside.
    void pull();

private:
    KFloatParameterEdit *floatEdit(const char *name);
    KBoolParameterEdit *boolEdit(const char *name, const char *icon);
    void wire(KParameterEdit *edit);
    void lockToggled(bool on);
    void syncSizeEdits(QObject *sender);

    KMapping2D *m_mapping;
    KMappingToolWidget *m_tool = nullptr;
    KComboEdit *m_projection = nullptr;
    KRadioEdit *m_space = nullptr;
    KAccordionWidget *m_accordion = nullptr;
    QWidget *m_dpiRow = nullptr;
    QWidget *m_size = nullptr;
    KToolButton *m_lock = nullptr;
    KToolButton *m_resetAspect = nullptr;
    KDoubleEdit *m_dpiEdit = nullptr;
    KDoubleSliderEdit *m_wrapSlider = nullptr;
    KFloatParameterEdit *m_width = nullptr;
    KFloatParameterEdit *m_height = nullptr;
    KFloatParameterEdit *m_shiftU = nullptr;
    KFloatParameterEdit *m_shiftV = nullptr;
    KFloatParameterEdit *m_angle = nullptr;
    KFloatParameterEdit *m_diameter = nullptr;
    KFloatParameterEdit *m_depth = nullptr;
    KBoolParameterEdit *m_flipU = nullptr;
    KBoolParameterEdit *m_flipV = nullptr;
    KBoolParameterEdit *m_repeatU = nullptr;
    KBoolParameterEdit *m_repeatV = nullptr;
    KBoolParameterEdit *m_twoSided = nullptr;
    KBoolParameterEdit *m_sync = nullptr;
    KBoolParameterEdit *m_useDpi = nullptr;
    KTransformEdit *m_transform = nullptr;
    // Set only when the repeat boxes stand for clipping; null means the size editors are not tied
    // to a switch.
    ShaderParameterPtr m_clipU;
    ShaderParameterPtr m_clipV;
    // The wrap slider and the DPI editor hold pointers to these two floats. Load them from the
    // mapping before calling updateValue(), or the old number is shown.
    float m_wrap = 0.f;
    float m_dpi = 0.f;
};

} // namespace vyrMaterialGraph
