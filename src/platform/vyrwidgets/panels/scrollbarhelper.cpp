/*
 * Reports no overlap whatever view is passed; the argument is unused.
 */
#include "vyrwidgets/panels/scrollbarhelper.h"

int ScrollbarHelper::overlapScrollbarBugPixels(const QWidget *)
{
    return 0;
}
