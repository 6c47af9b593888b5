/*
 * Records which parts use a material and swaps that material out and back. A factory fills
 * m_assignments, target first and same-named materials after it, and then settles m_newMaterial;
 * the keyboard is read and materials are copied only there. redo() hands m_newMaterial to every
 * recorded part, and undo() hands each assignment's parts their own materialId back.
 * askLinkDuplicates() only reports an answer, so keepTargetOnly() has to run before the first redo
 * if the duplicates are to stay out.
 */
#include "kscene/scene/commands/kreplacematerialcommand.h"

#include <set>

#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/materialgraph/core/iprojectmaterialmodel.h"
#include "kscene/scene/models/kkeyboardmodifiers.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/commands/kscenecommandids.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrwidgets/dialogs/kdontshowagaindialog.h"

namespace {

// Engine material flags of the copies the command makes.
constexpr uint32_t kDropCopyFlags = 32;
constexpr uint32_t kSilentCopyFlags = 1024;

// The keys are read once, while the command is built, so a later redo does not depend on what is
// held then.
struct DropModifiers {
    int carryBits = 0;
    bool subMaterial = false;
};

// Alt carries bit 1, Ctrl bit 2; Shift asks for a sub-material.
DropModifiers readDropModifiers()
{
    const Qt::KeyboardModifiers held = KKeyboardModifiers::current();
    DropModifiers mods;
    // The bits add up: Alt and Ctrl together give 1 | 2 = 3, neither gives 0.
    if (held & Qt::AltModifier)
        mods.carryBits |= 1;
    if (held & Qt::ControlModifier)
        mods.carryBits |= 2;
    mods.subMaterial = held & Qt::ShiftModifier;
    return mods;
}

// Without a scene manager no material counts as flagged.
bool isFlagged(const vyrScene_manager *sceneManager, vyr::MaterialId id)
{
    return sceneManager && sceneManager->isFlaggedMaterial(id);
}

// The engine's name of the material, read as UTF-8.
QString engineMaterialName(const vyrScene_manager *sceneManager, vyr::MaterialId id)
{
    // Any missing link, from the scene manager down to the name, ends in a null QString.
    vyrRT_api *api = sceneManager ? sceneManager->renderApi() : nullptr;
    // A rename on the render thread frees the text it replaces.
    vyrRT_api_lock_unless_held lock(api);
    vyrScene *scene = api ? api->scene_get() : nullptr;
    const vyrMaterial *material = scene ? vyr_material_get(scene, uint32_t(id.value)) : nullptr;
    // fromUtf8 copies the text into the result before the lock is released at return.
    return material && material->name ? QString::fromUtf8(material->name) : QString();
}

// The target turned into a multi-material holding a copy of the source,
// which becomes its active sub-material; -1 without a graph for the target.
vyr::MaterialId addAsSubMaterial(vyrMaterialGraph::IMaterialManager *materials, vyr::MaterialId target,
                                 vyr::MaterialId source, int carryBits)
{
    vyrMaterialGraph::IMaterialModel *graph = materials ? materials->graph(target, vyr::ObjectId()) : nullptr;
    if (!graph)
        return vyr::MaterialId();
    if (!graph->isMultiMaterial())
        graph->setMultiMaterial(true);
    // Read after the switch to a multi-material, so sub-materials that the switch itself may have
    // put in are not mistaken for the new one.
    const std::vector<vyr::MaterialId> kept = graph->subMaterialIds();
    const std::set<vyr::MaterialId> before(kept.begin(), kept.end());
    if (graph->addSubMaterialFrom(source, carryBits).isValid()) {
        std::set<vyr::MaterialId> added;
        for (const vyr::MaterialId id : graph->subMaterialIds())
            if (!before.count(id))
                added.insert(id);
        // The new sub-material is found by comparing the lists: {4, 7} before and {4, 7, 9} after
        // activates 9. With no new id, or several, the active one is left as it is.
        if (added.size() == 1)
            graph->activateSubMaterial(*added.begin());
    }
    // Also reached when no copy could be added; the target is a multi-material by then.
    return graph->materialId();
}

// Without a material manager the result is a default MaterialId.
vyr::MaterialId copyOf(vyrMaterialGraph::IMaterialManager *materials, vyr::MaterialId source, uint32_t flags,
                       vyr::MaterialId target, int carryBits)
{
    return materials ? materials->copyMaterial(source, flags, target, carryBits) : vyr::MaterialId();
}

} // namespace

// Ids are resolved anew on each call, so nodes rebuilt between undo and redo are still found. An
// id that has no node now, or whose node is not a part, is skipped and not counted.
int KReplaceMaterialCommand::MaterialAssignment::apply(vyrScene_manager *sceneManager, vyr::MaterialId material) const
{
    if (!sceneManager)
        return 0;
    int taken = 0;
    for (const vyr::ObjectId id : objectIds) {
        KNode *node = sceneManager->nodeForId(id);
        KPartNode *part = node ? node->asPart() : nullptr;
        if (part && part->setMaterial(material))
            ++taken;
    }
    return taken;
}

// A null scene manager is allowed: the assignments then hold no objects, and undo and redo return
// false.
KReplaceMaterialCommand::KReplaceMaterialCommand(vyrScene_manager *sceneManager)
    : KUndoCommand(sceneCommandId(KSceneCommand::ReplaceMaterial),
                   sceneCommandText(KSceneCommand::ReplaceMaterial, "Replace Material")),
      m_sceneManager(sceneManager)
{
}

KReplaceMaterialCommand::~KReplaceMaterialCommand() = default;

// The assignment is added even if no node uses the material, so the size of m_assignments counts
// materials, not parts in use.
void KReplaceMaterialCommand::appendAssignment(vyr::MaterialId material)
{
    auto assignment = std::make_unique<MaterialAssignment>();
    assignment->materialId = material;
    if (m_sceneManager) {
        const auto nodes = m_sceneManager->get_nodes_with_materials(
            {material}, vyrScene_manager::IncludeGroups | vyrScene_manager::IncludeInactiveModelSets);
        for (KNode *node : nodes)
            assignment->objectIds.push_back(node->objectId());
    }
    m_assignments.push_back(std::move(assignment));
}

// The target must be appended first, because keepTargetOnly() keeps index 0. The users of each
// material are listed before anything is copied or converted, so the lists show the scene as it
// was before the drop. The caller receives a command that has not been run.
KReplaceMaterialCommand *KReplaceMaterialCommand::createForDrop(vyr::MaterialId target, vyr::MaterialId source,
                                                                vyrScene_manager *sceneManager,
                                                                vyrMaterialGraph::IMaterialManager *materialManager,
                                                                const vyrMaterialGraph::IProjectMaterialModel *provider)
{
    auto *command = new KReplaceMaterialCommand(sceneManager);
    command->appendAssignment(target);
    if (provider && isFlagged(sceneManager, source)) {
        // The target can be among the materials found; a second assignment for it would list its
        // parts twice and make hasDuplicates() true with no other material involved.
        for (const vyr::MaterialId id : provider->materialsWithBaseName(engineMaterialName(sceneManager, source)))
            if (id != target)
                command->appendAssignment(id);
    }
    const DropModifiers mods = readDropModifiers();
    // Shift wins over the other cases, with Alt and Ctrl passed on as carry bits. Otherwise a
    // flagged source or any carry bit calls for a copy: Ctrl alone gives bits 2 and a copy, while
    // an unflagged source with no key held is assigned itself.
    if (mods.subMaterial)
        command->m_newMaterial = addAsSubMaterial(materialManager, target, source, mods.carryBits);
    else if (isFlagged(sceneManager, source) || mods.carryBits != 0)
        command->m_newMaterial = copyOf(materialManager, source, kDropCopyFlags, target, mods.carryBits);
    else
        command->m_newMaterial = source;
    return command;
}

// Takes the target's parts only, and neither Shift nor a flagged source matters here: with Shift
// alone the carry bits are 0 and the source itself is assigned.
KReplaceMaterialCommand *KReplaceMaterialCommand::createSilent(vyr::MaterialId target, vyr::MaterialId source,
                                                               vyrScene_manager *sceneManager,
                                                               vyrMaterialGraph::IMaterialManager *materialManager)
{
    auto *command = new KReplaceMaterialCommand(sceneManager);
    command->m_silent = true;
    command->appendAssignment(target);
    const DropModifiers mods = readDropModifiers();
    command->m_newMaterial =
        mods.carryBits != 0 ? copyOf(materialManager, source, kSilentCopyFlags, target, mods.carryBits) : source;
    return command;
}

// Needs at least two assignments, otherwise it returns false without asking. The answer changes
// nothing in the command.
bool KReplaceMaterialCommand::askLinkDuplicates(QWidget *parent)
{
    if (m_assignments.size() < 2)
        return false;
    KSettings settings(QString::fromLatin1(kSettingsGroup));
    const QString key = QString::fromLatin1(kLinkSettingKey);
    const bool remembered = settings.value(key, false).toBool();

    KDontShowAgainDialog dialog(QString::fromLatin1(kDontShowKey), parent);
    dialog.setWindowTitle(tr("Link Duplicate Materials?"));
    dialog.setText(tr("A material with the same name is already in use. Do you want to link these materials?"));
    dialog.setButtons(QMessageBox::Yes | QMessageBox::No);
    dialog.setDefaultButton(QMessageBox::No);
    dialog.setEscapeKey(QMessageBox::No);
    dialog.setDontShowButton(remembered ? QMessageBox::Yes : QMessageBox::No);
    const bool link = dialog.exec() == QMessageBox::Yes;
    // Stored only when the answer differs from the remembered one; with nothing stored yet, a No
    // writes nothing.
    if (link != remembered)
        settings.setValue(key, link, QString());
    return link;
}

// After a redo this would drop the record of parts already changed, and undo could no longer give
// them their material back.
void KReplaceMaterialCommand::keepTargetOnly()
{
    if (m_assignments.size() > 1)
        m_assignments.erase(m_assignments.begin() + 1, m_assignments.end());
}

// The count runs over all assignments, so one part that takes the material is enough for success.
// On false no listener is notified.
bool KReplaceMaterialCommand::redo()
{
    int taken = 0;
    for (const auto &assignment : m_assignments)
        taken += assignment->apply(m_sceneManager, m_newMaterial);
    if (taken == 0)
        return false;
    notify({m_newMaterial});
    return true;
}

bool KReplaceMaterialCommand::undo()
{
    int taken = 0;
    QList<vyr::MaterialId> restored;
    for (const auto &assignment : m_assignments) {
        taken += assignment->apply(m_sceneManager, assignment->materialId);
        // Every assignment's material is reported, even one whose parts took nothing, as long as
        // the total is not 0.
        restored << assignment->materialId;
    }
    if (taken == 0)
        return false;
    notify(restored);
    return true;
}

void KReplaceMaterialCommand::notify(const QList<vyr::MaterialId> &ids) const
{
    if (m_silent || !m_sceneManager)
        return;
    // The refresh goes out once, however many ids follow; the geometry shaders then run once per
    // id.
    emit m_sceneManager->refreshMaterials();
    for (const vyr::MaterialId id : ids)
        m_sceneManager->executeGeometryShaders(id);
}
