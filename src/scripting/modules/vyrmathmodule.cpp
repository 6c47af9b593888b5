#include "scripting/modules/vyrmathmodule.h"

#include "scripting/types/pymatrix.h"
#include "scripting/types/pyvector.h"

namespace {

PyModuleDef vyrmathModule = {
    PyModuleDef_HEAD_INIT,
    "vyrmath",
    "The module contains a vector and matrix class for mathematical operations.",
    -1,
    nullptr,
    nullptr, nullptr, nullptr, nullptr,
};

} // namespace

PyMODINIT_FUNC PyInit_vyrmath()
{
    PyObject *module = PyModule_Create(&vyrmathModule);
    if (!module)
        return nullptr;
    // A type that cannot be readied is left out of the module.
    registerVectorType(module);
    registerMatrixType(module);
    return module;
}
