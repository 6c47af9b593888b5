/*
 * Builds manipulators with their tools, and image-click panels, for a view host. A manipulator
 * goes to the host's graphics scene if there is one and otherwise to the adopt hook. Removal
 * chooses the same way, so the host must not gain or lose its scene between the two calls.
 */
#include "kscene/manipulators/handles/kmanipulatorfactory.h"

#include "kscene/manipulators/overlays/kgraphicsscene.h"
#include "kscene/manipulators/picking/kimageclickcontroller.h"
#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorbox.h"
#include "kscene/manipulators/tools/kmanipulatorcontroller.h"
#include "kscene/manipulators/handles/kmanipulatorcylinder.h"
#include "kscene/manipulators/handles/kmanipulatorplanar.h"
#include "kscene/manipulators/handles/kmanipulatorpoint.h"

// The context is kept as a plain pointer and not owned, so it must outlive its use by the click
// controllers made here.
KManipulatorFactory::KManipulatorFactory(KImageClickContext *clickContext) : clickContext_(clickContext) {}

KManipulatorFactory::~KManipulatorFactory() = default;

std::shared_ptr<KManipulator> KManipulatorFactory::makeManipulator(KManipulatorController *controller)
{
    return controller ? std::make_shared<KManipulator>(controller) : std::make_shared<KManipulator>();
}

std::shared_ptr<KManipulator> KManipulatorFactory::createTextureMappingManipulator(KManipulatorController *controller)
{
    auto manipulator = makeManipulator(controller);
    IRayProvider *rays = rayProvider();
    // The tools get a plain pointer because the manipulator owns them; a shared one would form a
    // cycle that keeps both alive.
    KManipulator *m = manipulator.get();
    m->setTool(KManipulator::PlanarTool, new KManipulatorPlanar(m, rays));
    m->setTool(KManipulator::CylinderTool, new KManipulatorCylinder(m, rays));
    // Kept for the call further down; setTool() takes the ownership.
    auto *point = new KManipulatorPoint(m, rays);
    m->setTool(KManipulator::PointTool, point);
    m->setTool(KManipulator::BoxTool, new KManipulatorBox(m, rays));
    if (KGraphicsScene *scene = graphicsScene())
        scene->addRenderTool(manipulator);
    else
        adoptRenderTool(manipulator);
    // Done only for the texture mapping; createPointManipulator() leaves the point tool's own
    // setting.
    point->setRotationHandlesEnabled(true);
    return manipulator;
}

std::shared_ptr<KManipulator> KManipulatorFactory::createPointManipulator(KManipulatorController *controller)
{
    auto manipulator = makeManipulator(controller);
    manipulator->setTool(KManipulator::PointTool, new KManipulatorPoint(manipulator.get(), rayProvider()));
    if (KGraphicsScene *scene = graphicsScene())
        scene->addRenderTool(manipulator);
    else
        adoptRenderTool(manipulator);
    return manipulator;
}

// The manipulator itself lives on for as long as the caller or another holder keeps a shared
// pointer to it.
void KManipulatorFactory::removeManipulator(const std::shared_ptr<KManipulator> &manipulator)
{
    if (KGraphicsScene *scene = graphicsScene())
        scene->removeRenderTool(manipulator);
    else
        releaseRenderTool(manipulator);
}

QPointer<KImageClickController> KManipulatorFactory::createImageClickController(const QString &prompt, bool withDone)
{
    auto *controller = new KImageClickController(prompt, clickContext_, graphicsScene(), false, withDone);
    // Called with or without a graphics scene, unlike the render-tool hook; the default does
    // nothing.
    adoptPanel(controller);
    return controller;
}

QPointer<KImageClickController> KManipulatorFactory::createHiddenImageClickController()
{
    // The flags are the reverse of a plain click mode without a prompt: hidden is true, and there
    // is no Done button.
    auto *controller = new KImageClickController(QString(), clickContext_, graphicsScene(), true, false);
    adoptPanel(controller);
    return controller;
}
