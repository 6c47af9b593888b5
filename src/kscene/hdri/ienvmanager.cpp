/*
 * Makes EnvironmentId known to Qt by name, so queued signals can carry it.
 */
#include "kscene/hdri/ienvmanager.h"

namespace vyr {

void registerEnvironmentIdType()
{
    static const int id = qRegisterMetaType<EnvironmentId>("vyr::EnvironmentId");
    (void)id;
}

} // namespace vyr
