/*
 * Implements a Python type that holds three doubles, with the C++ functions that build, recognise
 * and read its objects. Script arguments pass through shared parsers, which turn them into
 * vyrVector values; the arithmetic runs on those values and newVectorObject wraps a vector result.
 * The arithmetic methods leave their operands alone, whereas set and setOrthogonal change their
 * own object and return it. Failures travel as a null, false or -1 return with Python's error set.
 * The type must be readied before an object is allocated, which newVectorObject sees to itself.
 */
#include "scripting/types/pyvector.h"

#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/types/pytypesupport.h"

#include <cmath>

using scripting::isNumber;
using scripting::keywords;
using scripting::method;

namespace {

// An unchecked cast: the object must have the layout of VectorObject, as self does in the methods
// below, also for an instance of a subclass.
VectorObject *asVector(PyObject *o) { return reinterpret_cast<VectorObject *>(o); }

vyrVector valueOf(PyObject *o)
{
    const VectorObject *v = asVector(o);
    return {v->x, v->y, v->z};
}

// A number, list or tuple (or a subclass instance of one).
bool isVectorLike(PyObject *o) { return isNumber(o) || PyList_Check(o) || PyTuple_Check(o); }

// As the constructor reads one value.
bool vectorFrom(PyObject *object, vyrVector &v)
{
    if (isNumber(object)) {
        const double n = PyFloat_AsDouble(object);
        // -1.0 is both a valid value and the error return, so only the error flag tells them
        // apart. An int too large for a double ends here with an OverflowError.
        if (n == -1.0 && PyErr_Occurred())
            return false;
        // One number fills the three components: 2 gives (2, 2, 2).
        v = {n, n, n};
        return true;
    }
    bool ok = false;
    v = pythonToVector(object, &ok);
    return ok;
}

// Both or all Vectors, or both or all vector-like values.
template <std::size_t N>
bool vectorsFrom(PyObject *const (&objects)[N], vyrVector *(&out)[N], const char *message)
{
    // Both flags are settled before anything is converted, so a mixed set is refused with the
    // outputs untouched. A number beside a tuple passes, since both are vector-like; a Vector
    // beside a tuple does not. An omitted argument arrives as null and clears both flags, which
    // gives the caller's message.
    bool allLike = true, allVectors = true;
    for (PyObject *o : objects) {
        allLike = allLike && o && isVectorLike(o);
        allVectors = allVectors && isVector(o);
    }
    if (!allLike && !allVectors) {
        setPythonError(QString::fromUtf8(message));
        return false;
    }
    // Just one of the two flags holds here, because a Vector is neither a number, a list nor a
    // tuple. If a later conversion fails, outputs before it have already been written.
    for (std::size_t i = 0; i < N; ++i) {
        if (allVectors)
            *out[i] = valueOf(objects[i]);
        else if (!vectorFrom(objects[i], *out[i]))
            return false;
    }
    return true;
}

// Ignores the constructor's arguments, which vectorInit reads, so newVectorObject can pass null
// for them. Allocating through the given type gives a subclass instance its full size.
PyObject *vectorNew(PyTypeObject *type, PyObject *, PyObject *)
{
    PyObject *self = type->tp_alloc(type, 0);
    if (self) {
        VectorObject *v = asVector(self);
        v->x = v->y = v->z = 0.0;
    }
    return self;
}

int vectorInit(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"values", "arg2", "arg3", nullptr};
    PyObject *values = nullptr, *arg2 = nullptr, *arg3 = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOO", keywords(kw), &values, &arg2, &arg3))
        return -1;
    // Without values the components stay as they are, which is (0, 0, 0) for a new object.
    if (!values)
        return 0;
    VectorObject *v = asVector(self);
    if (arg2 && arg3 && isNumber(values) && isNumber(arg2) && isNumber(arg3)) {
        const double x = PyFloat_AsDouble(values), y = PyFloat_AsDouble(arg2), z = PyFloat_AsDouble(arg3);
        // One check after the three conversions is enough, and it comes before the first store, so
        // a failed conversion leaves the vector as it was.
        if (PyErr_Occurred())
            return -1;
        v->x = x;
        v->y = y;
        v->z = z;
        return 0;
    }
    // Two values are ambiguous between one vector-like value and three numbers, so they are
    // refused instead of being padded.
    if (arg2 && !arg3) {
        setPythonError(QStringLiteral("Vector does not accept two arguments; only one or three!"));
        return -1;
    }
    vyrVector value;
    if (!vectorFrom(values, value))
        return -1;
    v->x = value.x;
    v->y = value.y;
    v->z = value.z;
    return 0;
}

// A new tuple of three Python floats. The repr, the hash and val() are built on it, so they share
// one view of the components.
PyObject *tupleOf(PyObject *self)
{
    const VectorObject *v = asVector(self);
    return Py_BuildValue("(ddd)", v->x, v->y, v->z);
}

PyObject *vectorRepr(PyObject *self)
{
    PyRef tuple(tupleOf(self));
    bool ok = bool(tuple);
    const QString text = ok ? scripting::reprText(tuple.get(), &ok) : QString();
    if (!ok)
        return nullptr;
    // For (1, 2, 3) the text is "<vyrmath.Vector object at 0x", the address, ">", a line break and
    // "(1.0, 2.0, 3.0)".
    return scripting::typedRepr("vyrmath.Vector", self, QStringLiteral(">\n") + text);
}

// Hashes the components as a tuple, so the hash follows the current values and can change when x,
// y or z is assigned. -1 is Python's sign for an error, here a tuple that could not be made.
Py_hash_t vectorHash(PyObject *self)
{
    PyRef tuple(tupleOf(self));
    return tuple ? PyObject_Hash(tuple.get()) : -1;
}

// The other operand's type is checked before the operator: v < 3 complains about the type, v < w
// with two Vectors about the operator.
PyObject *vectorCompare(PyObject *self, PyObject *other, int op)
{
    if (!isVector(other)) {
        // Equality with anything else is an answer (False), not an error.
        if (op == Py_EQ || op == Py_NE)
            Py_RETURN_NOTIMPLEMENTED;
        setPythonError(QStringLiteral("Other value of comparison %1 must be a vyrmath.Vector!").arg(compareOpName(op)));
        return nullptr;
    }
    if (op != Py_EQ && op != Py_NE) {
        setPythonError(QStringLiteral("Comparison not implemented: %1").arg(compareOpName(op)));
        return nullptr;
    }
    const bool equal = valueOf(self) == valueOf(other);
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

PyObject *vectorAdd(PyObject *self, PyObject *args, PyObject *kwargs)
{
    vyrVector a;
    if (!vectorFromArgument(args, kwargs, a))
        return nullptr;
    // The result is a plain Vector, even when self is an instance of a subclass.
    return newVectorObject(valueOf(self) + a);
}

PyObject *vectorSub(PyObject *self, PyObject *args, PyObject *kwargs)
{
    vyrVector a;
    if (!vectorFromArgument(args, kwargs, a))
        return nullptr;
    return newVectorObject(valueOf(self) - a);
}

PyObject *vectorMul(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"val", nullptr};
    PyObject *value = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &value))
        return nullptr;
    vyrVector a;
    double s = 0;
    bool scalar = false;
    // An omitted argument reaches vectorOrNumber as null and is refused there with its message.
    if (!vectorOrNumber(value, a, s, scalar))
        return nullptr;
    const vyrVector v = valueOf(self);
    // A number scales, a vector multiplies component by component: (1, 2, 3) times 2 is (2, 4, 6),
    // times (2, 3, 4) it is (2, 6, 12).
    return newVectorObject(scalar ? v * s : vyrVector(v.x * a.x, v.y * a.y, v.z * a.z));
}

PyObject *vectorDiv(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"num", nullptr};
    double num = 0.0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|d", keywords(kw), &num))
        return nullptr;
    // num starts at 0.0, so an omitted argument ends in the same error as an explicit zero.
    if (num == 0.0) {
        setPythonError(QStringLiteral("Number must be non-zero!"));
        return nullptr;
    }
    return newVectorObject(valueOf(self) * (1.0 / num));
}

PyObject *vectorLen(PyObject *self, PyObject *)
{
    return PyFloat_FromDouble(valueOf(self).length());
}

PyObject *vectorNormalize(PyObject *self, PyObject *)
{
    // The zero vector gives NaNs, as 0 times an infinite reciprocal does.
    const vyrVector v = valueOf(self);
    return newVectorObject(v * (1.0 / v.length()));
}

// Called on an instance that plays no part in the result: both operands come from the arguments.
PyObject *vectorCross(PyObject *, PyObject *args, PyObject *kwargs)
{
    vyrVector a, b;
    if (!vectorPairFromArguments(args, kwargs, a, b))
        return nullptr;
    return newVectorObject(a.cross(b));
}

PyObject *vectorDot(PyObject *, PyObject *args, PyObject *kwargs)
{
    vyrVector a, b;
    if (!vectorPairFromArguments(args, kwargs, a, b))
        return nullptr;
    // The grouping fixes the order of rounding; summing in another order can change the last bits
    // of the result.
    return PyFloat_FromDouble((a.y * b.y + a.x * b.x) + a.z * b.z);
}

// Overwrites this vector with one in the xy plane that is perpendicular to the argument, within
// kEpsilon. The argument is copied into a first, so passing the vector itself works. The result is
// not normalized.
PyObject *vectorSetOrthogonal(PyObject *self, PyObject *args, PyObject *kwargs)
{
    vyrVector a;
    if (!vectorFromArgument(args, kwargs, a))
        return nullptr;
    constexpr double kEpsilon = 1e-5;
    VectorObject *v = asVector(self);
    v->z = 0.0;
    if (std::fabs(a.x) > kEpsilon) {
        if (std::fabs(a.y) > kEpsilon) {
            // The dot product a.x * a.y - a.y * a.x cancels: (1, 2, 3) gives (2, -1, 0).
            v->x = a.y;
            v->y = -a.x;
        } else {
            // With a.y close to zero the y axis will do: the dot product is -a.y, at most kEpsilon
            // in size.
            v->x = 0.0;
            v->y = -1.0;
        }
    } else {
        // With a.x close to zero the x axis is perpendicular in the same sense, which also covers
        // the zero vector.
        v->x = 1.0;
        v->y = 0.0;
    }
    // The caller receives a reference of its own, so returning self needs one more.
    Py_INCREF(self);
    return self;
}

PyObject *vectorGetOrthogonalBasis(PyObject *self, PyObject *)
{
    // Frisvad's construction for a unit vector.
    const vyrVector n = valueOf(self);
    vyrVector b1(1, 0, 0), b2(0, 1, 0);
    // The divisor 1 + n.z approaches zero as n nears (0, 0, -1). There the x and y axes set above
    // are kept, which are perpendicular to that direction. Elsewhere, n = (1, 0, 0) gives f = -1,
    // b1 = (0, 0, -1) and b2 = (0, 1, 0).
    if (n.z >= -0.9999999) {
        const double f = -1.0 / (1.0 + n.z);
        b1 = {1.0 + n.x * n.x * f, n.x * n.y * f, -n.x};
        b2 = {n.x * n.y * f, 1.0 + n.y * n.y * f, -n.y};
    }
    PyRef first(newVectorObject(b1)), second(newVectorObject(b2));
    if (!first || !second)
        return nullptr;
    // PyTuple_Pack takes its own references and does not consume those held by first and second.
    return PyTuple_Pack(2, first.get(), second.get());
}

PyObject *vectorVal(PyObject *self, PyObject *) { return tupleOf(self); }

PyObject *vectorSet(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"tup", nullptr};
    PyObject *tup = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &tup))
        return nullptr;
    bool ok = false;
    // Calls pythonToVector directly, without the step in vectorFrom that spreads one number over
    // three components. The fields are written only after it succeeds.
    const vyrVector value = pythonToVector(tup, &ok);
    if (!ok)
        return nullptr;
    VectorObject *v = asVector(self);
    v->x = value.x;
    v->y = value.y;
    v->z = value.z;
    Py_INCREF(self);
    return self;
}

// The flags must match each C signature: with METH_KEYWORDS a function takes three parameters and
// needs the method() cast, with METH_NOARGS it takes two. METH_CLASS passes the type in place of
// an instance. The null entry ends the table.
PyMethodDef vectorMethods[] = {
    {"add", method(vectorAdd), METH_VARARGS | METH_KEYWORDS,
     "Adds the Vector to a copy of this Vector and returns the result.\nvec = Vector to add. *"},
    {"sub", method(vectorSub), METH_VARARGS | METH_KEYWORDS,
     "Subtracts the Vector from a copy of this Vector and returns the result.\nvec = Vector to subtract. *"},
    {"mul", method(vectorMul), METH_VARARGS | METH_KEYWORDS,
     "Multiplies the Vector or number to a copy of this Vector and returns the result.\nval = Vector or number to "
     "multiply with."},
    {"div", method(vectorDiv), METH_VARARGS | METH_KEYWORDS,
     "Divides a copy of this Vector with a number and returns the result.\nnum = Number to divide with. *"},
    {"len", vectorLen, METH_NOARGS, "Returns the length of the Vector.\n"},
    {"normalize", vectorNormalize, METH_NOARGS, "Normalizes a copy of the Vector and returns the result.\n"},
    {"cross", method(vectorCross), METH_VARARGS | METH_KEYWORDS,
     "Calculates the cross product and returns the result.\nvec1 = Vector one. *\nvec2 = Vector two. *"},
    {"dot", method(vectorDot), METH_VARARGS | METH_KEYWORDS | METH_CLASS,
     "Calculates the dot product and returns the result (class method).\nvec1 = Vector one. *\nvec2 = Vector two. *"},
    {"setOrthogonal", method(vectorSetOrthogonal), METH_VARARGS | METH_KEYWORDS,
     "Sets orthogonal to input Vector.\nvec = Vector make orthogonal to. *"},
    {"getOrthogonalBasis", vectorGetOrthogonalBasis, METH_NOARGS, "Gets the orthogonal basis as two Vectors.\n"},
    {"val", vectorVal, METH_NOARGS, "Returns the values in a tuple (x, y, z).\n"},
    {"set", method(vectorSet), METH_VARARGS | METH_KEYWORDS, "Set (x, y, z) values.\ntup = Tuple of size 3 to assign. *"},
    {nullptr, nullptr, 0, nullptr},
};

// Scripts read and write the fields directly through these entries; flag 0 leaves them writable.
// Type and offset must stay in step with VectorObject.
PyMemberDef vectorMembers[] = {
    {"x", T_DOUBLE, offsetof(VectorObject, x), 0, "The X part."},
    {"y", T_DOUBLE, offsetof(VectorObject, y), 0, "The Y part."},
    {"z", T_DOUBLE, offsetof(VectorObject, z), 0, "The Z part."},
    {nullptr, 0, 0, 0, nullptr},
};

const char *const vectorDoc =
    "Vector enables mathematical operations of vectors.\n\n"
    "Its constructor takes either a tuple/list of three values (x, y, z), a single number as (x, x, x) or three "
    "numbers as (x, y, z).\n"
    "Examples:\n"
    "  vyrmath.Vector((1, 2, 3)) # -> (1, 2, 3)\n"
    "  vyrmath.Vector(1)         # -> (1, 1, 1)\n"
    "  vyrmath.Vector(1, 2, 3)   # -> (1, 2, 3)\n\n"
    "Additionally, whenever a vyrmath.Vector is accepted it is also allowed to give a tuple/list of size 3 or a "
    "number.\n"
    "Examples:\n"
    "  vyrmath.Vector(1).add(1)         # -> (2, 2, 2)\n"
    "  vyrmath.Vector(1).add((1, 2, 3)) # -> (2, 3, 4)";

PyTypeObject makeType()
{
    PyTypeObject t = scripting::staticType("vyrmath.Vector", sizeof(VectorObject), vectorDoc);
    t.tp_new = vectorNew;
    t.tp_init = vectorInit;
    t.tp_repr = vectorRepr;
    t.tp_str = vectorRepr;
    // Needed beside tp_richcompare: a type that defines comparison alone does not inherit a hash.
    t.tp_hash = vectorHash;
    t.tp_richcompare = vectorCompare;
    t.tp_methods = vectorMethods;
    t.tp_members = vectorMembers;
    return t;
}

} // namespace

// Filled in by code during static initialization, so initializers of globals in other source files
// cannot rely on it. It still has to go through PyType_Ready before use.
PyTypeObject VectorType = makeType();

bool registerVectorType(PyObject *module)
{
    return scripting::addType(module, "Vector", &VectorType);
}

bool isVector(PyObject *object) { return object && Py_IS_TYPE(object, &VectorType); }

PyObject *newVectorObject(const vyrVector &value)
{
    // Returns at once when the type is ready already. Otherwise it fills in tp_alloc, which
    // vectorNew calls, so vectors can be made before registerVectorType has run.
    if (PyType_Ready(&VectorType) < 0)
        return nullptr;
    PyObject *self = vectorNew(&VectorType, nullptr, nullptr);
    if (self) {
        VectorObject *v = asVector(self);
        v->x = value.x;
        v->y = value.y;
        v->z = value.z;
    }
    return self;
}

PyObject *newVectorFrom(PyObject *object)
{
    vyrVector v;
    if (!vectorFrom(object, v))
        return nullptr;
    return newVectorObject(v);
}

// Does not check the type; call isVector first.
vyrVector readVectorObject(PyObject *vector) { return valueOf(vector); }

bool vectorFromArgument(PyObject *args, PyObject *kwargs, vyrVector &vec)
{
    static const char *kw[] = {"vec", nullptr};
    PyObject *value = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &value))
        return false;
    // The format marks the argument as optional, so that its absence gets this message and not the
    // parser's.
    if (!value) {
        setPythonError(QStringLiteral("\"vec\" must be specified!"));
        return false;
    }
    if (isVector(value)) {
        vec = valueOf(value);
        return true;
    }
    // Other types are turned away before vectorFrom, so they get the message below; a list or
    // tuple that fails to convert keeps the conversion's own error.
    if (isVectorLike(value))
        return vectorFrom(value, vec);
    setPythonError(QStringLiteral("\"vec\" must be a vyrmath.Vector type, a tuple (x, y, z) or a number!"));
    return false;
}

bool vectorPairFromArguments(PyObject *args, PyObject *kwargs, vyrVector &a, vyrVector &b)
{
    static const char *kw[] = {"vec1", "vec2", nullptr};
    PyObject *o1 = nullptr, *o2 = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO", keywords(kw), &o1, &o2))
        return false;
    // Omitted arguments stay null here and are refused in vectorsFrom.
    PyObject *const objects[2] = {o1, o2};
    vyrVector *out[2] = {&a, &b};
    return vectorsFrom(objects, out, "Must supply two vyrmath.Vector values, two tuples (x, y, z) or two numbers!");
}

bool vectorTripleFromArguments(PyObject *args, PyObject *kwargs, vyrVector &a, vyrVector &b, vyrVector &c)
{
    static const char *kw[] = {"vec1", "vec2", "vec3", nullptr};
    PyObject *o1 = nullptr, *o2 = nullptr, *o3 = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOO", keywords(kw), &o1, &o2, &o3))
        return false;
    PyObject *const objects[3] = {o1, o2, o3};
    vyrVector *out[3] = {&a, &b, &c};
    return vectorsFrom(objects, out,
                       "Must supply three vyrmath.Vector values, three tuples (x, y, z) or three numbers!");
}

// On success scalar tells which output was written: number when true, vec when false.
bool vectorOrNumber(PyObject *value, vyrVector &vec, double &number, bool &scalar)
{
    scalar = false;
    if (isVector(value)) {
        vec = valueOf(value);
        return true;
    }
    if (isNumber(value)) {
        number = PyFloat_AsDouble(value);
        // A failed conversion leaves scalar false and falls through to the common error below.
        scalar = !(number == -1.0 && PyErr_Occurred());
        if (scalar)
            return true;
    } else if (value && vectorFrom(value, vec)) {
        return true;
    }
    // Drops the error of a failed conversion, so that each failure ends in the same message.
    PyErr_Clear();
    setPythonError(QStringLiteral("Value must be a vyrmath.Vector or number!"));
    return false;
}
