/*
 * Implements Rijndael on 32-bit column words with row 0 in the top byte. The lookup tables are
 * computed at compile time from GF(2^8) arithmetic and shared by the key schedules and both round
 * paths. expandKey runs first and inverseSchedule works on its output; the block functions then
 * take the matching schedule with the same round count. Four-column blocks can use merged table
 * lookups, while generalRounds performs substitution, row shift and column mixing as separate
 * steps for each block width. Lengths and pointers are not validated here, so callers must pass 4,
 * 6 or 8 columns.
 */
#include "kscene/materialgraph/core/multilayer/cipher/rijndaelcore.h"

#include <algorithm>
#include <array>

namespace vyr::rijndael {

namespace {

// Doubles in GF(2^8). A bit shifted out of the top is reduced by XOR with 0x1b: 0x57 gives 0xae,
// and 0xae gives 0x47.
constexpr uint8_t xtime(uint8_t a)
{
    return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1b : 0x00));
}

// Shift-and-add multiplication where addition is XOR: 0x57 times 3 is 0x57 ^ 0xae = 0xf9.
constexpr uint8_t multiply(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    for (; b; b >>= 1, a = xtime(a))
        if (b & 1)
            product ^= a;
    return product;
}

constexpr uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
}

constexpr uint8_t byteOf(uint32_t w, int row)
{
    return uint8_t(w >> (24 - 8 * row));
}

constexpr uint32_t rotateRight(uint32_t w, int bits)
{
    // Zero is handled apart because shifting a 32-bit word by 32 is undefined.
    return bits == 0 ? w : (w >> bits) | (w << (32 - bits));
}

struct Tables {
    uint8_t sbox[256]{};
    uint8_t inverse[256]{};
    // te[r] and td[r] give the whole column that a byte in row r contributes, substitution
    // included.
    uint32_t te[4][256]{};
    uint32_t td[4][256]{};
    // The longest expansion, a 4-column key with 8-column blocks, has 120 words and reads up to
    // index 116 / 4 - 1 = 28.
    uint8_t rcon[32]{};
};

// Derived as the AES specification does: the multiplicative inverse in
// GF(2^8) followed by the affine map; the round tables fold in the column
// mixing.
constexpr Tables makeTables()
{
    Tables t;
    uint8_t power[256]{};
    uint8_t log[256]{};
    uint8_t x = 1;
    // 3 generates the multiplicative group, so its first 255 powers hit each non-zero byte once.
    // log[0] is never set and must not be used.
    for (int i = 0; i < 255; ++i) {
        power[i] = x;
        log[x] = uint8_t(i);
        x = multiply(x, 3);
    }
    for (int a = 0; a < 256; ++a) {
        // The inverse of 3^n is 3^(255-n). The modulo covers a = 1, whose log 0 would otherwise
        // index 255; zero has no inverse and maps to itself.
        const uint8_t inv = a == 0 ? 0 : power[(255 - log[a]) % 255];
        uint8_t s = inv;
        // The affine map XORs the inverse with its four left rotations and then with 0x63. For a =
        // 1 that is 0x01 ^ 0x02 ^ 0x04 ^ 0x08 ^ 0x10 = 0x1f, giving 0x7c.
        for (int shift = 1; shift <= 4; ++shift)
            s ^= uint8_t((inv << shift) | (inv >> (8 - shift)));
        s ^= 0x63;
        t.sbox[a] = s;
        t.inverse[s] = uint8_t(a);
    }
    // A separate loop, because inverse[a] may be filled by a later pass of the loop above.
    for (int a = 0; a < 256; ++a) {
        const uint8_t s = t.sbox[a];
        const uint8_t v = t.inverse[a];
        // These are the mixing coefficients for a byte in row 0; the other rows use the same
        // column rotated by one byte per row. For a = 0, s is 0x63 and e is 0xc66363a5.
        const uint32_t e = word(multiply(s, 2), s, s, multiply(s, 3));
        const uint32_t d = word(multiply(v, 14), multiply(v, 9), multiply(v, 13), multiply(v, 11));
        for (int r = 0; r < 4; ++r) {
            t.te[r][a] = rotateRight(e, 8 * r);
            t.td[r][a] = rotateRight(d, 8 * r);
        }
    }
    // Successive doublings of 1: 0x01, 0x02 and so on to 0x80, then 0x1b and 0x36 after reduction.
    uint8_t c = 1;
    for (uint8_t &r : t.rcon) {
        r = c;
        c = xtime(c);
    }
    return t;
}

constexpr Tables kTables = makeTables();

// Column offsets for rows 0 to 3, with one line each for blocks of 4, 6 and 8 columns; only the
// widest moves rows 2 and 3 further.
constexpr int kShifts[3][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 3, 4}};

const int *shiftsFor(int blockColumns)
{
    return kShifts[blockColumns == 8 ? 2 : (blockColumns == 6 ? 1 : 0)];
}

uint32_t subWord(uint32_t w, const uint8_t *box)
{
    return word(box[byteOf(w, 0)], box[byteOf(w, 1)], box[byteOf(w, 2)], box[byteOf(w, 3)]);
}

uint32_t load(const uint8_t *p)
{
    return word(p[0], p[1], p[2], p[3]);
}

void store(uint32_t w, uint8_t *p)
{
    for (int i = 0; i < 4; ++i)
        p[i] = byteOf(w, i);
}

uint32_t mixColumn(uint32_t w)
{
    const uint8_t a0 = byteOf(w, 0), a1 = byteOf(w, 1), a2 = byteOf(w, 2), a3 = byteOf(w, 3);
    // Tripling is xtime(a) ^ a, so the first byte is 2*a0 ^ 3*a1 ^ a2 ^ a3, and each later row
    // moves the coefficients one place along.
    return word(uint8_t(xtime(a0) ^ xtime(a1) ^ a1 ^ a2 ^ a3), uint8_t(a0 ^ xtime(a1) ^ xtime(a2) ^ a2 ^ a3),
                uint8_t(a0 ^ a1 ^ xtime(a2) ^ xtime(a3) ^ a3), uint8_t(xtime(a0) ^ a0 ^ a1 ^ a2 ^ xtime(a3)));
}

// The inverse column mixing alone: the inverse round tables undo the
// S-box they hold.
uint32_t inverseMixColumn(uint32_t w)
{
    const auto &t = kTables;
    return t.td[0][t.sbox[byteOf(w, 0)]] ^ t.td[1][t.sbox[byteOf(w, 1)]] ^ t.td[2][t.sbox[byteOf(w, 2)]] ^
           t.td[3][t.sbox[byteOf(w, 3)]];
}

// Substitution and row shift into `out`; the row of each byte is kept and
// its column moves by the row's offset, to the left or back.
void substituteAndShift(const uint32_t *in, uint32_t *out, int columns, const uint8_t *box, bool inverse)
{
    const int *shift = shiftsFor(columns);
    for (int c = 0; c < columns; ++c) {
        uint8_t b[4];
        for (int r = 0; r < 4; ++r) {
            // Adding columns before the modulo keeps the index from going negative: column 0 with
            // shift 3 of 4 reads column 1.
            const int from = inverse ? (c - shift[r] + columns) % columns : (c + shift[r]) % columns;
            b[r] = box[byteOf(in[from], r)];
        }
        out[c] = word(b[0], b[1], b[2], b[3]);
    }
}

// The byte-wise rounds: the inverse cipher is the equivalent one, so both
// directions run the same steps with the inverse S-box, row shift and
// column mixing.
void generalRounds(const uint32_t *rk, int rounds, int columns, const uint8_t *in, uint8_t *out, bool inverse)
{
    const uint8_t *box = inverse ? kTables.inverse : kTables.sbox;
    uint32_t state[kMaxColumns];
    uint32_t next[kMaxColumns];
    // Round key 0 is added before the first round. The whole input is read here, which permits
    // in-place use.
    for (int c = 0; c < columns; ++c)
        state[c] = load(in + 4 * c) ^ rk[c];
    for (int r = 1; r <= rounds; ++r) {
        substituteAndShift(state, next, columns, box, inverse);
        for (int c = 0; c < columns; ++c) {
            // The last round has no column mixing in either direction.
            const uint32_t mixed = r == rounds ? next[c] : (inverse ? inverseMixColumn(next[c]) : mixColumn(next[c]));
            state[c] = mixed ^ rk[r * columns + c];
        }
    }
    for (int c = 0; c < columns; ++c)
        store(state[c], out + 4 * c);
}

} // namespace

int roundsFor(int keyColumns, int blockColumns)
{
    // A 16-byte key with 16-byte blocks gives 10 rounds; 32 bytes on either side gives 14, which
    // is kMaxRounds.
    return std::max(keyColumns, blockColumns) + 6;
}

void expandKey(const uint8_t *key, int keyColumns, int blockColumns, int rounds, uint32_t *schedule)
{
    // One round key for the initial addition plus one per round: 4 * 11 = 44 words for 10 rounds
    // on 4 columns.
    const int total = blockColumns * (rounds + 1);
    for (int i = 0; i < keyColumns && i < total; ++i)
        schedule[i] = load(key + 4 * i);
    for (int i = keyColumns; i < total; ++i) {
        uint32_t temp = schedule[i - 1];
        // The first word of each key-length group is rotated left by a byte, substituted, and gets
        // the round constant in its top byte. Eight-column keys substitute once more, halfway
        // through the group.
        if (i % keyColumns == 0)
            temp = subWord((temp << 8) | (temp >> 24), kTables.sbox) ^ (uint32_t(kTables.rcon[i / keyColumns - 1]) << 24);
        else if (keyColumns > 6 && i % keyColumns == 4)
            temp = subWord(temp, kTables.sbox);
        schedule[i] = schedule[i - keyColumns] ^ temp;
    }
}

void inverseSchedule(const uint32_t *encrypt, int blockColumns, int rounds, uint32_t *decrypt)
{
    for (int r = 0; r <= rounds; ++r)
        for (int c = 0; c < blockColumns; ++c) {
            const uint32_t w = encrypt[(rounds - r) * blockColumns + c];
            // Decryption mixes before it adds the round key, so the inner keys must be mixed too;
            // the first and last are added with no mixing beside them. With 10 rounds, decrypt
            // words 4 to 7 come from encrypt words 36 to 39.
            decrypt[r * blockColumns + c] = (r == 0 || r == rounds) ? w : inverseMixColumn(w);
        }
}

void encryptBlock4(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out)
{
    const auto &te = kTables.te;
    const uint8_t *s = kTables.sbox;
    uint32_t s0 = load(in) ^ rk[0], s1 = load(in + 4) ^ rk[1], s2 = load(in + 8) ^ rk[2], s3 = load(in + 12) ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // Each lookup substitutes and mixes one byte. Row r comes from column c + r, which is the
        // row shift. All four results are computed before the state is replaced, since each reads
        // all the old columns.
        const uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xff] ^ te[2][(s2 >> 8) & 0xff] ^ te[3][s3 & 0xff] ^ rk[0];
        const uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xff] ^ te[2][(s3 >> 8) & 0xff] ^ te[3][s0 & 0xff] ^ rk[1];
        const uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xff] ^ te[2][(s0 >> 8) & 0xff] ^ te[3][s1 & 0xff] ^ rk[2];
        const uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xff] ^ te[2][(s1 >> 8) & 0xff] ^ te[3][s2 & 0xff] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    // The final round uses the plain S-box, because the te tables would add the mixing it leaves
    // out.
    store(word(s[s0 >> 24], s[(s1 >> 16) & 0xff], s[(s2 >> 8) & 0xff], s[s3 & 0xff]) ^ rk[0], out);
    store(word(s[s1 >> 24], s[(s2 >> 16) & 0xff], s[(s3 >> 8) & 0xff], s[s0 & 0xff]) ^ rk[1], out + 4);
    store(word(s[s2 >> 24], s[(s3 >> 16) & 0xff], s[(s0 >> 8) & 0xff], s[s1 & 0xff]) ^ rk[2], out + 8);
    store(word(s[s3 >> 24], s[(s0 >> 16) & 0xff], s[(s1 >> 8) & 0xff], s[s2 & 0xff]) ^ rk[3], out + 12);
}

// Needs the schedule from inverseSchedule; the encryption schedule would give wrong output.
void decryptBlock4(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out)
{
    const auto &td = kTables.td;
    const uint8_t *v = kTables.inverse;
    uint32_t s0 = load(in) ^ rk[0], s1 = load(in + 4) ^ rk[1], s2 = load(in + 8) ^ rk[2], s3 = load(in + 12) ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // Rows come from column c - r here, so t0 draws on s0, s3, s2 and s1, the reverse of
        // encryption.
        const uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xff] ^ td[2][(s2 >> 8) & 0xff] ^ td[3][s1 & 0xff] ^ rk[0];
        const uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xff] ^ td[2][(s3 >> 8) & 0xff] ^ td[3][s2 & 0xff] ^ rk[1];
        const uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xff] ^ td[2][(s0 >> 8) & 0xff] ^ td[3][s3 & 0xff] ^ rk[2];
        const uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xff] ^ td[2][(s1 >> 8) & 0xff] ^ td[3][s0 & 0xff] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    store(word(v[s0 >> 24], v[(s3 >> 16) & 0xff], v[(s2 >> 8) & 0xff], v[s1 & 0xff]) ^ rk[0], out);
    store(word(v[s1 >> 24], v[(s0 >> 16) & 0xff], v[(s3 >> 8) & 0xff], v[s2 & 0xff]) ^ rk[1], out + 4);
    store(word(v[s2 >> 24], v[(s1 >> 16) & 0xff], v[(s0 >> 8) & 0xff], v[s3 & 0xff]) ^ rk[2], out + 8);
    store(word(v[s3 >> 24], v[(s2 >> 16) & 0xff], v[(s1 >> 8) & 0xff], v[s0 & 0xff]) ^ rk[3], out + 12);
}

void encryptBlockGeneral(const uint32_t *rk, int rounds, int columns, const uint8_t *in, uint8_t *out)
{
    generalRounds(rk, rounds, columns, in, out, false);
}

// Also takes the inverseSchedule output, and selects the inverse S-box, shift and mixing through
// the last argument.
void decryptBlockGeneral(const uint32_t *rk, int rounds, int columns, const uint8_t *in, uint8_t *out)
{
    generalRounds(rk, rounds, columns, in, out, true);
}

} // namespace vyr::rijndael
