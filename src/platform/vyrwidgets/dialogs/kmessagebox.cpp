/*
 * Sends the four message box forms through show(), which has three ways to answer: an innermost
 * scope of mode 1 records the request and answers by rule, else an installed hook answers, else a
 * real QMessageBox runs. Scopes form a list linked through m_outer, with its head in a static
 * pointer that the constructor and destructor move. getMessages() reads the records held by the
 * head, so it has to be called while that scope still lives.
 */
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace {

KMessageBox::AnswerHook &hook()
{
    static KMessageBox::AnswerHook h;
    return h;
}

QMessageBox::Icon iconOf(KMessageBox::Kind kind)
{
    switch (kind) {
    case KMessageBox::Kind::Critical: return QMessageBox::Critical;
    case KMessageBox::Kind::Warning: return QMessageBox::Warning;
    case KMessageBox::Kind::Question: return QMessageBox::Question;
    case KMessageBox::Kind::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Null when no scope lives. It returns a reference to the pointer so that the scopes can assign a
// new head through it.
KScopedMessageBoxMode *&innermostMode()
{
    static KScopedMessageBoxMode *mode = nullptr;
    return mode;
}

// Kind values count up from 0 and cannot be masked, so each gets its own bit: flags 6 match
// Warning (2) and Critical (4).
int typeFlagOf(KMessageBox::Kind kind)
{
    switch (kind) {
    case KMessageBox::Kind::Critical: return KMessageBox::CriticalType;
    case KMessageBox::Kind::Warning: return KMessageBox::WarningType;
    case KMessageBox::Kind::Question: return KMessageBox::QuestionType;
    case KMessageBox::Kind::Information: return KMessageBox::InformationType;
    }
    return 0;
}

QMessageBox::StandardButton unattendedAnswer(const KMessageBox::Request &request)
{
    if (request.defaultButton != QMessageBox::NoButton)
        return request.defaultButton;
    // Yes is missing from this list, so Yes | No without a default button is answered with No.
    for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::No, QMessageBox::Cancel})
        if (request.buttons.testFlag(b))
            return b;
    // Standard buttons are single bits, so doubling walks them from the lowest up: Save | Discard
    // gives Save.
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (request.buttons & bit)
            return static_cast<QMessageBox::StandardButton>(bit);
    return QMessageBox::NoButton;
}

} // namespace

// m_outer takes the old head in the initialiser list, before the body replaces it.
KScopedMessageBoxMode::KScopedMessageBoxMode(int mode) : m_mode(mode), m_outer(innermostMode())
{
    innermostMode() = this;
}

// Puts back the head saved at construction, which is right as long as scopes end in the reverse
// order of their creation, as local variables do.
KScopedMessageBoxMode::~KScopedMessageBoxMode() { innermostMode() = m_outer; }

void KMessageBox::setAnswerHook(AnswerHook h) { hook() = std::move(h); }

QStringList KMessageBox::getMessages(int typeFlags)
{
    QStringList texts;
    if (const KScopedMessageBoxMode *mode = innermostMode())
        for (const Request &r : mode->m_recorded)
            if (typeFlagOf(r.kind) & typeFlags)
                texts << r.text;
    return texts;
}

QMessageBox::StandardButton KMessageBox::show(const Request &request)
{
    // Tested before the hook, so the hook sees no box while a mode 1 scope is innermost. Under
    // mode 0 an installed hook still answers.
    if (KScopedMessageBoxMode *mode = innermostMode(); mode && mode->m_mode == 1) {
        mode->m_recorded.append(request);
        return unattendedAnswer(request);
    }
    if (hook())
        return hook()(request);
    QMessageBox box(iconOf(request.kind), request.title, request.text, request.buttons, request.parent);
    // With NoButton the choice of a default is left to QMessageBox.
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    box.setToolTip(request.toolTip);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton KMessageBox::critical(QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    return show({Kind::Critical, parent, title, text, buttons, defaultButton});
}

QMessageBox::StandardButton KMessageBox::warning(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return show({Kind::Warning, parent, title, text, buttons, defaultButton});
}

QMessageBox::StandardButton KMessageBox::question(QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    return show({Kind::Question, parent, title, text, buttons, defaultButton});
}

QMessageBox::StandardButton KMessageBox::information(QWidget *parent, const QString &title, const QString &text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    return show({Kind::Information, parent, title, text, buttons, defaultButton});
}
