// A named colour. The value is linear RGB, as the engine's colours are; Lab
// values are CIE L*a*b* of the sRGB primaries under D65. The colour drag
// source writes it into a Qt data stream: format version (quint32, 1),
// name (QString), red, green and blue (doubles, 0..1).
#pragma once

#include <QtCore/QDataStream>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtGui/QColor>

#include "vyrrender/math/vyrmath.h"

class KColor {
public:
    enum Space { RGB, Lab };
    // CIE L*a*b* values: L* 0..100, a* and b* about -100..100.
    struct LAB {
        float L = 0, a = 0, b = 0;
    };

    KColor() = default;
    KColor(const QString &name, const vyrColor &rgb) : m_name(name), m_rgb(rgb), m_valid(true) {}
    explicit KColor(const vyrColor &rgb) : m_rgb(rgb), m_valid(true) {}
    // A colour as the display shows it (gamma-encoded with gamma()).
    KColor(const QColor &display, const QString &name);
    // Three values of the space: linear red, green, blue, or L*, a*, b*.
    KColor(Space space, double v0, double v1, double v2, const QString &name = QString());
    explicit KColor(const LAB &lab) : KColor(Lab, lab.L, lab.a, lab.b) {}

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    vyrColor getRGB() const { return m_rgb; }
    // False for a default colour and after a failed read.
    bool isValid() const { return m_valid; }
    vyrColor getVyrColor() const { return m_rgb; }
    // L* (0..100), a*, b*.
    vyrVector getLAB() const;
    // The colour on the display: each channel gamma-encoded and clamped to
    // 0..1.
    QColor getDisplayColor() const;
    // CIE76 difference: the distance of the two in Lab.
    static double euclideanDistance(const KColor &a, const KColor &b);
    // A display value (0..1) back to linear: value ^ gamma().
    static double inverseGammaCorrect(double display);

    bool operator==(const KColor &o) const
    {
        return m_name == o.m_name && m_valid == o.m_valid && m_rgb.r == o.m_rgb.r && m_rgb.g == o.m_rgb.g &&
               m_rgb.b == o.m_rgb.b;
    }
    bool operator!=(const KColor &o) const { return !(*this == o); }

    // The gamma of the display that colours are shown on (1 at start).
    static void setGamma(float gamma);
    static float gamma();

    static constexpr quint32 kStreamVersion = 1;

private:
    friend QDataStream &operator>>(QDataStream &in, KColor &color);

    QString m_name;
    vyrColor m_rgb;
    bool m_valid = false;
};

Q_DECLARE_METATYPE(KColor)

QDataStream &operator<<(QDataStream &out, const KColor &color);
// A stream that is short, of another version or holds values that are not
// finite leaves the colour default and the stream's status ReadCorruptData
// (or ReadPastEnd).
QDataStream &operator>>(QDataStream &in, KColor &color);
