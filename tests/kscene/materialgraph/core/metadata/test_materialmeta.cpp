// Node metadata: the writer's bytes, the strict reader of the block and the
// legacy key=value form.
#include <gtest/gtest.h>

#include <QtCore/QDataStream>
#include <QtCore/QPointF>
#include <QtCore/QtEndian>

#include "kscene/materialgraph/core/metadata/materialmeta.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "support/testsupport.h"

using vyrMaterialGraph::decodeMaterialMeta;
using vyrMaterialGraph::encodeMaterialMeta;

namespace {

// Checks encodeMaterialMeta and decodeMaterialMeta against blocks built by hand, so the expected
// bytes do not depend on the writer. be32 and utf16 make the single fields, entry joins them into
// one key with its value, and meta puts the marker before the base64 of the whole block. The
// malformed table damages such blocks in different places, and the reader has to answer with an
// empty map, not with the part it could read.
const char kWood[] = "--MATMETA--AAAAAQAAAAEAAAAMAF8AXwBuAGEAbQBlAAAACgAAAAAIAFcAbwBvAGQ=";

QByteArray be32(uint32_t v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

// The length prefix counts bytes, not characters, and the high byte of each unit comes first:
// "Wood" gives 00 00 00 08, then 00 57 for its W.
QByteArray utf16(const QString &s)
{
    QByteArray b = be32(uint32_t(s.size() * 2));
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

QByteArray meta(const QByteArray &block) { return QByteArray("--MATMETA--") + block.toBase64(); }

TEST(MaterialMeta, NameRoundTripsByteForByte)
{
    const QVariantMap map{{QStringLiteral("__name"), QStringLiteral("Wood")}};
    EXPECT_EQ(encodeMaterialMeta(map), QByteArray(kWood));
    EXPECT_EQ(decodeMaterialMeta(kWood), map);
}

// QMap iterates upwards, here __name, __pos, diffuse, while the block holds the keys in the
// reverse order. The expected bytes therefore start with diffuse.
TEST(MaterialMeta, EntriesComeFromTheGreatestKeyDown)
{
    const QVariantMap map{{QStringLiteral("__name"), QStringLiteral("Wood")},
                          {QStringLiteral("__pos"), QPointF(12.5, -3.0)},
                          {QStringLiteral("diffuse"), QStringLiteral("RAL 3020")}};
    const QByteArray text = encodeMaterialMeta(map);
    EXPECT_EQ(decodeMaterialMeta(text), map);
    QByteArray expected = be32(1) + be32(3);
    expected += utf16(QStringLiteral("diffuse")) + be32(10) + QByteArray(1, 0) + utf16(QStringLiteral("RAL 3020"));
    expected += utf16(QStringLiteral("__pos")) + be32(26) + QByteArray(1, 0);
    // QDataStream writes a double as eight big-endian bytes by default, so the point's payload is
    // 16 bytes, x before y, with no length in front.
    QByteArray xy;
    QDataStream s(&xy, QIODevice::WriteOnly);
    s << 12.5 << -3.0;
    expected += xy;
    expected += utf16(QStringLiteral("__name")) + be32(10) + QByteArray(1, 0) + utf16(QStringLiteral("Wood"));
    EXPECT_EQ(text, meta(expected));
    EXPECT_EQ(encodeMaterialMeta(decodeMaterialMeta(text)), text);
}

// The round trip does not keep the type: the integer 3 comes back as the string "3". An empty map
// gives no text at all, not a block with a count of zero.
TEST(MaterialMeta, OtherValuesAreWrittenAsText)
{
    const QVariantMap map{{QStringLiteral("count"), 3}};
    EXPECT_EQ(decodeMaterialMeta(encodeMaterialMeta(map)),
              (QVariantMap{{QStringLiteral("count"), QStringLiteral("3")}}));
    EXPECT_TRUE(encodeMaterialMeta(QVariantMap()).isEmpty());
}

// Pairs are split at ";;;". An empty piece and a piece with two equals signs are dropped, a
// repeated key keeps its last value, and "b=" is a key with an empty value.
TEST(MaterialMeta, LegacyForm)
{
    EXPECT_EQ(decodeMaterialMeta("__name=Wood;;;;;;x=1=2"),
              (QVariantMap{{QStringLiteral("__name"), QStringLiteral("Wood")}}));
    EXPECT_EQ(decodeMaterialMeta("a=1;;;a=2;;;b="),
              (QVariantMap{{QStringLiteral("a"), QStringLiteral("2")}, {QStringLiteral("b"), QString()}}));
    // A marker after the first character is not a marker.
    const QVariantMap late = decodeMaterialMeta(QByteArray(" ") + kWood);
    // The whole text is now one legacy pair: the single equals sign that ends the base64 parts a
    // long key from an empty value.
    ASSERT_EQ(late.size(), 1);
    EXPECT_TRUE(late.firstKey().startsWith(QStringLiteral(" --MATMETA--")));
    EXPECT_TRUE(decodeMaterialMeta(static_cast<const char *>(nullptr)).isEmpty());
}

TEST(MaterialMeta, UnknownVersionIsWarnedAndEmpty)
{
    // Has to exist before the decode, since the warning is looked up in it afterwards.
    materialgraphtest::QtMessages messages;
    EXPECT_TRUE(decodeMaterialMeta(meta(be32(2) + be32(0))).isEmpty());
    EXPECT_TRUE(messages.contains("Material uses unknown meta data version 2"));
}

struct BadBlock {
    std::string name;
    QByteArray text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadBlock; otherwise a failure prints the raw bytes of the struct.
void PrintTo(const BadBlock &c, std::ostream *os) { *os << c.name; }

class MaterialMetaMalformed : public testing::TestWithParam<BadBlock> {};

TEST_P(MaterialMetaMalformed, GivesAnEmptyMap)
{
    EXPECT_TRUE(decodeMaterialMeta(GetParam().text).isEmpty());
}

// Appends the payload unchecked, so a case can pass one that is too short or does not suit the
// type.
QByteArray entry(const QString &key, uint32_t type, const QByteArray &payload, char isNull = 0)
{
    return utf16(key) + be32(type) + QByteArray(1, isNull) + payload;
}

// Version 1 and a count of one entry. It must stay above kBadBlocks, which uses it during start-up
// initialisation, and that runs in order of definition.
const QByteArray kHead = be32(1) + be32(1);

// The reader must check each length against the bytes left and accept nothing after the last
// entry. In odd_key_length three bytes cannot hold whole UTF-16 units; short_point has 12 of the
// 16 bytes a point needs. In truncated_wood sizeof also counts the closing NUL, so taking 9 off
// cuts the last 8 characters.
const BadBlock kBadBlocks[] = {
    {"empty_block", meta(QByteArray())},
    {"version_only", meta(be32(1))},
    {"count_past_bytes", meta(be32(1) + be32(0xFFFFFFFF))},
    {"count_one_no_entry", meta(kHead)},
    {"int_value", meta(kHead + entry(QStringLiteral("k"), 2, be32(7)))},
    {"colour_value", meta(kHead + entry(QStringLiteral("k"), 67, QByteArray(16, 0)))},
    {"key_length_past_bytes", meta(kHead + be32(1000) + QByteArray(8, 0))},
    {"odd_key_length", meta(kHead + be32(3) + QByteArray("abc") + be32(10) + QByteArray(1, 0) + be32(0))},
    {"string_length_past_bytes", meta(kHead + entry(QStringLiteral("k"), 10, be32(64) + QByteArray(4, 'x')))},
    {"short_point", meta(kHead + entry(QStringLiteral("k"), 26, QByteArray(12, 0)))},
    {"null_flag", meta(kHead + entry(QStringLiteral("k"), 10, utf16(QStringLiteral("v")), 1))},
    {"trailing_bytes", meta(kHead + entry(QStringLiteral("k"), 10, utf16(QStringLiteral("v"))) + "x")},
    {"damaged_base64", QByteArray("--MATMETA--@@@")},
    {"truncated_wood", QByteArray(kWood).left(int(sizeof kWood) - 9)},
};

INSTANTIATE_TEST_SUITE_P(Table, MaterialMetaMalformed, testing::ValuesIn(kBadBlocks), testsupport::CaseName());

TEST(MaterialMeta, NullStringsAndEmbeddedNul)
{
    // QDataStream marks a null QString by the length 0xFFFFFFFF. The reader must take it as an
    // empty value, not as a length past the end, although string_length_past_bytes is refused.
    const QByteArray nullValue = meta(kHead + entry(QStringLiteral("k"), 10, be32(0xFFFFFFFF)));
    EXPECT_EQ(decodeMaterialMeta(nullValue), (QVariantMap{{QStringLiteral("k"), QString()}}));
    // The text ends at the first NUL, as the attribute's C string does.
    EXPECT_EQ(decodeMaterialMeta(QByteArray(kWood) + QByteArray(1, 0) + "junk").size(), 1);
}

} // namespace
