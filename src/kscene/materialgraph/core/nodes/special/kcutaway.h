// The cutaway material: cuts the objects it is on, optionally closing the
// cut with caps, and keeps the objects the cut leaves alone in an exclude
// list the host makes (none without a cutaway context).
#pragma once

#include <memory>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/icutawayhost.h"

namespace vyrMaterialGraph {

class KCutaway : public KShaderNode {
public:
    KCutaway(KShaderGraph *graph, const KShaderType *type);
    ~KCutaway() override;
    static KShaderNode *create(KShaderGraph *graph, const KShaderType *type);

    void pushParameters() override;
    void pullParameters() override;
    // Null without the host's cutaway context.
    IExcludeList *excludeList() const { return m_excludeList.get(); }

private:
    std::unique_ptr<IExcludeList> m_excludeList;
};

} // namespace vyrMaterialGraph
