/*
 * Formats rates, sizes and durations for display, works out the local zone's offset from UTC,
 * checks and cleans file names and wraps a few small text and font tasks. The functions keep no
 * results between calls and need no set order. utcOffset hands today's local midnight to
 * utcOffsetAt, which does the arithmetic and can be called with any other midnight.
 */
#include "viewer/app/textutils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

namespace viewer {

namespace {

const QString kForbiddenFileNameCharacters = QStringLiteral("<>:\"|?*");

} // namespace

QString formatRate(float bytesPerSecond, int decimals)
{
    // The table has seven units and a terminator, so sizeof minus 2 is the index of E, the last
    // one. 1536 with one decimal gives "1.5 KB/s"; exactly 1024 stays in bytes, unlike in
    // formatSize.
    static const char kUnits[] = " KMGTPE";
    int unit = 0;
    float value = bytesPerSecond;
    // Past E the number grows instead of the unit.
    while (value > 1024.0f && unit < int(sizeof kUnits) - 2) {
        value *= 1.0f / 1024.0f;
        ++unit;
    }
    return QStringLiteral("%1 %2B/s").arg(QString::number(double(value), 'f', decimals)).arg(QChar::fromLatin1(kUnits[unit]));
}

QString formatSize(qint64 bytes, int decimals)
{
    double value = double(bytes);
    const double kb = 1024.0, mb = kb * 1024.0, gb = mb * 1024.0;
    const char *unit = "B";
    if (value >= gb) {
        value /= gb;
        unit = "GB";
    } else if (value >= mb) {
        value /= mb;
        unit = "MB";
    } else if (value >= kb) {
        value /= kb;
        unit = "KB";
    }
    return QStringLiteral("%1 %2").arg(QString::number(double(float(value)), 'f', decimals), QLatin1String(unit));
}

// 3725004 ms splits into 1h, 2m, 5s and 4ms. Without milliseconds that reads "1h 2m 5s", or "1h
// 2m" when compact.
QString formatDuration(qint64 milliseconds, bool showMilliseconds, bool compact)
{
    qint64 rest = milliseconds;
    qint64 hours = 0, minutes = 0, seconds = 0;
    if (rest >= 3600000) {
        hours = rest / 3600000;
        rest %= 3600000;
    }
    if (rest >= 60000) {
        minutes = rest / 60000;
        rest %= 60000;
    }
    if (rest >= 1000) {
        seconds = rest / 1000;
        rest %= 1000;
    }
    QString text;
    auto append = [&](qint64 v, const char *unit) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QString::number(v) + QLatin1String(unit);
    };
    if (hours > 0)
        append(hours, "h");
    if (minutes > 0)
        append(minutes, "m");
    if (seconds > 0 && (!compact || (hours == 0 && minutes == 0)))
        append(seconds, "s");
    // Below one second no part is written yet, so the milliseconds appear even when not asked for:
    // 0 gives "0ms".
    if (!text.isEmpty() && !showMilliseconds)
        return text;
    append(rest, "ms");
    return text;
}

QTime utcOffsetAt(const QDateTime &localMidnight, bool &negative)
{
    const QDateTime utc = localMidnight.toUTC();
    const QTime u = utc.time();
    // The same clock reading in the zone of the midnight given.
    QDateTime asLocal = localMidnight;
    asLocal.setDate(utc.date());
    asLocal.setTime(u);
    // At UTC-5 local midnight is 05:00 UTC, later than midnight, so the offset is 5:00 and
    // negative. At UTC+5:30 it is 18:30 of the day before, and 1440 - 1110 leaves 330 minutes, or
    // 5:30.
    if (asLocal > localMidnight) {
        negative = true;
        return QTime(u.hour(), u.minute());
    }
    negative = false;
    const int minutes = 24 * 60 - (u.hour() * 60 + u.minute());
    // In UTC itself the difference is a full day, and QTime cannot hold 24:00.
    if (minutes >= 24 * 60)
        return QTime(0, 0);
    return QTime(minutes / 60, minutes % 60);
}

QTime utcOffset(bool &negative)
{
    return utcOffsetAt(QDateTime(QDate::currentDate(), QTime(0, 0), Qt::LocalTime), negative);
}

QDateTime shiftByOffset(const QDateTime &dateTime, const QTime &offset, bool subtract)
{
    const qint64 seconds = offset.hour() * 3600 + offset.minute() * 60 + offset.second();
    QDateTime shifted = dateTime.addSecs(subtract ? -seconds : seconds);
    // Relabels the clock reading as local time without converting it.
    shifted.setTimeSpec(Qt::LocalTime);
    return shifted;
}

bool isValidFileName(const QString &name)
{
    for (const QChar c : kForbiddenFileNameCharacters)
        if (name.contains(c))
            return false;
    return true;
}

QString sanitizeFileName(const QString &name)
{
    QString result = name;
    for (QChar &c : result)
        if (c.isSpace() || kForbiddenFileNameCharacters.contains(c))
            c = QLatin1Char('_');
    return result;
}

bool looksLikeEmailAddress(const QString &text)
{
    static const QRegularExpression expression(QStringLiteral("\\S+@\\S+\\.\\S+"));
    return expression.match(text).hasMatch();
}

QString stripIpv4MappedPrefix(const QString &address)
{
    static const QString prefix = QStringLiteral("::ffff:");
    return address.startsWith(prefix, Qt::CaseInsensitive) ? address.mid(prefix.size()) : address;
}

QString translate(const char *sourceText, const char *context)
{
    return QCoreApplication::translate(context, sourceText, nullptr, -1);
}

void setBoldFont(QWidget *widget)
{
    if (!widget)
        return;
    QFont font = widget->font();
    // 75 equals QFont::Bold on the 0 to 99 weight scale.
    font.setWeight(75);
    widget->setFont(font);
}

} // namespace viewer
