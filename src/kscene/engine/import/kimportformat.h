// What kind of file an import reads, from its name: 43 format flags.
#pragma once

#include <array>
#include <cstdint>
#include <string>

using KImportFormatFlags = std::array<uint8_t, 43>;

enum KImportFormatFlag : int {
    kFormatNative = 9,        // qsn, zlf, oss
    kFormatCad = 30,          // the CAD formats
    kFormatMergeParts = 33,   // objects are merged unless parts stay separate
};

// Sets the flags of `file_name`'s extension; false when the extension is
// missing or unknown (the flags then stay as the digit rule left them).
bool vyr_classify_import_file(const std::string &file_name, KImportFormatFlags &flags);
// True when the file opens and its first four bytes are "#UGC".
bool vyr_sniff_ugc(const std::string &file_name);
