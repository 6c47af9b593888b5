// Texture files as the editors read them: whatever the bytes are, a file
// that exists gives valid information whose thumbnail, when there is one,
// fits the thumbnail size; the cache hands back what it read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <QtCore/QCoreApplication>

#include "vyrcore/kimagecache.h"
#include "vyrcore/kimageinfo.h"
#include "scratchfolder.h"

namespace {

std::string g_file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    g_file = makeScratchFolder("fuzz_image_info") + "/texture";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeScratchFile(g_file, data, size);
    const QString file = QString::fromStdString(g_file);
    KImageCache cache;
    const KImageInfo info = cache.load(file);
    if (!info.isValid() || info.fileName() != file)
        __builtin_trap();
    const QImage thumbnail = info.thumbnail();
    if (info.hasThumbnail() &&
        (thumbnail.width() > KImageInfo::kThumbnailSide || thumbnail.height() > KImageInfo::kThumbnailSide))
        __builtin_trap();
    if (cache.load(file).thumbnail().cacheKey() != thumbnail.cacheKey())
        __builtin_trap();
    return 0;
}
