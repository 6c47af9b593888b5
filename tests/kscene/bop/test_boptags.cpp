/*
 * Checks the tag helpers against tables written out by hand. Classification, kind names and value
 * type names run over all 256 byte values, so bytes outside the tables are tested for their
 * fallback as well. Sizes, type codes and printed tags are checked on listed cases. The type codes
 * expected of the scalar tags are also positions in the list of value type names: 'V' has code 12,
 * and entry 12 there is double3.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kscene/bop/boptags.h"

namespace {

// A search in a std::string covers just its size, so byte 0 is not found in either alphabet,
// whereas strchr would match the terminator.
bool in(const std::string &set, int byte) { return set.find(char(byte)) != std::string::npos; }

const std::string kAlphabet = "BiIjJwWlLsSZfFvVMcCU<>[]{(}";
const std::string kScalars = "BiIjJwWlLfFvVMcC";

TEST(BopTags, ClassifiesEveryByte)
{
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(bop::isTag(uint8_t(b)), in(kAlphabet, b));
        EXPECT_EQ(bop::isScalarTag(uint8_t(b)), in(kScalars, b));
        EXPECT_EQ(bop::isUnsignedTag(uint8_t(b)), in("IJLW", b));
        EXPECT_EQ(bop::isKind(uint8_t(b)), b <= 10);
        if (!in(kScalars, b)) {
            EXPECT_EQ(bop::tagSize(uint8_t(b)), 0u);
        }
        // 'U' is left out because it has a type code, 17, although its size is 0 like that of the
        // other non-scalar tags.
        if (!in(kScalars + "U", b)) {
            EXPECT_EQ(bop::tagType(uint8_t(b)), 0);
        }
    }
    // Of the bracket characters just ')' is missing from the alphabet: '(' is a tag, ')' is not.
    EXPECT_FALSE(bop::isTag(')'));
    EXPECT_EQ(std::string(bop::kTagAlphabet), kAlphabet);
}

TEST(BopTags, ScalarSizesAndTypes)
{
    struct Case {
        char tag;
        uint32_t size;
        uint8_t type;
    };
    const Case cases[] = {
        {'B', 1, 1},   {'i', 1, 2},   {'j', 2, 3},  {'w', 4, 4},  {'l', 8, 5},  {'I', 1, 6},
        {'J', 2, 7},   {'W', 4, 8},   {'L', 8, 9},  {'f', 4, 10}, {'F', 8, 11}, {'V', 24, 12},
        {'v', 12, 13}, {'M', 128, 14}, {'c', 12, 15}, {'C', 16, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(bop::tagSize(uint8_t(c.tag)), c.size);
        EXPECT_EQ(bop::tagType(uint8_t(c.tag)), c.type);
        EXPECT_EQ(bop::tagByteCount(uint8_t(c.tag), 3), 3u * c.size);
    }
    EXPECT_EQ(bop::tagType('U'), 17);
    EXPECT_EQ(bop::tagByteCount('U', 5), 0u);
}

TEST(BopTags, KindNames)
{
    const char *names[] = {"Document",    "Custom",        "Object",       "Group",
                           "Geometry",    "Camera",        "Environment",  "Hdri.Document",
                           "Hdri.Element", "Hdri.Brush"};
    for (int k = 0; k < 256; ++k) {
        std::ostringstream s;
        bop::kindName(s, uint8_t(k));
        EXPECT_EQ(s.str(), k < 10 ? names[k] : "Unkown") << k;
    }
}

TEST(BopTags, ValueTypeNames)
{
    const char *names[] = {"Invalid", "bool",     "int8_t",   "int16_t", "int32_t",
                           "int64_t", "uint8_t",  "uint16_t", "uint32_t", "uint64_t",
                           "float",   "double",   "double3",  "float3",  "matrix",
                           "RGB",     "RGBA",     "string",   "object",  "list"};
    for (int c = 0; c < 256; ++c) {
        EXPECT_STREQ(bop::valueTypeName(uint8_t(c)), c < 20 ? names[c] : "Unknown") << c;
        std::ostringstream s;
        bop::printValueType(s, uint8_t(c));
        EXPECT_EQ(s.str(), bop::valueTypeName(uint8_t(c)));
    }
}

TEST(BopTags, PrintTag)
{
    auto printed = [](uint8_t t) {
        std::ostringstream s;
        bop::printTag(s, t);
        return s.str();
    };
    // 'U' prints as a word; the others tried here print as their own character, even ')', which is
    // no tag.
    EXPECT_EQ(printed('U'), "String");
    EXPECT_EQ(printed('w'), "w");
    EXPECT_EQ(printed('{'), "{");
    EXPECT_EQ(printed(')'), ")");
}

} // namespace
