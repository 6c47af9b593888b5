// The rounds and key schedules of the Rijndael cipher on big-endian column
// words: the table-driven AES round for four columns and the general round
// for four, six or eight.
#pragma once

#include <cstdint>

namespace vyr::rijndael {

constexpr int kMaxRounds = 14;
constexpr int kMaxColumns = 8;
// Round keys of every round, Nb words each.
constexpr int kMaxScheduleWords = kMaxColumns * (kMaxRounds + 1);

// The larger of the key and block lengths in words, plus six.
int roundsFor(int keyColumns, int blockColumns);

// The encryption schedule from keyColumns words of key bytes.
void expandKey(const uint8_t *key, int keyColumns, int blockColumns, int rounds, uint32_t *schedule);
// The equivalent inverse cipher's schedule: rounds reversed, the inner
// ones through the inverse column mixing.
void inverseSchedule(const uint32_t *encrypt, int blockColumns, int rounds, uint32_t *decrypt);

void encryptBlock4(const uint32_t *schedule, int rounds, const uint8_t *in, uint8_t *out);
void decryptBlock4(const uint32_t *schedule, int rounds, const uint8_t *in, uint8_t *out);
void encryptBlockGeneral(const uint32_t *schedule, int rounds, int blockColumns, const uint8_t *in, uint8_t *out);
void decryptBlockGeneral(const uint32_t *schedule, int rounds, int blockColumns, const uint8_t *in, uint8_t *out);

} // namespace vyr::rijndael
