// Names from outside (a package, a scene) as lists, tabs, menus and message
// boxes show them: control, format and separator characters become \uXXXX
// codes, so a name can neither forge lines nor reorder the text after it,
// and a long one is cut in the middle; the caller shows it whole (as codes)
// in a tooltip.
#pragma once

#include <QtCore/QString>

namespace KShownText {

// Characters a shown name keeps at most.
constexpr int kMaxChars = 80;

// The text with codes for the invisible characters.
QString codes(const QString &text);
// The same, cut to `maxChars` with an ellipsis in the middle when longer.
QString elided(const QString &text, int maxChars = kMaxChars);

} // namespace KShownText
