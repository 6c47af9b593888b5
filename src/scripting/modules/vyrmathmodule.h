// The vyrmath module: the Vector and Matrix types, no functions.
#pragma once

#include "scripting/runtime/pyinclude.h"

PyMODINIT_FUNC PyInit_vyrmath();
