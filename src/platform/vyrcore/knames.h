// Name helpers shared by the lists of materials, cameras and model sets.
#pragma once

#include <QtCore/QString>

#include <utility>

// Natural order: letters without regard to case, digit runs by value
// ("Mat 2" before "Mat 10"); names equal that way fall back to exact order.
bool nameLessThan(const QString &a, const QString &b);

// The name and its trailing number, -1 when it has none. The base loses the
// number and the separators before it (blanks, '#', '_', '-', '.'); a name
// that is only a number keeps its text and has no number.
std::pair<QString, int> splitTrailingNumber(const QString &name);
QString stripTrailingNumber(const QString &name);
