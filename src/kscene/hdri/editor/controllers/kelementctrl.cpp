/*
 * Wraps one element of the map and turns edits into commands that run through a single push. The
 * map controller's elementChanged reaches each controller, which keeps the signals about its own
 * element, re-reads the name and then reports changed(). While push runs a command, a busy flag
 * suppresses the re-reading, so a setter updates the cached name itself. Tree questions are
 * answered from the model, and neighbouring controllers are looked up through the map controller,
 * not stored here.
 */
#include "kscene/hdri/editor/controllers/kelementctrl.h"

#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/elementcommands.h"
#include "kscene/hdri/editor/commands/statecommand.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/editor/editorresources.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/map.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "vyrcore/kimagecache.h"

namespace vyr {
namespace hdri {

namespace {

// GUI thread only, as every controller.
qint64 nextSerial()
{
    static qint64 counter = 0;
    // Incremented before it is returned, so the first serial is 1 and 0 is never given out.
    return ++counter;
}

// Relies on the brush kinds lying side by side, with KindColor first and KindCopy last; a new
// brush kind has to go between them.
bool isBrushKind(int kind) { return kind >= KindColor && kind <= KindCopy; }

// Zero vectors stay zero.
vyrVector unit(const double v[3])
{
    const vyrVector out(v[0], v[1], v[2]);
    const double length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    // (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A NaN fails the first test and an infinite
    // length the second, so both also end as the zero vector.
    return length > 0 && std::isfinite(length) ? out * (1.0 / length) : vyrVector(0, 0, 0);
}

} // namespace

KElementCtrl::KElementCtrl(ElementPtr element, KMapCtrl *parent)
    : QObject(parent), m_mapCtrl(parent), m_element(std::move(element)), m_serial(nextSerial())
{
    // Brushes have no name of their own, so the kind decides; groups and pins show the stored
    // name.
    if (m_element && isBrushKind(m_element->kind()))
        m_name = tr("Background");
    else if (const DrawElementPtr draw = asDrawElement(m_element))
        m_name = QString::fromStdString(draw->name());
    // The signal is shared by all controllers of the map; onElementChanged picks out its own
    // element.
    if (parent)
        connect(parent, &KMapCtrl::elementChanged, this, &KElementCtrl::onElementChanged);
}

KElementCtrl::~KElementCtrl() = default;

QGraphicsItem *KElementCtrl::createItem() { return nullptr; }
QWidget *KElementCtrl::createPropertiesWidget() { return nullptr; }

QIcon KElementCtrl::icon() const
{
    return isGroup() ? editorIcon(":/ui/hdrieditor/pin_group_icon.png") : QIcon();
}

bool KElementCtrl::supportsHighlight() const { return false; }
void KElementCtrl::setHighlight(KImageClickData &) {}

void KElementCtrl::syncFromModel()
{
    // A brush is no draw element and keeps the name given at construction.
    if (const DrawElementPtr draw = asDrawElement(m_element))
        m_name = QString::fromStdString(draw->name());
}

bool KElementCtrl::isEnabled() const { return m_element && m_element->isEnabled(); }
bool KElementCtrl::isLocked() const { return m_element && m_element->isLockedRecursive(); }
bool KElementCtrl::isGroup() const { return m_element && m_element->kind() == 0; }

bool KElementCtrl::isBackground() const
{
    // The kind must be tested before the cast, which checks nothing itself.
    return m_element && isBrushKind(m_element->kind()) && static_cast<const Brush &>(*m_element).isBackground();
}

// Climbs from group to group through their controllers and stops at the first disabled one. A
// group without a controller ends the climb and counts as visible.
bool KElementCtrl::isVisible() const
{
    if (!isEnabled())
        return false;
    const GroupPtr group = parentGroup();
    if (!group || !m_mapCtrl)
        return true;
    const KElementCtrl *above = m_mapCtrl->controller(group);
    return !above || above->isVisible();
}

GroupPtr KElementCtrl::parentGroup() const
{
    const DrawElementPtr draw = asDrawElement(m_element);
    return draw ? draw->parent() : nullptr;
}

int KElementCtrl::indexInParent() const
{
    const DrawElementPtr draw = asDrawElement(m_element);
    return draw ? draw->indexInParent() : -1;
}

int KElementCtrl::row() const
{
    const GroupPtr group = parentGroup();
    if (!group)
        return -1;
    // Reverses the order: of four children, index 0 is row 3 and index 3 is row 0.
    return group->childCount() - group->indexOf(static_cast<const DrawElement *>(m_element.get())) - 1;
}

int KElementCtrl::childCount() const
{
    return isGroup() ? static_cast<const Group &>(*m_element).childCount() : 0;
}

KElementCtrl *KElementCtrl::childController(int row) const
{
    if (!isGroup() || !m_mapCtrl)
        return nullptr;
    const Group &group = static_cast<const Group &>(*m_element);
    // The same reversal as in row(), which undoes itself: row 0 of four is child 3. Both must
    // change together.
    const DrawElementPtr child = group.child(group.childCount() - row - 1);
    return child ? m_mapCtrl->controller(child) : nullptr;
}

KElementCtrl *KElementCtrl::controllerOf(const ConstElementPtr &element) const
{
    return m_mapCtrl ? m_mapCtrl->controller(element) : nullptr;
}

KImageInfo KElementCtrl::imageInfo(const QString &path) const
{
    KImageCache *cache = m_mapCtrl ? m_mapCtrl->imageCache() : nullptr;
    return cache ? cache->loadInfo(path) : KImageInfo();
}

bool KElementCtrl::setName(const QString &name)
{
    struct Name : StateTraits<QString> {
        static KCommandId id() { return CmdElementName; }
        static QString text() { return KUndoCommand::tr("Pin Name"); }
        static QString get(const DrawElement &e) { return QString::fromStdString(e.name()); }
        static void set(const QString &v, DrawElement &e) { e.setName(v.toUtf8().toStdString()); }
    };
    const DrawElementPtr draw = asDrawElement(m_element);
    // Compares with the name shown, not with the one stored in the element.
    if (!draw || isLocked() || name == m_name)
        return false;
    push(newStateCommand<Name>(draw, name));
    // Our own change was not read back while the push ran.
    m_name = name;
    return true;
}

bool KElementCtrl::setEnabled(bool on)
{
    struct Enabled : StateTraits<bool> {
        static KCommandId id() { return CmdElementEnabled; }
        static QString text() { return KUndoCommand::tr("Pin Enabled"); }
        static bool get(const Element &e) { return e.isEnabled(); }
        static void set(const bool &v, Element &e) { e.setEnabled(v); }
    };
    // isLocked() looks at the groups above too, while the flag compared is the element's own.
    if (!m_element || isLocked() || on == m_element->isEnabled())
        return false;
    push(newStateCommand<Enabled>(m_element, on));
    return true;
}

void KElementCtrl::setLocked(bool on)
{
    struct Locked : StateTraits<bool> {
        static KCommandId id() { return CmdElementLocked; }
        static QString text() { return KUndoCommand::tr("Pin Locked"); }
        static bool get(const Element &e) { return e.isLocked(); }
        static void set(const bool &v, Element &e) { e.setLocked(v); }
    };
    if (!m_element || on == m_element->isLocked())
        return;
    push(newStateCommand<Locked>(m_element, on));
}

// Takes ownership of the command. With a stack the command is handed over; without one it is run
// once and deleted, so the edit takes effect but cannot be undone.
void KElementCtrl::push(KUndoCommand *command)
{
    if (!command)
        return;
    // Tells onElementChanged that a change arriving now is our own.
    m_busy = true;
    // The stack is held by a QPointer, which turns null when the stack is destroyed; later edits
    // then take the direct path.
    if (m_undoStack) {
        m_undoStack->push(command);
    } else {
        command->redo();
        delete command;
    }
    m_busy = false;
}

void KElementCtrl::fillContextMenu(QMenu *menu)
{
    if (!menu)
        return;
    // The state is read once, when the menu is filled, and captured by value: the action does what
    // its label said even if the lock changes meanwhile.
    const bool locked = isLocked();
    QAction *lock = menu->addAction(locked ? tr("Unlock") : tr("Lock"));
    connect(lock, &QAction::triggered, this, [this, locked] { setLocked(!locked); });
    const DrawElementPtr draw = asDrawElement(m_element);
    if (!draw)
        return;
    // The handlers for duplicating and deleting capture this pointer and a shared reference to the
    // element, so they read no member of the controller, and the element stays alive as long as
    // the connection.
    KMapCtrl *map = m_mapCtrl;
    QAction *duplicate = menu->addAction(tr("Duplicate"));
    connect(duplicate, &QAction::triggered, this, [map, draw] {
        if (map)
            map->duplicate(draw);
    });
    QAction *remove = menu->addAction(tr("Delete"));
    remove->setEnabled(!locked);
    connect(remove, &QAction::triggered, this, [map, draw] {
        if (map)
            map->removeElement(draw);
    });
    const bool visible = isVisible();
    QAction *show = menu->addAction(visible ? tr("Hide") : tr("Show"));
    show->setEnabled(!locked);
    connect(show, &QAction::triggered, this, [this, visible] { setEnabled(!visible); });
}

QPointF KElementCtrl::highlightDirection(const KImageClickData &click) const
{
    // The click's vectors come from the view: made unit here, so that the
    // mirror and the arc sine stay within their ranges.
    const vyrVector n = unit(click.normal), d = unit(click.direction);
    // Mirrors by r = d - 2(n·d)n. Looking along (0, 0, -1) at a surface facing (0, 0, 1) gives k =
    // -2 and r = (0, 0, 1), straight back. A zero normal gives k = 0 and leaves the ray as it was.
    const double k = 2 * (n.x * d.x + n.y * d.y + n.z * d.z);
    const vyrVector r(d.x - k * n.x, d.y - k * n.y, d.z - k * n.z);
    // Stays the identity when there is no map or environment.
    vyrMatrix toMap(1.0);
    if (m_mapCtrl && m_mapCtrl->map())
        if (const EnvironmentPtr env = m_mapCtrl->map()->environment()) {
            toMap = env->rotationMatrix();
            // The environment's rotation is undone, so that the point falls on the unrotated map.
            toMap.invert();
        }
    const vyrVector v = toMap.transform_dir(r);
    constexpr double kDegrees = 57.29577951308232;
    // Both angles are negated for the canvas: (0, 0, 1) gives the point (0, 0) and (0, 1, 0),
    // straight up, gives y = -90. Rounding may push v.y slightly past 1, where the arc sine would
    // be NaN; the clamp prevents that.
    return QPointF(-std::atan2(v.x, v.z) * kDegrees, -std::asin(std::clamp(v.y, -1.0, 1.0)) * kDegrees);
}

void KElementCtrl::onElementChanged(const ConstElementPtr &element)
{
    // Compared by address: the signal may concern any element of the map.
    if (element.get() != m_element.get())
        return;
    if (!m_busy)
        syncFromModel();
    // Sent for our own edits as well, since views must refresh whoever made the change.
    emit changed();
}

} // namespace hdri
} // namespace vyr
