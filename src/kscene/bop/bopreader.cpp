/*
 * Turns a byte stream into observer calls by recursive descent with one tag of lookahead. The
 * constructor loads the first tag into m_tag; each grammar step then tests that tag, uses it up
 * and loads the one after its own data. Payloads pass through block() for type names, keys and
 * array data, or typedData() for scalars and strings, and finishBlock() brings the stream to the
 * end of either. m_containers holds the open containers and decides how a block is understood.
 * m_streamOk stops further reading, while m_documentOk merely records that an error was met.
 */
#include "kscene/bop/bopreader.h"

#include <ostream>
#include <string>

namespace bop {

// Payloads are copied raw into the caller's memory, so the host's byte order must match; fixedRead
// builds its lengths by shifting instead.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "bop values are read as their in-memory bytes");

namespace {
constexpr const char *kErrorReading = "Error reading from stream";
constexpr int kEnd = std::char_traits<char>::eof();
} // namespace

bool DataBlock::read(void *dst)
{
    // Cleared before the read, so that even after a short read finishBlock does not try to skip
    // the same bytes.
    pending = false;
    // sgetn does not touch the stream state, so a short read has to set the bits that finishBlock
    // tests.
    if (!stream.good() || stream.rdbuf()->sgetn(static_cast<char *>(dst), std::streamsize(length)) !=
                              std::streamsize(length))
        stream.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    return !stream.fail();
}

Reader::Reader(std::istream &stream, AbstractObserver &observer)
    : m_stream(stream), m_observer(observer)
{
    // Must come before the first peek, as it sets the offset from which positions are counted.
    measureStream();
    m_position = m_offset;
    const int c = peekByte();
    if (m_stream.fail()) {
        failStream();
        report(kErrorReading);
        return;
    }
    if (c != kEnd && isTag(uint8_t(c))) {
        takeByte();
        m_tag = uint8_t(c);
    } else {
        // No message is given here: m_tag stays None, so object() returns false and document()
        // reports the error.
        m_streamOk = false;
    }
}

// Single bytes and fixed reads go to the stream buffer directly: they are
// most of the calls, and the stream's own functions build a sentry for each.
// The stream's state is kept as its own functions would leave it.
int Reader::peekByte()
{
    if (!m_stream.good()) {
        m_stream.setstate(std::ios_base::failbit);
        return kEnd;
    }
    const int c = m_stream.rdbuf()->sgetc();
    // Only eofbit is set, so reaching the end while looking ahead is no failure; takeByte also
    // sets failbit because there a byte was required.
    if (c == kEnd)
        m_stream.setstate(std::ios_base::eofbit);
    return c;
}

int Reader::takeByte()
{
    if (!m_stream.good()) {
        m_stream.setstate(std::ios_base::failbit);
        return kEnd;
    }
    const int c = m_stream.rdbuf()->sbumpc();
    if (c == kEnd)
        m_stream.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    else
        ++m_offset;
    return c;
}

// Lengths are checked against what the stream still holds before anything is
// sized from them; for that the end is found once, here.
void Reader::measureStream()
{
    const std::ios_base::iostate state = m_stream.rdstate();
    const std::streampos here = m_stream.tellg();
    if (here == std::streampos(-1))
        return;
    m_stream.seekg(0, std::ios_base::end);
    const std::streampos end = m_stream.tellg();
    // Clearing before the seek back matters because seekg does nothing on a failed stream; the
    // second clear puts back the state found on entry. Where no end is found, m_end keeps its
    // maximum and fits() accepts any length.
    m_stream.clear(state);
    m_stream.seekg(here);
    m_stream.clear(state);
    if (end == std::streampos(-1) || end < here)
        return;
    m_seekable = true;
    m_offset = uint64_t(std::streamoff(here));
    m_end = uint64_t(std::streamoff(end));
}

bool Reader::fits(uint64_t length) const
{
    // Subtracting avoids the wrap that m_offset + length could have with a huge length. At offset
    // 90 of 100, a length of 10 fits and 11 does not.
    return m_offset <= m_end && length <= m_end - m_offset;
}

void Reader::report(const char *message)
{
    m_observer.error() << message;
    m_documentOk = false;
}

void Reader::failStream()
{
    m_streamOk = false;
    m_documentOk = false;
}

void Reader::readFailure(uint64_t length)
{
    failStream();
    m_observer.error() << "Failed reading " << std::to_string(length) << " bytes from stream at "
                       << std::to_string(m_position);
}

uint8_t Reader::innermost() const
{
    return m_containers.empty() ? uint8_t(NoContainer) : m_containers.back();
}

bool Reader::enterContainer()
{
    // This only checks the limit; the caller pushes its container itself once the opening part has
    // been read.
    if (m_containers.size() < kMaxNesting)
        return true;
    failStream();
    report("Nesting too deep");
    return false;
}

bool Reader::nextTag()
{
    m_tag = tag::None;
    // After a failure nothing more is read; the steps only unwind.
    if (!m_streamOk)
        return false;
    const int c = peekByte();
    if (m_stream.fail()) {
        failStream();
        report(kErrorReading);
        return false;
    }
    // A byte that is no tag stays in the stream and is no error here; m_tag remains None and the
    // grammar step that needed a tag reports it.
    if (c == kEnd || !isTag(uint8_t(c)))
        return false;
    m_position = m_offset;
    takeByte();
    m_tag = uint8_t(c);
    return true;
}

// The head of every grammar step whose tag matched: the tag is used up, and
// the step goes on only while the stream is sound.
bool Reader::consumeTag()
{
    m_tag = tag::None;
    return m_streamOk;
}

uint64_t Reader::fixedRead(uint32_t bytes)
{
    m_position = m_offset;
    uint8_t buf[8] = {};
    if (!m_stream.good() ||
        m_stream.rdbuf()->sgetn(reinterpret_cast<char *>(buf), bytes) != std::streamsize(bytes))
        m_stream.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    m_offset += bytes;
    if (m_stream.fail()) {
        readFailure(bytes);
        return 0;
    }
    uint64_t v = 0;
    // The lowest byte comes first in the stream, so the bytes 02 01 give 0x0102, which is 258.
    for (uint32_t i = bytes; i-- > 0;)
        v = v << 8 | buf[i];
    return v;
}

bool Reader::lengthAndBlock()
{
    // The size is taken first because consumeTag resets m_tag. Success also needs a tag after the
    // block, as a key is followed by a value and array data by its end tag.
    const uint32_t size = lengthSize(m_tag);
    if (!size || !consumeTag())
        return false;
    const uint64_t length = fixedRead(size);
    if (!m_streamOk)
        return false;
    block(length);
    return nextTag();
}

void Reader::block(uint64_t length)
{
    m_position = m_offset;
    if (!fits(length)) {
        readFailure(length);
        return;
    }
    DataBlock data(m_stream, length, m_seekable);
    switch (innermost()) {
    case ObjectContainer:
        data.readInto(m_scratch);
        break;
    case ArrayContainer:
        // array() has let only scalar tags through, so the divisor is not zero. With 12-byte
        // elements 36 bytes make three, while 40 are refused and left pending for finishBlock to
        // skip.
        if (length % tagSize(m_elementTag))
            report("Array data has incorrect size");
        else
            m_observer.array(tagType(m_elementTag), data);
        break;
    default:
        report("Unexpected data block");
        break;
    }
    finishBlock(data);
}

void Reader::typedData(uint8_t tag, uint64_t length)
{
    m_position = m_offset;
    if (!fits(length)) {
        readFailure(length);
        return;
    }
    DataBlock data(m_stream, length, m_seekable);
    if (innermost() == ArrayContainer)
        report("Unexpected typed data");
    else
        m_observer.value(tagType(tag), data);
    finishBlock(data);
}

void Reader::finishBlock(DataBlock &data)
{
    // An observer may ignore a block; skipping it here keeps the next tag where the reader expects
    // it.
    if (!m_stream.fail() && data.pending)
        skip(data.length);
    if (m_stream.fail())
        readFailure(data.length);
    m_offset += data.length;
}

void Reader::skip(uint64_t length)
{
    // Seeking past the end need not fail by itself, but fits() has already checked the length on a
    // seekable stream.
    if (m_seekable) {
        m_stream.seekg(std::streamoff(length), std::ios_base::cur);
        return;
    }
    constexpr uint64_t kStep = uint64_t(1) << 30;
    while (length && m_stream) {
        const uint64_t n = std::min(length, kStep);
        m_stream.ignore(std::streamsize(n));
        // ignore() sets just eofbit when the data runs out, so failbit is added to end the loop
        // and let finishBlock see the loss.
        if (uint64_t(m_stream.gcount()) < n)
            m_stream.setstate(std::ios_base::failbit);
        length -= n;
    }
}

bool Reader::object()
{
    if (m_tag == tag::CountedObjectBegin) {
        if (!consumeTag() || !nextTag())
            return false;
        const uint32_t size = lengthSize(m_tag);
        if (!size)
            return false;
        consumeTag();
        fixedRead(size); // the count is not needed: the object ends at its "}"
        if (!m_streamOk)
            return false;
    } else if (m_tag == tag::ObjectBegin) {
        if (!consumeTag())
            return false;
    } else {
        return false;
    }
    if (!enterContainer())
        return false;

    // The kind is a plain byte and not a tag, so it is taken directly, before nextTag looks
    // further.
    const int kind = takeByte();
    if (kind == kEnd || !isKind(uint8_t(kind))) {
        failStream();
        report("Expected an object type");
        return false;
    }
    nextTag();
    if (!m_streamOk)
        return false;

    // From here on the object is taken; failures below are reported by their
    // own messages and the caller goes on.
    m_containers.push_back(ObjectContainer);
    if (!lengthAndBlock()) {
        report("Expected object type key");
        return true;
    }
    // m_scratch is overwritten by the next key, so the reference is good only during the call.
    m_observer.beginObject(uint8_t(kind), m_scratch);
    for (;;) {
        if (m_tag == tag::ObjectEnd) {
            if (!m_streamOk) {
                report("Expected field key");
                return true;
            }
            nextTag();
            // An inner array that failed to end is still on m_containers, and then this brace does
            // not match the innermost container.
            if (innermost() != ObjectContainer) {
                report("Unexpected object end");
            } else {
                m_containers.pop_back();
                m_observer.endObject();
            }
            return true;
        }
        if (!isLengthTag(m_tag) || !lengthAndBlock()) {
            report("Expected field key");
            return true;
        }
        m_observer.key(m_scratch);
        if (!value()) {
            report("Invalid field value");
            return true;
        }
    }
}

bool Reader::value()
{
    // Kept in a copy because consumeTag resets m_tag, while the type and size are still needed.
    const uint8_t t = m_tag;
    if (isScalarTag(t)) {
        if (!consumeTag())
            return false;
        typedData(t, tagSize(t));
        return nextTag();
    }
    switch (t) {
    case tag::StringValue:
        return string();
    case tag::ObjectBegin:
    case tag::CountedObjectBegin:
        return object();
    case tag::ArrayBegin:
        return array();
    case tag::ListBegin:
        return list();
    default:
        return false;
    }
}

bool Reader::string()
{
    if (!consumeTag() || !nextTag())
        return false;
    const uint32_t size = lengthSize(m_tag);
    if (!size)
        return false;
    consumeTag();
    const uint64_t length = fixedRead(size);
    if (!m_streamOk)
        return false;
    typedData(tag::StringValue, length);
    return nextTag();
}

// The length counts bytes and not elements: "<", "f", "s", 12 announces three floats. Once the
// data part is begun, errors are reported here and the result only tells whether a tag followed
// the element tag.
bool Reader::array()
{
    if (!consumeTag() || !enterContainer() || !nextTag() || !isScalarTag(m_tag))
        return false;
    const uint8_t element = m_tag;
    const bool result = nextTag();

    m_containers.push_back(ArrayContainer);
    m_elementTag = element;
    if (!lengthAndBlock()) {
        report("Array does not have valid data");
        return result;
    }
    if (m_tag != tag::ArrayEnd) {
        report("Array does not end");
        return result;
    }
    nextTag();
    if (innermost() != ArrayContainer)
        report("Unexpected end of array");
    else
        m_containers.pop_back();
    return result;
}

bool Reader::list()
{
    if (!consumeTag() || !enterContainer())
        return false;
    // The result can be ignored: without a tag, value() fails in the loop below, and an immediate
    // "]" gives an empty list.
    nextTag();
    m_containers.push_back(ListContainer);
    m_observer.beginList();
    for (;;) {
        if (m_tag == tag::ListEnd && m_streamOk) {
            nextTag();
            if (innermost() == ListContainer) {
                m_containers.pop_back();
                m_observer.endList();
            } else {
                report("Unexpected end of list");
            }
            return true;
        }
        if (!value()) {
            report("Invalid list value");
            return true;
        }
    }
}

bool Reader::document()
{
    if (!object())
        report("Document must be an object.");
    // object() also returns true after errors it has reported, so the two flags decide.
    return m_streamOk && m_documentOk;
}

} // namespace bop
