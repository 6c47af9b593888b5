// What the script types share: their method casts, keyword lists, number
// test and the common form of their repr.
#pragma once

#include "scripting/runtime/pyinclude.h"

#include <QtCore/QString>

namespace scripting {

// A method with keywords (or any other C signature) in a method table.
template <class F>
PyCFunction method(F f)
{
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Python 3.11's parser takes its keyword list as char **.
template <std::size_t N>
char **keywords(const char *(&names)[N])
{
    return const_cast<char **>(names);
}

// An int (a bool counts) or a float, or an instance of a subclass of either.
inline bool isNumber(PyObject *o) { return o && (PyLong_Check(o) || PyFloat_Check(o)); }

// One optional argument by keyword: a switch ("b", an int from 0 to 255,
// false when omitted) or a single-precision float ("f", -1 when omitted).
// False with the parser's error.
bool parseSwitch(PyObject *args, PyObject *kwargs, const char *keyword, bool &value);
bool parseFloat(PyObject *args, PyObject *kwargs, const char *keyword, float &value);

// The address of an object in lower-case hexadecimal without leading zeros.
QString addressText(const void *object);

// "<" name " object at 0x" address then the rest, as a new str.
PyObject *typedRepr(const char *typeName, PyObject *self, const QString &rest);

// Python's repr of the object as text; empty with Python's error set when
// it fails.
QString reprText(PyObject *object, bool *ok);

// A static type with its header, name, instance size, doc string and the
// default flags plus base type (scripts may subclass it); the caller adds
// the slots.
PyTypeObject staticType(const char *name, Py_ssize_t basicSize, const char *doc);

// Readies the type and adds it to the module under the name (holding one
// reference); false, with no error left, when either fails.
bool addType(PyObject *module, const char *name, PyTypeObject *type);

} // namespace scripting
