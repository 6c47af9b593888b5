/*
 * Checks the text that operator<< gives for bop variants, from single values to nested objects and
 * lists. Each test builds variants in memory, prints them to a fresh string stream and compares
 * the whole text, so spacing and line breaks count too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kscene/bop/bopvariant.h"
#include "rtapi/values/vyrprint.h"

namespace {

std::string printed(const bop::Variant &v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// Gives the text of an engine print function called directly, to compare with what the variant
// prints.
template <class F>
std::string printedBy(F form)
{
    std::ostringstream s;
    form(s);
    return s.str();
}

// The 8-bit integers print as characters, not numbers. A float shows four decimals and a double
// ten, so 0.1 ends in nine zeros.
TEST(BopPrint, Scalars)
{
    EXPECT_EQ(printed(bop::VariantValue<bool>(1)), "true");
    EXPECT_EQ(printed(bop::VariantValue<bool>(0)), "false");
    EXPECT_EQ(printed(bop::VariantValue<int8_t>('A')), "A");
    EXPECT_EQ(printed(bop::VariantValue<uint8_t>('z')), "z");
    EXPECT_EQ(printed(bop::VariantValue<int16_t>(-300)), "-300");
    EXPECT_EQ(printed(bop::VariantValue<uint64_t>(~0ull)), "18446744073709551615");
    EXPECT_EQ(printed(bop::VariantValue<float>(1.5f)), "1.5000");
    EXPECT_EQ(printed(bop::VariantValue<double>(0.1)), "0.1000000000");
    EXPECT_EQ(printed(bop::VariantString("a b")), "'a b'");
}

TEST(BopPrint, MathTypesUseTheEnginePrintForms)
{
    const vyrVector v(1, 2, 3);
    const vyrVectorf p(1, -0.5f, 0);
    const vyrColor c(0.5f, 1, 0);
    const vyrColor_rgba a(0.25f, 0, 1, 0.5f);
    EXPECT_EQ(printed(bop::VariantValue<vyrVector>(v)), printedBy([&](std::ostream &s) { vyr_print_vector(s, v); }));
    EXPECT_EQ(printed(bop::VariantValue<vyrVectorf>(p)), printedBy([&](std::ostream &s) { vyr_print_point(s, p); }));
    EXPECT_EQ(printed(bop::VariantValue<vyrColor>(c)), printedBy([&](std::ostream &s) { vyr_print_rgb(s, c); }));
    EXPECT_EQ(printed(bop::VariantValue<vyrColor_rgba>(a)), printedBy([&](std::ostream &s) { vyr_print_rgba(s, a); }));

    // Cells are numbered row by row: index 3 ends the first row and index 12 starts the last. 0.25
    // prints without padding, while 1/3 is cut to ten digits.
    vyrMatrix m;
    m[3] = 0.25;
    m[12] = 1.0 / 3;
    EXPECT_EQ(printed(bop::VariantValue<vyrMatrix>(m)),
              "Matrix[[1, 0, 0, 0.25], [0, 1, 0, 0], [0, 0, 1, 0], [0.3333333333, 0, 0, 1]]");
}

TEST(BopPrint, StreamFormatIsLeftAsFound)
{
    // The stream starts with settings that differ from the defaults, so a printer that resets to
    // defaults instead of restoring what it found is caught as well.
    std::ostringstream s;
    s.precision(3);
    s.setf(std::ios_base::fixed, std::ios_base::floatfield);
    const auto flags = s.flags();
    s << bop::VariantValue<float>(2.f) << bop::VariantValue<vyrColor>(vyrColor(1, 1, 1))
      << bop::VariantValue<vyrMatrix>(vyrMatrix());
    EXPECT_EQ(s.flags(), flags);
    EXPECT_EQ(s.precision(), 3);
    EXPECT_EQ(s.width(), 0);
}

TEST(BopPrint, Arrays)
{
    // Ten elements is the most that print in full. With twelve, the first ten are followed by the
    // total count; after the resize to ten, the ellipsis and count are gone.
    std::vector<int32_t> twelve(12);
    for (int i = 0; i < 12; ++i)
        twelve[size_t(i)] = i;
    EXPECT_EQ(printed(bop::VariantArray<int32_t>(twelve)), "<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ... 12 elements>");
    twelve.resize(10);
    EXPECT_EQ(printed(bop::VariantArray<int32_t>(twelve)), "<0, 1, 2, 3, 4, 5, 6, 7, 8, 9>");
    EXPECT_EQ(printed(bop::VariantArray<float>(0)), "< >");
    EXPECT_EQ(printed(bop::VariantArray<bool>(std::vector<uint8_t>{1, 0})), "<true, false>");
}

TEST(BopPrint, ObjectsAndLists)
{
    bop::Object root(bop::KindCustom, "root");
    root.addField("a", std::make_unique<bop::VariantValue<int32_t>>(5));
    auto inner = std::make_unique<bop::Object>(bop::KindHdriElement, "pin");
    inner->addField("x", std::make_unique<bop::VariantValue<int32_t>>(1));
    root.addField("inner", std::move(inner));
    auto list = std::make_unique<bop::List>();
    list->append(std::make_unique<bop::VariantString>("s"));
    list->append(std::make_unique<bop::Object>(bop::KindUnnamed, "basic"));
    root.addField("l", std::move(list));

    // A nested object indents its fields by four more than its parent's and is followed by an
    // empty line. Inside a list the indentation starts again at the left edge.
    EXPECT_EQ(printed(root), "{Custom.root\n"
                             "  a : 5\n"
                             "  inner : {Hdri.Element.pin\n"
                             "      x : 1\n"
                             "    }\n"
                             "\n"
                             "  l : ['s'\n"
                             "{Unkown.basic\n"
                             "}\n"
                             "\n"
                             "]\n"
                             "}\n");
}

} // namespace
