/*
 * Turns a list of file names into texture tiles with a column and a row. tilesOf is the full path:
 * it has parseTiles pick the scheme from the first file through tilingType and collect the files
 * that match, falls back to a single tile, then sorts. The patterns see the bare file name, so
 * folders play no part.
 */
#include "kscene/materialgraph/core/nodes/textures/tilenames.h"

#include <algorithm>
#include <limits>

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace vyrMaterialGraph {
namespace tilenames {

namespace {

const QRegularExpression &tileNumberPattern()
{
    // The lazy first group leaves a separator before the digits out of the base name:
    // wood_1012.png gives "wood" and 1012.
    static const QRegularExpression re(QStringLiteral("^(.*?)[\\W_]?(\\d{4})([.]\\w*)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &uvPattern()
{
    static const QRegularExpression re(QStringLiteral("^(.*?)[\\W_]?u(\\d+)[\\W_]?v(\\d+)([.]\\w*)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }

// Indices too large for a tile position are refused like text that is no
// number.
bool toIndex(const QString &digits, int &out)
{
    bool ok = false;
    const qlonglong n = digits.toLongLong(&ok);
    // The bound is tested on the 64-bit value, before the narrowing to int could change it.
    if (!ok || n < 0 || n > std::numeric_limits<int>::max() / 2)
        return false;
    out = int(n);
    return true;
}

} // namespace

Tiling tilingType(const QString &path, QString &baseName)
{
    const QString name = fileName(path);
    QRegularExpressionMatch m = tileNumberPattern().match(name);
    if (m.hasMatch()) {
        baseName = m.captured(1);
        return TileNumber;
    }
    m = uvPattern().match(name);
    if (m.hasMatch()) {
        baseName = m.captured(1);
        return UvIndices;
    }
    qDebug() << "FAILED to find tiling type" << name;
    return NoTiling;
}

QVector<Tile> parseTiles(const QStringList &paths, QString &baseName)
{
    QVector<Tile> tiles;
    if (paths.isEmpty())
        return tiles;
    const Tiling type = tilingType(paths.first(), baseName);
    if (type == UvIndices) {
        // One zero index among the accepted files means the whole set counts from 0. Otherwise
        // every index is at least 1 and all are lowered together, so u1_v1 and u2_v1 become (0, 0)
        // and (1, 0).
        bool zeroSeen = false;
        for (const QString &path : paths) {
            const QRegularExpressionMatch m = uvPattern().match(fileName(path));
            Tile t{path};
            if (!m.hasMatch() || m.captured(1) != baseName || !toIndex(m.captured(2), t.u) || !toIndex(m.captured(3), t.v))
                continue;
            zeroSeen = zeroSeen || t.u == 0 || t.v == 0;
            tiles.push_back(t);
        }
        if (!zeroSeen)
            for (Tile &t : tiles) {
                --t.u;
                --t.v;
            }
    } else if (type == TileNumber) {
        for (const QString &path : paths) {
            const QRegularExpressionMatch m = tileNumberPattern().match(fileName(path));
            int n = 0;
            // Numbers below 1001 would give negative positions. 1010 gives (9, 0), and 1012 has
            // offset 11, so it gives (1, 1).
            if (!m.hasMatch() || m.captured(1) != baseName || !toIndex(m.captured(2), n) || n < 1001)
                continue;
            tiles.push_back(Tile{path, (n - 1001) % 10, (n - 1001) / 10});
        }
    }
    return tiles;
}

QVector<Tile> tilesOf(const QStringList &paths, QString &baseName)
{
    if (paths.isEmpty())
        return {};
    QString base = baseName;
    QVector<Tile> tiles = parseTiles(paths, base);
    // Reached when no scheme matches, and also when one matches but no file yields a tile.
    // photo_0042.png alone is such a case: its number is too low, and the base name "photo"
    // becomes "photo_0042".
    if (tiles.isEmpty()) {
        tiles.push_back(Tile{paths.first(), 0, 0});
        base = fileName(paths.first()).section(QLatin1Char('.'), 0, 0);
    }
    // Files at the same position are all kept, and the stable sort leaves them in list order.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const Tile &a, const Tile &b) { return a.v != b.v ? a.v < b.v : a.u < b.u; });
    baseName = base;
    return tiles;
}

bool namesNormalMap(const QString &baseName) { return baseName.contains(QLatin1String("normal"), Qt::CaseInsensitive); }

} // namespace tilenames
} // namespace vyrMaterialGraph
