// The user-interface side of a scene's lighting environments: the list
// model, the current environment with its controller, one controller per
// opened environment and the commands that create, import, duplicate,
// delete and switch. Edits reach the engine through the update pump, which
// waits for the painted preview of one push before it makes the next.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <memory>

#include "kscene/hdri/ienvmanager.h"

class KUndoCommand;

namespace vyr {
namespace hdri {

class KEnvironmentPage;

class KEnvManager : public IEnvManager {
    Q_OBJECT
public:
    // How long a push may wait for its preview before the pump gives up
    // on it, in milliseconds.
    static constexpr int kPreviewTimeout = 5000;
    void setPreviewTimeout(int milliseconds) { m_previewTimeout = milliseconds; }
    // How long an edit outside a drag waits for the next one before the
    // pump sends them, in milliseconds; the wait is the child timer
    // "updateTimer".
    static constexpr int kUpdateDelay = 10;
    void setUpdateDelay(int milliseconds) { m_timer->setInterval(milliseconds); }

    KEnvManager();
    ~KEnvManager() override;

    void setPageContext(void *context) override { m_pageContext = context; }
    void setUndoStack(KUndoStack *stack) override { m_undoStack = stack; }
    void setImageCache(KImageCache *cache) override;
    void setViewContext(void *first, void *second) override;
    void setEnvironmentApi(std::shared_ptr<EnvironmentApi> api) override { m_api = std::move(api); }
    void reload() override;
    void shutdown() override;
    EnvironmentId createEnvironment() override;
    EnvironmentId importEnvironment(const QString &path) override;
    EnvironmentId duplicateEnvironment(EnvironmentId id) override;
    void setCurrentEnvironment(EnvironmentId id) override;
    bool deleteEnvironment(EnvironmentId id) override;
    KEnvironmentCtrl *controller(EnvironmentId id) override;
    KEnvironmentCtrl *currentController() const override { return m_currentController; }
    EnvironmentPtr currentEnvironment() const override { return m_currentEnvironment; }
    EnvironmentListModel *model() const override { return m_model; }
    QModelIndex indexOf(EnvironmentId id) const override;
    QWidget *page() override;
    void forceUpdate() override;
    void setSwitchingBlocked(bool blocked) override { m_switchingBlocked = blocked; }

    const std::shared_ptr<EnvironmentApi> &environmentApi() const { return m_api; }
    bool updatePending() const { return m_updatePending; }
    bool isSwitchingBlocked() const { return m_switchingBlocked; }
    // The update pump; false when it waits for the previous push.
    bool updateEngine();

protected:
    void customEvent(QEvent *event) override;

private:
    void makeCurrent(EnvironmentId id);
    void onControllerChanged(bool interactive);
    void pushCommand(KUndoCommand *command);
    void copyCurrentSettings(Environment &env) const;
    void clearControllers();

    std::shared_ptr<EnvironmentApi> m_api;
    KImageCache *m_imageCache = nullptr;
    KUndoStack *m_undoStack = nullptr;
    void *m_pageContext = nullptr;
    void *m_viewContext[2] = {nullptr, nullptr};
    QPointer<KEnvironmentPage> m_page;
    EnvironmentListModel *m_model = nullptr;
    QTimer *m_timer = nullptr;
    QHash<int32_t, KEnvironmentCtrl *> m_controllers;
    EnvironmentPtr m_currentEnvironment;
    KEnvironmentCtrl *m_currentController = nullptr;
    bool m_updatePending = false;
    QElapsedTimer m_pendingSince;
    int m_previewTimeout = kPreviewTimeout;
    bool m_switchingBlocked = false;
};

// A new manager, owned by the caller.
KEnvManager *createEnvManager();

} // namespace hdri
} // namespace vyr
