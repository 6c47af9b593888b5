// The undo step of a material edit: the graph's state before the change
// and, once undone, after it. Value-only commits merge with the previous
// step of the same material and key.
#pragma once

#include <memory>

#include <QtCore/QPointer>

#include "vyrcore/kundocommand.h"

namespace vyrMaterialGraph {

class KGraphSnapshot;
class KShaderGraph;

class KMaterialChangeCommand : public KUndoCommand {
public:
    static constexpr KCommandId kId = 39;

    KMaterialChangeCommand(std::unique_ptr<KGraphSnapshot> before, bool mergeable, int32_t mergeKey);
    ~KMaterialChangeCommand() override;

    bool undo() override;
    bool redo() override;
    bool mergeWith(const KUndoCommand *next) override;

private:
    QPointer<KShaderGraph> m_graph;
    std::unique_ptr<KGraphSnapshot> m_before;
    std::unique_ptr<KGraphSnapshot> m_after;
    bool m_mergeable;
    int32_t m_mergeKey;
};

} // namespace vyrMaterialGraph
