// The frames of an AVI video held in memory: the first video stream's
// frame chunks, its size and its duration. Only codecs the program can
// decode without a video library are read: Motion JPEG, and uncompressed
// 24- or 32-bit frames. The bytes are outside input: every size and offset
// is checked against the buffer, nesting and frame counts are bounded, and
// a frame is decoded only within a pixel budget.
#pragma once

#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

class KAviVideo {
public:
    enum class Codec { None, Mjpeg, Raw };
    // Frames beyond these are not read.
    static constexpr int kMaxFrames = 100000;
    static constexpr int kMaxSide = 16384;

    // Reads the headers and frame list of `data`, which must outlive the
    // result's decode calls. A buffer that is no readable video gives a
    // result without frames and with the reason in error().
    static KAviVideo parse(const QByteArray &data);

    bool isValid() const { return !m_frames.empty(); }
    QString error() const { return m_error; }
    Codec codec() const { return m_codec; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int frameCount() const { return int(m_frames.size()); }
    // Seconds, from the stream's rate or else the file's frame period; 0
    // when neither is stated.
    double duration() const { return m_duration; }
    // The frame's picture; null when it does not decode.
    QImage frame(int index) const;

private:
    struct Chunk {
        qint64 offset;
        qint64 size;
    };
    QImage decodeRaw(const Chunk &chunk) const;

    QByteArray m_data;
    std::vector<Chunk> m_frames;
    QString m_error;
    Codec m_codec = Codec::None;
    int m_width = 0;
    int m_height = 0;
    int m_bitCount = 0;
    bool m_topDown = false;
    double m_duration = 0.0;
};
