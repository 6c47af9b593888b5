/*
 * Gives scripts a stateless object whose methods read and change the scene's environment through
 * the installed KScriptHost. Before a setter calls the host inside recordedHostCall, its arguments
 * are parsed, the host is found and any rule on the value is tested; getters ask the host directly
 * and convert the answer. Templates produce the plain float, switch and colour functions, and
 * those with rules of their own are written out. The method table binds them to the type, which
 * makeType fills in before registerEnvType or newEnvObject readies it.
 */
#include "scripting/types/pyenv.h"

#include "scripting/modules/vyrhelpers.h"
#include "scripting/runtime/kscripthost.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/types/pytypesupport.h"

using scripting::keywords;
using scripting::method;
using scripting::parseFloat;
using scripting::parseSwitch;

namespace {

// A number the host takes as a 32-bit float, with its range test.
struct FloatSetter {
    // The Python keyword of the argument, which is part of the script interface: renaming it
    // breaks scripts that pass it by name.
    const char *keyword;
    // Sees the value as a 32-bit float. The tests state what must hold, so NaN, which fails these
    // comparisons, is refused.
    bool (*inRange)(float);
    const char *message;
    // The bool it returns becomes the setter's True or False in Python.
    bool (KScriptHost::*apply)(float);
};

constexpr FloatSetter kBrightness{"value", [](float v) { return v > 0; },
                                  "Environment brightness must be a float larger than 0!",
                                  &KScriptHost::envSetBrightness};
constexpr FloatSetter kSize{"size", [](float v) { return v > 0; }, "Environment size must be a float larger than 0!",
                            &KScriptHost::envSetSize};
// Both ends belong to the range: 0.5 passes, 0.51 is refused.
constexpr FloatSetter kHeight{"height", [](float v) { return v >= -0.5f && v <= 0.5f; },
                              "Environment height must be a float in range [-0.5, 0.5]!", &KScriptHost::envSetHeight};
// Half open and without wrapping: 359.5 passes, while 360 and -90 are refused instead of becoming
// 0 and 270.
constexpr FloatSetter kRotation{"rotation", [](float v) { return v >= 0 && v < 360; },
                                "Environment rotation must be a float in range [0, 360[!",
                                &KScriptHost::envSetRotation};
constexpr FloatSetter kGroundSize{"size", [](float v) { return v > 0; },
                                  "Environment ground size must be a number larger than zero!",
                                  &KScriptHost::envSetGroundSize};

// S refers to one of the constants above, so each instantiation is a separate function with the
// plain signature a method table needs, and the setting it serves is fixed at compile time.
template <const FloatSetter &S>
PyObject *floatSetter(PyObject *, PyObject *args, PyObject *kwargs)
{
    float value = 0;
    if (!parseFloat(args, kwargs, S.keyword, value))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    // Returning null relies on requireScriptHost having set a Python error: CPython raises
    // SystemError for a null result without one.
    if (!host)
        return nullptr;
    // Tested before recordedHostCall, so a refused value reaches neither it nor the host.
    if (!S.inRange(value)) {
        setPythonError(QString::fromUtf8(S.message));
        return nullptr;
    }
    return recordedHostCall([&] { return PyBool_FromLong((host->*S.apply)(value)); });
}

// The host's float is widened to Python's double with its rounding intact: 0.1f reads as
// 0.10000000149011612, so a script should compare with a tolerance.
template <float (KScriptHost::*Get)()>
PyObject *floatGetter(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyFloat_FromDouble((host->*Get)()) : nullptr;
}

// One body for every on/off setting that has no condition of its own. The bool returned is the
// host's answer to the call, not the new state of the switch.
template <bool (KScriptHost::*Set)(bool)>
PyObject *switchSetter(PyObject *, PyObject *args, PyObject *kwargs)
{
    bool enable = false;
    if (!parseSwitch(args, kwargs, "enable", enable))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] { return PyBool_FromLong((host->*Set)(enable)); });
}

template <bool (KScriptHost::*Get)()>
PyObject *switchGetter(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyBool_FromLong((host->*Get)()) : nullptr;
}

// The colour argument; false with its error.
bool colorArgument(PyObject *args, PyObject *kwargs, QColor &color)
{
    static const char *kw[] = {"color", nullptr};
    PyObject *value = nullptr;
    // The bar makes the argument optional for the parser, so an omitted colour leaves value null
    // and the verdict to pythonToColor, which reports through ok.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &value))
        return false;
    bool ok = false;
    color = pythonToColor(value, &ok);
    return ok;
}

// Returns None, since no result is taken from the host call; the other setters here return a bool.
PyObject *setBackgroundColor(PyObject *, PyObject *args, PyObject *kwargs)
{
    KScriptHost *host = requireScriptHost();
    QColor color;
    // Without a host the colour is not parsed at all, so the error about the host is the one the
    // script sees.
    if (!host || !colorArgument(args, kwargs, color))
        return nullptr;
    return recordedHostCall([&] {
        host->setBackgroundColor(color);
        Py_RETURN_NONE;
    });
}

PyObject *setGroundShadowsColor(PyObject *, PyObject *args, PyObject *kwargs)
{
    KScriptHost *host = requireScriptHost();
    QColor color;
    if (!host || !colorArgument(args, kwargs, color))
        return nullptr;
    return recordedHostCall([&] { return PyBool_FromLong(host->envSetGroundShadowsColor(color)); });
}

// Gives the components as integers from 0 to 255 and leaves out alpha: pure red is (255, 0, 0) at
// any opacity.
template <QColor (KScriptHost::*Get)()>
PyObject *colorGetter(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    const QColor c = (host->*Get)();
    return Py_BuildValue("(iii)", c.red(), c.green(), c.blue());
}

// A path argument decoded from UTF-8, empty when omitted.
bool pathArgument(PyObject *args, PyObject *kwargs, QString &path)
{
    static const char *kw[] = {"path", nullptr};
    const char *text = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", keywords(kw), &text))
        return false;
    // An omitted path leaves text null, which fromUtf8 turns into an empty string, so callers
    // cannot tell it from "". The bytes belong to the Python argument; the QString is a copy that
    // may outlive it.
    path = QString::fromUtf8(text);
    return true;
}

PyObject *getName(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringToPython(host->envGetName()) : nullptr;
}

// Written out instead of using switchSetter because this setting depends on another one.
PyObject *setOcclusionGroundShadows(PyObject *, PyObject *args, PyObject *kwargs)
{
    bool enable = false;
    if (!parseSwitch(args, kwargs, "enable", enable))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // Only enabling needs ground shadows; switching off is passed on in either state. A script
    // that wants both therefore has to call setGroundShadows(True) first.
    if (enable && !host->envGetGroundShadows()) {
        setPythonError(QStringLiteral("Occlusion ground shadows cannot be enabled when ground shadows are disabled!"));
        return nullptr;
    }
    return recordedHostCall([&] { return PyBool_FromLong(host->envSetOcclusionGroundShadows(enable)); });
}

PyObject *setLightingEnvironment(PyObject *, PyObject *args, PyObject *kwargs)
{
    QString path;
    if (!pathArgument(args, kwargs, path))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // Without a path the current image is applied again: the way back from
    // a backplate or a background colour to the environment.
    if (path.isEmpty())
        path = host->getEnvironmentImage();
    // The current image, if needed, was looked up before this point, so the recorded call contains
    // the change alone.
    return recordedHostCall([&] { return PyBool_FromLong(host->setEnvironmentImage(path)); });
}

PyObject *getLightingEnvironment(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringToPython(host->getEnvironmentImage()) : nullptr;
}

PyObject *setBackplateImage(PyObject *, PyObject *args, PyObject *kwargs)
{
    QString path;
    if (!pathArgument(args, kwargs, path))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // Catches an omitted path as well as "", so this method cannot be used to take a backplate
    // away.
    if (path.isEmpty()) {
        setPythonError(QStringLiteral("Path cannot be empty!"));
        return nullptr;
    }
    return recordedHostCall([&] { return PyBool_FromLong(host->setBackplateImage(path)); });
}

PyObject *getBackplateImage(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    const QString path = host->getBackplateImage();
    // An empty path from the host means no backplate and becomes None, whereas
    // getLightingEnvironment hands on an empty string as it is.
    if (path.isEmpty())
        Py_RETURN_NONE;
    return stringToPython(path);
}

// Reads neither the arguments nor the keywords, which is why newEnvObject may pass null for both.
PyObject *envNew(PyTypeObject *type, PyObject *, PyObject *) { return type->tp_alloc(type, 0); }

// Accepts and ignores whatever the constructor was given: vyr.Env(1, x=2) works like vyr.Env().
int envInit(PyObject *, PyObject *, PyObject *) { return 0; }

// The name comes from the host at the time of the call, so repr() and str() raise when there is
// none.
PyObject *envRepr(PyObject *self)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return scripting::typedRepr("vyr.Env", self, QStringLiteral(", name: \"%1\">").arg(host->envGetName()));
}

// For functions with a third, keyword parameter. CPython chooses the form of the call by these
// flags, so flag and signature must agree.
constexpr int kKw = METH_VARARGS | METH_KEYWORDS;

// CPython keeps pointers into this table, so it has to live as long as the type, and the null row
// marks its end. Functions that take keywords go through method() to fit the table's pointer type
// and need kKw; those without arguments use METH_NOARGS.
PyMethodDef envMethods[] = {
    {"getName", getName, METH_NOARGS, "Get environment name."},
    {"setBrightness", method(floatSetter<kBrightness>), kKw,
     "Set environment brightness.\nvalue = Brightness value to set in the form of a float. *"},
    {"getBrightness", floatGetter<&KScriptHost::envGetBrightness>, METH_NOARGS,
     "Get environment brightness in the form of a float value."},
    {"setSize", method(floatSetter<kSize>), kKw,
     "Set environment size.\nsize = Environment size in the form of a number value in meters. *"},
    {"getSize", floatGetter<&KScriptHost::envGetSize>, METH_NOARGS, "Get environment size."},
    {"setHeight", method(floatSetter<kHeight>), kKw,
     "Set environment height.\nheight = Environment height in the form of a float value in [-0.5, 0.5]. *"},
    {"getHeight", floatGetter<&KScriptHost::envGetHeight>, METH_NOARGS, "Get environment height."},
    {"setRotation", method(floatSetter<kRotation>), kKw,
     "Set environment rotation.\nrotation = Environment rotation in the form of a float value in [0, 360[. *"},
    {"getRotation", floatGetter<&KScriptHost::envGetRotation>, METH_NOARGS, "Get environment rotation."},
    {"setLightingEnvironment", method(setLightingEnvironment), kKw,
     "Applies an image as the scene's lighting environment. When no path is specified then current lighting "
     "environment is used, which is useful when switching from backplate or color background to lighitng "
     "environment.\npath = Path to the environment image to apply. *"},
    {"getLightingEnvironment", getLightingEnvironment, METH_NOARGS, "Get the environment image."},
    {"setBackplateImage", method(setBackplateImage), kKw,
     "Applies backplate image to the scene.\npath = Path to the backplate image. *"},
    {"getBackplateImage", getBackplateImage, METH_NOARGS, "Get backplate image, if set."},
    {"setBackgroundColor", method(setBackgroundColor), kKw,
     "Apply RGB color as the background color.\ncolor = RGB color tuple. *"},
    {"getBackgroundColor", colorGetter<&KScriptHost::getBackgroundColor>, METH_NOARGS,
     "Get background color as an RGB tuple."},
    {"setGroundShadows", method(switchSetter<&KScriptHost::envSetGroundShadows>), kKw,
     "Enable or disable ground shadows.\nenable = Boolean value for enabling or disabling ground shadows. *"},
    {"getGroundShadows", switchGetter<&KScriptHost::envGetGroundShadows>, METH_NOARGS,
     "Returns whether ground shadows are enabled or disabled."},
    {"setGroundShadowsColor", method(setGroundShadowsColor), kKw,
     "Apply RGB color as the ground shadows color.\ncolor = RGB color tuple. *"},
    {"getGroundShadowsColor", colorGetter<&KScriptHost::envGetGroundShadowsColor>, METH_NOARGS,
     "Get ground shadows color as an RGB tuple."},
    {"setOcclusionGroundShadows", method(setOcclusionGroundShadows), kKw,
     "Enable or disable occlusion ground shadows. It is only possible when ground shadows are enabled.\nenable = "
     "Boolean value for enabling or disabling occlusion ground shadows. *"},
    {"getOcclusionGroundShadows", switchGetter<&KScriptHost::envGetOcclusionGroundShadows>, METH_NOARGS,
     "Returns whether occlusion ground shadows are enabled or disabled."},
    {"setGroundReflections", method(switchSetter<&KScriptHost::envSetGroundReflections>), kKw,
     "Enable or disable ground reflections.\nenable = Boolean value for enabling or disabling ground reflections. *"},
    {"getGroundReflections", switchGetter<&KScriptHost::envGetGroundReflections>, METH_NOARGS,
     "Returns whether ground reflections are enabled or disabled."},
    {"setFlattenGround", method(switchSetter<&KScriptHost::envSetFlattenGround>), kKw,
     "Enable or disable flattening of the ground.\nenable = Boolean value for enabling or disabling flattening of "
     "the ground. *"},
    {"getFlattenGround", switchGetter<&KScriptHost::envGetFlattenGround>, METH_NOARGS,
     "Returns whether flattening of the ground is enabled or disabled."},
    {"setGroundSize", method(floatSetter<kGroundSize>), kKw,
     "Set environment ground size.\nsize = Environment ground size in the form of a number larger than zero (in "
     "meters). *"},
    {"getGroundSize", floatGetter<&KScriptHost::envGetGroundSize>, METH_NOARGS, "Get environment ground size."},
    {nullptr, nullptr, 0, nullptr},
};

// The slots are set before the type is readied, because PyType_Ready derives attributes such as
// __repr__ from them; a slot filled in afterwards would not get one.
PyTypeObject makeType()
{
    PyTypeObject t = scripting::staticType("vyr.Env", sizeof(PyObject),
                                           "Env encapsulates environment settings in a clear and consise way.");
    t.tp_new = envNew;
    t.tp_init = envInit;
    t.tp_repr = envRepr;
    t.tp_str = envRepr;
    t.tp_methods = envMethods;
    return t;
}

} // namespace

// Not usable for making objects until PyType_Ready has run on it.
PyTypeObject EnvType = makeType();

bool registerEnvType(PyObject *module)
{
    return scripting::addType(module, "Env", &EnvType);
}

PyObject *newEnvObject()
{
    // PyType_Ready returns at once for a type that is ready, so this works both before and after
    // registerEnvType.
    if (PyType_Ready(&EnvType) < 0)
        return nullptr;
    return envNew(&EnvType, nullptr, nullptr);
}
