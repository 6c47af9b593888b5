// The side panel of the map's background: the kind (colour, gradient, sun
// and sky, image) and below it the background brush's own panel. Choosing a
// kind asks the map controller, which remembers the last brush of each kind;
// the panel follows the map's report that the background was replaced.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/hdri/hdrifwd.h"

class QAbstractButton;
class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

namespace vyr {
namespace hdri {

class KElementCtrl;
class KMapCtrl;

class BackgroundProperties : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundProperties(KMapCtrl *mapCtrl, QWidget *parent = nullptr);

    void chooseBackground(QAbstractButton *button);
    void showBackground(const vyr::hdri::ConstBrushPtr &brush);
    void updateEnabled();

    QWidget *brushPanel() const { return m_brushPanel; }
    QButtonGroup *buttons() const { return m_buttons; }
    QRadioButton *colorButton() const { return m_color; }
    QRadioButton *gradientButton() const { return m_gradient; }
    QRadioButton *skyButton() const { return m_sky; }
    QRadioButton *imageButton() const { return m_image; }

private:
    // Guarded: the map controller may go first.
    QPointer<KMapCtrl> m_mapCtrl;
    QPointer<KElementCtrl> m_background;
    QPointer<QWidget> m_brushPanel;
    QButtonGroup *m_buttons;
    QRadioButton *m_color, *m_gradient, *m_sky, *m_image;
    QVBoxLayout *m_holder;
};

} // namespace hdri
} // namespace vyr
