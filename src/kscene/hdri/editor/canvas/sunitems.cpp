/*
 * Shows the sun as a yellow circle over a red line for its day path, and lets the user drag the
 * circle. The circle's itemChange passes the wanted place to the controller and returns the place
 * moveSunTo gives back. Selecting the circle shows the line by way of the parent item. In the
 * other direction, syncFromModel moves the circle and rebuilds the line from the controller's
 * samples.
 */
#include "kscene/hdri/editor/canvas/sunitems.h"

#include <QtGui/QPen>
#include <QtWidgets/QGraphicsPathItem>

#include "kscene/hdri/editor/controllers/kskyctrl.h"

namespace vyr {
namespace hdri {

namespace {

// Scene y grows downwards, so the inclination changes sign: azimuth 40 and inclination 30 give the
// point (40, -30).
QPointF canvasPoint(const SunSample &s) { return QPointF(double(s.azimuth), -double(s.inclination)); }

} // namespace

SunItem::SunItem(KSkyCtrl *controller, SunSkyItem *parent)
    : QGraphicsEllipseItem(-5, -5, 10, 10, parent), m_sky(controller), m_parent(parent)
{
    setBrush(Qt::NoBrush);
    setPen(QPen(QColor(Qt::yellow)));
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
}

QVariant SunItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        if (!m_sky)
            return value;
        const QPointF wanted = value.toPointF();
        // The refresh's own move lies on the sun already.
        if ((wanted - m_sky->sunPosition()).manhattanLength() < 1.0)
            return value;
        const QPointF placed = m_sky->moveSunTo(wanted);
        return m_sky ? placed : value;
    }
    if (change == ItemSelectedHasChanged) {
        if (m_parent)
            m_parent->setPathVisible(value.toBool());
        return value;
    }
    return QGraphicsEllipseItem::itemChange(change, value);
}

SunSkyItem::SunSkyItem(KSkyCtrl *controller) : ElementItem(controller), m_sky(controller)
{
    m_sun = new SunItem(controller, this);
    m_path = new QGraphicsPathItem(this);
    m_path->setPen(QPen(QColor(Qt::red)));
    m_path->setBrush(Qt::NoBrush);
    m_path->hide();
    // Comes last because the refresh uses both child items.
    syncFromModel();
}

void SunSkyItem::setPathVisible(bool visible) { m_path->setVisible(visible); }

QPainterPath SunSkyItem::pathOf(const std::vector<SunSample> &samples)
{
    QPainterPath path;
    const size_t n = samples.size();
    if (n == 0)
        return path;
    // Starting after the jump keeps a line from being drawn across the whole canvas. With azimuths
    // 10, 90, 170, -170, -90, -10 at one inclination, the step from 170 to -170 measures 340, so
    // start is 3 and the line runs -170, -90, -10, 10, 90, 170. Without a jump the samples keep
    // their order.
    size_t start = 0;
    for (size_t i = 1; i < n; ++i) {
        if ((canvasPoint(samples[i]) - canvasPoint(samples[i - 1])).manhattanLength() > 90.0) {
            start = i;
            break;
        }
    }
    path.moveTo(canvasPoint(samples[start]));
    for (size_t k = 1; k < n; ++k)
        path.lineTo(canvasPoint(samples[(start + k) % n]));
    return path;
}

void SunSkyItem::syncFromModel()
{
    if (!m_sky)
        return;
    ElementItem::syncFromModel();
    const QPointF sun = m_sky->sunPosition();
    // A marker within one canvas unit stays put: offsets of 0.4 and 0.3 add up to 0.7, so it is
    // not moved.
    if ((sun - m_sun->pos()).manhattanLength() > 1.0)
        m_sun->setPos(sun);
    if (!m_sky)
        return;
    m_path->setPath(pathOf(m_sky->sunPath()));
}

} // namespace hdri
} // namespace vyr
