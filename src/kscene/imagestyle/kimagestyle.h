// The user interface's object of one image style: its own copy of the
// style record beside one typed field per parameter. Setters emit
// styleModified; the manager then writes the fields into the record
// (pushParameters), records an undo step and sends the record to the store.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

#include "kscene/imagestyle/iimagestylemanager.h"
#include "kscene/imagestyle/imagestyledata.h"
#include "kscene/imagestyle/tonecurve.h"
#include "vyrcore/kcolor.h"

namespace vyrImageStyle {

// Only a pointer is held here, so the full type is needed just in the source file.
class KToneCurve;

// Base of both style types, holding what does not depend on the type: record, name, id, lock state
// and histogram. Record and typed fields can differ for a while. After a setter the fields are
// newer until pushParameters(); after setStyleData() the record is newer until pullParameters().
class KImageStyle : public QObject {
    Q_OBJECT
public:
    // typeIndex is passed by the subclass and has no setter; copyStyleDataFrom() relies on it to
    // tell whether two records hold the same kind of style.
    KImageStyle(const QString &name, int typeIndex, vyr::ImageStyleId id);

    vyr::ImageStyleId id() const { return m_id; }
    // 0 basic, 1 filmic.
    int type() const { return m_type; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    bool isLocked() const { return m_record.locked(); }
    void setLocked(bool locked);

    // Writing through this reference sends no signal and does not reach the typed fields.
    vyr::ImageStyleData &styleData() { return m_record; }
    const vyr::ImageStyleData &styleData() const { return m_record; }
    // Returned by value, so later edits of the style do not alter a copy taken earlier.
    vyr::ImageStyleData copyStyleData() const { return m_record; }
    // The record's name stays the object's.
    void setStyleData(const vyr::ImageStyleData &record);
    // Takes the parameters only from a style of the same type, and like setStyleData() needs a
    // pullParameters() after it.
    void copyStyleDataFrom(const KImageStyle &other);

    bool usedInStudios() const { return m_usedInStudios; }
    // Changes the flag without a signal.
    void setUsedInStudios(bool on) { m_usedInStudios = on; }
    // Shared ownership: a caller's histogram stays alive after setHistogram() has put another in
    // its place. Null until one is set.
    std::shared_ptr<vyr::Histogram> histogram() const { return m_histogram; }
    void setHistogram(std::shared_ptr<vyr::Histogram> histogram);

    // Record to fields, followed by styleModified.
    virtual void pullParameters() = 0;
    // Fields to record, without a signal. Until it has run, styleData() still gives the values
    // from before the edit.
    virtual void pushParameters() = 0;

signals:
    void styleModified(vyrImageStyle::KImageStyle *self);
    void modelDataChanged(vyrImageStyle::KImageStyle *self);
    // Sent after the rename, so style->name() is already the new name.
    void imageStyleRenamed(vyrImageStyle::KImageStyle *style, QString oldName);
    void lockStateChange(vyrImageStyle::KImageStyle *self);
    void histogramChanged(vyrImageStyle::KImageStyle *self);

protected:
    // Stores the value and emits styleModified when it differs.
    template <class T>
    bool change(T &field, const T &value)
    {
        // An equal value ends here, so setting a control to what it already shows causes no signal
        // and thus no undo step.
        if (field == value)
            return false;
        // Stored before the signal, because slots connected directly run inside the emit and read
        // the field.
        field = value;
        emit styleModified(this);
        return true;
    }

private:
    vyr::ImageStyleData m_record;
    // Decides the name: the record's own name is overwritten from it whenever the record is
    // replaced.
    QString m_name;
    int m_type;
    vyr::ImageStyleId m_id;
    bool m_usedInStudios = false;
    std::shared_ptr<vyr::Histogram> m_histogram;
};

// Declares a getter and a setter that goes through change(). With (float, gamma, setGamma,
// m_gamma) it gives gamma() and setGamma(const float &). It ends in "private:", so whatever
// follows a use in the class is private until the next access label. The member may also be a path
// such as m_effects.bloom.
#define VYR_STYLE_FIELD(Type, getter, setter, member)                                                              \
public:                                                                                                            \
    Type getter() const { return member; }                                                                         \
    void setter(const Type &v) { change(member, v); }                                                              \
                                                                                                                   \
private:

// The parameters both style types hold, read from and written to the record in one place.
struct StyleEffects {
    // These initial values hold until the first pull() replaces them.
    bool bloom = false;
    float bloomStrength = 0.0f;
    float bloomRadius = 1.0f;
    float bloomThreshold = 0.0f;
    bool vignette = false;
    float vignetteStrength = 0.5f;
    KColor vignetteColor;
    bool chromatic = false;
    float chromaticStrength = 0.5f;
    KColor chromaticBias;

    void pull(const vyr::ImageStyleData &r);
    void push(vyr::ImageStyleData &r) const;
};

// Gives a style class the accessors of the shared effects and the m_effects member behind them. A
// new effect needs a field in StyleEffects, a line in both pull() and push(), and a line here.
#define VYR_STYLE_EFFECTS                                                                                          \
    VYR_STYLE_FIELD(bool, bloom, setBloom, m_effects.bloom)                                                        \
    VYR_STYLE_FIELD(float, bloomStrength, setBloomStrength, m_effects.bloomStrength)                               \
    VYR_STYLE_FIELD(float, bloomRadius, setBloomRadius, m_effects.bloomRadius)                                     \
    VYR_STYLE_FIELD(float, bloomThreshold, setBloomThreshold, m_effects.bloomThreshold)                            \
    VYR_STYLE_FIELD(bool, vignette, setVignette, m_effects.vignette)                                               \
    VYR_STYLE_FIELD(float, vignetteStrength, setVignetteStrength, m_effects.vignetteStrength)                      \
    VYR_STYLE_FIELD(KColor, vignetteColor, setVignetteColor, m_effects.vignetteColor)                              \
    VYR_STYLE_FIELD(bool, chromatic, setChromatic, m_effects.chromatic)                                            \
    VYR_STYLE_FIELD(float, chromaticStrength, setChromaticStrength, m_effects.chromaticStrength)                   \
    VYR_STYLE_FIELD(KColor, chromaticBias, setChromaticBias, m_effects.chromaticBias)                              \
    StyleEffects m_effects;

// Exposure and gamma beside the shared effects; passes type index 0.
class KImageBasicStyle : public KImageStyle {
    Q_OBJECT
public:
    KImageBasicStyle(const QString &name, vyr::ImageStyleId id) : KImageStyle(name, 0, id) {}
    void pullParameters() override;
    void pushParameters() override;

    // Public only through the label inside the macro; the fields after it are private through the
    // macro's last line.
    VYR_STYLE_FIELD(float, exposure, setExposure, m_exposure)
    VYR_STYLE_FIELD(float, gamma, setGamma, m_gamma)
    float m_exposure = 1.0f;
    float m_gamma = 2.0f;
    VYR_STYLE_EFFECTS
};

// Type index 1. Plain parameters go through change(), while the tone curve has setters of its own,
// since each edit must also reach the curve model.
class KImageFilmicStyle : public KImageStyle {
    Q_OBJECT
public:
    KImageFilmicStyle(const QString &name, vyr::ImageStyleId id);
    void pullParameters() override;
    void pushParameters() override;

    // The style owns the model; callers must not delete it or keep the pointer beyond the style's
    // life.
    KToneCurve *toneCurveModel() const { return m_model; }
    const vyr::ToneCurve &toneCurve() const { return m_curve; }
    float curveShadow() const { return m_curve.shadow(); }
    float curveMidtone() const { return m_curve.midtone(); }
    float curveLight() const { return m_curve.light(); }
    float curveWhite() const { return m_curve.white(); }
    float curveHighlight() const { return m_curve.highlight(); }
    // These five change one value of m_curve each and share curveChanged(), which ignores an equal
    // value.
    void setCurveShadow(float v);
    void setCurveMidtone(float v);
    void setCurveLight(float v);
    void setCurveWhite(float v);
    void setCurveHighlight(float v);

    VYR_STYLE_FIELD(float, exposure, setExposure, m_exposure)
    VYR_STYLE_FIELD(float, contrast, setContrast, m_contrast)
    VYR_STYLE_FIELD(float, whiteBalance, setWhiteBalance, m_whiteBalance)
    VYR_STYLE_FIELD(bool, curveEnabled, setCurveEnabled, m_curveEnabled)
    VYR_STYLE_FIELD(bool, vibSatEnabled, setVibSatEnabled, m_vibSatEnabled)
    VYR_STYLE_FIELD(float, saturation, setSaturation, m_saturation)
    VYR_STYLE_FIELD(float, vibrance, setVibrance, m_vibrance)
    VYR_STYLE_FIELD(bool, useBackgroundColor, setUseBackgroundColor, m_useBackgroundColor)
    VYR_STYLE_FIELD(KColor, backgroundColor, setBackgroundColor, m_backgroundColor)
    VYR_STYLE_FIELD(bool, frontplate, setFrontplate, m_frontplate)
    VYR_STYLE_FIELD(QString, frontplatePath, setFrontplatePath, m_frontplatePath)
    VYR_STYLE_FIELD(float, frontplateOpacity, setFrontplateOpacity, m_frontplateOpacity)
    float m_exposure = 0.0f;
    float m_contrast = 0.0f;
    float m_whiteBalance = 0.0f;
    bool m_curveEnabled = true;
    bool m_vibSatEnabled = true;
    float m_saturation = 0.0f;
    float m_vibrance = 0.0f;
    bool m_useBackgroundColor = false;
    KColor m_backgroundColor;
    bool m_frontplate = false;
    QString m_frontplatePath;
    float m_frontplateOpacity = 1.0f;
    // Leaves the access at private, which covers the curve helpers and members below.
    VYR_STYLE_EFFECTS

    void curveChanged(void (vyr::ToneCurve::*set)(float), float old, float v);
    // Connected by member pointer, so it needs no slot declaration.
    void onModelChanged();

    // The curve that pushParameters() writes to the record; the model holds its own for editing,
    // and the two are kept equal by curveChanged() and onModelChanged().
    vyr::ToneCurve m_curve;
    KToneCurve *m_model;
};

#undef VYR_STYLE_FIELD
#undef VYR_STYLE_EFFECTS

} // namespace vyrImageStyle

// Has to stand outside the namespace, as the macro specialises a Qt template; it lets the pointer
// be held in a QVariant.
Q_DECLARE_METATYPE(vyrImageStyle::KImageStyle *)
