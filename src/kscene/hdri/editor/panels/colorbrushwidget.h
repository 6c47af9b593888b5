// The panel of a colour brush: its colour, its brightness and, for a
// background, its resolution; for a pin's brush, its blend mode.
#pragma once

#include "kscene/hdri/editor/panels/brushwidget.h"

class KColorWidget;

namespace vyr {
namespace hdri {

class KColorCtrl;

class ColorBrushWidget : public BrushWidget {
    Q_OBJECT
public:
    explicit ColorBrushWidget(KColorCtrl *controller);

    void syncFromModel() override;
    KColorWidget *colorWidget() const { return m_color; }

public slots:
    void pushColor();

private:
    QPointer<KColorCtrl> m_controller;
    KColorWidget *m_color;
};

} // namespace hdri
} // namespace vyr
