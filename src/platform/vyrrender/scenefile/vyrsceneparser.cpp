/*
 * Reads scene text, turns it into calls on a scene builder, and moves the result into the caller's
 * scene if no step failed. The two entry points fill a Context and hand it to parseInto, which
 * runs one FileParser over the main text; an #include runs another on the same builder and
 * Context, so limits and errors cover the whole read. A FileParser reads statements recursively: a
 * keyword picks a handler, and any other word or quoted name is a parameter. Errors are kept in
 * the builder, which is why the methods test sound() after calls that return nothing.
 */
#include "vyrrender/scenefile/vyrsceneparser.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "vyrrender/core/vyrinternal.h"
#include "vyrrender/scenefile/vyrscenebuilder.h"
#include "vyrrender/scenefile/vyrscenelexer.h"
#include "vyrrender/scenefile/vyrsectionreaders.h"
#include "vyrrender/scene/vyrscenemodel.h"
#include "vyrrender/scenefile/vyrscenetext.h"

namespace fs = std::filesystem;

namespace {

// The top of a file is depth 0, so 64 blocks may stand inside each other and the 65th is refused.
// body() recurses through block(), so this also bounds the stack one file takes.
constexpr int kMaxBlockDepth = 64;
// The main file counts as one of the 16, which leaves 15 levels of #include below it.
constexpr size_t kMaxIncludeDepth = 16;

// What every file of one parse shares.
struct Context {
    // Set by parseInto before it makes a FileParser, whose constructor dereferences it; the
    // builder lives only within that call.
    vyrScene_builder *builder = nullptr;
    // Canonical folder of the scene file; empty for text without a file.
    fs::path folder;
    // Canonical paths of the files being read, outermost first.
    std::vector<fs::path> files;
    // Bytes of every file read so far; all of them together stay under the limit.
    uint64_t bytes = 0;
    // Stays 0 for text without a file; such text cannot include anything, so the value is not used
    // there.
    uint64_t limit = 0;
    // What the includes expanded to so far (kVyrSceneMaxIncludes and
    // kVyrSceneMaxIncludedBytes) and the files they have read once.
    uint32_t includes = 0;
    // Repeated bytes are counted here and in `bytes` as well, so a file read again uses up both
    // limits.
    uint64_t repeatedBytes = 0;
    std::set<fs::path> included;
    // Include names resolved against `folder` in this parse (empty: the
    // name did not resolve). Resolving walks the path component by
    // component; a file included many times is resolved once.
    std::unordered_map<std::string, fs::path> resolved;
};

// Atomic, so that setting the limit while another thread begins a parse is no data race.
std::atomic<uint64_t> g_fileLimit{kVyrSceneFileDefaultLimit};

std::string fileLimitWords()
{
    return "over the scene file size limit of " + std::to_string(g_fileLimit.load()) + " bytes";
}

// Why a file of the scene was not read, or empty when it was; `tooLarge`
// names the limit that `limit` stands for.
std::string readFile(const fs::path &path, uint64_t limit, std::string &text,
                     const std::string &tooLarge = fileLimitWords())
{
    using vyrinternal::ReadResult;
    switch (vyrinternal::readRegularFile(path.string().c_str(), limit, text)) {
    case ReadResult::Ok: return std::string();
    case ReadResult::Missing: return "no such file";
    case ReadResult::NotRegular: return "not a regular file";
    case ReadResult::TooLarge: return tooLarge;
    case ReadResult::Failed: break;
    }
    return "cannot read it";
}

// from_chars takes no leading '+'.
std::string_view unsigned_(std::string_view text, bool &negative)
{
    negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    return text;
}

// Accepts a sign, then decimal or 0x digits, with a magnitude up to 0xFFFFFFFF; callers narrow the
// range further. Thus "-0x10" gives -16 and "4294967296" is refused. The 64-bit result has room
// for both -4294967295 and 4294967295.
bool parseInteger(std::string_view text, int64_t &value)
{
    bool negative;
    text = unsigned_(text, negative);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // from_chars stops quietly at the first character it cannot use, so the end pointer has to be
    // compared to be sure that the whole token was read.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || magnitude > 0xFFFFFFFFull)
        return false;
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

// Reads in the precision of the caller's type, so 1e300 passes as a double and is out of range as
// a float. A hexadecimal integer is refused: from_chars reads the "0" of "0x10" and stops at the
// "x".
template <typename T>
bool parseReal(std::string_view text, T &value)
{
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// One parser reads one file. Its methods answer false after a failure and their callers return at
// once, so the rest of the text is left unread. The text must outlive the parser, since the lexer
// keeps only a view of it.
class FileParser {
public:
    FileParser(Context &context, std::string_view text, const std::string *label)
        : m_ctx(context), m_b(*context.builder), m_lex(text), m_label(label)
    {
    }

    bool parse() { return body(0, true, 0); }

private:
    using Handler = bool (FileParser::*)(int depth);
    struct Statement {
        const char *keyword;
        Handler handler;
    };
    static const Statement kStatements[];
    static const Statement *findStatement(std::string_view keyword);

    bool fail(int line, const std::string &message) { return m_b.fail_at(m_label, line, message); }
    // Peeking to find the line may scan one more token but does not consume it.
    bool fail(const std::string &message) { return fail(m_lex.peek().line, message); }
    bool sound() const { return !m_b.failed(); }
    void at(int line) { m_b.set_position(m_label, line); }

    // Takes the next token where one is required. An error token or the end of the text is
    // recorded as a failure and the token is still returned, so callers test sound() before they
    // look at it. `what` completes the message.
    vyrToken take(const char *what)
    {
        vyrToken token = m_lex.next();
        if (token.kind == vyrToken_kind::Error)
            fail(token.line, token.value);
        else if (token.kind == vyrToken_kind::End)
            fail(token.line, std::string("the text ends where ") + what + " should be");
        return token;
    }

    bool punct(char c)
    {
        const vyrToken token = take((std::string("'") + c + "'").c_str());
        if (!sound())
            return false;
        if (!token.is(c))
            return fail(token.line, std::string("'") + c + "' expected");
        return true;
    }

    // Takes the token only if it matches. Otherwise it stays peeked, an error token included, and
    // the next take() reports it.
    bool accept(char c)
    {
        if (m_lex.peek().is(c)) {
            m_lex.next();
            return true;
        }
        return false;
    }

    bool string(std::string &out, const char *what)
    {
        vyrToken token = take(what);
        if (!sound())
            return false;
        // A name in the lexer's xX form arrives as a String token too, so it passes here without
        // quotes.
        if (token.kind != vyrToken_kind::String)
            return fail(token.line, std::string(what) + " expected (a quoted text)");
        out = std::move(token.value);
        return true;
    }

    bool integer(int64_t &value, int64_t low, int64_t high, const char *what)
    {
        const vyrToken token = take(what);
        if (!sound())
            return false;
        if (token.kind != vyrToken_kind::Int)
            return fail(token.line, std::string(what) + " expected (an integer)");
        // parseInteger fills `value` before the bounds are compared, so after a failure it may
        // hold a number outside them and must not be used.
        if (!parseInteger(token.text, value) || value < low || value > high)
            return fail(token.line, std::string(what) + " out of range: " + vyrscenetext::excerpt(token.text));
        return true;
    }

    bool uint32(uint32_t &value, const char *what)
    {
        int64_t v;
        if (!integer(v, 0, 0xFFFFFFFFll, what))
            return false;
        value = uint32_t(v);
        return true;
    }

    // 32-bit integers; hexadecimal forms up to 0xFFFFFFFF give their bits.
    bool int32(int32_t &value, const char *what)
    {
        int64_t v;
        if (!integer(v, std::numeric_limits<int32_t>::min(), 0xFFFFFFFFll, what))
            return false;
        // Wraps modulo 2^32: 0xFFFFFFFF, or 4294967295 in decimal, becomes -1, and a negative
        // number keeps its value.
        value = int32_t(uint32_t(uint64_t(v)));
        return true;
    }

    // A shader reference: '@' and the shader's id.
    bool shaderRef(uint32_t &id)
    {
        return punct('@') && uint32(id, "a shader id");
    }

    // Elements the text can still hold, `components` numbers each.
    bool fits(uint64_t count, int components, int line)
    {
        // A number takes at least one character, plus a separator or sign before the next, so n
        // numbers need at least 2n - 1 bytes. With the 7 bytes "(1 2 3)" left the bound is 7 / 2 +
        // 1 = 4, and a count of 5 is refused. Callers ask before they reserve memory, so a huge
        // count in a short text cannot ask for a huge buffer.
        if (count * uint64_t(components) > m_lex.remaining() / 2 + 1)
            return fail(line, "count " + std::to_string(count) + " is more than the rest of the text holds");
        return true;
    }

    // `finite`: where the scene needs a finite number (colours, vectors,
    // matrices, mesh arrays), inf and nan are refused on their own line.
    template <typename T>
    bool real(T &value, bool finite)
    {
        const vyrToken token = take("a number");
        if (!sound())
            return false;
        // An integer token will do for a real number, so a colour may be written as 1 0 0.
        if (token.kind != vyrToken_kind::Int && token.kind != vyrToken_kind::Float)
            return fail(token.line, "a number expected" +
                                        (token.text.empty() ? std::string() : ", not " + vyrscenetext::excerpt(token.text)));
        if (!parseReal(token.text, value))
            return fail(token.line, "number out of range: " + vyrscenetext::excerpt(token.text));
        if (finite && !std::isfinite(value))
            return fail(token.line, "a finite number expected, not " + vyrscenetext::excerpt(token.text));
        return true;
    }

    // Appends the value's bytes as they lie in memory, with no padding between values.
    template <typename T>
    void put(vyrScene_value &out, T value)
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(&value);
        out.bytes.insert(out.bytes.end(), bytes, bytes + sizeof value);
    }

    bool component(vyrComponent kind, bool finite, vyrScene_value &out)
    {
        switch (kind) {
        case vyrComponent::F32: {
            float v;
            return real(v, finite) && (put(out, v), true);
        }
        case vyrComponent::F64: {
            double v;
            return real(v, finite) && (put(out, v), true);
        }
        case vyrComponent::I32: {
            int32_t v;
            return int32(v, "an integer") && (put(out, v), true);
        }
        case vyrComponent::BOOL: {
            const vyrToken token = take("true or false");
            if (!sound())
                return false;
            if (!token.isWord("true") && !token.isWord("false"))
                return fail(token.line, "true or false expected");
            // A bool is stored as a 32-bit 0 or 1, the same form that value() gives a bare true or
            // false.
            put(out, int32_t(token.isWord("true")));
            return true;
        }
        case vyrComponent::TEXT: {
            std::string text;
            if (!string(text, "a text"))
                return false;
            // Texts go to a list of their own and add nothing to out.bytes.
            out.texts.push_back(std::move(text));
            return true;
        }
        case vyrComponent::SHADER: {
            uint32_t id;
            return shaderRef(id) && (put(out, id), true);
        }
        }
        return false;
    }

    // Colours, vectors and matrices hold finite numbers only; a plain float
    // may be inf or nan.
    static bool needsFinite(int32_t code)
    {
        return code == VYR_TYPE_COLOR || code == VYR_TYPE_COLOR_RGBA || code == VYR_TYPE_VECTOR ||
               code == VYR_TYPE_MATRIX;
    }

    bool components(const vyrType_info &info, uint64_t count, vyrScene_value &out)
    {
        const bool finite = needsFinite(info.code);
        for (uint64_t i = 0; i < count * uint64_t(info.components); ++i) {
            // Commas between components are optional and at most one is taken: "1 0 0" and "1, 0,
            // 0" read alike, while "1,, 0" fails at the second comma.
            if (i)
                accept(',');
            if (!component(info.component, finite, out))
                return false;
        }
        return true;
    }

    // A typed value: rgb(...), int[3](...) and the like.
    bool typed(const vyrToken &name, vyrScene_value &out)
    {
        const vyrType_info *info = vyr_type_info_by_name(name.text.data(), name.text.size());
        if (!info)
            return fail(name.line, "unknown value " + vyrscenetext::excerpt(name.text));
        // The array form, such as int[3](1, 2, 3). The count is held against the remaining text
        // before the reserve below, and the parentheses must then hold exactly count times
        // components values. The type joins the array flag with the element's code.
        if (accept('[')) {
            uint32_t count;
            if (!uint32(count, "an element count") || !punct(']') || !fits(count, info->components, name.line) ||
                !punct('('))
                return false;
            out.type = VYR_TYPE_ARRAY | info->code;
            out.count = count;
            out.bytes.reserve(size_t(count) * vyr_scene_value_element_size(info->code));
            return components(*info, count, out) && punct(')');
        }
        out.type = info->code;
        return punct('(') && components(*info, 1, out) && punct(')');
    }

    bool value(vyrScene_value &out)
    {
        // Starts from an empty value, because entry() passes the same item for each element of a
        // list and put() appends.
        out = vyrScene_value();
        vyrToken token = take("a value");
        if (!sound())
            return false;
        switch (token.kind) {
        case vyrToken_kind::Int: {
            int32_t v;
            int64_t wide;
            // The upper bound comes from parseInteger, so -2147483648 to 4294967295 is accepted
            // and the upper half wraps: 0x80000000 becomes -2147483648.
            if (!parseInteger(token.text, wide) || wide < std::numeric_limits<int32_t>::min())
                return fail(token.line, "integer out of range: " + vyrscenetext::excerpt(token.text));
            v = int32_t(uint32_t(uint64_t(wide)));
            out.type = VYR_TYPE_INT;
            put(out, v);
            return true;
        }
        case vyrToken_kind::Float: {
            float v;
            // Bare inf and nan are Float tokens and pass, since no finite test is made here.
            if (!parseReal(token.text, v))
                return fail(token.line, "number out of range: " + vyrscenetext::excerpt(token.text));
            out.type = VYR_TYPE_FLOAT;
            put(out, v);
            return true;
        }
        case vyrToken_kind::String:
            out.type = VYR_TYPE_STRING;
            out.texts.push_back(std::move(token.value));
            return true;
        case vyrToken_kind::Word:
            if (token.isWord("true") || token.isWord("false")) {
                out.type = VYR_TYPE_BOOL;
                put(out, int32_t(token.isWord("true")));
                return true;
            }
            return typed(token, out);
        case vyrToken_kind::Punct:
            // Only the id is stored here; looking the shader up is left to the builder when it is
            // given the value.
            if (token.is('@')) {
                uint32_t id;
                if (!uint32(id, "a shader id"))
                    return false;
                out.type = VYR_TYPE_LINK;
                put(out, id);
                return true;
            }
            break;
        default: break;
        }
        return fail(token.line, "a value expected");
    }

    // key value, or key [item, ...]; an optional comma follows.
    bool entry(vyrToken key)
    {
        at(key.line);
        const std::string name = key.kind == vyrToken_kind::String ? key.value : std::string(key.text);
        // A '[' straight after the key opens a list. An array value has its type name first, as in
        // int[3](...), and goes through value() instead.
        if (accept('[')) {
            m_b.list_begin(name.c_str());
            vyrScene_value item;
            while (sound() && !accept(']')) {
                if (!value(item))
                    return false;
                m_b.list_item(item.type, item.raw());
                // After an item either ']' or a comma must follow. A comma before ']' is accepted
                // too, because the loop tests for ']' before it reads another item.
                if (!m_lex.peek().is(']') && !punct(','))
                    return false;
            }
            m_b.list_end();
        } else {
            vyrScene_value v;
            if (!value(v))
                return false;
            m_b.param(name.c_str(), v.type, v.raw());
        }
        accept(',');
        return sound();
    }

    // Statements up to the '}' of the block opened on `openLine`, or to the
    // end of the text at the top.
    bool body(int depth, bool top, int openLine)
    {
        if (depth > kMaxBlockDepth)
            return fail("blocks nested deeper than " + std::to_string(kMaxBlockDepth));
        while (sound()) {
            // `next` refers to the lexer's peeked token, so it must not be used once m_lex.next()
            // or statement() has run.
            const vyrToken &next = m_lex.peek();
            if (next.kind == vyrToken_kind::End) {
                if (top)
                    return true;
                // The error points at the opening line, since the end of the text says little
                // about which block was left open.
                return fail(openLine, "the block begun here is not closed ('}' expected)");
            }
            if (next.is('}')) {
                if (top)
                    return fail(next.line, "'}' without a block");
                m_lex.next();
                return true;
            }
            if (!statement(depth, top))
                return false;
        }
        // Reached only when the build has already failed, so the error is recorded and false is
        // enough.
        return false;
    }

    bool statement(int depth, bool top)
    {
        vyrToken token = m_lex.next();
        // Set before the handler runs, so that a call the builder refuses is reported on the line
        // where the statement starts.
        at(token.line);
        switch (token.kind) {
        case vyrToken_kind::Error: return fail(token.line, token.value);
        case vyrToken_kind::Include:
            // Includes stand only at the top, so a file's statements begin outside any block and
            // its parser can start at depth 0.
            if (!top)
                return fail(token.line, "#include inside a block");
            return include(token.line);
        // A quoted name skips the keyword table, so a parameter whose name equals a keyword, such
        // as "flags" or "id", can still be set by quoting it.
        case vyrToken_kind::String: return entry(std::move(token));
        case vyrToken_kind::Word:
            if (const Statement *s = findStatement(token.text))
                return (this->*s->handler)(depth);
            return entry(std::move(token));
        default: return fail(token.line, "unexpected " + (token.text.empty() ? std::string("text") : vyrscenetext::excerpt(token.text)));
        }
    }

    // '{' statements '}' between the builder's begin and end.
    template <typename Begin, typename End>
    bool block(int depth, Begin begin, End end)
    {
        const int line = m_lex.peek().line;
        if (!punct('{'))
            return false;
        begin();
        // After a failure end() is not called and the block stays open in the builder, which
        // ignores later calls anyway.
        if (!sound() || !body(depth + 1, false, line))
            return false;
        // The statements inside the block moved the position. It is set back so that what end()
        // finds wrong is reported where the block opened.
        at(line);
        end();
        return sound();
    }

    // The pattern of the block handlers: arguments are read left to right through &&, so the first
    // failure stops the rest, and block() gets the matching begin and end calls. The strings are
    // locals of the handler, so the pointers passed to the builder stay valid through the whole
    // block.
    bool onLoad(int depth)
    {
        std::string name;
        return string(name, "a plug-in name") &&
               block(depth, [&] { m_b.load_begin(name.c_str()); }, [&] { m_b.load_end(); });
    }

    bool onImage(int depth)
    {
        return block(depth, [&] { m_b.image_begin(); }, [&] { m_b.image_end(); });
    }

    bool onOptions(int depth)
    {
        return block(depth, [&] { m_b.options_begin(); }, [&] { m_b.options_end(); });
    }

    bool onOutput(int depth)
    {
        std::string file, driver, format;
        return string(file, "a file name") && string(driver, "a driver") && string(format, "a format") &&
               block(depth, [&] { m_b.output_begin(file.c_str(), driver.c_str(), format.c_str()); },
                     [&] { m_b.output_end(); });
    }

    bool onShader(int depth)
    {
        std::string type;
        uint32_t id;
        // The id written in the text is passed on, so that later links, slots and '@' values can
        // name this shader.
        return string(type, "a shader type") && uint32(id, "a shader id") &&
               block(depth, [&] { m_b.shader_begin_as(type.c_str(), id); }, [&] { m_b.shader_end(); });
    }

    bool onNested(int depth)
    {
        return block(depth, [&] { m_b.nested_begin(); }, [&] { m_b.nested_end(); });
    }

    // The key may be bare or quoted and is not looked up among the keywords, so link flags @3
    // names a parameter called flags.
    bool onLink(int)
    {
        vyrToken key = take("a parameter name");
        if (!sound())
            return false;
        if (key.kind != vyrToken_kind::Word && key.kind != vyrToken_kind::String)
            return fail(key.line, "a parameter name expected");
        const std::string name = key.kind == vyrToken_kind::String ? key.value : std::string(key.text);
        uint32_t id;
        if (!shaderRef(id))
            return false;
        m_b.shader_link(name.c_str(), id);
        return sound();
    }

    // An optional word after a block's name.
    bool option(const char *word)
    {
        if (m_lex.peek().isWord(word)) {
            m_lex.next();
            return true;
        }
        return false;
    }

    bool onMaterial(int depth)
    {
        std::string name;
        if (!string(name, "a material name"))
            return false;
        const bool instance = option("instance");
        return block(depth, [&] { m_b.material_begin(name.c_str(), instance); }, [&] { m_b.material_end(); });
    }

    bool onSlot(int)
    {
        int32_t slot;
        uint32_t id;
        if (!int32(slot, "a slot") || !shaderRef(id))
            return false;
        m_b.material_shader(slot, id);
        return sound();
    }

    bool onMaterialRef(int)
    {
        // Quotes decide the meaning: material_ref "7" gives a name, material_ref 7 an id. The name
        // lives in a temporary token that lasts until the call returns.
        if (m_lex.peek().kind == vyrToken_kind::String) {
            m_b.material_ref_name(m_lex.next().value.c_str(), nullptr);
            return sound();
        }
        uint32_t id;
        if (!uint32(id, "a material id or name"))
            return false;
        m_b.material_ref_id(id, nullptr);
        return sound();
    }

    bool onObject(int depth)
    {
        std::string name;
        if (!string(name, "an object name"))
            return false;
        // This word is required, unlike the optional words after a material's or a group's name.
        const vyrToken shown = take("visible or hidden");
        if (!sound())
            return false;
        if (!shown.isWord("visible") && !shown.isWord("hidden"))
            return fail(shown.line, "visible or hidden expected");
        const bool visible = shown.isWord("visible");
        return block(depth, [&] { m_b.object_begin(name.c_str(), visible); }, [&] { m_b.object_end(); });
    }

    // `components` is how many numbers one counted element takes; `indices` picks unsigned vertex
    // indices over finite floats.
    struct MeshArray {
        const char *name;
        int components;
        bool indices;
    };

    // Reads the arrays in any order, each at most once, into local buffers and hands the mesh over
    // in a single call at the end. An array that is not given keeps the count 0. The buffers end
    // with this method, so the pointers in `mesh` are good only during that call.
    bool onMesh(int)
    {
        // The order matters: an entry's place indexes `floats`, `counts` and `seen`, and the
        // assignments at the end use those numbers directly. The index array must stay last, as
        // `floats` has one slot fewer than this table.
        static constexpr MeshArray kArrays[] = {
            {"positions", 3, false}, {"normals", 3, false}, {"uvs", 2, false}, {"colors", 4, false},
            {"triangles", 3, true}};
        constexpr int kCount = int(sizeof kArrays / sizeof kArrays[0]);
        const int line = m_lex.peek().line;
        std::vector<float> floats[kCount - 1];
        std::vector<uint32_t> indices;
        uint32_t counts[kCount] = {};
        bool seen[kCount] = {};
        if (!punct('{'))
            return false;
        while (sound() && !accept('}')) {
            const vyrToken name = take("a mesh array");
            if (!sound())
                return false;
            int which = -1;
            for (int i = 0; i < kCount; ++i)
                if (name.isWord(kArrays[i].name))
                    which = i;
            if (which < 0)
                return fail(name.line, "unknown mesh array " + vyrscenetext::excerpt(name.text));
            if (seen[which])
                return fail(name.line, std::string(kArrays[which].name) + " given twice");
            seen[which] = true;
            const MeshArray &array = kArrays[which];
            uint32_t count;
            if (!uint32(count, "a count") || !fits(count, array.components, name.line) || !punct('('))
                return false;
            counts[which] = count;
            // The count is in elements, not numbers: triangles 2 (0 1 2, 0 2 3) reserves and reads
            // 2 * 3 = 6 indices.
            const size_t n = size_t(count) * size_t(array.components);
            if (array.indices)
                indices.reserve(n);
            else
                floats[which].reserve(n);
            for (size_t i = 0; i < n; ++i) {
                if (i)
                    accept(',');
                if (array.indices) {
                    uint32_t v;
                    if (!uint32(v, "a vertex index"))
                        return false;
                    indices.push_back(v);
                } else {
                    float v;
                    if (!real(v, true))
                        return false;
                    floats[which].push_back(v);
                }
            }
            if (!punct(')'))
                return false;
        }
        if (!sound())
            return false;
        vyrTrimesh mesh;
        mesh.positions = floats[0].data();
        mesh.normals = floats[1].data();
        mesh.uvs = floats[2].data();
        mesh.colors = floats[3].data();
        mesh.indices = indices.data();
        mesh.vertex_count = counts[0];
        mesh.normal_count = counts[1];
        mesh.uv_count = counts[2];
        mesh.color_count = counts[3];
        mesh.triangle_count = counts[4];
        at(line);
        m_b.mesh(mesh);
        return sound();
    }

    bool onGeometry(int)
    {
        uint32_t id;
        if (!uint32(id, "an object id"))
            return false;
        m_b.geometry(id);
        return sound();
    }

    bool onGroup(int depth)
    {
        std::string name;
        if (!string(name, "a group name"))
            return false;
        // The text names only the exception: without "nocontents" the builder is given 1.
        const uint8_t hasContents = option("nocontents") ? 0 : 1;
        return block(depth, [&] { m_b.group_begin(name.c_str(), hasContents); }, [&] { m_b.group_end(); });
    }

    bool onCamera(int depth)
    {
        std::string name;
        return string(name, "a camera name") &&
               block(depth, [&] { m_b.camera_begin(name.c_str()); }, [&] { m_b.camera_end(); });
    }

    bool onItem(int depth)
    {
        std::string installer, name;
        return string(installer, "an installer name") && string(name, "an item name") &&
               block(depth, [&] { m_b.item_begin(installer.c_str(), name.c_str()); }, [&] { m_b.item_end(); });
    }

    bool onPlacement(int depth)
    {
        std::string name;
        return string(name, "a placement name") &&
               block(depth, [&] { m_b.placement_begin(name.c_str()); }, [&] { m_b.placement_end(); });
    }

    bool onNamedTransform(int depth)
    {
        std::string name;
        return string(name, "a transform name") &&
               block(depth, [&] { m_b.named_transform_begin(name.c_str()); }, [&] { m_b.named_transform_end(); });
    }

    bool onTransform(int)
    {
        const int line = m_lex.peek().line;
        vyrScene_value v;
        if (!value(v))
            return false;
        // An array of matrices carries the array flag in its type and is refused here too, so the
        // copy below meets the bytes of a single matrix. That copy needs the stored components to
        // have the same type as those of vyrMatrix.
        if (v.type != VYR_TYPE_MATRIX)
            return fail(line, "transform takes a matrix");
        vyrMatrix m;
        std::memcpy(m.m, v.bytes.data(), sizeof m.m);
        m_b.transform(m);
        return sound();
    }

    bool onId(int)
    {
        uint32_t id;
        // The comma expression makes the call and then asks whether the builder accepted it, as
        // the call itself returns nothing.
        return uint32(id, "an id") && (m_b.id(id), sound());
    }

    bool onFlags(int)
    {
        uint32_t flags;
        return uint32(flags, "flags") && (m_b.flags(flags), sound());
    }

    bool onAttribute(int)
    {
        std::string name, text;
        return string(name, "an attribute name") && string(text, "an attribute value") &&
               (m_b.attribute(name.c_str(), text.c_str()), sound());
    }

    // A byte count and its Base64 text, which must match it.
    bool bytes(std::string &out)
    {
        uint32_t size;
        std::string text;
        const int line = m_lex.peek().line;
        if (!uint32(size, "a byte count") || !string(text, "Base64 data"))
            return false;
        // The text's length is held against the stated size before decoding, and the decoded size
        // after it, so a count that is off becomes an error rather than a shortened block.
        if (text.size() != vyrscenetext::base64Length(size) || !vyrscenetext::base64Decode(text, out) ||
            out.size() != size)
            return fail(line, "Base64 data does not hold " + std::to_string(size) + " bytes");
        return true;
    }

    bool onData(int)
    {
        std::string data;
        return bytes(data) && (m_b.data(data.data(), data.size()), sound());
    }

    // "icon bX "HEX"": the scene icon as the thumbnail line that readers of
    // a file's first lines find without parsing it; the bytes a data line
    // would hold, two hexadecimal digits each.
    bool onIcon(int)
    {
        const vyrToken form = take("bX");
        if (!sound())
            return false;
        if (!form.isWord("bX"))
            return fail(form.line, "icon bX and a quoted hexadecimal text expected");
        const int line = m_lex.peek().line;
        std::string hex;
        if (!string(hex, "the icon's hexadecimal digits"))
            return false;
        std::string data;
        if (!vyrscenetext::hexDecode(hex, data))
            return fail(line, "the icon's text is not two hexadecimal digits per byte");
        // The bytes take the same call as those of a data line, so the builder is not told which
        // of the two forms the text used.
        m_b.data(data.data(), data.size());
        return sound();
    }

    bool onChunk(int depth)
    {
        int32_t type;
        std::string data;
        // bytes() has matched the data to a 32-bit size, so the cast of data.size() below loses
        // nothing.
        return int32(type, "a chunk type") && bytes(data) &&
               block(depth, [&] { m_b.chunk_begin(type, data.data(), uint32_t(data.size())); },
                     [&] { m_b.chunk_end(); });
    }

    bool onSetFlags(int)
    {
        uint32_t flags;
        return uint32(flags, "flags") && (m_b.set_flags(flags), sound());
    }

    bool onSetVersion(int)
    {
        int32_t version;
        return int32(version, "a version") && (m_b.set_version(version), sound());
    }

    bool include(int line);

    Context &m_ctx;
    vyrScene_builder &m_b;
    vyrScene_lexer m_lex;
    const std::string *m_label;
};

// Adding a keyword here takes that bare word away from parameters: scene text that uses it as a
// parameter name would then need quotes around it.
const FileParser::Statement FileParser::kStatements[] = {
    {"load", &FileParser::onLoad},
    {"image", &FileParser::onImage},
    {"options", &FileParser::onOptions},
    {"output", &FileParser::onOutput},
    {"shader", &FileParser::onShader},
    {"nested", &FileParser::onNested},
    {"link", &FileParser::onLink},
    {"material", &FileParser::onMaterial},
    {"slot", &FileParser::onSlot},
    {"material_ref", &FileParser::onMaterialRef},
    {"object", &FileParser::onObject},
    {"mesh", &FileParser::onMesh},
    {"geometry", &FileParser::onGeometry},
    {"group", &FileParser::onGroup},
    {"camera", &FileParser::onCamera},
    {"item", &FileParser::onItem},
    {"placement", &FileParser::onPlacement},
    {"named_transform", &FileParser::onNamedTransform},
    {"transform", &FileParser::onTransform},
    {"id", &FileParser::onId},
    {"flags", &FileParser::onFlags},
    {"attribute", &FileParser::onAttribute},
    {"data", &FileParser::onData},
    {"icon", &FileParser::onIcon},
    {"chunk", &FileParser::onChunk},
    {"set_flags", &FileParser::onSetFlags},
    {"set_version", &FileParser::onSetVersion},
};

const FileParser::Statement *FileParser::findStatement(std::string_view keyword)
{
    for (const Statement &s : kStatements)
        if (keyword == s.keyword)
            return &s;
    return nullptr;
}

// Only names inside the scene's folder: relative, without "..", and still
// inside once links are followed.
bool includeName(const std::string &name, std::string &why)
{
    if (name.empty()) {
        why = "an empty name";
        return false;
    }
    // A leading separator of either kind, or a colon anywhere, counts as absolute, so a name such
    // as "C:x" is refused on every platform.
    if (name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) {
        why = "an absolute name";
        return false;
    }
    size_t start = 0;
    // Walks the parts between '/' and '\' and refuses only a part that is exactly "..": "a/../b"
    // is refused, "a..b/c" passes.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0) {
            why = "a name with \"..\"";
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Compares whole path parts, so /a/bc/x is not taken to be inside /a/b, as a plain text prefix
// would have it. Both paths must be canonical for this to mean anything. The folder does not count
// as inside itself.
bool inside(const fs::path &folder, const fs::path &file)
{
    auto f = folder.begin();
    auto p = file.begin();
    for (; f != folder.end(); ++f, ++p)
        if (p == file.end() || *f != *p)
            return false;
    return p != file.end();
}

// Reads the named file with a parser of its own on the shared builder, as if its statements stood
// here, except that its shader ids get a new scope. The name, the nesting and the number of
// includes are checked before the file system is asked.
bool FileParser::include(int line)
{
    std::string name;
    if (!string(name, "a file name"))
        return false;
    if (m_ctx.folder.empty())
        return fail(line, "#include needs a scene file (this text has no folder)");
    std::string refused;
    if (!includeName(name, refused))
        return fail(line, "#include refuses " + refused + ": " + vyrscenetext::excerpt(name));
    if (m_ctx.files.size() >= kMaxIncludeDepth)
        return fail(line, "includes nested deeper than " + std::to_string(kMaxIncludeDepth));
    // Nesting and cycles are bounded above; a fan-out (each file including
    // the next many times) is bounded only by the total.
    if (m_ctx.includes >= kVyrSceneMaxIncludes)
        return fail(line, "the scene's includes expand to more than the limit of " +
                              std::to_string(kVyrSceneMaxIncludes) + " files");
    ++m_ctx.includes;
    auto known = m_ctx.resolved.find(name);
    if (known == m_ctx.resolved.end()) {
        std::error_code ec;
        // Names are resolved from the main file's folder, not from that of the including file:
        // with the main file in /s, an include of "b" inside /s/sub/a means /s/b. That is why the
        // name alone can serve as the key of `resolved`. Links are followed here, so inside()
        // judges the real place.
        fs::path resolved = fs::weakly_canonical(m_ctx.folder / name, ec);
        known = m_ctx.resolved.emplace(name, ec ? fs::path() : std::move(resolved)).first;
    }
    const fs::path &path = known->second;
    if (path.empty() || !inside(m_ctx.folder, path))
        return fail(line, "#include leads out of the scene's folder: " + vyrscenetext::excerpt(name));
    // `files` holds the main file as well, so including that closes a cycle too. A file that has
    // been read to its end is no longer listed and may be included again.
    for (const fs::path &open : m_ctx.files)
        if (open == path)
            return fail(line, "#include of \"" + vyrscenetext::excerpt(name) + "\" closes a cycle");
    std::string text;
    const bool again = m_ctx.included.count(path) != 0;
    // What is left of the total: with a limit of 100 and 70 bytes read, 30. The min keeps the
    // subtraction from wrapping below 0.
    const uint64_t fileRoom = m_ctx.limit - std::min(m_ctx.limit, m_ctx.bytes);
    // A repeated read is given the smaller of the two rooms, which keeps repeatedBytes within its
    // limit and this subtraction from wrapping.
    const uint64_t againRoom = kVyrSceneMaxIncludedBytes - m_ctx.repeatedBytes;
    // The first read of a file is measured against fileRoom alone. For a repeat the tighter limit
    // applies, and the message names that one.
    const std::string why =
        again && againRoom < fileRoom
            ? readFile(path, againRoom, text,
                       "the scene's includes expand to more than the limit of " +
                           std::to_string(kVyrSceneMaxIncludedBytes) + " bytes read again")
            : readFile(path, fileRoom, text);
    if (!why.empty())
        return fail(line, "#include cannot read \"" + vyrscenetext::excerpt(name) + "\": " + why);
    m_ctx.bytes += text.size();
    if (again)
        m_ctx.repeatedBytes += text.size();
    else
        m_ctx.included.insert(path);
    // The pushes here and the pops below stay paired whatever the inner parse answers. Without the
    // pops, later includes would look more deeply nested, a repeated one would be taken for a
    // cycle, and the including file's shader ids would stay behind the inner scope.
    m_ctx.files.push_back(path);
    m_b.push_scope();
    const std::string label = vyrscenetext::excerpt(name);
    FileParser inner(m_ctx, text, &label);
    const bool ok = inner.parse();
    m_b.pop_scope();
    m_ctx.files.pop_back();
    return ok && sound();
}

// Builds into a fresh scene, so that after a failure the caller's scene has only its error set.
// With a null scene only `error` is filled. The context must have its folder, files, bytes and
// limit set before, where the text comes from a file.
bool parseInto(vyrScene *scene, const std::string &text, Context &context, std::string &error)
{
    if (!scene) {
        error = "no scene";
        return false;
    }
    vyrScene *fresh = vyr_scene_new();
    bool ok;
    {
        // The inner braces end the builder before `fresh` is read, moved or deleted, since it
        // holds a pointer to that scene. The error text is copied out before the builder goes.
        vyrScene_builder builder(fresh);
        context.builder = &builder;
        FileParser parser(context, text, nullptr);
        ok = parser.parse();
        if (ok)
            builder.finish();
        // finish() can fail on text that parsed well, so the builder is asked once more.
        ok = ok && !builder.failed();
        error = builder.error();
    }
    if (ok) {
        // Must come before vyr_scene_take, while `fresh` still holds the records.
        vyr_scene_sections_read(scene, fresh);
        vyr_scene_take(scene, fresh);
    } else
        vyr_error_set(scene, error.c_str());
    // Runs on both paths: after a success it deletes what the move left of `fresh`, after a
    // failure the partial scene.
    vyr_scene_delete(fresh);
    return ok;
}

} // namespace

void vyr_scene_file_limit_set(uint64_t bytes)
{
    // 0 brings back the default; it does not mean unlimited.
    g_fileLimit = bytes ? bytes : kVyrSceneFileDefaultLimit;
}

uint64_t vyr_scene_file_limit()
{
    return g_fileLimit.load();
}

bool vyr_scene_parse_text(vyrScene *scene, const std::string &text, std::string &error)
{
    // The folder stays empty, so an #include in this text fails.
    Context context;
    return parseInto(scene, text, context, error);
}

bool vyr_scene_parse_file(vyrScene *scene, const char *path, std::string &error)
{
    std::error_code ec;
    // Made canonical first, because the cycle test and the folder test for includes compare
    // canonical paths.
    const fs::path file = path ? fs::weakly_canonical(path, ec) : fs::path();
    // Taken once, so a change of the limit during the parse does not alter the room left for
    // includes.
    const uint64_t limit = vyr_scene_file_limit();
    std::string text;
    const std::string why = !path || ec ? std::string("no such file") : readFile(file, limit, text);
    if (!why.empty()) {
        error = std::string("cannot read \"") + (path ? path : "") + "\": " + why;
        if (scene)
            vyr_error_set(scene, error.c_str());
        return false;
    }
    Context context;
    context.folder = file.parent_path();
    // The main file opens the list of open files, and its bytes are the first ones counted, so
    // includes share what it leaves of the limit.
    context.files.push_back(file);
    context.bytes = text.size();
    context.limit = limit;
    return parseInto(scene, text, context, error);
}
