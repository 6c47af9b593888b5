// Recursive-descent reader of bop documents. The reader checks the grammar
// and reports what it finds to an observer; the observer decides what to
// keep (TreeBuild in boptreebuild.h builds the variant tree).
#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <vector>

#include "kscene/bop/boptags.h"

namespace bop {

// The payload of one value, still in the stream. An observer that wants the
// bytes reads exactly `length` of them (through read or readInto, which clear
// `pending`); a block left pending is skipped by the reader.
class DataBlock {
public:
    DataBlock(std::istream &stream, uint64_t length, bool lengthChecked)
        : stream(stream), length(length), lengthChecked(lengthChecked)
    {
    }

    // Reads the block into dst, which holds at least `length` bytes.
    bool read(void *dst);
    // Replaces the contents of a byte string or vector with the block; false,
    // with the block left pending, when the length is no whole number of
    // elements.
    template <class Container>
    bool readInto(Container &out);

    std::istream &stream;
    uint64_t length;
    bool pending = true;
    // The reader has checked that the stream still holds `length` bytes.
    // When it could not (a stream that cannot seek), readInto grows its
    // output in bounded steps, so a made-up length costs no more memory than
    // the bytes that really arrive.
    bool lengthChecked;
};

class AbstractObserver {
public:
    virtual ~AbstractObserver() = default;
    // Receives the reader's error messages.
    virtual std::ostream &error() = 0;
    virtual void beginObject(uint8_t kind, const std::string &typeName) = 0;
    virtual void endObject() = 0;
    virtual void key(const std::string &key) = 0;
    // A scalar (type 1 to 16) or a string (17).
    virtual void value(uint8_t type, DataBlock &block) = 0;
    // A typed array of elements of type 1 to 16.
    virtual void array(uint8_t type, DataBlock &block) = 0;
    virtual void beginList() = 0;
    virtual void endList() = 0;
};

class Reader {
public:
    // Objects, lists and arrays open at one time. Deeper documents are
    // refused: nothing this system writes comes near, and the descent
    // must not run the stack out on hostile input.
    static constexpr size_t kMaxNesting = 256;

    // Reads the first tag already.
    Reader(std::istream &stream, AbstractObserver &observer);
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Reads one object; false when none could even be begun.
    bool object();
    // Reads the root object of a document; true when no error was met.
    bool document();

    bool streamOk() const { return m_streamOk; }
    bool documentOk() const { return m_documentOk; }

private:
    enum Container : uint8_t { ObjectContainer = 0, ArrayContainer = 1, ListContainer = 2, NoContainer = 255 };

    void measureStream();
    int peekByte();
    int takeByte();
    bool nextTag();
    bool consumeTag();
    uint64_t fixedRead(uint32_t bytes);
    bool lengthAndBlock();
    void block(uint64_t length);
    void typedData(uint8_t tag, uint64_t length);
    void finishBlock(DataBlock &data);
    void skip(uint64_t length);
    bool fits(uint64_t length) const;
    bool value();
    bool string();
    bool array();
    bool list();
    bool enterContainer();
    uint8_t innermost() const;
    void report(const char *message);
    void failStream();
    void readFailure(uint64_t length);

    std::istream &m_stream;
    AbstractObserver &m_observer;
    bool m_streamOk = true;
    bool m_documentOk = true;
    bool m_seekable = false;
    uint64_t m_position = 0; // where the last tag, length payload or block began
    uint64_t m_offset = 0;   // stream position of the next byte
    uint64_t m_end = std::numeric_limits<uint64_t>::max(); // unknown unless seekable
    uint8_t m_tag = tag::None;
    uint8_t m_elementTag = tag::None;
    std::vector<uint8_t> m_containers;
    std::string m_scratch;
};

// ------------------------------------------------------------ inline parts

template <class Container>
bool DataBlock::readInto(Container &out)
{
    using Element = typename Container::value_type;
    if (length % sizeof(Element))
        return false;
    pending = false;
    const uint64_t count = length / sizeof(Element);
    constexpr uint64_t kStepBytes = uint64_t(1) << 20;
    const uint64_t step = lengthChecked ? count : std::max<uint64_t>(1, kStepBytes / sizeof(Element));
    out.clear();
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min(step, count - done);
        out.resize(size_t(done + n));
        stream.read(reinterpret_cast<char *>(&out[size_t(done)]), std::streamsize(n * sizeof(Element)));
        if (!stream) {
            out.resize(size_t(done));
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace bop
