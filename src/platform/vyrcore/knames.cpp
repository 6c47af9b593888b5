/*
 * Orders names the way a person reads them and splits a trailing number off a name. Comparison
 * walks both names run by run, digits against digits by value and the rest as text, and the first
 * run that differs decides.
 */
#include "vyrcore/knames.h"

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isSeparator(QChar c)
{
    return c.isSpace() || c == QLatin1Char('#') || c == QLatin1Char('_') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

// The run of digits or of other characters starting at pos.
QStringRef run(const QString &s, int pos)
{
    const bool digits = isDigit(s.at(pos));
    int end = pos;
    while (end < s.size() && isDigit(s.at(end)) == digits)
        ++end;
    return s.midRef(pos, end - pos);
}

// Digit runs by value, without limit on their length.
int compareNumbers(QStringRef a, QStringRef b)
{
    // Leading zeros go but the last digit stays, so "000" becomes "0". After that the longer run
    // is the larger number, and runs of equal length compare digit by digit.
    auto trim = [](QStringRef r) {
        int i = 0;
        while (i + 1 < r.size() && r.at(i) == QLatin1Char('0'))
            ++i;
        return r.mid(i);
    };
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int naturalCompare(const QString &a, const QString &b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringRef ra = run(a, i);
        const QStringRef rb = run(b, j);
        const bool da = isDigit(ra.at(0));
        const bool db = isDigit(rb.at(0));
        int c;
        if (da && db)
            c = compareNumbers(ra, rb);
        else
            c = ra.compare(rb, Qt::CaseInsensitive);
        if (c != 0)
            return c;
        i += ra.size();
        j += rb.size();
    }
    // At least one name is used up here; the one with text left sorts later, as "Mat2" after
    // "Mat".
    return (a.size() - i) - (b.size() - j);
}

} // namespace

bool nameLessThan(const QString &a, const QString &b)
{
    const int c = naturalCompare(a, b);
    if (c != 0)
        return c < 0;
    // "Mat 02" and "Mat 2" tie above; exact order keeps different names from counting as equal in
    // a sort.
    return a < b;
}

std::pair<QString, int> splitTrailingNumber(const QString &name)
{
    int digitsStart = name.size();
    while (digitsStart > 0 && isDigit(name.at(digitsStart - 1)))
        --digitsStart;
    if (digitsStart == name.size() || digitsStart == 0)
        return {name, -1};
    bool ok = false;
    const int number = name.midRef(digitsStart).toInt(&ok);
    // A number too long for an int is kept as part of the name.
    if (!ok)
        return {name, -1};
    // For "Cam_#12" the digits start at 5 and the separators reach back to 3, which gives "Cam"
    // and 12.
    int baseEnd = digitsStart;
    while (baseEnd > 0 && isSeparator(name.at(baseEnd - 1)))
        --baseEnd;
    return {name.left(baseEnd), number};
}

QString stripTrailingNumber(const QString &name) { return splitTrailingNumber(name).first; }
