// The render process without the viewer around it: the program that hosts
// without a "-render" of their own (tests, tools) render their jobs with.
#include <QtCore/QCoreApplication>

#include "kscene/engine/krenderprocess.h"
#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/imagestyle/imagestylemodule.h"

namespace {

// The job's scene is lit by its painted environment and its image leaves
// through the image style, as a render in the viewer does.
std::vector<std::shared_ptr<KRTModule>> jobModules()
{
    return {vyr::EnvironmentModule::create(), std::make_shared<vyr::ImageStyleModule>()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    KRenderProcess::setModuleFactory(jobModules);
    return KRenderProcess::main(argc, argv);
}
