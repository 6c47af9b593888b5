// Built into the program only with a sanitizer, whose check at exit needs
// Mesa's driver still loaded.
#include <cstdlib>

#include "vyrrender/core/vyrgldriverhold.h"

namespace {

const bool gDriverHeld = std::getenv("DISPLAY") && vyr::holdMesaGlDriver();

} // namespace
