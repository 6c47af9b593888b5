// How the presentation widgets, the configurator and the studio views reach
// the studios of the open document on the GUI thread.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtGui/QPixmap>

#include "kscene/studios/studio.h"
#include "kscene/studios/studiohierarchy.h"

class ICameraModel;
class KAnimationNode;
class KCameraCommandController;
class KRTEngine;
class KUndoStack;
class QAbstractItemModel;
class QAction;
class QWidget;
class vyrScene_manager;

namespace vyr {
class EnvironmentApi;
namespace hdri {
class IEnvManager;
}
} // namespace vyr

namespace vyrImageStyle {
class IImageStyleManager;
}

namespace vyrMaterialGraph {
class IMaterialManager;
}

namespace studios {

class IStudioController;
class IStudiosModule;
class SwitchEventSuspender;

// What a switch leaves alone: part bits and multi-materials (by id).
struct StudioExclusion {
    // Zero excludes no part, so a default-constructed exclusion, as activateStudio uses by
    // default, leaves nothing out of the switch.
    int parts = 0;
    QSet<int32_t> multiMaterials;
};

// Abstract, with the signals declared here, so that widgets can listen without knowing the
// implementing class. Studios are read through studio() and changed through a controller from
// createController, while the setters hand in the collaborators.
class IStudioManager : public QObject {
    Q_OBJECT
public:
    virtual void exit() = 0;
    virtual bool isInitialized() const = 0;
    // The caller owns it; null for -1 or an unknown id.
    virtual std::unique_ptr<IStudioController> createController(vyr::StudioId id) = 0;
    // Hierarchy order, hidden (deleted) studios included.
    virtual std::vector<vyr::StudioId> hierarchyStudioIds() const = 0;
    virtual std::vector<vyr::StudioId> studioIds() const = 0;
    // The result can be null, and the combos test it before reading a part.
    virtual StudioPtr studio(vyr::StudioId id) const = 0;
    // The studio is handed back twice, as the result and through out, which has to be a variable
    // of the caller since a temporary cannot bind to it.
    virtual StudioPtr createStudio(StudioPtr &out, bool showDock, int parts) = 0;
    virtual StudioPtr addStudio(StudioPtr &out, int mode) = 0;
    virtual void duplicateStudio(vyr::StudioId id) = 0;
    virtual void setCameraModel(ICameraModel *model) = 0;
    virtual void setCameraCommandController(KCameraCommandController *controller) = 0;
    virtual void setSceneManager(vyrScene_manager *manager) = 0;
    virtual void setEnvironmentManager(vyr::hdri::IEnvManager *manager) = 0;
    virtual void setImageStyleManager(vyrImageStyle::IImageStyleManager *manager) = 0;
    // The two modules are passed as shared pointers and can be kept alive by the manager; the
    // other collaborators come as plain pointers.
    virtual void setEnvironmentModule(std::shared_ptr<vyr::EnvironmentApi> module) = 0;
    virtual void setStudiosModule(std::shared_ptr<IStudiosModule> module) = 0;
    virtual void setUndoStack(KUndoStack *stack) = 0;
    virtual void setMaterialManager(vyrMaterialGraph::IMaterialManager *manager) = 0;
    // Taken as a general Qt model. MultiMaterialComboBox casts the manager's material model to
    // KProjectMaterialModel and lists nothing if that fails.
    virtual void setMaterialModel(QAbstractItemModel *model) = 0;
    virtual void setEngine(KRTEngine *engine) = 0;
    virtual void setMainWindow(QWidget *window) = 0;
    // -1 deactivates.
    virtual void activateStudio(vyr::StudioId id, const StudioExclusion &exclusion = {}) = 0;
    // The combos pass this id straight to createController, so with no active studio they get null
    // and write nothing.
    virtual vyr::StudioId activeStudioId() const = 0;
    virtual void activateNextStudio(bool forward) = 0;
    virtual std::vector<StudioPtr> studiosUsingCamera(int32_t cameraId) const = 0;
    virtual std::vector<StudioPtr> studiosUsingEnvironment(int32_t environmentId) const = 0;
    // Model set ids are unsigned, as in IStudioController::setModelSets, while camera, environment
    // and style ids are signed.
    virtual std::vector<StudioPtr> studiosUsingModelSet(uint32_t modelSetId) const = 0;
    virtual std::vector<StudioPtr> studiosUsingImageStyle(int32_t styleId) const = 0;
    virtual void initialize() = 0;
    virtual void addStudioSwitchEvent(vyr::StudioId from, vyr::StudioId to) = 0;
    virtual std::vector<KAnimationNode *> studioSwitchEventNodes(bool all) const = 0;
    virtual std::set<uint32_t> modelSetsInSwitchEvents() const = 0;
    virtual bool hasModelSetsInSwitchEvents() const = 0;
    // The caller owns the result. Its type is only declared here, so code that destroys it needs
    // the full definition.
    virtual std::unique_ptr<SwitchEventSuspender> suspendSwitchEvents() = 0;
    // Null while no studios module is set.
    virtual StudioHierarchyItem *hierarchyRoot() const = 0;
    virtual QAction *addLockedAction() const = 0;
    virtual QAction *addAndEditAction() const = 0;
    // Null unless the studio has a "0" + PNG thumbnail that decodes.
    virtual QPixmap thumbnail(vyr::StudioId id) const = 0;

signals:
    // The signals carry ids and no studio pointers, so a listener fetches the current record
    // through studio().
    void added(vyr::StudioId id);
    void removed(vyr::StudioId id);
    void activated(vyr::StudioId id);
    void updated(vyr::StudioId id);
    void updatedThumbnail(vyr::StudioId id);
    void cleared();
    void initialized();

protected:
    explicit IStudioManager(QObject *parent = nullptr) : QObject(parent) {}
};

} // namespace studios
