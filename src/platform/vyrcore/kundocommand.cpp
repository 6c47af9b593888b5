/*
 * Gives a command its owned children and the default walk over them. A child arrives either
 * through the parent argument of a constructor or from KUndoStack, which fills macros by
 * appendChild; both end in the same vector, whose order is the order of redo.
 */
#include "vyrcore/kundocommand.h"

#include <QtCore/QCoreApplication>

KUndoCommand::KUndoCommand(KCommandId id, const QString &text, KUndoCommand *parent)
    : m_id(id), m_text(text)
{
    // The parent owns this object from here on, so a command given a parent must come from new and
    // must not be deleted or pushed by its creator.
    if (parent)
        parent->appendChild(std::unique_ptr<KUndoCommand>(this));
}

KUndoCommand::KUndoCommand(KCommandId id, KUndoCommand *parent) : KUndoCommand(id, QString(), parent) {}

KUndoCommand::~KUndoCommand() = default;

bool KUndoCommand::redo()
{
    bool ok = true;
    // The call stands left of &&, so a failed child does not stop the ones after it; the failure
    // only shows in the result.
    for (auto &child : m_children)
        ok = child->redo() && ok;
    return ok;
}

bool KUndoCommand::undo()
{
    bool ok = true;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        ok = (*it)->undo() && ok;
    return ok;
}

bool KUndoCommand::hasRedo() const { return true; }

bool KUndoCommand::mergeWith(const KUndoCommand *) { return false; }

const KUndoCommand *KUndoCommand::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

QString KUndoCommand::tr(const char *text, const char *disambiguation, int n)
{
    return QCoreApplication::translate("KUndoCommand", text, disambiguation, n);
}

void KUndoCommand::appendChild(std::unique_ptr<KUndoCommand> child) { m_children.push_back(std::move(child)); }

KUndoCommand *KUndoCommand::lastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }

std::unique_ptr<KUndoCommand> KUndoCommand::takeLastChild()
{
    if (m_children.empty())
        return nullptr;
    std::unique_ptr<KUndoCommand> last = std::move(m_children.back());
    m_children.pop_back();
    return last;
}
