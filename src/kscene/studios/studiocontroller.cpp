/*
 * Edits one studio record and tells the manager about it. The setters change the record first and
 * then emit a signal; the clearing methods change it silently. Environment and image style edits
 * also have the manager update the usage of the ids involved. Of all these edits, only deletion
 * goes onto the undo stack from here.
 */
#include "kscene/studios/studiocontroller.h"

#include <QtCore/QCoreApplication>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/studios/studiocommands.h"
#include "kscene/studios/studiomanager.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace studios {

StudioController::StudioController(StudioManager *manager, StudioPtr studio)
    : m_manager(manager), m_studio(std::move(studio))
{
}

void StudioController::announce() { emit m_manager->updated(m_studio->id()); }

void StudioController::setName(const std::string &name)
{
    m_studio->setName(name);
    announce();
}

void StudioController::setFlags(int32_t flags)
{
    m_studio->setFlags(uint32_t(flags));
    announce();
}

void StudioController::setCamera(int32_t id)
{
    m_studio->setCamera(id);
    announce();
}

void StudioController::setEnvironment(int32_t id)
{
    // The old id must be fetched before the setter overwrites it. Usage is updated after the
    // change, for both ids: going from 5 to 9 updates 5, then 9. setImageStyle() does the same.
    const int32_t old = m_studio->environment();
    m_studio->setEnvironment(id);
    m_manager->updateEnvironmentUsage(old);
    m_manager->updateEnvironmentUsage(id);
    announce();
}

void StudioController::setModelSets(const std::vector<uint32_t> &ids)
{
    m_studio->setModelSets(ids);
    announce();
}

void StudioController::setImageStyle(int32_t id)
{
    const int32_t old = m_studio->imageStyle();
    m_studio->setImageStyle(id);
    m_manager->updateImageStyleUsage(old);
    m_manager->updateImageStyleUsage(id);
    announce();
}

void StudioController::setMultiMaterials(const std::vector<MultiMaterialChoice> &choices)
{
    m_studio->setMultiMaterials(choices);
    announce();
}

void StudioController::setMultiMaterial(MultiMaterialChoice choice)
{
    // This is a copy, so the changed list has to go back through setMultiMaterials(), which also
    // updates the flag and announces the edit.
    std::vector<MultiMaterialChoice> list = m_studio->multiMaterials();
    // Matches on the parent id alone, to replace a material's earlier choice instead of adding a
    // second. With 3→7 in the list, 3→8 replaces it, while 4→1 is appended.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](MultiMaterialChoice c) { return parentMaterial(c) == parentMaterial(choice); });
    if (it != list.end())
        *it = choice;
    else
        list.push_back(choice);
    setMultiMaterials(list);
}

void StudioController::setThumbnail(const std::string &bytes, bool rendered)
{
    m_studio->setThumbnail(bytes, rendered);
    // Thumbnails have their own signal; updated() is not emitted for them.
    emit m_manager->updatedThumbnail(m_studio->id());
}

void StudioController::setForceEnvironmentThumbnail(bool on)
{
    m_studio->setForceEnvironmentThumbnail(on);
    announce();
}

// No signal here or in the other clearing methods; a caller that wants listeners to know must see
// to it.
void StudioController::clearCamera() { m_studio->setCamera(-1); }

void StudioController::clearEnvironment()
{
    const int32_t old = m_studio->environment();
    m_studio->setEnvironment(-1);
    m_manager->updateEnvironmentUsage(old);
}

void StudioController::clearImageStyle()
{
    const int32_t old = m_studio->imageStyle();
    m_studio->setImageStyle(-1);
    m_manager->updateImageStyleUsage(old);
}

void StudioController::clearModelSets() { m_studio->setModelSets({}); }

void StudioController::clearMultiMaterials() { m_studio->setMultiMaterials({}); }

void StudioController::deleteStudio()
{
    const vyr::StudioId id = m_studio->id();
    // Looks for a switch event that leaves or enters this studio, and asks the user only if there
    // is one.
    for (KAnimationNode *node : m_manager->studioSwitchEventNodes(true)) {
        const auto [from, to] = m_manager->switchEventStudios(node);
        if (from != id && to != id)
            continue;
        const auto answer = KMessageBox::warning(
            m_manager->mainWindow(), QCoreApplication::translate("studios::StudioController", "Studios"),
            QCoreApplication::translate("studios::StudioController",
                                        "The current Studio is used in a Studio Switch Event. \nAre you sure you "
                                        "want to delete this Studio?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::No)
            return;
        // One confirmation covers all events, so the search stops after the first match.
        break;
    }
    // With a stack the deletion is left to the command, whose undo() can restore the studio;
    // without one it is done directly and no undo step is made.
    if (KUndoStack *stack = m_manager->undoStack())
        stack->push(new StudioDeleteCommand(m_manager, id));
    else
        m_manager->deleteStudio(id);
}

} // namespace studios
