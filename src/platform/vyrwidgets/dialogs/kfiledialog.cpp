/*
 * Puts one replaceable callback in front of Qt's static file pickers. A picker packs its arguments
 * into a request for the installed hook, or hands the same arguments to QFileDialog when the hook
 * is empty.
 */
#include "vyrwidgets/dialogs/kfiledialog.h"

#include <QtWidgets/QFileDialog>

namespace {

KFileDialog::AnswerHook &hook()
{
    // Built on the first call, so installing a hook does not depend on the order in which static
    // objects are initialised.
    static KFileDialog::AnswerHook h;
    return h;
}

} // namespace

void KFileDialog::setAnswerHook(AnswerHook h) { hook() = std::move(h); }

QString KFileDialog::getOpenFileName(QWidget *parent, const QString &title, const QString &folder,
                                     const QString &filter)
{
    const Request request{parent, title, folder, filter};
    if (hook())
        return hook()(request);
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QStringList KFileDialog::getOpenFileNames(QWidget *parent, const QString &title, const QString &folder,
                                          const QString &filter)
{
    const Request request{parent, title, folder, filter};
    // "a\n\nb" gives two names, and an empty answer gives an empty list, as a cancelled dialog
    // does.
    if (hook())
        return hook()(request).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QFileDialog::getOpenFileNames(parent, title, folder, filter);
}

QString KFileDialog::getSaveFileName(QWidget *parent, const QString &title, const QString &folder,
                                     const QString &filter)
{
    const Request request{parent, title, folder, filter};
    if (hook())
        return hook()(request);
    return QFileDialog::getSaveFileName(parent, title, folder, filter);
}
