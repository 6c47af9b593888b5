// The vyr module: the application's scripting functions, its constants and
// the types RenderOptions, SceneNode and Env.
#pragma once

#include "scripting/runtime/pyinclude.h"

#include <vector>

// One family of vyr functions: its run of method-table entries, in table
// order.
using VyrFunctionFamily = std::vector<PyMethodDef>;

PyMODINIT_FUNC PyInit_vyr();
