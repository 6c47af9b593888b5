/*
 * Gives hand-written Python types their argument parsing, repr text and set-up. A type starts as
 * the struct from staticType, gets its slots from the caller and then goes through addType, which
 * readies it before the module holds it. The parse helpers leave Python's error set on failure,
 * while addType clears it.
 */
#include "scripting/types/pytypesupport.h"

#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"

namespace scripting {

bool parseSwitch(PyObject *args, PyObject *kwargs, const char *keyword, bool &value)
{
    const char *kw[] = {keyword, nullptr};
    unsigned char b = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|b", keywords(kw), &b))
        return false;
    value = b != 0;
    return true;
}

bool parseFloat(PyObject *args, PyObject *kwargs, const char *keyword, float &value)
{
    const char *kw[] = {keyword, nullptr};
    // Set before parsing, because the parser leaves the target of an omitted optional argument
    // untouched.
    value = -1.0f;
    return PyArg_ParseTupleAndKeywords(args, kwargs, "|f", keywords(kw), &value);
}

QString addressText(const void *object)
{
    return QString::number(reinterpret_cast<quintptr>(object), 16);
}

PyObject *typedRepr(const char *typeName, PyObject *self, const QString &rest)
{
    // The three-argument arg fills its places in one pass, so a "%1" inside rest stays as it is.
    return stringToPython(QStringLiteral("<%1 object at 0x%2%3")
                              .arg(QString::fromLatin1(typeName), addressText(self), rest));
}

QString reprText(PyObject *object, bool *ok)
{
    PyRef repr(PyObject_Repr(object));
    if (!repr) {
        *ok = false;
        return QString();
    }
    return pythonToString(repr.get(), ok);
}

PyTypeObject staticType(const char *name, Py_ssize_t basicSize, const char *doc)
{
    PyTypeObject type{};
    // As PyVarObject_HEAD_INIT(nullptr, 0): one reference, no type yet.
    type.ob_base.ob_base.ob_refcnt = 1;
    type.tp_name = name;
    type.tp_basicsize = basicSize;
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = doc;
    return type;
}

bool addType(PyObject *module, const char *name, PyTypeObject *type)
{
    if (PyType_Ready(type) < 0) {
        PyErr_Clear();
        return false;
    }
    // PyModule_AddObject takes over a reference only when it succeeds; on failure the one added
    // here must be dropped again.
    Py_INCREF(type);
    if (PyModule_AddObject(module, name, reinterpret_cast<PyObject *>(type)) < 0) {
        Py_DECREF(type);
        PyErr_Clear();
        return false;
    }
    return true;
}

} // namespace scripting
