/*
 * Filters drags by their URLs and turns a good drop into a requestBundleLoad signal. Drag enter
 * and drop, for widgets and graphics scenes alike, share one search for the first URL that passes
 * the file rule, so a mixed drag is judged and opened by the same entry. Nothing is kept between
 * the two events.
 */
#include "viewer/windows/drophandler.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QGraphicsSceneDragDropEvent>

namespace viewer {

namespace {

bool passes(const QUrl &url)
{
    // A URL that is not a local file gives an empty path. The suffix is what follows the last dot:
    // a.b.ZVP passes, while a folder named x.zvp fails isFile.
    const QString path = url.toLocalFile();
    const QFileInfo fi(path);
    return !path.isEmpty() && fi.isFile() && fi.suffix().toLower() == QLatin1String("zvp");
}

// The first URL that passes the drop rule, not merely the first URL.
QString firstPath(const QMimeData *data)
{
    if (!data)
        return {};
    for (const QUrl &url : data->urls())
        if (passes(url))
            return url.toLocalFile();
    return {};
}

} // namespace

bool DropHandler::canDrop(const QMimeData *data)
{
    if (!data || (!data->hasUrls() && !data->hasText()))
        return false;
    return !firstPath(data).isEmpty();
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
    // Searched again, as the file may have gone since the drag entered.
    const QString path = firstPath(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(event->proposedAction());
    event->accept();
    emit requestBundleLoad(path);
}

void DropHandler::drop(QGraphicsSceneDragDropEvent *event)
{
    const QString path = firstPath(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit requestBundleLoad(path);
}

} // namespace viewer
