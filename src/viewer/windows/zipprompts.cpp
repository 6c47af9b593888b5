/*
 * Puts dialogs in front of two archive operations. A hook registered on Zip settles where an entry
 * goes when its file exists, and a loop asks for a password until the archive accepts one or the
 * user gives up. The loop can take its answers from the caller instead of a dialog.
 */
#include "viewer/windows/zipprompts.h"

#include <QtCore/QDebug>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>

#include "viewer/package/zip.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace viewer {

void installZipPrompts()
{
    Zip::setDestinationHook([](QString &path) {
        // With no QApplication there is no way to show a dialog, so the path stays as it came and
        // the hook still returns true.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return true;
        const QString chosen = QFileDialog::getSaveFileName(
            QApplication::activeWindow(), Zip::tr("File exists. Choose new destination for extraction."), path);
        if (chosen.isEmpty()) {
            qCritical() << "Zip: User canceled."
                        << "Skipping file:" << path;
            return false;
        }
        path = chosen;
        return true;
    });
}

bool askZipPassword(Zip &zip, QWidget *parent, const PasswordQuestion &question)
{
    if (!zip.isEncrypted())
        return true;
    const PasswordQuestion dialog = [parent]() -> std::optional<QString> {
        bool accepted = false;
        const QString entered =
            QInputDialog::getText(parent, Zip::tr("Password Protected Archive"), Zip::tr("Password:"),
                                  QLineEdit::Password, QString(), &accepted, Qt::WindowFlags(), Qt::ImhSensitiveData);
        return accepted ? std::optional<QString>(entered) : std::nullopt;
    };
    const PasswordQuestion &ask = question ? question : dialog;
    for (;;) {
        const std::optional<QString> entered = ask();
        if (!entered)
            return false;
        // An empty answer is asked again without a message and never reaches checkPassword.
        if (entered->isEmpty())
            continue;
        if (zip.checkPassword(*entered)) {
            zip.setPassword(*entered);
            return true;
        }
        // Only the built-in dialog reports a wrong password; a caller's own question is just
        // called again.
        if (!question)
            KMessageBox::warning(parent, QString(), Zip::tr("Incorrect password!"), QMessageBox::Ok);
    }
}

} // namespace viewer
