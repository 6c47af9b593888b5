// Modal message boxes. Tests answer instead of a user through the hook, which
// also sees every box that would have been shown.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QMessageBox>

#include <functional>

class QWidget;

class KMessageBox {
public:
    // In a real box this selects only the icon; a hook can read it to tell the four calls apart.
    enum class Kind { Critical, Warning, Question, Information };

    // The arguments of one call. The .cpp fills it by position, so a change in the order of the
    // fields must be made in all four initialisers as well.
    struct Request {
        Kind kind;
        QWidget *parent;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };

    // Each returns the button pressed.
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // Offers Yes and No by default, where the other three offer only Ok.
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // An empty hook shows real boxes again.
    using AnswerHook = std::function<QMessageBox::StandardButton(const Request &)>;
    // The hook stays in force for the whole process until the next call here, so a test that sets
    // one has to pass an empty hook when it is done.
    static void setAnswerHook(AnswerHook hook);

private:
    // The request is a temporary of the calling function; a hook that wants to keep it after
    // returning must copy it.
    static QMessageBox::StandardButton show(const Request &request);
};
