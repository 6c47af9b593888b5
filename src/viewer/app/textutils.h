// Short texts for rates, sizes and durations, the local time-zone offset,
// file-name and address checks and a translation wrapper.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTime>

class QWidget;

namespace viewer {

QString formatRate(float bytesPerSecond, int decimals);
QString formatSize(qint64 bytes, int decimals);
QString formatDuration(qint64 milliseconds, bool showMilliseconds, bool compact);
// The local zone's offset from UTC at today's local midnight; `negative`
// is set for zones behind UTC.
QTime utcOffset(bool &negative);
// The same computed for a given local midnight and its UTC form.
QTime utcOffsetAt(const QDateTime &localMidnight, bool &negative);
QDateTime shiftByOffset(const QDateTime &dateTime, const QTime &offset, bool subtract);
bool isValidFileName(const QString &name);
QString sanitizeFileName(const QString &name);
bool looksLikeEmailAddress(const QString &text);
QString stripIpv4MappedPrefix(const QString &address);
QString translate(const char *sourceText, const char *context);
void setBoldFont(QWidget *widget);

} // namespace viewer
