/*
 * Reads the server's XML reply in one pass, filling an UpdateReply as elements start. An error
 * ends the loop, since atEnd() is then true, and wellFormed turns false while releases read before
 * it stay in the result.
 */
#include "viewer/update/updatereply.h"

#include <QtCore/QXmlStreamReader>

namespace viewer {

UpdateReply parseUpdateReply(const QByteArray &document)
{
    UpdateReply result;
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("current")) {
            result.currentVersion = xml.attributes().value(QLatin1String("version")).toString();
        } else if (xml.name() == QLatin1String("viewerrelease")) {
            UpdateRelease release;
            // Attributes are taken first, because readElementText() moves on to the end tag.
            release.version = xml.attributes().value(QLatin1String("version")).toString();
            release.link = xml.attributes().value(QLatin1String("link")).toString();
            release.text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (xml.hasError())
                break;
            result.releases.append(release);
        }
    }
    result.wellFormed = !xml.hasError();
    return result;
}

} // namespace viewer
