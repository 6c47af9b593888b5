// File → Run Script…: runs a Python file the user chose, in a fresh script
// context, with the viewer's script host; the script's output and errors
// go to the "Script Output" dock. A script runs with the user's rights and
// blocks the window until it ends (its dialogs run their own loops); the
// action is off while one runs. Scripts named by a package are never run.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

class QAction;
class QDockWidget;
class QMenu;
class QPlainTextEdit;
class QTimer;
class KScriptContext;

namespace viewer {

class MainWindow;
class ViewerScriptHost;

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    // Installs the host for every script context of the process; adds
    // "Run Script..." to the file menu before `before` and the dock's
    // entry to the window menu.
    ScriptRunner(MainWindow *window, QMenu *fileMenu, QAction *before, QMenu *windowMenu);
    ~ScriptRunner() override;

    QAction *runAction() const { return m_runAction; }
    QDockWidget *outputDock() const { return m_dock; }
    QPlainTextEdit *outputView() const { return m_output; }
    ViewerScriptHost *host() const { return m_host.get(); }
    bool isRunning() const { return m_running; }

public slots:
    // Asks for the file and runs it.
    void chooseAndRun();
    // Runs the file; false when it failed or raised.
    bool runFile(const QString &path);

private:
    void takeOutput(KScriptContext &context);

    QPointer<MainWindow> m_window;
    std::unique_ptr<ViewerScriptHost> m_host;
    QAction *m_runAction = nullptr;
    QDockWidget *m_dock = nullptr;
    QPlainTextEdit *m_output = nullptr;
    bool m_running = false;
    // The output already shown of the running script.
    int m_shownOut = 0;
    int m_shownErr = 0;
};

} // namespace viewer
