// For the active studio, which parts it stores: ticking a box captures the
// scene's current camera, environment, image style, model sets or
// sub-material choices into the studio; unticking drops the part. Beside
// each box a combo shows the stored or current value and takes a choice;
// below them the sub-materials of the chosen multi-material.
#pragma once

#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/manager/imultimaterialmanager.h"
#include "rtapi/values/vyrids.h"

class KModelSetSceneModel;
class KSceneModel;
class QCheckBox;
class QTreeView;

namespace studios {

class CameraComboBox;
class EnvComboBox;
class ImageStyleComboBox;
class ModelSetComboBox;
class MultiMaterialComboBox;
class StudioManager;

class StudioControls : public QWidget {
    Q_OBJECT
public:
    StudioControls(StudioManager *manager, KSceneModel *sceneModel);
    ~StudioControls() override;

    QCheckBox *cameraBox() const { return m_camera; }
    QCheckBox *environmentBox() const { return m_environment; }
    QCheckBox *imageStyleBox() const { return m_imageStyle; }
    QCheckBox *modelSetsBox() const { return m_modelSets; }
    QCheckBox *multiMaterialsBox() const { return m_multiMaterials; }
    QTreeView *multiMaterialTree() const { return m_tree; }
    CameraComboBox *cameraCombo() const { return m_cameraCombo; }
    EnvComboBox *environmentCombo() const { return m_environmentCombo; }
    ImageStyleComboBox *imageStyleCombo() const { return m_imageStyleCombo; }
    ModelSetComboBox *modelSetCombo() const { return m_modelSetCombo; }
    MultiMaterialComboBox *multiMaterialCombo() const { return m_multiMaterialCombo; }
    // Null while the material manager makes none.
    vyrMaterialGraph::IMultiMaterialManager *multiMaterialManager() const { return m_multiMaterialManager.data(); }

    void refresh();

private:
    void toggleCamera();
    void toggleEnvironment();
    void toggleImageStyle();
    void toggleModelSets();
    void toggleMultiMaterials();
    // The named camera the scene looks through, -1 for none or the free camera.
    int32_t currentCamera() const;
    void rebuildMultiMaterialManager();
    void releaseMultiMaterialManager();
    void chooseSubMaterial(vyr::MaterialId parent, vyr::MaterialId sub);

    StudioManager *m_manager;
    QCheckBox *m_camera;
    QCheckBox *m_environment;
    QCheckBox *m_imageStyle;
    QCheckBox *m_modelSets;
    QCheckBox *m_multiMaterials;
    std::unique_ptr<KModelSetSceneModel> m_modelSetModel;
    CameraComboBox *m_cameraCombo;
    EnvComboBox *m_environmentCombo;
    ImageStyleComboBox *m_imageStyleCombo;
    ModelSetComboBox *m_modelSetCombo;
    MultiMaterialComboBox *m_multiMaterialCombo;
    QPointer<vyrMaterialGraph::IMultiMaterialManager> m_multiMaterialManager;
    QTreeView *m_tree;
};

} // namespace studios
