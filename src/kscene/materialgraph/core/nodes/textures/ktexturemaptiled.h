// The tiled texture: one texture made of many image files, each covering one
// tile (column u, row v) of the UV space. The user picks one file; the other
// files of its folder that share its base name and naming scheme become the
// other tiles. The engine gets three parallel arrays: files, columns, rows.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/nodes/textures/tilenames.h"

class QWidget;

namespace vyrMaterialGraph {

class KTextureMapTiled : public KShaderNode {
public:
    using Tile = tilenames::Tile;

    KTextureMapTiled(KShaderGraph *graph, const KShaderType *type);
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    QString caption() const override { return m_baseName; }
    // The first tile's file; empty without tiles.
    QString textureFile() const override;
    // The file and its folder neighbours become the tiles; false for an
    // empty path.
    bool setTextureFile(const QString &path) override;
    // Asks for a file; an unnamed node takes the set's base name.
    bool browseTextureFile() override;
    void declareParameters() override;
    void pushParameters() override;
    void pullParameters() override;
    Checkpoint *makeCheckpoint() const override;
    void copyValuesFrom(KShaderNode *other) override;

    // Replaces the tile list (sorted by row, then column) and the base name;
    // a base name saying "normal" turns the normal map on. False only for an
    // empty list.
    bool setTiles(const QStringList &paths);
    QVector<Tile> tiles() const { return m_tiles; }
    QString baseName() const { return m_baseName; }
    // One file the user chooses, followed by its folder neighbours; empty
    // when the dialog is cancelled.
    QStringList browseTiles(QWidget *parent);
    // The engine reads every tile image again; the icon follows.
    void reloadTiles();
    // The first tile's image as the icon, or the type's icon without tiles.
    void refreshIcon(bool reload);
    // The path, then every other regular file of its folder in listing
    // order; empty for an empty or missing path.
    static QStringList siblingFiles(const QString &path);

    float gain() const { return m_gain; }
    bool normalMap() const { return m_normalMap; }

private:
    class TiledCheckpoint;

    QVector<Tile> m_tiles;
    QString m_baseName;
    float m_gain = 1.f;
    float m_gamma = 1.f;
    float m_bumpHeight = 1.f;
    float m_bias = 0.f;
    int32_t m_filter = 1;
    bool m_normalMap = false;
};

} // namespace vyrMaterialGraph
