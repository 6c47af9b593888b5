// Complex refractive-index files: the Sopra layout (.nk, .ior) and the
// comma-, semicolon- or tab-separated layout (.csv), read into samples in
// the order of the file's lines (neither sorted nor merged).
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "vyrrender/optics/spectralsample.h"

namespace vyr {

// Limits on what a reader takes from one file.
constexpr uint64_t kIorFileMaxBytes = 16u << 20;
constexpr size_t kIorMaxSamples = 100000;

enum class IorLayout { None, Sopra, Csv };

// By the extension (the text after the last ".", or the whole name without
// one), ignoring case: "nk" and "ior" are Sopra, "csv" is CSV.
IorLayout iorLayoutOf(const std::string &path);

// Reads a regular file by its UTF-8 path; empty when it cannot be opened,
// is not a regular file, has none of the three extensions, or holds nothing
// readable.
SpectralSamples readComplexIor(const std::string &path);

// Reads an open stream in the given layout (None reads nothing).
SpectralSamples readComplexIor(std::istream &in, IorLayout layout);

class SopraIorReader {
public:
    // Reads the whole stream at once.
    explicit SopraIorReader(std::istream &in);

    const SpectralSamples &samples() const { return m_samples; }
    SpectralSamples takeSamples() { return std::move(m_samples); }
    bool foundHeader() const { return m_expected > 0; }

private:
    bool readHeader(const std::string &line);
    void readSample(const std::string &line);
    double wavelengthAt(int64_t index) const;

    std::istream &m_in;
    SpectralSamples m_samples;
    double m_factor = 1.0;
    bool m_inverted = false;
    double m_first = 0.0;
    double m_last = 0.0;
    int64_t m_intervals = 0;
    // Header intervals plus one; 0 until a header is found.
    int64_t m_expected = 0;
    // Sample lines met so far, stored or not: they place the abscissae.
    int64_t m_positions = 0;
};

SpectralSamples readCsvIor(std::istream &in);

} // namespace vyr
