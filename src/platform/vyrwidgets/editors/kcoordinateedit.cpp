/*
 * Shows two floats in spin boxes of four decimals and gives them back without loss from the
 * rounding. setCoordinates() keeps the floats beside the boxes, and coordinates() compares each
 * box with its kept float to tell an untouched field from an edited one.
 */
#include "vyrwidgets/editors/kcoordinateedit.h"

#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QHBoxLayout>

KCoordinateEdit::KCoordinateEdit(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto make = [this, layout](double limit, const QString &tip) {
        auto *box = new QDoubleSpinBox(this);
        box->setLocale(QLocale::c());
        box->setDecimals(4);
        box->setRange(-limit, limit);
        box->setSuffix(QStringLiteral("\u00b0"));
        box->setToolTip(tip);
        // Makes valueChanged() wait until the entry is finished instead of coming at each key.
        box->setKeyboardTracking(false);
        layout->addWidget(box);
        // setValue() on a spin box emits this signal too, so m_showing holds it back while
        // setCoordinates() runs.
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] {
            if (!m_showing)
                emit valueUpdated();
        });
        return box;
    };
    m_latitude = make(90, tr("Latitude, north positive"));
    m_longitude = make(180, tr("Longitude, west positive"));
}

void KCoordinateEdit::setCoordinates(float latitude, float longitude)
{
    m_showing = true;
    m_shownLatitude = latitude;
    m_shownLongitude = longitude;
    m_latitude->setValue(double(latitude));
    m_longitude->setValue(double(longitude));
    m_showing = false;
}

// A field that still shows the pair last set gives that pair's exact float,
// so an echo of the shown value is no edit.
void KCoordinateEdit::coordinates(float &latitude, float &longitude) const
{
    auto read = [](const QDoubleSpinBox *box, float shown) {
        // Rounds the way the box does: 12.34567 is shown as 12.3457, the two match and 12.34567 is
        // returned. A box edited to 12.5 no longer matches and gives its own number, as does one
        // that clamped a latitude of 200 to 90.
        const double rounded = QString::number(double(shown), 'f', box->decimals()).toDouble();
        return box->value() == rounded ? shown : float(box->value());
    };
    latitude = read(m_latitude, m_shownLatitude);
    longitude = read(m_longitude, m_shownLongitude);
}
