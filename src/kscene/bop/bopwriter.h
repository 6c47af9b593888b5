// Encoders of the bop format. There is no writer state and no tree: a
// document writer composes its document on the stream from these functions
// and writes the structure tags "}", "[" and "]" itself. Nothing here checks
// the stream or the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "vyrrender/math/vyrmath.h"

namespace bop {

class Writer {
public:
    explicit Writer(std::ostream &stream) : m_stream(&stream) {}
    std::ostream &stream() const { return *m_stream; }

private:
    std::ostream *m_stream;
};

constexpr bool fitsByte(uint64_t n) { return n < 0x100; }
constexpr bool fitsWord(uint64_t n) { return n < 0x100000000ull; }

// Shortest form: "s" + 1 byte, "S" + 4 bytes or "Z" + 8 bytes.
void writeLength(Writer &w, uint64_t n);
// "{", the kind, the type name. The caller writes the fields and the "}".
void writeObjectBegin(Writer &w, uint8_t kind, const std::string &typeName);

// Fields: the key (a literal) and the tagged value.
void writeStringField(Writer &w, const char *key, const std::string &value);
void writeUInt8Field(Writer &w, const char *key, const uint8_t &value);
void writeInt32Field(Writer &w, const char *key, const int32_t &value);
void writeUInt32Field(Writer &w, const char *key, const uint32_t &value);
void writeBoolField(Writer &w, const char *key, const bool &value);
void writeFloatField(Writer &w, const char *key, const float &value);
void writeColorField(Writer &w, const char *key, const vyrColor &value);

// Fields whose key is known only at run time.
void writeKeyedValue(Writer &w, const std::string &key, const int32_t &value);
void writeKeyedValue(Writer &w, const std::string &key, const float &value);
void writeKeyedValue(Writer &w, const std::string &key, const vyrColor &value);

// Values without a key: list elements, or values after a key the caller wrote.
void writeInt32Value(Writer &w, const int32_t &value);
void writeFloatValue(Writer &w, const float &value);
void writeColorValue(Writer &w, const vyrColor &value);
void writeStringValue(Writer &w, const char *start, size_t length);
void writeFloatArrayValue(Writer &w, const float *start, size_t count);
void writeColorArrayValue(Writer &w, const vyrColor *start, size_t count);
void writeByteArrayValue(Writer &w, const uint8_t *start, size_t count);

} // namespace bop
