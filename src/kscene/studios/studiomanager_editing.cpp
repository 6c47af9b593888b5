// Creating, duplicating, deleting and restoring studios, their names, and
// the studio switch events of the scene.
#include <QtCore/QCoreApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <cstring>

#include "kscene/camera/kcameracommandcontroller.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/imagestyle/iimagestylemanager.h"
#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/scene/commands/knodecommands.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/istudiosmodule.h"
#include "kscene/studios/studiocommands.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/submaterials.h"
#include "kscene/studios/switcheventsuspender.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "vyrcore/knames.h"
#include "vyrcore/kundostack.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrtype.h"

namespace studios {

// Adds one to the highest number found behind the base, so gaps are not filled: with 1 and 4 taken
// the next is 5, with none it is 1. The base must come without a number, hence the stripping in
// duplicateStudio.
QString StudioManager::uniqueStudioName(const QString &base) const
{
    int highest = 0;
    if (m_studiosModule)
        for (const StudioPtr &s : m_studiosModule->studios()) {
            const auto [name, number] = splitTrailingNumber(QString::fromStdString(s->name()));
            if (name == base)
                highest = std::max(highest, number);
        }
    return tr("%1 %2").arg(base).arg(highest + 1);
}

// Fills the studio with one part per bit set in parts, skipping those whose manager is missing. It
// comes back both in out and as the result, null when none was made.
StudioPtr StudioManager::createStudio(StudioPtr &out, bool showDockAfter, int parts)
{
    out.reset();
    if (!m_studiosModule)
        return nullptr;
    // Opened before it is known whether a studio can be made, so endMacro stands outside the test
    // of out.
    if (m_undoStack)
        m_undoStack->beginMacro(tr("Create Studio"));
    out = m_studiosModule->createStudio();
    if (out) {
        out->setName(uniqueStudioName(tr("Studio")).toStdString());
        if (parts & StudioHasCamera)
            captureCurrentCamera(out);
        if ((parts & StudioHasEnvironment) && m_environmentManager)
            if (const vyr::hdri::EnvironmentPtr env = m_environmentManager->currentEnvironment()) {
                out->setEnvironment(env->id().value);
                env->setStudioEnvironment(true);
            }
        if ((parts & StudioHasModelSets) && m_sceneManager && m_sceneManager->modelSetManager()) {
            std::vector<uint32_t> ids;
            for (KModelSetNode *set : m_sceneManager->modelSetManager()->activeModelSets())
                ids.push_back(uint32_t(set->objectId().value));
            out->setModelSets(ids);
        }
        if ((parts & StudioHasMultiMaterials) && m_sceneManager && m_sceneManager->modelSetManager()) {
            std::vector<MultiMaterialChoice> choices;
            // A negative activeSubMaterial result means there is nothing to record, so it is
            // tested as int64_t before the narrowing to uint32_t.
            for (KModelSetNode *set : m_sceneManager->modelSetManager()->activeModelSets())
                for (vyr::MaterialId id : collectMultiMaterials({set}, true))
                    if (const int64_t sub = activeSubMaterial(renderApi(), materialManager(), uint32_t(id.value)); sub >= 0)
                        choices.push_back(multiMaterialChoice(uint32_t(id.value), uint32_t(sub)));
            out->setMultiMaterials(choices);
        }
        emit added(out->id());
        if (showDockAfter)
            showDock();
        if (m_undoStack)
            m_undoStack->push(new StudioCreateCommand(this, out->id()));
    }
    if (m_undoStack)
        m_undoStack->endMacro();
    return out;
}

// Leaves the studio without a camera when none is active or it is the free one, told by name. With
// unsaved changes the user chooses: Save stores them, Create New moves on to a new camera, Ignore
// changes nothing.
void StudioManager::captureCurrentCamera(const StudioPtr &s)
{
    KCameraManager *cameras = m_sceneManager ? m_sceneManager->cameraManager() : nullptr;
    KCameraNode *active = cameras ? cameras->activeCamera() : nullptr;
    if (!active || active->name() == QLatin1String("Free Camera"))
        return;
    if (cameras->isActiveCameraModified() && m_cameraController) {
        QMessageBox box;
        box.setWindowTitle(tr("Studios"));
        box.setText(tr("The current camera has unsaved changes."));
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Yes | QMessageBox::Ignore);
        box.button(QMessageBox::Yes)->setText(tr("Create New"));
        const int answer = box.exec();
        if (answer == QMessageBox::Save) {
            m_cameraController->saveCamera(m_sceneManager);
        } else if (answer == QMessageBox::Yes) {
            const int id = m_cameraController->createCamera(active->name(), m_sceneManager, true);
            if (id != -1)
                if (KCameraNode *created = m_sceneManager->cameraNode(vyr::ObjectId(id)))
                    m_cameraController->setActiveCamera(created, m_sceneManager);
        }
    }
    // Asked again because Create New may have changed the active camera; if creation gave -1, the
    // old one is still active and is recorded.
    if (KCameraNode *now = cameras->activeCamera())
        s->setCamera(now->objectId().value);
}

// Makes an empty studio, then gives it a camera and a copy of the current environment, both named
// after it. Mode 0 locks the copy; mode 1 makes it current and the studio active.
StudioPtr StudioManager::addStudio(StudioPtr &out, int mode)
{
    if (m_undoStack)
        m_undoStack->beginMacro(tr("Create Studio"));
    createStudio(out, true, 0);
    if (out) {
        const QString name = QString::fromStdString(out->name());
        int32_t camera = -1;
        if (m_cameraController && m_sceneManager)
            camera = m_cameraController->createCamera(tr("Camera for %1").arg(name), m_sceneManager, mode == 1);
        int32_t environment = -1;
        if (m_environmentManager)
            if (const vyr::hdri::EnvironmentPtr current = m_environmentManager->currentEnvironment()) {
                environment = m_environmentManager->duplicateEnvironment(current->id()).value;
                const vyr::hdri::EnvironmentPtr copy =
                    environment != -1 && m_environmentModule ? m_environmentModule->environment(vyr::EnvironmentId(environment))
                                                             : nullptr;
                if (copy) {
                    copy->setName(tr("Environment for %1").arg(name).toStdString());
                    if (mode == 0)
                        copy->setLocked(true);
                    copy->setStudioEnvironment(true);
                    if (mode == 1)
                        m_environmentManager->setCurrentEnvironment(copy->id());
                }
            }
        // Only what was really made becomes a part of the studio.
        out->setCamera(camera);
        out->setEnvironment(environment);
        // Bypasses activateStudio, so applyStudio does not run; the copy is already current.
        // m_studiosModule needs no test, since out came from it.
        if (mode == 1) {
            m_studiosModule->setActiveStudio(out->id());
            emit activated(out->id());
        }
    }
    if (m_undoStack)
        m_undoStack->endMacro();
    return out;
}

void StudioManager::duplicateStudio(vyr::StudioId id)
{
    const StudioPtr source = studio(id);
    if (!source || !m_studiosModule)
        return;
    const StudioPtr copy = m_studiosModule->createStudio();
    if (!copy)
        return;
    copy->copyContentsFrom(source);
    // The copy must not start out active or deleted, whatever flags it has after copying;
    // activateStudio below makes it active the regular way.
    copy->setFlags(copy->flags() & ~uint32_t(StudioActive | StudioDeleted));
    // A copy of Studio 2 counts on from the base Studio. With the number left in, the base would
    // match no studio and the name become Studio 2 1.
    copy->setName(uniqueStudioName(stripTrailingNumber(QString::fromStdString(source->name()))).toStdString());
    emit added(copy->id());
    activateStudio(copy->id());
}

void StudioManager::deleteStudio(vyr::StudioId id)
{
    const StudioPtr s = studio(id);
    if (!s || !m_studiosModule)
        return;
    // Made inactive before it is deleted. The id -1 gets past the switch event notice in
    // activateStudio, so this works with such events enabled too.
    if (id == activeStudioId())
        activateStudio(-1);
    // Counted before the deletion, so 1 means this studio is the sole user and the mark can go;
    // with two users it stays. The image style follows the same rule.
    if (s->hasEnvironment() && studiosUsingEnvironment(s->environment()).size() == 1 && m_environmentManager)
        if (vyr::hdri::KEnvironmentCtrl *c = m_environmentManager->controller(vyr::EnvironmentId(s->environment())))
            c->setStudioEnvironment(false);
    if (s->hasImageStyle() && studiosUsingImageStyle(s->imageStyle()).size() == 1 && m_imageStyleManager)
        if (vyrImageStyle::KImageStyle *style = m_imageStyleManager->styleById(vyr::ImageStyleId(s->imageStyle())))
            style->setUsedInStudios(false);
    m_studiosModule->deleteStudio(id);
    emit removed(id);
}

void StudioManager::restoreStudio(vyr::StudioId id)
{
    const StudioPtr s = studio(id);
    if (!s || !s->isDeleted() || !m_studiosModule)
        return;
    m_studiosModule->restoreStudio(id);
    // deleteStudio may have taken this mark off, so it is set again.
    if (s->hasEnvironment() && m_environmentManager)
        if (vyr::hdri::KEnvironmentCtrl *c = m_environmentManager->controller(vyr::EnvironmentId(s->environment())))
            c->setStudioEnvironment(true);
    emit added(id);
}

// ------------------------------------------------------- switch events

namespace {

// Accepts the parameter just when its type is int, because callers copy raw int bytes to and from
// its value. The pointer leads into the edit record and must not be used after that is freed.
vyrShader_edit_parm *intParameter(vyrAnimation_edit *edit, const char *name)
{
    if (!edit)
        return nullptr;
    for (vyrShader_edit_parm &p : edit->parms)
        if (p.type == VYR_TYPE_INT && std::strncmp(p.name, name, sizeof p.name) == 0)
            return &p;
    return nullptr;
}

} // namespace

// An id stays -1 when its parameter is missing, and both do without a node, engine or edit record.
std::pair<int32_t, int32_t> StudioManager::switchEventStudios(KAnimationNode *node) const
{
    std::pair<int32_t, int32_t> ids{-1, -1};
    vyrRT_api *api = renderApi();
    vyrAnimation *animation = node ? node->engineAnimation() : nullptr;
    vyrAnimation_edit *edit = api && animation ? api->animation_edit_get(animation) : nullptr;
    if (!edit)
        return ids;
    if (const vyrShader_edit_parm *p = intParameter(edit, "from_studio"))
        std::memcpy(&ids.first, p->value, sizeof ids.first);
    if (const vyrShader_edit_parm *p = intParameter(edit, "to_studio"))
        std::memcpy(&ids.second, p->value, sizeof ids.second);
    // The ids are copied out by now; a return between animation_edit_get and here would leak the
    // record.
    api->animation_edit_free(edit);
    return ids;
}

// Puts the event directly under the root, where studioSwitchEventNodes looks for it. from must be
// a known studio, as its name begins the node's name.
void StudioManager::addStudioSwitchEvent(vyr::StudioId from, vyr::StudioId to)
{
    const StudioPtr s = studio(from);
    if (!s || !m_sceneManager || !m_sceneManager->root())
        return;
    const QString name = QString::fromStdString(s->name()) + QLatin1Char(' ') + tr("studio switch event");
    KAnimationNode *node = m_sceneManager->addAnimation(m_sceneManager->root(), KAK_STUDIO_SWITCH_EVENT, name);
    if (!node)
        return;
    vyrRT_api *api = renderApi();
    if (vyrAnimation_edit *edit = api ? api->animation_edit_get(node->engineAnimation()) : nullptr) {
        if (vyrShader_edit_parm *p = intParameter(edit, "from_studio"))
            std::memcpy(p->value, &from, sizeof from);
        if (vyrShader_edit_parm *p = intParameter(edit, "to_studio"))
            std::memcpy(p->value, &to, sizeof to);
        // The ids were written to the edit record alone; this hands them to the engine and so must
        // precede the free.
        api->animation_edit_set(edit);
        api->animation_edit_free(edit);
    }
    if (m_undoStack)
        m_undoStack->push(new KNodeVisibilityCommand(KNodeVisibilityCommand::AddedAnimation, node));
}

// Looks at the root's direct children, not deeper. Deleted events are left out even with all set;
// hidden or disabled ones are left out without it, so they do not stop a manual switch in
// activateStudio.
std::vector<KAnimationNode *> StudioManager::studioSwitchEventNodes(bool all) const
{
    std::vector<KAnimationNode *> nodes;
    KNode *root = m_sceneManager ? m_sceneManager->root() : nullptr;
    if (!root)
        return nodes;
    for (KNode *child : root->children()) {
        KAnimationNode *animation = child->isAnimation() ? child->asAnimation() : nullptr;
        if (!animation || !animation->isStudioSwitchEvent() || animation->isDeleted())
            continue;
        if (!all && (animation->isHidden() ||
                     (animation->groupItem() && (animation->groupItem()->flags & kSwitchEventDisabled))))
            continue;
        nodes.push_back(animation);
    }
    return nodes;
}

// Collects studio ids first, so a studio shared by several events is read once: events 1 to 2 and
// 2 to 3 give 1, 2 and 3. The id -1 names no studio and is skipped.
std::set<uint32_t> StudioManager::modelSetsInSwitchEvents() const
{
    std::set<int32_t> ids;
    for (KAnimationNode *node : studioSwitchEventNodes(false)) {
        const auto [from, to] = switchEventStudios(node);
        ids.insert(from);
        ids.insert(to);
    }
    std::set<uint32_t> sets;
    for (int32_t id : ids)
        if (const StudioPtr s = id == -1 ? nullptr : studio(id))
            for (uint32_t set : s->modelSets())
                sets.insert(set);
    return sets;
}

// The caller must keep the result, as dropping it destroys the suspender at once.
std::unique_ptr<SwitchEventSuspender> StudioManager::suspendSwitchEvents()
{
    return std::make_unique<SwitchEventSuspender>(this);
}

} // namespace studios
