// Colour management of displayed 8-bit images.
#pragma once

#include <QtCore/QByteArray>

class KColorManagement {
public:
    // Colour-managed copy of width x height RGB pixels (3 bytes each, rows
    // without padding). The display profile is sRGB, so the copy equals the
    // input; empty when the size is not positive or the pixels are missing.
    // The result owns its pixels.
    static QByteArray transformImage(const unsigned char *rgb, int width, int height);
};
