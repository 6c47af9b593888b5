/*
 * Asks a question in a message box unless an answer to it was saved earlier. exec() looks up the
 * key in the settings, calls ask() only when nothing is stored, and saves the answer if the user
 * ticked the box and the button qualifies. NoButton stands for "nothing stored" throughout, so it
 * is never saved.
 */
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>

#include "vyrcore/ksettings.h"

namespace {

const QString kGroup = QStringLiteral("dontshowagain");

KDontShowAgainDialog::AnswerHook &hook()
{
    static KDontShowAgainDialog::AnswerHook h;
    return h;
}

} // namespace

KDontShowAgainDialog::KDontShowAgainDialog(const QString &key, QWidget *parent) : m_key(key), m_parent(parent) {}

int KDontShowAgainDialog::exec()
{
    // A stored answer is returned at once, without showing the box or calling the hook.
    const int remembered = rememberedAnswer(m_key);
    if (remembered != QMessageBox::NoButton)
        return remembered;
    bool dontShowAgain = false;
    const QMessageBox::StandardButton answer = ask(dontShowAgain);
    // With a particular button set, only that one is remembered: if it is Yes, ticking the box and
    // pressing No saves nothing. NoButton lets any answer qualify.
    const bool rememberable = m_dontShowButton == QMessageBox::NoButton || answer == m_dontShowButton;
    if (dontShowAgain && rememberable && answer != QMessageBox::NoButton && !m_key.isEmpty())
        KSettings(kGroup).setValue(m_key, int(answer), QString());
    return answer;
}

int KDontShowAgainDialog::rememberedAnswer(const QString &key)
{
    if (key.isEmpty())
        return QMessageBox::NoButton;
    return KSettings(kGroup).value(key, int(QMessageBox::NoButton)).toInt();
}

void KDontShowAgainDialog::forget(const QString &key) { KSettings(kGroup).remove(key); }

void KDontShowAgainDialog::setAnswerHook(AnswerHook h) { hook() = std::move(h); }

QMessageBox::StandardButton KDontShowAgainDialog::ask(bool &dontShowAgain) const
{
    // The hook reports the tick through the reference, so exec() applies the same saving rules as
    // for a user.
    if (hook())
        return hook()(*this, dontShowAgain);
    QMessageBox box(QMessageBox::Question, m_title.isEmpty() ? QCoreApplication::applicationName() : m_title, m_text, m_buttons, m_parent);
    if (m_defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(m_defaultButton);
    if (m_escapeButton != QMessageBox::NoButton)
        box.setEscapeButton(m_escapeButton);
    auto *check = new QCheckBox(QCoreApplication::translate("KDontShowAgainDialog", "Don't show this again"), &box);
    box.setCheckBox(check);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    dontShowAgain = check->isChecked();
    return answer;
}
