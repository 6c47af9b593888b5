#include "viewer/viewermain.h"

int main(int argc, char **argv)
{
    if (argc < 1)
        return -1;
    viewer::prepareProcess(argc, argv);
    return viewer::viewerMain(argc, argv);
}
