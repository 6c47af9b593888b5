// Feeds bytes to the reader of the web export settings document: as the
// stored text itself, and hex-encoded so that the XML reader sees them.
// Whatever it reads must write a document that reads back the same.
#include <QtCore/QByteArray>

#include <cstdint>
#include <cstdlib>

#include "kscene/webexport/kxrsettings.h"

namespace {

void readBack(const KXRSettings &s)
{
    KXRSettings again;
    again.readDocumentText(s.documentText().constData(), 8);
    if (again.documentXml() != s.documentXml())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const unsigned version = size ? data[0] % 10 : 0;
    KXRSettings s;
    s.readDocumentText(bytes.constData(), version);
    s.readDocumentText(bytes.toHex().constData(), version);
    readBack(s);
    return 0;
}
