// Refractive-index files: the Sopra and CSV layouts, the extension rule and
// the limits on what one file may hold.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>

#include <sys/stat.h>

#include "kscene/materialgraph/core/multilayer/files/complexiorfile.h"
#include "support/testsupport.h"

using vyr::SpectralSample;
using vyr::SpectralSamples;

namespace {

// Feeds refractive-index text to the readers and checks the samples and the messages they report.
// The helpers here call one reader directly on a string. ReaderCases goes through the stream form
// of readComplexIor with the layout given, and IorPaths through the path form, where the file's
// extension picks the layout. Where messages matter, a MessageCapture is set up before the read,
// because skipped lines and limits show up there and not in the return value.
SpectralSamples sopra(const std::string &text)
{
    std::istringstream in(text);
    return vyr::SopraIorReader(in).takeSamples();
}

SpectralSamples csv(const std::string &text)
{
    std::istringstream in(text);
    return vyr::readCsvIor(in);
}

std::string repeated(const std::string &line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

struct ReaderCase {
    std::string name;
    std::string text;
    // (n, k, wavelength) of every sample, or only the count when `count` >= 0.
    SpectralSamples samples;
    // The default of -1 selects the full comparison. A count of 0 or more replaces it, and samples
    // is then ignored.
    int count = -1;
    // Part of the expected report. Empty means that nothing at all may be reported, so lines
    // dropped in silence are checked as well.
    std::string message;
};

// The layout travels beside the case, so one test body serves both tables below; each table
// combines a single layout with its cases.
class ReaderCases : public ::testing::TestWithParam<std::tuple<vyr::IorLayout, ReaderCase>> {};

// Found by argument-dependent lookup through ReaderCase, a template argument of the tuple, so it
// must stay in this namespace.
void PrintTo(const ReaderCases::ParamType &param, std::ostream *os) { *os << std::get<1>(param).name; }

TEST_P(ReaderCases, ReadSamplesAndReport)
{
    const vyr::IorLayout layout = std::get<0>(GetParam());
    const ReaderCase &c = std::get<1>(GetParam());
    testsupport::MessageCapture messages;
    std::istringstream in(c.text);
    const SpectralSamples got = vyr::readComplexIor(in, layout);
    if (c.count >= 0) {
        EXPECT_EQ(int(got.size()), c.count);
    } else {
        // Must be an ASSERT: the loop indexes c.samples by the size of got.
        ASSERT_EQ(got.size(), c.samples.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].n, c.samples[i].n) << i;
            EXPECT_DOUBLE_EQ(got[i].k, c.samples[i].k) << i;
            // Wavelengths may come out of a conversion of units, so they get a relative tolerance,
            // while n and k are compared as parsed.
            EXPECT_NEAR(got[i].wavelength, c.samples[i].wavelength, 1e-9 * c.samples[i].wavelength) << i;
        }
    }
    if (c.message.empty())
        EXPECT_EQ(messages.all(), "");
    else
        EXPECT_TRUE(messages.contains(c.message)) << messages.all();
}

// CaseName works on the case itself, so the tuple is unpacked and a new info is built with the
// same index.
std::string caseName(const ::testing::TestParamInfo<ReaderCases::ParamType> &info)
{
    return testsupport::CaseName()(::testing::TestParamInfo<ReaderCase>(std::get<1>(info.param), info.index));
}

// The wavelength in nanometres at 1 eV, about 1239.81. Energy and wavelength are reciprocal, so 2
// eV lies at half of it.
const double kEv = 1.0 / 0.000806573;

// The header is unit code, first, last and number of intervals; n intervals make n + 1 samples.
// Code 1 is electron volts, 2 micrometres, 3 wavenumbers (10000 gives 1000 nm) and 4 nanometres. A
// line without a usable number takes no place on the axis: after "abc 1" the next sample still
// lies at 400. A sample refused for its value does take one: after "-1.5 0" at 400, "1.6 0" lies
// at 500.
INSTANTIATE_TEST_SUITE_P(
    Sopra, ReaderCases,
    ::testing::Combine(::testing::Values(vyr::IorLayout::Sopra), ::testing::Values(
        ReaderCase{"electron_volts", "1,1.0,2.0,1\n1.1 0.2\n1.2 0.3\n", {{1.1, 0.2, kEv}, {1.2, 0.3, kEv / 2}}, -1, ""},
        ReaderCase{"wavenumbers", "3 10000 10000 0\n2 0\n", {{2, 0, 1000}}, -1, ""},
        ReaderCase{"nanometres_with_comments_first",
                   "# glass\nmeasured 2024\n\n4;400;500;1\n1.5;0\n1.6;0.1\n",
                   {{1.5, 0, 400}, {1.6, 0.1, 500}}, -1, ""},
        ReaderCase{"unit_codes_outside_the_table", "0 400 500 1\n5 400 500 1\n1.5 0\n", {}, 0,
                   "Did not find a first line in file?\n"},
        ReaderCase{"empty_file", "", {}, 0, "Did not find a first line in file?\n"},
        ReaderCase{"surplus_lines_lie_at_the_last_abscissa", "4 400 470 70\n" + repeated("1.5 0\n", 73), {}, 73,
                   "Found 73 samples but expected 71.\n"},
        ReaderCase{"one_number_is_n_and_blank_lines_are_no_samples", "4 400 500 1\n1.5\n\n   \n1.6 0.2\n",
                   {{1.5, 0, 400}, {1.6, 0.2, 500}}, -1, ""},
        ReaderCase{"fields_without_a_digit_are_skipped", "4 400 500 1\n.\n-\nabc 1\n1.5 0\n1.6 0\n",
                   {{1.5, 0, 400}, {1.6, 0, 500}}, -1, ""},
        ReaderCase{"signs_and_exponents", "4 4e2 5.0E+2 1\n+1.5e0 2E-1\n1.6 -0\n",
                   {{1.5, 0.2, 400}, {1.6, 0, 500}}, -1, ""},
        ReaderCase{"tab_and_carriage_returns", "2\t0.4\t0.5\t1\r\r\n1.5\t0.1\r\n1.6\t0.2", {{1.5, 0.1, 400}, {1.6, 0.2, 500}},
                   -1, ""},
        ReaderCase{"no_intervals_is_one_sample", "4 550 550 0\n1.5 0\n", {{1.5, 0, 550}}, -1, ""},
        ReaderCase{"an_interval_count_past_int_is_no_header", "4 400 500 99999999999999999999\n1.5 0\n", {}, 0,
                   "Did not find a first line in file?\n"},
        ReaderCase{"zero_energy_is_no_wavelength", "1 0 1 1\n1.5 0\n1.6 0\n", {{1.6, 0, kEv}}, -1,
                   "is not a positive number. Skipping sample\n"},
        ReaderCase{"negative_index_skipped", "4 400 500 1\n-1.5 0\n1.6 0\n", {{1.6, 0, 500}}, -1,
                   "Real and imaginary parts of ior must be non-negative. Skipping sample\n"},
        ReaderCase{"numbers_too_large_for_a_double_are_no_numbers", "4 400 500 1\n1e999 0\n1.6 0\n1.7 0\n",
                   {{1.6, 0, 400}, {1.7, 0, 500}}, -1, ""})),
    caseName);

TEST(SopraReader, EvenlySpacedMicrometresBecomeNanometres)
{
    testsupport::MessageCapture messages;
    // 0.3 to 1.0 in 70 intervals is a step of 0.01 micrometres or 10 nm, so sample i lies at 300 +
    // 10 i and the 71st at 1000.
    const SpectralSamples s = sopra("2 0.3 1.0 70\n" + repeated("1.5 0.1\n", 71));
    EXPECT_EQ(messages.all(), "");
    ASSERT_EQ(s.size(), 71u);
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_NEAR(s[i].wavelength, 300.0 + 10.0 * double(i), 1e-9) << i;
}

TEST(SopraReader, SurplusSamplesStayAtTheLastAbscissa)
{
    // The table above checks only the count and the message for this input. Index 70 is the last
    // regular sample; the two after it must stay at 470 and not run on to 471 and 472.
    const SpectralSamples s = sopra("4 400 470 70\n" + repeated("1.5 0\n", 73));
    ASSERT_EQ(s.size(), 73u);
    EXPECT_DOUBLE_EQ(s[70].wavelength, 470.0);
    EXPECT_DOUBLE_EQ(s[72].wavelength, 470.0);
}

// Here each line carries its own wavelength, in front of n and k, so a skipped line moves no other
// sample. Comma, semicolon and tab separate, and blanks around them are dropped. Titles and lines
// with missing fields go without a message; bad values and overlong lines are reported. After the
// line of more than 5000 characters, reading must resume at the next line and not in the middle of
// the long one.
INSTANTIATE_TEST_SUITE_P(
    Csv, ReaderCases,
    ::testing::Combine(::testing::Values(vyr::IorLayout::Csv), ::testing::Values(
        ReaderCase{"separators", "550,1.5,0.1\n560;1.6;0.2\n570\t1.7\t0.3\n580 , 1.8 ;\t0.4\r\n",
                   {{1.5, 0.1, 550}, {1.6, 0.2, 560}, {1.7, 0.3, 570}, {1.8, 0.4, 580}}, -1, ""},
        ReaderCase{"titles_blanks_and_comments_are_skipped", "wavelength,n,k\n\n# data\n550,1.5,0\n", {{1.5, 0, 550}},
                   -1, ""},
        ReaderCase{"blanks_alone_do_not_separate", "550 1.5 0.1\n", {}, 0, ""},
        ReaderCase{"empty_fields_are_no_numbers", ",,\n550,,0\n", {}, 0, ""},
        ReaderCase{"negative_index", "550,-1,0\n560,1.5,-0.1\n570,1.5,0\n", {{1.5, 0, 570}}, -1,
                   "Real and imaginary parts of ior must be non-negative. Skipping sample\n"},
        ReaderCase{"non_positive_wavelength", "0,1.5,0\n-550,1.5,0\n570,1.5,0\n", {{1.5, 0, 570}}, -1,
                   "is not a positive number. Skipping sample\n"},
        ReaderCase{"an_overlong_line_is_skipped_not_the_end", "550,1.5,0\n" + std::string(5000, '1') + ",1,0\n570,1.7,0\n",
                   {{1.5, 0, 550}, {1.7, 0, 570}}, -1, "is longer than 4096 characters"},
        ReaderCase{"exponents", "5.5e2,1.5E0,1e-3\n", {{1.5, 0.001, 550}}, -1, ""})),
    caseName);

TEST(IorLimits, SampleCountIsCapped)
{
    testsupport::MessageCapture messages;
    // Five lines over the cap: the surplus is dropped with a message, and the samples read so far
    // are kept.
    const SpectralSamples s = csv(repeated("550,1.5,0\n", int(vyr::kIorMaxSamples) + 5));
    EXPECT_EQ(s.size(), vyr::kIorMaxSamples);
    EXPECT_TRUE(messages.contains("the rest is ignored")) << messages.all();
}

TEST(IorLimits, ReadingStopsAtTheSizeCap)
{
    // Comment lines up to the cap, then a sample that must not be read.
    std::string text = "4 400 400 0\n" + repeated("#\n", int(vyr::kIorFileMaxBytes / 2)) + "1.5 0\n";
    // Each comment line is two bytes, so half the cap in lines fills it, and the header pushes the
    // sample beyond. The header alone gives no samples, hence the empty result.
    testsupport::MessageCapture messages;
    EXPECT_TRUE(sopra(text).empty());
    EXPECT_TRUE(messages.contains("File is larger than")) << messages.texts().front();
}

struct PathCase {
    std::string name;
    std::string file;
    std::string text;
    // 0 stands both for a file whose extension is refused and for one whose reader finds nothing.
    size_t samples;
};

void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

class IorPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(IorPaths, ExtensionChoosesTheReader)
{
    const PathCase &c = GetParam();
    testsupport::MessageCapture quiet;
    testsupport::TempDir dir;
    // The file is written under the exact name of the case, since upper and lower case in the
    // extension are part of the test.
    testsupport::writeFile(dir.file(c.file), c.text);
    EXPECT_EQ(vyr::readComplexIor(dir.file(c.file)).size(), c.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, IorPaths,
    ::testing::Values(PathCase{"nk_upper", "gold.NK", "4 400 500 1\n1 2\n3 4\n", 2},
                      PathCase{"ior_mixed", "gold.Ior", "4 400 500 1\n1 2\n3 4\n", 2},
                      PathCase{"csv_upper", "gold.CSV", "550,1,2\n", 1},
                      PathCase{"csv_in_sopra_file", "gold.nk", "550,1,2\n", 0},
                      PathCase{"txt", "gold.txt", "4 400 500 1\n1 2\n3 4\n", 0},
                      PathCase{"no_dot", "nk", "4 400 500 1\n1 2\n3 4\n", 0}),
    testsupport::CaseName());

TEST(IorPaths, OnlyRegularFilesAreRead)
{
    testsupport::TempDir dir;
    EXPECT_TRUE(vyr::readComplexIor(dir.file("missing.nk")).empty());
    // The folder and the pipe end in .csv, so the extension rule would let them pass and only the
    // check of the file type can turn them away.
    ASSERT_EQ(::mkdir(dir.file("folder.csv").c_str(), 0700), 0);
    EXPECT_TRUE(vyr::readComplexIor(dir.file("folder.csv")).empty());
    // A pipe nobody writes to would block a read for ever.
    ASSERT_EQ(::mkfifo(dir.file("pipe.csv").c_str(), 0600), 0);
    // Needs the type check to come before any read; without it this line would hang instead of
    // fail.
    EXPECT_TRUE(vyr::readComplexIor(dir.file("pipe.csv")).empty());
}

} // namespace
