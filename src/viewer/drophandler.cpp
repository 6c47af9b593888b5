/*
 * Decides whether a drag over a widget or a graphics scene carries a package, and turns a drop
 * into a load request. Both dragEnter() overloads ask canDrop(). Both drop() overloads take a path
 * from the mime data and emit requestBundleLoad(), so the opening itself is left to the connected
 * receiver.
 */
#include "viewer/drophandler.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QGraphicsSceneDragDropEvent>

namespace viewer {

namespace {

QString firstPath(const QMimeData *data)
{
    if (!data || data->urls().isEmpty())
        return {};
    return data->urls().first().toLocalFile();
}

} // namespace

bool DropHandler::canDrop(const QMimeData *data)
{
    if (!data || (!data->hasUrls() && !data->hasText()))
        return false;
    for (const QUrl &url : data->urls()) {
        const QFileInfo fi(url.toLocalFile());
        // toLocalFile() is empty for a URL that is not a local file, so a web link does not pass.
        // The suffix is compared in lower case: "A.ZVP" counts, a folder of that name does not.
        if (!url.toLocalFile().isEmpty() && fi.isFile() && fi.suffix().toLower() == QLatin1String("zvp"))
            return true;
    }
    return false;
}

void DropHandler::dragEnter(QDragEnterEvent *event)
{
    if (canDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->setAccepted(false);
}

void DropHandler::dragEnter(QGraphicsSceneDragDropEvent *event)
{
    if (canDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->setAccepted(false);
}

void DropHandler::drop(QDropEvent *event)
{
    const QString path = firstPath(event->mimeData());
    event->setDropAction(event->proposedAction());
    event->accept();
    emit requestBundleLoad(path);
}

void DropHandler::drop(QGraphicsSceneDragDropEvent *event)
{
    const QString path = firstPath(event->mimeData());
    event->acceptProposedAction();
    emit requestBundleLoad(path);
}

} // namespace viewer
