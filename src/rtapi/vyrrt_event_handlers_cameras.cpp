// Render events of cameras.
#include "rtapi/vyrrt_event_handlers.h"

namespace vyrRT_event_handlers {

Group camera_handlers()
{
    return {nullptr, 0};
}

} // namespace vyrRT_event_handlers
