/*
 * Posts a token to the configured update server and turns the XML answer into values of the
 * settings group "update", which the update dialog reads later. check() builds and sends the
 * request, and onReply() handles the answer when it arrives. Both pass addresses through
 * isAllowedUpdateUrl(), the endpoint before sending and the download link before storing. A reply
 * that fails or can not be parsed leaves the stored values as they were.
 */
#include "viewer/update/updatechecker.h"

#include <QtCore/QDebug>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include "viewer/app/systemutils.h"
#include "viewer/app/viewerconstants.h"
#include "vyrcore/ksettings.h"

namespace viewer {

bool isAllowedUpdateUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal address parses here, without a name lookup: ::1 counts as loopback, while
    // another host name gives a null address and is refused.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString restrictedChangelog(const QString &stored)
{
    // Escaping comes first, so that only the three exact spellings below turn back into tags. A
    // bold tag with an attribute, or a break without its slash, stays escaped.
    QString html = stored.toHtmlEscaped();
    html.replace(QLatin1String("&lt;b&gt;"), QLatin1String("<b>"));
    html.replace(QLatin1String("&lt;/b&gt;"), QLatin1String("</b>"));
    html.replace(QLatin1String("&lt;br/&gt;"), QLatin1String("<br/>"));
    return html;
}

UpdateChecker::UpdateChecker(QObject *parent) : QObject(parent) {}

UpdateToken UpdateChecker::requestToken()
{
    UpdateToken token;
    token.vendor = QStringLiteral("TOVRIN");
    token.operatingSystem = osVersionName();
    token.majorVersion = 8;
    token.minorVersion = 2;
    token.buildNumber = 80;
    token.code[0] = 21;
    token.code[2] = 1;
    token.versionListMode = 2;
    return token;
}

QByteArray UpdateChecker::requestBody()
{
    return QByteArrayLiteral("<solvane><token value=\"") + requestToken().toHex() + QByteArrayLiteral("\" /></solvane>");
}

bool UpdateChecker::check()
{
    const KSettings settings(QStringLiteral("update"));
    // A missing switch reads as false and a missing endpoint as an empty address, which is refused
    // without a log line. When false is returned, finished() is not emitted.
    if (!settings.value(QLatin1String(kEnabledKey), false).toBool())
        return false;
    QUrl url(settings.value(QLatin1String(kEndpointKey), QString()).toString().trimmed());
    if (!isAllowedUpdateUrl(url)) {
        if (!url.isEmpty())
            qDebug().noquote() << "Update check skipped, the endpoint is not an https address:" << url.toString();
        return false;
    }
    // The server answers at the root of its host.
    url.setPath(QStringLiteral("/"));
    url.setQuery(QString());
    url.setFragment(QString());

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // A stalled transfer is aborted after this time and reaches onReply() as an error.
    request.setTransferTimeout(m_timeoutMs);
    // A redirect could leave https; the server is expected to answer itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.post(request, requestBody());
    connect(reply, &QNetworkReply::finished, this, &UpdateChecker::onReply);
    return true;
}

void UpdateChecker::onReply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << "Update error, could not connect to the server. Error: " + reply->errorString();
        emit finished();
        return;
    }
    const UpdateReply parsed = parseUpdateReply(reply->readAll());
    if (!parsed.wellFormed) {
        qDebug() << "Update error, the server's reply is malformed.";
        emit finished();
        return;
    }

    KSettings settings(QStringLiteral("update"));
    settings.setValue(QStringLiteral("versionAvailable"), parsed.currentVersion, QString());
    // Cleared first, so that a missing or refused link never leaves an earlier release's link
    // beside the new version.
    settings.setValue(QStringLiteral("downloadLink"), QString(), QString());
    settings.setValue(QStringLiteral("changelog"), QString(), QString());
    if (!parsed.currentVersion.isEmpty()) {
        for (const UpdateRelease &release : parsed.releases) {
            // The first release with exactly the current version decides; if its link is refused,
            // no later duplicate is tried.
            if (release.version != parsed.currentVersion)
                continue;
            if (isAllowedUpdateUrl(QUrl(release.link, QUrl::StrictMode)))
                settings.setValue(QStringLiteral("downloadLink"), release.link, QString());
            else
                qDebug().noquote() << "Update link refused, not an https address:" << release.link;
            break;
        }
        // The server's texts are shown as written, never as markup.
        QString changelog;
        for (const UpdateRelease &release : parsed.releases) {
            QString body = release.text.trimmed().toHtmlEscaped();
            body.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
            const QString block = QLatin1String("<b>") + tr("Changelog for") + QLatin1Char(' ')
                + release.version.trimmed().toHtmlEscaped() + QLatin1String("</b><br/>") + body
                + QLatin1String("<br/><br/>");
            // Prepending reverses the document order: releases listed 1, 2, 3 are stored as 3, 2,
            // 1.
            changelog.prepend(block);
        }
        settings.setValue(QStringLiteral("changelog"), changelog, QString());
        // Emitted after the settings are written, so that a slot can read them, and also when no
        // link was accepted.
        emit updateAvailable();
    }
    emit finished();
}

} // namespace viewer
