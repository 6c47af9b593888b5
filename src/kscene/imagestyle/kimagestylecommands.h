// The undo commands of image-style edits. They change nothing themselves:
// redo and undo call the manager, which keeps the list, the model, the
// current style and the style store in step. A command whose style object
// is gone (after the manager's clear) does nothing and reports false.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include "kscene/imagestyle/imagestyledata.h"
#include "vyrcore/kundocommand.h"

namespace vyrImageStyle {

class KImageStyle;
class KImageStyleManager;

enum KImageStyleCommandId : KCommandId {
    ImageStyleModifyId = 142,
    ImageStyleSwitchId = 143,
    ImageStyleCreateId = 144,
    ImageStyleTypeChangeId = 144,
    ImageStyleDeleteId = 145,
    ImageStyleRenameId = 146,
    ImageStyleSetLockId = 147,
};

class KImageStyleModifiedCommand : public KUndoCommand {
public:
    // Takes the record before the edit; the style's record is the new state.
    KImageStyleModifiedCommand(KImageStyleManager *manager, KImageStyle *style, vyr::ImageStyleData oldState);
    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return !m_style.isNull(); }
    bool mergeWith(const KUndoCommand *other) override;

private:
    QPointer<KImageStyleManager> m_manager;
    QPointer<KImageStyle> m_style;
    vyr::ImageStyleData m_old;
    vyr::ImageStyleData m_new;
};

class KImageStyleSwitchCommand : public KUndoCommand {
public:
    KImageStyleSwitchCommand(KImageStyleManager *manager, KImageStyle *target, KImageStyle *previous);
    bool undo() override;
    bool redo() override;

private:
    bool switchTo(KImageStyle *style);
    KImageStyleManager *m_manager;
    QPointer<KImageStyle> m_target;
    QPointer<KImageStyle> m_previous;
};

class KImageStyleCreateCommand : public KUndoCommand {
public:
    KImageStyleCreateCommand(KImageStyleManager *manager, KImageStyle *style, KImageStyle *current,
                             bool duplicate);
    bool undo() override;
    bool redo() override;

private:
    KImageStyleManager *m_manager;
    QPointer<KImageStyle> m_style;
    QPointer<KImageStyle> m_current;
};

class KImageStyleTypeChangeCmd : public KUndoCommand {
public:
    KImageStyleTypeChangeCmd(KImageStyleManager *manager, KImageStyle *newStyle, KImageStyle *oldStyle);
    bool undo() override;
    bool redo() override;

private:
    KImageStyleManager *m_manager;
    QPointer<KImageStyle> m_new;
    QPointer<KImageStyle> m_old;
};

class KImageStyleDeleteCommand : public KUndoCommand {
public:
    KImageStyleDeleteCommand(KImageStyleManager *manager, KImageStyle *style, int row);
    bool undo() override;
    bool redo() override;

private:
    KImageStyleManager *m_manager;
    QPointer<KImageStyle> m_style;
    int m_row;
    bool m_wasCurrent = false;
};

class KImageStyleRenameCommand : public KUndoCommand {
public:
    KImageStyleRenameCommand(KImageStyleManager *manager, KImageStyle *style, const QString &oldName);
    bool undo() override;
    bool redo() override;

private:
    KImageStyleManager *m_manager;
    QPointer<KImageStyle> m_style;
    QString m_newName;
    QString m_oldName;
};

class KImageStyleSetLockCommand : public KUndoCommand {
public:
    KImageStyleSetLockCommand(KImageStyleManager *manager, KImageStyle *style);
    bool undo() override;
    bool redo() override;

private:
    KImageStyleManager *m_manager;
    QPointer<KImageStyle> m_style;
    bool m_locked;
};

} // namespace vyrImageStyle
