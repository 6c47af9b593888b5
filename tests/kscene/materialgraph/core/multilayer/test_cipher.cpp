// The specification cipher: AES known answers, the Rijndael block lengths
// and modes, the hexadecimal forms and the lock's key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kscene/materialgraph/core/multilayer/cipher/rijndaelcipher.h"
#include "kscene/materialgraph/core/multilayer/cipher/rijndaelcore.h"
#include "kscene/materialgraph/core/multilayer/cipher/specificationcipher.h"
#include "kscene/materialgraph/core/multilayer/cipher/specificationkey.h"

namespace {

// Tests the cipher at three levels: the key schedule and round functions, the RijndaelCipher
// object that makeKey prepares, and the functions that turn strings into hexadecimal text and
// back. The lower levels use fixed keys and, for AES, published answers. The string functions get
// a random key on each run, so their tests compare lengths, return codes and round trips instead
// of fixed cipher text. The last test drives the key lookup through the process environment and
// clears the variable when it is done.
std::vector<uint8_t> fromHex(const std::string &hex)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(vyr::hexToBytes(hex, bytes)) << hex;
    return bytes;
}

// For 16 this gives 00 01 ... 0f, the key of the first known answer; the 24 and 32 byte keys
// continue the same run.
std::vector<uint8_t> counting(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i);
    return bytes;
}

// Made for this run only: letters and digits, as the lock's key is.
std::string throwAwayKey(size_t length)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 random(device());
    // Both bounds are inclusive and sizeof counts the closing NUL: 62 characters make 63 bytes, so
    // the last index is 61. With sizeof minus 1 a key could contain a NUL.
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string key;
    for (size_t i = 0; i < length; ++i)
        key.push_back(kAlphabet[pick(random)]);
    return key;
}

// keyLength is in bytes. cipherText is in upper case because it is compared as text with the
// output of bytesToHex.
struct KnownAnswer {
    int keyLength;
    int rounds;
    const char *cipherText;
};

// FIPS-197 appendix C.1 to C.3: plain text 00112233...ff, key 000102...
const KnownAnswer kFips197[] = {
    {16, 10, "69C4E0D86A7B0430D8CDB78070B4C55A"},
    {24, 12, "DDA97CA4864CDFE06EAF70A0EC0D7191"},
    {32, 14, "8EA2B7CA516745BFEAFC49904B496089"},
};

TEST(Rijndael, Fips197KnownAnswers)
{
    const std::vector<uint8_t> plain = fromHex("00112233445566778899aabbccddeeff");
    // 32 bytes, enough for the longest block length used in these tests.
    const uint8_t zeroChain[32] = {};
    for (const KnownAnswer &k : kFips197) {
        const std::vector<uint8_t> key = counting(size_t(k.keyLength));
        vyr::RijndaelCipher cipher;
        cipher.makeKey(key.data(), zeroChain, k.keyLength, 16);
        EXPECT_EQ(cipher.rounds(), k.rounds);
        uint8_t out[16];
        cipher.encryptBlock(plain.data(), out);
        EXPECT_EQ(vyr::bytesToHex(out, 16), k.cipherText) << k.keyLength;
        // Decrypting with the same object shows that one makeKey call serves both directions.
        uint8_t back[16];
        cipher.decryptBlock(out, back);
        EXPECT_EQ(std::vector<uint8_t>(back, back + 16), plain);

        // The general round, which serves the longer blocks, agrees on 16 bytes.
        uint32_t schedule[vyr::rijndael::kMaxScheduleWords];
        uint32_t inverse[vyr::rijndael::kMaxScheduleWords];
        // These functions count in 32-bit words where makeKey counts in bytes: a 24-byte key is
        // passed as 6, the 16-byte block as 4.
        vyr::rijndael::expandKey(key.data(), k.keyLength / 4, 4, k.rounds, schedule);
        // Decryption needs its own schedule, which is derived from the finished encryption
        // schedule, so expandKey has to run first.
        vyr::rijndael::inverseSchedule(schedule, 4, k.rounds, inverse);
        uint8_t general[16];
        vyr::rijndael::encryptBlockGeneral(schedule, k.rounds, 4, plain.data(), general);
        EXPECT_EQ(vyr::bytesToHex(general, 16), k.cipherText);
        // Source and target are the same buffer, so the function must not write output over input
        // it has yet to read.
        vyr::rijndael::decryptBlockGeneral(inverse, k.rounds, 4, general, general);
        EXPECT_EQ(std::vector<uint8_t>(general, general + 16), plain);
    }
}

TEST(Rijndael, RoundsByKeyAndBlock)
{
    // Rows are key lengths and columns block lengths of 4, 6 and 8 words. The longer of the two
    // decides, plus 6: a 4-word key with a 6-word block takes 12 rounds.
    const int expected[3][3] = {{10, 12, 14}, {12, 12, 14}, {14, 14, 14}};
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(vyr::rijndael::roundsFor(4 + 2 * k, 4 + 2 * b), expected[k][b]);
}

TEST(Rijndael, EveryBlockLengthAndModeComesBack)
{
    const uint8_t zeroChain[32] = {};
    // The 7 stands beside the three named modes and is expected to behave like Ecb.
    for (int blockLength : {16, 24, 32})
        for (int mode : {int(vyr::Ecb), int(vyr::Cbc), int(vyr::Cfb), 7}) {
            const std::vector<uint8_t> key = counting(32);
            // Two equal blocks.
            std::vector<uint8_t> plain(size_t(2 * blockLength), 0x5a);
            std::vector<uint8_t> sealed(plain.size());
            vyr::RijndaelCipher encryptor;
            encryptor.makeKey(key.data(), zeroChain, 32, blockLength);
            encryptor.encrypt(plain.data(), sealed.data(), plain.size(), mode);
            // In Cbc and Cfb the second block depends on the first sealed one, so two equal plain
            // blocks come out different. Without chaining they come out the same, which is what
            // the comparison of the two halves tells apart.
            const bool chained = mode == vyr::Cbc || mode == vyr::Cfb;
            EXPECT_EQ(std::equal(sealed.begin(), sealed.begin() + blockLength, sealed.begin() + blockLength), !chained)
                << blockLength << " " << mode;
            EXPECT_NE(sealed, plain);
            // A second object, keyed alike, shows that key, chain and block length are enough to
            // open the data, with no state carried over from the encryptor.
            vyr::RijndaelCipher decryptor;
            decryptor.makeKey(key.data(), zeroChain, 32, blockLength);
            std::vector<uint8_t> back(plain.size());
            decryptor.decrypt(sealed.data(), back.data(), sealed.size(), mode);
            EXPECT_EQ(back, plain) << blockLength << " " << mode;
        }
}

// The first call comes before any makeKey. Then a key of 20 bytes, a block of 8 and a null key are
// refused, and the same object must still accept a good key afterwards.
TEST(Rijndael, MisuseFails)
{
    const uint8_t zero[32] = {};
    uint8_t buffer[48] = {};
    vyr::RijndaelCipher cipher;
    EXPECT_THROW(cipher.encryptBlock(buffer, buffer), vyr::RijndaelCipher::Error);
    EXPECT_THROW(cipher.makeKey(zero, zero, 20, 16), vyr::RijndaelCipher::Error);
    EXPECT_THROW(cipher.makeKey(zero, zero, 16, 8), vyr::RijndaelCipher::Error);
    EXPECT_THROW(cipher.makeKey(nullptr, zero, 16, 16), vyr::RijndaelCipher::Error);
    cipher.makeKey(zero, zero, 16, 16);
    // Data must be whole blocks and not empty: 24 is one and a half blocks of 16, while 48 is
    // three. Cfb is called with whole blocks too, here in place.
    EXPECT_THROW(cipher.encrypt(buffer, buffer, 24, vyr::Ecb), vyr::RijndaelCipher::Error);
    EXPECT_THROW(cipher.decrypt(buffer, buffer, 0, vyr::Cbc), vyr::RijndaelCipher::Error);
    EXPECT_NO_THROW(cipher.encrypt(buffer, buffer, 48, vyr::Cfb));
}

TEST(HexText, UpperCaseOutAndEitherCaseIn)
{
    const uint8_t bytes[] = {0x00, 0x9f, 0xa0, 0xff};
    EXPECT_EQ(vyr::bytesToHex(bytes, 4), "009FA0FF");
    EXPECT_EQ(vyr::byteToHex(0x3c), "3C");
    std::vector<uint8_t> back;
    ASSERT_TRUE(vyr::hexToBytes("009fA0Ff", back));
    EXPECT_EQ(back, std::vector<uint8_t>(bytes, bytes + 4));
    // Covers a wrong letter, an odd count, blanks and signs that a number parser would let
    // through, and a byte above 0x7F, which is negative where char is signed.
    for (const char *bad : {"0G", "9f0", " 1", "1 ", "x1", "-1", "0\xc3"})
        EXPECT_FALSE(vyr::hexToBytes(bad, back)) << bad;
}

TEST(SpecificationCipher, LengthsAndRoundTrip)
{
    for (size_t keyLength : {16, 24, 32}) {
        const std::string key = throwAwayKey(keyLength);
        EXPECT_EQ(vyr::cipherKeyLength(key), int(keyLength));
        std::string hex;
        // 16 characters fill one block and give 32 digits, so no extra block is added for padding;
        // the 17th character opens a second block and gives 64.
        ASSERT_EQ(vyr::encryptToHex(std::string(16, 'a'), key, hex), 0);
        EXPECT_EQ(hex.size(), 32u);
        ASSERT_EQ(vyr::encryptToHex(std::string(17, 'a'), key, hex), 0);
        EXPECT_EQ(hex.size(), 64u);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;

        // These 61 characters take four blocks, so the text must come back without the three bytes
        // that fill up the last one.
        const std::string text = R"({"glass":{"abbe":55,"n":1.5},"layers":[{"material":"glass"}]})";
        ASSERT_EQ(vyr::encryptToHex(text, key, hex), 0);
        std::string back;
        ASSERT_EQ(vyr::decryptFromHex(hex, key, back), 0);
        EXPECT_EQ(back, text);
        // Lower case reads the same.
        std::string lower = hex;
        // tolower is undefined for negative values, hence the cast to unsigned char.
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        ASSERT_EQ(vyr::decryptFromHex(lower, key, back), 0);
        EXPECT_EQ(back, text);
        // One character that is no digit spoils the whole text.
        std::string spoiled = hex;
        spoiled[5] = 'G';
        EXPECT_EQ(vyr::decryptFromHex(spoiled, key, back), -1);
    }
}

TEST(SpecificationCipher, Refusals)
{
    const std::string key = throwAwayKey(32);
    std::string out;
    EXPECT_EQ(vyr::encryptToHex("", key, out), -1);
    for (size_t badLength : {0, 15, 20, 40}) {
        EXPECT_EQ(vyr::cipherKeyLength(std::string(badLength, 'k')), 0);
        EXPECT_EQ(vyr::encryptToHex("text", std::string(badLength, 'k'), out), -1);
        EXPECT_EQ(vyr::decryptFromHex(std::string(32, '0'), std::string(badLength, 'k'), out), -1);
    }
    // 40 digits are 20 bytes, more than one block but less than two.
    EXPECT_EQ(vyr::decryptFromHex(std::string(40, '0'), key, out), -1);
    EXPECT_EQ(vyr::decryptFromHex("", key, out), -1);

    // NULs at the end cannot come back, so the lock refuses such a text.
    const std::string trailing("layers\0\0", 8);
    // The string was built with an explicit length of 8, so both NULs are encrypted. Decryption
    // strips them with the padding and returns 6 characters; encryptSpecification refuses such a
    // text instead of losing its end.
    ASSERT_EQ(vyr::encryptToHex(trailing, key, out), 0);
    std::string back;
    ASSERT_EQ(vyr::decryptFromHex(out, key, back), 0);
    EXPECT_EQ(back, "layers");
    EXPECT_EQ(vyr::encryptSpecification(trailing, key, out), -1);
    EXPECT_EQ(vyr::encryptSpecification("", key, out), -1);
    std::string locked;
    ASSERT_EQ(vyr::encryptSpecification("{\"layers\":[]}", key, locked), 0);
    ASSERT_EQ(vyr::decryptFromHex(locked, key, back), 0);
    EXPECT_EQ(back, "{\"layers\":[]}");
}

TEST(SpecificationCipher, BlockAndNumberForms)
{
    const std::string key = throwAwayKey(16);
    std::string hex;
    // The codes differ by function: encryptBlockToHex gives -2 for a text over 16 characters and
    // -3 for a bad key, while decryptBlockFromHex gives -2 for the key and -1 for short
    // hexadecimal text.
    EXPECT_EQ(vyr::encryptBlockToHex(std::string(17, 'x'), key, hex), -2);
    EXPECT_EQ(vyr::encryptBlockToHex("short", std::string(15, 'k'), hex), -3);
    uint8_t block[16];
    EXPECT_EQ(vyr::decryptBlockFromHex(std::string(32, '0'), throwAwayKey(24), block), -2);
    EXPECT_EQ(vyr::decryptBlockFromHex(std::string(30, '0'), key, block), -1);
    // The number form has no status, so -999 is the result for text it cannot read.
    EXPECT_EQ(vyr::decryptNumberFromHex(std::string(30, '0'), key), -999.0f);

    ASSERT_EQ(vyr::encryptBlockToHex("short", key, hex), 0);
    ASSERT_EQ(hex.size(), 32u);
    ASSERT_EQ(vyr::decryptBlockFromHex(hex, key, block), 0);
    // A short text is closed by one NUL and filled with blanks: 5 + 1 + 10 = 16. The explicit
    // length keeps the comparison from ending at the NUL.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(block), 16), std::string("short\0          ", 16));

    ASSERT_EQ(vyr::encryptNumberToHex(-3.25f, key, hex), 0);
    EXPECT_EQ(vyr::decryptNumberFromHex(hex, key), -3.25f);
    // The number is too long for the block once written out, and gets the code of an overlong
    // text.
    EXPECT_EQ(vyr::encryptNumberToHex(1e12f, key, hex), -2);

    // A full block of digits: the scan stops at the block, whatever follows.
    ASSERT_EQ(vyr::encryptBlockToHex("1234567.12345678", key, hex), 0);
    // The 16 characters leave no room for a NUL, so the scan needs its own end. The 8 digits added
    // lie past the 32 that make up the block and must not change the value.
    EXPECT_EQ(vyr::decryptNumberFromHex(hex + "31323334", key), 1234567.12345678f);
}

TEST(SpecificationKey, ComesFromTheEnvironmentOnly)
{
    // Each change of the variable has to show in the next call, so the key must not be cached.
    const char *variable = vyr::kSpecificationKeyVariable;
    ::unsetenv(variable);
    EXPECT_EQ(vyr::specificationKey(), "");
    const std::string key = throwAwayKey(32);
    ::setenv(variable, key.c_str(), 1);
    EXPECT_EQ(vyr::specificationKey(), key);
    // One character short, one too many, the right length with a character that is neither letter
    // nor digit, and empty. Each gives an empty key, as an unset variable does.
    for (const std::string &bad : {key.substr(1), key + "A", key.substr(1) + "-", std::string()}) {
        ::setenv(variable, bad.c_str(), 1);
        EXPECT_EQ(vyr::specificationKey(), "") << bad;
    }
    ::unsetenv(variable);
}

} // namespace
