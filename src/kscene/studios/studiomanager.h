// The document-level service of the studios on the GUI thread: lists,
// creates, switches (one undo step per switch), edits and deletes studios,
// and follows the changes other managers make. The studios themselves live
// in the studios engine module.
#pragma once

#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "rtapi/values/vyrids.h"
#include "kscene/camera/istudioqueries.h"
#include "kscene/studios/istudiomanager.h"

class KCameraNode;
class ThumbnailRenderer;
class KModelSetNode;
class KSceneBaseModel;
class KSceneModel;
class vyrRT_api;

namespace studios {

class KFilteredStudiosHierarchyModel;
class KStudiosHierarchyModel;
class StudioCheckStateProvider;

class StudioManager : public IStudioManager {
    Q_OBJECT
public:
    static constexpr const char *kSettingsGroup = "studios";

    // Registers the id type once and makes a manager.
    static std::unique_ptr<StudioManager> create(QObject *parent = nullptr);
    explicit StudioManager(QObject *parent = nullptr);
    ~StudioManager() override;

    // ---- IStudioManager
    void exit() override;
    bool isInitialized() const override;
    std::unique_ptr<IStudioController> createController(vyr::StudioId id) override;
    std::vector<vyr::StudioId> hierarchyStudioIds() const override;
    std::vector<vyr::StudioId> studioIds() const override;
    StudioPtr studio(vyr::StudioId id) const override;
    StudioPtr createStudio(StudioPtr &out, bool showDock, int parts) override;
    StudioPtr addStudio(StudioPtr &out, int mode) override;
    void duplicateStudio(vyr::StudioId id) override;
    void setCameraModel(ICameraModel *model) override { m_cameraModel = model; }
    void setCameraCommandController(KCameraCommandController *controller) override { m_cameraController = controller; }
    void setSceneManager(vyrScene_manager *manager) override;
    void setEnvironmentManager(vyr::hdri::IEnvManager *manager) override;
    void setImageStyleManager(vyrImageStyle::IImageStyleManager *manager) override;
    void setEnvironmentModule(std::shared_ptr<vyr::EnvironmentApi> module) override { m_environmentModule = std::move(module); }
    void setStudiosModule(std::shared_ptr<IStudiosModule> module) override { m_studiosModule = std::move(module); }
    void setUndoStack(KUndoStack *stack) override { m_undoStack = stack; }
    void setMaterialManager(vyrMaterialGraph::IMaterialManager *manager) override;
    void setMaterialModel(QAbstractItemModel *model) override { m_materialModel = model; }
    void setEngine(KRTEngine *engine) override { m_engine = engine; }
    void setMainWindow(QWidget *window) override { m_mainWindow = window; }
    void activateStudio(vyr::StudioId id, const StudioExclusion &exclusion = {}) override;
    vyr::StudioId activeStudioId() const override;
    void activateNextStudio(bool forward) override;
    std::vector<StudioPtr> studiosUsingCamera(int32_t cameraId) const override;
    std::vector<StudioPtr> studiosUsingEnvironment(int32_t environmentId) const override;
    std::vector<StudioPtr> studiosUsingModelSet(uint32_t modelSetId) const override;
    std::vector<StudioPtr> studiosUsingImageStyle(int32_t styleId) const override;
    void initialize() override;
    void addStudioSwitchEvent(vyr::StudioId from, vyr::StudioId to) override;
    std::vector<KAnimationNode *> studioSwitchEventNodes(bool all) const override;
    std::set<uint32_t> modelSetsInSwitchEvents() const override;
    bool hasModelSetsInSwitchEvents() const override { return !modelSetsInSwitchEvents().empty(); }
    std::unique_ptr<SwitchEventSuspender> suspendSwitchEvents() override;
    StudioHierarchyItem *hierarchyRoot() const override;
    QAction *addLockedAction() const override { return m_addLocked; }
    QAction *addAndEditAction() const override { return m_addAndEdit; }
    QPixmap thumbnail(vyr::StudioId id) const override;

    // ---- used by the commands, the controller and the views
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    ICameraModel *cameraModel() const { return m_cameraModel; }
    KCameraCommandController *cameraCommandController() const { return m_cameraController; }
    vyrScene_manager *sceneManager() const { return m_sceneManager; }
    vyr::hdri::IEnvManager *environmentManager() const { return m_environmentManager; }
    vyrImageStyle::IImageStyleManager *imageStyleManager() const { return m_imageStyleManager; }
    vyrMaterialGraph::IMaterialManager *materialManager() const { return m_materialManager; }
    QAbstractItemModel *materialModel() const { return m_materialModel; }
    KUndoStack *undoStack() const { return m_undoStack; }
    KRTEngine *engine() const { return m_engine; }
    // Not owned; none until the program installs one.
    void setThumbnailRenderer(ThumbnailRenderer *renderer) { m_thumbnailRenderer = renderer; }
    ThumbnailRenderer *thumbnailRenderer() const { return m_thumbnailRenderer; }
    QWidget *mainWindow() const { return m_mainWindow.data(); }
    std::shared_ptr<IStudiosModule> studiosModule() const { return m_studiosModule; }
    std::shared_ptr<vyr::EnvironmentApi> environmentModule() const { return m_environmentModule; }
    // Shows and raises the dock made by createDockWidget, while it lives.
    void showDock();
    // The camera stack's questions, answered from the studios module.
    IStudioQueries *queries() const { return m_queries.get(); }

    // Sorted (multi-material, active sub-material) pairs of the usable model
    // sets, the always active ones included.
    std::vector<MultiMaterialChoice> currentMultiMaterialChoices() const;
    void applyStudio(vyr::StudioId id, const StudioExclusion &exclusion = {});
    void deleteStudio(vyr::StudioId id);
    void restoreStudio(vyr::StudioId id);
    // "base N", N one above the highest number among live studios of that base.
    QString uniqueStudioName(const QString &base) const;
    void captureCurrentCamera(const StudioPtr &studio);
    void updateEnvironmentUsage(int32_t environmentId);
    void updateImageStyleUsage(int32_t styleId);
    // From and to studio of a switch event node; -1 where missing.
    std::pair<int32_t, int32_t> switchEventStudios(KAnimationNode *node) const;
    // The engine of the scene manager; null without one.
    vyrRT_api *renderApi() const;

    // ---- the studio views (studiomanager_views.cpp)
    KStudiosHierarchyModel *hierarchyModel() const { return m_hierarchyModel.get(); }
    // The proxy without check boxes that the Studios dock lists.
    KFilteredStudiosHierarchyModel *filteredHierarchyModel() const { return m_filteredModel.get(); }
    // A further proxy with check boxes from the provider; the caller owns it.
    KFilteredStudiosHierarchyModel *createFilteredHierarchyModel(StudioCheckStateProvider *provider);
    // A new Studios dock without a parent, kept in a guarded pointer.
    QWidget *createDockWidget(KSceneModel *sceneModel);
    // The same, its page made on first use over a view of `sceneTree`.
    QWidget *createDockWidget(std::shared_ptr<KSceneBaseModel> sceneTree);
    QWidget *dockWidget() const { return m_dock.data(); }
    // Stores the environment's display image as the studio's thumbnail;
    // false when there is none yet.
    bool thumbnailFromEnvironment(const StudioPtr &studio);

signals:
    void materialManagerUpdated();
    void exited();

protected:
    void customEvent(QEvent *event) override;

private:
    void onUpdated(vyr::StudioId id);
    void checkCamera(KCameraNode *camera);
    void checkModelSets();
    void checkEnvironment(int32_t environmentId);
    void checkImageStyle(int32_t styleId);
    void checkMultiMaterial(vyr::MaterialId material, vyr::MaterialId sub);
    void onEnvironmentRemoved(int32_t environmentId);
    void onEnvironmentPainted(int32_t environmentId);
    void onImageStyleDeleted(int32_t styleId);
    void onImageStyleConverted(int32_t oldId, int32_t newId);
    StudioPtr activeStudio() const;
    void createViewModels();

    ICameraModel *m_cameraModel = nullptr;
    KCameraCommandController *m_cameraController = nullptr;
    vyrScene_manager *m_sceneManager = nullptr;
    vyr::hdri::IEnvManager *m_environmentManager = nullptr;
    vyrImageStyle::IImageStyleManager *m_imageStyleManager = nullptr;
    std::shared_ptr<vyr::EnvironmentApi> m_environmentModule;
    std::shared_ptr<IStudiosModule> m_studiosModule;
    KUndoStack *m_undoStack = nullptr;
    vyrMaterialGraph::IMaterialManager *m_materialManager = nullptr;
    QAbstractItemModel *m_materialModel = nullptr;
    QPointer<QWidget> m_mainWindow;
    KRTEngine *m_engine = nullptr;
    ThumbnailRenderer *m_thumbnailRenderer = nullptr;
    bool m_busy = false;
    QAction *m_addLocked = nullptr;
    QAction *m_addAndEdit = nullptr;
    bool m_initialized = false;
    std::unique_ptr<IStudioQueries> m_queries;
    // The filtered model goes first: it watches the other.
    std::unique_ptr<KStudiosHierarchyModel> m_hierarchyModel;
    std::unique_ptr<KFilteredStudiosHierarchyModel> m_filteredModel;
    QPointer<QWidget> m_dock;
};

// "useEnvironmentThumbnailForStudiosWithoutCameras" of group "studios", true by default.
bool useEnvironmentThumbnailForStudiosWithoutCameras();

} // namespace studios
