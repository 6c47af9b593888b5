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
