// Modal file dialogs. Tests answer instead of a user through the hook, which
// also sees every dialog that would have been shown.
#pragma once

#include <functional>

#include <QtCore/QString>
#include <QtCore/QStringList>

class QWidget;

class KFileDialog {
public:
    struct Request {
        QWidget *parent;
        QString title;
        QString folder;
        QString filter;
    };

    // The chosen file; empty when cancelled.
    static QString getOpenFileName(QWidget *parent, const QString &title, const QString &folder,
                                   const QString &filter);

    // The chosen files; empty when cancelled. A hook's answer holds them
    // one a line.
    static QStringList getOpenFileNames(QWidget *parent, const QString &title, const QString &folder,
                                        const QString &filter);

    // The file to write; empty when cancelled.
    static QString getSaveFileName(QWidget *parent, const QString &title, const QString &folder,
                                   const QString &filter);

    // An empty hook shows real dialogs again.
    using AnswerHook = std::function<QString(const Request &)>;
    static void setAnswerHook(AnswerHook hook);
};
