// Command ids, translation contexts and shared helpers of the scene
// document's undoable edits. Several commands share an id on purpose (the
// undo stack offers a command to the step before it only when the ids match,
// and none of these commands merges), so the ids are passed as they stand.
#pragma once

#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

#include "kscene/scene/nodes/knode.h"
#include "vyrcore/kundocommand.h"

enum class KSceneCommand : int {
    DeleteState,
    CreatedNode,
    LockState,
    HiddenState,
    UnlinkMaterial,
    ReplaceMaterial,
    MakeMaterialsUnique,
    Rename,
    MoveNodes,
    ModelSetDelete,
    ModelSetActivate,
};

struct KSceneCommandEntry {
    KSceneCommand command;
    KCommandId id;
    // The class name, also the translation context of the command's texts.
    const char *className;
};

constexpr KSceneCommandEntry kSceneCommandTable[] = {
    {KSceneCommand::DeleteState, 7, "KNodeDeleteStateCommand"},
    {KSceneCommand::CreatedNode, 7, "KNodeVisibilityCommand"},
    {KSceneCommand::LockState, 7, "KNodeLockStateCommand"},
    {KSceneCommand::HiddenState, 8, "KNodeHiddenStateCommand"},
    {KSceneCommand::UnlinkMaterial, 9, "KNodeUnlinkMaterialCommand"},
    {KSceneCommand::ReplaceMaterial, 9, "KReplaceMaterialCommand"},
    {KSceneCommand::MakeMaterialsUnique, 12, "KMakeMaterialsUniqueCommand"},
    {KSceneCommand::Rename, 15, "KNodeRenameCommand"},
    {KSceneCommand::MoveNodes, 32, "KMoveNodesCommand"},
    {KSceneCommand::ModelSetDelete, 35, "KModelSetDeleteCommand"},
    {KSceneCommand::ModelSetActivate, 37, "KModelSetActivateCommand"},
};

constexpr const KSceneCommandEntry *sceneCommandEntry(KSceneCommand command)
{
    for (const KSceneCommandEntry &entry : kSceneCommandTable) {
        if (entry.command == command)
            return &entry;
    }
    return nullptr;
}

// -1 for a command that is not in the table.
constexpr KCommandId sceneCommandId(KSceneCommand command)
{
    const KSceneCommandEntry *entry = sceneCommandEntry(command);
    return entry ? entry->id : -1;
}

constexpr const char *sceneCommandContext(KSceneCommand command)
{
    const KSceneCommandEntry *entry = sceneCommandEntry(command);
    return entry ? entry->className : "";
}

// A command's display text, translated in the command's own context.
inline QString sceneCommandText(KSceneCommand command, const char *sourceText)
{
    return QCoreApplication::translate(sceneCommandContext(command), sourceText);
}

// The scene a command over the nodes works in. An empty list (or a missing
// first node) gives none: such a command does nothing and reports so.
inline vyrScene_manager *sceneManagerOf(const std::vector<KNode *> &nodes)
{
    return nodes.empty() || !nodes.front() ? nullptr : nodes.front()->sceneManager();
}

static_assert(sceneCommandId(KSceneCommand::DeleteState) == 7, "delete shares id 7");
static_assert(sceneCommandId(KSceneCommand::HiddenState) == 8, "hide has id 8");
static_assert(sceneCommandId(KSceneCommand::ModelSetActivate) == 37, "model-set activate has id 37");
