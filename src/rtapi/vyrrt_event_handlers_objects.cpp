// Render events of objects, groups and animation.
#include "rtapi/vyrrt_event_handlers.h"

namespace vyrRT_event_handlers {

Group object_handlers()
{
    return {nullptr, 0};
}

} // namespace vyrRT_event_handlers
