/*
 * Builds the vyr Python module from function families, integer constants and three types. On
 * import, PyInit_vyr first joins the families into one method table and hooks it into the module
 * definition, then creates the module, and adds constants and types last. The table and the
 * definition are static, because the interpreter keeps pointing into them after the import.
 */
#include "scripting/modules/vyrmodule.h"

#include "scripting/modules/vyrfamilies.h"
#include "scripting/types/pyenv.h"
#include "scripting/types/pyrenderoptions.h"
#include "scripting/types/pyscenenode.h"

#include <QtCore/QDebug>

namespace {

struct Constant {
    const char *name;
    // A long, as PyModule_AddIntConstant takes it.
    long value;
};

// Values are unique only within a group: EXPORT_OBJ and EXPORT_SINGLE_COLOR are both 0. Scripts
// use the names, but the number is all a function receives.
constexpr Constant kConstants[] = {
    // Dialog control types.
    {"DIALOG_TEXT", 0}, {"DIALOG_INTEGER", 1}, {"DIALOG_DOUBLE", 2}, {"DIALOG_ITEM", 3},
    {"DIALOG_CHECK", 4}, {"DIALOG_FILE", 5}, {"DIALOG_FOLDER", 6}, {"DIALOG_LABEL", 7},
    // Standard views.
    {"VIEW_FRONT", 1}, {"VIEW_BACK", 2}, {"VIEW_LEFT", 3}, {"VIEW_RIGHT", 4},
    {"VIEW_TOP", 5}, {"VIEW_BOTTOM", 6}, {"VIEW_ISOMETRIC", 7},
    // XR types and centres (no centre is 3).
    {"XR_TYPE_TURNTABLE", 1}, {"XR_TYPE_SPHERICAL", 2}, {"XR_TYPE_HEMISPHERICAL", 3}, {"XR_TYPE_TUMBLE", 4},
    {"XR_TYPE_CUSTOM", 5},
    {"XR_CENTER_ENVIRONMENT", 1}, {"XR_CENTER_OBJECT", 2}, {"XR_CENTER_CAMERA", 4}, {"XR_CENTER_CAMERA_PIVOT", 5},
    // Scene units.
    {"UNIT_MM", 0}, {"UNIT_CM", 1}, {"UNIT_IN", 2}, {"UNIT_FT", 3}, {"UNIT_M", 4},
    // Render modes of vyr.RenderOptions.
    {"RENDER_MODE_ADVANCED", 0}, {"RENDER_MODE_TIME", 1}, {"RENDER_MODE_SAMPLES", 2},
    // Export formats, texture modes and subdivision.
    {"EXPORT_OBJ", 0}, {"EXPORT_FBX", 1}, {"EXPORT_GLTF", 2}, {"EXPORT_ZPR", 3}, {"EXPORT_STL", 4},
    {"EXPORT_SINGLE_COLOR", 0}, {"EXPORT_VERTEX_COLOR", 1}, {"EXPORT_TEXTURE_MAPS_ONLY", 2},
    {"EXPORT_TEXS_PROCS_LABELS", 3},
    {"EXPORT_SUB_DIV_EDGE_LENGTH", 1}, {"EXPORT_SUB_DIV_POLYCOUNT", 0}, {"EXPORT_SUB_DIV_NORMAL", 1},
    {"EXPORT_SUB_DIV_ADAPTIVE", 2},
};

// The function families in the order of the method table.
std::vector<VyrFunctionFamily> functionFamilies()
{
    return {fileFunctions(),  renderFunctions(), cameraFunctions(), materialFunctions(),
            treeFunctions(),  inputFunctions(),  sceneFunctions(),  exportFunctions()};
}

PyMethodDef *methodTable()
{
    // Built once, on the first call, and not changed afterwards; growing the vector later could
    // move its entries and leave the interpreter with dangling pointers.
    static std::vector<PyMethodDef> table = [] {
        std::vector<PyMethodDef> t;
        for (const VyrFunctionFamily &family : functionFamilies())
            t.insert(t.end(), family.begin(), family.end());
        // The null entry ends the table; without it the interpreter would read past the last
        // function.
        t.push_back({nullptr, nullptr, 0, nullptr});
        return t;
    }();
    return table.data();
}

PyModuleDef vyrModule = {
    PyModuleDef_HEAD_INIT,
    "vyr",
    "The module contains various classes and functions to use for manipulating the scene and rendering "
    "images/animations/XRs.",
    -1,
    nullptr,
    nullptr, nullptr, nullptr, nullptr,
};

} // namespace

PyMODINIT_FUNC PyInit_vyr()
{
    // Has to happen before PyModule_Create, which reads the methods from the definition.
    vyrModule.m_methods = methodTable();
    PyObject *module = PyModule_Create(&vyrModule);
    if (!module) {
        qCritical() << "Could not initialize vyr module!";
        return nullptr;
    }
    for (const Constant &c : kConstants)
        if (PyModule_AddIntConstant(module, c.name, c.value) < 0) {
            // Drops the half-filled module; the null return then lets the import fail with the
            // error already set.
            Py_DECREF(module);
            return nullptr;
        }
    // A type that cannot be readied is left out, and the module goes on.
    registerRenderOptionsType(module);
    registerSceneNodeType(module);
    registerEnvType(module);
    return module;
}
