/*
 * Keeps a text buffer and an echo flag per identity for each of the two streams, and sends written
 * text to the process's stream or to the buffer as the flag says. The changing operations go
 * through forStreams, which picks the maps and holds the lock around them.
 */
#include "scripting/runtime/scriptoutputrouter.h"

#include <QtCore/QMutexLocker>
#include <QtCore/QTextStream>

#include <cstdio>

ScriptOutputRouter &ScriptOutputRouter::instance()
{
    static ScriptOutputRouter router;
    return router;
}

template <class Op>
void ScriptOutputRouter::forStreams(Stream stream, Op op)
{
    for (Stream s : {Out, Err}) {
        if (stream != Both && stream != s)
            continue;
        // Taken anew for each stream and not recursive: an operation must not call back into the
        // router, or it would deadlock.
        QMutexLocker lock(&m_mutex);
        op(maps(s), s);
    }
}

void ScriptOutputRouter::write(const QString &text, const QString &ident, Stream stream)
{
    forStreams(stream, [&](Maps &m, Stream s) {
        // An identity without an echo entry is buffered.
        if (!m.echo.value(ident, false)) {
            m.buffers[ident].append(text);
            return;
        }
        QTextStream out(s == Err ? stderr : stdout);
        // Print hands the line end over as a write of its own: it stays bare.
        if (!text.trimmed().isEmpty())
            out << (s == Err ? "[pyerr] " : "[pyout] ");
        out << text;
        out.flush();
    });
}

void ScriptOutputRouter::clear(const QString &ident, Stream stream)
{
    forStreams(stream, [&](Maps &m, Stream) {
        // Looked up with find, so clearing an unknown identity adds no entry.
        if (auto it = m.buffers.find(ident); it != m.buffers.end())
            it->clear();
        if (auto it = m.echo.find(ident); it != m.echo.end())
            *it = false;
    });
}

void ScriptOutputRouter::remove(const QString &ident, Stream stream)
{
    forStreams(stream, [&](Maps &m, Stream) {
        if (ident.isEmpty()) {
            m.buffers.clear();
            m.echo.clear();
        } else {
            m.buffers.remove(ident);
            m.echo.remove(ident);
        }
    });
}

void ScriptOutputRouter::setEcho(const QString &ident, Stream stream, bool on)
{
    forStreams(stream, [&](Maps &m, Stream) { m.echo[ident] = on; });
}

QString ScriptOutputRouter::text(const QString &ident, Stream stream)
{
    QMutexLocker lock(&m_mutex);
    return maps(stream == Err ? Err : Out).buffers.value(ident);
}
