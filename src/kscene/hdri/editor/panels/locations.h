// The places the sun-and-sky panel offers: 79 cities ordered by their
// (translated) names, then "Custom" at (0, 0). Latitudes are north
// positive, longitudes west positive. Stored scenes name a place by these
// exact floats, so the rows must not change.
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace vyr {
namespace hdri {

struct Location {
    QString name;
    float latitude = 0;
    float longitude = 0;
};

// Filled on the first call (GUI thread) and never changed after.
const QVector<Location> &locations();
// The first row within 1e-5 of both coordinates, else "Custom".
QString locationName(float latitude, float longitude);

} // namespace hdri
} // namespace vyr

Q_DECLARE_METATYPE(vyr::hdri::Location)
