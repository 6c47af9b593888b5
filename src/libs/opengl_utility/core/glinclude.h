// GLEW first, then Qt's GL headers. Qt warns (#warning) when it follows
// GLEW; its GL types agree with GLEW's, so the targets build with -Wno-cpp.
#pragma once

#include <GL/glew.h>

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
