// Byte-level helpers for building bop documents by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>

namespace boptest {

inline std::string byte(unsigned v) { return std::string(1, char(v)); }

inline std::string le(uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(v >> (8 * i));
    return s;
}

// A length in the given form: 's', 'S' or 'Z'.
inline std::string len(uint64_t n, char form = 's')
{
    const int bytes = form == 's' ? 1 : form == 'S' ? 4 : 8;
    return std::string(1, form) + le(n, bytes);
}

// A type name, key or string body: length and bytes.
inline std::string str(const std::string &s, char form = 's') { return len(s.size(), form) + s; }

inline std::string objectHead(unsigned kind, const std::string &typeName)
{
    return "{" + byte(kind) + str(typeName);
}

template <class T>
std::string raw(const T &v)
{
    std::string s(sizeof v, '\0');
    std::memcpy(&s[0], &v, sizeof v);
    return s;
}

// A stream buffer over a string that cannot seek, like a pipe.
class NoSeekBuf : public std::streambuf {
public:
    explicit NoSeekBuf(const std::string &bytes) : m_bytes(bytes)
    {
        char *p = &m_bytes[0];
        setg(p, p, p + m_bytes.size());
    }

private:
    std::string m_bytes;
};

} // namespace boptest
