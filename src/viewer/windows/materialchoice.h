#pragma once

class QComboBox;

namespace vyrMaterialGraph {
class KMaterialManager;
}

namespace viewer {

class Scene;

// The scene's material manager, or null when there is no scene or it has none.
vyrMaterialGraph::KMaterialManager *materialManagerOf(Scene *scene);

// Lists the manager's materials in choice (none without a manager) and shows
// the material shown before again; false when that one is gone, so the caller
// must take up the new current entry itself.
bool refillMaterialChoice(QComboBox *choice, vyrMaterialGraph::KMaterialManager *manager);

} // namespace viewer
