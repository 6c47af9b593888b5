// What the vyr function families share. Each runs on the script's thread
// and raises its errors with setPythonError.
#pragma once

#include "scripting/runtime/pyinclude.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

// For the result of a host call made inside a KScopedMessageBoxMode of mode
// 1: the result itself when no warning or error box was recorded; otherwise
// the recorded texts, joined by line breaks, are raised, the result is
// released and null is returned.
PyObject *raiseHostMessages(PyObject *result);

// Creates the folder (with its parents) when missing; false with
// "Could not create folder" or "Folder is not writable" raised.
bool ensureWritableFolder(const QString &path);

// The option dictionary of a vyr.RenderOptions (exactly that type) as a
// map; false with the error raised.
bool renderOptionsToMap(PyObject *object, QVariantMap &map);

// The optional "filter" text argument (empty when omitted); false with the
// parser's error.
bool parseFilterArgument(PyObject *args, PyObject *kwargs, QString &filter);
