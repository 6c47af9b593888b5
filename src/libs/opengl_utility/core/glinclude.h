// GLEW first, then Qt's GL headers. Qt's context header warns (#warning)
// when it finds GLEW's guard macro; its GL types agree with GLEW's, so the
// guard is hidden from it here, the one place the two meet. GCC 12 cannot
// silence a #warning by a diagnostic pragma, hence the macro. Every file
// that uses GLEW includes this header before any of Qt's GL headers.
#pragma once

#include <GL/glew.h>

#pragma push_macro("__GLEW_H__")
#undef __GLEW_H__
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#pragma pop_macro("__GLEW_H__")
