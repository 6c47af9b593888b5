/*
 * Checks a requested deletion or activation of model sets and, if it may go ahead, pushes it to
 * the undo stack as commands. Deletion first passes the checks that refuse it outright, then
 * collects warnings about use in studios and configurations into one question. The scene manager
 * and undo stack are required for deleting; the studio and configuration helpers are optional, and
 * each one left unset skips its check.
 */
#include "kscene/realtime/kscenecontroller.h"

#include <QtCore/QCoreApplication>

#include "kscene/camera/istudioqueries.h"
#include "kscene/scene/commands/kmodelsetcommands.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrcore/kundostack.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace {

// The context is fixed to "QObject", so translations of these texts are looked up there and not
// under the class name.
QString text(const char *source) { return QCoreApplication::translate("QObject", source); }

} // namespace

bool KSceneController::deleteModelSets(const std::vector<KModelSetNode *> &sets)
{
    if (sets.empty() || !m_sceneManager)
        return false;
    // One null or locked set refuses the whole request; nothing is deleted in part.
    for (KModelSetNode *set : sets)
        if (!set || set->isLocked())
            return false;
    const size_t usable = m_sceneManager->modelSetManager()->usableModelSets(true).size();
    // At least one usable set has to remain. With three usable sets, two may be deleted, but a
    // request for all three is refused. Only the counts are compared.
    if (usable == 1 || usable == sets.size())
        return false;
    const bool several = sets.size() > 1;
    QString question = several ? text("Do you want to delete the model sets?") : text("Do you want to delete the model set?");
    bool inStudio = false;
    if (m_studios)
        for (KModelSetNode *set : sets)
            if (!m_studios->studiosUsingModelSet(set->objectId().value).empty()) {
                // One hit is enough, since the question does not name the sets or studios.
                inStudio = true;
                break;
            }
    if (inStudio)
        question += QLatin1Char('\n') + (several ? text("These model sets are currently used in a studio.")
                                                 : text("This model set is currently used in a studio."));
    // Has to run before usesModelSets(), which would otherwise answer from an outdated
    // configuration.
    if (m_configurator)
        m_configurator->load();
    if (m_configurations && m_configurations->usesModelSets(sets))
        question += QLatin1Char('\n') + (several ? text("These model sets are currently used in some configurations.")
                                                 : text("This model set is currently used in a configuration."));
    const QMessageBox::StandardButton answer =
        KMessageBox::warning(m_parent, text("Delete Model Set"), question, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No);
    if (answer == QMessageBox::No || !m_undoStack)
        return false;
    // The macro groups the deletions into a single undo step, however many sets were chosen.
    m_undoStack->beginMacro(QString());
    for (KModelSetNode *set : sets)
        m_undoStack->push(new KModelSetDeleteCommand(set));
    m_undoStack->endMacro();
    return false;
}

bool KSceneController::activateModelSets(const std::vector<KModelSetNode *> &sets)
{
    // The dialog's result is not read: activation is refused here in any case, so hiding the
    // message does not lift the refusal.
    if (m_studios && m_studios->hasModelSetsInSwitchEvents()) {
        KDontShowAgainDialog dialog(QStringLiteral("modelset_animated_property_information"), nullptr);
        dialog.setWindowTitle(QStringLiteral("Solvane 8"));
        dialog.setText(text("The active Model Set property is currently animated using Studio Switch Events. "
                            "Disable these to switch Model Sets manually."));
        dialog.setButtons(QMessageBox::Ok);
        dialog.exec();
        return false;
    }
    if (!m_undoStack)
        return false;
    return m_undoStack->push(new KModelSetActivateCommand(sets, m_sceneManager));
}
