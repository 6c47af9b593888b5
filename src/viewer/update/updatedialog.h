// Downloads the release named by the stored download link into a folder the
// user chooses, showing the progress and the stored change log. Nothing
// downloaded is run: the finished file is shown in the file manager.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QTextEdit;
class vyrTemp_file;

namespace vyrupd {

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(QWidget *parent = nullptr);
    ~UpdateDialog() override;

    // The whole download; the dialog's result, or -1 when it never started.
    int run();

    // The file name a link saves under: the last path component, decoded,
    // with separators and control characters replaced and leading dots
    // dropped; empty when nothing is left.
    static QString fileNameForLink(const QString &link);

    // The folder chooser and the file-manager hand-off, replaceable so that
    // tests can answer for the user and watch what would be opened.
    using FolderChooser = std::function<QString(QWidget *parent)>;
    static void setFolderChooser(FolderChooser chooser);
    using Revealer = std::function<bool(const QString &folder)>;
    static void setRevealer(Revealer revealer);

    static constexpr int kTransferTimeoutMs = 30000;

    // The finished file's path, empty until a download completed.
    QString downloadedPath() const { return m_finishedPath; }
    int progress() const;

public slots:
    void cancel();

private slots:
    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onError();
    void onFinished();

private:
    bool writeAvailable();
    void discardFile();
    void openInstaller();

    QProgressBar *m_progress = nullptr;
    QTextEdit *m_changelog = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    std::unique_ptr<vyrTemp_file> m_file;
    qint64 m_written = 0;
    bool m_cancelled = false;
    bool m_failed = false;
    QString m_finishedPath;
};

} // namespace vyrupd
