/*
 * Encodes lengths, keys, tagged values and arrays of the bop format straight onto the writer's
 * stream. A field is a key followed by a tagged value, and a key is a length followed by its
 * bytes. Nothing is buffered between calls, so the order of the calls is the order in the
 * document. The tag of a single value is a template argument, which lets a type of the wrong size
 * fail at compile time.
 */
#include "kscene/bop/bopwriter.h"

#include <cstring>

#include "kscene/bop/boptags.h"

namespace bop {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "bop values are written as their in-memory bytes");

namespace {

void writeBytes(Writer &w, const void *data, size_t size)
{
    if (size) // an empty array may come as a null pointer
        w.stream().write(static_cast<const char *>(data), std::streamsize(size));
}

void writeTag(Writer &w, uint8_t t)
{
    w.stream().put(char(t));
}

// Keys carry no tag of their own. The length in front delimits the bytes, so no terminator is
// written.
void writeKey(Writer &w, const char *key, size_t length)
{
    writeLength(w, length);
    writeBytes(w, key, length);
}

template <uint8_t Tag, class T>
void writeTagged(Writer &w, const T &value)
{
    static_assert(sizeof(T) == tagSize(Tag), "value size differs from the tag's payload");
    writeTag(w, Tag);
    writeBytes(w, &value, sizeof value);
}

template <uint8_t Tag, class T>
void writeField(Writer &w, const char *key, size_t keyLength, const T &value)
{
    writeKey(w, key, keyLength);
    writeTagged<Tag>(w, value);
}

// The length in the stream counts bytes, not elements, and must match what `data` really holds,
// since that many bytes are copied from it.
void writeArray(Writer &w, uint8_t element, const void *data, uint64_t bytes)
{
    writeTag(w, tag::ArrayBegin);
    writeTag(w, element);
    writeLength(w, bytes);
    writeBytes(w, data, size_t(bytes));
    writeTag(w, tag::ArrayEnd);
}

} // namespace

void writeLength(Writer &w, uint64_t n)
{
    uint8_t buf[9];
    size_t size;
    // The limits are exclusive: 255 still fits the one-byte form, while 256 already takes four
    // bytes because there is no two-byte form.
    if (fitsByte(n)) {
        buf[0] = tag::Length8;
        size = 1;
    } else if (fitsWord(n)) {
        buf[0] = tag::Length32;
        size = 4;
    } else {
        buf[0] = tag::Length64;
        size = 8;
    }
    // Lowest byte first. For n = 300 (0x12C) the tag is followed by 2C 01 00 00, five bytes in
    // all.
    for (size_t i = 0; i < size; ++i)
        buf[1 + i] = uint8_t(n >> (8 * i));
    writeBytes(w, buf, 1 + size);
}

void writeObjectBegin(Writer &w, uint8_t kind, const std::string &typeName)
{
    writeTag(w, tag::ObjectBegin);
    writeTag(w, kind);
    writeKey(w, typeName.data(), typeName.size());
}

void writeStringField(Writer &w, const char *key, const std::string &value)
{
    writeKey(w, key, std::strlen(key));
    writeStringValue(w, value.data(), value.size());
}

void writeUInt8Field(Writer &w, const char *key, const uint8_t &value)
{
    writeField<'I'>(w, key, std::strlen(key), value);
}

void writeInt32Field(Writer &w, const char *key, const int32_t &value)
{
    writeField<'w'>(w, key, std::strlen(key), value);
}

void writeUInt32Field(Writer &w, const char *key, const uint32_t &value)
{
    writeField<'W'>(w, key, std::strlen(key), value);
}

void writeBoolField(Writer &w, const char *key, const bool &value)
{
    writeField<'B'>(w, key, std::strlen(key), value);
}

void writeFloatField(Writer &w, const char *key, const float &value)
{
    writeField<'f'>(w, key, std::strlen(key), value);
}

void writeColorField(Writer &w, const char *key, const vyrColor &value)
{
    writeField<'c'>(w, key, std::strlen(key), value);
}

// The overload picks the tag from the value's type. The key's own size is used here, not strlen,
// so a NUL inside it is kept.
void writeKeyedValue(Writer &w, const std::string &key, const int32_t &value)
{
    writeField<'w'>(w, key.data(), key.size(), value);
}

void writeKeyedValue(Writer &w, const std::string &key, const float &value)
{
    writeField<'f'>(w, key.data(), key.size(), value);
}

void writeKeyedValue(Writer &w, const std::string &key, const vyrColor &value)
{
    writeField<'c'>(w, key.data(), key.size(), value);
}

void writeInt32Value(Writer &w, const int32_t &value)
{
    writeTagged<'w'>(w, value);
}

void writeFloatValue(Writer &w, const float &value)
{
    writeTagged<'f'>(w, value);
}

void writeColorValue(Writer &w, const vyrColor &value)
{
    writeTagged<'c'>(w, value);
}

void writeStringValue(Writer &w, const char *start, size_t length)
{
    // A string value is laid out like a key with a tag in front.
    writeTag(w, tag::StringValue);
    writeKey(w, start, length);
}

void writeFloatArrayValue(Writer &w, const float *start, size_t count)
{
    writeArray(w, 'f', start, tagByteCount('f', count));
}

void writeColorArrayValue(Writer &w, const vyrColor *start, size_t count)
{
    writeArray(w, 'c', start, tagByteCount('c', count));
}

void writeByteArrayValue(Writer &w, const uint8_t *start, size_t count)
{
    // Elements are one byte wide, so the count already is the byte length.
    writeArray(w, 'I', start, count);
}

} // namespace bop
