// The render process on its own, until the viewer handles "-render" on its
// command line itself.
#include <QtCore/QCoreApplication>

#include "kscene/engine/krenderprocess.h"

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return KRenderProcess::main(argc, argv);
}
