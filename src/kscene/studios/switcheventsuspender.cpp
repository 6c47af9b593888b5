/*
 * Sets the disabled and suspended bits on the engine item of each listed node at construction and
 * clears the same bits in the destructor. The node list is taken once, so both passes visit the
 * same nodes.
 */
#include "kscene/studios/switcheventsuspender.h"

#include <cstdint>

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/studios/studiomanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/scene/vyrscene.h"

namespace studios {

SwitchEventSuspender::SwitchEventSuspender(StudioManager *manager)
    : m_manager(manager), m_nodes(manager->studioSwitchEventNodes(false))
{
    setBits(true);
}

SwitchEventSuspender::~SwitchEventSuspender() { setBits(false); }

void SwitchEventSuspender::setBits(bool on)
{
    if (m_nodes.empty())
        return;
    // The render thread reads these flags while it plays the animations.
    vyrRT_api *api = m_manager->renderApi();
    if (api)
        api->lock();
    for (KAnimationNode *node : m_nodes)
        if (vyrGroup_item *item = node->groupItem()) {
            // The mask is 0x9 and other bits stay: 0x6 becomes 0xF, then 0x6 again.
            const uint32_t bits = kSwitchEventDisabled | kSwitchEventSuspended;
            item->flags = on ? (item->flags | bits) : (item->flags & ~bits);
        }
    if (api)
        api->unlock();
}

} // namespace studios
