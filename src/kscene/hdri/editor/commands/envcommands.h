// The undo commands of the environment list: switching the current
// environment, adding or deleting one (a soft delete the module keeps, so
// undo restores the same id) and renaming one. A command whose manager,
// environment or API is gone does nothing and reports false.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/environmentid.h"
#include "kscene/hdri/hdrifwd.h"
#include "vyrcore/kundocommand.h"

namespace vyr {
namespace hdri {

class IEnvManager;

class EnvAddDeleteCommand : public KUndoCommand {
public:
    EnvAddDeleteCommand(IEnvManager *manager, const EnvironmentPtr &environment, bool addMode);
    bool redo() override;
    bool undo() override;
    bool hasRedo() const override { return true; }
    bool isAdd() const { return m_add; }

private:
    bool apply(bool deleted);

    QPointer<IEnvManager> m_manager;
    std::weak_ptr<Environment> m_environment;
    bool m_add;
};

class EnvSwitchCommand : public KUndoCommand {
public:
    // Remembers the environment the scene shows once the switches already
    // asked for are carried out: the one undo goes back to.
    EnvSwitchCommand(const std::shared_ptr<EnvironmentApi> &api, EnvironmentId id);
    bool redo() override;
    bool undo() override;
    bool hasRedo() const override { return true; }
    EnvironmentId target() const { return m_target; }
    EnvironmentId previous() const { return m_previous; }

private:
    bool switchTo(EnvironmentId id);

    std::weak_ptr<EnvironmentApi> m_api;
    EnvironmentId m_target;
    EnvironmentId m_previous;
};

EnvAddDeleteCommand *newEnvAddCommand(IEnvManager *manager, const EnvironmentPtr &environment);
EnvAddDeleteCommand *newEnvDeleteCommand(IEnvManager *manager, const EnvironmentPtr &environment);
EnvSwitchCommand *newEnvSwitchCommand(const std::shared_ptr<EnvironmentApi> &api, EnvironmentId id);
// "Environment Name"; never merges.
KUndoCommand *newEnvNameCommand(const EnvironmentPtr &environment, const QString &name);

} // namespace hdri
} // namespace vyr
