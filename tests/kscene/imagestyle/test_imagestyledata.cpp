// The style record and its stored form.
#include <gtest/gtest.h>

#include <sstream>

#include "kscene/bop/bop.h"
#include "kscene/imagestyle/imagestyledata.h"
#include "kscene/imagestyle/tonecurve.h"

using namespace vyr;

namespace {

// Serializes a record into a string so that tests can compare or search the bytes; object() below
// builds the inputs that write() itself would not produce. With current set, the record also
// carries the mark of the current style. The check is an EXPECT because a function with a return
// value cannot use a fatal assertion.
std::string stored(const ImageStyleData &record, bool current)
{
    std::ostringstream s;
    EXPECT_TRUE(ImageStyleData::write(record, current, s));
    return s.str();
}

// An object of kind 10 with the fields a writer callback adds.
template <class Fields>
std::string object(const char *type, Fields fields)
{
    std::ostringstream s;
    bop::Writer w(s);
    bop::writeObjectBegin(w, 10, type);
    fields(w);
    // The object is still open after the callback's fields, so its closing brace is put in by
    // hand.
    s.put('}');
    return s.str();
}

} // namespace

// Name, lock, version and the current mark are stored beside the parameters; only the four values
// set by key count as parameters.
TEST(ImageStyleData, StoredFormRoundTripsByteForByte)
{
    ImageStyleData record(ImageStyleFilmic);
    record.setName(std::string("Warm"));
    record.setLocked(true);
    record.setVersion(1);
    record.setFloat(StyleExposure, 0.5f);
    record.setBool(StyleCurveEnabled, false);
    record.setColor(StyleBackgroundColor, vyrColor(0.1f, 0.2f, 0.3f));
    record.setString(StyleFrontplatePath, std::string("plates/front.png"));
    const std::string bytes = stored(record, true);
    ImageStyleData back;
    bool current = false;
    ASSERT_TRUE(ImageStyleData::read(bytes, back, current));
    EXPECT_TRUE(current);
    EXPECT_EQ(back.type(), ImageStyleFilmic);
    EXPECT_EQ(*back.name(), "Warm");
    EXPECT_TRUE(back.locked());
    EXPECT_EQ(back.version(), 1);
    EXPECT_EQ(back.parameters().size(), 4u);
    // Writing the record that was read must give the same bytes, which also pins down the order of
    // the fields and the number format.
    EXPECT_EQ(stored(back, true), bytes);
    EXPECT_EQ(stored(back, false).find("current"), std::string::npos);
}

TEST(ImageStyleData, ReaderRulesForTypesVersionsAndValues)
{
    ImageStyleData other;
    bool current = false;
    // The result tells whether the type name is a known style type. It does not tell whether the
    // record was touched, so a caller must not rely on an unchanged record after false.
    EXPECT_FALSE(ImageStyleData::read(object("other", [](bop::Writer &w) { bop::writeBoolField(w, "locked", true); }),
                                      other, current));
    EXPECT_TRUE(other.locked()) << "the fields are read all the same";
    EXPECT_FALSE(ImageStyleData::read("not bop", other, current));

    ImageStyleData r;
    // A known type with one field for each reader rule: a mark whose value is false, a version and
    // an exposure in the wrong integer types, an empty string, a proper float and an unknown key.
    const std::string bytes = object("basic", [](bop::Writer &w) {
        bop::writeBoolField(w, "current", false);
        bop::writeUInt32Field(w, "version", 5u);
        bop::writeInt32Field(w, "exposure", 3);
        bop::writeStringField(w, "frontplate_path", "");
        bop::writeFloatField(w, "gamma", 1.8f);
        bop::writeFloatField(w, "unknown_key", 1.0f);
    });
    ASSERT_TRUE(ImageStyleData::read(bytes, r, current));
    EXPECT_TRUE(current) << "presence marks the current style";
    // The version was written as an unsigned integer, so it is not taken and the record keeps -1.
    EXPECT_EQ(r.version(), -1);
    EXPECT_FALSE(r.hasType(StyleExposure, ImageStyleValue::Int));
    // An empty string still makes the key present as a string, but without a value. Code that uses
    // the path has to check has_value() as well as the type.
    EXPECT_TRUE(r.hasType(StyleFrontplatePath, ImageStyleValue::String));
    EXPECT_FALSE(r.value(StyleFrontplatePath).string.has_value());
    EXPECT_EQ(r.value(StyleGamma).f, 1.8f);
    // Only the frontplate path and the gamma are left: the integer exposure and the unknown key
    // were dropped.
    EXPECT_EQ(r.parameters().size(), 2u);

    // An integer parameter is written but not read back.
    ImageStyleData ints(ImageStyleBasic);
    ints.setInt(StyleExposure, 2);
    ints.setFloat(StyleWhiteBalance, 0.5f);
    ImageStyleData again;
    ASSERT_TRUE(ImageStyleData::read(stored(ints, false), again, current));
    // current was true after the previous read, so false here shows that the reader resets it when
    // the mark is absent.
    EXPECT_FALSE(current);
    EXPECT_EQ(again.parameters().size(), 1u);
    std::ostringstream none;
    // A record without a style type has no stored form. Nothing may reach the stream, not even the
    // start of an object.
    EXPECT_FALSE(ImageStyleData::write(ImageStyleData(), false, none));
    EXPECT_TRUE(none.str().empty());
}

// assignExisting takes over the values of another record without widening the set of keys.
// Exposure and the effects are in both records and are copied, gamma is only in the target and
// stays, contrast is only in the source and is not added.
TEST(ImageStyleData, AssignExistingCopiesOnlyHeldParameters)
{
    ImageStyleData basic(ImageStyleBasic);
    basic.setFloat(StyleGamma, 2.2f);
    basic.setFloat(StyleExposure, 0.0f);
    basic.setBool(StyleFilmic, false);
    // The effect keys are consecutive, so the loop relies on the order of the key constants: an
    // effect key placed outside this span would not be covered.
    for (int i = StyleVignette; i <= StyleChromaticBias; ++i)
        basic.setFloat(i, 0.0f);
    ImageStyleData filmic(ImageStyleFilmic);
    filmic.setFloat(StyleExposure, 1.5f);
    filmic.setFloat(StyleContrast, 0.3f);
    for (int i = StyleVignette; i <= StyleChromaticBias; ++i)
        filmic.setFloat(i, 7.0f);
    basic.assignExisting(filmic);
    EXPECT_EQ(basic.value(StyleExposure).f, 1.5f);
    EXPECT_EQ(basic.value(StyleGamma).f, 2.2f);
    EXPECT_EQ(basic.value(StyleBloomRadius).f, 7.0f);
    EXPECT_FALSE(basic.hasType(StyleContrast, ImageStyleValue::Float));
    ImageStyleData empty;
    // A record with no keys has nothing to overwrite and so stays empty.
    empty.assignExisting(filmic);
    EXPECT_TRUE(empty.parameters().empty());
    ImageStyleData moved(std::move(filmic));
    EXPECT_TRUE(filmic.parameters().empty());
    // Exposure, contrast and the ten keys from vignette to chromatic bias. The move hands them all
    // over and leaves the source empty.
    EXPECT_EQ(moved.parameters().size(), 12u);
}

// Reading a curve from a record limits each value and replaces one of the wrong type by zero.
// Shadow stops at -1, while highlight has a wider range and keeps -2.
TEST(ImageStyleData, ToneCurveAccessorsClamp)
{
    ImageStyleData r(ImageStyleFilmic);
    r.setFloat(StyleCurveShadow, -3.0f);
    r.setBool(StyleCurveMidtone, true);
    r.setFloat(StyleCurveHighlight, -2.0f);
    ToneCurve curve;
    r.toneCurve(curve);
    EXPECT_EQ(curve.shadow(), -1.0f);
    EXPECT_EQ(curve.midtone(), 0.0f);
    EXPECT_EQ(curve.highlight(), -2.0f);
    ImageStyleData back(ImageStyleFilmic);
    back.setToneCurve(curve);
    // The record gets the limited value back, not the -3 that was first stored.
    EXPECT_EQ(back.value(StyleCurveShadow).f, -1.0f);
}
