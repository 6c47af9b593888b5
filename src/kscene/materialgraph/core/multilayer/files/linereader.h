// Lines of a text stream, of any length and any line ending, within a cap on
// the bytes read and on the length of a line kept.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace vyr {

class LineReader {
public:
    static constexpr size_t kDefaultMaxLine = 4096;
    static constexpr uint64_t kDefaultMaxBytes = 16u << 20;

    explicit LineReader(std::istream &in, size_t maxLine = kDefaultMaxLine, uint64_t maxBytes = kDefaultMaxBytes);

    // Reads the next line; false at the end of the stream, on a read error or
    // once the byte cap is reached. Line feeds, carriage returns and NULs at
    // the end of a line are removed, as many as there are.
    bool next();
    // The current line; for an overlong line only its first maxLine characters.
    const std::string &line() const { return m_line; }
    // The current line was longer than maxLine characters.
    bool overlong() const { return m_overlong; }
    // Reading stopped at the byte cap, not at the end of the stream.
    bool capReached() const { return m_capReached; }
    uint64_t lineNumber() const { return m_lineNumber; }

private:
    std::istream &m_in;
    size_t m_maxLine;
    uint64_t m_maxBytes;
    uint64_t m_bytes = 0;
    uint64_t m_lineNumber = 0;
    std::string m_line;
    bool m_overlong = false;
    bool m_capReached = false;
};

} // namespace vyr
