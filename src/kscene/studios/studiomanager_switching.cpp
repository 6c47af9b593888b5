// Switching studios: one undo step per switch, the next and previous
// studio, and the follow-up of a switch the engine made.
#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include "kscene/camera/kcameracommandcontroller.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/imagestyle/iimagestylemanager.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/iscenecontroller.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/istudiosmodule.h"
#include "kscene/studios/studiocommands.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/studiosmodule.h"
#include "kscene/studios/submaterials.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"

namespace studios {

// Does nothing for the studio that is already active. A real switch is one undo macro around the
// parts that applyStudio sets; -1 just clears the active studio, leaves the scene as it is and
// makes no undo step.
void StudioManager::activateStudio(vyr::StudioId id, const StudioExclusion &exclusion)
{
    if (!m_studiosModule || id == m_studiosModule->activeStudio())
        return;
    // Enabled switch events drive the active studio, so a manual switch is refused with a notice.
    // The test lets -1 through, which deleteStudio relies on.
    if (id != -1 && !studioSwitchEventNodes(false).empty()) {
        KDontShowAgainDialog notice(QStringLiteral("studio_animated_property_information"));
        notice.setWindowTitle(tr("Studios"));
        notice.setText(tr("The active Studio property is currently animated using Studio Switch Events. Disable "
                          "these to switch Studios manually."));
        notice.setButtons(QMessageBox::Ok);
        notice.exec();
        return;
    }
    if (id == -1) {
        m_studiosModule->setActiveStudio(-1);
        emit activated(-1);
        return;
    }
    const StudioPtr s = studio(id);
    if (!s)
        return;
    if (m_undoStack)
        m_undoStack->beginMacro(tr("Switch to Studio '%1'").arg(QString::fromStdString(s->name())));
    // The two commands enclose the changes of applyStudio. Undo runs backwards, so last is undone
    // first, and first is undone after the parts are back.
    auto *first = new StudioActivateCommand(this, id, true);
    auto *last = new StudioActivateCommand(this, id, false);
    if (m_undoStack) {
        m_undoStack->push(first);
        applyStudio(id, exclusion);
        m_undoStack->push(last);
        m_undoStack->endMacro();
    } else {
        // No stack runs or owns the commands here, so they are run by hand in the same order and
        // then deleted.
        first->redo();
        applyStudio(id, exclusion);
        last->redo();
        delete first;
        delete last;
    }
    // A studio without a thumbnail takes one from its environment; the image is requested first
    // when the environment has none yet.
    if (!s->hasThumbnail() && s->hasEnvironment() && m_environmentManager)
        if (vyr::hdri::KEnvironmentCtrl *env = m_environmentManager->controller(vyr::EnvironmentId(s->environment()))) {
            if (env->image().isNull())
                env->requestPainting();
            thumbnailFromEnvironment(s);
        }
}

// Brings the scene to the studio's parts, skipping excluded ones. References that turn out to be
// stale can be dropped on the way, so applying a studio may change the studio itself.
void StudioManager::applyStudio(vyr::StudioId id, const StudioExclusion &exclusion)
{
    const StudioPtr s = studio(id);
    if (!s)
        return;
    uint32_t bits = s->flags();
    // Reads bits by reference, so it sees parts dropped below. An excluded part is not applied but
    // keeps its bit: with camera and environment set and environment excluded, just the camera is
    // applied and both bits stay.
    auto wanted = [&](uint32_t bit) { return (bits & bit) && !(uint32_t(exclusion.parts) & bit); };

    if (wanted(StudioHasCamera) && m_sceneManager) {
        KCameraNode *node = m_sceneManager->cameraNode(vyr::ObjectId(s->camera()));
        // A camera that is gone for good leaves the studio; a deleted one
        // may come back with an undo and stays the studio's.
        if (!node)
            bits &= ~uint32_t(StudioHasCamera);
        else if (!node->isDeleted() && m_cameraController)
            m_cameraController->setActiveCamera(node, m_sceneManager);
    }
    // Ids without a model set are skipped for this switch; the studio keeps them.
    if (wanted(StudioHasModelSets) && m_sceneManager && m_sceneManager->sceneController()) {
        std::vector<KModelSetNode *> sets;
        for (uint32_t setId : s->modelSets())
            if (KModelSetNode *set = m_sceneManager->modelSetById(vyr::ObjectId(int32_t(setId))))
                sets.push_back(set);
        m_sceneManager->sceneController()->activateModelSets(sets);
    }
    if (wanted(StudioHasEnvironment) && m_environmentManager && s->environment() != -1)
        m_environmentManager->setCurrentEnvironment(vyr::EnvironmentId(s->environment()));
    if (wanted(StudioHasMultiMaterials)) {
        vyrRT_api *api = renderApi();
        std::vector<MultiMaterialChoice> invalid;
        for (MultiMaterialChoice choice : s->multiMaterials()) {
            if (exclusion.multiMaterials.contains(int32_t(parentMaterial(choice))))
                continue;
            if (!isMultiMaterial(api, m_materialManager, parentMaterial(choice))) {
                invalid.push_back(choice);
                continue;
            }
            // A sub-material the multi-material does not list now is left
            // alone; the choice stays for when it is listed again.
            if (subMaterialIndex(api, m_materialManager, parentMaterial(choice), subMaterial(choice)) < 0)
                continue;
            auto *command = new StudioSubMaterialCommand(this, parentMaterial(choice), subMaterial(choice));
            if (m_undoStack) {
                m_undoStack->push(command);
            } else {
                command->redo();
                delete command;
            }
        }
        // Choices are removed just with an engine present, since without one the test above says
        // nothing about the scene.
        if (!invalid.empty() && api) {
            qWarning().noquote() << QStringLiteral("Removed %1 invalid multi materials from studio %2")
                                        .arg(invalid.size())
                                        .arg(QString::fromStdString(s->name()));
            std::vector<MultiMaterialChoice> kept = s->multiMaterials();
            kept.erase(std::remove_if(kept.begin(), kept.end(),
                                      [&](MultiMaterialChoice c) {
                                          return std::find(invalid.begin(), invalid.end(), c) != invalid.end();
                                      }),
                       kept.end());
            s->setMultiMaterials(kept);
            // The part goes when no choice is left: two choices, both invalid, clear the bit; with
            // one kept it stays.
            if (kept.empty())
                bits &= ~uint32_t(StudioHasMultiMaterials);
        }
    }
    if (wanted(StudioHasImageStyle) && m_imageStyleManager)
        if (vyrImageStyle::KImageStyle *style = m_imageStyleManager->styleById(vyr::ImageStyleId(s->imageStyle())))
            m_imageStyleManager->switchToStyle(style);
    // Written back last, from the snapshot taken at the top, so a flag changed on the studio in
    // between must go through bits too.
    s->setFlags(bits);
}

// Steps through the list and wraps at both ends. With three studios, forward from index 2 gives 0
// and backward from 0 gives 2; with none active, index is -1, and forward gives 0, backward 2.
void StudioManager::activateNextStudio(bool forward)
{
    if (!m_studiosModule)
        return;
    const std::vector<StudioPtr> live = m_studiosModule->studios();
    if (live.empty())
        return;
    const vyr::StudioId active = m_studiosModule->activeStudio();
    int index = -1;
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i]->id() == active)
            index = int(i);
    const int n = int(live.size());
    if (forward)
        index = index < 0 || index + 1 >= n ? 0 : index + 1;
    else
        index = index - 1 < 0 ? n - 1 : index - 1;
    activateStudio(live[size_t(index)]->id());
}

// Follows a switch the engine has already made, so it brings the scene managers in line and tells
// listeners, without applyStudio or an undo step. Other events go to the base class.
void StudioManager::customEvent(QEvent *event)
{
    if (!KRTEngineEvent::is(event)) {
        IStudioManager::customEvent(event);
        return;
    }
    const vyrRT_feedback_event *feedback = static_cast<KRTEngineEvent *>(event)->event();
    if (!feedback || feedback->type != vyr::StudioSwitchEvent::kType)
        return;
    // Set for the whole follow-up, signals included; a return before the reset would leave it
    // true.
    m_busy = true;
    const auto *change = static_cast<const vyr::StudioSwitchEvent *>(feedback);
    const StudioPtr s = change->changed ? studio(change->studioId) : nullptr;
    if (s && m_sceneManager) {
        if (s->hasModelSets() && m_sceneManager->modelSetManager()) {
            // The first set stands for all of them in the scene set name; without one the name is
            // null. name has to outlive the call, as constData points into it.
            const std::vector<uint32_t> sets = s->modelSets();
            KModelSetNode *first = sets.empty() ? nullptr : m_sceneManager->modelSetById(vyr::ObjectId(int32_t(sets[0])));
            const QByteArray name = first ? first->name().toUtf8() : QByteArray();
            m_sceneManager->modelSetManager()->setActiveSceneSetName(first ? name.constData() : nullptr);
            m_sceneManager->updateStatistics();
            emit m_sceneManager->modelSetsActivated();
        }
        if (s->hasCamera())
            if (KCameraNode *node = m_sceneManager->cameraNode(vyr::ObjectId(s->camera())); node && !node->isFreeCamera())
                if (KCameraManager *cameras = m_sceneManager->cameraManager())
                    cameras->setActiveCamera(node);
        emit activated(s->id());
    }
    m_busy = false;
}

} // namespace studios
