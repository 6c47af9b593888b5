// Pieces of scene text shared by its writer and its parser: numbers in a
// locale-independent shortest round-trip form, quoted strings, Base64, the
// words that start statements, and the text of a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vyrscenetext {

// Shortest text that reads back as the same float. A lone float (`scalar`)
// always shows a point or an exponent so that it reads back as a float.
void appendFloat(std::string &out, float value, bool scalar);
void appendDouble(std::string &out, double value);
void appendInt(std::string &out, int64_t value);
void appendHex(std::string &out, uint32_t value);
// Between double quotes; '"', '\\' and control bytes are escaped.
void appendQuoted(std::string &out, std::string_view text);
// A parameter key: bare when it reads back as a key, else quoted.
void appendKey(std::string &out, std::string_view key);

// A short, printable quotation of outside text for a message: at most
// kExcerptBytes of it, control bytes escaped, and the length of the rest.
constexpr size_t kExcerptBytes = 48;
std::string excerpt(std::string_view text);

// True for the words that start a statement (so a key spelled so is quoted).
bool isKeyword(std::string_view word);

std::string base64Encode(const void *data, size_t size);
// Strict: only the padded standard alphabet. False on anything else.
bool base64Decode(std::string_view text, std::string &out);
// Length of the padded Base64 text of `size` bytes.
size_t base64Length(size_t size);

// 0..15, or -1 for a character that is no hexadecimal digit.
int hexDigit(char c);
// Two digits per byte; false on anything else.
bool hexDecode(std::string_view text, std::string &out);

// The text of a value in the form vyrScene_api::param takes (see
// vyrsceneapi.h); false for types that have no text.
bool appendValue(std::string &out, int32_t type, const void *value);
// One list item (a plain value, a text or a shader reference).
bool appendListItem(std::string &out, int32_t type, const void *value);

} // namespace vyrscenetext
