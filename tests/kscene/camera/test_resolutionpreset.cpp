/*
 * Checks the two lists of standard picture sizes, landscape and portrait, in three independent
 * ways. Sample rows are compared with literal values, both lists are walked side by side to show
 * that each row is the other with width and height exchanged, and the paper rows are recalculated
 * from their physical sizes. Rows are numbered from 1 here, while the lists are indexed from 0, so
 * each lookup subtracts one. Inserting or moving a row shifts the numbers used in all three
 * checks.
 */
#include <gtest/gtest.h>

#include "kscene/camera/resolutionpreset.h"

#include <cmath>

namespace {

struct Row { int index; const char *name; int width, height; bool isRatio, isSeparator; };

// Looks the row up with at(), so a list that is too short throws instead of reading past its end.
// The trace adds the row number to a failure.
void expectRow(const std::vector<ResolutionPreset> &list, const Row &r)
{
    SCOPED_TRACE(r.index);
    const ResolutionPreset &p = list.at(size_t(r.index - 1));
    EXPECT_EQ(p.name, QString::fromLatin1(r.name));
    EXPECT_EQ(p.width, r.width);
    EXPECT_EQ(p.height, r.height);
    EXPECT_EQ(p.isRatio, r.isRatio);
    EXPECT_EQ(p.isSeparator, r.isSeparator);
}

// The rows of each group boundary and kind, numbered from 1.
constexpr int kSeparatorRows[] = {5, 10, 15, 20};
// These rows hold proportions such as 16:9 and not sizes in pixels or points.
constexpr int kRatioRows[] = {21, 22, 23, 24};

// The array's length is part of the parameter type, so a table that grows past four rows will not
// compile here until this is changed too.
bool listed(const int (&rows)[4], int row)
{
    for (int r : rows)
        if (r == row)
            return true;
    return false;
}

} // namespace

TEST(ResolutionPresets, SampleRowsAreExact)
{
    const Row landscape[] = {
        {1, "800 x 600", 800, 600, false, false},
        {5, "", -1, -1, false, true},
        {9, "1920 x 1080", 1920, 1080, false, false},
        {16, "US Letter", 792, 612, false, false},
        {19, "A3", 1191, 842, false, false},
        {24, "16:9", 16, 9, true, false},
    };
    const Row portrait[] = {
        {1, "600 x 800", 600, 800, false, false},
        {7, "480 x 720", 480, 720, false, false},
        {14, "1600 x 2560", 1600, 2560, false, false},
        {17, "US Tabloid", 792, 1224, false, false},
        {20, "", -1, -1, false, true},
        {22, "3:4", 3, 4, true, false},
    };
    for (const Row &r : landscape)
        expectRow(standardLandscapePresets(), r);
    for (const Row &r : portrait)
        expectRow(standardPortraitPresets(), r);
}

TEST(ResolutionPresets, BothListsShareGroupsKindsAndExchangedSizes)
{
    const auto &land = standardLandscapePresets();
    const auto &port = standardPortraitPresets();
    // The sizes are checked with a fatal assertion because the loop indexes both lists up to 23
    // without a bounds check.
    ASSERT_EQ(land.size(), 24u);
    ASSERT_EQ(port.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i + 1);
        const ResolutionPreset &l = land[size_t(i)], &p = port[size_t(i)];
        const bool separator = listed(kSeparatorRows, i + 1), ratio = listed(kRatioRows, i + 1);
        for (const ResolutionPreset *row : {&l, &p}) {
            EXPECT_EQ(row->isSeparator, separator);
            EXPECT_EQ(row->isRatio, ratio);
        }
        // This holds for separators as well, since their width and height are both -1.
        EXPECT_EQ(p.width, l.height);
        EXPECT_EQ(p.height, l.width);
        if (separator) {
            EXPECT_TRUE(l.name.isEmpty());
            EXPECT_TRUE(p.name.isEmpty());
            EXPECT_EQ(l.width, -1);
            EXPECT_EQ(l.height, -1);
        } else if (ratio) {
            EXPECT_EQ(l.name, QString("%1:%2").arg(l.width).arg(l.height));
            EXPECT_EQ(p.name, QString("%1:%2").arg(p.width).arg(p.height));
        } else if (i + 1 >= 16) {
            // Separators and ratios were handled above, so this branch sees only rows 16 to 19.
            EXPECT_EQ(p.name, l.name); // paper keeps its name
        } else {
            EXPECT_EQ(l.name, QString("%1 x %2").arg(l.width).arg(l.height));
            EXPECT_EQ(p.name, QString("%1 x %2").arg(p.width).arg(p.height));
        }
    }
}

TEST(ResolutionPresets, PaperRowsArePageSizesInPoints)
{
    // Long side first in landscape, inches or millimetres to whole points.
    struct Paper { int row; double longSide, shortSide; };
    // A point is 1/72 inch and an inch is 25.4 mm, so a millimetre is about 2.835 points. The long
    // side of A4 is 297 mm, or 841.89 points, which rounds to 842.
    constexpr double kInch = 72.0, kMm = 72.0 / 25.4;
    const Paper papers[] = {{16, 11 * kInch, 8.5 * kInch}, {17, 17 * kInch, 11 * kInch},
                            {18, 297 * kMm, 210 * kMm}, {19, 420 * kMm, 297 * kMm}};
    for (const Paper &p : papers) {
        const ResolutionPreset &row = standardLandscapePresets()[size_t(p.row - 1)];
        // Rounding to the nearest point matters: the long side of A3 comes to 1190.55, and cutting
        // off the fraction would give 1190 instead of 1191.
        EXPECT_EQ(row.width, int(std::lround(p.longSide))) << row.name.toStdString();
        EXPECT_EQ(row.height, int(std::lround(p.shortSide))) << row.name.toStdString();
    }
}
