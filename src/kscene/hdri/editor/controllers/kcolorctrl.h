// The controller of a colour brush: its colour as one undo command that
// merges with the colour command of the same brush right below it.
#pragma once

#include "kscene/hdri/editor/controllers/kbrushctrl.h"

namespace vyr {
namespace hdri {

class KColorCtrl : public KBrushCtrl {
    Q_OBJECT
public:
    KColorCtrl(std::shared_ptr<BrushColor> brush, KMapCtrl *parent);

    QWidget *createPropertiesWidget() override;

    std::shared_ptr<BrushColor> colorBrush() const;
    // Not compared with the brush's colour: every call is a command.
    void setColor(const vyrColor &color);
};

} // namespace hdri
} // namespace vyr
