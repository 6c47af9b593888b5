// Asks the update server, when the user turned the check on, for the newest
// viewer release and keeps its version, link and change notes in the
// settings group "update".
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>

#include "viewer/update/updatereply.h"
#include "viewer/update/updatetoken.h"

class QNetworkReply;

namespace viewer {

// An address the viewer may talk to: https with a host, or http to the
// loopback interface.
bool isAllowedUpdateUrl(const QUrl &url);

// The stored change log as the only rich text it may hold: bold and line
// breaks; everything else is shown as written.
QString restrictedChangelog(const QString &stored);

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(QObject *parent = nullptr);

    // Settings of group "update" that decide whether anything is sent.
    static constexpr const char *kEnabledKey = "checkEnabled";
    static constexpr const char *kEndpointKey = "endpoint";
    static constexpr int kDefaultTimeoutMs = 10000;

    // The token this program sends; user and host are left null so that
    // nothing names the person or the machine.
    static UpdateToken requestToken();
    static QByteArray requestBody();

    // Posts the request when the check is on and the endpoint is allowed;
    // false when nothing was sent.
    bool check();
    void setTimeout(int ms) { m_timeoutMs = ms; }

signals:
    void updateAvailable();
    // Every request ends here, with or without a result.
    void finished();

private slots:
    void onReply();

private:
    QNetworkAccessManager m_network;
    int m_timeoutMs = kDefaultTimeoutMs;
};

} // namespace viewer
