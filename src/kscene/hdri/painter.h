// The environment painter: turns a map, described into it through the
// IPainter operations, into a float RGB lat-long image. The background is
// painted first (image and sky backgrounds into an image of their own, then
// blurred and tilted); then every row is painted in parallel: the background
// row, then every pin whose row band holds the row, in queuing order, each
// blended over what lies below.
//
// Everything the paint needs is copied from the document when the brushes
// are handed over, so `paint` never reads the document and may run while the
// document is edited.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kscene/hdri/ipainter.h"
#include "vyrrender/images/vyrfloatbuffer.h"

struct vyrImage_data;

namespace vyr {
namespace hdri {

class BackgroundPainter;
class PinBrushPainter;
class PinMask;

struct PinEntry {
    std::unique_ptr<PinMask> mask;
    std::unique_ptr<PinBrushPainter> brush;
    int32_t firstRow = 0;
    int32_t lastRow = -1;

    PinEntry();
    PinEntry(PinEntry &&) noexcept;
    PinEntry &operator=(PinEntry &&) noexcept;
    ~PinEntry();
};

class Painter : public IPainter {
public:
    Painter();
    ~Painter() override;

    void setScene(vyrScene *scene) override { m_scene = scene; }
    void setSize(int width, int height) override;
    bool setSizeFromImage(const std::string &fileName) override;
    void setOptions(PaintOptions options) override;
    bool setBackground(const Brush *brush) override;
    bool addRectangle(const PinRectangle &pin, const Brush *brush) override;
    bool addCircle(const PinCircle &pin, const Brush *brush) override;
    bool isAvailable() const override { return true; }
    bool isReady() const override { return m_background != nullptr; }
    bool hasBackground() const override { return m_backgroundPainted; }
    EnvironmentImagePtr paint() override;
    // The same paint as top-first RGB floats in `rgb` (width x height x 3),
    // without an image in between; false when paint() gives none.
    bool paintRgb(vyrFloat_buffer &rgb);
    void reset() override;

    // Row steps a paint will take.
    int64_t workEstimate() const;

    vyrScene *scene() const { return m_scene; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool isFull() const { return m_full; }
    bool hasCopyBrushes() const { return m_hasCopyBrushes; }
    float blur() const { return m_blur; }
    float tiltAzimuth() const { return m_tiltAzimuth; }
    float tiltInclination() const { return m_tiltInclination; }
    // The anti-aliasing footprint angle of one pixel.
    float footprintAngle() const;
    size_t pinCount() const { return m_pins.size(); }

    // Null (with a critical message) when the file cannot be read.
    std::unique_ptr<vyrImage_data> loadImage(const std::string &fileName) const;
    void setProgressText(const char *text) const;
    void addProgress(double amount) const;

    // Off paints every pin on every row and block; the result is the same.
    void setCulling(bool on) { m_culling = on; }
    bool culling() const { return m_culling; }

private:
    bool addPin(std::unique_ptr<PinMask> mask, const Brush *brush, bool rectangle);
    // Into width x height RGB float triples, top row first.
    void paintRows(float *rgb);
    void paintPins(float *rgb);

    vyrScene *m_scene = nullptr;
    std::unique_ptr<BackgroundPainter> m_background;
    std::vector<PinEntry> m_pins;
    bool m_full = false;
    bool m_hasCopyBrushes = false;
    float m_footprintPixels = 1.5f;
    int32_t m_width = 0;
    int32_t m_height = 0;
    float m_blur = 0;
    float m_tiltAzimuth = 0;
    float m_tiltInclination = 0;
    bool m_keepBackground = false;
    bool m_backgroundPainted = false;
    bool m_culling = true;
};

} // namespace hdri
} // namespace vyr
