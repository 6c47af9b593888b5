#include "vyrcore/kcolor.h"

#include <atomic>

#include <cmath>

QDataStream &operator<<(QDataStream &out, const KColor &color)
{
    const vyrColor rgb = color.getRGB();
    out << KColor::kStreamVersion << color.name() << double(rgb.r) << double(rgb.g) << double(rgb.b);
    return out;
}

QDataStream &operator>>(QDataStream &in, KColor &color)
{
    color = KColor();
    quint32 version = 0;
    in >> version;
    if (in.status() != QDataStream::Ok)
        return in;
    if (version != KColor::kStreamVersion) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    QString name;
    double rgb[3] = {0, 0, 0};
    in >> name >> rgb[0] >> rgb[1] >> rgb[2];
    if (in.status() != QDataStream::Ok)
        return in;
    for (double v : rgb) {
        // Out-of-range components are kept (HDR colours), but not NaN or
        // infinities, which no colour control can show.
        if (!std::isfinite(v)) {
            in.setStatus(QDataStream::ReadCorruptData);
            return in;
        }
    }
    color = KColor(name, vyrColor(float(rgb[0]), float(rgb[1]), float(rgb[2])));
    return in;
}

namespace {
std::atomic<float> g_displayGamma{1.0f};
} // namespace

void KColor::setGamma(float gamma)
{
    g_displayGamma = gamma;
}

float KColor::gamma()
{
    return g_displayGamma;
}

namespace {

// sRGB primaries, D65 white.
constexpr double kToXyz[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                 {0.2126729, 0.7151522, 0.0721750},
                                 {0.0193339, 0.1191920, 0.9503041}};
constexpr double kToRgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                 {-0.9692660, 1.8760108, 0.0415560},
                                 {0.0556434, -0.2040259, 1.0572252}};
constexpr double kWhite[3] = {0.95047, 1.0, 1.08883};
constexpr double kEpsilon = 216.0 / 24389.0, kKappa = 24389.0 / 27.0;

double labF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }
double labFInverse(double f)
{
    const double cube = f * f * f;
    return cube > kEpsilon ? cube : (116.0 * f - 16.0) / kKappa;
}

double clamp01(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

} // namespace

KColor::KColor(const QColor &display, const QString &name) : m_name(name), m_valid(display.isValid())
{
    if (!m_valid)
        return;
    m_rgb = vyrColor(float(inverseGammaCorrect(display.redF())), float(inverseGammaCorrect(display.greenF())),
                     float(inverseGammaCorrect(display.blueF())));
}

KColor::KColor(Space space, double v0, double v1, double v2, const QString &name) : m_name(name), m_valid(true)
{
    if (space == RGB) {
        m_rgb = vyrColor(float(v0), float(v1), float(v2));
        return;
    }
    const double fy = (v0 + 16.0) / 116.0, fx = fy + v1 / 500.0, fz = fy - v2 / 200.0;
    const double xyz[3] = {labFInverse(fx) * kWhite[0], labFInverse(fy) * kWhite[1], labFInverse(fz) * kWhite[2]};
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = kToRgb[i][0] * xyz[0] + kToRgb[i][1] * xyz[1] + kToRgb[i][2] * xyz[2];
    m_rgb = vyrColor(float(rgb[0]), float(rgb[1]), float(rgb[2]));
}

vyrVector KColor::getLAB() const
{
    const double rgb[3] = {m_rgb.r, m_rgb.g, m_rgb.b};
    double f[3];
    for (int i = 0; i < 3; ++i)
        f[i] = labF((kToXyz[i][0] * rgb[0] + kToXyz[i][1] * rgb[1] + kToXyz[i][2] * rgb[2]) / kWhite[i]);
    return vyrVector(116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2]));
}

QColor KColor::getDisplayColor() const
{
    const double g = gamma() > 0.f ? 1.0 / double(gamma()) : 1.0;
    auto encode = [g](float v) { return clamp01(std::pow(clamp01(double(v)), g)); };
    return QColor::fromRgbF(encode(m_rgb.r), encode(m_rgb.g), encode(m_rgb.b));
}

double KColor::euclideanDistance(const KColor &a, const KColor &b)
{
    const vyrVector d = a.getLAB() - b.getLAB();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

double KColor::inverseGammaCorrect(double display)
{
    const double g = gamma() > 0.f ? double(gamma()) : 1.0;
    return std::pow(clamp01(display), g);
}
