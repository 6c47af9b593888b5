/*
 * Registers the studio pictures on the first call; later calls do nothing.
 */
#include "kscene/studios/ui/studiosuiresources.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE must not be used inside a namespace.
static void registerStudiosUiResources() { Q_INIT_RESOURCE(studiosui); }

namespace studios {

void initStudiosUiResources()
{
    static const bool once = (registerStudiosUiResources(), true);
    (void)once;
}

} // namespace studios
