// The scene-item drag payload: a Qt data stream (big-endian) holding the
// unsigned 64-bit token of the process that started the drag, a signed
// 32-bit count n and n signed 64-bit entries, each the serial of a dragged
// item in that process (12 + 8n bytes).
//
// Serials mean nothing in another running instance, so a payload without
// this process's token is refused as a whole. The entries are only numbers
// here: turning one back into an item is the model's business, and only for
// items it holds at that moment.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <optional>
#include <vector>

class KSceneItemPayload {
public:
    static constexpr int kTokenSize = 8;
    static constexpr int kHeaderSize = kTokenSize + 4;
    static constexpr int kEntrySize = 8;

    // Random, never 0, fixed for the life of the process.
    static quint64 processToken();

    static QByteArray encode(const std::vector<quintptr> &entries, quint64 token = processToken());
    // Nothing for another token, a negative count, a count the bytes cannot
    // hold, or a read error; bytes after the last entry are ignored.
    static std::optional<std::vector<quintptr>> decode(const QByteArray &bytes, quint64 token = processToken());
};
