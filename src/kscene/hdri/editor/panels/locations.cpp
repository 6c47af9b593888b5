/*
 * Turns a constant table of cities into the list of places and finds a place's name from its
 * coordinates. The table holds source-language names with plain floats; locations() translates and
 * sorts them once, puts "Custom" last and keeps the result for the life of the program.
 * locationName() searches that same list, so the text it returns is also the text of a row.
 * Translation happens in the first call, so a translator has to be installed before then for the
 * names to appear in its language.
 */
#include "kscene/hdri/editor/panels/locations.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QObject>

namespace vyr {
namespace hdri {

namespace {

// One table row. The name is a plain C string so that the array can be constexpr. It is the
// translation key, marked for the "QObject" context because QObject::tr() looks it up there.
struct City {
    const char *name;
    float latitude;
    float longitude;
};

// Longitudes west positive, so east of Greenwich is negative.
constexpr City kCities[] = {
    {QT_TRANSLATE_NOOP("QObject", "Aarhus"), 56.19f, -10.2f},
    {QT_TRANSLATE_NOOP("QObject", "Adelaide"), -34.55f, -138.36f},
    {QT_TRANSLATE_NOOP("QObject", "Amsterdam"), 52.22f, -4.53f},
    {QT_TRANSLATE_NOOP("QObject", "Ankara"), 39.55f, -32.55f},
    {QT_TRANSLATE_NOOP("QObject", "Athens"), 37.58f, -23.43f},
    {QT_TRANSLATE_NOOP("QObject", "Atlanta"), 33.45f, 84.23f},
    {QT_TRANSLATE_NOOP("QObject", "Barcelona"), 41.23f, -2.9f},
    {QT_TRANSLATE_NOOP("QObject", "Beijing"), 39.55f, -116.25f},
    {QT_TRANSLATE_NOOP("QObject", "Belfast"), 54.37f, 5.56f},
    {QT_TRANSLATE_NOOP("QObject", "Belgrade"), 44.52f, -20.32f},
    {QT_TRANSLATE_NOOP("QObject", "Berlin"), 52.3f, -13.25f},
    {QT_TRANSLATE_NOOP("QObject", "Bern"), 46.55f, -7.28f},
    {QT_TRANSLATE_NOOP("QObject", "Boston"), 42.21f, 71.5f},
    {QT_TRANSLATE_NOOP("QObject", "Bratislava"), 48.86f, -17.7f},
    {QT_TRANSLATE_NOOP("QObject", "Brussels"), 50.52f, -4.22f},
    {QT_TRANSLATE_NOOP("QObject", "Bucharest"), 44.25f, -26.7f},
    {QT_TRANSLATE_NOOP("QObject", "Budapest"), 47.3f, -19.5f},
    {QT_TRANSLATE_NOOP("QObject", "Buenos Aires"), -34.35f, 58.22f},
    {QT_TRANSLATE_NOOP("QObject", "Cairo"), 30.2f, -31.21f},
    {QT_TRANSLATE_NOOP("QObject", "Cape Town"), -33.55f, -18.22f},
    {QT_TRANSLATE_NOOP("QObject", "Chicago"), 41.5f, 87.37f},
    {QT_TRANSLATE_NOOP("QObject", "Copenhagen"), 55.4f, -12.34f},
    {QT_TRANSLATE_NOOP("QObject", "Dallas"), 32.46f, 96.46f},
    {QT_TRANSLATE_NOOP("QObject", "Delhi"), 28.35f, -77.12f},
    {QT_TRANSLATE_NOOP("QObject", "Detroit"), 42.2f, 83.3f},
    {QT_TRANSLATE_NOOP("QObject", "Dublin"), 53.2f, 6.15f},
    {QT_TRANSLATE_NOOP("QObject", "Edinburgh"), 55.55f, 3.1f},
    {QT_TRANSLATE_NOOP("QObject", "Frankfurt"), 50.7f, -8.41f},
    {QT_TRANSLATE_NOOP("QObject", "Halifax"), 44.65f, 63.6f},
    {QT_TRANSLATE_NOOP("QObject", "Hamburg"), 53.33f, -10.2f},
    {QT_TRANSLATE_NOOP("QObject", "Helsinki"), 60.1f, -25.f},
    {QT_TRANSLATE_NOOP("QObject", "Hong Kong"), 22.2f, -114.11f},
    {QT_TRANSLATE_NOOP("QObject", "Istanbul"), 41.1f, -28.57f},
    {QT_TRANSLATE_NOOP("QObject", "Lisbon"), 38.44f, 9.9f},
    {QT_TRANSLATE_NOOP("QObject", "Ljubljana"), 46.f, -15.f},
    {QT_TRANSLATE_NOOP("QObject", "London"), 51.32f, 0.5f},
    {QT_TRANSLATE_NOOP("QObject", "Los Angeles"), 34.3f, 118.15f},
    {QT_TRANSLATE_NOOP("QObject", "Madrid"), 40.26f, 3.42f},
    {QT_TRANSLATE_NOOP("QObject", "Marseilles"), 43.2f, -5.2f},
    {QT_TRANSLATE_NOOP("QObject", "Melbourne"), -37.47f, -144.58f},
    {QT_TRANSLATE_NOOP("QObject", "Mexico City"), 19.26f, 99.7f},
    {QT_TRANSLATE_NOOP("QObject", "Miami"), 25.46f, 80.12f},
    {QT_TRANSLATE_NOOP("QObject", "Milan"), 45.27f, -9.1f},
    {QT_TRANSLATE_NOOP("QObject", "Minsk"), 53.53f, -27.34f},
    {QT_TRANSLATE_NOOP("QObject", "Montreal"), 45.3f, 73.35f},
    {QT_TRANSLATE_NOOP("QObject", "Moscow"), 55.45f, -37.36f},
    {QT_TRANSLATE_NOOP("QObject", "Munich"), 48.8f, -11.35f},
    {QT_TRANSLATE_NOOP("QObject", "Naples"), 40.5f, -14.15f},
    {QT_TRANSLATE_NOOP("QObject", "Osaka"), 34.32f, -135.3f},
    {QT_TRANSLATE_NOOP("QObject", "Oslo"), 59.57f, -10.42f},
    {QT_TRANSLATE_NOOP("QObject", "Paris"), 48.48f, -2.2f},
    {QT_TRANSLATE_NOOP("QObject", "Perth"), -31.57f, -115.52f},
    {QT_TRANSLATE_NOOP("QObject", "Prague"), 50.5f, -14.26f},
    {QT_TRANSLATE_NOOP("QObject", "Reykjavik"), 64.4f, 21.58f},
    {QT_TRANSLATE_NOOP("QObject", "Riga"), 56.53f, -24.05f},
    {QT_TRANSLATE_NOOP("QObject", "Rio de Janeiro"), -22.57f, 43.12f},
    {QT_TRANSLATE_NOOP("QObject", "Rome"), 41.54f, -12.27f},
    {QT_TRANSLATE_NOOP("QObject", "San Francisco"), 37.47f, 122.26f},
    {QT_TRANSLATE_NOOP("QObject", "Santiago"), -33.28f, 70.45f},
    {QT_TRANSLATE_NOOP("QObject", "Sao Paulo"), -23.31f, 46.31f},
    {QT_TRANSLATE_NOOP("QObject", "Seattle"), 47.37f, 122.2f},
    {QT_TRANSLATE_NOOP("QObject", "Seoul"), 37.35f, -127.03f},
    {QT_TRANSLATE_NOOP("QObject", "Shanghai"), 31.1f, -121.28f},
    {QT_TRANSLATE_NOOP("QObject", "Singapore"), 1.14f, -103.55f},
    {QT_TRANSLATE_NOOP("QObject", "Sofia"), 42.4f, -23.2f},
    {QT_TRANSLATE_NOOP("QObject", "St. Petersburg"), 59.56f, -30.18f},
    {QT_TRANSLATE_NOOP("QObject", "Stockholm"), 59.17f, -18.3f},
    {QT_TRANSLATE_NOOP("QObject", "Sydney"), -34.f, -151.f},
    {QT_TRANSLATE_NOOP("QObject", "Tallinn"), 59.26f, -24.43f},
    {QT_TRANSLATE_NOOP("QObject", "Tokyo"), 35.4f, -139.45f},
    {QT_TRANSLATE_NOOP("QObject", "Toronto"), 43.4f, 79.24f},
    {QT_TRANSLATE_NOOP("QObject", "Vancouver"), 49.16f, 123.07f},
    {QT_TRANSLATE_NOOP("QObject", "Vienna"), 48.14f, -16.2f},
    {QT_TRANSLATE_NOOP("QObject", "Vilnius"), 54.4f, -25.19f},
    {QT_TRANSLATE_NOOP("QObject", "Warsaw"), 52.14f, -21.f},
    {QT_TRANSLATE_NOOP("QObject", "Washington"), 38.53f, 77.02f},
    {QT_TRANSLATE_NOOP("QObject", "Wellington"), -41.17f, -174.47f},
    {QT_TRANSLATE_NOOP("QObject", "Winnipeg"), 49.54f, 97.7f},
    {QT_TRANSLATE_NOOP("QObject", "York"), 40.47f, 73.58f},
};

} // namespace

// The list is a function-local static, so the language runs the lambda once, on the first call,
// and later calls return the same object. The reference stays valid, and the row numbers stay
// fixed, which lets a caller use a combo box index as an index into this list. Changing the
// language later does not rename or reorder the rows.
const QVector<Location> &locations()
{
    static const QVector<Location> list = [] {
        qRegisterMetaType<Location>("Location");
        QVector<Location> rows;
        for (const City &c : kCities)
            rows.append(Location{QObject::tr(c.name), c.latitude, c.longitude});
        // Code-unit order of the translated names, not the locale's.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Location &a, const Location &b) { return QString::compare(a.name, b.name) < 0; });
        // Appended after the sort so that it stays last, at index 79 behind the 79 cities. Sorted
        // with the others, the English list would have it between Copenhagen and Dallas.
        rows.append(Location{QObject::tr("Custom"), 0.f, 0.f});
        return rows;
    }();
    return list;
}

// Scans the sorted rows and needs both coordinates to match. For example (52.3, -13.25) gives
// "Berlin", while (52.31, -13.25) is 0.01 off and gives "Custom". From 128 degrees upwards
// neighbouring floats lie about 1.5e-5 apart, more than the tolerance, so a longitude such as
// Tokyo's -139.45 has to be the identical float: do not round it on the way here. A NaN fails the
// comparisons and also ends as "Custom".
QString locationName(float latitude, float longitude)
{
    for (const Location &row : locations())
        if (std::fabs(row.latitude - latitude) < 1e-5f && std::fabs(row.longitude - longitude) < 1e-5f)
            return row.name;
    // The same source text as the last row, so a combo box filled from locations() can select it
    // by this name. The pair (0, 0) gets there through the row itself.
    return QObject::tr("Custom");
}

} // namespace hdri
} // namespace vyr
