// Settings, units, colours, names and icons of the core library stand-in.
#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <QtGui/QImage>

#include <cmath>
#include <limits>

#include "support/qtapp.h"
#include "support/testsupport.h"
#include "vyrcore/kcolor.h"
#include "vyrcore/kcolormanagement.h"
#include "vyrcore/vyrcore.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/knames.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kunitmanager.h"

namespace {

// Exercises stored settings, unit conversion, colour streaming, name ordering, icon caching and
// image transforms through their public calls, mostly as tables of inputs and expected results.
// SettingsFile points the static KSettings path at a file in a temporary directory for the length
// of one test, so a test creates it before its first KSettings object. The default locale, the
// forced dark theme and the settings path are process-wide, so the code that changes one also puts
// it back.
class SettingsFile {
public:
    SettingsFile() : m_path(QString::fromStdString(m_dir.file("settings.ini"))) { KSettings::setFilePath(m_path); }
    ~SettingsFile() { KSettings::setFilePath(QString()); }
    QString path() const { return m_path; }

private:
    // Must stay declared before m_path: members are initialised in declaration order, and the
    // initialiser of m_path asks m_dir for the file name. The destructor body also runs before
    // m_dir goes, so the settings leave the path first.
    testsupport::TempDir m_dir;
    QString m_path;
};

} // namespace

TEST(KSettings, ValuesRoundTripWithTheirTypes)
{
    SettingsFile file;
    // A default-constructed QLocale copies the current default, which is kept here to be restored
    // after the writes. Under German a locale-aware conversion would write 2.5 as "2,5".
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German));
    const QVariantList list{QVariantMap{{"name", "Studio"}, {"size", 3}}};
    {
        KSettings misc(QStringLiteral("misc"));
        misc.setValue("int", 42, QString());
        misc.setValue("double", 2.5);
        misc.setValue("bool", true);
        // The comma and blank must come back as one string, not as a list split at the comma.
        misc.setValue("text", QStringLiteral("a, b"));
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end.
        misc.setValue("bytes", QByteArray("\0\x01\xff", 3));
        misc.setValue("list", list);
        // Same key in another group: it must leave the 42 in "misc" alone, and both are read back
        // below.
        KSettings(QStringLiteral("other")).setValue("int", 7);
    }
    QLocale::setDefault(before);

    KSettings misc(QStringLiteral("misc"));
    // The stored type is checked as well as the number, since a string "42" would also pass
    // toInt().
    EXPECT_EQ(misc.value("int", 0).userType(), QMetaType::Int);
    EXPECT_EQ(misc.value("int", 0).toInt(), 42);
    EXPECT_EQ(misc.value("double", 0.0).userType(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(misc.value("double", 0.0).toDouble(), 2.5);
    EXPECT_EQ(misc.value("bool", false), QVariant(true));
    EXPECT_EQ(misc.value("text").toString(), "a, b");
    EXPECT_EQ(misc.value("bytes").toByteArray(), QByteArray("\0\x01\xff", 3));
    EXPECT_EQ(misc.value("list").toList(), list);
    EXPECT_EQ(KSettings(QStringLiteral("other")).value("int", 0).toInt(), 7);
    EXPECT_EQ(misc.value("absent", 5).toInt(), 5);
    EXPECT_FALSE(misc.contains("absent"));

    ASSERT_TRUE(KSettings::save());
    const std::string text = testsupport::readFile(file.path().toStdString());
    // Matching the enclosing > and < pins the whole stored text, so neither "2,5" nor "2.50" would
    // do.
    EXPECT_NE(text.find(">2.5<"), std::string::npos) << text;
    // Read back from the file, not from memory.
    KSettings::setFilePath(file.path());
    EXPECT_EQ(KSettings(QStringLiteral("misc")).value("list").toList(), list);
    EXPECT_EQ(KSettings(QStringLiteral("misc")).value("bytes").toByteArray(), QByteArray("\0\x01\xff", 3));
}

TEST(KSettings, StoredTextThatIsNotOfTheDefaultsTypeGivesTheDefault)
{
    SettingsFile file;
    KSettings misc(QStringLiteral("misc"));
    misc.setValue("count", QStringLiteral("many"));
    // The text "many" is no number, so the caller's 3 comes back instead of the 0 a failed
    // conversion gives.
    EXPECT_EQ(misc.value("count", 3).toInt(), 3);
    misc.remove("count");
    EXPECT_FALSE(misc.contains("count"));
}

TEST(KUnitManager, MeterScalePicksTheNearestUnit)
{
    // The scale is the number of units in one metre, 1000 for millimetres and 0.001 for
    // kilometres. It need not match exactly: 120 still lands on centimetres at 100.
    struct {
        double scale;
        int unit;
    } const cases[] = {
        {1.0, KUnitManager::Meter},       {1000.0, KUnitManager::Millimeter}, {100.0, KUnitManager::Centimeter},
        {39.37, KUnitManager::Inch},      {0.001, KUnitManager::Kilometer},   {120.0, KUnitManager::Centimeter},
        {3.28, KUnitManager::Foot},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KUnitManager::unitForMeterScale(c.scale), c.unit) << c.scale;

    // The second argument is the display unit. Nothing below sets it successfully, yet it is
    // expected to read as Meter.
    KUnitManager units(-1, 2);
    units.setCurrentFromMeterScale(1000.0);
    EXPECT_EQ(units.currentUnit(), KUnitManager::Millimeter);
    EXPECT_EQ(units.displayUnit(), KUnitManager::Meter);
    // 2500 mm at 1000 to the metre are 2.5 m, and fromDisplay must undo that.
    EXPECT_DOUBLE_EQ(units.toDisplay(2500.0), 2.5);
    EXPECT_DOUBLE_EQ(units.fromDisplay(2.5), 2500.0);
    // None of these can be a scale, so both setters must ignore them and keep the units set
    // before.
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        units.setCurrentFromMeterScale(bad);
        units.setDisplayFromMeterScale(bad);
    }
    EXPECT_EQ(units.currentUnit(), KUnitManager::Millimeter);
    EXPECT_EQ(units.displayUnit(), KUnitManager::Meter);
    // With -1 as the current unit there is nothing to convert from, so the value passes through
    // unchanged.
    EXPECT_DOUBLE_EQ(KUnitManager(-1, 2).toDisplay(7.0), 7.0);
}

TEST(KColor, ReadsWhatTheDragSourceWrites)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << KColor(QStringLiteral("Signal Red"), vyrColor(0.8f, 0.1f, 0.05f));
    }
    QDataStream in(bytes);
    KColor color;
    in >> color;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    ASSERT_TRUE(color.isValid());
    EXPECT_EQ(color.name(), "Signal Red");
    EXPECT_FLOAT_EQ(color.getRGB().r, 0.8f);
    EXPECT_FLOAT_EQ(color.getRGB().b, 0.05f);
}

TEST(KColor, MalformedStreamsLeaveADefaultColour)
{
    // Builds the stream by hand in the order the reader expects: version, name, three doubles.
    // Only the version and the second component vary.
    auto payload = [](quint32 version, double g) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << version << QStringLiteral("x") << 0.5 << g << 0.5;
        return bytes;
    };
    // Serves as the source of the truncated cases: 3 bytes end inside the four-byte version, and
    // size - 1 lacks the last byte of the third double.
    const QByteArray good = payload(1, 0.5);
    const QByteArray cases[] = {QByteArray(), good.left(3), good.left(good.size() - 1), payload(2, 0.5),
                                payload(1, std::nan("")), payload(1, std::numeric_limits<double>::infinity())};
    for (const QByteArray &bytes : cases) {
        QDataStream in(bytes);
        // Starts out valid and named, so a reader that gave up without resetting its target would
        // be noticed.
        KColor color(QStringLiteral("old"), vyrColor(1, 1, 1));
        in >> color;
        // The NaN and infinity streams are complete, so QDataStream alone would report Ok; the
        // reader has to set the failure itself.
        EXPECT_NE(in.status(), QDataStream::Ok) << bytes.toHex().constData();
        EXPECT_FALSE(color.isValid());
        EXPECT_TRUE(color.name().isEmpty());
    }
}

TEST(Names, NameLessThanIsNaturalAndCaseBlind)
{
    // Digit runs compare by value, so 2 comes before 10. Names equal apart from case or leading
    // zeros still get a fixed order, "A" before "a" and "01" before "1", while identical names are
    // not less. The x numbers exceed a signed 64-bit integer and must still differ.
    struct {
        const char *a, *b;
        bool less;
    } const cases[] = {
        {"Mat 2", "Mat 10", true},   {"Mat 10", "Mat 2", false}, {"apple", "Banana", true},
        {"Banana", "apple", false},  {"Mat", "Mat 1", true},     {"Mat 01", "Mat 1", true},
        {"Mat 1", "Mat 01", false},  {"same", "same", false},    {"A", "a", true},
        {"x99999999999999999998", "x99999999999999999999", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nameLessThan(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.less) << c.a << " < " << c.b;
}

TEST(Names, TrailingNumbers)
{
    // The separator goes with the number, both characters of it in "Node #12". A name stays whole
    // with -1 when nothing would be left before the digits, as in "2024", or when the number does
    // not fit an int.
    struct {
        const char *name, *base;
        int number;
    } const cases[] = {
        {"Studio 2", "Studio", 2}, {"Camera", "Camera", -1}, {"Node #12", "Node", 12}, {"Mat_01", "Mat", 1},
        {"Mat.003", "Mat", 3},     {"V8", "V", 8},           {"2024", "2024", -1},     {"", "", -1},
        {"Part 2 b", "Part 2 b", -1}, {"n 99999999999999", "n 99999999999999", -1},
    };
    for (const auto &c : cases) {
        const auto split = splitTrailingNumber(QString::fromUtf8(c.name));
        EXPECT_EQ(split.first, QString::fromUtf8(c.base)) << c.name;
        EXPECT_EQ(split.second, c.number) << c.name;
        EXPECT_EQ(stripTrailingNumber(QString::fromUtf8(c.name)), QString::fromUtf8(c.base));
    }
}

TEST(KGlobalIconCache, CachesFoundIconsAndGivesNullForMissingOnes)
{
    // QIcon and its pixmaps need a running application object.
    testsupport::widgetApp();
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("icon.png"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));

    const QIcon first = KGlobalIconCache::get(path);
    EXPECT_FALSE(first.isNull());
    // Equal cache keys mean both icons share the same data, so the second call did not load the
    // file again.
    EXPECT_EQ(KGlobalIconCache::get(path).cacheKey(), first.cacheKey());
    EXPECT_TRUE(KGlobalIconCache::get(QStringLiteral(":/no/such/icon.svg")).isNull());
}

TEST(KColorManagement, SrgbDisplayGivesAnOwnedCopy)
{
    const unsigned char pixels[] = {1, 2, 3, 4, 5, 6};
    // Two pixels by one at three bytes each make the 6 bytes compared below.
    const QByteArray out = KColorManagement::transformImage(pixels, 2, 1);
    EXPECT_EQ(out, QByteArray(reinterpret_cast<const char *>(pixels), 6));
    EXPECT_TRUE(KColorManagement::transformImage(nullptr, 2, 1).isEmpty());
    EXPECT_TRUE(KColorManagement::transformImage(pixels, 0, 1).isEmpty());
}

TEST(KGlobalIconCache, DarkVariantsAndClearing)
{
    testsupport::widgetApp();
    testsupport::TempDir dir;
    const QString light = QString::fromStdString(dir.file("i.svg"));
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    testsupport::writeFile(light.toStdString(), svg);
    testsupport::writeFile(dir.file("i_dark.svg"), svg);
    const QIcon first = KGlobalIconCache::getSvg(light);
    EXPECT_FALSE(first.isNull());
    KGlobalIconCache::setDarkThemeForced(true);
    // Forced dark, asking for i.svg must give the very icon cached for i_dark.svg, found by the
    // suffix before the extension.
    EXPECT_EQ(KGlobalIconCache::getSvg(light).cacheKey(),
              KGlobalIconCache::get(QString::fromStdString(dir.file("i_dark.svg"))).cacheKey());
    // Switched off before clearing, so that the new key below comes from the emptied cache and not
    // from the dark variant.
    KGlobalIconCache::setDarkThemeForced(false);
    vyr::vyrcore::clearResources();
    EXPECT_NE(KGlobalIconCache::getSvg(light).cacheKey(), first.cacheKey());
}
