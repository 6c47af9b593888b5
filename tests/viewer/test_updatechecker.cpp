// The update token's stored form, the update request the viewer sends to a
// loopback server, and what it keeps of the server's replies.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>

#include "loopbackhttp.h"
#include "qtmessages.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/app/systemutils.h"
#include "viewer/update/updatechecker.h"
#include "viewer/update/updatetoken.h"
#include "vyrcore/ksettings.h"

using viewertest::HttpAnswer;
using viewertest::HttpRequest;
using viewertest::LoopbackHttp;

namespace {

// Checks the update request from its bytes up to its effects. The token tests compare serialized
// records with bytes built by hand through small helpers. The fixture tests give each run its own
// settings file, start a loopback HTTP server, store its address as the endpoint and let the
// checker post to it. Replies are judged by the signals emitted and by what ends up in the
// "update" settings, with "old" planted beforehand to tell untouched values from cleared ones.
QByteArray be32(quint32 v)
{
    QByteArray b;
    // Highest byte first: 0x01020304 is appended as 01 02 03 04.
    for (int s = 24; s >= 0; s -= 8)
        b.append(char((v >> s) & 0xff));
    return b;
}

// Builds a string as QDataStream stores a QString: a 32-bit byte count, then UTF-16 with the high
// byte first. "ab" becomes 00000004 0061 0062.
QByteArray qstringBytes(const QString &s)
{
    // A null string has the count 0xffffffff and no data, while an empty one has the count 0. The
    // token tests rely on this difference.
    if (s.isNull())
        return be32(0xffffffffu);
    QByteArray b = be32(quint32(s.size() * 2));
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xff));
    }
    return b;
}

// Keeps the event loop running for the given time. A plain sleep would block network events in
// this thread, so an unwanted request might go unnoticed.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Gives each test a private settings file, so the update check starts turned off and without an
// endpoint.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.xml")));
    }
    void TearDown() override { KSettings::setFilePath(QString()); }

    // Writes both values a check needs, the switch and the endpoint. Passing an empty or refused
    // endpoint lets a test isolate the second condition.
    void enable(const QString &endpoint)
    {
        KSettings s(QStringLiteral("update"));
        s.setValue(QLatin1String(viewer::UpdateChecker::kEnabledKey), true, QString());
        s.setValue(QLatin1String(viewer::UpdateChecker::kEndpointKey), endpoint, QString());
    }
    static QString stored(const char *key) { return KSettings(QStringLiteral("update")).value(QLatin1String(key)).toString(); }

    // googletest builds a new fixture object for each test, so the folder, and with it the
    // settings file, is not shared between tests.
    testsupport::TempDir m_dir;
};

} // namespace

TEST(UpdateToken, FreshTokenHasFixedForm)
{
    // A 2-byte format version, six null strings of 4 bytes each, then 30 zero bytes, 56 in total.
    // Other tests cut the record at offsets that follow from this layout.
    const QByteArray expected = QByteArray::fromHex("0004") + be32(0xffffffffu).repeated(6) + QByteArray::fromHex("0000"
        "0000" "00000000" "0000" "00000000" "00000000" "00000000" "00000000" "00000000");
    EXPECT_EQ(UpdateToken().serialize().toHex(), expected.toHex());
}

TEST(UpdateToken, ReadsBackWhatItWrites)
{
    UpdateToken t = viewer::UpdateChecker::requestToken();
    t.userName = QStringLiteral("ann");
    t.namedVersions.insert(QStringLiteral("a"), {1, 2, 3});
    t.namedVersions.insert(QStringLiteral("b"), {4, 5, 6});
    t.versionListMode = 1;
    t.versionList = {{7, 8, 9}};
    // A negative number shows that the sign survives the round trip.
    t.trailing1 = -5;
    t.trailing2 = 77;
    UpdateToken back;
    ASSERT_TRUE(back.fromHex(t.toHex()));
    EXPECT_TRUE(back == t);
    // A field left null must come back null and not as an empty string.
    EXPECT_TRUE(back.hostName.isNull());
    // The map is stored last key first.
    EXPECT_TRUE(t.serialize().contains(qstringBytes(QStringLiteral("b")) + be32(4) + be32(5) + be32(6)
                                       + qstringBytes(QStringLiteral("a"))));
}

TEST(UpdateToken, FormatVersionDecidesWhatIsRead)
{
    UpdateToken old;
    old.formatVersion = 1;
    old.vendor = QStringLiteral("X");
    // Fields 1 to 16 only; the rest of a version-4 record is absent.
    const QByteArray bytes = old.serialize();
    // Removes the last 20 bytes, the five 32-bit fields at the end. serialize() writes them even
    // for version 1, so the short record has to be made by hand.
    const QByteArray first16 = bytes.left(bytes.size() - 4 - 4 - 4 - 8);
    UpdateToken back;
    // For version 1 the record may end here; a version-4 record with the same 20 bytes missing is
    // refused in the next test.
    ASSERT_TRUE(back.fromHex(first16.toHex()));
    EXPECT_EQ(back.formatVersion, 1);
    EXPECT_EQ(back.vendor, QStringLiteral("X"));
}

TEST(UpdateToken, MalformedTextChangesNothing)
{
    const QByteArray good = viewer::UpdateChecker::requestToken().toHex();
    // Keeps the version (2), the null strings (24) and the next 10 bytes, then adds a count of
    // 4294967295 with no entries behind it. Reading has to fail and must not try to make room for
    // that many.
    const QByteArray hugeCount = UpdateToken().serialize().left(2 + 24 + 10).toHex() + "ffffffff";
    for (const QByteArray &bad : {QByteArray("0"), QByteArray("zz"), good.left(good.size() - 40), good.left(20),
                                  QByteArray("0004ffff"), hugeCount}) {
        // The other inputs are an odd digit count, letters that are not hex, and records ending at
        // various depths. The vendor set here must survive each failure, so a half-read record may
        // not leak into the object.
        UpdateToken t;
        t.vendor = QStringLiteral("keep");
        EXPECT_FALSE(t.fromHex(bad)) << bad.constData();
        EXPECT_EQ(t.vendor, QStringLiteral("keep"));
    }
}

TEST(UpdateToken, LanguageNumbering)
{
    EXPECT_EQ(updateLanguageNumber(QStringLiteral("german")), 3);
    EXPECT_EQ(updateLanguageNumber(QStringLiteral("klingon")), 0);
    // 10 is still a known number; 11 and -1 fall back to "en".
    EXPECT_EQ(updateLanguageCode(10), QStringLiteral("tc"));
    EXPECT_EQ(updateLanguageCode(11), QStringLiteral("en"));
    EXPECT_EQ(updateLanguageCode(-1), QStringLiteral("en"));
}

TEST(UpdateUrl, OnlyHttpsOrLoopback)
{
    // https is accepted for an ordinary host, plain http just for loopback names and addresses.
    // Other schemes are refused even on loopback, and so is an https URL without a host.
    const struct {
        const char *url;
        bool allowed;
    } cases[] = {{"https://updates.example.com", true}, {"http://127.0.0.1:8080", true}, {"http://localhost", true},
                 {"http://[::1]:5", true}, {"http://example.com", false}, {"ftp://127.0.0.1", false},
                 {"file:///tmp/x", false}, {"", false}, {"https://", false}};
    for (const auto &c : cases)
        EXPECT_EQ(viewer::isAllowedUpdateUrl(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST_F(UpdateCheck, SendsNothingUnlessTurnedOn)
{
    LoopbackHttp server([](const HttpRequest &) { return HttpAnswer{}; });
    viewer::UpdateChecker checker;
    EXPECT_FALSE(checker.check()); // off by default, no endpoint
    KSettings(QStringLiteral("update")).setValue(QLatin1String(viewer::UpdateChecker::kEndpointKey), server.url(), QString());
    EXPECT_FALSE(checker.check()); // an endpoint alone is not consent
    // The reverse case: turned on, but with an empty endpoint.
    enable(QString());
    EXPECT_FALSE(checker.check());
    enable(QStringLiteral("http://example.com"));
    EXPECT_FALSE(checker.check());
    // A request would go out asynchronously, so events run for 200 ms to let one arrive before the
    // connections are counted.
    spin(200);
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(UpdateCheck, PostsTheTokenWithoutUserOrHost)
{
    LoopbackHttp server([](const HttpRequest &) { return HttpAnswer{200, "<x/>"}; });
    // The endpoint carries a path and a query, yet the request below must go to "/".
    enable(server.url(QStringLiteral("/some/path?q=1")));
    viewer::UpdateChecker checker;
    // The spy must exist before check() is called, or a quick finish could be missed.
    QSignalSpy done(&checker, &viewer::UpdateChecker::finished);
    ASSERT_TRUE(checker.check());
    ASSERT_TRUE(done.wait(10000));
    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequest &r = server.requests().first();
    EXPECT_EQ(r.method, QByteArray("POST"));
    EXPECT_EQ(r.path, QByteArray("/"));
    EXPECT_TRUE(r.headers.toLower().contains("content-type: application/x-www-form-urlencoded"));

    // The product name and the OS version are the two filled strings. The four between them stay
    // null, and user and host name are among these.
    const QByteArray token = QByteArray::fromHex("0004") + qstringBytes(QStringLiteral("TOVRIN"))
        + be32(0xffffffffu).repeated(4) + qstringBytes(viewer::osVersionName()) + QByteArray::fromHex("08020050")
        + QByteArray::fromHex("15000100") + QByteArray::fromHex("0000") + be32(0) + be32(2) + be32(0) + be32(0)
        + be32(0);
    EXPECT_EQ(r.body, "<solvane><token value=\"" + token.toHex() + "\" /></solvane>");
}

TEST_F(UpdateCheck, KeepsWhatTheRulesAllow)
{
    // The last <current> wins, at whatever depth, and its release supplies the link. The changelog
    // also lists other releases, here last one first, with outer blank lines trimmed and line
    // breaks turned into <br/>. A child element or broken XML after valid entries discards the
    // whole reply. An http link is stored as empty and markup in the text is escaped. Without
    // <current> the values are cleared with no signal; a version that no release carries still
    // signals, with empty link and text.
    const struct {
        const char *name;
        const char *reply;
        bool signal;
        const char *version, *link, *changelog;
    } cases[] = {
        {"two current, later counts",
         "<r><current version=\"8.1.0\"/><a><current version=\"8.3.0\"/></a>"
         "<viewerrelease version=\"8.2.80\" link=\"https://x/a.run\">A</viewerrelease>"
         "<viewerrelease version=\"8.3.0\" link=\"https://x/b.run\">\n\n one\ntwo \n\n</viewerrelease>"
         "<viewerrelease version=\"8.4.0\" link=\"https://x/c.run\"></viewerrelease></r>",
         true, "8.3.0", "https://x/b.run",
         "<b>Changelog for 8.4.0</b><br/><br/><br/><b>Changelog for 8.3.0</b><br/>one<br/>two<br/><br/>"
         "<b>Changelog for 8.2.80</b><br/>A<br/><br/>"},
        {"child inside a release",
         "<r><current version=\"8.3.0\"/><viewerrelease version=\"8.3.0\" link=\"https://x/b\">a<i>b</i>"
         "</viewerrelease></r>",
         false, "old", "old", "old"},
        {"malformed tail",
         "<r><current version=\"8.3.0\"/><viewerrelease version=\"8.3.0\" link=\"https://x/b\">t</viewerrelease>"
         "</r><junk",
         false, "old", "old", "old"},
        {"http link and markup",
         "<r><current version=\"8.3.0\"/><viewerrelease version=\"8.3.0\" link=\"http://example.com/b.run\">"
         "&lt;img src=\"http://e/x.png\"&gt;</viewerrelease></r>",
         true, "8.3.0", "", "<b>Changelog for 8.3.0</b><br/>&lt;img src=&quot;http://e/x.png&quot;&gt;<br/><br/>"},
        {"no current", "<r><viewerrelease version=\"8.3.0\" link=\"https://x/b\">t</viewerrelease></r>", false, "",
         "", ""},
        {"current nobody carries", "<r><current version=\"9.0.0\"/></r>", true, "9.0.0", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Plants "old" in the three keys, so a refused reply (still "old") differs from one that
        // clears them (empty).
        KSettings s(QStringLiteral("update"));
        for (const char *key : {"versionAvailable", "downloadLink", "changelog"})
            s.setValue(QLatin1String(key), QStringLiteral("old"), QString());
        const QByteArray reply = c.reply;
        LoopbackHttp server([reply](const HttpRequest &) { return HttpAnswer{200, reply}; });
        // Comes after the server is created, because the endpoint is that server's own address.
        enable(server.url());
        viewer::UpdateChecker checker;
        QSignalSpy available(&checker, &viewer::UpdateChecker::updateAvailable);
        QSignalSpy done(&checker, &viewer::UpdateChecker::finished);
        ASSERT_TRUE(checker.check());
        ASSERT_TRUE(done.wait(10000));
        // Read as soon as finished() ends the wait, so updateAvailable() has to be emitted by
        // then.
        EXPECT_EQ(available.count(), c.signal ? 1 : 0);
        EXPECT_EQ(stored("versionAvailable"), QString::fromLatin1(c.version));
        EXPECT_EQ(stored("downloadLink"), QString::fromLatin1(c.link));
        EXPECT_EQ(stored("changelog"), QString::fromLatin1(c.changelog));
    }
}

TEST_F(UpdateCheck, FailuresStoreNothing)
{
    // The first answer has a body that would announce 8.3.0, so the status 500 alone must reject
    // it. The second server stays silent, and the request ends through the timeout.
    for (const HttpAnswer &answer : {HttpAnswer{500, "<r><current version=\"8.3.0\"/></r>"}, [] {
             HttpAnswer a;
             a.silent = true;
             return a;
         }()}) {
        KSettings(QStringLiteral("update")).setValue(QStringLiteral("versionAvailable"), QStringLiteral("old"), QString());
        LoopbackHttp server([answer](const HttpRequest &) { return answer; });
        enable(server.url());
        viewertest::QtMessages messages;
        viewer::UpdateChecker checker;
        // Set before check(), so the silent case ends after 300 ms, well inside the 10 seconds the
        // spy waits.
        checker.setTimeout(300);
        QSignalSpy available(&checker, &viewer::UpdateChecker::updateAvailable);
        QSignalSpy done(&checker, &viewer::UpdateChecker::finished);
        ASSERT_TRUE(checker.check());
        ASSERT_TRUE(done.wait(10000));
        EXPECT_EQ(available.count(), 0);
        EXPECT_EQ(stored("versionAvailable"), QStringLiteral("old"));
        EXPECT_TRUE(messages.contains(QStringLiteral("Update error, could not connect to the server. Error: ")));
    }
}

TEST(UpdateChangelog, OnlyBoldAndBreaksStayMarkup)
{
    // <b> and <br/> pass through unchanged. The link and the image become visible text, with their
    // brackets and quotes escaped.
    EXPECT_EQ(viewer::restrictedChangelog(QStringLiteral("<b>v</b><br/><a href=\"x\">l</a><img src=\"http://e\">")),
              QStringLiteral("<b>v</b><br/>&lt;a href=&quot;x&quot;&gt;l&lt;/a&gt;&lt;img src=&quot;http://e&quot;&gt;"));
}
