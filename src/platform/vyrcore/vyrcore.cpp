/*
 * Forwards the end-of-application release to the icon cache.
 */
#include "vyrcore/vyrcore.h"

#include "vyrcore/kglobaliconcache.h"

namespace vyr::vyrcore {

void clearResources() { KGlobalIconCache::clear(); }

} // namespace vyr::vyrcore
