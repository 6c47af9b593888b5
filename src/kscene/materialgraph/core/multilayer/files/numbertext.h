// Numbers in optics files: read by hand in the C locale, whatever locale the
// program runs in, and without regular expressions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyrrender/optics/narrowfloat.h"

namespace vyr {

// Moves `pos` past blanks (space, tab, vertical tab, form feed, CR, LF).
void skipBlanks(std::string_view text, size_t &pos);

// A decimal real at `pos`: [+-] digits [. digits] or [+-] . digits, then an
// optional exponent [eE][+-]digits. On success `pos` moves past it; a
// number too large for a double, or no number at all, answers false and
// leaves `pos` where it was.
bool readReal(std::string_view text, size_t &pos, double &value);

// Unsigned decimal digits at `pos` that fit in [0, max]. On success `pos`
// moves past them; otherwise it is left where it was.
bool readCount(std::string_view text, size_t &pos, int64_t max, int64_t &value);


// Formats with printf's "%W.Pf" rules (width W, P digits after the point)
// in the C locale; returns the text.
std::string formatFixed(double value, int width, int precision);

} // namespace vyr
