// A sun-and-sky brush on the canvas: the sun marker, a circle the user drags
// (along the day path, changing the time of day, or freely with a custom sun
// position), and the sun's path over the day, drawn while the marker is
// selected.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsEllipseItem>

#include <vector>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/canvas/elementitem.h"

class QGraphicsPathItem;

namespace vyr {
namespace hdri {

class KSkyCtrl;
class SunSkyItem;

class SunItem : public QGraphicsEllipseItem {
public:
    SunItem(KSkyCtrl *controller, SunSkyItem *parent);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QPointer<KSkyCtrl> m_sky;
    SunSkyItem *m_parent;
};

class SunSkyItem : public ElementItem {
public:
    explicit SunSkyItem(KSkyCtrl *controller);

    void syncFromModel() override;
    void setPathVisible(bool visible);

    SunItem *sunMarker() const { return m_sun; }
    QGraphicsPathItem *dayPath() const { return m_path; }

    // The open polyline through the samples in canvas points, started after
    // the first jump across the azimuth seam; empty for no samples.
    static QPainterPath pathOf(const std::vector<SunSample> &samples);

private:
    QPointer<KSkyCtrl> m_sky;
    QGraphicsPathItem *m_path = nullptr;
    SunItem *m_sun = nullptr;
};

} // namespace hdri
} // namespace vyr
