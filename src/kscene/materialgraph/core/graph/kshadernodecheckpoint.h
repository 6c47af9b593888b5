// The checkpoint of a plain node: a copy of every parameter value and
// attached value.
#pragma once

#include <memory>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QVariant>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/parameters/variant.h"

namespace vyrMaterialGraph {

class KShaderNodeCheckpoint : public KShaderNode::Checkpoint {
public:
    explicit KShaderNodeCheckpoint(const KShaderNode *node);

    // Emits nothing; the caller announces the change.
    void restore() override;

private:
    struct Entry {
        QString identifier;
        std::unique_ptr<vyr::Variant> value;
        QVariant attached;
    };
    std::vector<Entry> m_entries;
};

} // namespace vyrMaterialGraph
