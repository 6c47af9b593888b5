// The script render options (the keys of a vyr.RenderOptions dictionary)
// over the engine's options record: which field each key reads and writes.
// "region" and "send_to_network" have no one field; the caller handles
// them (the region through vyrRT_option_region_*).
#pragma once

#include <cstdint>
#include <vector>

struct vyrRT_render_options;

enum class vyrRT_option_kind { flag, integer, real };

struct vyrRT_option_key {
    const char *key;
    vyrRT_option_kind kind;
};

// Every key with a field, in the order of the dictionary format's table.
const std::vector<vyrRT_option_key> &vyrRT_option_keys();

// The key's value as a number (flags 0 or 1); false for a key without a field.
bool vyrRT_option_read(const vyrRT_render_options &options, const char *key, double &value);
// Writes the key's field: flags take any non-zero as true, integers are
// truncated and clamped to 32 bits, a value that is not finite is
// refused; false for a key without a field.
bool vyrRT_option_write(vyrRT_render_options &options, const char *key, double value);

// The region as four ints (start x, start y, end x, end y); false when the
// record renders the whole image.
bool vyrRT_option_region_get(const vyrRT_render_options &options, int32_t region[4]);
// Null: the whole image. A region whose end is not beyond its start, or
// with a negative value, is refused (false) and leaves the record alone.
bool vyrRT_option_region_set(vyrRT_render_options &options, const int32_t *region);
