/*
 * Carries out the undo steps of the environment list through weak references, so a step on the
 * undo stack does not keep an environment or the API alive. Redo and undo share one helper in each
 * class, apply or switchTo, and differ in the argument they pass. The helper takes a strong
 * reference for the length of the call and returns false when its target is gone.
 */
#include "kscene/hdri/editor/commands/envcommands.h"

#include <QtCore/QCoreApplication>

#include "kscene/hdri/editor/commands/statecommand.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/ienvmanager.h"

namespace vyr {
namespace hdri {

EnvAddDeleteCommand::EnvAddDeleteCommand(IEnvManager *manager, const EnvironmentPtr &environment, bool addMode)
    : KUndoCommand(CmdAddDeleteEnvironment,
                   addMode ? QCoreApplication::translate("EnvAddDeleteCommand", "New Environment")
                           : QCoreApplication::translate("EnvAddDeleteCommand", "Delete Environment")),
      m_manager(manager), m_environment(environment), m_add(addMode)
{
}

// Adding and deleting are one operation with opposite flags. For an add, redo passes deleted =
// false and undo passes true; for a delete it is the reverse.
bool EnvAddDeleteCommand::redo() { return apply(!m_add); }
bool EnvAddDeleteCommand::undo() { return apply(m_add); }

bool EnvAddDeleteCommand::apply(bool deleted)
{
    const EnvironmentPtr env = m_environment.lock();
    if (!m_manager || !env)
        return false;
    // The block spans the signal as well as the flag, so directly connected slots run while
    // switching is still blocked.
    m_manager->setSwitchingBlocked(true);
    env->setDeleted(deleted);
    // The signal follows the state the environment reports after the call, not the argument.
    if (env->isDeleted())
        emit m_manager->removed(env->id());
    else
        emit m_manager->added(env->id());
    m_manager->setSwitchingBlocked(false);
    return true;
}

// The way back is fixed here, so build the command before asking for the switch. A null API leaves
// a default id, and switchTo then returns false.
EnvSwitchCommand::EnvSwitchCommand(const std::shared_ptr<EnvironmentApi> &api, EnvironmentId id)
    : KUndoCommand(CmdSwitchEnvironment, QCoreApplication::translate("EnvSwitchCommand", "Switch Environment")),
      m_api(api), m_target(id), m_previous(api ? api->requestedEnvironmentId() : EnvironmentId())
{
}

bool EnvSwitchCommand::redo() { return switchTo(m_target); }
bool EnvSwitchCommand::undo() { return switchTo(m_previous); }

bool EnvSwitchCommand::switchTo(EnvironmentId id)
{
    const std::shared_ptr<EnvironmentApi> api = m_api.lock();
    return api && api->setCurrentEnvironment(id);
}

EnvAddDeleteCommand *newEnvAddCommand(IEnvManager *manager, const EnvironmentPtr &environment)
{
    return new EnvAddDeleteCommand(manager, environment, true);
}

EnvAddDeleteCommand *newEnvDeleteCommand(IEnvManager *manager, const EnvironmentPtr &environment)
{
    return new EnvAddDeleteCommand(manager, environment, false);
}

EnvSwitchCommand *newEnvSwitchCommand(const std::shared_ptr<EnvironmentApi> &api, EnvironmentId id)
{
    return new EnvSwitchCommand(api, id);
}

KUndoCommand *newEnvNameCommand(const EnvironmentPtr &environment, const QString &name)
{
    struct Name : StateTraits<std::string> {
        static KCommandId id() { return CmdEnvironmentName; }
        static QString text() { return KUndoCommand::tr("Environment Name"); }
        static std::string get(const Environment &e) { return e.name(); }
        static void set(const std::string &v, Environment &e) { e.setName(v); }
    };
    // The name is kept as UTF-8 bytes. A null environment gives a null command, unlike the
    // factories above, which return a command whose redo reports false.
    return environment ? newStateCommand<Name>(environment, name.toUtf8().toStdString()) : nullptr;
}

} // namespace hdri
} // namespace vyr
