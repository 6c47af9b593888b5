// Render events of materials and textures.
#include "rtapi/vyrrt_event_handlers.h"

namespace vyrRT_event_handlers {

Group material_handlers()
{
    return {nullptr, 0};
}

} // namespace vyrRT_event_handlers
