// The camera functions: create, remove, save and choose cameras, and place
// the active one.
#include "scripting/modules/vyrfamilies.h"
#include "scripting/modules/vyrhelpers.h"
#include "scripting/runtime/kscripthost.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/types/pytypesupport.h"

#include <algorithm>
#include <cmath>

using scripting::keywords;
using scripting::method;

namespace {

// Returns null so that a caller can set the error and leave in one statement.
PyObject *fail(const char *text)
{
    setPythonError(QString::fromUtf8(text));
    return nullptr;
}

// A "name" argument that must not be empty; false with the error.
bool cameraName(PyObject *args, PyObject *kwargs, QString &name)
{
    static const char *kw[] = {"name", nullptr};
    // The argument is optional to the parser, so a missing name stays null, turns into an empty
    // QString and gets the same message as an explicit empty one.
    const char *text = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", keywords(kw), &text))
        return false;
    name = QString::fromUtf8(text);
    if (name.isEmpty()) {
        fail("Camera name cannot be empty!");
        return false;
    }
    return true;
}

PyObject *newCamera(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"name", "unique", nullptr};
    const char *text = nullptr;
    // The "b" format stores an unsigned char, so the variable must have exactly that type. True
    // arrives as 1, any nonzero value counts as true, and a number outside 0 to 255 raises
    // OverflowError in the parser.
    unsigned char unique = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|sb", keywords(kw), &text, &unique))
        return nullptr;
    const QString name = QString::fromUtf8(text);
    if (name.isEmpty())
        return fail("Camera name cannot be empty!");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // A false from the host is returned as Python's False, not raised as an error.
    return recordedHostCall([&] { return PyBool_FromLong(host->newCamera(name, unique != 0)); });
}

PyObject *removeCamera(PyObject *, PyObject *args, PyObject *kwargs)
{
    QString name;
    // The name is checked before the host is looked up, so an empty name gives its own message
    // even when there is no host.
    if (!cameraName(args, kwargs, name))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] { return PyBool_FromLong(host->removeCamera(name)); });
}

PyObject *setCamera(PyObject *, PyObject *args, PyObject *kwargs)
{
    QString name;
    if (!cameraName(args, kwargs, name))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // The host's answer: an unknown camera is False, not a silent None.
    return recordedHostCall([&] { return PyBool_FromLong(host->setCamera(name)); });
}

// A plain query: it calls the host directly instead of going through recordedHostCall.
PyObject *isCameraUnsaved(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyBool_FromLong(host->isCameraUnsaved()) : nullptr;
}

PyObject *saveCamera(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // Py_RETURN_NONE leaves the lambda, not saveCamera; the None becomes the lambda's result.
    return recordedHostCall([&] {
        host->saveCamera();
        Py_RETURN_NONE;
    });
}

PyObject *getCamera(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringToPython(host->getCamera()) : nullptr;
}

PyObject *getCameras(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringListToPython(host->getCameras()) : nullptr;
}

// Pairs a Python keyword with the host method that takes the vector, so that one template can
// serve position, direction and up.
struct VectorSetter {
    const char *keyword;
    void (KScriptHost::*apply)(const vyrVector &);
};

// These three are template arguments by reference, which requires objects with static storage, so
// they cannot become locals.
constexpr VectorSetter kPosition{"pos", &KScriptHost::setCameraPosition};
constexpr VectorSetter kDirection{"dir", &KScriptHost::setCameraDirection};
constexpr VectorSetter kUp{"up", &KScriptHost::setCameraUp};

// Each instantiation is a separate function with the plain signature the method table needs; the
// setter is bound at compile time because the table entry has no room for extra data.
template <const VectorSetter &S>
PyObject *vectorSetter(PyObject *, PyObject *args, PyObject *kwargs)
{
    const char *kw[] = {S.keyword, nullptr};
    PyObject *value = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &value))
        return nullptr;
    bool ok = false;
    const vyrVector v = pythonToVector(value, &ok);
    // Returning null is valid only with a Python exception set, so this relies on pythonToVector
    // having set one when it clears ok.
    if (!ok)
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    (host->*S.apply)(v);
    Py_RETURN_NONE;
}

// The parameter type is a non-const member function without arguments. A host getter declared
// const would not match it and the table below would stop compiling.
template <vyrVector (KScriptHost::*Get)()>
PyObject *vectorGetter(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    const vyrVector v = (host->*Get)();
    return vectorToPython(v.x, v.y, v.z);
}

// Takes an object or a point. An object wins when both are given, and the point is then not even
// converted, so a malformed one goes unnoticed.
PyObject *setCameraLookAt(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"obj", "pt", nullptr};
    // Marks that no object was given. The "I" format does no overflow check, so a script passing
    // -1 also ends up with this value and is treated as having given no object.
    unsigned int obj = 0xFFFFFFFFu;
    PyObject *pt = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|IO", keywords(kw), &obj, &pt))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    if (obj != 0xFFFFFFFFu) {
        host->setCameraLookAtObject(obj);
        Py_RETURN_NONE;
    }
    if (!pt)
        return fail("Must supply object or point!");
    bool ok = false;
    const vyrVector point = pythonToVector(pt, &ok);
    if (!ok)
        return nullptr;
    host->setCameraLookAtPoint(point);
    Py_RETURN_NONE;
}

// Angles left out are sent as 0, not kept from the camera: a call with azimuth alone also resets
// inclination and twist.
PyObject *setSphericalCamera(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"azimuth", "incl", "twist", nullptr};
    float azimuth = 0, inclination = 0, twist = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|fff", keywords(kw), &azimuth, &inclination, &twist))
        return nullptr;
    // The range test is written in negated form so that NaN, for which both comparisons are false,
    // is rejected as well. The ends are allowed: 180 passes and 180.5 does not.
    if (!(azimuth >= -180 && azimuth <= 180))
        return fail("Azimuth must be in range [-180, 180]!");
    if (!(inclination >= -90 && inclination <= 90))
        return fail("Inclination must be in range [-90, 90]!");
    if (!(twist >= -180 && twist <= 180))
        return fail("Twist must be in range [-180, 180]!");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    host->setSphericalCamera(azimuth, inclination, twist);
    Py_RETURN_NONE;
}

PyObject *getSphericalCamera(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    float azimuth = 0, inclination = 0, twist = 0;
    host->getSphericalCamera(azimuth, inclination, twist);
    // The square brackets build a list. The floats are widened to double, so a stored 0.1f reads
    // back as about 0.10000000149.
    return Py_BuildValue("[ddd]", double(azimuth), double(inclination), double(twist));
}

// Zero in the sense of a relative comparison with 1 at 1e-12.
bool fuzzyZero(double d)
{
    // Shifting by 1 turns the relative test into an absolute one near zero. For 1e-13 the left
    // side is about 0.1, at most 1, so it counts as zero; for 1e-6 it is about 1000000, so it does
    // not.
    const double shifted = d + 1.0;
    return std::fabs(shifted - 1.0) * 1e12 <= std::min(std::fabs(shifted), 1.0);
}

PyObject *setCameraDistance(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"dist", nullptr};
    float distance = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|f", keywords(kw), &distance))
        return nullptr;
    // The first test catches negatives, zero, NaN and a missing argument, which leaves the 0
    // default. The second catches positive values too small to be a distance, such as 1e-13.
    if (!(double(distance) > 0) || fuzzyZero(double(distance)))
        return fail("Distance cannot be <= 0!");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    host->setCameraDistance(distance);
    Py_RETURN_NONE;
}

PyObject *getCameraDistance(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyFloat_FromDouble(double(host->getCameraDistance())) : nullptr;
}

PyObject *setStandardView(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"view", nullptr};
    int view = -1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|i", keywords(kw), &view))
        return nullptr;
    // The default of -1 gets its own message; an explicit -1 is indistinguishable from a missing
    // argument.
    if (view == -1)
        return fail("Must specify a standard view!");
    // Accepted views run from 1 to 7, both included. The check keeps other numbers from reaching
    // the host.
    if (view < 1 || view > 7)
        return fail("Must specify a valid standard view!");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    host->setStandardView(view);
    Py_RETURN_NONE;
}

constexpr int kKw = METH_VARARGS | METH_KEYWORDS;

} // namespace

// The flags must agree with each function's signature. Functions with a kwargs parameter need kKw,
// since under METH_VARARGS alone Python would call them with two arguments; they pass through
// method() to fit the table's pointer type. The plain getters accept positional arguments and
// ignore them. No null entry ends this list, unlike a complete method table.
VyrFunctionFamily cameraFunctions()
{
    return {
        {"newCamera", method(newCamera), kKw,
         "Creates a new camera and makes it active. If not creating unique name and the name exists then it returns "
         "false.\nname = Name of the camera. *\nunique = Make the name unique (default = false)."},
        {"removeCamera", method(removeCamera), kKw, "Removes a camera.\nname = Name of the camera. *"},
        {"isCameraUnsaved", isCameraUnsaved, METH_VARARGS, "Checks if current camera has unsaved changes."},
        {"saveCamera", saveCamera, METH_VARARGS, "Saves current camera if there are unsaved changes."},
        {"getCamera", getCamera, METH_VARARGS, "Retrieves the currently active camera of the scene."},
        {"getCameras", getCameras, METH_VARARGS, "Retrieves the cameras of the scene."},
        {"setCamera", method(setCamera), kKw, "Sets the active camera of the scene.\ncamera = Name of the camera. *"},
        {"setCameraPosition", method(vectorSetter<kPosition>), kKw,
         "Sets the position of the active camera of the scene.\npos = Position (x, y, z). *"},
        {"getCameraPosition", vectorGetter<&KScriptHost::getCameraPosition>, METH_VARARGS,
         "Gets the position of the active camera of the scene."},
        {"setCameraDirection", method(vectorSetter<kDirection>), kKw,
         "Sets the direction of the active camera of the scene.\ndir = Direction (x, y, z). *"},
        {"getCameraDirection", vectorGetter<&KScriptHost::getCameraDirection>, METH_VARARGS,
         "Gets the direction of the active camera of the scene."},
        {"setCameraUp", method(vectorSetter<kUp>), kKw,
         "Sets the up vector of the active camera of the scene.\nup = Up vector (x, y, z). *"},
        {"getCameraUp", vectorGetter<&KScriptHost::getCameraUp>, METH_VARARGS,
         "Gets the up vector of the active camera of the scene."},
        {"setCameraLookAt", method(setCameraLookAt), kKw,
         "Set camera to look at an object or a point.\nobj = Object ID to look at (default = none).\npt = Point (x, "
         "y, z) to look at (default = none)."},
        {"getCameraLookAt", vectorGetter<&KScriptHost::getCameraLookAt>, METH_VARARGS,
         "Gets the lool-at point of the active camera of the scene."},
        {"setSphericalCamera", method(setSphericalCamera), kKw,
         "Set spherical information of active camera: azimuth, inclination, and twist.\nazimuth = Azimuth in "
         "[-180, 180] (default = 0).\nincl = Inclination in [-90, 90] (default = 0).\ntwist = Twist in [-180, 180] "
         "(default = 0)."},
        {"getSphericalCamera", getSphericalCamera, METH_VARARGS,
         "Get spherical information in degrees of active camera as a list: azimuth, inclination, and\ntwist."},
        {"setCameraDistance", method(setCameraDistance), kKw,
         "Set distance from active camera to pivot/look-at point.\ndist = Distance above 0. *"},
        {"getCameraDistance", getCameraDistance, METH_VARARGS, "Get distance from active camera to pivot/look-at point."},
        {"setStandardView", method(setStandardView), kKw,
         "Set standard view of currently active camera.\nview = vyr.VIEW_FRONT, vyr.VIEW_BACK, vyr.VIEW_LEFT, "
         "vyr.VIEW_RIGHT, vyr.VIEW_TOP, vyr.VIEW_BOTTOM or vyr.VIEW_ISOMETRIC. *"},
    };
}
