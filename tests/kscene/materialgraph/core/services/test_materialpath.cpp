// The node path syntax alone: which texts are paths, sub-material
// positions and parameter steps.
#include <gtest/gtest.h>

#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene/materialgraph/core/services/materialpath.h"
#include "support/testsupport.h"

using namespace vyrMaterialGraph;

namespace {

// Checks three text parsers by feeding them literals and comparing what they return, with no graph
// or engine behind them. One test splits whole paths; two table-driven tests then read single
// parts, as a sub-material number or as a parameter step. The parts of a split path, such as 0 and
// surface from //0//surface/, are the kind of text the other two parsers take.
TEST(MaterialPathSyntax, SplitsOnlyAbsolutePaths)
{
    EXPECT_FALSE(splitMaterialPath(QString()));
    EXPECT_FALSE(splitMaterialPath(QStringLiteral("")));
    EXPECT_FALSE(splitMaterialPath(QStringLiteral("surface/diffuse")));
    EXPECT_FALSE(splitMaterialPath(QStringLiteral(" /surface")));
    EXPECT_FALSE(splitMaterialPath(QStringLiteral("\\surface")));
    // Slashes alone are a valid path without parts, which is a different result from text that is
    // no path. Repeated and trailing slashes add no empty parts.
    EXPECT_EQ(*splitMaterialPath(QStringLiteral("/")), QStringList());
    EXPECT_EQ(*splitMaterialPath(QStringLiteral("///")), QStringList());
    EXPECT_EQ(*splitMaterialPath(QStringLiteral("//0//surface/")), (QStringList{"0", "surface"}));
}

struct IndexCase {
    const char *part;
    bool ok;
    int32_t value;
};

TEST(MaterialPathSyntax, SubMaterialPositionIsAPlainDecimal)
{
    const IndexCase cases[] = {
        {"0", true, 0},          {"12", true, 12},          {"007", true, 7},    {"-1", true, -1},
        {"+2", true, 2},         {"2147483647", true, 2147483647},
        {"x", false, 0},         {"1x", false, 0},          {" 1", false, 0},    {"1 ", false, 0},
        {"0x1", false, 0},       {"1.0", false, 0},         {"", false, 0},      {"-", false, 0},
        {"2147483648", false, 0}, {"99999999999999999999", false, 0},
        // Digits of another script are no decimal here.
        {"\xd9\xa1", false, 0},
    };
    for (const IndexCase &c : cases) {
        SCOPED_TRACE(c.part);
        const auto index = parseSubMaterialIndex(QString::fromUtf8(c.part));
        // A mismatch ends the test here, so the index is dereferenced only when it holds a value.
        // The text -1 passes, so the parser checks form and int32 range, not whether such a
        // position exists.
        ASSERT_EQ(bool(index), c.ok);
        if (c.ok) {
            EXPECT_EQ(*index, c.value);
        }
    }
}

struct StepCase {
    const char *part;
    bool ok;
    const char *parameter;
    // -1 marks a step without an index; as the brackets take digits only, no written index can
    // produce it.
    int32_t index;
};

TEST(MaterialPathSyntax, StepsTakeABracketedIndexAtTheEndOnly)
{
    const StepCase cases[] = {
        {"diffuse", true, "diffuse", -1},
        {"diffuse[2]", true, "diffuse", 2},
        {"labels[007]", true, "labels", 7},
        {"a[1][2]", true, "a[1]", 2},
        {"[3]", true, "", 3},
        // Anything but digits in the brackets is part of the name.
        {"diffuse[x]", true, "diffuse[x]", -1},
        {"diffuse[-1]", true, "diffuse[-1]", -1},
        {"diffuse[]", true, "diffuse[]", -1},
        {"diffuse[2", true, "diffuse[2", -1},
        {"diffuse2]", true, "diffuse2]", -1},
        {"diffuse[2]x", true, "diffuse[2]x", -1},
        {"diffuse[ 2]", true, "diffuse[ 2]", -1},
        {"diffuse[\xd9\xa1]", true, "diffuse[\xd9\xa1]", -1},
        {"line\nbreak[1]", true, "line\nbreak", 1},
        // An index beyond int32 selects nothing rather than edge 0.
        {"diffuse[2147483648]", false, "", 0},
        {"diffuse[99999999999999999999]", false, "", 0},
        {"diffuse[2147483647]", true, "diffuse", 2147483647},
    };
    for (const StepCase &c : cases) {
        SCOPED_TRACE(c.part);
        // The last bracket pair decides: a[1][2] gives the name a[1] and the index 2.
        const auto step = parseMaterialPathStep(QString::fromUtf8(c.part));
        ASSERT_EQ(bool(step), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(step->parameter, QString::fromUtf8(c.parameter));
        EXPECT_EQ(step->index, c.index);
    }
}

} // namespace
