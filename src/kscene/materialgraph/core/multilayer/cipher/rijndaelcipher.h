// The Rijndael block cipher: AES for 16-byte blocks, and the 24- and 32-byte
// blocks of the Rijndael proposal, with keys of 16, 24 or 32 bytes, in ECB,
// CBC or CFB mode. One object per operation: the chain carries over from
// one call to the next on the same object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "kscene/materialgraph/core/multilayer/cipher/rijndaelcore.h"

namespace vyr {

enum CipherMode : int { Ecb = 0, Cbc = 1, Cfb = 2 };

class RijndaelCipher {
public:
    // A failed operation; it carries no text.
    class Error : public std::exception {
    public:
        const char *what() const noexcept override { return "cipher failure"; }
    };

    RijndaelCipher() = default;
    // Wipes the key schedules.
    virtual ~RijndaelCipher();
    RijndaelCipher(const RijndaelCipher &) = delete;
    RijndaelCipher &operator=(const RijndaelCipher &) = delete;

    // `key` holds keyLength bytes and `chain` at least blockLength; both
    // lengths are 16, 24 or 32.
    void makeKey(const uint8_t *key, const uint8_t *chain, int keyLength, int blockLength);
    void encryptBlock(const uint8_t *in, uint8_t *out) const;
    void decryptBlock(const uint8_t *in, uint8_t *out) const;
    // n is a non-zero multiple of the block length; any mode value other
    // than Cbc and Cfb is Ecb. `in` and `out` may be the same buffer.
    void encrypt(const uint8_t *in, uint8_t *out, size_t n, int mode);
    void decrypt(const uint8_t *in, uint8_t *out, size_t n, int mode);

    int blockLength() const { return m_blockLength; }
    int rounds() const { return m_rounds; }

private:
    void check(size_t n) const;

    bool m_keySet = false;
    int m_keyLength = 0;
    int m_blockLength = 0;
    int m_rounds = 0;
    uint32_t m_encrypt[rijndael::kMaxScheduleWords]{};
    uint32_t m_decrypt[rijndael::kMaxScheduleWords]{};
    uint8_t m_initialChain[32]{};
    uint8_t m_chain[32]{};
};

} // namespace vyr
