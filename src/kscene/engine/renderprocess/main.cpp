// The render process without the viewer around it: the program that hosts
// without a "-render" of their own (tests, tools) render their jobs with.
#include <QtCore/QCoreApplication>

#include "kscene/engine/krenderprocess.h"

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return KRenderProcess::main(argc, argv);
}
