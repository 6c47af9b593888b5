/*
 * Provides the Python module _console, whose out and err functions are two instances of one
 * template with the stream fixed at compile time. Each parses a text and an optional identity and
 * passes them to consoleWrite, which converts both to QString and hands them to the shared
 * ScriptOutputRouter.
 */
#include "scripting/modules/consolemodule.h"

#include "scripting/runtime/pyconvert.h"

#include <QtCore/QDebug>

namespace {

template <ScriptOutputRouter::Stream S>
PyObject *consoleFunction(PyObject *, PyObject *args)
{
    PyObject *text = nullptr;
    PyObject *ident = nullptr;
    // "U": a str or the parser's own TypeError.
    if (!PyArg_ParseTuple(args, "U|U", &text, &ident))
        return nullptr;
    if (!consoleWrite(text, ident, S))
        return nullptr;
    Py_RETURN_NONE;
}

PyMethodDef consoleMethods[] = {
    {"out", consoleFunction<ScriptOutputRouter::Out>, METH_VARARGS, "Emulated stdout."},
    {"err", consoleFunction<ScriptOutputRouter::Err>, METH_VARARGS, "Emulated stderr."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef consoleModule = {
    PyModuleDef_HEAD_INIT,
    "_console",
    "The module emulates standard output/error and channels it from Python into Solvane internals.",
    -1,
    consoleMethods,
    nullptr, nullptr, nullptr, nullptr,
};

} // namespace

bool consoleWrite(PyObject *text, PyObject *ident, ScriptOutputRouter::Stream stream)
{
    QString value;
    if (!strToString(text, value))
        return false;
    // Returns before the identity is converted, so an unconvertible identity goes unreported when
    // the text is empty.
    if (value.isEmpty())
        return true;
    QString key;
    if (ident && !strToString(ident, key))
        return false;
    ScriptOutputRouter::instance().write(value, key, stream);
    return true;
}

PyMODINIT_FUNC PyInit__console()
{
    return PyModule_Create(&consoleModule);
}
