// The measured-material container the cache stand-in reads. There is no
// decoder of the real measured-material format here; this small text form
// carries the four properties the material nodes read, and nothing else is
// accepted.
//
// Layout (UTF-8 text, at most kAxfContainerMaxBytes bytes, lines ended by
// "\n" or "\r\n", the last line's end optional):
//
//   VYRAXF 1
//   representation <0 SVBRDF | 1 car paint>
//   width_mm <physical width in millimetres>
//   height_mm <physical height in millimetres>
//   clearcoat <0 | 1>
//   flakes <0 | 1>
//
// The first line is exactly the magic line. Each further line is a key, one
// blank and a value; each of the five keys appears exactly once, in any
// order; no other key, no empty line, no leading or trailing blanks. The
// sizes are decimal numbers ("." as the point, whatever the locale), finite,
// greater than 0 and at most kAxfMaxSizeMm.
#pragma once

#include <cstddef>

#include "vyrcache/vyrcache.h"

namespace vyr {

constexpr size_t kAxfContainerMaxBytes = 4096;
constexpr double kAxfMaxSizeMm = 1.0e6;

// True and the record in `out` when the bytes are a container as above;
// false leaves `out` unchanged.
bool parseAxfContainer(const char *data, size_t size, axfData &out);

} // namespace vyr
