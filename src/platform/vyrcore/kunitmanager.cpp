/*
 * Converts lengths between two units by way of a table of units per metre. Codes are checked on
 * the way in, so m_current and m_display hold either a table code or None, and None makes a
 * conversion hand the value back. A unit given as a scale is matched to the closest table row
 * before it is stored.
 */
#include "vyrcore/kunitmanager.h"

#include <cmath>

namespace {

struct UnitRow {
    int code;
    double unitsPerMeter;
};

constexpr UnitRow kUnits[] = {
    {KUnitManager::Millimeter, 1000.0},
    {KUnitManager::Centimeter, 100.0},
    {KUnitManager::Meter, 1.0},
    {KUnitManager::Kilometer, 0.001},
    {KUnitManager::Inch, 1.0 / 0.0254},
    {KUnitManager::Foot, 1.0 / 0.3048},
    {KUnitManager::Yard, 1.0 / 0.9144},
    {KUnitManager::Mile, 1.0 / 1609.344},
};

const UnitRow *row(int unit)
{
    for (const UnitRow &r : kUnits)
        if (r.code == unit)
            return &r;
    return nullptr;
}

// unitForMeterScale takes the logarithm, which needs a positive, finite scale.
bool usableScale(double s) { return std::isfinite(s) && s > 0.0; }

} // namespace

KUnitManager::KUnitManager(int currentUnit, int displayUnit)
    : m_current(row(currentUnit) ? currentUnit : None), m_display(row(displayUnit) ? displayUnit : None)
{
}

void KUnitManager::setCurrentUnit(int unit)
{
    if (row(unit))
        m_current = unit;
}

void KUnitManager::setDisplayUnit(int unit)
{
    if (row(unit))
        m_display = unit;
}

void KUnitManager::setCurrentFromMeterScale(double meterScale)
{
    if (usableScale(meterScale))
        m_current = unitForMeterScale(meterScale);
}

void KUnitManager::setDisplayFromMeterScale(double meterScale)
{
    if (usableScale(meterScale))
        m_display = unitForMeterScale(meterScale);
}

double KUnitManager::toDisplay(double value) const
{
    const UnitRow *from = row(m_current);
    const UnitRow *to = row(m_display);
    // With metres current and centimetres displayed, 2 becomes 2 * 100 / 1 = 200.
    return from && to ? value * to->unitsPerMeter / from->unitsPerMeter : value;
}

double KUnitManager::fromDisplay(double value) const
{
    const UnitRow *from = row(m_current);
    const UnitRow *to = row(m_display);
    return from && to ? value * from->unitsPerMeter / to->unitsPerMeter : value;
}

int KUnitManager::unitForMeterScale(double meterScale)
{
    if (!usableScale(meterScale))
        return None;
    // Nearest on a log scale, so 10 (decimetres) is as far from cm as from m.
    const double target = std::log(meterScale);
    int best = None;
    double bestDistance = 0.0;
    for (const UnitRow &r : kUnits) {
        // A difference of logarithms measures the ratio: for a scale of 10, foot (3.28) is 1.11
        // away and inch (39.37) is 1.37, so foot is chosen.
        const double d = std::fabs(std::log(r.unitsPerMeter) - target);
        // No row has the code None, so the first row is always taken; on a tie the earlier row
        // stays.
        if (best == None || d < bestDistance) {
            best = r.code;
            bestDistance = d;
        }
    }
    return best;
}
