// Hint tokens of engine parameters: flags, units, tool tips, limits and
// ranges, and the display names made from identifiers.
#include <gtest/gtest.h>

#include "kscene/materialgraph/core/parameters/displayname.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "support/testsupport.h"

using vyrMaterialGraph::ShaderParameter;
using vyrMaterialGraph::ShaderParameterPtr;
using P = ShaderParameter;

namespace {

// Turns type numbers and help strings into engine parameters and checks what the tokens in the
// strings leave behind. Tables of rows drive the suites for flags with unit and tool tip, for
// limits with ranges, and for display names made from identifiers. A parameterized test builds
// what it needs from its own row, so rows share no state and need no order. Plain tests beside
// them cover the start values by kind and the kelvin token.
struct TokenCase {
    std::string name;
    int32_t type;
    const char *help;
    int32_t flagsSet;
    int32_t flagsClear;
    int32_t unit;
    const char *toolTip; // null: none
    bool hasHolder;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TokenCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TokenCase &c, std::ostream *os) { *os << c.name; }

class HintTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(HintTokens, SetFlagsUnitAndToolTip)
{
    const TokenCase &c = GetParam();
    const ShaderParameterPtr p = ShaderParameter::fromEngineParameter(c.type, "param", c.help, -3);
    ASSERT_TRUE(p);
    // The masked value must equal the whole mask, so one missing bit fails the row. Extra bits
    // pass here and are ruled out only through flagsClear.
    EXPECT_EQ(p->flags() & c.flagsSet, c.flagsSet) << std::hex << p->flags();
    EXPECT_EQ(p->flags() & c.flagsClear, 0) << std::hex << p->flags();
    EXPECT_EQ(p->unit(), c.unit);
    // QString compares a null and an empty string as equal, so a row with a null tool tip accepts
    // either.
    EXPECT_EQ(p->toolTip(), c.toolTip ? QString::fromUtf8(c.toolTip) : QString());
    // Rows that expect InputOnly or Invalid expect no holder: such a parameter has no value of its
    // own to store.
    EXPECT_EQ(p->value() != nullptr, c.hasHolder);
    EXPECT_EQ(p->order(), -3);
}

// A later unit replaces an earlier one: meter (1) followed by degree gives 5. The tool tip is the
// text after the first colon, leading blank kept, so a:b:c gives b:c; a # right after the colon,
// or nothing after it, gives none. Flags depend on each other: -showsocket- is dropped without
// Varying, while -color- or -specular- on a varying parameter adds ShowSocket. Type 0x10003 is the
// shader input form of float 3, and the array type 0x8003 is Invalid and takes no Advanced from
// -adv-.
const TokenCase kTokenCases[] = {
    {"plain_float", 3, "", P::Exposed | P::Animatable, P::Varying | P::InputOnly | P::Invalid, 0, nullptr, true},
    {"adv", 6, "-adv-", P::Advanced, P::Animatable, 0, nullptr, true},
    {"varying_wins_over_varyingonly", 3, "-varying- -varyingonly-", P::Varying, P::InputOnly, 0, nullptr, true},
    {"tex_is_varying", 1, "-tex-", P::Varying | P::Animatable, P::InputOnly, 0, nullptr, true},
    {"varyingonly", 3, "-varyingonly-", P::Varying | P::InputOnly, 0, 0, nullptr, false},
    {"bumpshader", 0x10003, "-bumpshader-", P::BumpShader | P::InputOnly | P::Varying, P::Bump, 0, nullptr, false},
    {"bump_not_in_nobump", 3, "-nobump-", P::NoBump, P::Bump, 0, nullptr, true},
    {"bump", 3, "-bump-", P::Bump, P::NoBump, 0, nullptr, true},
    {"showsocket_without_varying", 1, "-showsocket-", 0, P::ShowSocket, 0, nullptr, true},
    {"color_on_varying_shows_socket", 1, "-varying- -color-", P::Color | P::ShowSocket, 0, 0, nullptr, true},
    {"specular_on_varying", 1, "-tex- -specular-", P::Specular | P::ShowSocket, 0, 0, nullptr, true},
    {"material_input", 0x10000, "-material-", P::MaterialInput | P::InputOnly | P::Varying, 0, 0, nullptr, false},
    {"float_shader_input", 0x10003, "", P::Varying | P::InputOnly | P::Animatable, P::MappingInput, 0, nullptr, false},
    {"mapping_input", 0x10015, "", P::MappingInput | P::Varying | P::InputOnly, 0, 0, nullptr, false},
    {"hide", 3, "-hide-", P::Hidden, 0, 0, nullptr, true},
    {"noshow", 3, "-noshow-", P::Hidden, 0, 0, nullptr, true},
    {"roughness_text", 10, "-roughness- -text-", P::Roughness | P::Text, P::Animatable, 0, nullptr, true},
    {"unit_meter", 3, "-unit/meter-", 0, 0, 1, nullptr, true},
    {"unit_length", 3, "-unit/length-", 0, 0, 1, nullptr, true},
    {"unit_per_meter", 3, "-unit/per_meter-", 0, 0, 2, nullptr, true},
    {"unit_per_meter3", 3, "-unit/per_meter3-", 0, 0, 3, nullptr, true},
    {"later_unit_wins", 3, "-unit/meter- -unit/degree-", 0, 0, 5, nullptr, true},
    {"unit_nm", 3, "-unit/nm-", 0, 0, 4, nullptr, true},
    {"suffix_nm_over_degree", 3, "-unit/degree- -suffix/nm-", 0, 0, 4, nullptr, true},
    {"tool_tip", 3, "-adv-: Strength of the effect.", P::Advanced, 0, 0, " Strength of the effect.", true},
    {"colon_hash_no_tool_tip", 3, "-adv-:#group", P::Advanced, 0, 0, nullptr, true},
    {"colon_at_end_no_tool_tip", 3, "-adv-:", P::Advanced, 0, 0, nullptr, true},
    {"first_colon_counts", 3, "a:b:c", 0, 0, 0, "b:c", true},
    {"int_holder", 6, "", P::Exposed, P::Animatable, 0, nullptr, true},
    {"vector_kind_invalid", 5, "", P::Invalid, 0, 0, nullptr, false},
    {"array_invalid", 0x8003, "-adv-", P::Invalid, P::Exposed | P::Advanced, 0, nullptr, false},
};

INSTANTIATE_TEST_SUITE_P(Table, HintTokens, testing::ValuesIn(kTokenCases), testsupport::CaseName());

TEST(ShaderParameterHolders, StartValuesByKind)
{
    // The kinds do not share a zero start: an integer begins at 1 and a colour at white, while a
    // float begins at 0, a bool at false and a string empty.
    EXPECT_EQ(ShaderParameter::fromEngineParameter(6, "i", "", 0)->value()->toInt(), 1);
    EXPECT_EQ(ShaderParameter::fromEngineParameter(3, "f", "", 0)->value()->toFloat(), 0.f);
    EXPECT_EQ(ShaderParameter::fromEngineParameter(1, "c", "", 0)->value()->toColor(vyrColor()), vyrColor(1, 1, 1));
    EXPECT_FALSE(ShaderParameter::fromEngineParameter(7, "b", "", 0)->value()->toBool());
    EXPECT_TRUE(ShaderParameter::fromEngineParameter(10, "s", "", 0)->value()->toString().isEmpty());
    // A null name is answered with a parameter object, not with a null pointer. The comparison is
    // with the full flag word, so Invalid must stand alone.
    EXPECT_EQ(ShaderParameter::fromEngineParameter(3, nullptr, "", 0)->flags(), int32_t(P::Invalid));
}

struct LimitCase {
    std::string name;
    int32_t type;
    const char *help;
    bool limits;
    double lmin, lmax;
    bool range;
    double rmin, rmax;
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class HintLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(HintLimits, ReadNumbers)
{
    const LimitCase &c = GetParam();
    const ShaderParameterPtr p = ShaderParameter::fromEngineParameter(c.type, "n", c.help, 0);
    if (c.type == 6) {
        int32_t a = 0, b = 0;
        EXPECT_EQ(p->intLimits(a, b), c.limits);
        if (c.limits) {
            EXPECT_EQ(std::make_pair(double(a), double(b)), std::make_pair(c.lmin, c.lmax));
        }
        EXPECT_EQ(p->intRange(a, b), c.range);
        if (c.range) {
            EXPECT_EQ(std::make_pair(double(a), double(b)), std::make_pair(c.rmin, c.rmax));
        }
        float f0, f1;
        EXPECT_FALSE(p->floatLimits(f0, f1));
    } else {
        float a = 0, b = 0;
        EXPECT_EQ(p->floatLimits(a, b), c.limits);
        if (c.limits) {
            EXPECT_FLOAT_EQ(a, float(c.lmin));
            EXPECT_FLOAT_EQ(b, float(c.lmax));
        }
        EXPECT_EQ(p->floatRange(a, b), c.range);
        if (c.range) {
            EXPECT_FLOAT_EQ(a, float(c.rmin));
            EXPECT_FLOAT_EQ(b, float(c.rmax));
        }
        int32_t i0, i1;
        EXPECT_FALSE(p->intRange(i0, i1));
    }
}

// Limits need a comma after the word and two numbers. A spin range takes its first two numbers and
// needs a third, the step: -spin,1,64,1- gives 1 to 64, while -spin,1,64- gives no range even with
// a -range- token behind it. Numbers may have an exponent, so 1e3 reads as 1000.
const LimitCase kLimitCases[] = {
    {"int_limits", 6, "-limits,0,10-", true, 0, 10, false, 0, 0},
    {"negative_limits", 6, "-limits,-5,5-", true, -5, 5, false, 0, 0},
    {"float_limits", 3, "x -limits,0.5,2.5- y", true, 0.5, 2.5, false, 0, 0},
    {"limits_one_number", 3, "-limits,1-", false, 0, 0, false, 0, 0},
    {"spin_range", 6, "-spin,1,64,1-", false, 0, 0, true, 1, 64},
    {"spin_needs_step", 6, "-spin,1,64- -range,0,5-", false, 0, 0, false, 0, 0},
    {"range", 3, "-range,0,1e3-", false, 0, 0, true, 0, 1000},
    {"range_and_limits", 3, "-limits,0,1- -range,0.1,0.9-", true, 0, 1, true, 0.1, 0.9},
    {"no_comma", 3, "-limits 0,1-", false, 0, 0, false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, HintLimits, testing::ValuesIn(kLimitCases), testsupport::CaseName());

TEST(ShaderParameterKelvin, ReadsToken)
{
    EXPECT_TRUE(ShaderParameter::fromEngineParameter(1, "t", "-kelvin-", 0)->isKelvin());
    EXPECT_FALSE(ShaderParameter::fromEngineParameter(1, "t", "", 0)->isKelvin());
}

struct NameCase {
    std::string name;
    const char *identifier;
    const char *label;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class DisplayName : public testing::TestWithParam<NameCase> {};

TEST_P(DisplayName, FromIdentifier)
{
    EXPECT_EQ(vyrMaterialGraph::displayNameFromIdentifier(GetParam().identifier), QString::fromUtf8(GetParam().label));
}

// Underscores and ASCII blanks end a word, a run of them counts once, and only the first letter of
// a word is changed, so IOR keeps its capitals. Raising works on characters, not bytes: the two
// bytes of é become those of É. The split literals in the last row are needed because a hex escape
// takes every hex digit after it, and b and c are hex digits.
const NameCase kNameCases[] = {
    {"double_underscore", "base_color__amount", "Base Color Amount"},
    {"upper_kept", "IOR_value", "IOR Value"},
    {"blanks", "visible to the eye", "Visible To The Eye"},
    {"trailing_blank", "cloudiness color ", "Cloudiness Color"},
    {"leading_underscores", "__name", "Name"},
    {"tabs_and_runs", "a\t\tb___c", "A B C"},
    {"empty", "", ""},
    {"only_separators", "_ _", ""},
    {"utf8", "\xc3\xa9t\xc3\xa9_x", "\xc3\x89t\xc3\xa9 X"},
    // Only the ASCII blanks split: a no-break or an ideographic space stays.
    {"ascii_blanks", "a\vb\fc\rd\ne", "A B C D E"},
    {"unicode_spaces_kept", "a\xc2\xa0" "b\xe3\x80\x80" "c", "A\xc2\xa0" "b\xe3\x80\x80" "c"},
};

INSTANTIATE_TEST_SUITE_P(Table, DisplayName, testing::ValuesIn(kNameCases), testsupport::CaseName());

} // namespace
