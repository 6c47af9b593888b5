// The material panel's sub-material list: a column of tool buttons (new,
// duplicate, duplicate linked, remove) beside a view of the manager's list,
// which shares the manager's selection. Shift+B cycles the active
// sub-material while the focus is inside.
#pragma once

#include <memory>

#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/ids/graphid.h"

class KTreeView;
class QAbstractItemDelegate;

namespace vyrMaterialGraph {

class IMaterialModel;
class KMaterialManager;
class KMultiMaterialManager;

class KMultiMaterialEdit : public QWidget {
    Q_OBJECT
public:
    explicit KMultiMaterialEdit(KMaterialManager *manager, QWidget *parent = nullptr);
    ~KMultiMaterialEdit() override;

    void setGraph(IMaterialModel *graph);
    KMultiMaterialManager *manager() const { return m_manager; }
    KTreeView *view() const { return m_view; }

signals:
    // The root of the one selected sub-material.
    void showNode(vyrMaterialGraph::NodeId id);

private:
    void showSelectedNode();
    void editAdded(const QModelIndex &index);

    KMultiMaterialManager *m_manager;
    KTreeView *m_view;
    std::unique_ptr<QAbstractItemDelegate> m_delegate;
};

} // namespace vyrMaterialGraph
