// Decides whether a drag carries a package and asks for the dropped one to
// be opened. The widgets that receive drag events forward them here.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QDragEnterEvent;
class QDropEvent;
class QGraphicsSceneDragDropEvent;
class QMimeData;

namespace viewer {

class DropHandler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True when any URL names an existing regular file ending in ".zvp" in
    // any case.
    static bool canDrop(const QMimeData *data);
    void dragEnter(QDragEnterEvent *event);
    void dragEnter(QGraphicsSceneDragDropEvent *event);
    // Opens the first URL, whatever it is; the open flow checks it.
    void drop(QDropEvent *event);
    void drop(QGraphicsSceneDragDropEvent *event);

signals:
    void requestBundleLoad(const QString &filepath);
};

// A handler connected to `receiver`'s slot that opens a package (the main
// window's openBundle); the caller owns it.
template <class Receiver>
std::unique_ptr<DropHandler> createDropHandler(Receiver *receiver, void (Receiver::*openBundle)(const QString &))
{
    auto handler = std::make_unique<DropHandler>();
    QObject::connect(handler.get(), &DropHandler::requestBundleLoad, receiver, openBundle);
    return handler;
}

} // namespace viewer
