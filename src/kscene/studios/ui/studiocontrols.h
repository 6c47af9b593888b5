// For the active studio, which parts it stores: ticking a box captures the
// scene's current camera, environment, image style, model sets or
// sub-material choices into the studio; unticking drops the part.
#pragma once

#include <QtWidgets/QWidget>

class KSceneBaseModel;
class QCheckBox;
class QTreeView;

namespace studios {

class StudioManager;

class StudioControls : public QWidget {
    Q_OBJECT
public:
    StudioControls(StudioManager *manager, KSceneBaseModel *sceneModel);

    QCheckBox *cameraBox() const { return m_camera; }
    QCheckBox *environmentBox() const { return m_environment; }
    QCheckBox *imageStyleBox() const { return m_imageStyle; }
    QCheckBox *modelSetsBox() const { return m_modelSets; }
    QCheckBox *multiMaterialsBox() const { return m_multiMaterials; }
    QTreeView *multiMaterialTree() const { return m_tree; }

    void refresh();

private:
    void toggleCamera();
    void toggleEnvironment();
    void toggleImageStyle();
    void toggleModelSets();
    void toggleMultiMaterials();
    // The named camera the scene looks through, -1 for none or the free camera.
    int32_t currentCamera() const;

    StudioManager *m_manager;
    KSceneBaseModel *m_sceneModel;
    QCheckBox *m_camera;
    QCheckBox *m_environment;
    QCheckBox *m_imageStyle;
    QCheckBox *m_modelSets;
    QCheckBox *m_multiMaterials;
    QTreeView *m_tree;
};

} // namespace studios
