// The scene tree, undo, version and system, animation, scene state and
// information, model set and scene list functions.
#include "scripting/modules/vyrfamilies.h"
#include "scripting/modules/vyrhelpers.h"
#include "scripting/runtime/kscripthost.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/types/pyscenenode.h"
#include "scripting/types/pytypesupport.h"

#include <QtCore/QJsonDocument>

#include <cmath>

using scripting::keywords;
using scripting::method;

namespace {

// Sets the error and returns null, so handlers can end with it directly. The text is read as
// UTF-8.
PyObject *fail(const char *text)
{
    setPythonError(QString::fromUtf8(text));
    return nullptr;
}

// Makes a table-ready function from any host getter that returns a string list, with the getter
// fixed at compile time. With no host it returns null and does not touch the getter.
template <QStringList (KScriptHost::*Get)()>
PyObject *stringList(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringListToPython((host->*Get)()) : nullptr;
}

// The bool counterpart of stringList, used for the undo and contents queries.
template <bool (KScriptHost::*Get)()>
PyObject *flag(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyBool_FromLong((host->*Get)()) : nullptr;
}

PyObject *dumpTree(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // toJson gives UTF-8, which is what the Python call expects. The bytes stay in a named local
    // so that the pointer is valid during the call, and the explicit size saves a search for the
    // terminator.
    const QByteArray json = QJsonDocument(host->dumpTree()).toJson(QJsonDocument::Indented);
    return PyUnicode_FromStringAndSize(json.constData(), json.size());
}

PyObject *getSceneTree(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // The largest 32-bit value is the host's answer for no root. It must be caught before
    // newSceneNode, or the script would receive a node object with that number as its id.
    const quint32 root = host->getSceneTree();
    if (root == 0xFFFFFFFFu)
        return fail("Could not find root group! Make sure to load a scene.");
    return newSceneNode(root, kNodeGroup);
}

// Called without an argument it enables undo, since enable starts at 1; any non-zero value counts
// as true.
PyObject *setUndoEnabled(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"enable", nullptr};
    unsigned char enable = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|b", keywords(kw), &enable))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    host->setUndoEnabled(enable != 0);
    Py_RETURN_NONE;
}

// The tuple is fixed in the code and needs no host, so it works even where the other functions
// would fail for want of one. The four format letters must match the three ints and the string.
PyObject *getSolvaneVersion(PyObject *, PyObject *) { return Py_BuildValue("(iiis)", 8, 2, 80, "64 bit"); }

PyObject *getOS(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringToPython(host->osVersionName()) : nullptr;
}

PyObject *setAnimationTime(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"secs", nullptr};
    // The starting value of -1 makes an omitted argument fail the same test as a negative one.
    float seconds = -1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|f", keywords(kw), &seconds))
        return nullptr;
    // Written as a negated comparison so that NaN is refused too: every comparison with NaN is
    // false, and "seconds < 0" would let it through. Zero is accepted.
    if (!(seconds >= 0))
        return fail("Must specify a positive animation time in seconds!");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    host->setAnimationTime(seconds);
    Py_RETURN_NONE;
}

PyObject *getAnimationTime(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyFloat_FromDouble(double(host->getAnimationTime())) : nullptr;
}

PyObject *setAnimationFrame(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"frame", nullptr};
    int frame = -1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|i", keywords(kw), &frame))
        return nullptr;
    // The default of -1 lands here as well, so a missing frame and a negative one give the same
    // message. Frame 0 is valid.
    if (frame < 0)
        return fail("Must specify a positive animation frame!");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    host->setAnimationFrame(frame);
    Py_RETURN_NONE;
}

PyObject *getAnimationFrame(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyLong_FromLong(host->getAnimationFrame()) : nullptr;
}

PyObject *getAnimationInfo(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    const double duration = double(host->animationDuration());
    const int frames = host->animationFrameCount();
    // The format letters must match the C types exactly, as the values go through variable
    // arguments: 'd' reads a double, hence the conversion above, and 'i' reads an int.
    return Py_BuildValue("{s:d,s:i}", "duration", duration, "frames", frames);
}

// The path is kept outside the lambda because it is needed twice: converted to the Python result
// inside the recorded call, and tested afterwards to tell a failed screenshot from a good one.
PyObject *screenshot(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    QString path;
    PyObject *result = recordedHostCall([&] {
        path = host->screenshot();
        return stringToPython(path);
    });
    // Has to come before the path test. A null result already carries its own error, and Py_DECREF
    // must not be given null.
    if (!result)
        return nullptr;
    if (path.isEmpty()) {
        // An empty path has still produced a Python string, which this function owns, so it is
        // released before the error is returned in its place.
        Py_DECREF(result);
        return fail("Could not take screenshot!");
    }
    return result;
}

} // namespace

// The scale is the number of units in one metre, so 1000 is "mm". Matching uses an absolute
// tolerance because the inch and foot factors are rounded: 39.37 differs from the table by about
// 0.00008 and gives "in", while 3.28 is off by about 0.0008 and gives "unknown".
QString unitNameForScale(float scale)
{
    struct Unit {
        float scale;
        const char *name;
    };
    constexpr Unit kUnits[] = {{1.f, "m"}, {100.f, "cm"}, {1000.f, "mm"}, {39.37008f, "in"}, {3.2808399f, "ft"}};
    for (const Unit &u : kUnits)
        if (std::fabs(scale - u.scale) < 0.0001f)
            return QString::fromLatin1(u.name);
    return QStringLiteral("unknown");
}

namespace {

// Gathers the values from the host one by one and packs them into a single dict. Both the unit's
// name and its raw scale are included, so a script can still work with a scale that
// unitNameForScale does not know.
PyObject *getSceneInfo(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    const QString name = host->sceneName();
    const QString file = host->sceneFileName(true);
    const quint64 triangles = host->sceneTriangleCount();
    const quint64 objects = host->sceneObjectCount();
    const quint64 nurbs = host->sceneNurbsCount();
    const quint64 curves = host->sceneCurveCount();
    // Stands if the host does not fill in a resolution, the same fallback that the render
    // functions use.
    int width = 400, height = 400;
    host->sceneResolution(width, height);
    const float scale = host->sceneUnitScale();
    // Named locals keep the UTF-8 bytes alive while Py_BuildValue reads them through constData();
    // it copies the text into Python strings, so they may go afterwards.
    const QByteArray nameText = name.toUtf8(), fileText = file.toUtf8(), unit = unitNameForScale(scale).toUtf8();
    // 'K' reads an unsigned long long, and the casts make sure that is what is passed. A wrong
    // width would also misread the arguments after it.
    return Py_BuildValue("{s:s,s:s,s:K,s:K,s:K,s:K,s:s,s:d,s:i,s:i}", "name", nameText.constData(), "file",
                         fileText.constData(), "triangles", static_cast<unsigned long long>(triangles), "objects",
                         static_cast<unsigned long long>(objects), "nurbs", static_cast<unsigned long long>(nurbs),
                         "curves", static_cast<unsigned long long>(curves), "unit", unit.constData(), "unitScale",
                         double(scale), "width", width, "height", height);
}

PyObject *setSceneUnit(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"unit", "convert", nullptr};
    int unit = -1;
    unsigned char convert = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ib", keywords(kw), &unit, &convert))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // No range is checked here. The number goes to the host as given, including the -1 of an
    // omitted unit, and a false answer becomes the Python error.
    if (!host->setSceneUnit(unit, convert != 0))
        return fail("Invalid unit!");
    Py_RETURN_NONE;
}

PyObject *sync(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    host->sync();
    Py_RETURN_NONE;
}

PyObject *setModelSets(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"names", nullptr};
    PyObject *names = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &names))
        return nullptr;
    // Must precede PyList_GET_SIZE, which does not check the type. It also covers a missing
    // argument; a tuple or other sequence is refused.
    if (!names || !PyList_Check(names))
        return fail("Names must be defined as a list!");
    QStringList list;
    // An empty list is a valid request and skips the conversion, so the host receives an empty
    // list of names. If a conversion fails, null is returned without a new message.
    if (PyList_GET_SIZE(names) > 0) {
        bool ok = false;
        list = pythonToStringList(names, &ok);
        if (!ok)
            return nullptr;
    }
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] { return PyBool_FromLong(host->setModelSets(list)); });
}

PyObject *newModelSet(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"name", "cam", nullptr};
    const char *name = nullptr, *cam = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ss", keywords(kw), &name, &cam))
        return nullptr;
    const QString set = QString::fromUtf8(name);
    if (set.isEmpty())
        return fail("Name of model set cannot be empty!");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // An omitted camera is a null pointer, which becomes an empty string and is passed on as such.
    // Only the set's name is required.
    const QString camera = QString::fromUtf8(cam);
    return recordedHostCall([&] { return PyBool_FromLong(host->newModelSet(set, camera)); });
}

PyObject *removeModelSet(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"name", nullptr};
    const char *name = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", keywords(kw), &name))
        return nullptr;
    const QString set = QString::fromUtf8(name);
    // Catches both an omitted name and an empty one, since fromUtf8 turns a null pointer into an
    // empty string, and does so before the host is asked for.
    if (set.isEmpty())
        return fail("Name of model set cannot be empty!");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] { return PyBool_FromLong(host->removeModelSet(set)); });
}

// A read-only query, so it calls the host directly and converts the map it gets, unlike the model
// set changes above, which go through recordedHostCall.
PyObject *getActiveConfiguration(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? variantMapToPython(host->getActiveConfiguration()) : nullptr;
}

constexpr int kKw = METH_VARARGS | METH_KEYWORDS;

} // namespace

// Functions with a kwargs parameter go through method() with kKw; the rest take two parameters and
// METH_VARARGS. Mixing these up would make Python call a function with the wrong number of
// arguments.
VyrFunctionFamily treeFunctions()
{
    return {
        {"dumpTree", dumpTree, METH_VARARGS, "Dumps the scene tree as a JSON string."},
        {"getSceneTree", getSceneTree, METH_VARARGS,
         "Get vyr.SceneNode object representing the root of the scene tree."},
        {"setUndoEnabled", method(setUndoEnabled), kKw,
         "Enable or disable the undo/redo stack. When a script context is destroyed then undo is re-enabled if "
         "disabled.\nenable = Enable undo/redo (default = true)."},
        {"isUndoEnabled", flag<&KScriptHost::isUndoEnabled>, METH_VARARGS, "Check whether undo/redo stack is enabled."},
    };
}

// Plain getters appear as instantiations of stringList and flag, so exposing another host getter
// of that shape needs only a new row here.
VyrFunctionFamily sceneFunctions()
{
    return {
        {"getSolvaneVersion", getSolvaneVersion, METH_VARARGS,
         "Returns the Solvane version as (major, minor, build, arch) tuple, where arch is either \"32 bit\" or \"64 "
         "bit\"."},
        {"getOS", getOS, METH_VARARGS, "Returns the OS version string."},
        {"setAnimationTime", method(setAnimationTime), kKw,
         "Set the animation time in seconds.\nsecs = Time in seconds, 0 or more. *"},
        {"getAnimationTime", getAnimationTime, METH_VARARGS, "Returns the current animation time in seconds."},
        {"setAnimationFrame", method(setAnimationFrame), kKw, "Set the animation frame.\nframe = Frame, 0 or more. *"},
        {"getAnimationFrame", getAnimationFrame, METH_VARARGS, "Returns the current animation frame."},
        {"getAnimationInfo", getAnimationInfo, METH_VARARGS,
         "Returns information about the animation; the duration in seconds, and the amount of frames."},
        {"hasContents", flag<&KScriptHost::hasContents>, METH_VARARGS, "Determine if there is any content in the scene."},
        {"screenshot", screenshot, METH_VARARGS,
         "Take a screenshot of current realtime window state and return the path to it."},
        {"getSceneInfo", getSceneInfo, METH_VARARGS,
         "Returns information about the scene in a dict: name, file name, unit/meter scale and number of triangles, "
         "objects, nurbs, curves, and scene width/height."},
        {"setSceneUnit", method(setSceneUnit), kKw,
         "Set scene unit and rescale scene if desired.\nunit = vyr.UNIT_MM, vyr.UNIT_CM, vyr.UNIT_IN, vyr.UNIT_FT or "
         "vyr.UNIT_M. *\nkeep = Rescale the scene to keep its size (default = true)."},
        {"sync", sync, METH_VARARGS, "Synchronize event queue to enforce pending operations."},
        {"setModelSets", method(setModelSets), kKw,
         "Set active model sets and deativate all others. It returns true if all names of model sets could be "
         "activated, and thus false even if only some were activated.\nnames = List of model set names; the name "
         "'Default' sets the default model set and an empty list deactivates all model sets. *"},
        {"getModelSets", stringList<&KScriptHost::getModelSets>, METH_VARARGS, "Returns the list of active model sets."},
        {"newModelSet", method(newModelSet), kKw,
         "Create a new model set.\nname = Name of the model set. *\ncam = Camera of the model set (default = none)."},
        {"removeModelSet", method(removeModelSet), kKw,
         "Remove a model set. If current model set is to be removed then the default model set is chosen.\nname = "
         "Name of the model set. *"},
        {"getExternalFiles", stringList<&KScriptHost::getExternalFiles>, METH_VARARGS,
         "Returns a list of all external files needed by the current scene."},
        {"getActiveConfiguration", getActiveConfiguration, METH_VARARGS,
         "Returns a dict of the current active configuration."},
        {"getRenderLayers", stringList<&KScriptHost::getRenderLayers>, METH_VARARGS,
         "Returns a list of render layers in the current scene."},
    };
}
