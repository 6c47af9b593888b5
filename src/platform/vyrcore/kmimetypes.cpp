#include "vyrcore/kmimetypes.h"

#include <QtCore/QDataStream>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>

#include <iterator>

#include "vyrcore/kdatastream.h"
#include "vyrcore/kimageinfo.h"

namespace {

constexpr const char *kEnvironmentSuffixes[] = {"hdr", "exr", "hdz", "zlf"};
constexpr const char *kBackplateSuffixes[] = {"png", "jpg", "jpeg", "tif", "tiff", "bmp"};

// More names than any drag of files holds: a larger count is malformed.
constexpr quint32 kMaxFiles = 10000;

QStringList listOf(const char *const *begin, const char *const *end)
{
    QStringList out;
    for (const char *const *s = begin; s != end; ++s)
        out << QLatin1String(*s);
    return out;
}

const QStringList &environmentSuffixes()
{
    static const QStringList list = listOf(std::begin(kEnvironmentSuffixes), std::end(kEnvironmentSuffixes));
    return list;
}

const QStringList &backplateSuffixes()
{
    static const QStringList list = listOf(std::begin(kBackplateSuffixes), std::end(kBackplateSuffixes));
    return list;
}

const QStringList &textureSuffixes()
{
    static const QStringList list = KImageInfo::imageExtensions();
    return list;
}

const QStringList &volumeSuffixes()
{
    static const QStringList list = KImageInfo::volumeExtensions();
    return list;
}

bool hasSuffix(const QString &path, const QStringList &suffixes)
{
    return suffixes.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}

QStringList filesOf(const QMimeData *data, const QStringList &suffixes)
{
    QStringList out;
    for (const QString &file : localFiles(data))
        if (hasSuffix(file, suffixes))
            out << file;
    return out;
}

bool carries(const QMimeData *data, bool any, const QStringList &suffixes)
{
    const QStringList files = localFiles(data);
    if (files.isEmpty())
        return false;
    const int matching = filesOf(data, suffixes).size();
    return any ? matching > 0 : matching == files.size();
}

bool hasPayload(const QMimeData *data) { return data && data->hasFormat(QLatin1String(KMimeTypes::TEXTURE)); }

QStringList readPayload(const QByteArray &bytes)
{
    QDataStream in(bytes);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > kMaxFiles)
        return {};
    QStringList files;
    for (quint32 i = 0; i < count; ++i) {
        QString file;
        vyr::vyrcore::readString(in, file);
        if (in.status() != QDataStream::Ok)
            return {};
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

} // namespace

bool KMimeTypes::isEnvironment(const QMimeData *data, bool any) { return carries(data, any, environmentSuffixes()); }
bool KMimeTypes::isVolume(const QMimeData *data, bool any) { return carries(data, any, volumeSuffixes()); }
bool KMimeTypes::isBackplate(const QMimeData *data, bool any) { return carries(data, any, backplateSuffixes()); }

QStringList KMimeTypes::decodeEnvironments(const QMimeData *data) { return filesOf(data, environmentSuffixes()); }
QStringList KMimeTypes::decodeVolumes(const QMimeData *data) { return filesOf(data, volumeSuffixes()); }
QStringList KMimeTypes::decodeBackplates(const QMimeData *data) { return filesOf(data, backplateSuffixes()); }

bool KMimeTypes::isTexture(const QMimeData *data, bool any)
{
    if (hasPayload(data))
        return !readPayload(data->data(QLatin1String(TEXTURE))).isEmpty();
    return carries(data, any, textureSuffixes());
}

QStringList KMimeTypes::decodeTextures(const QMimeData *data)
{
    if (hasPayload(data))
        return readPayload(data->data(QLatin1String(TEXTURE)));
    return filesOf(data, textureSuffixes());
}

QByteArray KMimeTypes::encodeTextures(const QStringList &files)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(files.size());
    for (const QString &f : files)
        out << f;
    return bytes;
}
