// The exchange record of settings_get and settings_set: one setting at a
// time, selected by its flag number. A read writes only the fields its flag
// names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct vyrRT_settings {
    float color[3];
    float color2[3];
    float pair[2];
    float single;
    // Read per flag as int32, float or (first byte) bool; a pointer or a
    // double spans a word and the next.
    uint32_t value, value2, value3, value4, value5, value6, value7;
    uint8_t switches[9];
};

// Typed access to the words value (0) .. value7 (6).
namespace vyrRT_settings_words {

constexpr size_t kCount = 7;

inline unsigned char *at(vyrRT_settings &s, int word)
{
    return reinterpret_cast<unsigned char *>(&s) + offsetof(vyrRT_settings, value) + 4 * size_t(word);
}
inline const unsigned char *at(const vyrRT_settings &s, int word)
{
    return reinterpret_cast<const unsigned char *>(&s) + offsetof(vyrRT_settings, value) + 4 * size_t(word);
}

template <class T>
T get(const vyrRT_settings &s, int word)
{
    static_assert(std::is_trivially_copyable<T>::value, "plain values");
    T v;
    std::memcpy(&v, at(s, word), sizeof v);
    return v;
}

template <class T>
void put(vyrRT_settings &s, int word, const T &v)
{
    static_assert(std::is_trivially_copyable<T>::value, "plain values");
    std::memcpy(at(s, word), &v, sizeof v);
}

inline bool getBool(const vyrRT_settings &s, int word) { return *at(s, word) != 0; }

} // namespace vyrRT_settings_words
