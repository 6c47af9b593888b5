/*
 * Tests the bop reader from raw bytes to finished tree. Valid documents come either from a sample
 * tree, written out by the helpers here and compared after parsing, or from bytes put together by
 * hand. Malformed, truncated, oversized and too deeply nested input must give no document and a
 * known error text. Several tests run over a stream that cannot seek, and others drive bop::Reader
 * directly with an observer in place of the tree builder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bopbytes.h"
#include "kscene/bop/bop.h"
#include "support/testsupport.h"

namespace {

using namespace boptest;

std::unique_ptr<bop::Object> parsed(const std::string &bytes, std::string *errors = nullptr)
{
    std::istringstream in(bytes);
    return bop::parse(in, errors);
}

// For input that must fail: a document coming back is itself reported as a test failure, so
// callers only need to compare the text.
std::string errorsOf(const std::string &bytes)
{
    std::string errors;
    EXPECT_EQ(parsed(bytes, &errors), nullptr);
    return errors;
}

// ----------------------------------------------------------- tree helpers

template <class T>
bop::VariantPtr val(const bop::Storage<T> &v)
{
    return std::make_unique<bop::VariantValue<T>>(v);
}

// The vector holds Storage<T> rather than T. For bool that makes it a vector of bytes, as
// std::vector<bool> has no plain element array to hand out through data().
template <class T>
bop::VariantPtr arr(std::vector<bop::Storage<T>> v)
{
    return std::make_unique<bop::VariantArray<T>>(std::move(v));
}

bop::VariantPtr text(const std::string &s) { return std::make_unique<bop::VariantString>(s); }

// The cast is static and checks nothing itself, so the type and the array flag are compared first.
// A bool comes back as its stored byte, which lets a test tell 7 from 1.
template <class T>
const bop::Storage<T> &valueOf(const bop::Variant *v)
{
    EXPECT_NE(v, nullptr);
    EXPECT_EQ(v->valueType, bop::valueTypeOf<T>);
    EXPECT_EQ(v->isArray, 0);
    return static_cast<const bop::VariantValue<T> *>(v)->value();
}

// Same classes, kinds, names, keys and value bytes, in the same order.
testing::AssertionResult sameTree(const bop::Variant &a, const bop::Variant &b, const std::string &path = "root")
{
    if (a.valueType != b.valueType || a.isArray != b.isArray)
        return testing::AssertionFailure() << path << ": value type " << int(a.valueType) << "/" << int(a.isArray)
                                           << " vs " << int(b.valueType) << "/" << int(b.isArray);
    if (a.isArray) {
        // visitElementType turns the runtime type code into a compile-time type by calling the
        // lambda with a type tag. The result leaves through this variable, which stays false if
        // the lambda is not called.
        bool same = false;
        bop::visitElementType(a.valueType, [&](auto t) {
            using T = typename decltype(t)::type;
            const auto &x = static_cast<const bop::VariantArray<T> &>(a);
            const auto &y = static_cast<const bop::VariantArray<T> &>(b);
            // Sizes are compared before memcmp so that it cannot read past the shorter array, and
            // empty arrays skip it because their data pointers may be null.
            same = x.size() == y.size() &&
                   (x.size() == 0 || std::memcmp(x.data(), y.data(), x.size() * sizeof(*x.data())) == 0);
        });
        return same ? testing::AssertionSuccess() : testing::AssertionFailure() << path << ": array data";
    }
    if (const bop::Object *x = a.asObject()) {
        // The type and array flag of both sides already matched, so b is an object here as well.
        const bop::Object *y = b.asObject();
        if (x->kind() != y->kind() || x->typeName() != y->typeName() || x->fieldCount() != y->fieldCount())
            return testing::AssertionFailure() << path << ": object head";
        // Field counts are equal by now, so testing the end of one side is enough to keep both
        // iterators in range.
        for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
            if (i->first != j->first)
                return testing::AssertionFailure() << path << ": key " << i->first << " vs " << j->first;
            // The path grows with each level, so a failure names the exact spot, such as
            // root.inner.items[2].locked.
            auto r = sameTree(*i->second, *j->second, path + "." + i->first);
            if (!r)
                return r;
        }
        return testing::AssertionSuccess();
    }
    if (const bop::List *x = a.asList()) {
        const bop::List *y = b.asList();
        if (x->size() != y->size())
            return testing::AssertionFailure() << path << ": list size";
        size_t n = 0;
        for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j, ++n) {
            auto r = sameTree(**i, **j, path + "[" + std::to_string(n) + "]");
            if (!r)
                return r;
        }
        return testing::AssertionSuccess();
    }
    if (a.valueType == bop::StringType) {
        return static_cast<const bop::VariantString &>(a).value() == static_cast<const bop::VariantString &>(b).value()
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure() << path << ": string";
    }
    bool same = false;
    bop::visitElementType(a.valueType, [&](auto t) {
        using T = typename decltype(t)::type;
        const auto &x = static_cast<const bop::VariantValue<T> &>(a).value();
        const auto &y = static_cast<const bop::VariantValue<T> &>(b).value();
        // Comparing bytes is stricter than ==: 0.0 and -0.0 differ, and a NaN equals itself when
        // its bits are unchanged.
        same = std::memcmp(&x, &y, sizeof x) == 0;
    });
    return same ? testing::AssertionSuccess() : testing::AssertionFailure() << path << ": value";
}

// ------------------------------------------------- writing a tree back out

// Scalar tag of each value type, in code order: an independent copy of the table.
const char kTypeTags[] = "BijwlIJWLfFVvMcC";

// Declared ahead because writeFields calls it for nested values while it calls writeFields for
// objects.
void writeTree(bop::Writer &w, const bop::Variant &v);

void writeKey(bop::Writer &w, const std::string &key)
{
    bop::writeLength(w, key.size());
    w.stream().write(key.data(), std::streamsize(key.size()));
}

// Scalar int32, float and colour fields go through the library's writeKeyedValue, so the round
// trip covers those functions too. Everything else is written as a key followed by a value. The
// array flag has to be tested as well, since an array carries the same value type as its element.
void writeFields(bop::Writer &w, const bop::Object &o)
{
    for (const auto &field : o) {
        const bop::Variant &v = *field.second;
        if (!v.isArray && v.valueType == bop::Int32Type)
            bop::writeKeyedValue(w, field.first, valueOf<int32_t>(&v));
        else if (!v.isArray && v.valueType == bop::FloatType)
            bop::writeKeyedValue(w, field.first, valueOf<float>(&v));
        else if (!v.isArray && v.valueType == bop::RGBType)
            bop::writeKeyedValue(w, field.first, valueOf<vyrColor>(&v));
        else {
            writeKey(w, field.first);
            writeTree(w, v);
        }
    }
}

// Float, colour and byte arrays use the library's own writers. For the others the form is spelled
// out here: an opening bracket, the element's tag, the length, the raw elements and a closing
// bracket.
template <class T>
void writeArray(bop::Writer &w, const bop::VariantArray<T> &a)
{
    if constexpr (std::is_same_v<T, float>) {
        bop::writeFloatArrayValue(w, a.data(), a.size());
    } else if constexpr (std::is_same_v<T, vyrColor>) {
        bop::writeColorArrayValue(w, a.data(), a.size());
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        bop::writeByteArrayValue(w, a.data(), a.size());
    } else {
        // Value type codes start at 1 and the tag table at 0: int32_t has code 4 and so takes
        // index 3, 'w'.
        w.stream() << '<' << kTypeTags[bop::valueTypeOf<T> - 1];
        // The length counts bytes, not elements: three int32_t values are written as 12.
        bop::writeLength(w, a.size() * sizeof(*a.data()));
        w.stream().write(reinterpret_cast<const char *>(a.data()), std::streamsize(a.size() * sizeof(*a.data())));
        w.stream() << '>';
    }
}

template <class T>
void writeScalar(bop::Writer &w, const bop::Storage<T> &v)
{
    if constexpr (std::is_same_v<T, int32_t>) {
        bop::writeInt32Value(w, v);
    } else if constexpr (std::is_same_v<T, float>) {
        bop::writeFloatValue(w, v);
    } else if constexpr (std::is_same_v<T, vyrColor>) {
        bop::writeColorValue(w, v);
    } else {
        w.stream() << kTypeTags[bop::valueTypeOf<T> - 1];
        w.stream().write(reinterpret_cast<const char *>(&v), sizeof v);
    }
}

// Writes any variant by recursion. Arrays are sorted out first, because valueType alone does not
// tell an array from a scalar. Objects and lists carry no count; their closing character is what
// ends them.
void writeTree(bop::Writer &w, const bop::Variant &v)
{
    if (v.isArray) {
        bop::visitElementType(v.valueType, [&](auto t) {
            using T = typename decltype(t)::type;
            writeArray(w, static_cast<const bop::VariantArray<T> &>(v));
        });
    } else if (const bop::Object *o = v.asObject()) {
        bop::writeObjectBegin(w, o->kind(), o->typeName());
        writeFields(w, *o);
        w.stream() << '}';
    } else if (const bop::List *l = v.asList()) {
        w.stream() << '[';
        for (const auto &e : *l)
            writeTree(w, *e);
        w.stream() << ']';
    } else if (v.valueType == bop::StringType) {
        const std::string &s = static_cast<const bop::VariantString &>(v).value();
        bop::writeStringValue(w, s.data(), s.size());
    } else {
        bop::visitElementType(v.valueType, [&](auto t) {
            using T = typename decltype(t)::type;
            writeScalar<T>(w, static_cast<const bop::VariantValue<T> &>(v).value());
        });
    }
}

std::string serialized(const bop::Variant &v)
{
    std::ostringstream s;
    bop::Writer w(s);
    writeTree(w, v);
    return s.str();
}

// The sixteen cells run from -3 to 4.5 in steps of 0.5 and all differ, so a shifted or transposed
// matrix cannot compare equal.
vyrMatrix sampleMatrix()
{
    vyrMatrix m;
    for (int i = 0; i < 16; ++i)
        m[i] = i * 0.5 - 3;
    return m;
}

// A document holding every value type as a scalar and as an array, nested
// objects of several kinds, lists, and odd keys and strings.
std::unique_ptr<bop::Object> sampleDocument()
{
    auto root = std::make_unique<bop::Object>(bop::KindCustom, "studio");
    root->addField("bool", val<bool>(1));
    root->addField("i8", val<int8_t>(-128));
    root->addField("i16", val<int16_t>(-12345));
    root->addField("i32", val<int32_t>(std::numeric_limits<int32_t>::min()));
    root->addField("i64", val<int64_t>(std::numeric_limits<int64_t>::min() + 7));
    root->addField("u8", val<uint8_t>(255));
    root->addField("u16", val<uint16_t>(65535));
    root->addField("u32", val<uint32_t>(4000000000u));
    root->addField("u64", val<uint64_t>(~0ull));
    root->addField("f", val<float>(-0.1f));
    root->addField("d", val<double>(1e300));
    root->addField("v3d", val<vyrVector>({1.5, -2.25, 1e-9}));
    root->addField("v3f", val<vyrVectorf>({1.f, 2.f, 3.f}));
    root->addField("m", val<vyrMatrix>(sampleMatrix()));
    root->addField("rgb", val<vyrColor>({0.1f, 0.2f, 0.3f}));
    root->addField("rgba", val<vyrColor_rgba>({0.1f, 0.2f, 0.3f, 0.4f}));
    // The literal is split before the last letter because a hex escape takes in every hex digit
    // that follows, and e is one.
    root->addField("s", text("gr\xC3\xBC\xC3\x9F" "e"));
    // An empty key, and a string with a zero byte inside. The length 10 is given explicitly, as
    // the text would otherwise end after "nul".
    root->addField("", text(std::string("nul\0inside", 10)));
    root->addField("empty", text(""));

    root->addField("a.bool", arr<bool>({0, 1, 1}));
    root->addField("a.i8", arr<int8_t>({-1, 2}));
    root->addField("a.i16", arr<int16_t>({-300, 300}));
    root->addField("a.i32", arr<int32_t>({1, -2, 3}));
    root->addField("a.i64", arr<int64_t>({1ll << 40}));
    root->addField("a.u8", arr<uint8_t>({0, 128, 255}));
    root->addField("a.u16", arr<uint16_t>({1, 65535}));
    root->addField("a.u32", arr<uint32_t>({7}));
    root->addField("a.u64", arr<uint64_t>({1ull << 63, 3}));
    // 300 floats take 1200 bytes, more than a one-byte length can express, so a wider length form
    // has to be written and read here.
    root->addField("a.f", arr<float>(std::vector<float>(300, 0.5f)));
    root->addField("a.d", arr<double>({0.25, -0.5}));
    root->addField("a.v3d", arr<vyrVector>({{1, 2, 3}, {4, 5, 6}}));
    root->addField("a.v3f", arr<vyrVectorf>({{1, 2, 3}}));
    root->addField("a.m", arr<vyrMatrix>({sampleMatrix(), vyrMatrix()}));
    root->addField("a.rgb", arr<vyrColor>({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    root->addField("a.rgba", arr<vyrColor_rgba>({{1, 1, 1, 0.5f}}));
    root->addField("a.empty", arr<double>({}));

    auto inner = std::make_unique<bop::Object>(bop::KindHdriElement, "pin");
    inner->addField("id", val<int32_t>(42));
    auto brush = std::make_unique<bop::Object>(bop::KindHdriBrush, "");
    brush->addField("size", val<float>(3.f));
    inner->addField("brush", std::move(brush));
    auto list = std::make_unique<bop::List>();
    list->append(val<bool>(0));
    list->append(text("two"));
    auto element = std::make_unique<bop::Object>(bop::KindUnnamed, "basic");
    element->addField("locked", val<bool>(1));
    list->append(std::move(element));
    auto nested = std::make_unique<bop::List>();
    nested->append(val<vyrColor>({1, 1, 1}));
    nested->append(std::make_unique<bop::List>());
    list->append(std::move(nested));
    list->append(arr<float>({1, 2}));
    inner->addField("items", std::move(list));
    root->addField("inner", std::move(inner));
    // Two fields share a key but not a type, and both must survive in order. The field after them
    // shows that reading goes on correctly.
    root->addField("dup", val<int32_t>(1));
    root->addField("dup", text("second"));
    root->addField("after", val<uint8_t>(9));
    return root;
}

// ------------------------------------------------------------------ tests

TEST(BopReader, RoundTripKeepsEveryValueType)
{
    const auto original = sampleDocument();
    const std::string bytes = serialized(*original);
    std::string errors;
    const auto back = parsed(bytes, &errors);
    ASSERT_NE(back, nullptr) << errors;
    EXPECT_TRUE(sameTree(*original, *back));
}

TEST(BopReader, StreamThatCannotSeekReadsTheSame)
{
    const auto original = sampleDocument();
    NoSeekBuf buf(serialized(*original));
    std::istream in(&buf);
    // Makes sure the buffer really refuses to seek; otherwise the test would only repeat the plain
    // round trip.
    ASSERT_EQ(in.tellg(), std::streampos(-1));
    std::string errors;
    const auto back = bop::parse(in, &errors);
    ASSERT_NE(back, nullptr) << errors;
    EXPECT_TRUE(sameTree(*original, *back));
}

TEST(BopReader, ReadsFromTheStreamsCurrentPosition)
{
    const std::string doc = objectHead(1, "T") + str("k") + "w" + le(5, 4) + "}";
    std::istringstream in("junk" + doc + "trailing");
    // Moves past the four bytes of "junk". A reader that went back to the start of the stream
    // would meet no object there.
    in.seekg(4);
    const auto root = bop::parse(in);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(valueOf<int32_t>(root->find("k")), 5);
}

TEST(BopReader, ImageStyleRecordExample)
{
    // The length is given because the data holds a zero byte, where a plain C string would end.
    // The names stand in literals of their own so that the b of "basic" is not taken into the hex
    // escape before it.
    const std::string bytes("\x7B\x0A\x73\x05" "basic" "\x73\x06" "locked" "\x42\x00\x7D", 20);
    const auto root = parsed(bytes);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind(), 10);
    EXPECT_EQ(root->typeName(), "basic");
    EXPECT_TRUE(root->is(10, "basic"));
    EXPECT_FALSE(root->is(1, "basic"));
    ASSERT_EQ(root->fieldCount(), 1u);
    EXPECT_EQ(root->begin()->first, "locked");
    EXPECT_EQ(valueOf<bool>(root->find("locked")), 0);
}

TEST(BopReader, AcceptsEveryLengthFormForAnyValue)
{
    // 200 bytes fit even the one-byte form, so the same document can be written in all three
    // widths. The reader must accept a length that is wider than it needs to be.
    const std::string s(200, 'x');
    for (char form : {'s', 'S', 'Z'}) {
        SCOPED_TRACE(form);
        const std::string bytes = "{" + byte(1) + str("T", form) + str("key", form) + "U" + str(s, form) + "}";
        const auto root = parsed(bytes);
        ASSERT_NE(root, nullptr);
        std::string out;
        EXPECT_TRUE(root->getString("key", out));
        EXPECT_EQ(out, s);
    }
}

TEST(BopReader, EmptyContainers)
{
    const std::string bytes = objectHead(0, "") + str("o") + objectHead(2, "E") + "}" + str("l") + "[]" + str("a") +
                              "<c" + len(0) + ">" + "}";
    const auto root = parsed(bytes);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->findObject("o")->fieldCount(), 0u);
    EXPECT_EQ(root->findList("l")->size(), 0u);
    const bop::Variant *a = root->find("a");
    ASSERT_NE(a, nullptr);
    // An array without elements still knows its element type, which comes from the tag and not
    // from the data.
    EXPECT_EQ(a->valueType, bop::RGBType);
    EXPECT_EQ(a->isArray, 1);
    EXPECT_EQ(static_cast<const bop::VariantArray<vyrColor> *>(a)->size(), 0u);
}

TEST(BopReader, ColourArrayCarriesByteLength)
{
    // A colour is three floats, or 12 bytes, so the length 36 stands for three elements.
    const std::string bytes = objectHead(1, "T") + str("c") + "<c" + len(36) + raw(vyrColor(1, 0, 0)) +
                              raw(vyrColor(0, 1, 0)) + raw(vyrColor(0, 0, 1)) + ">}";
    const auto root = parsed(bytes);
    ASSERT_NE(root, nullptr);
    auto *a = static_cast<bop::VariantArray<vyrColor> *>(root->find("c"));
    ASSERT_EQ(a->size(), 3u);
    EXPECT_EQ(a->data()[1], vyrColor(0, 1, 0));
    // take() hands the elements over and leaves the array empty, so data() has to be looked at
    // before.
    const std::vector<vyrColor> taken = a->take();
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_EQ(a->size(), 0u);
}

TEST(BopReader, CountedObjectReadsLikePlainOne)
{
    const std::string fields = byte(3) + str("G") + str("x") + "B" + byte(1) + "}";
    // The object has a single field, yet counts of 0, 99 and 7 read the same as 1: the count must
    // be present but does not decide where the object ends. The closing brace does.
    for (const std::string &count : {len(0), len(1), len(99, 'S'), len(7, 'Z')}) {
        const auto counted = parsed("(" + count + fields);
        const auto plain = parsed("{" + fields);
        ASSERT_NE(counted, nullptr);
        ASSERT_NE(plain, nullptr);
        EXPECT_TRUE(sameTree(*plain, *counted));
    }
}

TEST(BopReader, BoolByteIsKeptAsRead)
{
    // Any byte is legal in a bool and is not reduced to 1, so writing the tree again can give back
    // the same bytes.
    const auto root = parsed(objectHead(1, "T") + str("b") + "B" + byte(7) + "}");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(valueOf<bool>(root->find("b")), 7);
}

TEST(BopReader, DuplicateKeysStayInOrder)
{
    const auto root = parsed(objectHead(1, "T") + str("k") + "w" + le(1, 4) + str("k") + "U" + str("two") + "}");
    ASSERT_NE(root, nullptr);
    // find returns the first field with the key; later ones are reached only by walking the
    // fields.
    EXPECT_EQ(valueOf<int32_t>(root->find("k")), 1);
    ASSERT_EQ(root->fieldCount(), 2u);
    EXPECT_EQ(std::next(root->begin())->first, "k");
    EXPECT_EQ(std::next(root->begin())->second->valueType, bop::StringType);
    // The first "k" holds no string, so nothing is returned and out stays.
    std::string out = "unchanged";
    EXPECT_FALSE(root->getString("k", out));
    EXPECT_FALSE(root->getString("missing", out));
    EXPECT_EQ(out, "unchanged");
}

TEST(BopReader, ListKeepsMixedValuesInOrder)
{
    const std::string bytes = objectHead(1, "T") + str("l") + "[" + "B" + byte(1) + "U" + str("s") +
                              objectHead(8, "pin") + "}" + "[" + "w" + le(3, 4) + "]" + "]}";
    const auto root = parsed(bytes);
    ASSERT_NE(root, nullptr);
    const bop::List *list = root->findList("l");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 4u);
    auto it = list->begin();
    EXPECT_EQ((*it++)->valueType, bop::BoolType);
    EXPECT_EQ((*it++)->valueType, bop::StringType);
    const bop::Object *o = (*it++)->asObject();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->is(8, "pin"));
    const bop::List *inner = (*it)->asList();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(valueOf<int32_t>(inner->begin()->get()), 3);
    // A lookup by kind gives null when the key exists but holds something else, just as it does
    // for a missing key.
    EXPECT_EQ(root->findObject("l"), nullptr);
    EXPECT_EQ(root->findList("missing"), nullptr);
}

TEST(BopReader, TypeNameComparesAsCString)
{
    // The stored name keeps all five bytes, but is() compares only up to the zero byte, so "ab"
    // matches.
    const auto root = parsed("{" + byte(1) + str(std::string("ab\0cd", 5)) + "}");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->typeName().size(), 5u);
    EXPECT_TRUE(root->is(1, "ab"));
    EXPECT_TRUE(root->hasKind(1));
    EXPECT_FALSE(root->hasKind(2));
}

TEST(BopReader, BytesAfterTheRootAreLeftAlone)
{
    const std::string doc = objectHead(1, "T") + "}";
    {
        // 'x' cannot begin a value, so it is still the next byte in the stream once the root has
        // ended.
        std::istringstream in(doc + "xyz");
        ASSERT_NE(bop::parse(in), nullptr);
        EXPECT_EQ(in.get(), 'x');
    }
    {
        // One following tag byte is taken by the last peek-and-consume.
        std::istringstream in(doc + "{w");
        ASSERT_NE(bop::parse(in), nullptr);
        EXPECT_EQ(in.get(), 'w');
    }
}

struct BadCase {
    const char *name;
    std::string bytes;
    std::string errors;
};

// GoogleTest finds this overload through the type's namespace and prints the name, where it would
// otherwise dump the raw contents of the struct.
void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class BopReaderErrors : public testing::TestWithParam<BadCase> {};

TEST_P(BopReaderErrors, GiveNoDocumentAndTheirMessages)
{
    // The whole error text is compared. Messages follow one another without a separator, which is
    // why many expected texts are adjacent literals: first the cause, then what each outer level
    // reports as it gives up.
    EXPECT_EQ(errorsOf(GetParam().bytes), GetParam().errors);
}

// The stream offsets in the expected messages build on this length. A key str("k") fills bytes 5
// to 7 and the value's tag is byte 8, so a scalar's data starts at 9. For the huge array the
// bracket, tag and length form take bytes 8 to 10 and the eight length bytes 11 to 18, which gives
// 19.
const std::string kHead = objectHead(1, "T"); // 5 bytes

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BopReaderErrors, testing::Values(
    BadCase{"empty", "", "Document must be an object."},
    BadCase{"not an object", "w" + le(1, 4), "Document must be an object."},
    BadCase{"not a tag", "hello", "Document must be an object."},
    BadCase{"kind 11", "{" + byte(11) + str("T") + "}", "Expected an object type" "Document must be an object."},
    BadCase{"counted without count", "({" + byte(1) + str("T") + "}", "Document must be an object."},
    BadCase{"type name missing", "{" + byte(1) + "}", "Expected object type key"},
    BadCase{"no end", kHead + str("k") + "B" + byte(1), "Invalid field value"},
    BadCase{"type name at the end", kHead, "Expected object type key"},
    BadCase{"bad field start", kHead + "w" + le(1, 4) + "}", "Expected field key"},
    BadCase{"key without value", kHead + str("k") + "}", "Invalid field value"},
    BadCase{"string array", kHead + str("k") + "<U" + len(0) + ">}", "Invalid field value"},
    BadCase{"array size", kHead + str("k") + "<c" + len(13) + std::string(13, '\0') + ">}",
            "Array data has incorrect size"},
    BadCase{"array without data", kHead + str("k") + "<f>}",
            "Array does not have valid data" "Expected field key"},
    BadCase{"array without end", kHead + str("k") + "<f" + len(4) + raw(1.f) + "}",
            "Array does not end" "Unexpected object end"},
    // The key-like item is left for the object, which meets it while the list
    // is still open.
    BadCase{"list value", kHead + str("l") + "[" + str("x") + "]}",
            "Invalid list value" "Unexpected data block" "Invalid field value"},
    BadCase{"truncated scalar", kHead + str("k") + "W" + le(1, 2),
            "Failed reading 4 bytes from stream at 9" "Invalid field value"},
    BadCase{"truncated length", kHead + str("k") + "U" + "S" + le(3, 2),
            "Failed reading 4 bytes from stream at 10" "Invalid field value"},
    BadCase{"string beyond end", kHead + str("k") + "U" + str("abc").substr(0, 3),
            "Failed reading 3 bytes from stream at 11" "Invalid field value"},
    BadCase{"huge string", kHead + str("k") + "U" + len(1ull << 62, 'Z') + "abc}",
            "Failed reading 4611686018427387904 bytes from stream at 18" "Invalid field value"},
    BadCase{"huge key", kHead + len(0xFFFFFFFF, 'S') + "k}",
            "Failed reading 4294967295 bytes from stream at 10" "Expected field key"},
    BadCase{"huge type name", "{" + byte(1) + len(~0ull, 'Z') + "}",
            "Failed reading 18446744073709551615 bytes from stream at 11" "Expected object type key"},
    BadCase{"huge array", kHead + str("k") + "<M" + len(128ull << 40, 'Z') + ">}",
            "Failed reading 140737488355328 bytes from stream at 19" "Array does not have valid data"
            "Expected field key"}),
    testsupport::CaseName());
// clang-format on

// A document cut short anywhere is an error, never a crash or a partial tree.
TEST(BopReader, EveryTruncationIsAnError)
{
    const std::string bytes = serialized(*sampleDocument());
    // Stops one byte short of the full document, which would parse. The empty prefix is included.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::string errors;
        ASSERT_EQ(parsed(bytes.substr(0, n), &errors), nullptr) << n;
        ASSERT_FALSE(errors.empty()) << n;
    }
}

// Lengths the stream cannot back are refused before anything is sized from
// them, also where the stream cannot tell how much it holds.
TEST(BopReader, HugeLengthsOnStreamThatCannotSeek)
{
    // The two array lengths are exact multiples of the eight-byte element, so they pass as sizes
    // and fail only for want of data. Just the start of the message is looked for, not the offset.
    const std::string cases[] = {
        kHead + str("k") + "U" + len(1ull << 62, 'Z') + "abc}",
        kHead + len(0xFFFFFFFF, 'S') + "k}",
        kHead + str("k") + "<F" + len(1ull << 40, 'Z') + "abc>}",
        kHead + str("k") + "<L" + len(8ull << 37, 'Z') + "abcdefgh>}",
    };
    for (const std::string &bytes : cases) {
        NoSeekBuf buf(bytes);
        std::istream in(&buf);
        std::string errors;
        EXPECT_EQ(bop::parse(in, &errors), nullptr);
        EXPECT_NE(errors.find("Failed reading "), std::string::npos) << errors;
    }
}

// Builds depth objects, one inside the other, each in the field "o" of the one around it. The
// outermost has no key in front, and all the closing braces come together at the end.
std::string nestedObjects(size_t depth)
{
    std::string s;
    for (size_t i = 0; i < depth; ++i)
        s += (i ? str("o") : std::string()) + objectHead(1, "N");
    return s + std::string(depth, '}');
}

TEST(BopReader, NestingLimit)
{
    EXPECT_NE(parsed(nestedObjects(bop::Reader::kMaxNesting)), nullptr);
    const std::string errors = errorsOf(nestedObjects(bop::Reader::kMaxNesting + 1));
    // rfind with position 0 tests whether the text starts with the message. The failure output is
    // cut to 80 characters because the outer levels can add their own messages.
    EXPECT_EQ(errors.rfind("Nesting too deep", 0), 0u) << errors.substr(0, 80);
}

TEST(BopReader, DeepNestingIsRefusedWithoutRecursingFurther)
{
    // Deep enough that a reader which kept recursing could exhaust the stack. The lists and the
    // mixed case are never closed, so the error must come from the depth, before the missing end
    // is reached.
    const size_t depth = 100000;
    std::string lists = kHead + str("l");
    for (size_t i = 0; i < depth; ++i)
        lists += "[";
    const std::string objects = nestedObjects(depth);
    std::string mixed = kHead;
    // Each round adds two levels, a list and an object inside it, so a limit that watched only one
    // of the two kinds in a row would miss this case.
    for (size_t i = 0; i < depth; ++i)
        mixed += str("x") + "[" + objectHead(2, "");
    for (const std::string *bytes : std::vector<const std::string *>{&lists, &objects, &mixed}) {
        const std::string errors = errorsOf(*bytes);
        EXPECT_EQ(errors.rfind("Nesting too deep", 0), 0u) << errors.substr(0, 80);
    }
}

// An observer that takes none of the data: the reader skips every block.
class CountingObserver : public bop::AbstractObserver {
public:
    std::ostream &error() override { return errors; }
    void beginObject(uint8_t, const std::string &name) override { events += "{" + name; }
    void endObject() override { events += "}"; }
    void key(const std::string &k) override { events += " " + k + ":"; }
    // Notes the type code and byte length but leaves the block's data unread, so moving past it is
    // up to the reader.
    void value(uint8_t type, bop::DataBlock &b) override { events += "v" + std::to_string(type) + "/" + std::to_string(b.length); }
    void array(uint8_t type, bop::DataBlock &b) override { events += "a" + std::to_string(type) + "/" + std::to_string(b.length); }
    void beginList() override { events += "["; }
    void endList() override { events += "]"; }

    std::ostringstream errors;
    std::string events;
};

TEST(BopReader, UnconsumedBlocksAreSkipped)
{
    const std::string bytes = objectHead(1, "T") + str("s") + "U" + str("hello") + str("a") + "<w" + len(8) +
                              le(1, 4) + le(2, 4) + ">" + str("l") + "[" + "V" + std::string(24, 'x') + "]" + "}";
    // Both kinds of stream must give the same events. If a block were not skipped in full, the
    // reader would take its remaining bytes for tags.
    for (bool seekable : {true, false}) {
        NoSeekBuf buf(bytes);
        std::istringstream ss(bytes);
        std::istream noSeek(&buf);
        // The cast gives both branches the type std::istream, so the conditional yields a
        // reference and not a copy, which streams do not allow.
        std::istream &in = seekable ? static_cast<std::istream &>(ss) : noSeek;
        CountingObserver observer;
        bop::Reader reader(in, observer);
        EXPECT_TRUE(reader.document()) << observer.errors.str();
        // The events show code and length: five bytes of "hello", eight for two int32_t values and
        // 24 for a vector of three doubles.
        EXPECT_EQ(observer.events, "{T s:v17/5 a:a4/8 l:[v12/24]}");
    }
}

TEST(BopReader, TreeBuildHandsOverItsRoot)
{
    std::istringstream in(objectHead(6, "env") + "}");
    bop::TreeBuild builder;
    EXPECT_EQ(builder.root(), nullptr);
    bop::Reader reader(in, builder);
    ASSERT_TRUE(reader.document());
    ASSERT_NE(builder.root(), nullptr);
    // Ownership moves to the caller, after which the builder has no root, just as before reading.
    std::unique_ptr<bop::Object> root = builder.takeRoot();
    EXPECT_EQ(root->kind(), 6);
    EXPECT_EQ(builder.root(), nullptr);
    EXPECT_EQ(builder.errorText(), "");
}

TEST(BopVariant, CastsFollowTypeAndArrayFlag)
{
    bop::Object o(1, "T");
    bop::List l;
    bop::VariantArray<int32_t> a(3);
    EXPECT_EQ(o.asObject(), &o);
    EXPECT_EQ(o.asList(), nullptr);
    EXPECT_EQ(l.asList(), &l);
    EXPECT_EQ(l.asObject(), nullptr);
    EXPECT_EQ(a.asObject(), nullptr);
    EXPECT_EQ(a.size(), 3u);
    // Elements of an array made by size alone have their default value: zero for integers, the
    // identity for matrices.
    EXPECT_EQ(a.data()[2], 0);
    bop::VariantArray<vyrMatrix> m(1);
    EXPECT_TRUE(m.data()[0].is_identity());
    bop::VariantValue<float> v(1.f);
    v.set(2.f);
    EXPECT_EQ(v.value(), 2.f);
}

} // namespace
