// Guards the model-set edits that can break other parts of a document:
// deleting (refused for locked sets and for the last ones, asked with the
// studios and configurations that use them) and activating (refused while
// studio switch events animate the active model set).
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/scene/iscenecontroller.h"

class KUndoStack;
class vyrScene_manager;

namespace studios {
class IStudioQueries;
}

namespace Configurator {
// Whether a product item of the configuration refers to a model set.
class IConfigurationLookup {
public:
    virtual ~IConfigurationLookup() = default;
    virtual bool usesModelSets(const std::vector<KModelSetNode *> &modelSets) const = 0;
};
// Rebuilds the configuration from the scene's data before it is asked.
class IConfiguratorModule {
public:
    virtual ~IConfiguratorModule() = default;
    virtual void load() = 0;
};
} // namespace Configurator

class KSceneController : public ISceneController {
public:
    KSceneController() = default;

    void setParentWidget(QWidget *parent) { m_parent = parent; }
    void setSceneManager(vyrScene_manager *manager) { m_sceneManager = manager; }
    void setUndoStack(KUndoStack *stack) { m_undoStack = stack; }
    // Not owned; none means "used by no studio" / "by no configuration".
    void setStudioManager(studios::IStudioQueries *manager) { m_studios = manager; }
    void setConfigurationLookup(Configurator::IConfigurationLookup *lookup) { m_configurations = lookup; }
    void setConfigurator(Configurator::IConfiguratorModule *configurator) { m_configurator = configurator; }

    bool deleteModelSets(const std::vector<KModelSetNode *> &modelSets) override;
    bool activateModelSets(const std::vector<KModelSetNode *> &modelSets) override;

private:
    QPointer<QWidget> m_parent;
    vyrScene_manager *m_sceneManager = nullptr;
    KUndoStack *m_undoStack = nullptr;
    studios::IStudioQueries *m_studios = nullptr;
    Configurator::IConfigurationLookup *m_configurations = nullptr;
    Configurator::IConfiguratorModule *m_configurator = nullptr;
};
