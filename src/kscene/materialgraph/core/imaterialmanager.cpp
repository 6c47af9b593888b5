/*
 * Holds the out-of-line constructor and destructor of an otherwise abstract interface.
 */
#include "kscene/materialgraph/core/imaterialmanager.h"

namespace vyrMaterialGraph {

IMaterialManager::IMaterialManager(QObject *parent) : QObject(parent) {}

IMaterialManager::~IMaterialManager() = default;

} // namespace vyrMaterialGraph
