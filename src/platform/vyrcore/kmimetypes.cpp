#include "vyrcore/kmimetypes.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>

namespace {

constexpr const char *kEnvironmentSuffixes[] = {"hdr", "exr", "hdz", "zlf"};
constexpr const char *kTextureSuffixes[] = {"png", "jpg", "jpeg", "exr", "hdr", "tif", "tiff", "bmp", "tga"};
constexpr const char *kBackplateSuffixes[] = {"png", "jpg", "jpeg", "tif", "tiff", "bmp"};

template <size_t N> bool hasSuffix(const QString &path, const char *const (&suffixes)[N])
{
    const QString suffix = QFileInfo(path).suffix();
    for (const char *s : suffixes)
        if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    return false;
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

template <size_t N> QStringList filesOf(const QMimeData *data, const char *const (&suffixes)[N])
{
    QStringList out;
    for (const QString &file : localFiles(data))
        if (hasSuffix(file, suffixes))
            out << file;
    return out;
}

template <size_t N> bool carries(const QMimeData *data, bool any, const char *const (&suffixes)[N])
{
    const QStringList files = localFiles(data);
    if (files.isEmpty())
        return false;
    const int matching = filesOf(data, suffixes).size();
    return any ? matching > 0 : matching == files.size();
}

} // namespace

bool KMimeTypes::isEnvironment(const QMimeData *data, bool any) { return carries(data, any, kEnvironmentSuffixes); }
bool KMimeTypes::isTexture(const QMimeData *data, bool any) { return carries(data, any, kTextureSuffixes); }
bool KMimeTypes::isBackplate(const QMimeData *data, bool any) { return carries(data, any, kBackplateSuffixes); }

QStringList KMimeTypes::decodeEnvironments(const QMimeData *data) { return filesOf(data, kEnvironmentSuffixes); }
QStringList KMimeTypes::decodeTextures(const QMimeData *data) { return filesOf(data, kTextureSuffixes); }
QStringList KMimeTypes::decodeBackplates(const QMimeData *data) { return filesOf(data, kBackplateSuffixes); }
