/*
 * Turns edits to the lighting environments into undoable commands and timed engine pushes, and
 * brings the engine's answers back to the page and the list. An API followed by reload() has to
 * come first; without one, creating, importing, duplicating and deleting do nothing. A switch runs
 * in two halves: a command requests it, and a later engine event makes the new environment and its
 * controller current. Edits go from a controller's changed signal through the timer or straight
 * into updateEngine(), and the painted image arriving in customEvent() lets the next push go.
 */
#include "kscene/hdri/ui/kenvmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/editor/models/environmentlistmodel.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/hdri/editor/commands/envcommands.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/ui/kenvironmentpage.h"
#include "kscene/hdri/map.h"
#include "vyrcore/knames.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace vyr {
namespace hdri {

KEnvManager *createEnvManager() { return new KEnvManager; }

KEnvManager::KEnvManager()
{
    registerEnvironmentIdType();
    m_model = new EnvironmentListModel(this);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("updateTimer"));
    m_timer->setSingleShot(true);
    // Every start() restarts the countdown, so a burst of edits becomes one push: edits at 0, 4
    // and 8 ms give a single timeout at about 18 ms.
    m_timer->setInterval(kUpdateDelay);
    connect(m_timer, &QTimer::timeout, this, [this] { updateEngine(); });
}

KEnvManager::~KEnvManager()
{
    // The page goes first, while the controller and model it uses still exist. If its parent
    // widget has already destroyed it, the guarded pointer is null and the delete does nothing.
    delete m_page.data();
    m_currentController = nullptr;
    m_currentEnvironment.reset();
    clearControllers();
    delete m_timer;
    delete m_model;
    m_api.reset();
}

// Callers reset m_currentController first, because it points into this hash and would dangle
// afterwards.
void KEnvManager::clearControllers()
{
    for (KEnvironmentCtrl *ctrl : qAsConst(m_controllers))
        delete ctrl;
    m_controllers.clear();
}

void KEnvManager::setImageCache(KImageCache *cache)
{
    m_imageCache = cache;
    m_model->setImageCache(cache);
}

void KEnvManager::setViewContext(void *first, void *second)
{
    m_viewContext[0] = first;
    m_viewContext[1] = second;
}

// Setting the API merely stores it; this step hands it to the model and adopts the environment the
// engine already has current.
void KEnvManager::reload()
{
    m_model->setEnvironmentApi(m_api);
    if (m_api)
        makeCurrent(m_api->currentEnvironmentId());
}

// Unwinds from the users to the source: no timer may fire, the page lets go of its controller, and
// only then are the controllers deleted and the API released. A new API and reload() can start the
// manager again.
void KEnvManager::shutdown()
{
    m_timer->stop();
    m_updatePending = false;
    if (m_page)
        m_page->setEnvironmentCtrl(nullptr);
    m_currentController = nullptr;
    clearControllers();
    m_model->setEnvironmentApi(nullptr);
    m_currentEnvironment.reset();
    m_api.reset();
}

void KEnvManager::copyCurrentSettings(Environment &env) const
{
    // Before the first reload there is no current environment: the new
    // one keeps the document defaults.
    if (m_currentEnvironment)
        env.copySettings(*m_currentEnvironment);
}

// Takes over the command. Without an undo stack it is carried out once and deleted, so the change
// still happens but cannot be undone.
void KEnvManager::pushCommand(KUndoCommand *command)
{
    if (m_undoStack) {
        m_undoStack->push(command);
        return;
    }
    command->redo();
    delete command;
}

EnvironmentId KEnvManager::createEnvironment()
{
    const EnvironmentPtr env = m_api ? m_api->createEnvironment() : nullptr;
    if (!env)
        return EnvironmentId();
    // Settings, map and name are filled in before the add command is pushed, so they don't become
    // undo steps of their own.
    copyCurrentSettings(*env);
    env->setMap(Map::create(m_api));
    env->setName(tr("New Environment").toStdString());
    pushCommand(newEnvAddCommand(this, env));
    return env->id();
}

EnvironmentId KEnvManager::importEnvironment(const QString &path)
{
    if (path.isEmpty() || !m_api)
        return EnvironmentId();
    const QFileInfo file(path);
    // A leading colon marks a Qt resource path, which skips the check for a file on disk.
    if (!path.startsWith(QLatin1Char(':')) && !file.exists())
        return EnvironmentId();
    EnvironmentPtr env;
    if (file.suffix().compare(QLatin1String("zlf"), Qt::CaseInsensitive) == 0) {
        env = m_api->importFromSceneFile(path.toUtf8().toStdString());
        if (!env) {
            KMessageBox::information(m_page.data(), tr("Environment"),
                                     tr("Failed to import '%1' as an environment").arg(path), QMessageBox::Ok,
                                     QMessageBox::Ok);
            return EnvironmentId();
        }
        copyCurrentSettings(*env);
    } else {
        env = m_api->createEnvironment();
        if (!env)
            return EnvironmentId();
        copyCurrentSettings(*env);
        env->setMapName(file.absoluteFilePath().toUtf8().toStdString());
        // baseName() stops at the first dot: "/maps/Studio.v2.hdr" gives the name "Studio", while
        // the map name keeps the full absolute path.
        env->setName(file.baseName().toStdString());
    }
    pushCommand(newEnvAddCommand(this, env));
    return env->id();
}

EnvironmentId KEnvManager::duplicateEnvironment(EnvironmentId id)
{
    const EnvironmentPtr source = m_api ? m_api->environment(id) : nullptr;
    if (!source)
        return EnvironmentId();
    const EnvironmentPtr env = m_api->createEnvironment();
    if (!env)
        return EnvironmentId();
    env->copySettings(*source);
    if (source->map())
        env->setMap(source->map()->clone());
    QString name = QString::fromStdString(source->name());
    if (name.isEmpty())
        name = tr("Environment");
    // The number is the row count before the copy is added, plus one: duplicating "Sunset" in a
    // list of three gives "Sunset 4".
    name = stripTrailingNumber(name) + QLatin1Char(' ') + QString::number(m_model->count() + 1);
    env->setName(name.toStdString());
    pushCommand(newEnvAddCommand(this, env));
    return env->id();
}

void KEnvManager::setCurrentEnvironment(EnvironmentId id)
{
    // Compares with the requested id rather than the current one, so asking again for a switch
    // that the engine has not yet confirmed adds no second command.
    if (!id.isValid() || m_switchingBlocked || !m_api || id == m_api->requestedEnvironmentId())
        return;
    pushCommand(newEnvSwitchCommand(m_api, id));
}

// Refuses the last remaining environment, an unknown id and a locked environment, in each case
// before anything reaches the undo stack.
bool KEnvManager::deleteEnvironment(EnvironmentId id)
{
    if (m_model->count() == 1 || !m_api)
        return false;
    const EnvironmentPtr env = m_api->environment(id);
    if (!env) {
        qWarning().nospace() << "Could not find environment id " << id.value << " for deletion.";
        return false;
    }
    if (env->isLocked())
        return false;
    // The macro joins the switch and the deletion into a single undo step.
    if (m_undoStack)
        m_undoStack->beginMacro(tr("Delete Environment"));
    if (m_currentEnvironment && id == m_currentEnvironment->id())
        setCurrentEnvironment(m_model->otherId(id));
    pushCommand(newEnvDeleteCommand(this, env));
    if (m_undoStack)
        m_undoStack->endMacro();
    return true;
}

// Controllers are made on first use and stay owned by the manager, so repeated calls return the
// same pointer until shutdown. The undo stack and image cache are handed over here alone and
// should therefore be set beforehand.
KEnvironmentCtrl *KEnvManager::controller(EnvironmentId id)
{
    if (KEnvironmentCtrl *cached = m_controllers.value(id.value, nullptr))
        return cached;
    const EnvironmentPtr env = m_api ? m_api->environment(id) : nullptr;
    if (!env)
        return nullptr;
    auto *ctrl = new KEnvironmentCtrl(env, m_api);
    m_controllers.insert(id.value, ctrl);
    ctrl->setUndoStack(m_undoStack);
    ctrl->setImageCache(m_imageCache);
    connect(ctrl, &KEnvironmentCtrl::changed, this, &KEnvManager::onControllerChanged);
    return ctrl;
}

QModelIndex KEnvManager::indexOf(EnvironmentId id) const { return m_model->indexOf(id); }

// Builds the page on first use, or again if its parent widget destroyed it. The contexts are read
// only at that moment, so they must be set earlier.
QWidget *KEnvManager::page()
{
    if (!m_page)
        m_page = new KEnvironmentPage(this, m_pageContext, m_viewContext[1]);
    if (m_currentController)
        m_page->setEnvironmentCtrl(m_currentController);
    if (m_undoStack)
        m_page->setUndoStack(m_undoStack);
    return m_page.data();
}

// Skips the edit delay, but a push still awaiting its preview makes this one wait too.
void KEnvManager::forceUpdate()
{
    if (m_currentEnvironment)
        m_currentEnvironment->requestFullUpdate();
    updateEngine();
}

void KEnvManager::makeCurrent(EnvironmentId id)
{
    if (!id.isValid() || (m_currentEnvironment && m_currentEnvironment->id() == id) || !m_api)
        return;
    if (m_currentController) {
        if (m_page)
            m_page->setEnvironmentCtrl(nullptr);
        // The old controller stays cached and alive, so its backplate signal has to be cut or it
        // would still be forwarded.
        disconnect(m_currentController, &KEnvironmentCtrl::backplateChanged, this, &IEnvManager::backplateChanged);
        m_currentController = nullptr;
    }
    const EnvironmentPtr env = m_api->environment(id);
    if (!env) {
        vyr_warning("Trying to set unknown environment id %d\n", id.value);
        return;
    }
    m_currentEnvironment = env;
    m_currentController = controller(id);
    if (!m_currentController)
        return;
    m_currentController->requestPainting();
    connect(m_currentController, &KEnvironmentCtrl::backplateChanged, this, &IEnvManager::backplateChanged);
    if (m_page)
        m_page->setEnvironmentCtrl(m_currentController);
}

void KEnvManager::customEvent(QEvent *event)
{
    const bool engineEvent = KRTEngineEvent::is(event);
    int type = int(event->type());
    const vyrRT_feedback_event *feedback = nullptr;
    // Engine events carry their real type in the wrapped feedback; one without feedback gets type
    // 0.
    if (engineEvent) {
        feedback = static_cast<KRTEngineEvent *>(event)->event();
        type = feedback ? feedback->type : 0;
    }
    if (type == EnvironmentSwitchEvent::kType) {
        if (!m_api)
            return;
        // Reads the id from the API instead of the event, so several queued switches all settle on
        // the latest environment.
        const EnvironmentId id = m_api->currentEnvironmentId();
        makeCurrent(id);
        emit environmentChanged(id);
    } else if (type == EnvironmentImageEvent::kType && feedback) {
        const auto *painted = static_cast<const EnvironmentImageEvent *>(feedback);
        // Cleared before the controller lookup, so a preview for a vanished environment still
        // releases the pump.
        m_updatePending = false;
        KEnvironmentCtrl *ctrl = m_currentController && m_currentController->id() == painted->environmentId
                                     ? m_currentController
                                     : controller(painted->environmentId);
        if (!ctrl)
            return;
        // Without an image the controller keeps its previous one, yet the painting is still
        // reported as done.
        if (painted->image)
            ctrl->setPaintedImage(painted->image);
        emit paintingDone(painted->environmentId);
    }
}

void KEnvManager::onControllerChanged(bool interactive)
{
    auto *ctrl = qobject_cast<KEnvironmentCtrl *>(sender());
    if (!ctrl)
        return;
    // Changes to other environments are not pushed. For the current one, a drag is sent at once
    // and other edits wait for the timer.
    if (ctrl == m_currentController) {
        if (m_currentEnvironment && m_currentEnvironment->isInteractiveChange())
            updateEngine();
        else
            m_timer->start();
    }
    if (!interactive)
        m_model->environmentChanged(ctrl->id());
}

bool KEnvManager::updateEngine()
{
    if (m_updatePending) {
        // A push the engine never answered must not stop every later one.
        if (!m_pendingSince.isValid() || m_pendingSince.elapsed() < m_previewTimeout) {
            // Retries on the timer: with a push at 0 ms and an edit at 200 ms, it tries again
            // every 10 ms until the preview arrives or 5000 ms have passed.
            m_timer->start();
            return false;
        }
        qWarning() << "No environment preview arrived for the last engine update; sending the next one";
        m_updatePending = false;
    }
    if (!m_api || !m_currentEnvironment)
        return false;
    const bool interactive = m_currentEnvironment->isInteractiveChange();
    const EnvironmentId sent = m_api->updateEngine();
    // An invalid id leaves nothing to wait for, so the next call is not held back.
    if (sent.isValid()) {
        m_updatePending = true;
        m_pendingSince.start();
    }
    emit environmentUpdated(interactive);
    return true;
}

} // namespace hdri
} // namespace vyr
