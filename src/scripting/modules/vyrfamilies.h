// The function families of the vyr module, each its run of method-table
// entries in table order. The module puts them together in this order:
// files, rendering, cameras, materials and lighting, the scene tree and
// undo, input, the rest of the scene functions, and exportFile last.
#pragma once

#include "scripting/modules/vyrmodule.h"

VyrFunctionFamily fileFunctions();
VyrFunctionFamily renderFunctions();
VyrFunctionFamily cameraFunctions();
VyrFunctionFamily materialFunctions();
VyrFunctionFamily treeFunctions();
VyrFunctionFamily inputFunctions();
VyrFunctionFamily sceneFunctions();
VyrFunctionFamily exportFunctions();
