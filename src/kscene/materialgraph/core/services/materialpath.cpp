/*
 * Splits a node path and reads its parts by anchored patterns, with toInt as the range check. An
 * empty result means the text is malformed.
 */
#include "kscene/materialgraph/core/services/materialpath.h"

#include <QtCore/QRegularExpression>

namespace vyrMaterialGraph {

std::optional<QStringList> splitMaterialPath(const QString &path)
{
    // "/" alone gives an empty list, not none; "//0//surface" gives "0" and "surface".
    if (path.isNull() || !path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

std::optional<int32_t> parseSubMaterialIndex(const QString &part)
{
    // QString::toInt would also take blanks around the digits.
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!decimal.match(part).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    // The pattern admits any length, so a value such as 99999999999 fails here.
    if (!ok)
        return std::nullopt;
    return int32_t(value);
}

std::optional<MaterialPathStep> parseMaterialPathStep(const QString &part)
{
    // Digits only: \d would take any script's decimal digits, which toInt
    // does not read.
    static const QRegularExpression indexed(QStringLiteral("\\A(.*)\\[([0-9]+)\\]\\z"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // The first group is greedy, so "a[1][2]" gives the name "a[1]" and index 2. "a[]" does not
    // match and stays a whole name.
    const QRegularExpressionMatch m = indexed.match(part);
    if (!m.hasMatch())
        return MaterialPathStep{part, -1};
    bool ok = false;
    const int index = m.captured(2).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return MaterialPathStep{m.captured(1), int32_t(index)};
}

} // namespace vyrMaterialGraph
