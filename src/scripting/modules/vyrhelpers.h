// What the vyr function families share. Each runs on the script's thread
// and raises its errors with setPythonError.
#pragma once

#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyinclude.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

// For the result of a host call made inside a KScopedMessageBoxMode of mode
// 1: the result itself when no warning or error box was recorded; otherwise
// the recorded texts, joined by line breaks, are raised, the result is
// released and null is returned.
PyObject *raiseHostMessages(PyObject *result);

// Runs the host call (which gives a new reference or null) with message
// boxes recorded, then passes its result through raiseHostMessages.
template <class Call>
PyObject *recordedHostCall(Call &&call)
{
    KScopedMessageBoxMode mode(1);
    return raiseHostMessages(call());
}

// The result of a host call that answers only whether it worked: None when
// it did; otherwise the recorded messages, or the fallback text when the
// host recorded none, raised. A failure is never reported as success.
template <class Call>
PyObject *recordedHostStep(Call &&call, const char *fallback)
{
    KScopedMessageBoxMode mode(1);
    const bool done = call();
    PyObject *result = raiseHostMessages((Py_INCREF(Py_None), Py_None));
    if (result && !done) {
        Py_DECREF(result);
        setPythonError(QString::fromUtf8(fallback));
        return nullptr;
    }
    return result;
}

// Creates the folder (with its parents) when missing; false with
// "Could not create folder" or "Folder is not writable" raised.
bool ensureWritableFolder(const QString &path);

// The option dictionary of a vyr.RenderOptions (exactly that type) as a
// map; false with the error raised.
bool renderOptionsToMap(PyObject *object, QVariantMap &map);

// The optional "filter" text argument (empty when omitted); false with the
// parser's error.
bool parseFilterArgument(PyObject *args, PyObject *kwargs, QString &filter);

// A frame file name pattern as the render functions take it: exactly one
// integer conversion (%d, %i or %u, flags and width allowed) beside any
// number of "%%"; the pattern never becomes a format.
enum class FramePatternCheck { Valid, NoNumber, OtherConversion };
FramePatternCheck checkFramePattern(const QString &pattern);

// The unit name of a scale in scene units per metre: "m", "cm", "mm", "in"
// or "ft" within 0.0001, else "unknown".
QString unitNameForScale(float scale);
