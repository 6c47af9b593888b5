// The two script files a configuration may name, and the runners that run
// them in a fresh script context. The paths are kept and saved with the
// configuration; nothing in the viewer calls the runners, so a package's
// scripts are never run by opening, configuring or shooting it.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

namespace Configurator {

class ScriptSettings : public QObject {
    Q_OBJECT
public:
    ScriptSettings() = default;

    QString selectionChangedScript() const { return m_selectionChanged; }
    void setSelectionChangedScript(const QString &path) { m_selectionChanged = path; }
    QString screenshotScript() const { return m_screenshot; }
    void setScreenshotScript(const QString &path) { m_screenshot = path; }

    // False without a path (nothing logged) or a file (logged as critical);
    // otherwise runScriptFile's answer.
    bool runSelectionChangedScript() const;
    bool runScreenshotScript() const;

private:
    QString m_selectionChanged;
    QString m_screenshot;
};

// Runs the file in a fresh script context with its output echoed; true
// when it ran and its exit code is 0, otherwise false with one critical
// log line naming the exit code and the path. A script host must be
// installed.
bool runScriptFile(const QString &path);

} // namespace Configurator
