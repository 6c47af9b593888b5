/*
 * Turns times into text and back in the C locale, and bends a 0..1 fraction along an easing curve.
 */
#include "vyrcore/ktime.h"

#include <QtCore/QLocale>

QString KTime::toText() const { return QLocale::c().toString(m_seconds, 'g', 6) + QStringLiteral(" s"); }

bool KTime::fromText(const QString &text, KTime &out)
{
    QString t = text.trimmed();
    // The unit goes first, then the space before it: "1.25 s" becomes "1.25 ", then 1.25.
    if (t.endsWith(QLatin1Char('s')))
        t.chop(1);
    bool ok = false;
    const double v = QLocale::c().toDouble(t.trimmed(), &ok);
    // Infinities and NaN are refused too, and out is not yet touched.
    if (!ok || !qIsFinite(v))
        return false;
    out = KTime(v);
    return true;
}

const char *KEase::label(Kind kind)
{
    static const char *const labels[KindCount] = {"Linear", "Ease In", "Ease Out", "Ease In and Out"};
    return labels[fromInt(kind)];
}

KEase::Kind KEase::fromInt(int value) { return value >= 0 && value < KindCount ? Kind(value) : Linear; }

double KEase::apply(Kind kind, double t)
{
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    // Every curve maps 0 to 0 and 1 to 1; at t = 0.25, EaseIn gives 0.0625, EaseOut 0.4375 and
    // EaseInOut 0.15625.
    switch (fromInt(kind)) {
    case EaseIn: return t * t;
    case EaseOut: return t * (2.0 - t);
    case EaseInOut: return t * t * (3.0 - 2.0 * t);
    default: return t;
    }
}
