#include <QtCore/QCoreApplication>

#include "kscene/engine/krenderprocess.h"
#include "viewer/viewermain.h"

int main(int argc, char **argv)
{
    if (argc < 1)
        return -1;
    // Started on a render job: render it in batch mode, without a window.
    if (KRenderProcess::isRenderCommand(argc, argv)) {
        QCoreApplication application(argc, argv);
        return KRenderProcess::main(argc, argv);
    }
    viewer::prepareProcess(argc, argv);
    return viewer::viewerMain(argc, argv);
}
