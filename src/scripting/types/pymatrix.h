// vyrmath.Matrix: a 4x4 transform for scripts. Its sixteen numbers live in a
// tuple in vyrMatrix's storage order (translation in elements 12 to 14);
// every operation computes on a vyrMatrix copy of them.
#pragma once

#include "scripting/runtime/pyinclude.h"
#include "vyrrender/math/vyrmath.h"

struct MatrixObject {
    PyObject_HEAD
    // Always a tuple of sixteen ints or floats.
    PyObject *data;
};

extern "C" PyTypeObject MatrixType;

bool registerMatrixType(PyObject *module);
bool isMatrix(PyObject *object);

// A new Matrix of the sixteen doubles as floats.
PyObject *newMatrixObject(const vyrMatrix &m);
// False with Python's error when an element does not read as a double.
bool readMatrixObject(PyObject *matrix, vyrMatrix &m);
