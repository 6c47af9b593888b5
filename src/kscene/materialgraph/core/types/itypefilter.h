// Narrows the types a builder offers.
#pragma once

#include <QtCore/QModelIndex>
#include <QtCore/QString>

#include "kscene/materialgraph/core/types/knodecategory.h"

namespace vyrMaterialGraph {

class KShaderType;

// Both tests accept everything by default, so a filter overrides just the one it needs. The model
// index lets it look at the row itself.
class ITypeFilter {
public:
    virtual ~ITypeFilter() = default;
    virtual bool acceptType(const KShaderType *type, const QModelIndex &index) { return true; }
    virtual bool acceptFolder(KNodeCategory category, const QString &title, const QModelIndex &index)
    {
        return true;
    }
};

} // namespace vyrMaterialGraph
