// Length units of a scene: the current unit (the one scene coordinates are
// in) and the unit values are shown in. A unit code of -1 means none chosen.
#pragma once

class KUnitManager {
public:
    enum Unit {
        None = -1,
        Millimeter = 0,
        Centimeter = 1,
        Meter = 2,
        Kilometer = 3,
        Inch = 4,
        Foot = 5,
        Yard = 6,
        Mile = 7,
    };

    KUnitManager(int currentUnit, int displayUnit);

    int currentUnit() const { return m_current; }
    int displayUnit() const { return m_display; }
    // Codes outside the table are ignored.
    void setCurrentUnit(int unit);
    void setDisplayUnit(int unit);

    // The meter scale is the number of scene units in one metre; the unit
    // chosen is the table's nearest one. Scales that are not positive and
    // finite change nothing.
    void setCurrentFromMeterScale(double meterScale);
    void setDisplayFromMeterScale(double meterScale);

    // A length in the current unit, expressed in the display unit; unchanged
    // while either unit is none.
    double toDisplay(double value) const;
    double fromDisplay(double value) const;

    static int unitForMeterScale(double meterScale);

private:
    int m_current;
    int m_display;
};
