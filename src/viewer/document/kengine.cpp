/*
 * Creates the viewer's modules and registers them with the base engine. The studios module is
 * built from the environment and image style modules; its image style pointer shares ownership
 * with the whole module, so holding the interface keeps the module alive.
 */
#include "viewer/document/kengine.h"

#include "kscene/engine/kanimator.h"
#include "kscene/engine/kmaterialmodule.h"
#include "kscene/engine/kmoduleloader.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/imagestyle/imagestylemodule.h"
#include "kscene/studios/studiosmodule.h"
#include "viewer/document/kscenecache.h"

// The migration module is registered by KRTEngine itself; the configurator
// module joins once the viewer scene has its scene controller.
KEngine::KEngine()
    : m_moduleLoader(std::make_shared<KModuleLoader>(KModuleLoader::renderPlugins()))
    , m_animator(std::make_shared<KAnimator>())
    , m_materialModule(std::make_shared<vyr::KMaterialModule>())
    , m_environmentModule(vyr::EnvironmentModule::create())
    , m_imageStyleModule(std::make_shared<vyr::ImageStyleModule>())
    , m_studiosModule(studios::StudiosModule::create(
          m_environmentModule, std::shared_ptr<vyr::ImageStyleApi>(m_imageStyleModule, m_imageStyleModule.get())))
    , m_sceneCache(std::make_shared<KSceneCache>())
{
    // This order differs from that of the members: the image style module is registered last,
    // although it was created before the studios module.
    addModule(m_moduleLoader);
    addModule(m_animator);
    addModule(m_materialModule);
    addModule(m_environmentModule);
    addModule(m_studiosModule);
    addModule(m_sceneCache);
    addModule(m_imageStyleModule);
}

// Lets go in reverse order of creation, the studios module before the two it was built from. A
// reset drops only this object's reference.
KEngine::~KEngine()
{
    m_sceneCache.reset();
    m_studiosModule.reset();
    m_imageStyleModule.reset();
    m_environmentModule.reset();
    m_materialModule.reset();
    m_animator.reset();
    m_moduleLoader.reset();
}
