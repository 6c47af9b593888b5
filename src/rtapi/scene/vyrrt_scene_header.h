// The header lines of a scene file: signature, format version and the
// import-file marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rtapi/api/vyrrt_result.h"

namespace vyrRT_scene_header {

constexpr const char kSignature[] = "//---tovrin:oss:";
constexpr size_t kSignatureLength = sizeof(kSignature) - 1;
constexpr const char kImportLine[] = "//---import:oss:1";
// Formats above this one were written by a newer program.
constexpr int32_t kNewestFormat = 10;

// The version code of the first line, or `unknown` when its format number
// is not listed. The number is read whole: ":10" is format 10, not 1.
int32_t version_code(const std::string &header, int32_t unknown);
// True when the format number (before the first '-' after the second ':')
// is above kNewestFormat; a header without those marks passes.
bool newer_format(const std::string &header);
// True when one of the first `line_starts` line starts after the first line
// begins with the import line.
bool import_line(const std::string &header, int line_starts);

// Up to `max` bytes from the start of the file; false when it cannot be
// opened.
bool read_start(const char *path, size_t max, std::string &bytes);

// The checks of a scene file. The version code goes to `code` when given.
vyrRT_RESULT check_signature(const char *path, uint32_t *code);
vyrRT_RESULT check_header(const char *path, int32_t *code);
// Only the open, length and newer-format tests.
vyrRT_RESULT quick_version_test(const char *path);

} // namespace vyrRT_scene_header
