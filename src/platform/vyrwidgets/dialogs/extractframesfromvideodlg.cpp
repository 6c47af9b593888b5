/*
 * Turns a video into numbered PNG files in a newly made folder. getExtractedFiles gets the parent
 * folder from the hook or the dialog, hands it to extract() and shows a warning when no files come
 * back. extract() reads and parses the whole video first, then makes the folder and decodes,
 * encodes and writes one frame at a time. The first frame that fails undoes everything written
 * before it, so a caller gets either the full set or an empty result.
 */
#include "vyrwidgets/dialogs/extractframesfromvideodlg.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtGui/QImageWriter>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "vyrcore/kavivideo.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace {

// Videos above this are not read into memory.
constexpr qint64 kMaxVideoBytes = qint64(1) << 30;

// The one hook shared by all calls, returned by reference so that setAnswerHook can replace it.
ExtractFramesFromVideoDlg::AnswerHook &hook()
{
    static ExtractFramesFromVideoDlg::AnswerHook h;
    return h;
}

// Writes the bytes into a file that must not exist yet, never through a link.
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    // With O_CREAT, O_EXCL makes the open fail if the name exists at all, even as a dangling link.
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0644);
    if (fd < 0)
        return false;
    qint64 done = 0;
    // A single write may take only part of the bytes, so each round goes on from `done`. An
    // interrupted call is repeated; any other error or a zero result ends the loop with `done`
    // short, which the return value reports.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // close() stands first so that the descriptor is released even after a short write, and
    // because it can itself report a write error.
    return ::close(fd) == 0 && done == bytes.size();
}

// A fresh folder only this user reaches, named after the video.
QString makeFreshFolder(const QString &parentFolder, const QString &video)
{
    if (!QDir().mkpath(parentFolder))
        return {};
    QString base = QFileInfo(video).completeBaseName();
    // Dots, spaces and non-ASCII letters become underscores: "my clip.v2.avi" has the base "my
    // clip.v2" and gives "my_clip_v2_frames_" plus six characters chosen by mkdtemp.
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    QByteArray pattern = QFile::encodeName(QDir(parentFolder).filePath(base.left(40) + QStringLiteral("_frames_XXXXXX")));
    // mkdtemp needs the six X at the very end, creates the folder with mode 0700 and writes the
    // final name into the array, which is why the result is read back from `pattern`.
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

} // namespace

ExtractFramesFromVideoDlg::ExtractFramesFromVideoDlg(const QString &video, QWidget *parent)
    : QDialog(parent), m_folder(new QLineEdit(defaultFolder(), this))
{
    setWindowTitle(tr("Extract Frames"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Frames of %1 are written as images into a new folder in:")
                                     .arg(QFileInfo(video).fileName().toHtmlEscaped()),
                                 this));
    auto *row = new QHBoxLayout;
    m_folder->setObjectName(QStringLiteral("extractFolder"));
    row->addWidget(m_folder, 1);
    auto *browse = new QPushButton(tr("Browse..."), this);
    row->addWidget(browse);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, tr("Folder for the Frames"), folder());
        // A cancelled folder dialog returns an empty string, and the field keeps its text.
        if (!chosen.isEmpty())
            m_folder->setText(chosen);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString ExtractFramesFromVideoDlg::folder() const { return m_folder->text().trimmed(); }

void ExtractFramesFromVideoDlg::setAnswerHook(AnswerHook h) { hook() = std::move(h); }

QString ExtractFramesFromVideoDlg::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("video frames"));
}

VideoInformation ExtractFramesFromVideoDlg::getExtractedFiles(const QString &video, QWidget *parent)
{
    QString folder;
    // A set hook replaces the dialog entirely; its answer then takes the same path as a typed
    // folder.
    if (hook()) {
        folder = hook()(video, defaultFolder());
    } else {
        ExtractFramesFromVideoDlg dialog(video, parent);
        if (dialog.exec() == QDialog::Accepted)
            folder = dialog.folder();
    }
    // Cancelling is not a failure, so it ends here without a message.
    if (folder.isEmpty())
        return {};
    QString error;
    const VideoInformation info = extract(video, folder, &error);
    if (info.files.isEmpty())
        KMessageBox::warning(parent, tr("Extract Frames"),
                             tr("No frames could be taken from %1: %2.").arg(QFileInfo(video).fileName(), error));
    return info;
}

VideoInformation ExtractFramesFromVideoDlg::extract(const QString &video, const QString &parentFolder, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return VideoInformation();
    };
    QFile file(video);
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("the file cannot be read"));
    // Checked before readAll(), which takes the whole file into memory. A file of exactly
    // 1073741824 bytes still passes.
    if (file.size() > kMaxVideoBytes)
        return fail(tr("the file is larger than 1 GB"));
    const KAviVideo avi = KAviVideo::parse(file.readAll());
    // Parsing comes before the folder is made, so a video that cannot be used leaves no empty
    // folder behind.
    if (!avi.isValid())
        return fail(avi.error());
    const QString folder = makeFreshFolder(parentFolder, video);
    if (folder.isEmpty())
        return fail(tr("the folder %1 cannot be written").arg(parentFolder));
    VideoInformation info;
    for (int i = 0; i < avi.frameCount(); ++i) {
        const QImage image = avi.frame(i);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Frames count from 0 but names from 1, so i = 0 gives frame_00001.png. The padding to
        // five digits keeps name order equal to frame order up to 99999.
        const QString path = QDir(folder).filePath(QStringLiteral("frame_%1.png").arg(i + 1, 5, 10, QLatin1Char('0')));
        // The order matters: a null image is never encoded, and encoding goes to memory, so a file
        // is created only once its bytes are complete.
        if (image.isNull() || !QImageWriter(&buffer, "png").write(image) || !writeNewFile(path, bytes)) {
            for (const QString &written : qAsConst(info.files))
                QFile::remove(written);
            // The failing frame is not in the list yet, but a partly written file may exist. It
            // has to go too, since rmdir removes only an empty folder.
            QFile::remove(path);
            QDir().rmdir(folder);
            return fail(image.isNull() ? tr("frame %1 does not decode").arg(i + 1)
                                       : tr("frame %1 cannot be written").arg(i + 1));
        }
        // Added only after a complete write, so the list names finished files and serves as the
        // clean-up list for a later failure.
        info.files.append(path);
    }
    info.frameCount = avi.frameCount();
    info.duration = avi.duration();
    return info;
}
