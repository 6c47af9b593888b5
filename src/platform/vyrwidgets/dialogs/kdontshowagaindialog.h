// A modal question the user can silence: once answered with "Don't show
// this again" ticked, later exec calls under the same key return that
// answer without asking. Answers are kept in the settings group
// "dontshowagain".
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QMessageBox>

#include <functional>

class QWidget;

class KDontShowAgainDialog {
public:
    KDontShowAgainDialog(const QString &key, QWidget *parent = nullptr);

    void setText(const QString &text) { m_text = text; }
    // Empty: the application's name.
    void setWindowTitle(const QString &title) { m_title = title; }
    QString windowTitle() const { return m_title; }
    void setButtons(QMessageBox::StandardButtons buttons) { m_buttons = buttons; }
    void setDefaultButton(QMessageBox::StandardButton button) { m_defaultButton = button; }
    void setEscapeKey(QMessageBox::StandardButton button) { m_escapeButton = button; }
    // The only answer that is remembered; NoButton remembers any answer.
    void setDontShowButton(QMessageBox::StandardButton button) { m_dontShowButton = button; }

    QString key() const { return m_key; }
    QString text() const { return m_text; }
    QMessageBox::StandardButtons buttons() const { return m_buttons; }

    // The standard-button code of the answer.
    int exec();

    // The remembered answer of the key, or NoButton.
    static int rememberedAnswer(const QString &key);
    static void forget(const QString &key);

    // Tests answer instead of a user: the hook gets the dialog, returns the
    // button and may tick the box. An empty hook shows the dialog again.
    using AnswerHook = std::function<QMessageBox::StandardButton(const KDontShowAgainDialog &, bool &dontShowAgain)>;
    static void setAnswerHook(AnswerHook hook);

private:
    QMessageBox::StandardButton ask(bool &dontShowAgain) const;

    QString m_key;
    QString m_title;
    QWidget *m_parent;
    QString m_text;
    QMessageBox::StandardButtons m_buttons = QMessageBox::Ok;
    QMessageBox::StandardButton m_defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton m_escapeButton = QMessageBox::NoButton;
    QMessageBox::StandardButton m_dontShowButton = QMessageBox::NoButton;
};
