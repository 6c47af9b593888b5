// The flat record of one image style that the user interface, the engine,
// the undo commands and the scene file exchange: name, type, lock, deletion
// mark, version and a table of typed parameters by index.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "vyrrender/math/vyrmath.h"

namespace vyr {

class ToneCurve;

enum ImageStyleType : int32_t { ImageStyleNone = 0, ImageStyleFilmic = 1, ImageStyleBasic = 2 };

// "filmic", "basic", or empty for another type.
const char *imageStyleTypeName(int32_t type);

enum ImageStyleParameter : int32_t {
    StyleGamma = 0,
    StyleExposure,
    StyleContrast,
    StyleFilmic,
    StyleWhiteBalance,
    StyleVibSatEnabled,
    StyleVibrance,
    StyleSaturation,
    StyleFrontplate,
    StyleFrontplatePath,
    StyleFrontplateOpacity,
    StyleVignette,
    StyleVignetteStrength,
    StyleVignetteColor,
    StyleBloom,
    StyleBloomStrength,
    StyleBloomRadius,
    StyleBloomThreshold,
    StyleChromatic,
    StyleChromaticStrength,
    StyleChromaticBias,
    StyleCurveEnabled,
    StyleCurveShadow,
    StyleCurveMidtone,
    StyleCurveLight,
    StyleCurveWhite,
    StyleCurveHighlight,
    StyleBackgroundColor,
    StyleUseBackgroundColor,
    StyleParameterCount
};

// The stored keys by parameter index.
extern const std::array<const char *, StyleParameterCount> imageStyleParameterNames;

struct ImageStyleValue {
    enum Tag : int32_t { None = 0, Float = 1, Int = 2, Bool = 3, Color = 4, String = 5, Matrix = 6 };

    int32_t tag = None;
    float f = 0.0f;
    int32_t i = 0;
    bool b = false;
    vyrColor color;
    std::optional<std::string> string;
    std::array<double, 16> matrix{};
};

class ImageStyleData {
public:
    static constexpr int32_t kCurrentVersion = 1;

    explicit ImageStyleData(int32_t type = ImageStyleNone) : m_type(type) {}
    ImageStyleData(const ImageStyleData &) = default;
    ImageStyleData &operator=(const ImageStyleData &) = default;
    ImageStyleData(ImageStyleData &&other) noexcept;
    ImageStyleData &operator=(ImageStyleData &&other) noexcept;

    const std::optional<std::string> &name() const { return m_name; }
    // None leaves the name as it is.
    void setName(const std::optional<std::string> &name);
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    bool locked() const { return m_locked; }
    void setLocked(bool on) { m_locked = on; }
    bool deleted() const { return m_deleted; }
    void setDeleted(bool on) { m_deleted = on; }
    int32_t version() const { return m_version; }
    void setVersion(int32_t version) { m_version = version; }

    // A value of tag None for an absent index.
    const ImageStyleValue &value(int32_t index) const;
    bool hasType(int32_t index, int32_t tag) const;
    const std::map<int32_t, ImageStyleValue> &parameters() const { return m_parameters; }
    void setFloat(int32_t index, float v);
    void setInt(int32_t index, int32_t v);
    void setBool(int32_t index, bool v);
    void setColor(int32_t index, const vyrColor &v);
    void setString(int32_t index, const std::optional<std::string> &v);
    void setMatrix(int32_t index, const std::array<double, 16> &v);
    void remove(int32_t index) { m_parameters.erase(index); }
    // Copies those parameters of `other` whose index this record holds.
    void assignExisting(const ImageStyleData &other);

    // Typed reads with a fallback for an absent or other-typed value.
    float floatOr(int32_t index, float fallback) const;
    bool boolOr(int32_t index, bool fallback) const;
    vyrColor colorOr(int32_t index, const vyrColor &fallback) const;

    // Parameters 22 to 26 through the curve's clamping setters, and back.
    void toneCurve(ToneCurve &curve) const;
    void setToneCurve(const ToneCurve &curve);

    // The stored form; false, with nothing written, for type None.
    static bool write(const ImageStyleData &record, bool current, std::ostream &stream);
    // True when the bytes give a record of a type other than None.
    static bool read(const std::string &bytes, ImageStyleData &record, bool &current);

private:
    std::optional<std::string> m_name;
    int32_t m_type = ImageStyleNone;
    bool m_locked = false;
    bool m_deleted = false;
    int32_t m_version = -1;
    std::map<int32_t, ImageStyleValue> m_parameters;
};

} // namespace vyr
