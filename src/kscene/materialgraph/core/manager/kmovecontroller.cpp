#include "kscene/materialgraph/core/manager/kmovecontroller.h"

namespace vyrMaterialGraph {

KMoveController::KMoveController(QObject *parent) : QObject(parent) {}

KMoveController::~KMoveController() = default;

void KMoveController::finish(bool accepted)
{
    if (m_finished)
        return;
    m_finished = true;
    end(accepted);
    emit done();
}

} // namespace vyrMaterialGraph
