// Render events of render settings and the environment.
#include "rtapi/vyrrt_event_handlers.h"

namespace vyrRT_event_handlers {

Group settings_handlers()
{
    return {nullptr, 0};
}

} // namespace vyrRT_event_handlers
