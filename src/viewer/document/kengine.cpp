#include "viewer/document/kengine.h"

#include "kscene/engine/kanimator.h"
#include "kscene/engine/kmaterialmodule.h"
#include "kscene/engine/kmoduleloader.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/imagestyle/imagestylemodule.h"

// The migration module is registered by KRTEngine itself. The studios,
// scene-cache and configurator modules join once their subsystems exist;
// the image-style module keeps its place after them.
KEngine::KEngine()
    : m_moduleLoader(std::make_shared<KModuleLoader>(KModuleLoader::renderPlugins()))
    , m_animator(std::make_shared<KAnimator>())
    , m_materialModule(std::make_shared<vyr::KMaterialModule>())
    , m_environmentModule(vyr::EnvironmentModule::create())
    , m_imageStyleModule(std::make_shared<vyr::ImageStyleModule>())
{
    addModule(m_moduleLoader);
    addModule(m_animator);
    addModule(m_materialModule);
    addModule(m_environmentModule);
    addModule(m_imageStyleModule);
}

KEngine::~KEngine()
{
    m_imageStyleModule.reset();
    m_environmentModule.reset();
    m_materialModule.reset();
    m_animator.reset();
    m_moduleLoader.reset();
}
