// The sub-materials of one material graph as a list of two columns, Name and
// Type. A multi-material has one row per sub-material; a single material
// has its own row and a placeholder row that invites drops. Renames go
// through the graph; drops add the dropped materials as sub-materials.
#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QList>
#include <QtCore/QPointer>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "rtapi/values/vyrids.h"

namespace vyrMaterialGraph {

class KShaderGraph;
class KMaterialNode;

class KSubMaterialItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Data role marking the placeholder row.
    static constexpr int kPlaceholderRole = Qt::UserRole;

    explicit KSubMaterialItemModel(QObject *parent = nullptr);

    void setGraph(KShaderGraph *graph);
    KShaderGraph *graph() const { return m_graph.data(); }
    // The id of the row's material as the list holds it; -1 for the
    // placeholder or a row out of range.
    vyr::MaterialId rowId(int row) const;
    int rowOf(vyr::MaterialId id) const;
    // The sub-material's root; for a single material the graph's root.
    KMaterialNode *rootAt(int row) const;
    bool isPlaceholder(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void reload();
    void onMaterialAdded(vyr::MaterialId id);
    void onMaterialDeleted(vyr::MaterialId id);
    void onMaterialActivated(vyr::MaterialId id);
    void onNodeChanged(vyrMaterialGraph::NodeId nodeId);
    void onOrderingChanged();
    void rowChanged(vyr::MaterialId id);
    QString typeText(int row) const;
    bool lessThan(int column, vyr::MaterialId a, vyr::MaterialId b) const;

    QPointer<KShaderGraph> m_graph;
    QList<vyr::MaterialId> m_ids;
};

} // namespace vyrMaterialGraph
