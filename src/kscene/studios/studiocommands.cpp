/*
 * Makes studio switches, creation, deletion and sub-material choices undoable. Two activate
 * commands frame a switch: the manager is busy from the one that runs first until the other
 * applies the studio. Undo runs the pair backwards, so they swap roles. Creating and deleting
 * mirror each other through the same two manager calls.
 */
#include "kscene/studios/studiocommands.h"

#include <QtCore/QCoreApplication>

#include "kscene/studios/istudiosmodule.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/studiosmodule.h"
#include "kscene/studios/submaterials.h"
#include "rtapi/api/vyrrt_api.h"

namespace studios {

StudioActivateCommand::StudioActivateCommand(StudioManager *manager, vyr::StudioId studioId, bool isFirst)
    : KUndoCommand(kId, QCoreApplication::translate("StudioActivateCommand", "Switch Studio")), m_manager(manager),
      m_module(manager->studiosModule()), m_studioId(studioId), m_isFirst(isFirst)
{
    // Has to be read now, before the switch changes it. Only the first command of the pair uses
    // it, in undo().
    if (m_module)
        m_previousStudioId = m_module->activeStudio();
}

void StudioActivateCommand::applyActive(vyr::StudioId id)
{
    // The module gets its new studio before the busy state ends and the signal goes out, so
    // listeners find the switch complete.
    if (m_module)
        m_module->setActiveStudio(id);
    m_manager->setBusy(false);
    emit m_manager->activated(id);
}

bool StudioActivateCommand::redo()
{
    if (m_isFirst)
        m_manager->setBusy(true);
    else
        applyActive(m_studioId);
    return true;
}

bool StudioActivateCommand::undo()
{
    // On undo the last command runs first and sets busy; the first one then ends the switch by
    // applying the previous studio.
    if (m_isFirst)
        applyActive(m_previousStudioId);
    else
        m_manager->setBusy(true);
    return true;
}

StudioCreateCommand::StudioCreateCommand(StudioManager *manager, vyr::StudioId id)
    : KUndoCommand(kId, QCoreApplication::translate("StudioCreateCommand", "Create Studio")), m_manager(manager), m_id(id)
{
}

bool StudioCreateCommand::redo()
{
    m_manager->restoreStudio(m_id);
    return true;
}

bool StudioCreateCommand::undo()
{
    m_manager->deleteStudio(m_id);
    return true;
}

StudioDeleteCommand::StudioDeleteCommand(StudioManager *manager, vyr::StudioId id)
    : KUndoCommand(kId, QCoreApplication::translate("StudioDeleteCommand", "Delete Studio")), m_manager(manager), m_id(id)
{
}

bool StudioDeleteCommand::redo()
{
    m_manager->deleteStudio(m_id);
    return true;
}

bool StudioDeleteCommand::undo()
{
    m_manager->restoreStudio(m_id);
    return true;
}

StudioSubMaterialCommand::StudioSubMaterialCommand(StudioManager *manager, uint32_t materialId, uint32_t subId)
    : KUndoCommand(kId, QCoreApplication::translate("StudioSubMaterialCommand", "Change Sub-Material")),
      m_manager(manager), m_materialId(materialId), m_subId(subId),
      m_previousSubId(activeSubMaterial(manager->renderApi(), manager->materialManager(), materialId))
{
}

bool StudioSubMaterialCommand::show(int64_t subId)
{
    // The 64-bit id leaves room for a negative "none" beside every 32-bit id: -1 fails here
    // without touching the material.
    return subId >= 0
           && selectSubMaterial(m_manager->renderApi(), m_manager->materialManager(), m_materialId, uint32_t(subId));
}

bool StudioSubMaterialCommand::redo()
{
    // Choosing the sub-material already shown returns false and changes nothing.
    return m_previousSubId != int64_t(m_subId) && show(m_subId);
}

bool StudioSubMaterialCommand::undo()
{
    return show(m_previousSubId);
}

} // namespace studios
