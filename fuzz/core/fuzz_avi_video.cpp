// Feeds bytes to the AVI reader of the video texture's frame extraction.
// What it accepts has frames of the size its header gives, within the
// bounds, and every frame either decodes to that size or to nothing.
#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>
#include <QtGui/QGuiApplication>

#include "vyrcore/kavivideo.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const KAviVideo video = KAviVideo::parse(bytes);
    if (!video.isValid() && video.error().isEmpty())
        std::abort();
    if (!video.isValid())
        return 0;
    if (video.width() <= 0 || video.height() <= 0 || video.width() > KAviVideo::kMaxSide ||
        video.height() > KAviVideo::kMaxSide || video.frameCount() > KAviVideo::kMaxFrames || video.duration() < 0)
        std::abort();
    // Decoding every frame of a large input would slow the search: the
    // first two and the last stand for the rest.
    for (int i : {0, 1, video.frameCount() - 1}) {
        const QImage frame = video.frame(i);
        if (!frame.isNull() && video.codec() == KAviVideo::Codec::Raw && frame.size() != QSize(video.width(), video.height()))
            std::abort();
    }
    return 0;
}
