// The two script files a configuration may name. The paths are kept and
// saved with the configuration; the viewer never runs them.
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

private:
    QString m_selectionChanged;
    QString m_screenshot;
};

} // namespace Configurator
