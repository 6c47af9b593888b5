// A minimal HTTP/1.1 server on the loopback interface for network tests:
// records each request and answers it with what the test's handler says.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>

namespace viewertest {

// One parsed request. The headers include the request line and stop before the blank line.
struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray headers;
    QByteArray body;
};

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    // When false, the client can tell the end of the body only by the connection closing.
    bool sendLength = true;
    // Bytes of the body sent before the connection is dropped; -1 sends all.
    int cutAfter = -1;
    QByteArray contentType = "application/octet-stream";
    // No answer at all: the client has to give up by itself.
    bool silent = false;
};

// Works through signals, so the owning thread must run an event loop for connections to be
// accepted and answered. The handler runs inside onData.
class LoopbackHttp : public QObject {
public:
    using Handler = std::function<HttpAnswer(const HttpRequest &)>;

    explicit LoopbackHttp(Handler handler) : m_handler(std::move(handler))
    {
        // Port 0 lets the system pick a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // drained.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    int connections() const { return m_connections; }
    const QList<HttpRequest> &requests() const { return m_requests; }

private:
    // Called for each arriving chunk; it returns early until the headers and the whole body have
    // been gathered in the socket's buffer.
    void onData(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        HttpRequest request;
        request.headers = buffer.left(end);
        const QList<QByteArray> first = request.headers.split('\n').value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        int length = 0;
        for (const QByteArray &line : request.headers.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toInt();
        }
        // The 4 is the blank line's "\\r\\n\\r\\n". With end at 40 and a length of 5, the request
        // is complete at 49 bytes. Without a Content-Length header the length is 0.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        // Ends the life of the buffer reference, so the body has to be copied out first.
        m_buffers.remove(socket);
        // Recorded before the handler runs, so silent and cut-off answers count as requests too.
        m_requests.append(request);

        const HttpAnswer answer = m_handler(request);
        if (answer.silent)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nConnection: close\r\n";
        head += "Content-Type: " + answer.contentType + "\r\n";
        if (answer.sendLength)
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        head += "\r\n";
        socket->write(head);
        // Content-Length still announces the full size: a 100-byte body cut after 10 promises 100
        // and delivers 10. The flush comes first because abort() discards unsent data.
        if (answer.cutAfter >= 0) {
            socket->write(answer.body.left(answer.cutAfter));
            socket->flush();
            socket->abort();
            return;
        }
        socket->write(answer.body);
        // Closes only after the pending bytes are written, unlike abort().
        socket->disconnectFromHost();
    }

    Handler m_handler;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<HttpRequest> m_requests;
    int m_connections = 0;
};

} // namespace viewertest
