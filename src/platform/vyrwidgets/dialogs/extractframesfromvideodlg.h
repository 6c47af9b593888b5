// Cuts a video file into numbered image files the video texture plays. The
// dialog asks for the folder to write into (a private folder in the
// program's cache by default); each extraction writes into a fresh folder
// of its own inside it, created exclusively, so no earlier file is
// overwritten and no planted link is followed. Tests answer instead of a
// user through the hook.
#pragma once

#include <functional>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QLabel;
class QLineEdit;

struct VideoInformation {
    QStringList files;
    int frameCount = 0;
    // Seconds; 0 when the video does not state its timing.
    double duration = 0.0;
};

class ExtractFramesFromVideoDlg : public QDialog {
    Q_OBJECT
public:
    ExtractFramesFromVideoDlg(const QString &video, QWidget *parent = nullptr);

    QString folder() const;
    QLineEdit *folderField() const { return m_folder; }

    // Asks for the folder, then extracts; failures are shown in a message
    // box. No files when cancelled or failed.
    static VideoInformation getExtractedFiles(const QString &video, QWidget *parent);
    // The extraction alone: frame_00001.png and on in a new folder inside
    // `parentFolder` (made when missing). The reason of a failure goes to
    // `error`, and nothing stays written.
    static VideoInformation extract(const QString &video, const QString &parentFolder, QString *error);
    // The program's own cache folder for frames.
    static QString defaultFolder();

    // The folder the user would choose, from the video and the proposed
    // folder; empty cancels. An empty hook shows the dialog again.
    using AnswerHook = std::function<QString(const QString &video, const QString &proposed)>;
    static void setAnswerHook(AnswerHook hook);

private:
    QLineEdit *m_folder;
};
