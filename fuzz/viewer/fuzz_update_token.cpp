// Update tokens from hexadecimal text: any input reads or is refused, and a
// token that reads writes back to a record that reads to the same token.
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

#include "viewer/update/updatetoken.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    UpdateToken token;
    if (token.fromHex(text)) {
        UpdateToken again;
        if (!again.fromHex(token.toHex()) || !(again == token))
            __builtin_trap();
    }
    // The same bytes as a record.
    UpdateToken record;
    record.fromHex(text.toHex());
    return 0;
}
