// A file row: a title, the file's name and up to four buttons chosen by
// flag bits (1 open, 2 refresh, 4 remove, 8 replace; the callers use 1, 3,
// 5, 7, 11 and 15). Each button has its own signal. Local files dropped on
// the row that match the drop pattern report filenameDropped.
#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class KToolButton;
class QLabel;
class QMimeData;

class KFileNameDisplay : public QWidget {
    Q_OBJECT
public:
    enum Button { Open = 1, Refresh = 2, Remove = 4, Replace = 8 };

    KFileNameDisplay(const QString &title, int buttons, QWidget *parent = nullptr);

    void setFilename(const QString &file);
    QString filename() const { return m_file; }
    // A file-dialog filter ("Images (*.png *.jpg);;All Files (*)") or
    // plain patterns; the first group of patterns counts. Empty accepts any
    // file.
    void setDropPattern(const QString &pattern);
    bool acceptsFile(const QString &file) const;
    void setOpenToolTip(const QString &tip);
    void setRefreshToolTip(const QString &tip);
    void setEnabled(bool enabled);
    // Null for a button the flags leave out.
    KToolButton *button(Button which) const;

signals:
    void openClicked();
    void refreshClicked();
    void removeClicked();
    void replaceClicked();
    void filenameDropped(const QString &file);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString droppedFile(const QMimeData *data) const;
    void showName();

    QLabel *m_title;
    QLabel *m_name;
    QString m_file;
    QStringList m_patterns;
    KToolButton *m_buttons[4] = {nullptr, nullptr, nullptr, nullptr};
};
