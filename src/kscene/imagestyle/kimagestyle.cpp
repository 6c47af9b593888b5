/*
 * Carries style parameters between the record, which is what gets stored, and the typed fields the
 * user interface edits. pullParameters() fills the fields from the record and then signals;
 * pushParameters() writes them back silently. Replacing the record leaves the fields as they were,
 * so a pull has to follow before the next push, or the push overwrites the new values with old
 * ones. The filmic style also mirrors its tone curve in a model, and edits on either side are
 * passed to the other.
 */
#include "kscene/imagestyle/kimagestyle.h"

#include <QtCore/QMetaType>

#include "kscene/imagestyle/ktonecurve.h"

namespace vyrImageStyle {

using namespace vyr;

namespace {

std::string utf8(const QString &s)
{
    return s.toUtf8().toStdString();
}

KColor colorOf(const ImageStyleData &r, int32_t index)
{
    return KColor(r.value(index).color);
}

QString textOf(const ImageStyleData &r, int32_t index)
{
    // An unset string gives a null QString; a set one is read as UTF-8 up to its first zero byte.
    const std::optional<std::string> &s = r.value(index).string;
    return s ? QString::fromUtf8(s->c_str()) : QString();
}

bool sameCurveValue(float a, float b)
{
    // Exact on purpose of the caller: it tells an untouched value from an edited one, so even the
    // smallest edit has to count.
    return a == b;
}

} // namespace

KImageStyle::KImageStyle(const QString &name, int typeIndex, ImageStyleId id) : m_type(typeIndex), m_id(id)
{
    // A function-local static is initialised once, so the pointer type is registered with Qt by
    // the first style constructed and not again.
    static const int registered = qRegisterMetaType<KImageStyle *>();
    (void)registered;
    // Nothing can be connected yet, so the signals sent from here reach no one. An empty name
    // equals the initial m_name and returns early.
    setName(name);
}

void KImageStyle::setName(const QString &name)
{
    if (name == m_name)
        return;
    // Kept because imageStyleRenamed goes out after the change: listeners read the new name from
    // the style and get the old one as the argument.
    const QString old = m_name;
    m_name = name;
    m_record.setName(utf8(name));
    emit imageStyleRenamed(this, old);
    emit modelDataChanged(this);
}

void KImageStyle::setLocked(bool locked)
{
    // The lock state has no field of its own; the record holds it.
    if (locked == m_record.locked())
        return;
    m_record.setLocked(locked);
    emit lockStateChange(this);
}

// Sends no signal and leaves the typed fields alone; call pullParameters() afterwards to bring
// them in line.
void KImageStyle::setStyleData(const ImageStyleData &record)
{
    m_record = record;
    m_record.setName(utf8(m_name));
}

void KImageStyle::copyStyleDataFrom(const KImageStyle &other)
{
    // Between different types no parameters are taken over, and this style keeps its own record.
    // The name is set again in both cases, since a copied record brings the other style's name
    // along.
    if (other.m_type == m_type)
        m_record = other.m_record;
    m_record.setName(utf8(m_name));
}

void KImageStyle::setHistogram(std::shared_ptr<Histogram> histogram)
{
    // There is no comparison with the old histogram, so setting the same one again signals too.
    m_histogram = std::move(histogram);
    emit histogramChanged(this);
}

// ---- effects both style types share ----

void StyleEffects::pull(const ImageStyleData &r)
{
    bloom = r.value(StyleBloom).b;
    bloomStrength = r.value(StyleBloomStrength).f;
    bloomRadius = r.value(StyleBloomRadius).f;
    bloomThreshold = r.value(StyleBloomThreshold).f;
    vignette = r.value(StyleVignette).b;
    vignetteStrength = r.value(StyleVignetteStrength).f;
    vignetteColor = colorOf(r, StyleVignetteColor);
    chromatic = r.value(StyleChromatic).b;
    chromaticStrength = r.value(StyleChromaticStrength).f;
    chromaticBias = colorOf(r, StyleChromaticBias);
}

// Has to mirror pull(): a parameter read through .b goes back with setBool, .f with setFloat and a
// colour with setColor. One missing here would lose its edits at the next pull.
void StyleEffects::push(ImageStyleData &r) const
{
    r.setBool(StyleBloom, bloom);
    r.setFloat(StyleBloomStrength, bloomStrength);
    r.setFloat(StyleBloomRadius, bloomRadius);
    r.setFloat(StyleBloomThreshold, bloomThreshold);
    r.setBool(StyleVignette, vignette);
    r.setFloat(StyleVignetteStrength, vignetteStrength);
    r.setColor(StyleVignetteColor, vignetteColor.getVyrColor());
    r.setBool(StyleChromatic, chromatic);
    r.setFloat(StyleChromaticStrength, chromaticStrength);
    r.setColor(StyleChromaticBias, chromaticBias.getVyrColor());
}

// ---- basic ----

void KImageBasicStyle::pullParameters()
{
    const ImageStyleData &r = styleData();
    m_gamma = r.value(StyleGamma).f;
    m_exposure = r.value(StyleExposure).f;
    m_effects.pull(r);
    // Sent once, after the last field is filled, so listeners never see a half-updated style. It
    // goes out even when no value changed.
    emit styleModified(this);
}

// Emits nothing: it runs in answer to styleModified, and a signal from here would start that round
// again.
void KImageBasicStyle::pushParameters()
{
    ImageStyleData &r = styleData();
    r.setFloat(StyleGamma, m_gamma);
    r.setFloat(StyleExposure, m_exposure);
    m_effects.push(r);
}

// ---- filmic ----

KImageFilmicStyle::KImageFilmicStyle(const QString &name, ImageStyleId id)
    : KImageStyle(name, 1, id), m_model(new KToneCurve(this))
{
    // Brings edits made in the curve model back into m_curve. The model has this style as its
    // QObject parent and is deleted with it.
    connect(m_model, &KCurveModel::changed, this, &KImageFilmicStyle::onModelChanged);
}

void KImageFilmicStyle::pullParameters()
{
    const ImageStyleData &r = styleData();
    m_exposure = r.value(StyleExposure).f;
    m_contrast = r.value(StyleContrast).f;
    m_whiteBalance = r.value(StyleWhiteBalance).f;
    r.toneCurve(m_curve);
    m_curveEnabled = r.value(StyleCurveEnabled).b;
    // m_curve is already filled at this point, so a change signal the model sends in reply finds
    // equal values in onModelChanged() and ends there.
    m_model->setToneCurve(m_curve);
    m_vibSatEnabled = r.value(StyleVibSatEnabled).b;
    m_saturation = r.value(StyleSaturation).f;
    m_vibrance = r.value(StyleVibrance).f;
    m_effects.pull(r);
    m_useBackgroundColor = r.value(StyleUseBackgroundColor).b;
    m_backgroundColor = colorOf(r, StyleBackgroundColor);
    m_frontplate = r.value(StyleFrontplate).b;
    m_frontplatePath = textOf(r, StyleFrontplatePath);
    m_frontplateOpacity = r.value(StyleFrontplateOpacity).f;
    emit styleModified(this);
}

void KImageFilmicStyle::pushParameters()
{
    ImageStyleData &r = styleData();
    r.setFloat(StyleExposure, m_exposure);
    r.setFloat(StyleContrast, m_contrast);
    r.setFloat(StyleWhiteBalance, m_whiteBalance);
    r.setBool(StyleCurveEnabled, m_curveEnabled);
    r.setToneCurve(m_curve);
    r.setBool(StyleVibSatEnabled, m_vibSatEnabled);
    r.setFloat(StyleSaturation, m_saturation);
    r.setFloat(StyleVibrance, m_vibrance);
    m_effects.push(r);
    r.setBool(StyleUseBackgroundColor, m_useBackgroundColor);
    r.setColor(StyleBackgroundColor, m_backgroundColor.getVyrColor());
    r.setBool(StyleFrontplate, m_frontplate);
    r.setString(StyleFrontplatePath, utf8(m_frontplatePath));
    r.setFloat(StyleFrontplateOpacity, m_frontplateOpacity);
}

// The common path of the five curve setters; set is the ToneCurve setter to call, old the value
// before the edit. With a shadow of 0.1, setCurveShadow(0.3) changes m_curve, hands the curve to
// the model and signals; a second setCurveShadow(0.1) on an unchanged 0.1 would return at once.
void KImageFilmicStyle::curveChanged(void (ToneCurve::*set)(float), float old, float v)
{
    if (old == v)
        return;
    (m_curve.*set)(v);
    // Comes after m_curve has changed, so the model's answer is compared with the new curve and
    // not taken for a user's edit.
    m_model->setToneCurve(m_curve);
    emit styleModified(this);
}

void KImageFilmicStyle::setCurveShadow(float v)
{
    curveChanged(&ToneCurve::setShadow, m_curve.shadow(), v);
}

void KImageFilmicStyle::setCurveMidtone(float v)
{
    curveChanged(&ToneCurve::setMidtone, m_curve.midtone(), v);
}

void KImageFilmicStyle::setCurveLight(float v)
{
    curveChanged(&ToneCurve::setLight, m_curve.light(), v);
}

void KImageFilmicStyle::setCurveWhite(float v)
{
    curveChanged(&ToneCurve::setWhite, m_curve.white(), v);
}

void KImageFilmicStyle::setCurveHighlight(float v)
{
    curveChanged(&ToneCurve::setHighlight, m_curve.highlight(), v);
}

void KImageFilmicStyle::onModelChanged()
{
    const ToneCurve &c = m_model->toneCurve();
    // Stops the echo of curves this class set itself. If only the midtone differs, say 0.5 against
    // 0.4, the test fails and the model's whole curve is taken over.
    if (sameCurveValue(c.shadow(), m_curve.shadow()) && sameCurveValue(c.midtone(), m_curve.midtone()) &&
        sameCurveValue(c.light(), m_curve.light()) && sameCurveValue(c.white(), m_curve.white()) &&
        sameCurveValue(c.highlight(), m_curve.highlight()))
        return;
    // Assigned before the model is written again, so that a nested change signal ends at the
    // comparison above.
    m_curve = c;
    m_model->setToneCurve(m_curve);
    emit styleModified(this);
}

} // namespace vyrImageStyle
