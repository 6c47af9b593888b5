// Float buffers for pixels that are written whole as soon as they grow. A
// bare resize leaves the new floats unset: a map of several megabytes is not
// zeroed first, and its pages are first touched by the (parallel) writers
// instead of one thread's fill, or were kept from the last document.
#pragma once

#include "vyrrender/pt/system/ptpages.h"

using vyrFloat_buffer = vyr::pt::PageVector<float>;
