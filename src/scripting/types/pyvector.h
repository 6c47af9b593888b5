// vyrmath.Vector: a three-component vector of doubles for scripts. Wherever
// a Vector is taken, a tuple or list of three numbers or one number serves
// as well; a Vector is an instance of exactly this type (a subclass instance
// is refused).
#pragma once

#include "scripting/runtime/pyinclude.h"
#include "vyrrender/math/vyrmath.h"

struct VectorObject {
    PyObject_HEAD
    double x;
    double y;
    double z;
};

extern "C" PyTypeObject VectorType;

bool registerVectorType(PyObject *module);
bool isVector(PyObject *object);

// New references.
PyObject *newVectorObject(const vyrVector &v);
// As vyrmath.Vector(object): a number n as (n, n, n), else a list or tuple of
// three numbers; null with the conversion's error.
PyObject *newVectorFrom(PyObject *object);
vyrVector readVectorObject(PyObject *vector);

// The argument parsers of the methods that take vectors; false with the
// error raised.
// One argument "vec": a Vector, a number, a list or a tuple.
bool vectorFromArgument(PyObject *args, PyObject *kwargs, vyrVector &vec);
// "vec1" and "vec2": both Vectors, or both numbers, lists or tuples.
bool vectorPairFromArguments(PyObject *args, PyObject *kwargs, vyrVector &a, vyrVector &b);
// "vec1", "vec2" and "vec3", by the same rule.
bool vectorTripleFromArguments(PyObject *args, PyObject *kwargs, vyrVector &a, vyrVector &b, vyrVector &c);

// A value that is a Vector gives a vector, a number gives a scale, anything
// else what newVectorFrom makes of it; on failure (or without a value)
// "Value must be a vyrmath.Vector or number!".
bool vectorOrNumber(PyObject *value, vyrVector &vec, double &number, bool &isNumber);
