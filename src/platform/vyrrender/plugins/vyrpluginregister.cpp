// Registration shared by the illumination plug-ins: they need nothing of the
// library context beyond its being there; the work is in their install entry.
#include "vyrpluginexport.h"

bool vyr_plugin_register(vyrLibrary *library)
{
    return library != nullptr;
}
