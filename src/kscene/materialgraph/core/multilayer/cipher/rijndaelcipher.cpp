/*
 * Runs the block cipher over buffers in ECB, CBC or CFB, with the key schedules and the chaining
 * block held in the object. makeKey has to come first: it fills both schedules and the chain, and
 * encrypting or decrypting without it throws Error. The buffer calls check the length once and
 * then go block by block through encryptBlock and decryptBlock. Both directions share one chain,
 * which CBC and CFB leave holding the last ciphertext block, so a message can be split over
 * several calls.
 */
#include "kscene/materialgraph/core/multilayer/cipher/rijndaelcipher.h"

#include <cstring>

namespace vyr {

namespace {

bool validLength(int length)
{
    return length == 16 || length == 24 || length == 32;
}

void wipe(void *p, size_t n)
{
    // Writing through volatile keeps the compiler from dropping the stores as dead just before the
    // memory is released.
    volatile unsigned char *bytes = static_cast<volatile unsigned char *>(p);
    while (n--)
        *bytes++ = 0;
}

} // namespace

RijndaelCipher::~RijndaelCipher()
{
    wipe(m_encrypt, sizeof m_encrypt);
    wipe(m_decrypt, sizeof m_decrypt);
    wipe(m_initialChain, sizeof m_initialChain);
    wipe(m_chain, sizeof m_chain);
}

void RijndaelCipher::makeKey(const uint8_t *key, const uint8_t *chain, int keyLength, int blockLength)
{
    // Tested before any member changes, so a rejected call leaves an earlier key usable. The chain
    // is required even if only ECB follows.
    if (!key || !chain || !validLength(keyLength) || !validLength(blockLength))
        throw Error();
    m_keyLength = keyLength;
    m_blockLength = blockLength;
    std::memcpy(m_initialChain, chain, size_t(blockLength));
    std::memcpy(m_chain, chain, size_t(blockLength));
    const int keyColumns = keyLength / 4;
    const int blockColumns = blockLength / 4;
    m_rounds = rijndael::roundsFor(keyColumns, blockColumns);
    rijndael::expandKey(key, keyColumns, blockColumns, m_rounds, m_encrypt);
    // Derived from the encryption schedule, so expandKey has to run first.
    rijndael::inverseSchedule(m_encrypt, blockColumns, m_rounds, m_decrypt);
    m_keySet = true;
}

void RijndaelCipher::encryptBlock(const uint8_t *in, uint8_t *out) const
{
    if (!m_keySet)
        throw Error();
    // Both paths load the whole input before storing output, so in and out may be the same block.
    if (m_blockLength == 16)
        rijndael::encryptBlock4(m_encrypt, m_rounds, in, out);
    else
        rijndael::encryptBlockGeneral(m_encrypt, m_rounds, m_blockLength / 4, in, out);
}

void RijndaelCipher::decryptBlock(const uint8_t *in, uint8_t *out) const
{
    if (!m_keySet)
        throw Error();
    if (m_blockLength == 16)
        rijndael::decryptBlock4(m_decrypt, m_rounds, in, out);
    else
        rijndael::decryptBlockGeneral(m_decrypt, m_rounds, m_blockLength / 4, in, out);
}

void RijndaelCipher::check(size_t n) const
{
    // m_blockLength is 0 until makeKey, so testing m_keySet first also prevents a division by
    // zero.
    if (!m_keySet || n == 0 || n % size_t(m_blockLength) != 0)
        throw Error();
}

void RijndaelCipher::encrypt(const uint8_t *in, uint8_t *out, size_t n, int mode)
{
    check(n);
    const size_t b = size_t(m_blockLength);
    uint8_t block[32];
    for (size_t offset = 0; offset < n; offset += b) {
        const uint8_t *src = in + offset;
        uint8_t *dst = out + offset;
        if (mode == Cbc) {
            // The plaintext is mixed into the chain, and the resulting ciphertext becomes the next
            // chain.
            for (size_t i = 0; i < b; ++i)
                m_chain[i] ^= src[i];
            encryptBlock(m_chain, dst);
            std::memcpy(m_chain, dst, b);
        } else if (mode == Cfb) {
            // The encrypted chain serves as key stream; feedback is a full block, so partial
            // blocks are not supported here either.
            encryptBlock(m_chain, block);
            for (size_t i = 0; i < b; ++i)
                dst[i] = block[i] ^ src[i];
            std::memcpy(m_chain, dst, b);
        } else {
            encryptBlock(src, dst);
        }
    }
    wipe(block, sizeof block);
}

void RijndaelCipher::decrypt(const uint8_t *in, uint8_t *out, size_t n, int mode)
{
    check(n);
    const size_t b = size_t(m_blockLength);
    uint8_t block[32];
    uint8_t cipherText[32];
    for (size_t offset = 0; offset < n; offset += b) {
        const uint8_t *src = in + offset;
        uint8_t *dst = out + offset;
        // When in and out are the same buffer, writing dst destroys the ciphertext that the next
        // block still needs as its chain.
        std::memcpy(cipherText, src, b);
        if (mode == Cbc) {
            decryptBlock(cipherText, block);
            for (size_t i = 0; i < b; ++i)
                dst[i] = block[i] ^ m_chain[i];
            std::memcpy(m_chain, cipherText, b);
        } else if (mode == Cfb) {
            // CFB runs the cipher forwards in both directions, because XOR with the same key
            // stream undoes itself.
            encryptBlock(m_chain, block);
            for (size_t i = 0; i < b; ++i)
                dst[i] = block[i] ^ cipherText[i];
            std::memcpy(m_chain, cipherText, b);
        } else {
            decryptBlock(cipherText, dst);
        }
    }
    wipe(block, sizeof block);
}

} // namespace vyr
