// The settings store's file: types round trip, malformed files are refused
// whole, and files are written private and atomically.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QColor>

#include <sys/stat.h>

#include "support/testsupport.h"
#include "vyrcore/ksettings.h"

namespace {

int modeOf(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

TEST(KSettingsIO, ValuesKeepTheirTypesThroughTheFile)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("s.xml"));
    KSettingsIO out(path);
    const QVariantMap values{
        {"a.int", -7},
        {"a.uint", 7u},
        {"a.long", qlonglong(1) << 40},
        {"a.double", 0.1},
        {"a.bool", false},
        {"a.text", QStringLiteral("  blanks, <tags> & \"quotes\" ")},
        {"a.control", QStringLiteral("cr\r\x01")},
        {"a.bytes", QByteArray("\0\xff", 2)},
        {"a.strings", QStringList{"x", "y"}},
        {"a.size", QSize(3, 4)},
        {"a.point", QPoint(-1, 2)},
        {"a.rect", QRect(1, 2, 3, 4)},
        {"a.color", QColor(10, 20, 30, 40)},
        {"a.nested", QVariantList{QVariantMap{{"k", QVariantList{1, "two"}}}, QVariantList()}},
    };
    for (auto it = values.begin(); it != values.end(); ++it)
        out.setValue(it.key(), it.value());
    ASSERT_TRUE(out.write()) << out.errorString().toStdString();
    EXPECT_EQ(modeOf(path.toStdString()), 0600);

    KSettingsIO in(path);
    ASSERT_TRUE(in.read()) << in.errorString().toStdString();
    for (auto it = values.begin(); it != values.end(); ++it) {
        EXPECT_EQ(in.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(in.value(it.key()).userType(), it.value().userType()) << it.key().toStdString();
    }
    EXPECT_EQ(in.keys().size(), values.size());

    // An existing file keeps its permissions.
    ::chmod(path.toLocal8Bit().constData(), 0640);
    ASSERT_TRUE(in.write());
    EXPECT_EQ(modeOf(path.toStdString()), 0640);
}

TEST(KSettingsIO, MalformedFilesAreRefusedWhole)
{
    const char *const files[] = {
        "<settings><value key='x' type='int'>1</value>",
        "<other/>",
        "<settings><value type='int'>1</value></settings>",
        "<settings><value key='x' type='int'>one</value></settings>",
        "<settings><value key='x' type='bool'>yes</value></settings>",
        "<settings><value key='x' type='what'>1</value></settings>",
        "<settings><value key='x' type='bytes'>*not base64*</value></settings>",
        "<settings><value key='x' type='size'>1</value></settings>",
        "<settings><value key='x' type='list'><other/></value></settings>",
        "<settings><value key='x' type='stringlist'><value type='int'>1</value></value></settings>",
        "<settings><value key='x' type='int'>1<value/></value></settings>",
        "<settings>text</settings>",
        "<settings/><settings/>",
        "\xff\xfe<",
    };
    testsupport::TempDir dir;
    const std::string path = dir.file("bad.xml");
    for (const char *text : files) {
        testsupport::writeFile(path, text);
        KSettingsIO store(QString::fromStdString(path));
        store.setValue("kept.value", 5);
        EXPECT_FALSE(store.read()) << text;
        EXPECT_FALSE(store.errorString().isEmpty()) << text;
        EXPECT_EQ(store.value("kept.value").toInt(), 5) << text;
    }
    std::string deep = "<settings><value key='x' type='list'>";
    for (int i = 0; i < 100; ++i)
        deep += "<value type='list'>";
    for (int i = 0; i < 100; ++i)
        deep += "</value>";
    deep += "</value></settings>";
    testsupport::writeFile(path, deep);
    EXPECT_FALSE(KSettingsIO(QString::fromStdString(path)).read());

    testsupport::writeFile(path, "");
    EXPECT_TRUE(KSettingsIO(QString::fromStdString(path)).read());
    EXPECT_FALSE(KSettingsIO(QString::fromStdString(dir.file("missing.xml"))).read());
    EXPECT_FALSE(KSettingsIO(QString::fromStdString(dir.file("no/folder/x.xml"))).write());
    EXPECT_EQ(KSettings::fromPath(QString()), nullptr);
}

TEST(KSettings, BackendLoadAndSave)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("bound.xml"));
    auto store = KSettings::fromPath(path);
    KSettings::setBackend(store);
    EXPECT_FALSE(KSettings::load());
    KSettings(QStringLiteral("ui")).setValue(QStringLiteral("flag"), true, QString());
    EXPECT_EQ(store->value(QStringLiteral("ui.flag")), QVariant(true));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(KSettings::save());
    KSettings::setBackend(KSettings::fromPath(path));
    EXPECT_FALSE(KSettings(QStringLiteral("ui")).contains(QStringLiteral("flag")));
    ASSERT_TRUE(KSettings::load());
    EXPECT_TRUE(KSettings(QStringLiteral("ui")).value(QStringLiteral("flag"), false).toBool());
    EXPECT_EQ(KSettings::filePath(), path);
    KSettings::setFilePath(QString());
    EXPECT_NE(KSettings::filePath(), path);
}

} // namespace
