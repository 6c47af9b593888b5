/*
 * Switches model sets on and off and soft-deletes them, with undo. The activate command holds two
 * id lists, the wanted sets and those active at construction, and sends either one through the
 * same function. The delete command flags its set as deleted, deactivates it and then looks for
 * another set to keep active. It remembers whether that search failed, because undo must then put
 * the active set's name back as well.
 */
#include "kscene/scene/commands/kmodelsetcommands.h"

#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/commands/kscenecommandids.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrrender/scene/vyrscene.h"

namespace {

std::vector<vyr::ObjectId> idsOf(const std::vector<KModelSetNode *> &sets)
{
    std::vector<vyr::ObjectId> ids;
    for (KModelSetNode *set : sets)
        if (set)
            ids.push_back(set->objectId());
    return ids;
}

} // namespace

KModelSetActivateCommand::KModelSetActivateCommand(std::vector<KModelSetNode *> sets, vyrScene_manager *sceneManager)
    : KUndoCommand(sceneCommandId(KSceneCommand::ModelSetActivate),
                   sceneCommandText(KSceneCommand::ModelSetActivate, "Model set activate")),
      m_newIds(idsOf(sets)), m_sceneManager(sceneManager)
{
    // Read at construction, so undo returns to the sets active at that moment, whatever has been
    // activated since.
    if (m_sceneManager)
        m_previousIds = idsOf(m_sceneManager->modelSetManager()->activeModelSets());
}

bool KModelSetActivateCommand::redo() { return activate(m_newIds); }

bool KModelSetActivateCommand::undo() { return activate(m_previousIds); }

bool KModelSetActivateCommand::activate(const std::vector<vyr::ObjectId> &ids)
{
    if (!m_sceneManager)
        return false;
    std::vector<KModelSetNode *> sets;
    for (vyr::ObjectId id : ids)
        if (KModelSetNode *set = m_sceneManager->modelSetById(id))
            sets.push_back(set);
    // Switching every set off because the listed ones are gone would be no
    // activation at all.
    if (sets.empty() && !ids.empty())
        return false;
    m_sceneManager->modelSetManager()->activateModelSets(sets);
    return true;
}

KModelSetDeleteCommand::KModelSetDeleteCommand(KModelSetNode *modelSet)
    : KUndoCommand(sceneCommandId(KSceneCommand::ModelSetDelete),
                   sceneCommandText(KSceneCommand::ModelSetDelete, "Model set delete")),
      m_modelSetId(modelSet ? modelSet->objectId() : vyr::ObjectId()),
      m_wasActive(modelSet && modelSet->isActive()), m_sceneManager(modelSet ? modelSet->sceneManager() : nullptr)
{
}

bool KModelSetDeleteCommand::redo()
{
    KModelSetNode *set = m_sceneManager ? m_sceneManager->modelSetById(m_modelSetId) : nullptr;
    if (!set)
        return false;
    set->setDeleted(true, true);
    emit m_sceneManager->deleteStateUpdated();
    // Must come before keepOneSetActive(), which asks the manager for the active sets and should
    // not find the deleted one among them.
    set->setActive(false);
    m_sceneManager->updateStatistics();
    emit m_sceneManager->sceneRebuilt();
    // Worked out anew by every redo, since the other sets may have changed since the last one.
    m_clearedActiveName = !keepOneSetActive();
    return true;
}

bool KModelSetDeleteCommand::keepOneSetActive()
{
    KModelSetManager *sets = m_sceneManager->modelSetManager();
    std::vector<KModelSetNode *> active = sets->activeModelSets();
    // Deleting A, the one active set, while B is usable makes B the fallback: B is activated, the
    // result is true and undo leaves the name alone.
    if (active.empty()) {
        const std::vector<KModelSetNode *> usable = sets->usableModelSets(true);
        if (!usable.empty())
            active.push_back(usable.front());
    }
    if (active.empty()) {
        sets->setActiveSceneSetName(nullptr);
        return false;
    }
    sets->activateModelSets(active);
    return true;
}

bool KModelSetDeleteCommand::undo()
{
    KModelSetNode *set = m_sceneManager ? m_sceneManager->modelSetById(m_modelSetId) : nullptr;
    if (!set)
        return false;
    set->setDeleted(false, true);
    // Uses the state saved at construction, because redo has switched the set off in the meantime.
    set->setActive(m_wasActive);
    // Redo left no set to name; the restored one is the active set again.
    const vyrGroup *group = set->engineGroup();
    // An unnamed group passes an empty string, as null is what keepOneSetActive() uses to clear
    // the name.
    if (m_clearedActiveName && m_wasActive && group)
        m_sceneManager->modelSetManager()->setActiveSceneSetName(group->name ? group->name : "");
    emit m_sceneManager->deleteStateUpdated();
    m_sceneManager->updateStatistics();
    emit m_sceneManager->sceneRebuilt();
    return true;
}
