/*
 * Turns numbers into short text and back through the C locale. format() trims what it prints, and
 * parse() reads a leading number and leaves its output untouched when it fails.
 */
#include "vyrwidgets/editors/knumbertext.h"

#include <cmath>

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

namespace knumbertext {

QString format(double value, int decimals, bool absolute)
{
    if (std::isnan(value))
        return QString();
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    decimals = qBound(0, decimals, 12);
    QString text;
    if (absolute) {
        text = QLocale::c().toString(value, 'f', decimals);
    } else {
        const double magnitude = std::fabs(value);
        const int integerDigits = magnitude >= 1.0 ? int(std::floor(std::log10(magnitude))) + 1 : 0;
        // Small numbers keep their significant digits.
        const int leadingZeros = magnitude > 0.0 && magnitude < 1.0 ? int(std::ceil(-std::log10(magnitude))) - 1 : 0;
        // Zeros right after the point do not use up the decimals: 0.00123 with 3 decimals has two
        // of them, so 5 places are printed and the text is 0.00123.
        text = QLocale::c().toString(value, 'f', qMin(15, decimals + qMax(0, leadingZeros - integerDigits)));
    }
    // Without a point the zeros belong to the integer, so 100 must stay 100.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A small negative such as -0.0004 at 3 decimals is trimmed from -0.000 to -0.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

bool parse(const QString &text, double &out)
{
    // Anchored at the start, so "5 mm" gives 5 but "w 5" fails. A comma is never a thousands
    // separator: "1,234" reads as 1.234.
    static const QRegularExpression number(
        QStringLiteral("^\\s*([-+]?(?:inf|(?:\\d+[.,]?\\d*|[.,]\\d+)(?:[eE][-+]?\\d+)?))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return false;
    QString digits = m.captured(1);
    digits.replace(QLatin1Char(','), QLatin1Char('.'));
    if (digits.endsWith(QLatin1Char('.')))
        digits.chop(1);
    const QString lower = digits.toLower();
    if (lower.endsWith(QLatin1String("inf"))) {
        out = lower.startsWith(QLatin1Char('-')) ? -INFINITY : INFINITY;
        return true;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(digits, &ok);
    if (!ok)
        return false;
    out = v;
    return true;
}

} // namespace knumbertext
