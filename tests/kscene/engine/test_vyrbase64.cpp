/*
 * Pins down the base64 codec, the in-memory stream buffer, the serialised string map reader and
 * the two big-endian stream readers by exact bytes. The map tests compose their input from small
 * builders: be32 makes the numbers, utf16 the length-prefixed texts, textEntry and pointEntry the
 * entries, and mapBlock puts a header in front. read and readText then run the code under test on
 * those bytes, so a change to the layout has to be made in the builders as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "kscene/engine/vyrbase64.h"

namespace {

using Map = std::map<std::string, std::string>;

TEST(VyrBase64, Decode)
{
    struct Case {
        const char *text;
        std::string bytes;
    };
    // Four characters carry three bytes, so two leftover characters still give one byte and three
    // give two, while a single one holds only six bits. A stop inside a group follows the same
    // rule: "TW Fu" ends at the space with "TW" collected and gives "M".
    const Case cases[] = {
        {"", ""},
        {"TQ==", "M"},
        {"TWE=", "Ma"},
        {"TWFu", "Man"},
        {"TWFuTQ", "ManM"},      // a final group of two
        {"TWFuTWE", "ManMa"},    // ... and of three
        {"TWFuT", "Man"},        // a single leftover gives nothing
        {"TWFu\nTWFu", "Man"},   // anything outside the alphabet ends the input
        {"TW Fu", "M"},
        {"TWFu=TWFu", "Man"},
        {"TW-_", "M"},           // URL-safe characters are not in the alphabet
        {"+/+/", "\xFB\xFF\xBF"},
        {"AAAA", std::string(3, '\0')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vyr_base64_decode(c.text), c.bytes) << c.text;
}

TEST(VyrBase64, EncodePadsAndRoundTrips)
{
    EXPECT_EQ(vyr_base64_encode(""), "");
    EXPECT_EQ(vyr_base64_encode("M"), "TQ==");
    EXPECT_EQ(vyr_base64_encode("Ma"), "TWE=");
    EXPECT_EQ(vyr_base64_encode("Man"), "TWFu");
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // Steps of 37 give the lengths 0, 37, 74 up to 222. Their remainders modulo 3 run through 0, 1
    // and 2, so each form of padding is round-tripped.
    for (size_t n = 0; n <= all.size(); n += 37)
        EXPECT_EQ(vyr_base64_decode(vyr_base64_encode(all.substr(0, n))), all.substr(0, n)) << n;
    EXPECT_EQ(vyr_base64_encode(all).find_first_of("\r\n"), std::string::npos);
}

TEST(VyrMembuf, ReadsTheBlockThenEnds)
{
    const char block[] = {'a', 'b', 'c'};
    vyr::membuf buf(block, sizeof block);
    std::istream in(&buf);
    char out[3];
    ASSERT_TRUE(in.read(out, 3));
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_EQ(in.get(), EOF);
    EXPECT_TRUE(in.eof());

    // A fresh stream is needed here: the first one has already failed at its end, and tellg
    // returns -1 on a failed stream whatever the buffer supports.
    vyr::membuf again(block, sizeof block);
    std::istream noPos(&again);
    EXPECT_EQ(noPos.tellg(), std::streampos(-1));
}

// ------------------------------------------------- serialised map builder

std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string utf16(const std::u16string &s)
{
    // The length prefix counts bytes, not code units: "abc" is written as 6 followed by six bytes,
    // high byte first.
    std::string out = be32(uint32_t(2 * s.size()));
    for (char16_t u : s) {
        out += char(u >> 8);
        out += char(u & 0xFF);
    }
    return out;
}

// A null text is the length 0xFFFFFFFF alone, with no bytes after it.
const std::string kNullText = be32(0xFFFFFFFF);

std::string textEntry(const std::string &key, const std::string &value)
{
    // The '\0' is a char and adds one zero byte between type and value; the string literal "\0"
    // would add nothing.
    return key + be32(10) + '\0' + value;
}

std::string pointEntry(const std::string &key)
{
    // The 16 bytes are filler that the reader has to step over to find the next key.
    return key + be32(26) + '\0' + std::string(16, '\x7F');
}

std::string mapBlock(uint32_t count, const std::string &entries)
{
    // The count is written as given and may disagree with the entries, which the tests for broken
    // blocks rely on.
    return be32(18) + be32(count) + entries;
}

Map read(const std::string &block) { return vyr_string_map_read(block.data(), block.size()); }

TEST(VyrStringMap, ReadsTextsAndSkipsPoints)
{
    const std::string block = mapBlock(3, textEntry(utf16(u"name"), utf16(u"Chrome")) + pointEntry(utf16(u"pos")) +
                                              textEntry(utf16(u"group"), utf16(u"Metals")));
    EXPECT_EQ(read(block), (Map{{"name", "Chrome"}, {"group", "Metals"}}));
}

TEST(VyrStringMap, OtherTypeEndsTheReading)
{
    // The entry "b" is complete with its four-byte value, yet reading stops there, so the
    // well-formed "c" behind it is lost too.
    const std::string block = mapBlock(3, textEntry(utf16(u"a"), utf16(u"1")) + utf16(u"b") + be32(2) + '\0' +
                                              be32(5) + textEntry(utf16(u"c"), utf16(u"3")));
    EXPECT_EQ(read(block), (Map{{"a", "1"}}));
}

TEST(VyrStringMap, EmptyTextsNullTextsAndDuplicates)
{
    // A null key and an empty key are the same key "", and a later entry replaces an earlier one:
    // "k" goes from "first" to the empty text of its null value.
    const std::string block = mapBlock(4, textEntry(utf16(u"k"), utf16(u"first")) + textEntry(utf16(u""), utf16(u"")) +
                                              textEntry(kNullText, utf16(u"null key")) +
                                              textEntry(utf16(u"k"), kNullText));
    EXPECT_EQ(read(block), (Map{{"", "null key"}, {"k", ""}}));
}

TEST(VyrStringMap, KeysSortByBytes)
{
    // std::string compares its chars as unsigned, so the order is B (0x42), a (0x61), then é,
    // whose UTF-8 form starts with 0xC3.
    const std::string block = mapBlock(3, textEntry(utf16(u"\u00e9"), utf16(u"3")) + textEntry(utf16(u"a"), utf16(u"2")) +
                                              textEntry(utf16(u"B"), utf16(u"1")));
    const Map m = read(block);
    std::string order;
    for (const auto &e : m)
        order += e.second;
    EXPECT_EQ(order, "123");
}

TEST(VyrStringMap, ShortOrBrokenBlocks)
{
    EXPECT_TRUE(vyr_string_map_read(nullptr, 0).empty());
    EXPECT_TRUE(read("abc").empty());
    EXPECT_TRUE(read(be32(1)).empty());

    const std::string one = textEntry(utf16(u"a"), utf16(u"1"));
    // Counts, and text lengths, beyond the block end the reading with the
    // entries completed so far.
    EXPECT_EQ(read(mapBlock(0xFFFFFFFF, one)), (Map{{"a", "1"}}));
    EXPECT_EQ(read(mapBlock(2, one + textEntry(utf16(u"b"), be32(0x7FFFFFFE) + "xy"))), (Map{{"a", "1"}}));
    // 0xFFFFFFF0 is not the null marker, so it counts as an ordinary length that is far too large.
    EXPECT_EQ(read(mapBlock(2, one + be32(0xFFFFFFF0) + "key")), (Map{{"a", "1"}}));

    // Every cut of a good block gives a subset of its entries.
    const std::string block = mapBlock(3, one + pointEntry(utf16(u"p")) + textEntry(utf16(u"b"), utf16(u"22")));
    const Map full = read(block);
    ASSERT_EQ(full.size(), 2u);
    // The map's at() throws for an unknown key, so a cut that yields an invented key fails as
    // surely as one that yields a wrong value.
    for (size_t n = 0; n < block.size(); ++n) {
        const std::string cut = block.substr(0, n);
        for (const auto &e : read(cut))
            EXPECT_EQ(full.at(e.first), e.second) << n;
    }
}

TEST(VyrStringMap, ThroughBase64)
{
    const std::string block = mapBlock(1, textEntry(utf16(u"name"), utf16(u"Gold")));
    const std::string bytes = vyr_base64_decode(vyr_base64_encode(block));
    EXPECT_EQ(vyr_string_map_read(bytes.data(), bytes.size()), (Map{{"name", "Gold"}}));
}

std::string readText(const std::string &bytes, std::string *rest = nullptr)
{
    std::istringstream in(bytes);
    std::string text = vyr_read_utf16_text(in);
    // What is left in the stream shows exactly where the reader stopped.
    if (rest)
        *rest = std::string(std::istreambuf_iterator<char>(in), {});
    return text;
}

TEST(VyrReadUtf16Text, ConvertsToUtf8)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // An unpaired surrogate becomes one U+FFFD, and the unit after it is still converted by
    // itself. Of two highs and a low, the first high is replaced and the second pairs with the
    // low.
    const Case cases[] = {
        {"empty", be32(0), ""},
        {"null", kNullText, ""},
        {"ascii", utf16(u"abc"), "abc"},
        {"two and three bytes", utf16(u"\u00e9\u20ac"), "\xC3\xA9\xE2\x82\xAC"},
        {"pair", utf16(u"\U0001F600"), "\xF0\x9F\x98\x80"},
        {"lone high at end", utf16(std::u16string(u"a") + char16_t(0xD83D)), "a" + fffd},
        {"high then letter", utf16(std::u16string(1, char16_t(0xD83D)) + u"b"), fffd + "b"},
        {"lone low", utf16(std::u16string(1, char16_t(0xDE00)) + u"c"), fffd + "c"},
        {"two highs then low", utf16(std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}),
         fffd + "\xF0\x9F\x98\x80"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readText(c.bytes), c.text) << c.name;
}

TEST(VyrReadUtf16Text, OddLastByteIsNotRead)
{
    std::string rest;
    // Length 3 holds one whole code unit, 0x0041, and half of another. The explicit size 2 keeps
    // the leading zero byte of the literal.
    EXPECT_EQ(readText(be32(3) + std::string("\0A", 2) + "X", &rest), "A");
    EXPECT_EQ(rest, "X");
}

TEST(VyrReadBe32, BigEndian)
{
    std::istringstream in(std::string("\x12\x34\x56\x78\x9A", 5));
    EXPECT_EQ(vyr_read_be32(in), 0x12345678u);
    // Only one byte is left for the second read, which gives 0 and sets the fail bit instead of
    // returning a partial number.
    EXPECT_EQ(vyr_read_be32(in), 0u);
    EXPECT_TRUE(in.fail());
}

} // namespace
