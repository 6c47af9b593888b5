/*
 * Stores the scene and id a tool is given, replacing earlier ones.
 */
#include "kscene/manipulators/tools/openglrendertool.h"

void OpenGLRenderTool::attach(KGraphicsScene *scene, int id)
{
    scene_ = scene;
    id_ = id;
}
