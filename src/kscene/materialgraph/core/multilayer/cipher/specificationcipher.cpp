/*
 * Encrypts texts and numbers to upper-case hex and back, in 16-byte blocks that are not chained.
 * The text functions pad with zeros to whole blocks and accept keys of 16, 24 or 32 characters,
 * while the block functions handle a single block and require a 16-character key. A cipher Error
 * is caught here and turned into a negative code or, when reading a number, a sentinel value.
 * Output strings are assigned only on success. encryptSpecification adds a round trip before it
 * hands out its result.
 */
#include "kscene/materialgraph/core/multilayer/cipher/specificationcipher.h"

#include <cstring>
#include <string_view>

#include "kscene/materialgraph/core/multilayer/files/numbertext.h"
#include "kscene/materialgraph/core/multilayer/cipher/rijndaelcipher.h"

namespace vyr {

namespace {

constexpr size_t kBlock = 16;
// makeKey insists on a chain even though ECB does not use it; 32 bytes cover the longest block
// length.
constexpr uint8_t kZeroChain[32] = {};
constexpr char kDigits[] = "0123456789ABCDEF";

const uint8_t *bytesOf(const std::string &text)
{
    return reinterpret_cast<const uint8_t *>(text.data());
}

// The digits the text is written with, and their lower-case forms.
int nibble(char c)
{
    // strchr also finds the terminating NUL, which would count as digit 16, so that character is
    // excluded first.
    const char *digit = c == '\0' ? nullptr : std::strchr(kDigits, c);
    if (digit)
        return int(digit - kDigits);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// ECB over whole blocks in place, under a key of 16, 24 or 32 characters.
bool cipherInPlace(std::vector<uint8_t> &data, const std::string &key, bool encrypt)
{
    const int keyLength = cipherKeyLength(key);
    if (keyLength == 0)
        return false;
    try {
        // Empty data fails the cipher's length check and so returns false, just as an unusable key
        // does.
        RijndaelCipher cipher;
        cipher.makeKey(bytesOf(key), kZeroChain, keyLength, int(kBlock));
        if (encrypt)
            cipher.encrypt(data.data(), data.data(), data.size(), Ecb);
        else
            cipher.decrypt(data.data(), data.data(), data.size(), Ecb);
    } catch (const RijndaelCipher::Error &) {
        return false;
    }
    return true;
}

// The one-block cipher with a 16-character key; false for another key.
bool blockCipher(RijndaelCipher &cipher, const std::string &key)
{
    if (key.size() != kBlock)
        return false;
    cipher.makeKey(bytesOf(key), kZeroChain, int(kBlock), int(kBlock));
    return true;
}

} // namespace

int cipherKeyLength(const std::string &key)
{
    // Length is counted in bytes of the string, and 0 stands for an unusable key.
    const size_t n = key.size();
    return (n == 16 || n == 24 || n == 32) ? int(n) : 0;
}

std::string byteToHex(uint8_t byte)
{
    return {kDigits[byte >> 4], kDigits[byte & 0x0f]};
}

std::string bytesToHex(const uint8_t *bytes, size_t n)
{
    std::string text;
    text.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return text;
}

bool hexToByte(const char *two, uint8_t &byte)
{
    const int high = nibble(two[0]);
    // The second character is not read when the first is bad, and testing low alone then covers
    // both.
    const int low = high < 0 ? -1 : nibble(two[1]);
    if (low < 0)
        return false;
    byte = uint8_t(high * 16 + low);
    return true;
}

bool hexToBytes(const std::string &text, std::vector<uint8_t> &bytes)
{
    if (text.size() % 2 != 0)
        return false;
    // On a bad digit the vector stays resized and partly filled, so its content means nothing
    // after false.
    bytes.resize(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!hexToByte(text.data() + 2 * i, bytes[i]))
            return false;
    return true;
}

int encryptToHex(const std::string &text, const std::string &key, std::string &out)
{
    std::vector<uint8_t> data(text.begin(), text.end());
    // Rounds up to whole blocks: 20 characters become 32 bytes, while 16 stay 16 with no extra
    // block. Empty text stays empty and ends in -1.
    data.resize((data.size() + kBlock - 1) / kBlock * kBlock, 0);
    if (!cipherInPlace(data, key, true))
        return -1;
    out = bytesToHex(data.data(), data.size());
    return 0;
}

int decryptFromHex(const std::string &hex, const std::string &key, std::string &out)
{
    std::vector<uint8_t> data;
    // Each 16-byte block is 32 digits. Empty hex passes the first two tests but is refused by the
    // cipher.
    if (hex.size() % (2 * kBlock) != 0 || !hexToBytes(hex, data) || !cipherInPlace(data, key, false))
        return -1;
    // Padding length is not stored, so all trailing zero bytes go, including any that belonged to
    // the text.
    size_t end = data.size();
    while (end > 0 && data[end - 1] == 0)
        --end;
    out.assign(reinterpret_cast<const char *>(data.data()), end);
    return 0;
}

int encryptBlockToHex(const std::string &text, const std::string &key, std::string &out)
{
    if (text.size() > kBlock)
        return -2;
    uint8_t block[kBlock];
    // The layout is text, one zero byte, then spaces: "1.5" takes 3 bytes, a zero and 12 spaces. A
    // full 16-character text has no terminator.
    std::memset(block, ' ', kBlock);
    std::memcpy(block, text.data(), text.size());
    if (text.size() < kBlock)
        block[text.size()] = 0;
    try {
        RijndaelCipher cipher;
        if (!blockCipher(cipher, key))
            return -3;
        cipher.encryptBlock(block, block);
    } catch (const RijndaelCipher::Error &) {
        return -1;
    }
    out = bytesToHex(block, kBlock);
    return 0;
}

int encryptNumberToHex(float value, const std::string &key, std::string &out)
{
    // The formatted number has to fit one block, otherwise the result is -2.
    return encryptBlockToHex(formatFixed(double(value), 10, 6), key, out);
}

int decryptBlockFromHex(const std::string &hex, const std::string &key, uint8_t out[16])
{
    // Checked up front, which is why the result of blockCipher can be ignored below.
    if (key.size() != kBlock)
        return -2;
    std::vector<uint8_t> data;
    // Only the first 32 digits are used; anything after them is ignored, even if it is not hex.
    if (hex.size() < 2 * kBlock || !hexToBytes(hex.substr(0, 2 * kBlock), data))
        return -1;
    try {
        RijndaelCipher cipher;
        blockCipher(cipher, key);
        cipher.decryptBlock(data.data(), out);
    } catch (const RijndaelCipher::Error &) {
        return -1;
    }
    return 0;
}

float decryptNumberFromHex(const std::string &hex, const std::string &key)
{
    // Returned both when the block cannot be decrypted and when its text does not read as a
    // number.
    constexpr float kFailed = -999.0f;
    uint8_t block[kBlock];
    if (decryptBlockFromHex(hex, key, block) != 0)
        return kFailed;
    // The text stops at the zero byte, leaving out the space filler. The bound matters because a
    // full block has no terminator.
    const std::string_view text(reinterpret_cast<const char *>(block), strnlen(reinterpret_cast<const char *>(block), kBlock));
    size_t pos = 0;
    double value = 0.0;
    skipBlanks(text, pos);
    // Characters after the number are not examined.
    return readReal(text, pos, value) ? narrowToFloat(value) : kFailed;
}

int encryptSpecification(const std::string &text, const std::string &key, std::string &out)
{
    std::string hex;
    std::string back;
    // The comparison rejects text ending in a zero byte, since decryption strips it and gives back
    // a shorter string.
    if (encryptToHex(text, key, hex) != 0 || decryptFromHex(hex, key, back) != 0 || back != text)
        return -1;
    out = std::move(hex);
    return 0;
}

} // namespace vyr
