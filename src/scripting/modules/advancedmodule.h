// The advanced module: development and test helpers for scripts (an image
// difference, a random button click, the application's log).
#pragma once

#include "scripting/runtime/pyinclude.h"

#include <QtCore/QString>

class QObject;

// The mean over all pixels of the squared difference of the two images'
// grey values; false with the message when a path is empty, an image does
// not load or the sizes differ.
bool imageMeanSquaredGreyDifference(const QString &path1, const QString &path2, double &result, QString &error);

// "Clicked " or "-> " and what the object is, one line.
QString describeClickObject(const QObject *object, bool isButton);

PyMODINIT_FUNC PyInit_advanced();
