/*
 * Turns the outcome of a host call, a folder check or an argument parse into a Python result or a
 * raised Python error. Failure comes back as null or false, and a binding passes it on by
 * returning null itself. The order in a binding is to parse first, then run the host call with
 * message boxes recorded, then let raiseHostMessages decide between the result and an error.
 */
#include "scripting/modules/vyrhelpers.h"

#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/types/pyrenderoptions.h"
#include "scripting/types/pytypesupport.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

PyObject *raiseHostMessages(PyObject *result)
{
    // Only warning and critical boxes count, so a recorded information box does not turn a
    // successful call into an exception.
    const QStringList messages = KMessageBox::getMessages(KMessageBox::WarningType | KMessageBox::CriticalType);
    if (messages.isEmpty())
        return result;
    // The X form is needed because the host call may itself have returned null.
    Py_XDECREF(result);
    setPythonError(messages.join(QLatin1Char('\n')));
    return nullptr;
}

bool ensureWritableFolder(const QString &path)
{
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path)) {
        setPythonError(QStringLiteral("Could not create folder: \"%1\"!").arg(path));
        return false;
    }
    // Any write permission bit, as the viewer's own file test reads it.
    const QFileDevice::Permissions writable =
        QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!(QFileInfo(path).permissions() & writable)) {
        setPythonError(QStringLiteral("Folder is not writable: \"%1\"!").arg(path));
        return false;
    }
    return true;
}

bool renderOptionsToMap(PyObject *object, QVariantMap &map)
{
    if (!isRenderOptions(object)) {
        setPythonError(QStringLiteral("Options must be of type vyr.RenderOptions!"));
        return false;
    }
    PyRef options(renderOptionsGetDict(object));
    if (!options)
        return false;
    bool ok = false;
    map = pythonToVariantMap(options.get(), &ok);
    return ok;
}

bool parseFilterArgument(PyObject *args, PyObject *kwargs, QString &filter)
{
    static const char *kw[] = {"filter", nullptr};
    const char *text = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", scripting::keywords(kw), &text))
        return false;
    // An omitted argument leaves text null, which fromUtf8 turns into an empty string.
    filter = QString::fromUtf8(text);
    return true;
}
