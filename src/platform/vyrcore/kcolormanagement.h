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

    static constexpr int kClutSide = 33;
    // Off unless the user turned it on.
    bool colorManagementEnabled() const { return m_enabled; }
    void setColorManagementEnabled(bool on) { m_enabled = on; }
    // A 33 x 33 x 33 table of RGB floats, red varying fastest, from linear
    // display values to the monitor's; false without a table. The display
    // profile is sRGB, so the table is the identity.
    bool make_CLUT(float *table) const;

private:
    bool m_enabled = false;
};
