#include "kscene/materialgraph/core/multilayer/files/linereader.h"

#include <streambuf>

namespace vyr {

LineReader::LineReader(std::istream &in, size_t maxLine, uint64_t maxBytes)
    : m_in(in), m_maxLine(maxLine), m_maxBytes(maxBytes)
{
}

bool LineReader::next()
{
    m_line.clear();
    m_overlong = false;
    std::streambuf *buffer = m_in.good() ? m_in.rdbuf() : nullptr;
    if (!buffer || m_capReached)
        return false;
    using Traits = std::streambuf::traits_type;
    bool any = false;
    // Carriage returns and NULs wait here until a later character shows
    // they are inside the line rather than at its end.
    std::string pending;
    bool pendingCut = false;
    const auto keep = [this](char ch) {
        if (m_line.size() < m_maxLine)
            m_line.push_back(ch);
        else
            m_overlong = true;
    };
    for (;;) {
        if (m_bytes >= m_maxBytes) {
            // A line cut by the cap is not a line of the file.
            m_capReached = true;
            return false;
        }
        const Traits::int_type c = buffer->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            m_in.setstate(std::ios_base::eofbit);
            break;
        }
        ++m_bytes;
        any = true;
        const char ch = Traits::to_char_type(c);
        if (ch == '\n')
            break;
        if (ch == '\r' || ch == '\0') {
            if (pending.size() <= m_maxLine)
                pending.push_back(ch);
            else
                pendingCut = true;
            continue;
        }
        for (char p : pending)
            keep(p);
        if (pendingCut)
            m_overlong = true;
        pending.clear();
        pendingCut = false;
        keep(ch);
    }
    if (!any)
        return false;
    ++m_lineNumber;
    return true;
}

} // namespace vyr
