// The viewer's engine host: the render engine with the modules the viewer
// runs, registered in the order the engine phases visit them.
#pragma once

#include <memory>

#include "kscene/engine/krtengine.h"

class KAnimator;
class KModuleLoader;
class KSceneCache;

namespace studios {
class StudiosModule;
}

namespace vyr {
class EnvironmentModule;
class ImageStyleModule;
class KMaterialModule;
} // namespace vyr

// Holds a shared reference to each module it registers, so the viewer can reach them by type
// instead of searching the engine.
class KEngine : public KRTEngine {
public:
    KEngine();
    ~KEngine() override;

    // The getters return shared pointers by value: a caller that stores one keeps the module alive
    // even after this engine is gone.
    std::shared_ptr<vyr::ImageStyleModule> imageStyleModule() const { return m_imageStyleModule; }
    std::shared_ptr<vyr::EnvironmentModule> environmentModule() const { return m_environmentModule; }
    std::shared_ptr<KModuleLoader> moduleLoader() const { return m_moduleLoader; }
    std::shared_ptr<KAnimator> animator() const { return m_animator; }
    std::shared_ptr<vyr::KMaterialModule> materialModule() const { return m_materialModule; }
    std::shared_ptr<studios::StudiosModule> studiosModule() const { return m_studiosModule; }

private:
    // Members are initialized in the order declared here, whatever the constructor's list says.
    // The environment and image style modules must stay above m_studiosModule, which is created
    // from them.
    std::shared_ptr<KModuleLoader> m_moduleLoader;
    std::shared_ptr<KAnimator> m_animator;
    std::shared_ptr<vyr::KMaterialModule> m_materialModule;
    std::shared_ptr<vyr::EnvironmentModule> m_environmentModule;
    std::shared_ptr<vyr::ImageStyleModule> m_imageStyleModule;
    std::shared_ptr<studios::StudiosModule> m_studiosModule;
    std::shared_ptr<KSceneCache> m_sceneCache;
};
