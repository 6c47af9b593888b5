#include "kscene/imagestyle/iimagestylemanager.h"

#include <QtCore/QMetaType>

namespace vyr {

void registerImageStyleIdType()
{
    static const int id = qRegisterMetaType<ImageStyleId>("vyr::ImageStyleId");
    (void)id;
}

namespace {
// Registered at start-up so the id can travel in queued signals at once.
const struct Registrar {
    Registrar() { registerImageStyleIdType(); }
} g_registrar;
} // namespace

} // namespace vyr
