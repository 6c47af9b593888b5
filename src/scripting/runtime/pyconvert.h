// Conversions between Python objects and Qt values for the scripting modules
// and types, and the one way they raise their errors.
//
// A Python-to-Qt conversion takes the object (null when an optional argument
// was not given) and an optional success flag. On failure it raises Python's
// base Exception with a fixed message (or lets Python's own error stand),
// clears the flag and returns a value the caller discards before it returns
// null to Python. Every function here runs with the calling script's thread
// state current.
#pragma once

#include "rtapi/values/vyrids.h"
#include "scripting/runtime/pyinclude.h"
#include "vyrrender/math/vyrmath.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QColor>

// Raises Python's base Exception with the text.
void setPythonError(const QString &text);

QString pythonToString(PyObject *object, bool *ok = nullptr);
// The text of a str; false with Python's error when it has no UTF-8 form.
bool strToString(PyObject *str, QString &text);
// A str is one element, never split into characters.
QStringList pythonToStringList(PyObject *object, bool *ok = nullptr);
// An int, or a list or tuple of ints, each from 0 to 4294967295.
QList<quint32> pythonToUIntList(PyObject *object, bool *ok = nullptr);
QList<vyr::ObjectId> pythonToIdList(PyObject *object, bool *ok = nullptr);
// str, float, bool, int (32-bit), None (false) and lists of these.
QVariant pythonToVariant(PyObject *object, bool *ok = nullptr);
QVariantMap pythonToVariantMap(PyObject *object, bool *ok = nullptr);
// A list or tuple of three ints or floats.
vyrVector pythonToVector(PyObject *object, bool *ok = nullptr);
// As a vector; each component truncated toward zero and kept in 0 to 255.
QColor pythonToColor(PyObject *object, bool *ok = nullptr);

// New references; null with a Python error when Python cannot make them.
PyObject *stringToPython(const QString &text);
PyObject *vectorToPython(double x, double y, double z);
// Values of a type without a conversion are logged and stand as None.
PyObject *variantToPython(const QVariant &value);
PyObject *variantMapToPython(const QVariantMap &map);
PyObject *variantListToPython(const QVariantList &list);
PyObject *stringListToPython(const QStringList &list);
PyObject *idListToPython(const QList<quint32> &ids);
PyObject *idNameMapToPython(const QMap<quint32, QString> &map);

// The text as a wide string from PyMem_RawMalloc (also usable before the
// runtime starts), released with PyMem_RawFree; null when the text holds a
// lone surrogate, which has no UTF-8 form.
wchar_t *toWideString(const QString &text);

// "<", "<=", "==", "!=", ">", ">=" for Python's comparison codes 0 to 5;
// empty for any other.
QString compareOpName(int op);
