// Update server replies: any document is walked or refused without a crash.
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

#include "viewer/update/updatereply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document(reinterpret_cast<const char *>(data), int(size));
    const viewer::UpdateReply reply = viewer::parseUpdateReply(document);
    if (!reply.wellFormed && reply.releases.size() > document.size())
        __builtin_trap();
    return 0;
}
