// The editor-side controller of one element of an environment map (a
// group, a pin or a brush), and the controller of groups itself. Every edit
// of its element is an undo command pushed on the document's undo stack;
// it keeps the name the element tree shows, answers the tree's row
// questions (a group's children are listed last first), fills the element's
// context menu and offers per-kind hooks. Made by the map controller, which
// is its parent object and files it under its serial.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QIcon>

#include <memory>

#include "kscene/hdri/hdrifwd.h"
#include "vyrcore/kundostack.h"

class KImageInfo;
class KUndoCommand;
class QGraphicsItem;
class QMenu;
class QWidget;
struct KImageClickData;

namespace vyr {
namespace hdri {

class KMapCtrl;

class KElementCtrl : public QObject {
    Q_OBJECT
public:
    KElementCtrl(ElementPtr element, KMapCtrl *parent);
    ~KElementCtrl() override;

    // The element's canvas item, owned by the scene that adds it; null here.
    virtual QGraphicsItem *createItem();
    // The element's side panel, owned by whoever shows it; null here.
    virtual QWidget *createPropertiesWidget();
    virtual QIcon icon() const;
    // Whether a click in the real-time view can place the element.
    virtual bool supportsHighlight() const;
    virtual void setHighlight(KImageClickData &click);
    // Re-reads what the controller derives from the element.
    virtual void syncFromModel();

    ConstElementPtr element() const { return m_element; }
    const ElementPtr &mutableElement() const { return m_element; }
    KMapCtrl *mapCtrl() const { return m_mapCtrl; }
    QString name() const { return m_name; }
    // Process-wide, from 1, never reused.
    qint64 serial() const { return m_serial; }
    void setUndoStack(KUndoStack *stack) { m_undoStack = stack; }
    KUndoStack *undoStack() const { return m_undoStack; }

    bool isEnabled() const;
    // Its own lock, the map's, or for groups and pins a group's above it.
    bool isLocked() const;
    bool isGroup() const;
    bool isBackground() const;
    // Enabled, and so is every group above it.
    bool isVisible() const;
    GroupPtr parentGroup() const;
    int indexInParent() const;

    // The row in the element tree: -1 for brushes and elements without a
    // group.
    int row() const;
    int childCount() const;
    KElementCtrl *childController(int row) const;
    KElementCtrl *controllerOf(const ConstElementPtr &element) const;
    KImageInfo imageInfo(const QString &path) const;

    // False when refused: a lock, a brush, or the name shown already.
    bool setName(const QString &name);
    // False when refused: a lock or the element's own flag already so.
    bool setEnabled(bool on);
    // No lock check: locking and unlocking stay possible.
    void setLocked(bool on);

    // How every element controller carries out its commands.
    void push(KUndoCommand *command);
    void fillContextMenu(QMenu *menu);
    // The canvas point (azimuth, minus inclination, degrees) of the
    // direction the viewing ray takes when mirrored at the clicked surface.
    QPointF highlightDirection(const KImageClickData &click) const;

signals:
    void changed();

private:
    void onElementChanged(const vyr::hdri::ConstElementPtr &element);

    QPointer<KUndoStack> m_undoStack;
    KMapCtrl *m_mapCtrl;
    ElementPtr m_element;
    bool m_busy = false;
    QString m_name;
    qint64 m_serial;
};

} // namespace hdri
} // namespace vyr
