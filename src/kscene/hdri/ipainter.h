// What the environment document and its users need of a painter: the
// operations in the order a preparation calls them, the paint options and
// the records in which pins are handed over. Angles are radians.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyrrender/images/vyrkimage.h"
#include "vyrrender/math/vyrmath.h"

struct vyrScene;

namespace vyr {
namespace hdri {

class Brush;

struct PaintOptions {
    uint8_t full = 0;           // a full-quality paint
    uint8_t keepBackground = 0; // a painted background of the same size may be reused
};

struct PinCircle {
    float azimuth = 0;
    float inclination = 0;
    float radius = 0;
    float rotation = 0;
    bool half = false;
    int32_t falloffType = 16;
    float falloff = 0;
};

// Width and height are half extents along the first and second tangent.
struct PinRectangle {
    float azimuth = 0;
    float inclination = 0;
    float width = 0;
    float height = 0;
    float rotation = 0;
    bool half = false;
    float cornerRadius = 0;
    int32_t falloffType = 32;
    float falloff = 0;
};

using EnvironmentImage = KImage<vyrColor>;
using EnvironmentImagePtr = std::shared_ptr<EnvironmentImage>;

// Driven by one thread at a time. Brushes passed in stay owned by the
// document; the painter copies what it needs of them when they are handed
// over, so painting never reads the document.
class IPainter {
public:
    virtual ~IPainter() = default;
    IPainter(const IPainter &) = delete;
    IPainter &operator=(const IPainter &) = delete;

    // Used for progress, messages and image loading; may be null.
    virtual void setScene(vyrScene *scene) = 0;
    // Output size in pixels.
    virtual void setSize(int width, int height) = 0;
    // The size of an image file; false when it cannot be read.
    virtual bool setSizeFromImage(const std::string &fileName) = 0;
    virtual void setOptions(PaintOptions options) = 0;
    // False when the brush cannot be a background.
    virtual bool setBackground(const Brush *brush) = 0;
    // False when the brush cannot be painted on a pin.
    virtual bool addRectangle(const PinRectangle &pin, const Brush *brush) = 0;
    virtual bool addCircle(const PinCircle &pin, const Brush *brush) = 0;
    virtual bool isAvailable() const = 0;
    // A background has been set.
    virtual bool isReady() const = 0;
    // A painted background of the current size is held.
    virtual bool hasBackground() const = 0;
    // Null when not ready or the size is empty.
    virtual EnvironmentImagePtr paint() = 0;
    // Forgets the pins, and the background unless it may be kept.
    virtual void reset() = 0;

protected:
    IPainter() = default;
};

} // namespace hdri
} // namespace vyr
