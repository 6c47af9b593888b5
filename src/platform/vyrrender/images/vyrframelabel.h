// Frame names and labels. Patterns come from scene files, so they are never
// handed to printf: the one integer conversion is replaced by hand and every
// other '%' stays as it is.
#pragma once

#include <string>

// `pattern` with its first integer conversion (%d, %i or %u, with optional
// flags, width and precision, e.g. %04d) replaced by `number`; a pattern
// without one comes back unchanged.
std::string vyr_frame_pattern_format(const std::string &pattern, long long number);

struct vyrFrame_label_kind {
    bool animation = false;
    bool vr = false;
    // A render job: the frame number is left as the placeholder "%u".
    bool job = false;
};

// The label of a frame for messages: the file's base name and, for an
// animation, " (Animation frame 5 / 10)".
std::string vyr_frame_label(const std::string &path, const vyrFrame_label_kind &kind, int frame, int last_frame);
