// The tiled texture's page: the tile list (file, column, row) under a flip
// label with open and reload buttons and "Show In Explorer", the filter and
// its bias, and the colour and bump sections.
#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemaptiled.h"
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class KFlipLabel;
class KToolButton;
class KTreeView;
class QAction;

namespace vyrMaterialGraph {

class KFloatParameterEdit;

// The node's tiles as rows; every answer is read from the node, found by
// its id in its graph, so that the model outlives both safely.
class TileModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TileModel(KTextureMapTiled *node, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The index's tile; an empty path at (-1, -1) outside the list.
    KTextureMapTiled::Tile tileAt(const QModelIndex &index) const;
    // Every view reads the tiles again.
    void refresh();

private:
    QVector<KTextureMapTiled::Tile> tiles() const;

    QPointer<KShaderGraph> m_graph;
    NodeId m_node;
};

class KTextureMapTiledProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KTextureMapTiledProperties(KShaderNode *node);
    // Null unless the node is a tiled texture.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    // The chosen file's set becomes the tiles: one undo step.
    void openTiles();
    void reloadTiles();
    void showTileInExplorer();
    void toggleTileList();

    TileModel *tileModel() const { return m_model; }
    KTreeView *tileList() const { return m_list; }
    KFlipLabel *tilesLabel() const { return m_label; }
    KToolButton *openButton() const { return m_open; }
    KToolButton *reloadButton() const { return m_reload; }
    QAction *showInExplorerAction() const { return m_showAction; }
    KFloatParameterEdit *biasEdit() const { return m_bias; }

private:
    TileModel *m_model = nullptr;
    KTreeView *m_list = nullptr;
    KFlipLabel *m_label = nullptr;
    KToolButton *m_open = nullptr;
    KToolButton *m_reload = nullptr;
    QAction *m_showAction = nullptr;
    KFloatParameterEdit *m_bias = nullptr;
};

} // namespace vyrMaterialGraph
