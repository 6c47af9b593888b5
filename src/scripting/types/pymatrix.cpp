/*
 * Implements a Python matrix object that stores its values as a tuple of sixteen numbers and
 * computes with vyrMatrix. An operation reads the tuple into a local vyrMatrix, works on that copy
 * and wraps the outcome in a new object, so self stays as it was; the constructor, the data
 * setter, invert and setTransformation instead swap in a new tuple. Reading does not check the
 * tuple again, so whatever stores one must keep to exactly sixteen ints or floats. Both
 * matrixValues and floatTuple produce such tuples.
 */
#include "scripting/types/pymatrix.h"

#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/types/pytypesupport.h"
#include "scripting/types/pyvector.h"

using scripting::isNumber;
using scripting::keywords;
using scripting::method;

namespace {

// An unchecked cast: the object has to be known as a Matrix, as self is, or be tested with
// isMatrix first.
MatrixObject *asMatrix(PyObject *o) { return reinterpret_cast<MatrixObject *>(o); }

void raise(const char *text) { setPythonError(QString::fromUtf8(text)); }

// Sixteen ints or floats in a tuple or list, as a tuple of the same
// elements; null with the message otherwise.
PyObject *matrixValues(PyObject *values)
{
    if (!values || !(PyTuple_Check(values) || PyList_Check(values))) {
        raise("Must be a tuple or a list!");
        return nullptr;
    }
    // A list is copied, so later changes to it do not reach the matrix. The elements are kept as
    // they are: ints stay ints in data until an operation turns them into floats. Checks below run
    // on this tuple, not on the script's list.
    PyRef tuple(PySequence_Tuple(values));
    if (!tuple)
        return nullptr;
    if (PyTuple_GET_SIZE(tuple.get()) != 16) {
        raise("Must have size 16!");
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < 16; ++i)
        if (!isNumber(PyTuple_GET_ITEM(tuple.get(), i))) {
            raise("Invalid values of matrix. Must be intergers or floating-point numbers!");
            return nullptr;
        }
    return tuple.release();
}

// Returns a new reference, or null with the Python error set. On failure the PyRef frees the
// partly filled tuple, whose empty slots CPython tolerates.
PyObject *floatTuple(const vyrMatrix &m)
{
    PyRef tuple(PyTuple_New(16));
    if (!tuple)
        return nullptr;
    for (int i = 0; i < 16; ++i) {
        PyObject *f = PyFloat_FromDouble(m[i]);
        if (!f)
            return nullptr;
        // Takes over the reference to f, so f must not be released here.
        PyTuple_SET_ITEM(tuple.get(), i, f);
    }
    return tuple.release();
}

// Takes ownership of the tuple. The new one is in place before the old one is released, since
// releasing can run Python code that reads this object again.
void replaceData(PyObject *self, PyObject *tuple)
{
    PyObject *old = asMatrix(self)->data;
    asMatrix(self)->data = tuple;
    Py_XDECREF(old);
}

// The matrix of self, handed to the operation; null when it does not read.
template <class Op>
PyObject *onCopy(PyObject *self, Op op)
{
    // The operation gets a reference to this local, so it may use vyrMatrix calls that modify in
    // place without touching self.
    vyrMatrix m;
    if (!readMatrixObject(self, m))
        return nullptr;
    return op(m);
}

bool matrixArgument(PyObject *args, PyObject *kwargs, vyrMatrix &m)
{
    static const char *kw[] = {"mat", nullptr};
    PyObject *value = nullptr;
    // Optional for the parser, so that an omitted argument gets the message below and not
    // CPython's own.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &value))
        return false;
    if (!value) {
        raise("\"mat\" must be specified!");
        return false;
    }
    if (!isMatrix(value)) {
        raise("\"mat\" must be a vyrmath.Matrix type!");
        return false;
    }
    return readMatrixObject(value, m);
}

// The transforms shared by the instance methods and the class methods that
// start from the identity.
PyObject *translated(vyrMatrix m, PyObject *args, PyObject *kwargs)
{
    vyrVector v;
    if (!vectorFromArgument(args, kwargs, v))
        return nullptr;
    return newMatrixObject(m.translate(v));
}

// One argument serves both forms: vectorOrNumber fills v or s and says through scalar which one
// counts. A number goes to the one-argument scale, a vector scales each axis by its own component.
PyObject *scaled(vyrMatrix m, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"val", nullptr};
    PyObject *value = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &value))
        return nullptr;
    vyrVector v;
    double s = 0;
    bool scalar = false;
    if (!vectorOrNumber(value, v, s, scalar))
        return nullptr;
    return newMatrixObject(scalar ? m.scale(s) : m.scale(v.x, v.y, v.z));
}

PyObject *rotated(vyrMatrix m, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"vec", "left", nullptr};
    PyObject *value = nullptr;
    unsigned char left = 0;
    // The "b" format stores an integer from 0 to 255 and raises OverflowError outside that range.
    // True becomes 1, and any nonzero value selects rotate_left.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Ob", keywords(kw), &value, &left))
        return nullptr;
    if (!value) {
        raise("\"vec\" must be specified!");
        return nullptr;
    }
    vyrVector v;
    if (isVector(value)) {
        v = readVectorObject(value);
    } else if (isNumber(value) || PyList_Check(value) || PyTuple_Check(value)) {
        // A number, list or tuple becomes a temporary Vector first, so newVectorFrom decides what
        // is acceptable; the PyRef releases it after the components are read.
        PyRef vector(newVectorFrom(value));
        if (!vector)
            return nullptr;
        v = readVectorObject(vector.get());
    } else {
        raise("\"vec\" must be a vyrmath.Vector type!");
        return nullptr;
    }
    return newMatrixObject(left ? m.rotate_left(v.x, v.y, v.z) : m.rotate(v.x, v.y, v.z));
}

// Fills in zeros before tp_init runs, so data is not null even if the initialiser fails or is
// skipped. The tuple is made before the object: if it cannot be made, no object with null data is
// left behind.
PyObject *matrixNew(PyTypeObject *type, PyObject *, PyObject *)
{
    PyRef zeros(floatTuple(vyrMatrix(0.0)));
    if (!zeros)
        return nullptr;
    PyObject *self = type->tp_alloc(type, 0);
    if (self)
        asMatrix(self)->data = zeros.release();
    return self;
}

// Releases the tuple before tp_free, which gives back the memory that holds the pointer.
void matrixDealloc(PyObject *self)
{
    Py_CLEAR(asMatrix(self)->data);
    Py_TYPE(self)->tp_free(self);
}

// With no argument the zeros from matrixNew stay. A number goes on the diagonal, and a tuple or
// list supplies all sixteen values. In each case data is replaced only after the new tuple is
// complete, so a failure leaves the old values.
int matrixInit(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"values", nullptr};
    PyObject *values = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &values))
        return -1;
    if (!values)
        return 0;
    if (isNumber(values)) {
        const double n = PyFloat_AsDouble(values);
        // -1.0 is both a valid number and the error mark of PyFloat_AsDouble, so only the pending
        // exception tells them apart. An int such as 10**400 fails here with OverflowError.
        if (n == -1.0 && PyErr_Occurred())
            return -1;
        // Tuples are immutable, so the change is made in a list and converted back.
        PyRef tuple(PySequence_List(asMatrix(self)->data));
        if (!tuple)
            return -1;
        // In a 4x4 matrix stored row by row the diagonal is at 4 * i + i. Matrix(3) puts 3.0 at 0,
        // 5, 10 and 15 and keeps the zeros between. PyList_SetItem takes over the new float and
        // releases the old element.
        for (int i : {0, 5, 10, 15})
            if (PyList_SetItem(tuple.get(), i, PyFloat_FromDouble(n)) < 0)
                return -1;
        PyObject *data = PyList_AsTuple(tuple.get());
        if (!data)
            return -1;
        replaceData(self, data);
        return 0;
    }
    PyObject *data = matrixValues(values);
    if (!data)
        return -1;
    replaceData(self, data);
    return 0;
}

// A getter has to return a reference of its own, hence the increment. The tuple itself is handed
// out without a copy, which is fine because a script cannot change a tuple.
PyObject *getData(PyObject *self, void *)
{
    Py_INCREF(asMatrix(self)->data);
    return asMatrix(self)->data;
}

// The methods read data as sixteen numbers: nothing else may be set.
int setData(PyObject *self, PyObject *value, void *)
{
    // CPython calls the setter with null for "del m.data"; accepting that would leave no tuple for
    // the methods to read.
    if (!value) {
        raise("The Matrix data cannot be deleted!");
        return -1;
    }
    PyObject *data = matrixValues(value);
    if (!data)
        return -1;
    replaceData(self, data);
    return 0;
}

PyObject *matrixRepr(PyObject *self)
{
    bool ok = true;
    const QString text = scripting::reprText(asMatrix(self)->data, &ok);
    if (!ok)
        return nullptr;
    return scripting::typedRepr("vyrmath.Matrix", self, QStringLiteral(">\n") + text);
}

// Follows the stored numbers, so it changes whenever data is replaced. A Matrix used as a
// dictionary key or set member must not be inverted or otherwise changed while it is there.
Py_hash_t matrixHash(PyObject *self) { return PyObject_Hash(asMatrix(self)->data); }

// Supports only == and != between two matrices. Ordering raises in both branches: "<" against a
// number complains about the other type, "<" against a Matrix says the comparison is not
// implemented.
PyObject *matrixCompare(PyObject *self, PyObject *other, int op)
{
    if (!isMatrix(other)) {
        // Equality with anything else is an answer (False), not an error.
        if (op == Py_EQ || op == Py_NE)
            Py_RETURN_NOTIMPLEMENTED;
        setPythonError(QStringLiteral("Other value of comparison %1 must be a vyrmath.Matrix!").arg(compareOpName(op)));
        return nullptr;
    }
    if (op != Py_EQ && op != Py_NE) {
        setPythonError(QStringLiteral("Comparison not implemented: %1").arg(compareOpName(op)));
        return nullptr;
    }
    vyrMatrix a, b;
    if (!readMatrixObject(self, a) || !readMatrixObject(other, b))
        return nullptr;
    return PyBool_FromLong(op == Py_EQ ? a == b : a != b);
}

// These four are class methods, so the first parameter is the class and not a matrix; it is
// ignored.
PyObject *makeIdentity(PyObject *, PyObject *) { return newMatrixObject(vyrMatrix()); }
PyObject *makeTranslate(PyObject *, PyObject *args, PyObject *kwargs) { return translated(vyrMatrix(), args, kwargs); }
PyObject *makeScale(PyObject *, PyObject *args, PyObject *kwargs) { return scaled(vyrMatrix(), args, kwargs); }
PyObject *makeRotate(PyObject *, PyObject *args, PyObject *kwargs) { return rotated(vyrMatrix(), args, kwargs); }

// Reads the argument before self, so a wrong argument is reported first. The operation gets a
// changeable copy of self as m and the argument as o.
template <class Op>
PyObject *withOther(PyObject *self, PyObject *args, PyObject *kwargs, Op op)
{
    vyrMatrix other;
    if (!matrixArgument(args, kwargs, other))
        return nullptr;
    return onCopy(self, [&](vyrMatrix &m) { return op(m, other); });
}

PyObject *matrixAdd(PyObject *self, PyObject *args, PyObject *kwargs)
{
    return withOther(self, args, kwargs, [](vyrMatrix &m, const vyrMatrix &o) { return newMatrixObject(m += o); });
}

PyObject *matrixSub(PyObject *self, PyObject *args, PyObject *kwargs)
{
    return withOther(self, args, kwargs, [](vyrMatrix &m, const vyrMatrix &o) { return newMatrixObject(m -= o); });
}

// Self is the left operand: a.mul(b) computes a * b. Matrix products depend on the order, so
// swapping the operands would change results.
PyObject *matrixMul(PyObject *self, PyObject *args, PyObject *kwargs)
{
    return withOther(self, args, kwargs, [](vyrMatrix &m, const vyrMatrix &o) { return newMatrixObject(m * o); });
}

// Uses the same operator as ==, but a value that is not a Matrix raises an error here, while ==
// answers False.
PyObject *matrixIsEqual(PyObject *self, PyObject *args, PyObject *kwargs)
{
    return withOther(self, args, kwargs, [](vyrMatrix &m, const vyrMatrix &o) { return PyBool_FromLong(m == o); });
}

PyObject *matrixIsIdentity(PyObject *self, PyObject *)
{
    return onCopy(self, [](vyrMatrix &m) { return PyBool_FromLong(m.is_identity()); });
}

PyObject *matrixIsDeforming(PyObject *self, PyObject *)
{
    return onCopy(self, [](vyrMatrix &m) { return PyBool_FromLong(m.is_deforming()); });
}

PyObject *matrixIsTranslation(PyObject *self, PyObject *)
{
    return onCopy(self, [](vyrMatrix &m) { return PyBool_FromLong(m.is_translation()); });
}

// Changes self and returns True, or returns False when vyrMatrix cannot invert. The inversion runs
// on the copy and data is replaced only after success, so a False result or an error leaves self
// unchanged.
PyObject *matrixInvert(PyObject *self, PyObject *)
{
    return onCopy(self, [self](vyrMatrix &m) -> PyObject * {
        if (!m.invert())
            Py_RETURN_FALSE;
        PyObject *data = floatTuple(m);
        if (!data)
            return nullptr;
        replaceData(self, data);
        Py_RETURN_TRUE;
    });
}

PyObject *matrixTranspose(PyObject *self, PyObject *)
{
    return onCopy(self, [](vyrMatrix &m) {
        m.transpose();
        return newMatrixObject(m);
    });
}

PyObject *matrixNormalize(PyObject *self, PyObject *)
{
    return onCopy(self, [](vyrMatrix &m) { return newMatrixObject(m.normalize()); });
}

PyObject *matrixDet(PyObject *self, PyObject *)
{
    return onCopy(self, [](vyrMatrix &m) { return PyFloat_FromDouble(m.det4x4()); });
}

PyObject *matrixTranslate(PyObject *self, PyObject *args, PyObject *kwargs)
{
    return onCopy(self, [&](vyrMatrix &m) { return translated(m, args, kwargs); });
}

PyObject *matrixScale(PyObject *self, PyObject *args, PyObject *kwargs)
{
    return onCopy(self, [&](vyrMatrix &m) { return scaled(m, args, kwargs); });
}

// scale4 and scalePos: one number, 1.0 when omitted.
template <vyrMatrix &(vyrMatrix::*Op)(double)>
PyObject *matrixByNumber(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"num", nullptr};
    double num = 1.0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|d", keywords(kw), &num))
        return nullptr;
    return onCopy(self, [num](vyrMatrix &m) { return newMatrixObject((m.*Op)(num)); });
}

PyObject *matrixRotate(PyObject *self, PyObject *args, PyObject *kwargs)
{
    return onCopy(self, [&](vyrMatrix &m) { return rotated(m, args, kwargs); });
}

// Stricter than rotate: the axis has to be a Vector, and a list or number is refused. An omitted
// angle means one degree.
PyObject *matrixRotateAroundAxis(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"axis", "angle", nullptr};
    PyObject *axis = nullptr;
    double angle = 1.0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Od", keywords(kw), &axis, &angle))
        return nullptr;
    if (!axis) {
        raise("\"axis\" must be specified!");
        return nullptr;
    }
    if (!isVector(axis)) {
        raise("\"axis\" must be a vyrmath.Vector type!");
        return nullptr;
    }
    const vyrVector a = readVectorObject(axis);
    // The C++ call takes the angle first, the reverse of the order in Python.
    return onCopy(self, [&](vyrMatrix &m) { return newMatrixObject(m.rotate_around_axis_deg(angle, a)); });
}

// Returns the vectors in the order scale, rotate, translate, the same order setTransformation
// takes them in.
PyObject *matrixGetTransformation(PyObject *self, PyObject *)
{
    return onCopy(self, [](vyrMatrix &m) -> PyObject * {
        vyrVector s, r, t;
        m.get_transformation(s, r, t);
        PyRef vs(newVectorObject(s)), vr(newVectorObject(r)), vt(newVectorObject(t));
        if (!vs || !vr || !vt)
            return nullptr;
        // PyTuple_Pack adds references of its own, so the three PyRefs can release theirs on
        // return.
        return PyTuple_Pack(3, vs.get(), vr.get(), vt.get());
    });
}

// Works in place like invert but returns self, so calls can be chained. The arguments are parsed
// before the matrix is read, and data is replaced only once the new tuple exists.
PyObject *matrixSetTransformation(PyObject *self, PyObject *args, PyObject *kwargs)
{
    vyrVector s, r, t;
    if (!vectorTripleFromArguments(args, kwargs, s, r, t))
        return nullptr;
    return onCopy(self, [&](vyrMatrix &m) -> PyObject * {
        m.set_transformation(s, r, t);
        PyObject *data = floatTuple(m);
        if (!data)
            return nullptr;
        replaceData(self, data);
        // The caller receives a reference it owns; without this increment self would be released
        // once too often.
        Py_INCREF(self);
        return self;
    });
}

// Returns floats even where data holds ints: for Matrix made from 1 to 16, data starts with 1 and
// val() with 1.0.
PyObject *matrixVal(PyObject *self, PyObject *)
{
    return onCopy(self, [](vyrMatrix &m) { return floatTuple(m); });
}

PyObject *matrixDump(PyObject *self, PyObject *)
{
    return onCopy(self, [](vyrMatrix &m) {
        QString text;
        for (int row = 0; row < 4; ++row) {
            QString line = QStringLiteral("| ");
            // Values are stored row by row: row 1, column 1 is m[5], the second diagonal element.
            for (int col = 0; col < 4; ++col)
                line += QString::number(m[4 * row + col], 'f', 2) + QStringLiteral("  ");
            // Removes the two spaces after the last number, since the closing bar brings its own.
            // The first row of an identity becomes "| 1.00  0.00  0.00  0.00 |".
            line.chop(2);
            text += line + QStringLiteral(" |\n");
        }
        return stringToPython(text);
    });
}

constexpr int kKw = METH_VARARGS | METH_KEYWORDS;

// METH_CLASS makes the four make functions callable on the type itself. As elsewhere, kKw belongs
// to functions with a keyword parameter, and the null row ends the table.
PyMethodDef matrixMethods[] = {
    {"makeIdentity", makeIdentity, METH_NOARGS | METH_CLASS, "Creates an identity matrix (class method).\n"},
    {"makeTranslate", method(makeTranslate), kKw | METH_CLASS,
     "Creates an translation matrix from given input (class method).\n"},
    {"makeScale", method(makeScale), kKw | METH_CLASS, "Creates an scaling matrix from given input (class method).\n"},
    {"makeRotate", method(makeRotate), kKw | METH_CLASS, "Creates an rotation matrix from given input (class method).\n"},
    {"add", method(matrixAdd), kKw, "Add Matrix to a copy of this Matrix and return the result.\nmat = Matrix to add. *"},
    {"sub", method(matrixSub), kKw,
     "Subtract Matrix from a copy of this Matrix and return the result.\nmat = Matrix to subtract. *"},
    {"mul", method(matrixMul), kKw,
     "Multipy Matrix by a copy of this Matrix and return the result.\nmat = Matrix to multiply by. *"},
    {"isIdentity", matrixIsIdentity, METH_NOARGS, "Checks if the Matrix is the identity Matrix.\n"},
    {"isDeforming", matrixIsDeforming, METH_NOARGS, "Checks if the Matrix is deforming.\n"},
    {"isTranslation", matrixIsTranslation, METH_NOARGS, "Checks if the Matrix is a translation.\n"},
    {"isEqual", method(matrixIsEqual), kKw,
     "Checks if the Matrix is equal to the other Matrix.\nmat = Matrix to check equality against. *"},
    {"invert", matrixInvert, METH_NOARGS, "Inverts the Matrix.\n"},
    {"transpose", matrixTranspose, METH_NOARGS, "Transposes a copy of the Matrix and return the result.\n"},
    {"normalize", matrixNormalize, METH_NOARGS, "Normalizes a copy of the Matrix and return the result.\n"},
    {"det", matrixDet, METH_NOARGS, "Computes the determinant of the Matrix.\n"},
    {"translate", method(matrixTranslate), kKw,
     "Translate a copy of the Matrix by a Vector and return the result.\nvec = Vector to translate by. *"},
    {"scale", method(matrixScale), kKw,
     "Scale a copy of the Matrix by a Vector or number and return the result.\nval = Vector or number to scale "
     "with. *"},
    {"scale4", method(matrixByNumber<&vyrMatrix::scale4>), kKw,
     "Scale a copy of the Matrix by a number (all entries) and return the result.\nnum = Number to scale with. *"},
    {"scalePos", method(matrixByNumber<&vyrMatrix::scale_pos>), kKw,
     "Scale a copy of the Matrix \"position\" part by a number and return the result.\nnum = Number to scale with. *"},
    {"rotate", method(matrixRotate), kKw,
     "Rotate a copy of the Matrix by a Vector and return the result.\nvec = Vector to rotate by. *\nleft = Boolean "
     "for rotating left (default = False)."},
    {"rotateAroundAxis", method(matrixRotateAroundAxis), kKw,
     "Rotate a copy of the Matrix around an axis by an angle in degrees and return the result.\naxis = The axis as "
     "a Vector. *\nangle = The angle in degrees to rotate by. *"},
    {"getTransformation", matrixGetTransformation, METH_NOARGS, "Get scale, rotate and translate vectors from Matrix.\n"},
    {"setTransformation", method(matrixSetTransformation), kKw,
     "Set scale, rotate and translate parts of the Matrix.\nscale = Scale Vector. *\nrotate = Rotate Vector. "
     "*\ntrans = Translate Vector. *"},
    {"val", matrixVal, METH_NOARGS, "Returns the data of the Matrix.\n"},
    {"dump", matrixDump, METH_NOARGS, "Returns a string representation of the Matrix.\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef matrixGetSet[] = {
    {"data", getData, setData, "The Matrix data (4x4).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char *const matrixDoc =
    "Matrix enables mathematical operations of matrices and vectors.\n\n"
    "Its constructor takes either a number or a tuple/list of size 16.\n"
    "Examples:\n"
    "  vyrmath.Matrix(3) # -> (3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3)\n"
    "  vyrmath.Matrix((1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)) # -> (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, "
    "11, 12, 13, 14, 15, 16)\n";

// Hash and comparison are set together: a type that defines tp_richcompare without tp_hash does
// not inherit a hash and would be unhashable.
PyTypeObject makeType()
{
    PyTypeObject t = scripting::staticType("vyrmath.Matrix", sizeof(MatrixObject), matrixDoc);
    t.tp_new = matrixNew;
    t.tp_init = matrixInit;
    t.tp_dealloc = matrixDealloc;
    t.tp_repr = matrixRepr;
    t.tp_str = matrixRepr;
    t.tp_hash = matrixHash;
    t.tp_richcompare = matrixCompare;
    t.tp_methods = matrixMethods;
    t.tp_getset = matrixGetSet;
    return t;
}

} // namespace

PyTypeObject MatrixType = makeType();

bool registerMatrixType(PyObject *module)
{
    return scripting::addType(module, "Matrix", &MatrixType);
}

// Accepts the exact type only, not a subclass, and answers false for null.
bool isMatrix(PyObject *object) { return object && Py_IS_TYPE(object, &MatrixType); }

// Makes a Matrix from C++ without matrixNew and so without its temporary zeros. Readying the type
// here lets it work before registerMatrixType has run. Returns a new reference, or null with an
// error.
PyObject *newMatrixObject(const vyrMatrix &m)
{
    if (PyType_Ready(&MatrixType) < 0)
        return nullptr;
    PyRef data(floatTuple(m));
    if (!data)
        return nullptr;
    PyObject *self = MatrixType.tp_alloc(&MatrixType, 0);
    if (self)
        asMatrix(self)->data = data.release();
    return self;
}

// The caller must pass a Matrix, since neither the type nor the tuple's size is checked. On false
// the Python error is set and m may be partly overwritten, so it must not be used.
bool readMatrixObject(PyObject *matrix, vyrMatrix &m)
{
    PyObject *data = asMatrix(matrix)->data;
    for (int i = 0; i < 16; ++i) {
        PyObject *e = PyTuple_GET_ITEM(data, i);
        m[i] = PyFloat_Check(e) ? PyFloat_AS_DOUBLE(e) : PyLong_AsDouble(e);
        // A stored -1.0 is valid, so the pending exception decides. No older exception may be
        // pending on entry, or such an element would be taken for a failure.
        if (m[i] == -1.0 && PyErr_Occurred())
            return false;
    }
    return true;
}
