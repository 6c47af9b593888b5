// How the viewer scene, the studios and the environment editor reach the
// lighting environments of an open document on the GUI thread.
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QModelIndex>
#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <memory>

#include "kscene/hdri/environmentid.h"
#include "kscene/hdri/hdrifwd.h"

class KImageCache;
class KUndoStack;
class QWidget;

namespace vyr {
// Registers the id type with Qt's meta-types (once; later calls do nothing).
void registerEnvironmentIdType();

namespace hdri {

class EnvironmentListModel;
class KEnvironmentCtrl;

class IEnvManager : public QObject {
    Q_OBJECT
public:
    explicit IEnvManager(QObject *parent = nullptr) : QObject(parent) {}

    // The page context and view contexts belong to the environment page;
    // the manager only keeps them and hands them on.
    virtual void setPageContext(void *context) = 0;
    virtual void setUndoStack(KUndoStack *stack) = 0;
    virtual void setImageCache(KImageCache *cache) = 0;
    virtual void setViewContext(void *first, void *second) = 0;
    virtual void setEnvironmentApi(std::shared_ptr<EnvironmentApi> api) = 0;
public slots:
    virtual void reload() = 0;
    virtual void shutdown() = 0;

public:
    virtual EnvironmentId createEnvironment() = 0;
    // -1 on failure.
    virtual EnvironmentId importEnvironment(const QString &path) = 0;
    // -1 when the id is unknown.
    virtual EnvironmentId duplicateEnvironment(EnvironmentId id) = 0;
    virtual void setCurrentEnvironment(EnvironmentId id) = 0;
    virtual bool deleteEnvironment(EnvironmentId id) = 0;
    // Made on first request; null when the id is unknown.
    virtual KEnvironmentCtrl *controller(EnvironmentId id) = 0;
    virtual KEnvironmentCtrl *currentController() const = 0;
    virtual EnvironmentPtr currentEnvironment() const = 0;
    virtual EnvironmentListModel *model() const = 0;
    virtual QModelIndex indexOf(EnvironmentId id) const = 0;
    virtual QWidget *page() = 0;
    virtual void forceUpdate() = 0;
    virtual void setSwitchingBlocked(bool blocked) = 0;

signals:
    void environmentUpdated(bool interactive);
    void environmentChanged(vyr::EnvironmentId id);
    void backplateChanged(QString name, QSize size);
    void paintingDone(vyr::EnvironmentId id);
    void added(vyr::EnvironmentId id);
    void removed(vyr::EnvironmentId id);
    void saveEnvironment(vyr::EnvironmentId id);
    void createViewset(uint viewsetType);
};

} // namespace hdri
} // namespace vyr

Q_DECLARE_METATYPE(vyr::EnvironmentId)
