// How the files of a tiled texture name their tiles: a four-digit tile
// number (1001 the first, ten tiles a row) or separate u and v indices
// (wood_u1_v2.png). Plain file-name rules, no file is read.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace vyrMaterialGraph {
namespace tilenames {

struct Tile {
    QString file;
    int u = -1;
    int v = -1;
};

enum Tiling { NoTiling = 0, UvIndices = 1, TileNumber = 2 };

// The scheme the file's name follows; `baseName` takes the name the set's
// files share, and stays as it was when no scheme matches.
Tiling tilingType(const QString &path, QString &baseName);
// The tiles of the files that follow the first file's scheme and base
// name, in list order; u and v indices counted from 1 are lowered to 0.
QVector<Tile> parseTiles(const QStringList &paths, QString &baseName);
// The tiles a texture is made of, sorted by row, then column: the parsed
// ones, or the first file alone at (0, 0), its base name cut at the first
// dot. Empty for an empty list.
QVector<Tile> tilesOf(const QStringList &paths, QString &baseName);
// A set whose base name says "normal" is a normal map.
bool namesNormalMap(const QString &baseName);

} // namespace tilenames
} // namespace vyrMaterialGraph
