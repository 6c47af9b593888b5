/*
 * Passes a row if it has children, so empty folders drop out along with the types.
 */
#include "kscene/materialgraph/core/types/kshaderclassproxymodel.h"

namespace vyrMaterialGraph {

bool KShaderClassProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    return source && source->hasChildren(source->index(sourceRow, 0, sourceParent));
}

} // namespace vyrMaterialGraph
