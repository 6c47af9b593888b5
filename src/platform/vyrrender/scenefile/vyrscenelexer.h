// Tokens of scene text. Whitespace and "//" comments separate tokens; line
// numbers count "\n".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class vyrToken_kind { End, Word, Int, Float, String, Punct, Include, Error };

struct vyrToken {
    vyrToken_kind kind = vyrToken_kind::End;
    // The token as written (for numbers and words), or the error text.
    std::string_view text;
    // The decoded text of a string, or the error message.
    std::string value;
    char punct = 0;
    int line = 1;

    bool is(char c) const { return kind == vyrToken_kind::Punct && punct == c; }
    bool isWord(std::string_view word) const { return kind == vyrToken_kind::Word && text == word; }
};

class vyrScene_lexer {
public:
    explicit vyrScene_lexer(std::string_view text) : m_text(text) {}

    const vyrToken &peek();
    vyrToken next();
    // Bytes not yet turned into tokens (the peeked token counts as read).
    size_t remaining() const { return m_text.size() - m_pos; }
    int line() const { return m_line; }

private:
    vyrToken scan();
    void skipSpace();
    vyrToken number(size_t start);
    vyrToken string();
    vyrToken word(size_t start);
    vyrToken error(std::string message);

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 1;
    bool m_peeked = false;
    vyrToken m_next;
};
