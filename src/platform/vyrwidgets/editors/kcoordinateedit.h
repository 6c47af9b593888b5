// A latitude and a longitude in degrees (north and west positive), typed in
// two fields in the C locale. valueUpdated() follows the user's edits only;
// setCoordinates() shows a pair without it.
#pragma once

#include <QtWidgets/QWidget>

class QDoubleSpinBox;

class KCoordinateEdit : public QWidget {
    Q_OBJECT
public:
    explicit KCoordinateEdit(QWidget *parent = nullptr);

    void setCoordinates(float latitude, float longitude);
    void coordinates(float &latitude, float &longitude) const;
    QDoubleSpinBox *latitudeBox() const { return m_latitude; }
    QDoubleSpinBox *longitudeBox() const { return m_longitude; }

signals:
    void valueUpdated();

private:
    QDoubleSpinBox *m_latitude;
    QDoubleSpinBox *m_longitude;
    float m_shownLatitude = 0, m_shownLongitude = 0;
    bool m_showing = false;
};
