/*
 * Holds one process-wide pointer to the application's host, which is not owned here, so whoever
 * installed it must install null before destroying it.
 */
#include "scripting/runtime/kscripthost.h"

#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pythonruntime.h"

namespace {
KScriptHost *g_host = nullptr;
} // namespace

KScriptHost *scriptHost() { return g_host; }

KScriptHost *requireScriptHost()
{
    if (!g_host)
        setPythonError(QStringLiteral("No script host installed!"));
    return g_host;
}

void setScriptHost(KScriptHost *host, const QString &customPythonPath, bool useLocalPython)
{
    g_host = host;
    scripting::setRuntimeOptions(customPythonPath, useLocalPython);
}
