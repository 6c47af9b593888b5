// Strings of outside records: what Qt reads is read the same; a length the
// record cannot hold fails before anything is reserved for it.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>

#include "vyrcore/kdatastream.h"

namespace {

// Writes the string as Qt does, a four-byte length in bytes followed by UTF-16, and then a 7 as
// end marker. "abc" gives 4 + 6 + 4 = 14 bytes. A forged length is written by a second stream that
// starts at position 0, so it replaces the first four bytes and leaves the rest; 0 means no
// forging.
QByteArray record(const QString &text, quint32 forgedLength = 0)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << text << qint32(7);
    if (forgedLength)
        QDataStream(&bytes, QIODevice::ReadWrite) << forgedLength;
    return bytes;
}

TEST(KDataStream, ReadStringAgreesWithQtAndRefusesForgedLengths)
{
    // In the "one past the end" case 10 bytes follow the length field and 12 are claimed, the
    // smallest even length that does not fit.
    const struct {
        const char *name;
        QByteArray bytes;
        QDataStream::Status status;
        QString text;
    } cases[] = {
        {"text", record(QStringLiteral("abc")), QDataStream::Ok, QStringLiteral("abc")},
        {"empty", record(QStringLiteral("")), QDataStream::Ok, QStringLiteral("")},
        {"null", record(QString()), QDataStream::Ok, QString()},
        {"length past the end", record(QStringLiteral("abc"), 0x7ffffffe), QDataStream::ReadPastEnd, QString()},
        {"length one past the end", record(QStringLiteral("abc"), 6 + 4 + 2), QDataStream::ReadPastEnd, QString()},
        {"odd length", record(QStringLiteral("abc"), 5), QDataStream::ReadCorruptData, QString()},
        {"length cut short", QByteArray("\0\0", 2), QDataStream::ReadPastEnd, QStringLiteral("")},
    };
    for (const auto &c : cases) {
        QDataStream ours(c.bytes);
        // Starts non-empty so that a failed read is seen to clear the old text.
        QString text = QStringLiteral("old");
        vyr::vyrcore::readString(ours, text);
        EXPECT_EQ(ours.status(), c.status) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        // A null and an empty QString compare equal, so nullness needs its own check.
        EXPECT_EQ(text.isNull(), c.text.isNull()) << c.name;
        QDataStream qt(c.bytes);
        QString expected;
        qt >> expected;
        EXPECT_EQ(ours.status() == QDataStream::Ok, qt.status() == QDataStream::Ok) << c.name;
        if (c.status == QDataStream::Ok) {
            EXPECT_EQ(text, expected) << c.name;
            qint32 after = 0;
            ours >> after;
            EXPECT_EQ(after, 7) << c.name << ": the stream goes on after the string";
        }
    }
}

} // namespace
