// Base64 text, a stream buffer over a caller's memory, and the reader of the
// key/value map that material metadata carries behind its Base64 text
// (a data-stream map: big-endian numbers, UTF-16 texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <streambuf>
#include <string>
#include <string_view>

// Standard alphabet. Decoding stops at the first "=" or other character
// outside the alphabet and never fails; a final group of two or three
// characters gives one or two bytes.
std::string vyr_base64_decode(std::string_view text);
// Padded with "=", no line breaks.
std::string vyr_base64_encode(std::string_view bytes);

namespace vyr {

// The get area is the caller's block: not copied, not owned, no positioning.
class membuf : public std::streambuf {
public:
    membuf(const char *start, size_t size);
};

} // namespace vyr

// The text entries of a serialised map, by key. The block is only read;
// reading stops at the first entry of another type or at an entry the block
// does not hold whole, keeping the entries before it.
std::map<std::string, std::string> vyr_string_map_read(const void *start, size_t size);
// Four bytes, big-endian; 0 when the stream holds fewer.
uint32_t vyr_read_be32(std::istream &stream);
// A byte length and that many bytes of UTF-16BE, returned as UTF-8. The null
// text (length 0xFFFFFFFF) reads as empty; a lone surrogate becomes U+FFFD.
std::string vyr_read_utf16_text(std::istream &stream);
