/*
 * Compares the exact bytes produced by the writer functions with expected strings put together in
 * the tests. The cases run through one helper that gives a fresh writer its own string stream and
 * returns what arrived there, so no case sees the output of another. Length prefixes are tested at
 * the limits of their three forms, then single fields, values and arrays, and last a long array
 * and a complete small record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bopbytes.h"
#include "kscene/bop/bopwriter.h"

namespace {

using namespace boptest;

std::string written(const std::function<void(bop::Writer &)> &write)
{
    std::ostringstream s;
    bop::Writer w(s);
    write(w);
    // The stream is read while the writer is still alive, so its bytes must have reached the
    // stream by then and not wait for the destructor.
    return s.str();
}

TEST(BopWriter, LengthTakesShortestForm)
{
    struct Case {
        uint64_t n;
        std::string bytes;
    };
    // Up to 255 a length takes 's' and one byte, up to 4294967295 'S' and four, beyond that 'Z'
    // and eight, low byte first: 256 becomes 00 01 00 00. Expected strings that contain zero bytes
    // are given a size, because a bare literal would end at the first zero.
    const Case cases[] = {
        {0, "s" + byte(0)},
        {200, "s" + byte(0xC8)},
        {255, "s" + byte(0xFF)},
        {256, std::string("S\x00\x01\x00\x00", 5)},
        {4294967295ull, "S\xFF\xFF\xFF\xFF"},
        {4294967296ull, std::string("Z\x00\x00\x00\x00\x01\x00\x00\x00", 9)},
        {~0ull, "Z" + std::string(8, '\xFF')},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(written([&](bop::Writer &w) { bop::writeLength(w, c.n); }), c.bytes) << c.n;
    }
    EXPECT_TRUE(bop::fitsByte(255));
    EXPECT_FALSE(bop::fitsByte(256));
    EXPECT_TRUE(bop::fitsWord(4294967295ull));
    EXPECT_FALSE(bop::fitsWord(4294967296ull));
}

TEST(BopWriter, FieldAndValueBytes)
{
    const int32_t i32 = -2;
    const uint32_t u32 = 0xA1B2C3D4;
    const uint8_t u8 = 0x7F;
    const bool yes = true;
    const float f = 1.5f;
    const vyrColor c(0.25f, 0.5f, 1.f);
    const std::string key = "k";
    struct Case {
        const char *name;
        std::function<void(bop::Writer &)> write;
        std::string bytes;
    };
    // Fields begin with their key, values have none. Array lengths count bytes, not elements:
    // three colours of 12 bytes give 36. Empty strings, keys and arrays still write a length of 0,
    // and a null pointer is accepted with a count of 0. The string value takes an explicit size,
    // so "a\0b" keeps all three bytes.
    const Case cases[] = {
        {"string", [](bop::Writer &w) { bop::writeStringField(w, "name", "abc"); }, str("name") + "U" + str("abc")},
        {"empty string", [](bop::Writer &w) { bop::writeStringField(w, "e", ""); }, str("e") + "U" + len(0)},
        {"empty key", [&](bop::Writer &w) { bop::writeInt32Field(w, "", i32); }, len(0) + "w" + raw(i32)},
        {"uint8", [&](bop::Writer &w) { bop::writeUInt8Field(w, "b", u8); }, str("b") + "I" + byte(0x7F)},
        {"int32", [&](bop::Writer &w) { bop::writeInt32Field(w, "i", i32); }, str("i") + "w" + le(uint32_t(i32), 4)},
        {"uint32", [&](bop::Writer &w) { bop::writeUInt32Field(w, "u", u32); }, str("u") + "W" + le(u32, 4)},
        {"bool", [&](bop::Writer &w) { bop::writeBoolField(w, "locked", yes); }, str("locked") + "B" + byte(1)},
        {"float", [&](bop::Writer &w) { bop::writeFloatField(w, "f", f); }, str("f") + "f" + raw(f)},
        {"colour", [&](bop::Writer &w) { bop::writeColorField(w, "c", c); }, str("c") + "c" + raw(0.25f) + raw(0.5f) + raw(1.f)},
        {"keyed int32", [&](bop::Writer &w) { bop::writeKeyedValue(w, key, i32); }, str("k") + "w" + raw(i32)},
        {"keyed float", [&](bop::Writer &w) { bop::writeKeyedValue(w, key, f); }, str("k") + "f" + raw(f)},
        {"keyed colour", [&](bop::Writer &w) { bop::writeKeyedValue(w, key, c); }, str("k") + "c" + raw(c)},
        {"int32 value", [&](bop::Writer &w) { bop::writeInt32Value(w, i32); }, "w" + raw(i32)},
        {"float value", [&](bop::Writer &w) { bop::writeFloatValue(w, f); }, "f" + raw(f)},
        {"colour value", [&](bop::Writer &w) { bop::writeColorValue(w, c); }, "c" + raw(c)},
        {"string value", [](bop::Writer &w) { bop::writeStringValue(w, "a\0b", 3); }, "U" + str(std::string("a\0b", 3))},
        {"object head", [](bop::Writer &w) { bop::writeObjectBegin(w, 200, "T"); }, "{" + byte(200) + str("T")},
        {"empty float array", [](bop::Writer &w) { bop::writeFloatArrayValue(w, nullptr, 0); }, "<f" + len(0) + ">"},
        {"colour array", [&](bop::Writer &w) { const vyrColor cs[3] = {c, c, c}; bop::writeColorArrayValue(w, cs, 3); },
         "<c" + len(36) + raw(c) + raw(c) + raw(c) + ">"},
        {"byte array", [](bop::Writer &w) { const uint8_t b[2] = {0, 0xFF}; bop::writeByteArrayValue(w, b, 2); },
         "<I" + len(2) + byte(0) + byte(0xFF) + ">"},
    };
    // The loop's c hides the colour c, but the lambdas captured the colour by reference, so it has
    // to outlive these calls.
    for (const Case &c : cases)
        EXPECT_EQ(written(c.write), c.bytes) << c.name;
}

TEST(BopWriter, LongFloatArrayUsesWordLength)
{
    std::vector<float> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = float(i);
    const std::string bytes = written([&](bop::Writer &w) { bop::writeFloatArrayValue(w, data.data(), data.size()); });
    // Two bytes for "<f", five for 'S' and its length, 1200 of data and one for '>' make 1208. A
    // shorter result must stop the test here, since substr throws when its start lies past the
    // end.
    ASSERT_EQ(bytes.size(), 2 + 5 + 1200 + 1u);
    // 300 floats of 4 bytes are 1200, or 0x4B0, stored as B0 04 00 00.
    EXPECT_EQ(bytes.substr(0, 7), std::string("<fS\xB0\x04\x00\x00", 7));
    EXPECT_EQ(bytes.substr(7, 1200), std::string(reinterpret_cast<const char *>(data.data()), 1200));
    EXPECT_EQ(bytes.back(), '>');
}

TEST(BopWriter, ImageStyleRecordIsTwentyBytes)
{
    const bool locked = false;
    const std::string bytes = written([&](bop::Writer &w) {
        bop::writeObjectBegin(w, 10, "basic");
        bop::writeBoolField(w, "locked", locked);
        // writeObjectBegin writes just the head of an object, so the closing brace is put on the
        // stream by hand.
        w.stream().put('}');
    });
    // The literal is split after \x05 because a hex escape takes in all hex digits that follow,
    // and the "ba" of "basic" would be read as part of it.
    EXPECT_EQ(bytes, std::string("\x7B\x0A\x73\x05" "basic" "\x73\x06" "locked" "\x42\x00\x7D", 20));
}

} // namespace
