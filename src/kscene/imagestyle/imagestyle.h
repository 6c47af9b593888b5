// The engine-side image styles: typed objects built from a style record
// that append their image operations to a caller's graph.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kscene/fuse/fusegraph.h"
#include "kscene/imagestyle/imagestyledata.h"
#include "kscene/imagestyle/tonecurve.h"

namespace vyr {

// What a caller asks of a style's graph, and what the style reports back.
struct StyleGraphContext {
    fuse::Graph *graph = nullptr;
    fuse::Op *input = nullptr;
    int32_t styleId = -1;
    // Bloom, chromatic aberration and vignette.
    bool effects = false;
    // Background colour and frontplate.
    bool composite = false;
    // End with the display gamma.
    bool gamma = false;

    fuse::Curves *curvesOp = nullptr;
    fuse::Op *output = nullptr;
    float displayGamma = 1.0f;
};

// The effect block both style types carry.
struct StyleEffects {
    bool bloom = false;
    float bloomStrength = 0.0f;
    float bloomRadius = 5.0f;
    float bloomThreshold = 0.0f;
    bool chromatic = false;
    float chromaticStrength = 0.0f;
    vyrColor chromaticBias{1.0f, 0.55f, 0.25f};
    bool vignette = false;
    float vignetteStrength = 0.0f;
    vyrColor vignetteColor{0.0f, 0.0f, 0.0f};

    // Parameters 11 to 20; a missing or other-typed one keeps the field.
    void read(const ImageStyleData &record);
    void write(ImageStyleData &record) const;
    // Chromatic aberration and bloom; the new current operation.
    fuse::Op *addPreEffects(fuse::Graph &graph, fuse::Op *op) const;
    fuse::Op *addVignette(fuse::Graph &graph, fuse::Op *op) const;
};

class ImageStyle {
public:
    ImageStyle(int32_t id, int32_t type) : m_id(id), m_type(type) {}
    virtual ~ImageStyle() = default;
    ImageStyle(const ImageStyle &) = delete;
    ImageStyle &operator=(const ImageStyle &) = delete;

    virtual bool buildGraph(StyleGraphContext &context) const = 0;
    virtual void collectFiles(std::vector<std::string> &files) const {}
    virtual void replaceFilePath(const std::string &oldPath, const std::string &newPath) {}
    virtual bool readParameters(const ImageStyleData &record) = 0;
    // Replaces the whole record by a fresh one of the style's type.
    virtual void writeParameters(ImageStyleData &record) const = 0;

    // Parameters, then name (when the record has one), lock and deletion.
    bool readRecord(const ImageStyleData &record);
    void writeRecord(ImageStyleData &record) const;

    int32_t id() const { return m_id; }
    int32_t type() const { return m_type; }
    const std::optional<std::string> &name() const { return m_name; }
    bool locked() const { return m_locked; }
    bool deleted() const { return m_deleted; }

protected:
    StyleEffects m_effects;

private:
    std::optional<std::string> m_name;
    int32_t m_id;
    int32_t m_type;
    bool m_locked = false;
    bool m_deleted = false;
};

class BasicStyle : public ImageStyle {
public:
    explicit BasicStyle(int32_t id) : ImageStyle(id, ImageStyleBasic) {}
    bool buildGraph(StyleGraphContext &context) const override;
    bool readParameters(const ImageStyleData &record) override;
    void writeParameters(ImageStyleData &record) const override;
    // From a gain and a display gamma; false for a or g not positive.
    bool setFromGainGamma(float g, float a);

    float exposure() const { return m_exposure; }
    float gamma() const { return m_gamma; }

private:
    float m_exposure = 0.0f;
    float m_gamma = 2.0f;
};

class FilmicStyle : public ImageStyle {
public:
    explicit FilmicStyle(int32_t id) : ImageStyle(id, ImageStyleFilmic) {}
    bool buildGraph(StyleGraphContext &context) const override;
    void collectFiles(std::vector<std::string> &files) const override;
    void replaceFilePath(const std::string &oldPath, const std::string &newPath) override;
    bool readParameters(const ImageStyleData &record) override;
    void writeParameters(ImageStyleData &record) const override;

    const std::optional<std::string> &frontplatePath() const { return m_frontplatePath; }

private:
    float m_exposure = 0.0f;
    float m_contrast = 0.0f;
    float m_whiteBalance = 0.0f;
    bool m_curveEnabled = false;
    ToneCurve m_curve;
    bool m_vibSatEnabled = false;
    float m_vibrance = 0.0f;
    float m_saturation = 0.0f;
    bool m_frontplate = false;
    float m_frontplateOpacity = 1.0f;
    std::optional<std::string> m_frontplatePath;
    bool m_useBackgroundColor = false;
    vyrColor m_backgroundColor{1.0f, 1.0f, 1.0f};
};

} // namespace vyr
