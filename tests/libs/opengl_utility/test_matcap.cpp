/*
 * Walks a table of matcaps, checking that each maps to its expected resource path and that the
 * image there decodes, is square, and has the right tint and lighting. A failed ASSERT ends the
 * whole test, so later table rows are then not checked.
 */
#include <gtest/gtest.h>

#include "libs/opengl_utility/core/matcap.h"

#include <QColor>
#include <QFile>
#include <QImage>

using namespace opengl;

// The images come from the library's resources; each is a lit sphere seen
// head-on, tinted, brighter towards the upper-left light than at the rim.
TEST(Matcap, ImagesLoadThroughTheResourcesWithTheirTint)
{
    struct Case { Matcap matcap; const char *path; int dominant; }; // 0 red, 2 blue, -1 grey
    const Case cases[] = {
        {Matcap::SoftBlue, ":/res/matcap/soft_blue.png", 2},
        {Matcap::SoftRed, ":/res/matcap/soft_red.png", 0},
        {Matcap::SoftWhite, ":/res/matcap/soft_white.png", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_STREQ(matcapResource(c.matcap), c.path);
        ASSERT_TRUE(QFile::exists(c.path));
        const QImage image(c.path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), image.height());
        const int n = image.width();
        const QColor centre = image.pixelColor(n / 2, n / 2);
        const int rgb[3] = {centre.red(), centre.green(), centre.blue()};
        if (c.dominant < 0) {
            EXPECT_EQ(rgb[0], rgb[1]);
            EXPECT_EQ(rgb[1], rgb[2]);
        } else {
            for (int k = 0; k < 3; ++k) {
                if (k != c.dominant) {
                    EXPECT_GT(rgb[c.dominant], rgb[k]) << "channel " << k;
                }
            }
        }
        // QColor::value() is the largest of the three channels, so one comparison serves tinted
        // and grey images alike. For n = 256 the lit sample is at (76, 76), against (179, 179) and
        // (128, 254).
        const int lit = image.pixelColor(n * 3 / 10, n * 3 / 10).value();
        EXPECT_GT(lit, image.pixelColor(n * 7 / 10, n * 7 / 10).value());
        EXPECT_GT(lit, image.pixelColor(n / 2, n - 2).value());
    }
}
