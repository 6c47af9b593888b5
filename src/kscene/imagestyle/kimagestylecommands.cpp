/*
 * Records image-style edits so that they can be undone and redone. The constructors store the
 * styles and the values involved, and redo and undo hand them to the manager, which does the work.
 * The modify, rename and lock commands are built after the style already holds its new state, so
 * they read that state from the style itself. Create, delete and type change move style objects in
 * and out of the manager's list; the objects stay alive in the manager, so the same pointer can be
 * listed again.
 */
#include "kscene/imagestyle/kimagestylecommands.h"

#include <QtCore/QCoreApplication>

#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/imagestyle/kimagestylemanager.h"

namespace vyrImageStyle {

namespace {
QString translated(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}
} // namespace

// Both states are held as separate records, so later edits of the style do not alter what undo and
// redo apply.
KImageStyleModifiedCommand::KImageStyleModifiedCommand(KImageStyleManager *manager, KImageStyle *style,
                                                       vyr::ImageStyleData oldState)
    : KUndoCommand(ImageStyleModifyId), m_manager(manager), m_style(style), m_old(std::move(oldState)),
      m_new(style->copyStyleData())
{
    setText(translated("KImageStyleModifiedCommand", "Image Style Modify ('%1')").arg(style->name()));
}

bool KImageStyleModifiedCommand::redo()
{
    if (!m_style || !m_manager)
        return false;
    m_manager->applyStyleData(m_style, m_new);
    return true;
}

bool KImageStyleModifiedCommand::undo()
{
    if (!m_style || !m_manager)
        return false;
    m_manager->applyStyleData(m_style, m_old);
    return true;
}

// Folds a later edit of the same style into this command by taking over its end state alone. m_old
// stays as it is: after edits from A to B and from B to C, one undo goes from C straight back to
// A.
bool KImageStyleModifiedCommand::mergeWith(const KUndoCommand *other)
{
    const auto *o = dynamic_cast<const KImageStyleModifiedCommand *>(other);
    if (!o || o == this || o->m_style.data() != m_style.data())
        return false;
    m_new = o->m_new;
    return true;
}

KImageStyleSwitchCommand::KImageStyleSwitchCommand(KImageStyleManager *manager, KImageStyle *target,
                                                   KImageStyle *previous)
    : KUndoCommand(ImageStyleSwitchId), m_manager(manager), m_target(target), m_previous(previous)
{
    setText(translated("KImageStyleSwitchCommand", "Switch to image style '%1'").arg(target ? target->name() : QString()));
}

// setCurrentStyle returns nothing and ignores null or unlisted styles, so success is judged by the
// style that is current afterwards. A null style changes nothing and counts as success only if no
// style is current.
bool KImageStyleSwitchCommand::switchTo(KImageStyle *style)
{
    m_manager->setCurrentStyle(style, false);
    return style ? m_manager->currentStyle() == style : m_manager->currentStyle() == nullptr;
}

bool KImageStyleSwitchCommand::redo()
{
    return switchTo(m_target);
}

bool KImageStyleSwitchCommand::undo()
{
    return switchTo(m_previous);
}

KImageStyleCreateCommand::KImageStyleCreateCommand(KImageStyleManager *manager, KImageStyle *style,
                                                   KImageStyle *current, bool duplicate)
    : KUndoCommand(ImageStyleCreateId), m_manager(manager), m_style(style), m_current(current)
{
    const char *ctx = "KImageStyleCreateCommand";
    if (duplicate)
        setText(translated(ctx, "Create '%1' from '%2'").arg(style->name(), current ? current->name() : QString()));
    else if (style->type() == 0)
        setText(translated(ctx, "Create '%1' (Basic)").arg(style->name()));
    else if (style->type() == 1)
        setText(translated(ctx, "Create '%1' (Filmic)").arg(style->name()));
}

// Right after creation the style is already listed, so restoreStyle returns true at once and only
// the switch has an effect. After an undo the style is unlisted, and row -1 appends it at the end.
bool KImageStyleCreateCommand::redo()
{
    const bool ok = m_manager->restoreStyle(m_style, -1);
    if (ok)
        m_manager->setCurrentStyle(m_style, false);
    return ok;
}

// With no successor given, removeStyle makes a neighbouring row current if this style was the
// current one. It returns false when this is the only style in the list.
bool KImageStyleCreateCommand::undo()
{
    return m_manager->removeStyle(m_style, nullptr);
}

KImageStyleTypeChangeCmd::KImageStyleTypeChangeCmd(KImageStyleManager *manager, KImageStyle *newStyle,
                                                   KImageStyle *oldStyle)
    : KUndoCommand(ImageStyleTypeChangeId), m_manager(manager), m_new(newStyle), m_old(oldStyle)
{
    const int t = newStyle->type();
    const QString typeName = t == 0 ? QStringLiteral("Basic") : t == 1 ? QStringLiteral("Photographic")
                                                                        : QStringLiteral("??");
    setText(translated("KImageStyleTypeChangeCmd", "Changed '%1' Type To %2").arg(oldStyle->name(), typeName));
}

// replaceStyle puts one object in the row of the other, so no row number has to be stored and undo
// is the same call with the two styles swapped.
bool KImageStyleTypeChangeCmd::redo()
{
    if (!m_new || !m_old)
        return false;
    m_manager->replaceStyle(m_new, m_old);
    return true;
}

bool KImageStyleTypeChangeCmd::undo()
{
    if (!m_new || !m_old)
        return false;
    m_manager->replaceStyle(m_old, m_new);
    return true;
}

KImageStyleDeleteCommand::KImageStyleDeleteCommand(KImageStyleManager *manager, KImageStyle *style, int row)
    : KUndoCommand(ImageStyleDeleteId), m_manager(manager), m_style(style), m_row(row)
{
    setText(translated("KImageStyleDeleteCommand", "Delete Image Style '%1'").arg(style->name()));
}

bool KImageStyleDeleteCommand::redo()
{
    // This must be read before removeStyle, which moves the current style to a neighbour. It is
    // read anew on each redo, because another style may be current by then.
    m_wasCurrent = m_style && m_manager->currentStyle() == m_style;
    return m_manager->removeStyle(m_style, nullptr);
}

bool KImageStyleDeleteCommand::undo()
{
    // m_row is the row held before deletion. If row 2 of three styles was deleted, two remain, and
    // restoreStyle with row 2 appends, which is the old place again.
    const bool ok = m_manager->restoreStyle(m_style, m_row);
    if (ok && m_wasCurrent)
        m_manager->setCurrentStyle(m_style, false);
    return ok;
}

KImageStyleRenameCommand::KImageStyleRenameCommand(KImageStyleManager *manager, KImageStyle *style,
                                                   const QString &oldName)
    : KUndoCommand(ImageStyleRenameId), m_manager(manager), m_style(style), m_newName(style->name()),
      m_oldName(oldName)
{
    setText(translated("KImageStyleRenameCommand", "Image Style Rename ('%1' to '%2')").arg(m_oldName, m_newName));
}

bool KImageStyleRenameCommand::redo()
{
    if (!m_style)
        return false;
    m_manager->renameStyle(m_style, m_newName);
    return true;
}

bool KImageStyleRenameCommand::undo()
{
    if (!m_style)
        return false;
    m_manager->renameStyle(m_style, m_oldName);
    return true;
}

// The lock has already been toggled when this is built, so m_locked is the new state. Redo applies
// it and undo applies its opposite.
KImageStyleSetLockCommand::KImageStyleSetLockCommand(KImageStyleManager *manager, KImageStyle *style)
    : KUndoCommand(ImageStyleSetLockId), m_manager(manager), m_style(style), m_locked(style->isLocked())
{
    setText((m_locked ? translated("KImageStyleSetLockCommand", "Lock image style: '%1'")
                      : translated("KImageStyleSetLockCommand", "Unlock image style: '%1'"))
                .arg(style->name()));
}

bool KImageStyleSetLockCommand::redo()
{
    if (!m_style)
        return false;
    m_manager->applyLock(m_style, m_locked);
    return true;
}

bool KImageStyleSetLockCommand::undo()
{
    if (!m_style)
        return false;
    m_manager->applyLock(m_style, !m_locked);
    return true;
}

} // namespace vyrImageStyle
