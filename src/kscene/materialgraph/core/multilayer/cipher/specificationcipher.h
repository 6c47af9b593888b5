// The locked form of a multi-layer specification: AES in ECB mode over the
// text padded with NULs to whole 16-byte blocks, written as upper-case
// hexadecimal. Keys are texts whose characters are the key bytes. The
// functions return 0 on success and a negative code otherwise; they raise
// nothing and log nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyr {

// The key's length when it is 16, 24 or 32, else 0.
int cipherKeyLength(const std::string &key);

// Two upper-case hexadecimal characters a byte, the high nibble first.
std::string byteToHex(uint8_t byte);
std::string bytesToHex(const uint8_t *bytes, size_t n);
// Two hexadecimal characters (either case); false for anything else.
bool hexToByte(const char *two, uint8_t &byte);
// Every pair of the text, which must be of even length and all hexadecimal.
bool hexToBytes(const std::string &text, std::vector<uint8_t> &bytes);

// -1 for a key of the wrong length or an empty text.
int encryptToHex(const std::string &text, const std::string &key, std::string &out);
// -1 for a key of the wrong length, a text that is not whole blocks of
// hexadecimal, or an empty text. NULs at the end of the result are removed.
int decryptFromHex(const std::string &hex, const std::string &key, std::string &out);

// One block: the text (at most 16 characters), a NUL when shorter, blanks up
// to 16 bytes. -2 text too long, -3 key not 16 characters, -1 cipher failure.
int encryptBlockToHex(const std::string &text, const std::string &key, std::string &out);
// The number's "%10.6f" text as one block.
int encryptNumberToHex(float value, const std::string &key, std::string &out);
// The first 32 hexadecimal characters into 16 bytes. -2 key not 16
// characters, -1 anything else.
int decryptBlockFromHex(const std::string &hex, const std::string &key, uint8_t out[16]);
// The number at the start of the deciphered block, or -999.
float decryptNumberFromHex(const std::string &hex, const std::string &key);

// The lock: encryptToHex, answered only when deciphering gives the text
// back (a text ending in NULs cannot come back); 0 or -1.
int encryptSpecification(const std::string &text, const std::string &key, std::string &out);

} // namespace vyr
