/*
 * Runs the configuration's two named scripts. Both runners share one path check and then hand over
 * to runScriptFile, which judges success by the run and its exit code.
 */
#include "kscene/configurator/scriptsettings.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include "scripting/runtime/kscriptcontext.h"

namespace Configurator {

namespace {

bool runNamed(const QString &path, const char *notFound)
{
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path)) {
        qCritical().noquote() << QString::fromLatin1(notFound).arg(path);
        return false;
    }
    // The path is known to exist at this point, so a failure from here on is reported by
    // runScriptFile and not as a missing file.
    return runScriptFile(path);
}

} // namespace

bool ScriptSettings::runSelectionChangedScript() const
{
    return runNamed(m_selectionChanged, "Selection changed script not found at %1");
}

bool ScriptSettings::runScreenshotScript() const { return runNamed(m_screenshot, "Screenshot script not found at %1"); }

bool runScriptFile(const QString &path)
{
    // The context is local, so it ends with this call.
    KScriptContext context(false, QStringList());
    context.setEchoStdout(true);
    context.setEchoStderr(true);
    const bool ran = context.runFile(path);
    if (ran && context.exitCode() == 0)
        return true;
    qCritical() << "Script failed to run with exit code=" << context.exitCode() << path;
    return false;
}

} // namespace Configurator
