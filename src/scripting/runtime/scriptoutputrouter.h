// Where the standard output and standard error of script contexts go: per
// context identity and stream, either straight to the process's own stream
// with a "[pyout] " or "[pyerr] " prefix, or into a buffer the context's
// owner reads after the run.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QString>

class ScriptOutputRouter {
public:
    enum Stream { Out = 0, Err = 1, Both = 2 };

    static ScriptOutputRouter &instance();

    void write(const QString &text, const QString &ident, Stream stream);
    // Empties the identity's buffer and switches its echo off.
    void clear(const QString &ident, Stream stream);
    // Forgets the identity; an empty identity forgets every one.
    void remove(const QString &ident, Stream stream);
    void setEcho(const QString &ident, Stream stream, bool on);
    // Err reads standard error, any other value standard output.
    QString text(const QString &ident, Stream stream);

private:
    ScriptOutputRouter() = default;
    struct Maps {
        QMap<QString, QString> buffers;
        QMap<QString, bool> echo;
    };
    Maps &maps(Stream stream) { return stream == Err ? m_err : m_out; }
    // Runs the operation for Out, then Err, or for the one stream.
    template <class Op>
    void forStreams(Stream stream, Op op);

    Maps m_out;
    Maps m_err;
    QMutex m_mutex;
};
