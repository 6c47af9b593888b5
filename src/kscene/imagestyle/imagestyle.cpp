/*
 * Turns style records into typed image styles and lets each style append its image operations to a
 * caller's graph. readRecord passes the record to the style's readParameters and then takes over
 * name, lock and deletion mark; writeRecord goes the other way. buildGraph threads one current
 * operation through its steps: a step takes the operation before it as input and becomes the new
 * current one, and the last ends up in context.output. The order of the calls in buildGraph is
 * therefore the order of the image pipeline. Both styles share StyleEffects, whose first part runs
 * before exposure and whose vignette runs after the colour steps.
 */
#include "kscene/imagestyle/imagestyle.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vyr {

namespace {

// The filmic tone map: f(L) = (0.56 L + 10.45 L^2) / (1 + 4.77 L + 10.45 L^2).
constexpr float kToneA = 10.45f;
constexpr float kToneB = 0.56f;
constexpr float kToneC = 4.77f;
constexpr float kGrey = 0.18f;
constexpr float kVignetteWidth = 1.7f;

void readFloat(const ImageStyleData &r, int32_t index, float &field)
{
    if (r.hasType(index, ImageStyleValue::Float))
        field = r.value(index).f;
}

void readBool(const ImageStyleData &r, int32_t index, bool &field)
{
    if (r.hasType(index, ImageStyleValue::Bool))
        field = r.value(index).b;
}

void readColor(const ImageStyleData &r, int32_t index, vyrColor &field)
{
    if (r.hasType(index, ImageStyleValue::Color))
        field = r.value(index).color;
}

// The closing gamma step: out = in^(1/gamma).
fuse::Op *addDisplayGamma(fuse::Graph &graph, fuse::Op *op, float exponent)
{
    fuse::LiftGammaGain *step = graph.addLiftGammaGain(op);
    step->lift = 0.0f;
    step->gain = 1.0f;
    // Callers pass the exponent itself: 0.5 encodes for a display gamma of 2, and 2.0 decodes an
    // image encoded that way.
    step->gamma = exponent;
    return step;
}

} // namespace

// ---------------------------------------------------------------- effects

void StyleEffects::read(const ImageStyleData &r)
{
    readBool(r, StyleVignette, vignette);
    readFloat(r, StyleVignetteStrength, vignetteStrength);
    readColor(r, StyleVignetteColor, vignetteColor);
    readBool(r, StyleBloom, bloom);
    readFloat(r, StyleBloomStrength, bloomStrength);
    readFloat(r, StyleBloomRadius, bloomRadius);
    readFloat(r, StyleBloomThreshold, bloomThreshold);
    readBool(r, StyleChromatic, chromatic);
    readFloat(r, StyleChromaticStrength, chromaticStrength);
    readColor(r, StyleChromaticBias, chromaticBias);
}

// Writes the settings of a switched-off effect too, so its strength and colours survive a trip
// through a record.
void StyleEffects::write(ImageStyleData &r) const
{
    r.setBool(StyleVignette, vignette);
    r.setFloat(StyleVignetteStrength, vignetteStrength);
    r.setColor(StyleVignetteColor, vignetteColor);
    r.setBool(StyleBloom, bloom);
    r.setFloat(StyleBloomStrength, bloomStrength);
    r.setFloat(StyleBloomRadius, bloomRadius);
    r.setFloat(StyleBloomThreshold, bloomThreshold);
    r.setBool(StyleChromatic, chromatic);
    r.setFloat(StyleChromaticStrength, chromaticStrength);
    r.setColor(StyleChromaticBias, chromaticBias);
}

fuse::Op *StyleEffects::addPreEffects(fuse::Graph &graph, fuse::Op *op) const
{
    if (!op)
        return nullptr;
    // A strength of 0, a negative one or NaN fails the comparison and adds no operation.
    if (chromatic && chromaticStrength > 0.0f) {
        fuse::Chromatic *c = graph.addChromatic(op);
        const float s = chromaticStrength;
        // Strength scales the bias before the shift by -1: at strength 1 the default bias of 1,
        // 0.55 and 0.25 gives 1, 0.1 and -0.5. At strength 0.5 it gives 0, -0.45 and -0.75, so a
        // weaker setting moves the values towards -1, not towards 0.
        c->red = s * chromaticBias.r * 2.0f - 1.0f;
        c->green = s * chromaticBias.g * 2.0f - 1.0f;
        c->blue = s * chromaticBias.b * 2.0f - 1.0f;
        op = c;
    }
    if (bloom && bloomRadius > 0.0f) {
        fuse::Bloom *b = graph.addBloom(op);
        b->radius = bloomRadius;
        // Halves the stored strength and holds it to 0 to 1: 0.6 becomes 0.3, and 2 or more
        // becomes 1.
        b->strength = std::min(std::max(bloomStrength * 0.5f, 0.0f), 1.0f);
        if (bloomThreshold > 0.0f) {
            b->L0 = bloomThreshold;
            // The span from L0 to L1 equals the threshold but is at most 1 wide: 0.3 gives 0.3 to
            // 0.6, and 4 gives 4 to 5. Without a positive threshold neither field is touched.
            b->L1 = bloomThreshold + std::min(bloomThreshold, 1.0f);
        }
        op = b;
    }
    return op;
}

fuse::Op *StyleEffects::addVignette(fuse::Graph &graph, fuse::Op *op) const
{
    // The negated comparison makes a NaN strength skip the vignette as well. The caller gets its
    // own operation back and can go on with it.
    if (!op || !vignette || !(vignetteStrength > 0.0f))
        return op;
    fuse::Vignette *v = graph.addVignette(op);
    v->color[0] = vignetteColor.r;
    v->color[1] = vignetteColor.g;
    v->color[2] = vignetteColor.b;
    v->width = kVignetteWidth;
    v->intensity = vignetteStrength;
    return v;
}

// ------------------------------------------------------------------ style

bool ImageStyle::readRecord(const ImageStyleData &record)
{
    // Parameters come first: if a style refuses them, name, lock and deletion mark stay as they
    // were.
    if (!readParameters(record))
        return false;
    if (record.name())
        m_name = record.name();
    m_locked = record.locked();
    m_deleted = record.deleted();
    return true;
}

void ImageStyle::writeRecord(ImageStyleData &record) const
{
    // Must run before the setters below, because it replaces the whole record and would wipe what
    // they set.
    writeParameters(record);
    record.setName(m_name);
    record.setLocked(m_locked);
    record.setDeleted(m_deleted);
    record.setVersion(ImageStyleData::kCurrentVersion);
}

// ------------------------------------------------------------------ basic

bool BasicStyle::readParameters(const ImageStyleData &r)
{
    // Missing exposure and gamma fall back to fixed defaults, while m_effects.read keeps the
    // present values, so a partial record resets the first group but not the second.
    m_exposure = r.floatOr(StyleExposure, 0.0f);
    m_gamma = r.floatOr(StyleGamma, 2.0f);
    if (m_gamma < 0.0f)
        m_gamma = 2.0f;
    m_effects.read(r);
    return true;
}

void BasicStyle::writeParameters(ImageStyleData &record) const
{
    record = ImageStyleData(ImageStyleBasic);
    record.setFloat(StyleGamma, m_gamma);
    record.setFloat(StyleExposure, m_exposure);
    record.setBool(StyleFilmic, false);
    m_effects.write(record);
}

bool BasicStyle::setFromGainGamma(float g, float a)
{
    // The logarithm and the reciprocal below need positive input. Checking before either
    // assignment leaves the style unchanged when the call is refused.
    if (a <= 0.0f || g <= 0.0f)
        return false;
    m_gamma = a;
    m_exposure = std::log2(std::pow(g, 1.0f / a));
    return true;
}

bool BasicStyle::buildGraph(StyleGraphContext &context) const
{
    if (!context.graph)
        return false;
    fuse::Graph &graph = *context.graph;
    fuse::Op *op = context.input;
    if (context.effects)
        op = m_effects.addPreEffects(graph, op);
    fuse::LiftGammaGain *exposure = graph.addLiftGammaGain(op);
    // Exposure is held in powers of two: 1 doubles the image and -1 halves it. A contrast factor
    // of 1 is what FilmicStyle gets from a contrast of 0.
    exposure->setExposureContrast(std::exp2(m_exposure), 1.0f, kGrey);
    op = exposure;
    if (context.effects)
        op = m_effects.addVignette(graph, op);
    // Gamma comes last because the steps above work on linear values. Without the request,
    // context.displayGamma keeps what the caller put there.
    if (context.gamma) {
        op = addDisplayGamma(graph, op, 1.0f / m_gamma);
        context.displayGamma = m_gamma;
    }
    context.output = op;
    return true;
}

// ----------------------------------------------------------------- filmic

bool FilmicStyle::readParameters(const ImageStyleData &r)
{
    m_effects.read(r);
    // A record without this key switches the curve on, although a new style that has read no
    // record has it off.
    m_curveEnabled = r.boolOr(StyleCurveEnabled, true);
    r.toneCurve(m_curve);
    m_exposure = r.floatOr(StyleExposure, 0.0f);
    m_contrast = r.floatOr(StyleContrast, 0.0f);
    // Limits the balance to -1 to 1, so 1.8 becomes 1. With this order of arguments a NaN passes
    // through both calls and reaches buildGraph.
    m_whiteBalance = std::min(std::max(r.floatOr(StyleWhiteBalance, 0.0f), -1.0f), 1.0f);
    m_vibSatEnabled = r.boolOr(StyleVibSatEnabled, true);
    m_vibrance = r.floatOr(StyleVibrance, 0.0f);
    m_saturation = r.floatOr(StyleSaturation, 0.0f);
    m_frontplate = r.boolOr(StyleFrontplate, false);
    m_frontplateOpacity = r.floatOr(StyleFrontplateOpacity, 1.0f);
    // An absent path yields an entry of tag None, so a record without one clears the path held
    // before.
    const ImageStyleValue &path = r.value(StyleFrontplatePath);
    m_frontplatePath = path.tag == ImageStyleValue::String ? path.string : std::nullopt;
    m_useBackgroundColor = r.boolOr(StyleUseBackgroundColor, false);
    m_backgroundColor = r.colorOr(StyleBackgroundColor, vyrColor(1.0f, 1.0f, 1.0f));
    return true;
}

void FilmicStyle::writeParameters(ImageStyleData &record) const
{
    // The fresh record never receives StyleGamma here, so whoever reads a filmic record for its
    // gamma gets their own fallback.
    record = ImageStyleData(ImageStyleFilmic);
    record.setFloat(StyleExposure, m_exposure);
    record.setFloat(StyleContrast, m_contrast);
    record.setFloat(StyleWhiteBalance, m_whiteBalance);
    record.setBool(StyleVibSatEnabled, m_vibSatEnabled);
    record.setFloat(StyleVibrance, m_vibrance);
    record.setFloat(StyleSaturation, m_saturation);
    record.setBool(StyleFrontplate, m_frontplate);
    record.setString(StyleFrontplatePath, m_frontplatePath);
    record.setFloat(StyleFrontplateOpacity, m_frontplateOpacity);
    m_effects.write(record);
    record.setBool(StyleCurveEnabled, m_curveEnabled);
    record.setToneCurve(m_curve);
    record.setColor(StyleBackgroundColor, m_backgroundColor);
    record.setBool(StyleUseBackgroundColor, m_useBackgroundColor);
}

void FilmicStyle::collectFiles(std::vector<std::string> &files) const
{
    // The path is reported even while the frontplate is switched off, since the style still refers
    // to the file.
    if (m_frontplatePath && !m_frontplatePath->empty())
        files.push_back(*m_frontplatePath);
}

void FilmicStyle::replaceFilePath(const std::string &oldPath, const std::string &newPath)
{
    if (m_frontplatePath && *m_frontplatePath == oldPath)
        m_frontplatePath = newPath;
}

bool FilmicStyle::buildGraph(StyleGraphContext &context) const
{
    if (!context.graph)
        return false;
    fuse::Graph &graph = *context.graph;
    fuse::Op *op = context.input;
    // A NaN white balance counts as set, as the comparison says.
    if (!(m_whiteBalance == 0.0f)) {
        fuse::ColorTransform *wb = graph.adopt(std::make_unique<fuse::ColorTransform>(op));
        wb->setWhiteBalance(m_whiteBalance);
        op = wb;
    }
    if (context.effects)
        op = m_effects.addPreEffects(graph, op);
    fuse::LiftGammaGain *exposure = graph.addLiftGammaGain(op);
    exposure->setExposureContrast(std::exp2(m_exposure), std::exp2(m_contrast), kGrey);
    op = exposure;
    if (m_curveEnabled) {
        fuse::Curves *curves = graph.addCurves(op);
        // Zeroed first so that points beyond the count returned by spline hold a defined value.
        std::fill(std::begin(curves->x), std::end(curves->x), 0.0f);
        std::fill(std::begin(curves->y), std::end(curves->y), 0.0f);
        curves->count = m_curve.spline(curves->x, curves->y);
        curves->outSlope = m_curve.outSlope();
        // Gives the caller access to the curve operation afterwards; with the curve disabled the
        // pointer is left untouched.
        context.curvesOp = curves;
        op = curves;
    }
    if (m_vibSatEnabled && (!(m_vibrance == 0.0f) || !(m_saturation == 0.0f)))
        op = graph.addVibrance(op, m_vibrance, m_saturation);
    fuse::RationalCubic *tone = graph.addRationalCubic(op);
    tone->strength = 1.0f;
    // The squared terms above and below the line share kToneA, so large values approach 1 without
    // reaching it. An input of 0.18 gives 0.4394 / 2.1972, about 0.2.
    tone->setCoefficients(kToneA, kToneB, kToneC);
    op = tone;
    // Placed after the tone map so that exposure and curve do not alter the chosen colour, and
    // before the vignette, which therefore covers the background too.
    if (context.composite && m_useBackgroundColor) {
        const float bottom[4] = {m_backgroundColor.r, m_backgroundColor.g, m_backgroundColor.b, 0.0f};
        fuse::AlphaOverColor *over = graph.adopt(std::make_unique<fuse::AlphaOverColor>(op, bottom));
        over->setOpacity(1.0f);
        op = over;
    }
    if (context.effects)
        op = m_effects.addVignette(graph, op);
    // Comes after the vignette, so the plate is not shaded by it. A missing path or an opacity of
    // 0 leaves the step out.
    if (context.composite && m_frontplate && m_frontplatePath && m_frontplateOpacity > 0.0f) {
        fuse::ImageSource *plate = graph.addImageSource(m_frontplatePath->c_str());
        plate->isBlockLayer = false;
        // The frontplate file is display-encoded: linearise it first.
        fuse::Op *linear = addDisplayGamma(graph, plate, 2.0f);
        fuse::AlphaOver *over = graph.addAlphaOver(linear, op);
        over->opacity = m_frontplateOpacity;
        op = over;
    }
    if (context.gamma) {
        // Undoes the decoding of the frontplate: a file value of 0.5 becomes 0.25 above and, where
        // the plate fully covers the image, 0.5 again here.
        op = addDisplayGamma(graph, op, 0.5f);
        context.displayGamma = 2.0f;
    }
    context.output = op;
    return true;
}

} // namespace vyr
