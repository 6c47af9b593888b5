/*
 * Turns adding, deleting and switching environments into undoable steps. Adding and deleting share
 * one command that only flips the environment's deleted flag and signals the result, so the object
 * itself is neither created nor destroyed here. The commands hold environment and API weakly and
 * return false once these are gone.
 */
#include "kscene/hdri/ui/kenvcommands.h"

#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/ui/ienvmanager.h"

namespace vyr {
namespace hdri {

EnvAddDeleteCommand::EnvAddDeleteCommand(IEnvManager *manager, const EnvironmentPtr &environment, bool addMode)
    : KUndoCommand(EnvAddDeleteCommandId,
                   addMode ? tr("New Environment") : tr("Delete Environment")),
      m_manager(manager), m_environment(environment), m_add(addMode)
{
}

// The argument is the deleted flag to set: an add command clears it on redo and sets it on undo, a
// delete command does the reverse.
bool EnvAddDeleteCommand::redo() { return apply(!m_add); }
bool EnvAddDeleteCommand::undo() { return apply(m_add); }

bool EnvAddDeleteCommand::apply(bool deleted)
{
    const EnvironmentPtr env = m_environment.lock();
    if (!m_manager || !env)
        return false;
    // The block spans both the flag change and the signal, so slots the emit calls directly still
    // run under it.
    m_manager->setSwitchingBlocked(true);
    env->setDeleted(deleted);
    if (env->isDeleted())
        emit m_manager->removed(env->id());
    else
        emit m_manager->added(env->id());
    m_manager->setSwitchingBlocked(false);
    return true;
}

// Undo returns to the environment requested at construction, so build the command before the
// switch is made.
EnvSwitchCommand::EnvSwitchCommand(const std::shared_ptr<EnvironmentApi> &api, EnvironmentId id)
    : KUndoCommand(EnvSwitchCommandId, tr("Switch Environment")), m_api(api), m_target(id),
      m_previous(api ? api->requestedEnvironmentId() : EnvironmentId())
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

} // namespace hdri
} // namespace vyr
