// The render process on its own, until the viewer handles "-render" on its
// command line itself.
#include <QtCore/QCoreApplication>

#include "kscene/engine/krenderprocess.h"
#include "kscene/imagestyle/imagestylemodule.h"

namespace {

// The job's image leaves through the image style, as a render in the
// viewer does.
std::vector<std::shared_ptr<KRTModule>> jobModules()
{
    return {std::make_shared<vyr::ImageStyleModule>()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    KRenderProcess::setModuleFactory(jobModules);
    return KRenderProcess::main(argc, argv);
}
