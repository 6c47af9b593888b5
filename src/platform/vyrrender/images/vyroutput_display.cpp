/*
 * Keeps one frame for the whole program behind a mutex, so that a reader copies out a complete
 * frame while another thread may be replacing it.
 */
#include "vyrrender/images/vyroutput_display.h"

#include <mutex>
#include <utility>

namespace {

struct Display {
    std::mutex mutex;
    vyrDisplay_frame frame;
    bool shown = false;
    uint64_t serial = 0;
};

Display &display()
{
    static Display d;
    return d;
}

} // namespace

bool vyr_display_frame_get(vyrDisplay_frame &out)
{
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.shown)
        return false;
    out = d.frame;
    return true;
}

void vyr_display_frame_set(vyrDisplay_frame frame)
{
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    frame.serial = ++d.serial;
    d.frame = std::move(frame);
    d.shown = true;
}

void vyr_display_clear()
{
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.frame = vyrDisplay_frame();
    // The serial is not reset, so a frame set after a clear still gets a new number.
    d.shown = false;
}

bool vyr_output_check_input()
{
    return true;
}
