/*
 * Lets the user pick a Python file and runs it in a script context of its own, copying what it
 * prints into a dock. The constructor registers the host for scripts and builds the menu entry and
 * the dock; chooseAndRun() passes a path to runFile(), which does the run. Meanwhile a timer calls
 * takeOutput(), which uses two counters to append just the new text. m_running keeps a second run
 * from starting inside the first, since a script's dialogs keep the event loop going.
 */
#include "viewer/scripting/scriptrunner.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QAction>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>

#include "scripting/runtime/kscriptcontext.h"
#include "scripting/runtime/kscripthost.h"
#include "viewer/scripting/viewerscripthost.h"
#include "viewer/windows/mainwindow.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/dialogs/kfiledialog.h"

namespace viewer {

namespace {

constexpr int kOutputPollMs = 200;
constexpr int kMostOutputBlocks = 10000;
const char *const kFolderKey = "lastScriptFolder";

} // namespace

ScriptRunner::ScriptRunner(MainWindow *window, QMenu *fileMenu, QAction *before, QMenu *windowMenu)
    : QObject(window), m_window(window), m_host(std::make_unique<ViewerScriptHost>(window))
{
    setScriptHost(m_host.get());

    m_runAction = new QAction(tr("Run Script..."), this);
    m_runAction->setObjectName(QStringLiteral("runScriptAction"));
    connect(m_runAction, &QAction::triggered, this, &ScriptRunner::chooseAndRun);
    if (fileMenu)
        fileMenu->insertAction(before, m_runAction);

    m_dock = new QDockWidget(tr("Script Output"), window);
    m_dock->setObjectName(QStringLiteral("scriptOutputDock"));
    m_output = new QPlainTextEdit(m_dock);
    m_output->setObjectName(QStringLiteral("scriptOutput"));
    m_output->setReadOnly(true);
    m_output->setMaximumBlockCount(kMostOutputBlocks);
    m_dock->setWidget(m_output);
    window->addDockWidget(Qt::BottomDockWidgetArea, m_dock);
    m_dock->hide();
    QAction *toggle = m_dock->toggleViewAction();
    toggle->setText(tr("Script Output"));
    if (windowMenu)
        windowMenu->addAction(toggle);
}

ScriptRunner::~ScriptRunner()
{
    // The registered host is a bare pointer to m_host, which dies right after this body. It is
    // taken back only if it is still ours, so a host set later by someone else stays.
    if (scriptHost() == m_host.get())
        setScriptHost(nullptr);
}

void ScriptRunner::chooseAndRun()
{
    if (m_running)
        return;
    KSettings folders(QStringLiteral("folders"));
    const QString start = folders.value(QLatin1String(kFolderKey)).toString();
    const QString path = KFileDialog::getOpenFileName(m_window, tr("Run Script"), start,
                                                      tr("Python scripts (*.py);;All files (*)"));
    if (path.isEmpty())
        return;
    // Stored before the run, so the folder is remembered even when the script fails.
    folders.setValue(QLatin1String(kFolderKey), QFileInfo(path).absolutePath(), QString());
    runFile(path);
}

void ScriptRunner::takeOutput(KScriptContext &context)
{
    const QString out = context.outputText(), err = context.errorText();
    // The buffers grow while the script runs; only what is new is shown.
    auto show = [this](const QString &text, int &shown) {
        // A text shorter than the count means the buffer began anew, so it is shown from its
        // start.
        if (text.size() < shown)
            shown = 0;
        const QString fresh = text.mid(shown);
        shown = text.size();
        if (fresh.isEmpty())
            return;
        QString lines = fresh;
        // appendPlainText() starts a new block by itself; a final line break left in would show as
        // an empty line.
        if (lines.endsWith(QLatin1Char('\n')))
            lines.chop(1);
        m_output->appendPlainText(lines);
    };
    show(out, m_shownOut);
    show(err, m_shownErr);
}

bool ScriptRunner::runFile(const QString &path)
{
    if (m_running)
        return false;
    m_running = true;
    m_runAction->setEnabled(false);
    m_dock->show();
    m_dock->raise();
    m_output->appendPlainText(tr("Running %1").arg(QFileInfo(path).absoluteFilePath()));
    m_shownOut = m_shownErr = 0;
    bool ok = false;
    {
        // A fresh context for every run: nothing of an earlier script stays.
        // Unechoed, the output is kept for the dock.
        KScriptContext context;
        // Declared after the context its slot refers to, so it is destroyed first.
        QTimer poll;
        // Dialogs of the script run their own loops; the dock follows there.
        connect(&poll, &QTimer::timeout, this, [this, &context] { takeOutput(context); });
        poll.start(kOutputPollMs);
        if (context.isValid()) {
            ok = context.runFile(path);
            // A script that ends itself counts as successful with exit code 0; another code is a
            // failure.
            ok = ok && !context.hasFailed() && (!context.hasExited() || context.exitCode() == 0);
        } else {
            m_output->appendPlainText(tr("Python could not start."));
        }
        poll.stop();
        // A script that never enters an event loop lets no tick through, so this last call brings
        // its whole output.
        takeOutput(context);
    }
    m_output->appendPlainText(ok ? tr("The script ended.") : tr("The script failed."));
    m_running = false;
    if (m_runAction)
        m_runAction->setEnabled(true);
    return ok;
}

} // namespace viewer
