// A one-column item model of a material graph as a tree: the nodes that
// feed nothing at the top, under each node the nodes feeding its inputs,
// labelled with the input they feed. It rebuilds when nodes or edges are
// made or removed, and patches itself for deletions and enabled changes.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QStandardItemModel>

#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

class IMaterialModel;
class KShaderGraph;
class KShaderEdge;
class KShaderNode;

class KGraphModelAdapter : public QStandardItemModel {
    Q_OBJECT
public:
    enum Role { NodeIdRole = Qt::UserRole + 1, EdgeIdRole = Qt::UserRole + 2 };

    // The graph is watched, never kept alive; a graph that is no
    // KShaderGraph, or none, gives an empty model.
    explicit KGraphModelAdapter(const QPointer<IMaterialModel> &graph, QObject *parent = nullptr);

    // The invalid id for an index without an item or without a node id.
    NodeId nodeIdAt(const QModelIndex &index) const;
    KShaderGraph *graph() const;

    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    // Every accepted drop adds sub-materials, wherever it lands.
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;

signals:
    void modelRebuilt();

private slots:
    void nodeCreated(vyrMaterialGraph::NodeId nodeId);
    void nodeDeleted(vyrMaterialGraph::NodeId nodeId);
    void edgeCreated(vyrMaterialGraph::EdgeId edgeId);
    void edgeDeleted(vyrMaterialGraph::EdgeId edgeId);
    void edgeChanged(vyrMaterialGraph::EdgeId edgeId);

private:
    void rebuild();
    QStandardItem *makeRow(KShaderNode *node, const KShaderEdge *edge, bool parentEnabled, int depth) const;
    bool removeRowsOf(QStandardItem *parent, NodeId id);

    QPointer<IMaterialModel> m_graph;
};

} // namespace vyrMaterialGraph
