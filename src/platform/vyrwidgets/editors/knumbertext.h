// Numbers as the editors show and read them: without the user's locale, so
// that a value typed or shown reads the same everywhere; a comma is taken
// as the decimal point too.
#pragma once

#include <QtCore/QString>

namespace knumbertext {

// `decimals` places after the point when absolute, else as many significant
// digits after the integer part; trailing zeros go.
QString format(double value, int decimals, bool absolute);
// The first number of the text (a suffix after it is ignored); "inf" and
// "-inf" are read too. False for text without a number.
bool parse(const QString &text, double &out);

} // namespace knumbertext
