/*
 * Downloads the stored release link into a chosen folder and then opens that folder. run() checks
 * the link, opens m_file and starts the request; inside exec() the reply's signals append bytes,
 * move the bar and end in onFinished(), which checks the result before openInstaller() commits the
 * file. Failures after the start go through cancel(), which drops the reply and discards the file.
 * m_failed and m_cancelled keep the write, error and finish handlers quiet once a download has
 * ended; neither is reset, so one dialog object serves one run().
 */
#include "viewer/update/updatedialog.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>

#include "viewer/update/updatechecker.h"
#include "viewer/app/viewerconstants.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrtempfile.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/basic/ktoolbutton.h"

namespace vyrupd {

namespace {

// Shared by the whole process and created on first use; while it is empty, chooseFolder() asks
// with the ordinary folder dialog.
UpdateDialog::FolderChooser &folderChooser()
{
    static UpdateDialog::FolderChooser chooser;
    return chooser;
}

UpdateDialog::Revealer &revealer()
{
    static UpdateDialog::Revealer reveal;
    return reveal;
}

QString chooseFolder(QWidget *parent)
{
    if (folderChooser())
        return folderChooser()(parent);
    return QFileDialog::getExistingDirectory(parent, UpdateDialog::tr("Select download location"), QDir::homePath(),
                                             QFileDialog::ShowDirsOnly);
}

// Without a replacement set, true means only that xdg-open was started, not that a window
// appeared.
bool revealFolder(const QString &folder)
{
    if (revealer())
        return revealer()(folder);
    // An argument list, never a shell line.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace

void UpdateDialog::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}

void UpdateDialog::setRevealer(Revealer reveal)
{
    revealer() = std::move(reveal);
}

UpdateDialog::UpdateDialog(QWidget *parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_network(new QNetworkAccessManager)
{
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_changelog = new QTextEdit(this);
    m_changelog->setReadOnly(true);
    auto *cancelButton = new KToolButton(1, this);
    cancelButton->setText(tr("Cancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_progress);
    layout->addWidget(m_changelog);
    layout->addWidget(cancelButton, 0, Qt::AlignRight);
    connect(cancelButton, &QToolButton::clicked, this, &UpdateDialog::cancel);
}

UpdateDialog::~UpdateDialog()
{
    if (m_reply) {
        // Disconnected first, because abort() emits finished() at once and would call into a
        // dialog being destroyed.
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
    }
    discardFile();
    // The manager was created without a parent, so it is deleted by hand, after the reply that
    // belongs to it.
    delete m_network;
}

int UpdateDialog::progress() const
{
    return m_progress->value();
}

QString UpdateDialog::fileNameForLink(const QString &link)
{
    // The component is cut from the encoded path, so an encoded "/" can
    // not reach into another folder once decoded.
    const QUrl url(link);
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    // The query is not part of the path: a link ending in "My%20App.run?x=1" gives "My App.run",
    // and one ending in a slash gives nothing.
    const QString encodedName = encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1);
    QString name = QUrl::fromPercentEncoding(encodedName.toUtf8());
    // Separators are replaced before the dots are dropped: "..%2Fetc" decodes to "../etc", becomes
    // ".._etc" and ends as "_etc".
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.trimmed();
}

int UpdateDialog::run()
{
    const KSettings settings(QStringLiteral("update"));
    const QString link = settings.value(QStringLiteral("downloadLink"), QString()).toString();
    m_changelog->setHtml(viewer::restrictedChangelog(settings.value(QStringLiteral("changelog"), QString()).toString()));

    const QString folder = chooseFolder(this);
    if (folder.isEmpty()) {
        cancel();
        return -1;
    }
    const QUrl url(link, QUrl::StrictMode);
    // An empty link passes here but yields no file name, so no file is opened and run() still
    // returns -1 below.
    if (!link.isEmpty() && !viewer::isAllowedUpdateUrl(url)) {
        qDebug().noquote() << "Update download refused, not an https address:" << link;
        return -1;
    }
    const QString name = fileNameForLink(link);
    const QString target = name.isEmpty() ? QString() : QDir(folder).filePath(name);
    if (!target.isEmpty() && QFileInfo::exists(target)) {
        const auto answer = KMessageBox::question(
            this, viewer::kApplicationDisplayName,
            tr("The file %1 already exists. Do you want to replace it?").arg(QDir::toNativeSeparators(target)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return -1;
    }
    if (!target.isEmpty())
        m_file = std::make_unique<vyrTemp_file>(QFile::encodeName(target).toStdString(), "wb");
    // A folder of that name also counts as existing above, so a Yes can lead here; it is refused
    // as a target.
    if (!m_file || !m_file->is_open() || QFileInfo(target).isDir()) {
        m_file.reset();
        qDebug() << "Could not open temporary file";
        return -1;
    }
    m_written = 0;

    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    // A redirect is not followed; its 3xx status is turned down in onFinished().
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The transfer needs the event loop, which exec() runs, so connecting after get() misses no
    // signal.
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateDialog::onDownloadProgress);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &UpdateDialog::onError);
    connect(m_reply, &QIODevice::readyRead, this, &UpdateDialog::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDialog::onFinished);
    return exec();
}

bool UpdateDialog::writeAvailable()
{
    if (!m_reply || !m_file || !m_file->is_open())
        return false;
    const QByteArray bytes = m_reply->readAll();
    if (bytes.isEmpty())
        return true;
    // fwrite() may only fill a buffer, so success here does not prove that the bytes are on disk;
    // openInstaller() checks the result of commit() as well.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_file->file()) != size_t(bytes.size()))
        return false;
    m_written += bytes.size();
    return true;
}

void UpdateDialog::onReadyRead()
{
    if (m_failed || m_cancelled)
        return;
    if (!writeAvailable()) {
        // Set before the box opens, so that write, error and finish signals arriving meanwhile do
        // nothing.
        m_failed = true;
        KMessageBox::information(this, tr("%1 Software Updates").arg(viewer::applicationName()),
                                 tr("The download failed: %1").arg(tr("the file could not be written")));
        cancel();
    }
}

void UpdateDialog::onDownloadProgress(qint64 received, qint64 total)
{
    // The total is -1 while the size is unknown; the bar then stays where it is until onFinished()
    // sets 100.
    if (total <= 0)
        return;
    // Rounds down: 999 of 1000 bytes show as 99.
    m_progress->setValue(int(double(received) / double(total) * 100.0));
}

void UpdateDialog::onError()
{
    // A failed reply emits finished() after this signal; the flags keep the failure from being
    // reported twice.
    if (m_cancelled || m_failed || !m_reply)
        return;
    m_failed = true;
    const QString error = m_reply->errorString();
    KMessageBox::information(this, tr("%1 Software Updates").arg(viewer::applicationName()),
                             tr("The download failed: %1").arg(error));
    cancel();
}

void UpdateDialog::onFinished()
{
    if (m_cancelled || m_failed || !m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        onError();
        return;
    }
    // The last bytes may still be waiting to be read.
    const bool written = writeAvailable();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The first problem found is the one reported. A status of 0 means that the reply carried
    // none, and a missing length header skips the size check. With a length of 1000 and 900 bytes
    // written, the download fails with "900 of 1000 bytes arrived".
    QString problem;
    if (!written)
        problem = tr("the file could not be written");
    else if (status != 0 && (status < 200 || status > 299))
        problem = tr("the server answered %1").arg(status);
    else if (length.isValid() && length.toLongLong() != m_written)
        problem = tr("%1 of %2 bytes arrived").arg(m_written).arg(length.toLongLong());
    if (!problem.isEmpty()) {
        m_failed = true;
        KMessageBox::information(this, tr("%1 Software Updates").arg(viewer::applicationName()),
                                 tr("The download failed: %1").arg(problem));
        cancel();
        return;
    }
    m_progress->setValue(100);
    openInstaller();
}

void UpdateDialog::openInstaller()
{
    if (!m_file)
        return;
    const QString path = QFile::decodeName(QByteArray::fromStdString(m_file->path()));
    if (!m_file->commit()) {
        m_file.reset();
        m_failed = true;
        KMessageBox::information(this, tr("%1 Software Updates").arg(viewer::applicationName()),
                                 tr("The download failed: %1").arg(tr("the file could not be written")));
        cancel();
        return;
    }
    // With m_file empty, the destructor's discardFile() finds nothing to discard, so the committed
    // file stays.
    m_file.reset();
    m_finishedPath = path;
    // The download is never run from here: the user starts it from the
    // file manager, which shows the folder that holds it.
    if (!revealFolder(QFileInfo(path).absolutePath()))
        KMessageBox::information(this, tr("%1 Software Updates").arg(viewer::applicationName()),
                                 tr("The update was saved to %1.").arg(QDir::toNativeSeparators(path)));
    accept();
}

void UpdateDialog::discardFile()
{
    // Can be called repeatedly: once m_file is empty, nothing happens.
    if (m_file) {
        m_file->discard();
        m_file.reset();
    }
}

void UpdateDialog::cancel()
{
    m_cancelled = true;
    if (m_reply) {
        // Cut off before abort(), whose signals would otherwise come back into this dialog.
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        // This may run inside a slot called by the reply itself, so the reply is deleted only
        // later.
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    discardFile();
    reject();
}

} // namespace vyrupd
