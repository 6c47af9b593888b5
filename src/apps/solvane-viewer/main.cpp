#include <QtCore/QCoreApplication>

#include "kscene/engine/krenderprocess.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/imagestyle/imagestylemodule.h"
#include "viewer/app/viewerapp.h"
#include "viewer/app/viewermain.h"

#ifdef VYR_TEST_DRIVER
#include "support/testdriver/testdriver.h"
#endif

namespace {

// A job rendered by the viewer is lit by its painted environment and styled,
// as the same render in the window would be.
std::vector<std::shared_ptr<KRTModule>> jobModules()
{
    return {vyr::EnvironmentModule::create(), std::make_shared<vyr::ImageStyleModule>()};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 1)
        return -1;
    // Started on a render job: render it in batch mode, without a window.
    if (KRenderProcess::isRenderCommand(argc, argv)) {
        QCoreApplication application(argc, argv);
        KRenderProcess::setModuleFactory(jobModules);
        return KRenderProcess::main(argc, argv);
    }
#ifdef VYR_TEST_DRIVER
    viewer::ViewerApp::setMainWindowHook(
        [](viewer::MainWindow *window) { viewer::TestDriver::createFromEnvironment(window); });
#endif
    viewer::prepareProcess(argc, argv);
    return viewer::viewerMain(argc, argv);
}
