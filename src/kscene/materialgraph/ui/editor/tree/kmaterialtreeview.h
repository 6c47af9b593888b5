// One material graph shown as a tree of nodes (KGraphModelAdapter): a
// double click asks for a node's editor, the context menu deletes a node or
// enables and disables the edges leaving it, and dropped materials become
// sub-materials.
#pragma once

#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QTreeView>

#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

class IMaterialModel;
class KGraphModelAdapter;

class KMaterialTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit KMaterialTreeView(QWidget *parent = nullptr);
    ~KMaterialTreeView() override;

    // A fresh adapter for the graph; null only detaches the model.
    void setGraph(IMaterialModel *graph);
    KGraphModelAdapter *adapter() const { return m_adapter.get(); }

    // The view shows only the adapter setGraph makes.
    void setModel(QAbstractItemModel *model) override;

signals:
    void nodeDoubleClicked(vyrMaterialGraph::NodeId nodeId);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void onDoubleClicked(const QModelIndex &index);

    std::unique_ptr<KGraphModelAdapter> m_adapter;
    QPointer<IMaterialModel> m_graph;
};

} // namespace vyrMaterialGraph
