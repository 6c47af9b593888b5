// The element controller of a sun-and-sky brush: every edit of the sky's
// parameters as an undo command, and a cached 64-sample path of the sun over
// the brush's day, which turns a point on the canvas (or a click in the
// real-time view) into a time of day. The solar position itself comes from
// the render engine's sky model, through the brush.
#pragma once

#include <QtCore/QDate>
#include <QtCore/QPointF>

#include <vector>

#include "kscene/hdri/editor/controllers/kbrushctrl.h"

class KColor;

namespace vyr {
namespace hdri {

class KSkyCtrl : public KBrushCtrl {
    Q_OBJECT
public:
    static constexpr int kPathSamples = 64;

    KSkyCtrl(std::shared_ptr<BrushSky> brush, KMapCtrl *parent);

    QGraphicsItem *createItem() override;
    QWidget *createPropertiesWidget() override;
    bool supportsHighlight() const override { return true; }
    void setHighlight(KImageClickData &click) override;
    void syncFromModel() override;

    const std::shared_ptr<BrushSky> &brush() const { return m_brush; }
    QDate date() const;
    // (azimuth, minus inclination) in degrees.
    QPointF sunPosition() const;
    const std::vector<SunSample> &sunPath();

    void setCustomSunPosition(bool custom);
    void setDate(const QDate &date);
    // Wrapped into [0, 24) first.
    void setTime(float hours);
    // A mergeable location takes in the next location edit: typed
    // coordinates are one step, a chosen city is not followed into it.
    void setLocation(float latitude, float longitude, bool mergeable);
    // Only with a custom sun position.
    void setSunPosition(float azimuth, float inclination);
    void setSunAzimuth(float azimuth);
    void setSunInclination(float inclination);
    void setTurbidity(float turbidity);
    void setSunSize(float size);
    void setGroundColor(const KColor &color);

    // Moves the sun towards a canvas point: without a custom sun position
    // along its day path to the nearest time of day, with one to the point
    // itself; answers where the sun is then.
    QPointF moveSunTo(const QPointF &point);

private:
    void setDateTime(const Date &date, float hours);
    void refreshPath();

    std::shared_ptr<BrushSky> m_brush;
    bool m_pathStale = true;
    std::vector<SunSample> m_path;
};

} // namespace hdri
} // namespace vyr
