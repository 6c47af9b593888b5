/*
 * Builds the undo steps that add, remove and move elements of the tree, and those that replace a
 * map's background or its whole content. The factories at the end test the arguments and return
 * null for a refused edit; the command classes rely on those tests and dereference their pointers
 * unchecked. Commands hold shared pointers, so an element or a root taken out of the map lives on
 * for undo and redo. Old places are read when a step runs, while the old background and root are
 * read when the command is built.
 */
#include "kscene/hdri/editor/commands/elementcommands.h"

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/statecommand.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/map.h"

namespace vyr {
namespace hdri {

namespace {

// Kind 1 is a pin; the texts below treat any other kind as a group, which fits the two kinds
// asDrawElement lets through.
bool isPin(const DrawElement &element) { return element.kind() == 1; }

QString addText(const DrawElement &e)
{
    return isPin(e) ? KUndoCommand::tr("Add Pin") : KUndoCommand::tr("Add Group");
}
QString removeText(const DrawElement &e)
{
    return isPin(e) ? KUndoCommand::tr("Delete Pin") : KUndoCommand::tr("Delete Group");
}
QString moveText(const DrawElement &e)
{
    return isPin(e) ? KUndoCommand::tr("Move Pin") : KUndoCommand::tr("Move Group");
}

// Redo appends, so an element that was undone comes back at the end of the group, whatever its
// siblings are by then.
class AddElementCommand : public KUndoCommand {
public:
    AddElementCommand(GroupPtr group, DrawElementPtr element)
        : KUndoCommand(CmdAddElement, addText(*element)), m_group(std::move(group)), m_element(std::move(element))
    {
    }
    bool redo() override
    {
        m_group->append(m_element);
        return true;
    }
    bool undo() override
    {
        m_group->remove(m_element);
        return true;
    }
    bool hasRedo() const override { return true; }

private:
    GroupPtr m_group;
    DrawElementPtr m_element;
};

class RemoveElementCommand : public KUndoCommand {
public:
    // The order of initialisation matters here: the base class reads the element for its text and
    // m_group reads its parent, both before m_element takes the pointer over. Members are
    // initialised in the order they are declared, so m_group must stay declared above m_element.
    RemoveElementCommand(DrawElementPtr element, KUndoCommand *parent)
        : KUndoCommand(CmdRemoveElement, removeText(*element), parent), m_group(element->parent()),
          m_element(std::move(element))
    {
    }
    bool redo() override
    {
        // Read at each redo and before the removal, since earlier steps may have shifted the
        // element. For B in A, B, C the index is 1, and undo puts B back between A and C.
        m_index = m_group->indexOf(m_element.get());
        m_group->remove(m_element);
        return KUndoCommand::redo();
    }
    bool undo() override
    {
        // The child commands ran after the removal, so they are undone before the element returns.
        const bool children = KUndoCommand::undo();
        m_group->insert(m_index, m_element);
        return children;
    }
    bool hasRedo() const override { return true; }

private:
    GroupPtr m_group;
    DrawElementPtr m_element;
    int m_index = 0;
};

class MoveCommand : public KUndoCommand {
public:
    MoveCommand(DrawElementPtr element, GroupPtr newParent, int index, KUndoCommand *parent)
        : KUndoCommand(CmdMoveElement, moveText(*element), parent), m_element(std::move(element)),
          m_newParent(std::move(newParent)), m_newIndex(index)
    {
    }
    bool redo() override
    {
        // Where the element is now, not where it was when the drop began:
        // the moves before it in the same step may have shifted it.
        m_oldParent = m_element->parent();
        m_oldIndex = m_element->indexInParent();
        if (m_oldParent)
            m_oldParent->remove(m_element);
        // The index counts the siblings without the element, which has already left its old place.
        // Moving A to index 2 within A, B, C first leaves B, C and then gives B, C, A.
        m_newParent->insert(m_newIndex, m_element);
        return KUndoCommand::redo();
    }
    bool undo() override
    {
        const bool children = KUndoCommand::undo();
        m_newParent->remove(m_element);
        // An element that had no parent before the move is left without one again.
        if (m_oldParent)
            m_oldParent->insert(m_oldIndex, m_element);
        return children;
    }
    bool hasRedo() const override { return true; }

private:
    DrawElementPtr m_element;
    GroupPtr m_oldParent;
    int m_oldIndex = 0;
    GroupPtr m_newParent;
    int m_newIndex;
};

class ImportCommand : public KUndoCommand {
public:
    // The old background and root are read through m_map because the map argument has been moved
    // from by then; m_map must therefore stay declared first. Build the command before the map is
    // changed, or undo would restore the new content.
    ImportCommand(MapPtr map, BrushPtr background, GroupPtr root)
        : KUndoCommand(CmdImportEnvironment, KUndoCommand::tr("Import Environment")), m_map(std::move(map)),
          m_background(std::move(background)), m_oldBackground(m_map->background()), m_root(std::move(root)),
          m_oldRoot(m_map->root())
    {
    }
    bool redo() override
    {
        m_map->setBackground(m_background);
        m_map->setRoot(m_root);
        return true;
    }
    bool undo() override
    {
        m_map->setBackground(m_oldBackground);
        m_map->setRoot(m_oldRoot);
        return true;
    }
    bool hasRedo() const override { return true; }

private:
    MapPtr m_map;
    BrushPtr m_background;
    BrushPtr m_oldBackground;
    GroupPtr m_root;
    GroupPtr m_oldRoot;
};

} // namespace

DrawElementPtr asDrawElement(const ElementPtr &element)
{
    // The kind is tested first because static_pointer_cast makes no check of its own.
    return element && (element->kind() == 0 || element->kind() == 1) ? std::static_pointer_cast<DrawElement>(element)
                                                                        : nullptr;
}

bool isWithin(const Group &group, const DrawElement &element)
{
    if (&group == &element)
        return true;
    // Climbs from the group towards the root. If A holds B and B holds C, asking whether C is
    // within A visits B, then A, and answers true.
    for (GroupPtr g = group.parent(); g; g = g->parent())
        if (g.get() == &element)
            return true;
    return false;
}

KUndoCommand *cmdAddElement(const GroupPtr &group, const DrawElementPtr &element)
{
    // The isWithin test keeps a group from being added to itself or to a group below it, which
    // would close the parent chain into a loop.
    if (!group || !element || group->isLockedRecursive() || isWithin(*group, *element))
        return nullptr;
    return new AddElementCommand(group, element);
}

KUndoCommand *cmdRemoveElement(const DrawElementPtr &element, KUndoCommand *parent)
{
    const GroupPtr group = element ? element->parent() : nullptr;
    // Both locks are asked for, as the removal changes the element's group as well as taking the
    // element away.
    if (!group || element->isLockedRecursive() || group->isLockedRecursive())
        return nullptr;
    return new RemoveElementCommand(element, parent);
}

KUndoCommand *cmdMoveElement(const DrawElementPtr &element, const GroupPtr &newParent, int index,
                             KUndoCommand *parent)
{
    if (!element || !newParent || element->isLockedRecursive() || newParent->isLockedRecursive())
        return nullptr;
    const GroupPtr oldParent = element->parent();
    // The group the element leaves must be unlocked too, not just the one it enters. An element
    // without a parent passes this test.
    if ((oldParent && oldParent->isLockedRecursive()) || isWithin(*newParent, *element))
        return nullptr;
    return new MoveCommand(element, newParent, index, parent);
}

KUndoCommand *cmdImport(const MapPtr &map, const BrushPtr &background, const GroupPtr &root)
{
    if (!map || !background || !root)
        return nullptr;
    return new ImportCommand(map, background, root);
}

KUndoCommand *cmdChangeBackground(const MapPtr &map, const BrushPtr &brush)
{
    // Built on StateTraits, whose merges() is false, so two background changes in a row stay two
    // undo steps. The command reads the old background as it is built.
    struct BrushChange : StateTraits<BrushPtr> {
        static KCommandId id() { return CmdBackgroundType; }
        static QString text() { return KUndoCommand::tr("HDR Background Type"); }
        static BrushPtr get(const Map &m) { return m.background(); }
        static void set(const BrushPtr &b, Map &m) { m.setBackground(b); }
    };
    if (!map || !brush)
        return nullptr;
    return newStateCommand<BrushChange>(map, brush);
}

} // namespace hdri
} // namespace vyr
