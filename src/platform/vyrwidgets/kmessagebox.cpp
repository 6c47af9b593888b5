/*
 * Turns each message box call into one request record, then answers it through an installed hook
 * or with a real modal box. The four public functions differ only in the kind they put into the
 * request; show() chooses between hook and box. The hook is shared by all callers and read anew on
 * each call.
 */
#include "vyrwidgets/kmessagebox.h"

namespace {

// A function-local static is built on first use, so setAnswerHook() works even while other static
// objects are still being initialised.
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
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new Kind lacks its case.
    return QMessageBox::NoIcon;
}

} // namespace

void KMessageBox::setAnswerHook(AnswerHook h) { hook() = std::move(h); }

QMessageBox::StandardButton KMessageBox::show(const Request &request)
{
    // The hook's answer goes back as it is, without a check that the button is among
    // request.buttons.
    if (hook())
        return hook()(request);
    QMessageBox box(iconOf(request.kind), request.title, request.text, request.buttons, request.parent);
    // With NoButton the choice is left to QMessageBox, which picks a suitable default itself.
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    // The cast holds because the box has standard buttons only, for which exec() returns the
    // button's value.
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
