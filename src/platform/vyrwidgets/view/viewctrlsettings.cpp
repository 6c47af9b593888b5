/*
 * Hands out one shared settings record, built on the first call.
 */
#include "vyrwidgets/view/viewctrlsettings.h"

namespace ViewCtrl {

Settings *Settings::instance()
{
    static Settings settings;
    return &settings;
}

} // namespace ViewCtrl
