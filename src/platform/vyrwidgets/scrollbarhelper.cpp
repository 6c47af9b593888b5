/*
 * Answers zero for any widget, without looking at it.
 */
#include "vyrwidgets/scrollbarhelper.h"

int ScrollbarHelper::overlapScrollbarBugPixels(const QWidget *)
{
    return 0;
}
