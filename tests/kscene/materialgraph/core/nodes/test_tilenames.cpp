// The file-name rules of tiled textures: which files of a folder join the
// chosen one, the tile each covers, the order and the set's base name.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kscene/materialgraph/core/nodes/textures/tilenames.h"

using namespace vyrMaterialGraph::tilenames;

namespace {

using Cells = std::vector<std::pair<int, int>>;

// The first of `files` is the chosen one, and `tiles` lists the expected (u, v) cells in order. An
// empty `tileFiles` means that the paths are not compared for that case.
struct Case {
    const char *what;
    QStringList files;
    Cells tiles;
    const char *baseName;
    std::vector<const char *> tileFiles;
};

TEST(TileNames, TheChosenFileDecidesTheSchemeAndTheSet)
{
    // The chosen file fixes the scheme: "decal.png" has no index, so "decal_u1_v1.png" does not
    // join it. A base name ends at the first dot, so "my.decal.v2.png" gives "my". An index too
    // large for a tile drops its file and does not wrap round to some other cell.
    const Case cases[] = {
        {"u and v counted from 1",
         {"/t/wood_u1_v1.png", "/t/wood_u2_v1.png", "/t/wood_u1_v2.png", "/t/stone_u1_v1.png"},
         {{0, 0}, {1, 0}, {0, 1}},
         "wood",
         {"/t/wood_u1_v1.png", "/t/wood_u2_v1.png", "/t/wood_u1_v2.png"}},
        {"u and v counted from 0", {"/t/wood_u0_v0.png", "/t/wood_u1_v0.png"}, {{0, 0}, {1, 0}}, "wood", {}},
        {"tile numbers, ten a row",
         {"/t/rock.1011.exr", "/t/rock.1001.exr", "/t/rock.1002.exr", "/t/rock.1010.exr"},
         {{0, 0}, {1, 0}, {9, 0}, {0, 1}},
         "rock",
         {"/t/rock.1001.exr", "/t/rock.1002.exr", "/t/rock.1010.exr", "/t/rock.1011.exr"}},
        {"a number below the first tile is left out", {"/t/rock.1001.exr", "/t/rock.0999.exr"}, {{0, 0}}, "rock", {}},
        {"upper-case letters", {"/t/Brick_U2_V1.PNG", "/t/Brick_U1_V1.PNG"}, {{0, 0}, {1, 0}}, "Brick", {}},
        {"a lone file", {"/t/decal.png", "/t/decal_u1_v1.png"}, {{0, 0}}, "decal", {"/t/decal.png"}},
        {"a dotted lone file", {"/t/my.decal.v2.png"}, {{0, 0}}, "my", {}},
        {"an index too large to be a tile", {"/t/w_u1_v1.png", "/t/w_u99999999999999999999_v1.png"}, {{0, 0}}, "w", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The starting text differs from every expected base, so a call that left it alone would
        // be noticed.
        QString base = QStringLiteral("before");
        const QVector<Tile> tiles = tilesOf(c.files, base);
        Cells cells;
        for (const Tile &t : tiles)
            cells.emplace_back(t.u, t.v);
        EXPECT_EQ(cells, c.tiles);
        EXPECT_EQ(base, QString::fromLatin1(c.baseName));
        // The second condition keeps the loop inside a result that came out too short; the cell
        // comparison above has already reported it.
        for (size_t i = 0; i < c.tileFiles.size() && int(i) < tiles.size(); ++i)
            EXPECT_EQ(tiles[int(i)].file, QString::fromLatin1(c.tileFiles[i]));
    }
}

TEST(TileNames, SchemesBaseNamesAndNormalMaps)
{
    // `base` is written only when a scheme is recognised, so its value carries over from one call
    // to the next and the order of the checks matters.
    QString base = QStringLiteral("kept");
    EXPECT_EQ(tilingType(QStringLiteral("/a/plain.png"), base), NoTiling);
    EXPECT_EQ(base, QStringLiteral("kept"));
    EXPECT_EQ(tilingType(QStringLiteral("/a/Wood_Normal.1001.png"), base), TileNumber);
    EXPECT_EQ(base, QStringLiteral("Wood_Normal"));
    EXPECT_TRUE(namesNormalMap(base));
    EXPECT_EQ(tilingType(QStringLiteral("/a/wood_u3_v4.png"), base), UvIndices);
    EXPECT_EQ(base, QStringLiteral("wood"));
    EXPECT_FALSE(namesNormalMap(base));

    EXPECT_TRUE(tilesOf({}, base).isEmpty());
    EXPECT_EQ(base, QStringLiteral("wood"));
    // `parseTiles` finds nothing in a plain name, whereas `tilesOf` above turns such a lone file
    // into a single tile at (0, 0).
    EXPECT_TRUE(parseTiles({QStringLiteral("/a/plain.png")}, base).isEmpty());
}

} // namespace
