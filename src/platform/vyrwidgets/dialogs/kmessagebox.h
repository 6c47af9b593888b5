// Modal message boxes. Tests answer instead of a user through the hook, which
// also sees every box that would have been shown.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>
#include <QtWidgets/QMessageBox>

#include <functional>

class QWidget;

class KMessageBox {
public:
    enum class Kind { Critical, Warning, Question, Information };

    struct Request {
        Kind kind;
        QWidget *parent;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        // Shown over the whole box: the names its text had to cut, whole.
        QString toolTip = QString();
    };

    // Each returns the button pressed.
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Any request, for a box with more than the four forms give.
    static QMessageBox::StandardButton show(const Request &request);

    // An empty hook shows real boxes again.
    using AnswerHook = std::function<QMessageBox::StandardButton(const Request &)>;
    static void setAnswerHook(AnswerHook hook);

    // Kinds for getMessages, or-ed together: 6 selects warnings and errors.
    enum TypeFlag { InformationType = 1, WarningType = 2, CriticalType = 4, QuestionType = 8 };
    // The texts of the boxes recorded under the innermost recording
    // KScopedMessageBoxMode, in order, of the kinds the flags select.
    static QStringList getMessages(int typeFlags);
};

// While one lives with mode 1 (on the GUI thread), message boxes are not
// shown: each is recorded for KMessageBox::getMessages and answers at once
// with its default button (else Ok, No or Cancel when offered, else the first
// button it has). Mode 0 shows boxes again inside a recording scope. Scopes
// nest; each records only what is shown while it is the innermost.
class KScopedMessageBoxMode {
public:
    explicit KScopedMessageBoxMode(int mode);
    ~KScopedMessageBoxMode();
    KScopedMessageBoxMode(const KScopedMessageBoxMode &) = delete;
    KScopedMessageBoxMode &operator=(const KScopedMessageBoxMode &) = delete;

private:
    friend class KMessageBox;
    int m_mode;
    QVector<KMessageBox::Request> m_recorded;
    KScopedMessageBoxMode *m_outer;
};
