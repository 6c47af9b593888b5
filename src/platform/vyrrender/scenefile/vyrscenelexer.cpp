/*
 * Cuts scene text into tokens for a reader that looks at most one token ahead. peek() and next()
 * both draw on scan(), which skips blanks and comments and then picks number(), string() or word()
 * from the first character. They share one position and one line count, and a peeked token is held
 * until next() hands it out. Numbers and words stay views into the caller's text, so that text
 * must outlive the tokens, while strings are decoded into the token itself.
 */
#include "vyrrender/scenefile/vyrscenelexer.h"

#include "vyrrender/scenefile/vyrscenetext.h"

#include <cctype>
#include <utility>

namespace {

bool isWordStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c) { return vyrscenetext::hexDigit(c); }

constexpr std::string_view kPunct = "{}()[],@";

} // namespace

// The reference is to m_next, so it holds only until next() moves the token out.
const vyrToken &vyrScene_lexer::peek()
{
    if (!m_peeked) {
        m_next = scan();
        m_peeked = true;
    }
    return m_next;
}

vyrToken vyrScene_lexer::next()
{
    if (m_peeked) {
        m_peeked = false;
        return std::move(m_next);
    }
    return scan();
}

// Jumping to the end of the text makes the next scan() answer End, so one bad token gives one
// error instead of a trail of them.
vyrToken vyrScene_lexer::error(std::string message)
{
    vyrToken token;
    token.kind = vyrToken_kind::Error;
    token.value = std::move(message);
    token.line = m_line;
    m_pos = m_text.size();
    return token;
}

void vyrScene_lexer::skipSpace()
{
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (c == '\n') {
            ++m_line;
            ++m_pos;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++m_pos;
        } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
            // Stops before the newline so that the branch above counts the line.
            while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                ++m_pos;
        } else {
            return;
        }
    }
}

vyrToken vyrScene_lexer::scan()
{
    skipSpace();
    vyrToken token;
    token.line = m_line;
    if (m_pos >= m_text.size())
        return token;
    const size_t start = m_pos;
    const char c = m_text[m_pos];
    if (kPunct.find(c) != std::string_view::npos) {
        ++m_pos;
        token.kind = vyrToken_kind::Punct;
        token.punct = c;
        token.text = m_text.substr(start, 1);
        return token;
    }
    if (c == '"')
        return string();
    if (c == '#') {
        constexpr std::string_view kInclude = "#include";
        // The character after the word is checked too: #include"a" is a directive, #includes is
        // not.
        if (m_text.substr(m_pos, kInclude.size()) == kInclude &&
            (m_pos + kInclude.size() == m_text.size() || !isWordChar(m_text[m_pos + kInclude.size()]))) {
            m_pos += kInclude.size();
            token.kind = vyrToken_kind::Include;
            token.text = kInclude;
            return token;
        }
        return error("unknown directive");
    }
    // A sign or a point commits to a number, so "+inf" is read there while a bare "inf" goes to
    // word().
    if (isDigit(c) || c == '-' || c == '+' || c == '.')
        return number(start);
    if (isWordStart(c))
        return word(start);
    return error("unexpected character");
}

// Finds only where the number ends and whether it is Int or Float; conversion and range checks are
// left to the code that takes the token.
vyrToken vyrScene_lexer::number(size_t start)
{
    vyrToken token;
    token.line = m_line;
    size_t p = m_pos;
    if (m_text[p] == '-' || m_text[p] == '+')
        ++p;
    bool isFloat = false;
    bool digits = false;
    if (m_text.substr(p, 3) == "inf" || m_text.substr(p, 3) == "nan") {
        p += 3;
        isFloat = digits = true;
    } else if (m_text.substr(p, 2) == "0x" || m_text.substr(p, 2) == "0X") {
        p += 2;
        while (p < m_text.size() && hexValue(m_text[p]) >= 0)
            ++p, digits = true;
    } else {
        while (p < m_text.size() && isDigit(m_text[p]))
            ++p, digits = true;
        // Digits may stand on either side of the point: "5." and ".5" pass, "." alone does not.
        if (p < m_text.size() && m_text[p] == '.') {
            isFloat = true;
            ++p;
            while (p < m_text.size() && isDigit(m_text[p]))
                ++p, digits = true;
        }
        if (digits && p < m_text.size() && (m_text[p] == 'e' || m_text[p] == 'E')) {
            isFloat = true;
            ++p;
            if (p < m_text.size() && (m_text[p] == '-' || m_text[p] == '+'))
                ++p;
            bool exponent = false;
            while (p < m_text.size() && isDigit(m_text[p]))
                ++p, exponent = true;
            // An exponent needs digits of its own: "1e+" clears the flag that "1" had set and is
            // refused.
            digits = exponent;
        }
    }
    // Without the test of the next character "12ab" would become the number 12 and the word "ab".
    if (!digits || (p < m_text.size() && (isWordChar(m_text[p]) || m_text[p] == '.'))) {
        m_pos = p;
        return error("malformed number");
    }
    m_pos = p;
    token.kind = isFloat ? vyrToken_kind::Float : vyrToken_kind::Int;
    token.text = m_text.substr(start, p - start);
    return token;
}

vyrToken vyrScene_lexer::string()
{
    vyrToken token;
    token.line = m_line;
    token.kind = vyrToken_kind::String;
    ++m_pos;
    while (true) {
        // A raw line break is refused, so a missing quote is reported on its own line and m_line
        // needs no counting here.
        if (m_pos >= m_text.size() || m_text[m_pos] == '\n')
            return error("unterminated string");
        const char c = m_text[m_pos++];
        if (c == '"')
            return token;
        if (c != '\\') {
            token.value += c;
            continue;
        }
        if (m_pos >= m_text.size())
            return error("unterminated string");
        const char e = m_text[m_pos++];
        switch (e) {
        case '"': token.value += '"'; break;
        case '\\': token.value += '\\'; break;
        case 'n': token.value += '\n'; break;
        case 'r': token.value += '\r'; break;
        case 't': token.value += '\t'; break;
        case 'x': {
            // Exactly two digits are taken: \x41 gives 4 * 16 + 1 = 65, an "A", and a digit after
            // them is plain text.
            const int hi = m_pos < m_text.size() ? hexValue(m_text[m_pos]) : -1;
            const int lo = m_pos + 1 < m_text.size() ? hexValue(m_text[m_pos + 1]) : -1;
            if (hi < 0 || lo < 0)
                return error("bad escape in string");
            token.value += char(hi * 16 + lo);
            m_pos += 2;
            break;
        }
        default: return error("bad escape in string");
        }
    }
}

vyrToken vyrScene_lexer::word(size_t start)
{
    vyrToken token;
    token.line = m_line;
    while (m_pos < m_text.size() && isWordChar(m_text[m_pos]))
        ++m_pos;
    token.text = m_text.substr(start, m_pos - start);
    if (token.text == "inf" || token.text == "nan") {
        token.kind = vyrToken_kind::Float;
        return token;
    }
    // A name in hexadecimal form: "xX" and two digits per byte.
    if (token.text.substr(0, 2) == "xX") {
        // xX4142 becomes the string "AB", and "xX" alone an empty string. Other text after the
        // prefix is refused, so a word that merely begins this way has to be quoted.
        const std::string_view hex = token.text.substr(2);
        if (hex.size() % 2 != 0)
            return error("malformed hexadecimal name");
        token.kind = vyrToken_kind::String;
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
            if (hi < 0 || lo < 0)
                return error("malformed hexadecimal name");
            token.value += char(hi * 16 + lo);
        }
        return token;
    }
    token.kind = vyrToken_kind::Word;
    return token;
}
