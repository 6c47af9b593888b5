// What fills an area of the environment map: the whole image as the map's
// background, or one pin's shape. Five kinds: a plain colour, an image file,
// a gradient, a physical sun and sky, and a copy of another region.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kscene/hdri/colormodifier.h"
#include "kscene/hdri/element.h"

struct vyrScene;
class vyrSky;

namespace vyr {
namespace hdri {

enum class BlendMode : int32_t { Add = 0, Multiply = 1, Alpha = 2, Screen = 3 };
std::ostream &operator<<(std::ostream &s, BlendMode mode);

enum BrushKind : int { KindColor = 2, KindGradient = 3, KindSky = 4, KindImage = 5, KindCopy = 6 };

// Sizes beyond these are clamped: an image of this size already needs 6 GiB.
constexpr int32_t kMaxMapWidth = 32768;
constexpr int32_t kMaxMapHeight = 16384;

class Brush : public Element {
public:
    virtual BrushPtr clone() const = 0;
    virtual std::pair<int32_t, int32_t> size() const { return {m_width, m_height}; }
    // Clamped to [0, 32768] x [0, 16384]; always true.
    virtual bool setSize(int32_t width, int32_t height);

    bool equals(const Element &other) const override;

    BlendMode blendMode() const { return m_blendMode; }
    float blur() const { return m_blur; }
    float tiltAzimuth() const { return m_tiltAzimuth; }
    float tiltInclination() const { return m_tiltInclination; }
    const ColorModifier &colorModifier() const { return m_colorModifier; }
    bool isBackground() const { return m_isBackground; }
    float gain() const { return m_colorModifier.gain; }

    void setBlendMode(BlendMode mode);
    void setBlur(float blur);
    void setTilt(float azimuth, float inclination);
    void setColorModifier(const ColorModifier &modifier);
    void setGain(float gain);
    void setIsBackground(bool background);
    // All base fields, without reporting.
    void copyFrom(const Brush &other);

protected:
    Brush() = default;

private:
    int32_t m_width = 4000;
    int32_t m_height = 2000;
    BlendMode m_blendMode = BlendMode::Add;
    bool m_isBackground = false;
    ColorModifier m_colorModifier;
    float m_blur = 0;
    float m_tiltAzimuth = 0;
    float m_tiltInclination = 0;
};

class BrushColor : public Brush {
public:
    static std::shared_ptr<BrushColor> create(float r, float g, float b);
    static std::shared_ptr<BrushColor> createBlack() { return create(0, 0, 0); }

    int kind() const override { return KindColor; }
    bool equals(const Element &other) const override;
    BrushPtr clone() const override;

    vyrColor color() const { return m_color; }
    // Reports also when equal.
    void setColor(const vyrColor &color);

private:
    BrushColor() = default;
    vyrColor m_color;
};

class BrushImage : public Brush {
public:
    static std::shared_ptr<BrushImage> create(const std::string &fileName);

    int kind() const override { return KindImage; }
    bool equals(const Element &other) const override;
    BrushPtr clone() const override;

    const std::string &filename() const { return m_filename; }
    // Reports only when asked; always true.
    bool setFilename(const std::string &fileName, bool report);

private:
    BrushImage() = default;
    std::string m_filename;
};

struct ColorStop {
    float x = 0, in = 1, out = 1;
    float r = 0, g = 0, b = 0;
    float gain = 1;
};

struct AlphaStop {
    float x = 0, in = 1, out = 1;
    float alpha = 1;
};

class BrushGradient : public Brush {
public:
    static std::shared_ptr<BrushGradient> create();

    int kind() const override { return KindGradient; }
    bool equals(const Element &other) const override;
    BrushPtr clone() const override;

    const std::vector<ColorStop> &colorStops() const { return m_colorStops; }
    const std::vector<AlphaStop> &alphaStops() const { return m_alphaStops; }
    float angle() const { return m_angle; }

    void setAngle(float degrees);
    void setColorStops(const std::vector<ColorStop> &stops);
    void setAlphaStops(const std::vector<AlphaStop> &stops);
    void setStops(const std::vector<ColorStop> &colors, const std::vector<AlphaStop> &alphas);

    vyrColor colorAt(float x) const { return colorAt(m_colorStops, x); }
    float alphaAt(float x) const { return alphaAt(m_alphaStops, x); }
    // The same evaluation over stops held elsewhere (the painter's copies).
    static vyrColor colorAt(const std::vector<ColorStop> &stops, float x);
    static float alphaAt(const std::vector<AlphaStop> &stops, float x);

private:
    BrushGradient() = default;
    std::vector<ColorStop> m_colorStops;
    std::vector<AlphaStop> m_alphaStops;
    float m_angle = 0;
};

struct Date {
    int32_t year = 2016, month = 3, day = 14;
    bool operator==(const Date &o) const { return year == o.year && month == o.month && day == o.day; }
};

struct SunSample {
    float hour = 0, inclination = 0, azimuth = 0;
};

class BrushSky : public Brush {
public:
    static std::shared_ptr<BrushSky> create();

    int kind() const override { return KindSky; }
    bool equals(const Element &other) const override;
    BrushPtr clone() const override;
    // Connects to the engine sky of the map's owner once.
    void mapChanged() override;

    Date date() const { return m_date; }
    float time() const { return m_time; }
    float turbidity() const { return m_turbidity; }
    float latitude() const { return m_latitude; }
    float longitude() const { return m_longitude; }
    float skyConstant() const { return m_skyConstant; }
    float sunSizeMultiplier() const { return m_sunSizeMultiplier; }
    bool hasCustomSunPosition() const { return m_customSunPosition; }
    float sunAzimuth() const { return m_sunAzimuth; }
    float sunInclination() const { return m_sunInclination; }
    vyrColor groundColor() const { return m_groundColor; }
    vyrScene *scene() const { return m_scene; }
    // Pushes the settings first; null without an engine sky.
    vyrSky *engineSky() const;
    // A private sky with this brush's settings and sun, for painting; false
    // without an engine sky.
    bool snapshot(vyrSky &out) const;

    void setDate(const Date &date);
    void setTime(float hours);
    void setLocation(float latitude, float longitude);
    void setTurbidity(float turbidity);
    void setSunSizeMultiplier(float multiplier);
    void setSunAzimuth(float degrees);
    void setSunInclination(float degrees);
    void setGroundColor(const vyrColor &color);
    void setCustomSunPosition(bool custom);

    // count positions over the day, at 24 / count hour steps.
    std::vector<SunSample> sunPath(int count) const;
    void updateSun();
    // (inclination, azimuth) in degrees at that hour of the set day.
    std::pair<float, float> sunPositionAt(float hour) const;
    void pushToEngine() const;

private:
    BrushSky() = default;
    // Writes the settings into a sky; the caller holds the sky mutex.
    void writeSettings(vyrSky &sky) const;
    std::pair<float, float> readSun(const vyrSky &sky) const;

    Date m_date;
    float m_time = 15.9f;
    float m_turbidity = 2;
    float m_latitude = 33;
    float m_longitude = -117.27f;
    float m_skyConstant = 0.05f;
    float m_sunSizeMultiplier = 1;
    bool m_customSunPosition = false;
    float m_sunAzimuth = -20.6f;
    float m_sunInclination = 24.49f;
    vyrColor m_groundColor;
    vyrSky *m_sky = nullptr;
    vyrScene *m_scene = nullptr;
};

class BrushCopy : public Brush {
public:
    // Source 0, 0, blend mode Alpha.
    static std::shared_ptr<BrushCopy> create();
    // That source, blend mode Add.
    static std::shared_ptr<BrushCopy> createAt(float azimuth, float inclination);

    int kind() const override { return KindCopy; }
    bool equals(const Element &other) const override;
    BrushPtr clone() const override;

    float sourceAzimuth() const { return m_sourceAzimuth; }
    float sourceInclination() const { return m_sourceInclination; }
    std::pair<float, float> sourceRadians() const;
    // Reports also when equal.
    void setSource(float azimuth, float inclination);

private:
    BrushCopy() = default;
    float m_sourceAzimuth = 0;
    float m_sourceInclination = 0;
};

} // namespace hdri
} // namespace vyr
