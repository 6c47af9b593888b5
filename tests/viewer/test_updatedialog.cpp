// The update download against a loopback server: complete files with and
// without a length, a connection cut half-way, hostile and empty names, an
// existing file, cancelling and the progress figures.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include "loopbackhttp.h"
#include "qtmessages.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/update/updatedialog.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

using viewertest::HttpAnswer;
using viewertest::HttpRequest;
using viewertest::LoopbackHttp;
using vyrupd::UpdateDialog;

namespace {

// Runs the update dialog against a loopback server and checks what it leaves in the target folder.
// The fixture replaces the points where a user would act: the folder chooser returns a temporary
// folder, the revealer records what it is asked to show, and message boxes are recorded and
// answered from m_answer. A test stores a link, calls run() and compares the result code, the
// files, the boxes and sometimes the server's connection count. The hooks are static and capture
// the fixture, so they are cleared after each test.
class UpdateDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(m_settings.file("settings.xml")));
        m_folder = QString::fromStdString(m_dir.path());
        UpdateDialog::setFolderChooser([this](QWidget *) { return m_folder; });
        UpdateDialog::setRevealer([this](const QString &folder) {
            m_revealed.append(folder);
            return true;
        });
        // Reads m_answer when a box opens, not when the hook is set, so a test can change the
        // answer between two runs.
        KMessageBox::setAnswerHook([this](const KMessageBox::Request &r) {
            m_boxes.append(r.text);
            return m_answer;
        });
    }
    // The lambdas hold a pointer to this fixture, which is destroyed after the test. Left in
    // place, they would be called with a dangling pointer by a later dialog.
    void TearDown() override
    {
        UpdateDialog::setFolderChooser({});
        UpdateDialog::setRevealer({});
        KMessageBox::setAnswerHook({});
        KSettings::setFilePath(QString());
    }
    static void setLink(const QString &link)
    {
        KSettings(QStringLiteral("update")).setValue(QStringLiteral("downloadLink"), link, QString());
    }
    // Hidden files are listed too, so a leftover partial file with a leading dot would show up.
    QStringList files() const { return QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }

    testsupport::TempDir m_settings;
    testsupport::TempDir m_dir;
    QString m_folder;
    QStringList m_revealed;
    QStringList m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
};

// Bytes rise by 7 and wrap at 256: 0, 7, 14, and index 37 gives 259, stored as 3. Neighbouring
// bytes differ, so lost or shifted data shows up in a comparison.
QByteArray payload(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(i * 7));
    return b;
}

} // namespace

TEST_F(UpdateDownload, CompleteFileIsRenamedIntoPlaceAndRevealed)
{
    for (bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with length" : "without length");
        // Empties the folder for the second pass; the file from the first would otherwise bring up
        // the question about replacing it.
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        m_revealed.clear();
        // Declared before the server, whose handler refers to it, so it outlives the server.
        const QByteArray body = payload(200000);
        LoopbackHttp server([&](const HttpRequest &) {
            HttpAnswer a{200, body};
            a.sendLength = withLength;
            return a;
        });
        setLink(server.url(QStringLiteral("/dl/setup%20file.run")));
        UpdateDialog dialog;
        EXPECT_EQ(dialog.run(), int(QDialog::Accepted));
        // An exact list: %20 is decoded to a space, and no temporary file remains beside the
        // result.
        EXPECT_EQ(files(), QStringList{QStringLiteral("setup file.run")});
        EXPECT_EQ(QFile(m_folder + "/setup file.run").size(), body.size());
        EXPECT_EQ(testsupport::readFile(m_dir.file("setup file.run")), body.toStdString());
        EXPECT_EQ(m_revealed, QStringList{QFileInfo(m_folder).absoluteFilePath()});
        // Must reach 100 without a length as well, when no percentage can be worked out from a
        // total.
        EXPECT_EQ(dialog.progress(), 100);
        EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join("\n").toStdString();
    }
}

TEST_F(UpdateDownload, CutConnectionLeavesNothingBehind)
{
    LoopbackHttp server([](const HttpRequest &) {
        HttpAnswer a{200, payload(100000)};
        // The connection closes after half of the body, so the download counts as failed even
        // though data has arrived.
        a.cutAfter = 50000;
        return a;
    });
    setLink(server.url(QStringLiteral("/dl/setup.run")));
    UpdateDialog dialog;
    EXPECT_EQ(dialog.run(), int(QDialog::Rejected));
    EXPECT_TRUE(files().isEmpty()) << files().join(",").toStdString();
    EXPECT_TRUE(m_revealed.isEmpty());
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_TRUE(m_boxes.first().startsWith(QStringLiteral("The download failed: ")));
}

TEST_F(UpdateDownload, EncodedSeparatorsStayInTheFolder)
{
    LoopbackHttp server([](const HttpRequest &) { return HttpAnswer{200, "x"}; });
    // %2F decodes to a slash. Each one becomes an underscore, so the name stays a single path
    // component inside the chosen folder.
    setLink(server.url(QStringLiteral("/dl/evil%2F..%2F..%2Fpwn.run")));
    UpdateDialog dialog;
    EXPECT_EQ(dialog.run(), int(QDialog::Accepted));
    EXPECT_EQ(files(), QStringList{QStringLiteral("evil_.._.._pwn.run")});
    EXPECT_FALSE(QFile::exists(m_folder + "/../pwn.run"));
}

TEST(UpdateFileName, Sanitised)
{
    // Decoding comes before cleaning: "..%2F..%2Fx" becomes "../../x", the slashes turn into
    // underscores, and the leading dots go, leaving "_.._x". Backslash and NUL also become
    // underscores. A name made of dots alone, or a link ending in a slash, gives an empty name.
    const struct {
        const char *link, *name;
    } cases[] = {{"https://h/a/b%20c.run", "b c.run"}, {"https://h/a/..%2F..%2Fx", "_.._x"},
                 {"https://h/a/%2E%2E", ""}, {"https://h/a/.hidden", "hidden"}, {"https://h/a/", ""},
                 {"", ""}, {"https://h/a%5Cb%00c", "a_b_c"}};
    for (const auto &c : cases)
        EXPECT_EQ(UpdateDialog::fileNameForLink(QString::fromLatin1(c.link)), QString::fromLatin1(c.name)) << c.link;
}

TEST_F(UpdateDownload, NoFileNameOrRefusedLinkNeverConnects)
{
    LoopbackHttp server([](const HttpRequest &) { return HttpAnswer{200, "x"}; });
    // A link without a file name, an empty link, and plain http to a host that is not loopback.
    for (const QString &link : {server.url(QStringLiteral("/dl/")), QString(), QStringLiteral("http://example.com/a.run")}) {
        setLink(link);
        viewertest::QtMessages messages;
        UpdateDialog dialog;
        // -1 means the download was not started, as distinct from QDialog::Rejected, which a
        // failed or cancelled download returns.
        EXPECT_EQ(dialog.run(), -1);
        if (!link.contains(QLatin1String("example"))) {
            EXPECT_TRUE(messages.contains(QStringLiteral("Could not open temporary file")));
        }
    }
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(UpdateDownload, NoFolderChosenEndsSilently)
{
    setLink(QStringLiteral("https://h/a.run"));
    // An empty path stands for a chooser closed without a choice. The run ends before the https
    // link is used.
    UpdateDialog::setFolderChooser([](QWidget *) { return QString(); });
    UpdateDialog dialog;
    EXPECT_EQ(dialog.run(), -1);
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(UpdateDownload, ExistingFileReplacedOnlyWhenTheUserAgrees)
{
    LoopbackHttp server([](const HttpRequest &) { return HttpAnswer{200, "new"}; });
    setLink(server.url(QStringLiteral("/a.run")));
    testsupport::writeFile(m_dir.file("a.run"), "old");
    // Answering No has to end the run before any connection is made, with the old content
    // untouched.
    m_answer = QMessageBox::No;
    {
        UpdateDialog dialog;
        EXPECT_EQ(dialog.run(), -1);
    }
    EXPECT_EQ(testsupport::readFile(m_dir.file("a.run")), "old");
    EXPECT_EQ(server.connections(), 0);
    m_answer = QMessageBox::Yes;
    UpdateDialog dialog;
    EXPECT_EQ(dialog.run(), int(QDialog::Accepted));
    EXPECT_EQ(testsupport::readFile(m_dir.file("a.run")), "new");
    // One question per run; the successful replacement adds no further box.
    EXPECT_EQ(m_boxes.size(), 2);
}

TEST_F(UpdateDownload, CancelStopsQuietly)
{
    HttpAnswer silent;
    // The server accepts the request but does not answer, so the download is still pending when
    // the timer cancels it.
    silent.silent = true;
    LoopbackHttp server([silent](const HttpRequest &) { return silent; });
    setLink(server.url(QStringLiteral("/a.run")));
    UpdateDialog dialog;
    // Fires inside the event loop of run(), so it must be set up first. With the dialog as
    // context, the timer does nothing once the dialog is gone.
    QTimer::singleShot(200, &dialog, &UpdateDialog::cancel);
    EXPECT_EQ(dialog.run(), int(QDialog::Rejected));
    EXPECT_TRUE(m_boxes.isEmpty());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(UpdateDownload, ProgressIsTruncatedPercent)
{
    UpdateDialog dialog;
    // Fractions are cut off, not rounded: 666 of 1000 is 66.6 and shows 66. A total of 0 or -1
    // means the length is unknown; 99 is shown, and 100 is left for real completion. The steps run
    // in order on one dialog.
    const struct {
        qint64 received, total;
        int shown;
    } steps[] = {{333, 1000, 33}, {666, 1000, 66}, {999, 1000, 99}, {5, 0, 99}, {5, -1, 99}, {1000, 1000, 100}};
    for (const auto &s : steps) {
        // Calls the slot by name, so the name and the qint64 types must match its declaration; a
        // mismatch is not a build error but makes the progress check fail. Within one thread the
        // call runs at once.
        QMetaObject::invokeMethod(&dialog, "onDownloadProgress", Q_ARG(qint64, s.received), Q_ARG(qint64, s.total));
        EXPECT_EQ(dialog.progress(), s.shown);
    }
    EXPECT_TRUE(dialog.downloadedPath().isEmpty());
}
