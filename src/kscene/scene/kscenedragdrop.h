// The scene-item drag payload: a Qt data stream (big-endian) holding a
// signed 32-bit count n and n signed 64-bit entries, each the address of a
// dragged item in the process that started the drag (4 + 8n bytes).
//
// The entries are only numbers here: turning one back into an item is the
// model's business, and only for items it holds at that moment.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <optional>
#include <vector>

class KSceneItemPayload {
public:
    static constexpr int kHeaderSize = 4;
    static constexpr int kEntrySize = 8;

    static QByteArray encode(const std::vector<quintptr> &entries);
    // Nothing for a negative count, a count the bytes cannot hold, or a
    // read error; bytes after the last entry are ignored.
    static std::optional<std::vector<quintptr>> decode(const QByteArray &bytes);
};
