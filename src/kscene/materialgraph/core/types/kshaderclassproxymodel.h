// The folders of the type model that hold something; types are left out.
#pragma once

#include <QtCore/QSortFilterProxyModel>

namespace vyrMaterialGraph {

class KShaderClassProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

} // namespace vyrMaterialGraph
