/*
 * Turns the text of a refractive-index file into samples of n, k and wavelength in nanometres. The
 * path overload picks the layout from the extension, opens the file and passes the stream to the
 * Sopra or the CSV reader. Both draw lines from LineReader, drop overlong lines with a warning and
 * malformed ones silently, and hand parsed samples to keepSample. A CSV line carries its own
 * wavelength, whereas a Sopra header gives a range from which wavelengths are computed by counting
 * sample lines, so the header must be found before samples can be read.
 */
#include "kscene/materialgraph/core/multilayer/files/complexiorfile.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>

#include "kscene/materialgraph/core/multilayer/files/linereader.h"
#include "kscene/materialgraph/core/multilayer/files/numbertext.h"
#include "rtapi/values/vyrfilestream.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr {

namespace {

// Converts an abscissa x to nanometres as factor * x, or as 1 / (factor * x) when inverted. Code
// '1' with x = 2 gives 1 / 0.001613146, about 619.9 nm; code '2' with x = 0.5 gives 500 nm; code
// '3' with x = 20000 gives 1 / 0.002 = 500 nm.
struct UnitRule {
    char code;
    double factor;
    bool inverted;
};

// Sopra abscissa units: eV, micrometres, wavenumbers in 1/cm, nanometres.
constexpr UnitRule kUnits[] = {
    {'1', 0.000806573, true},
    {'2', 1000.0, false},
    {'3', 1e-7, true},
    {'4', 1.0, false},
};

// Leaves room for the sample count, intervals plus one, to stay within the signed 32-bit maximum.
constexpr int64_t kMaxIntervals = std::numeric_limits<int32_t>::max() - 1;

const char *const kNegativeIndex = "Real and imaginary parts of ior must be non-negative. Skipping sample\n";

// Blanks, at most one ',' or ';', blanks: the optional separator of Sopra lines.
void optionalSeparator(std::string_view text, size_t &pos)
{
    skipBlanks(text, pos);
    if (pos < text.size() && (text[pos] == ',' || text[pos] == ';'))
        ++pos;
    skipBlanks(text, pos);
}

// The separator CSV fields need: one ',' or ';' among blanks, or a run of
// blanks holding a tab.
bool requiredSeparator(std::string_view text, size_t &pos)
{
    const size_t start = pos;
    skipBlanks(text, pos);
    if (pos < text.size() && (text[pos] == ',' || text[pos] == ';')) {
        ++pos;
        skipBlanks(text, pos);
        return true;
    }
    // Spaces alone do not separate: "550 1.5" is refused, while a tab between the numbers is
    // enough. pos has moved past the blanks even on refusal; the caller then drops the line.
    return text.substr(start, pos - start).find('\t') != std::string_view::npos;
}

bool atEnd(std::string_view text, size_t pos)
{
    skipBlanks(text, pos);
    return pos == text.size();
}

// Appends a sample that passes the checks every reader applies; false when
// the cap on samples has been reached.
bool keepSample(SpectralSamples &out, double n, double k, double wavelength)
{
    // A refused sample still answers true, so that the reader goes on to the next line; false is
    // kept for the cap.
    if (n < 0.0 || k < 0.0) {
        vyr_warning("%s", kNegativeIndex);
        return true;
    }
    // An inverted unit with an abscissa of 0 gives an infinite wavelength, which is caught here.
    if (!std::isfinite(wavelength) || wavelength <= 0.0) {
        vyr_warning("Wavelength %g nm is not a positive number. Skipping sample\n", wavelength);
        return true;
    }
    // Tested last, so this warning appears only when a sample that would have been stored is
    // turned away.
    if (out.size() >= kIorMaxSamples) {
        vyr_warning("More than %zu samples in file; the rest is ignored.\n", kIorMaxSamples);
        return false;
    }
    out.push_back({n, k, wavelength});
    return true;
}

void reportLine(const LineReader &lines)
{
    if (lines.overlong())
        vyr_warning("Line %llu is longer than %zu characters. Skipping it\n",
                    static_cast<unsigned long long>(lines.lineNumber()), LineReader::kDefaultMaxLine);
}

void reportCap(const LineReader &lines)
{
    if (lines.capReached())
        vyr_warning("File is larger than %llu bytes; the rest is ignored.\n",
                    static_cast<unsigned long long>(kIorFileMaxBytes));
}

} // namespace

IorLayout iorLayoutOf(const std::string &path)
{
    const std::string extension = vyr_file_extension_lower(path);
    if (extension == "nk" || extension == "ior")
        return IorLayout::Sopra;
    if (extension == "csv")
        return IorLayout::Csv;
    return IorLayout::None;
}

SpectralSamples readComplexIor(std::istream &in, IorLayout layout)
{
    switch (layout) {
    case IorLayout::Sopra:
        return SopraIorReader(in).takeSamples();
    case IorLayout::Csv:
        return readCsvIor(in);
    case IorLayout::None:
        break;
    }
    return {};
}

SpectralSamples readComplexIor(const std::string &path)
{
    const IorLayout layout = iorLayoutOf(path);
    if (layout == IorLayout::None)
        return {};
    // A device or a pipe could block the read for ever.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec))
        return {};
    std::ifstream in;
    // Binary mode keeps the platform from translating line ends; LineReader removes them itself
    // and counts the bytes as they are in the file.
    if (!vyr_fstream_open_utf8(in, path.c_str(), std::ios_base::in | std::ios_base::binary))
        return {};
    return readComplexIor(in, layout);
}

// m_expected is the state of the loop: 0 while the header is still sought, at least 1 once
// readHeader has accepted a line. Lines before the header are passed over without a warning,
// unless they are overlong.
SopraIorReader::SopraIorReader(std::istream &in) : m_in(in)
{
    LineReader lines(m_in, LineReader::kDefaultMaxLine, kIorFileMaxBytes);
    while (lines.next()) {
        if (lines.overlong()) {
            reportLine(lines);
            continue;
        }
        if (m_expected == 0) {
            readHeader(lines.line());
            continue;
        }
        // Checked before the line is parsed, so lines past the cap do not advance m_positions, and
        // the count warning below can follow this one.
        if (m_samples.size() >= kIorMaxSamples) {
            vyr_warning("More than %zu samples in file; the rest is ignored.\n", kIorMaxSamples);
            break;
        }
        readSample(lines.line());
    }
    reportCap(lines);
    if (m_expected == 0) {
        vyr_warning("Did not find a first line in file?\n");
        return;
    }
    if (m_positions != m_expected)
        vyr_warning("Found %lld samples but expected %lld.\n", static_cast<long long>(m_positions),
                    static_cast<long long>(m_expected));
}

// unit [sep] first [sep] last [sep] intervals
bool SopraIorReader::readHeader(const std::string &line)
{
    const std::string_view text(line);
    size_t pos = 0;
    skipBlanks(text, pos);
    if (pos >= text.size())
        return false;
    const UnitRule *unit = nullptr;
    for (const UnitRule &rule : kUnits)
        if (text[pos] == rule.code)
            unit = &rule;
    if (!unit)
        return false;
    // The code is a single character and the separator after it is optional, so "21.5" reads as
    // unit 2 and first value 1.5.
    ++pos;
    double first = 0.0;
    double last = 0.0;
    int64_t intervals = 0;
    optionalSeparator(text, pos);
    if (!readReal(text, pos, first))
        return false;
    optionalSeparator(text, pos);
    if (!readReal(text, pos, last))
        return false;
    optionalSeparator(text, pos);
    // A count such as "10.0" stops readCount at the point, and atEnd then refuses the whole
    // header.
    if (!readCount(text, pos, kMaxIntervals, intervals) || !atEnd(text, pos))
        return false;
    // Members change only after the whole line has parsed, so a refused line leaves m_expected at
    // 0 and the search goes on.
    m_factor = unit->factor;
    m_inverted = unit->inverted;
    m_first = first;
    m_last = last;
    m_intervals = intervals;
    m_expected = intervals + 1;
    m_positions = 0;
    return true;
}

// n [sep] [k]
void SopraIorReader::readSample(const std::string &line)
{
    const std::string_view text(line);
    size_t pos = 0;
    double n = 0.0;
    double k = 0.0;
    skipBlanks(text, pos);
    if (!readReal(text, pos, n))
        return;
    optionalSeparator(text, pos);
    // A missing k stays 0, so "1.5" and "1.5;" both give k = 0, but trailing text that is no
    // number drops the line.
    if (pos < text.size() && !readReal(text, pos, k))
        return;
    if (!atEnd(text, pos))
        return;
    // The position is used up even when keepSample refuses the sample, so later wavelengths do not
    // shift. Lines that fail to parse have returned above and take no position.
    const double wavelength = wavelengthAt(m_positions++);
    keepSample(m_samples, n, k, wavelength);
}

// Spaces samples evenly in the header's own unit and converts to nanometres afterwards. With unit
// 4, first 400, last 800 and 4 intervals, index 1 gives 400 + 400 * 1 / 4 = 500 nm. Indices beyond
// the intervals get the last abscissa, so a header with 0 intervals never reaches the division.
double SopraIorReader::wavelengthAt(int64_t index) const
{
    double x = m_last;
    if (index == 0)
        x = m_first;
    else if (index <= m_intervals)
        x = m_first + (m_last - m_first) * double(index) / double(m_intervals);
    const double scaled = m_factor * x;
    return m_inverted ? 1.0 / scaled : scaled;
}

// wavelength sep n sep k
SpectralSamples readCsvIor(std::istream &in)
{
    SpectralSamples samples;
    LineReader lines(in, LineReader::kDefaultMaxLine, kIorFileMaxBytes);
    while (lines.next()) {
        if (lines.overlong()) {
            reportLine(lines);
            continue;
        }
        const std::string_view text(lines.line());
        size_t pos = 0;
        double fields[3] = {0.0, 0.0, 0.0};
        skipBlanks(text, pos);
        bool ok = readReal(text, pos, fields[0]);
        for (int i = 1; ok && i < 3; ++i)
            ok = requiredSeparator(text, pos) && readReal(text, pos, fields[i]);
        // A title line such as "wavelength,n,k" fails at its first field and a line with a fourth
        // column fails at atEnd; both are skipped without a warning.
        if (!ok || !atEnd(text, pos))
            continue;
        if (!keepSample(samples, fields[1], fields[2], fields[0]))
            break;
    }
    reportCap(lines);
    return samples;
}

} // namespace vyr
