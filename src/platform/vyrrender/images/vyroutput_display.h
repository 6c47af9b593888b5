// The display a render shows its image on. This library has no window: its
// display driver ("qtgui") is an in-memory sink that keeps the last image
// it was given for the program to take, and never keeps a render waiting
// for the user to close it.
#pragma once

#include <cstdint>

#include "vyrrender/images/vyrimageio.h"

struct vyrDisplay_frame {
    vyrImage_data image;
    // Counts the images shown since the program started.
    uint64_t serial = 0;
    // "style_id" of the driver, 0 when none was given.
    int32_t style_id = 0;
    // The frame of an animation, and its last one.
    bool animation_mode = false;
    bool animation_end = false;
};

// The image the display last showed; false when none since the last clear.
bool vyr_display_frame_get(vyrDisplay_frame &out);
void vyr_display_frame_set(vyrDisplay_frame frame);
void vyr_display_clear();
// True once the display has reported input: at once, with nobody to wait for.
bool vyr_output_check_input();
