// Files opened by UTF-8 names, and the executable's path in UTF-8.
#pragma once

#include <cstdio>
#include <string>

// The code point of the UTF-8 sequence at `i`, moving `i` past it; false,
// U+FFFD and `i` one byte on where the bytes there are not UTF-8.
bool vyr_utf8_next(const std::string &text, size_t &i, char32_t &c);
// Malformed UTF-8 (bad or missing continuation bytes, overlong forms,
// surrogates, values above U+10FFFF) raises std::range_error.
std::wstring vyr_utf8_to_wide(const std::string &text);
// Null when the file cannot be opened or a name is not UTF-8.
FILE *vyr_fopen_utf8(const std::string &file_name, const std::string &mode);
// Empty when the system does not tell.
std::string vyr_executable_path();
