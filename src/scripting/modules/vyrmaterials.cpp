// The material, library, object, environment and lighting functions.
#include "scripting/modules/vyrfamilies.h"
#include "scripting/modules/vyrhelpers.h"
#include "scripting/runtime/kscripthost.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/types/pyenv.h"
#include "scripting/types/pytypesupport.h"

#include <string>

using scripting::keywords;
using scripting::method;

namespace {

// Raises the text and returns null for use in a return statement; pathArgument calls it for the
// error alone.
PyObject *fail(const char *text)
{
    setPythonError(QString::fromUtf8(text));
    return nullptr;
}

// Put in front of the help texts that materialFunctions assembles at run time; the trailing line
// break keeps the notice on its own line.
constexpr const char *kDeprecated = "DEPRECATED in Solvane 8 and will be removed in v9!\n";

// The host getter is a template argument because a method table entry holds a bare function
// pointer with no room for extra data, so each getter needs its own instance. The positional
// arguments are ignored, not refused, as the entries are registered with METH_VARARGS.
template <QStringList (KScriptHost::*Get)()>
PyObject *stringList(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringListToPython((host->*Get)()) : nullptr;
}

// Same scheme as stringList for getters that take a filter. The arguments are parsed before the
// host is asked for, so a wrong argument is reported first; an omitted filter reaches the host as
// an empty string.
template <QStringList (KScriptHost::*Get)(const QString &)>
PyObject *libraryList(PyObject *, PyObject *args, PyObject *kwargs)
{
    QString filter;
    if (!parseFilterArgument(args, kwargs, filter))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    return host ? stringListToPython((host->*Get)(filter)) : nullptr;
}

// Returns the ids through idListToPython, or null when requireScriptHost gives no host.
PyObject *getObjects(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? idListToPython(host->getObjects()) : nullptr;
}

PyObject *getObjectMaterial(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"obj", nullptr};
    // The value sent to the host when obj is omitted. The "I" format does no overflow check and
    // keeps the low 32 bits, so a script passing -1 sends the same value, 4294967295.
    unsigned int obj = 0xFFFFFFFFu;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|I", keywords(kw), &obj))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    const QString material = host->getObjectMaterial(obj);
    // Tests for null and not for empty: a null string becomes None, while an empty but non-null
    // name is returned as "".
    if (material.isNull())
        Py_RETURN_NONE;
    return stringToPython(material);
}

// Reads and converts all arguments before the host is touched, so one bad id in a list means that
// no object is changed.
PyObject *setObjectMaterial(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"mat", "obj", nullptr};
    const char *mat = nullptr;
    PyObject *obj = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|sO", keywords(kw), &mat, &obj))
        return nullptr;
    const QString material = QString::fromUtf8(mat);
    if (material.isEmpty())
        return fail("Material cannot be empty!");
    bool ok = false;
    // Takes a single id or a tuple or list of them, so the code below deals only with a list. On
    // failure the conversion must have set the Python error, as none is raised here.
    const QList<quint32> ids = pythonToUIntList(obj, &ok);
    if (!ok)
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // The loop runs through all ids before recorded messages are looked at. If a warning was
    // recorded, the script gets an exception, but nothing here takes back the assignments already
    // made.
    return recordedHostCall([&] {
        for (quint32 id : ids)
            host->setObjectMaterial(material, id);
        // Called once after the loop and not per object: three ids give three assignments and one
        // sync.
        host->sync();
        Py_RETURN_NONE;
    });
}

// Has three outcomes for the script: True or False as the host answers, or an exception when the
// host recorded a warning or error box during the call.
PyObject *setMaterialTemplate(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"name", "showSel", nullptr};
    const char *text = nullptr;
    // One byte wide to match the "b" format, which writes an unsigned char.
    unsigned char showSel = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|sb", keywords(kw), &text, &showSel))
        return nullptr;
    const QString name = QString::fromUtf8(text);
    if (name.isEmpty())
        return fail("Name cannot be empty!");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] { return PyBool_FromLong(host->setMaterialTemplate(name, nullptr, showSel != 0)); });
}

// The reading counterpart of applyMaterialMapping, with object ids as keys and material names as
// values.
PyObject *getMaterialMapping(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? idNameMapToPython(host->getMaterialMapping()) : nullptr;
}

// Copies the dictionary into a map of its own first and calls the host only when every entry has
// passed, so a bad key or value leaves the scene as it was. The map is sorted by id, so the order
// of the script's dictionary does not reach the host.
PyObject *applyMaterialMapping(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"dict", nullptr};
    PyObject *dict = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &dict))
        return nullptr;
    if (!dict || !PyDict_Check(dict))
        return fail("Must specify the material mapping dictionary!");
    QMap<quint32, QString> mapping;
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    // PyDict_Next hands out borrowed references, so key and value must not be released, and the
    // dictionary must not be changed inside the loop.
    while (PyDict_Next(dict, &pos, &key, &value)) {
        // Python's bool is a subclass of int and passes this test, so a key of True counts as id
        // 1.
        if (!PyLong_Check(key))
            return fail("Keys must be integers!");
        if (!PyUnicode_Check(value))
            return fail("Values must be strings!");
        // Keeps the low 32 bits instead of raising on range: -1 becomes 4294967295, and 4294967301
        // becomes 5.
        const quint32 id = quint32(PyLong_AsUnsignedLongMask(key));
        // The mask conversion signals failure with a value that a key of -1 also gives, so only
        // the error indicator can tell the two apart.
        if (PyErr_Occurred())
            return nullptr;
        QString name;
        if (!strToString(value, name))
            return nullptr;
        mapping.insert(id, name);
    }
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // The mapping is captured by reference, which holds because recordedHostCall runs the lambda
    // before it returns.
    return recordedHostCall([&] {
        host->applyMaterialMapping(mapping);
        Py_RETURN_NONE;
    });
}

// Does not ask for the host here, unlike the getters around it. It is registered with METH_NOARGS,
// so the interpreter refuses any argument.
PyObject *getActiveEnvironment(PyObject *, PyObject *) { return newEnvObject(); }

// Passes the host's string on as it is, with no None for an empty path as getBackplateImage has.
PyObject *getEnvironmentImage(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringToPython(host->getEnvironmentImage()) : nullptr;
}

// A "path" argument that must not be empty; false with the error.
bool pathArgument(PyObject *args, PyObject *kwargs, QString &path)
{
    // The parser accepts a call without path; the empty check below is what makes the argument
    // required, and it treats an omitted path and "" alike.
    static const char *kw[] = {"path", nullptr};
    const char *text = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", keywords(kw), &text))
        return false;
    path = QString::fromUtf8(text);
    if (path.isEmpty()) {
        fail("Path cannot be empty!");
        return false;
    }
    return true;
}

// Serves both the environment and the backplate setter, which differ only in the host method given
// as template argument. The path is checked for being empty, not for existing.
template <bool (KScriptHost::*Set)(const QString &)>
PyObject *setImage(PyObject *, PyObject *args, PyObject *kwargs)
{
    QString path;
    if (!pathArgument(args, kwargs, path))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // A false answer without recorded messages returns False to the script and raises nothing.
    return recordedHostCall([&] { return PyBool_FromLong((host->*Set)(path)); });
}

PyObject *getBackplateImage(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    const QString path = host->getBackplateImage();
    // Both a null and an empty path mean no backplate here, in contrast to getObjectMaterial,
    // which maps only null to None.
    if (path.isEmpty())
        Py_RETURN_NONE;
    return stringToPython(path);
}

// The host method gives no answer to pass on, so the script sees None, or an exception if a
// warning or error box was recorded.
PyObject *clearBackplateImage(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] {
        host->clearBackplateImage();
        Py_RETURN_NONE;
    });
}

PyObject *getBackgroundColor(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    const QColor c = host->getBackgroundColor();
    // Gives a tuple of three integers from 0 to 255, for example (255, 128, 0) for an orange; the
    // alpha part is not passed on.
    return Py_BuildValue("(iii)", c.red(), c.green(), c.blue());
}

// Converts the colour before asking for the host, so a wrong value is reported even when no host
// is available.
PyObject *setBackgroundColor(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"color", nullptr};
    PyObject *value = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &value))
        return nullptr;
    bool ok = false;
    // The value is still null when the argument was omitted, so pythonToColor receives null in
    // that case.
    const QColor color = pythonToColor(value, &ok);
    if (!ok)
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] {
        host->setBackgroundColor(color);
        Py_RETURN_NONE;
    });
}

PyObject *getLightingPreset(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringToPython(host->getLightingPreset()) : nullptr;
}

PyObject *setLightingPreset(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"name", nullptr};
    const char *text = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", keywords(kw), &text))
        return nullptr;
    const QString name = QString::fromUtf8(text);
    // Catches an omitted name as well as an empty one, so the host is asked only for a preset that
    // has a name.
    if (name.isEmpty())
        return fail("Must supply a preset name.");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // The host's answer: an unknown preset is False, not a silent None.
    return recordedHostCall([&] { return PyBool_FromLong(host->setLightingPreset(name)); });
}

// Goes with functions that take kwargs and are wrapped in method(); the plain two-parameter
// functions use METH_VARARGS or METH_NOARGS instead.
constexpr int kKw = METH_VARARGS | METH_KEYWORDS;

} // namespace

// Builds this family's entries for methodTable, which adds the closing null entry itself. The
// template instances are named here, so this table decides which host method stands behind each
// script function.
VyrFunctionFamily materialFunctions()
{
    // Stable storage for the deprecated doc strings.
    static const std::string docs[] = {
        std::string(kDeprecated) + "Get the current environment.",
        std::string(kDeprecated) + "Applies environment image to the scene.\npath = Path to the environment image. *",
        std::string(kDeprecated) + "Get the current backplate, if any.",
        std::string(kDeprecated) + "Applies backplate image to the scene.\npath = Path to the backplate image. *",
        std::string(kDeprecated) + "Clear the current backplate, if any.",
        std::string(kDeprecated) + "Get the current background color as an RGB tuple.",
        std::string(kDeprecated) + "Applies the RGB color to the background of the scene.\ncolor = RGB color tuple. *",
    };
    // The docs entries are picked by position, from docs[0] for getEnvironmentImage to docs[6] for
    // setBackgroundColor. Inserting a text in the middle of the array shifts the help of every
    // later function unless the indices are changed with it.
    return {
        {"getSceneMaterials", stringList<&KScriptHost::getSceneMaterials>, METH_VARARGS,
         "Gets currently used materials of the scene."},
        {"getLibraryMaterials", method(libraryList<&KScriptHost::getLibraryMaterials>), kKw,
         "Gets all materials of the library.\nfilter = Relative path inside the library, e.g. Materials/Metal/Titanium "
         "(default = none)."},
        {"getLibraryEnvironments", method(libraryList<&KScriptHost::getLibraryEnvironments>), kKw,
         "Gets all environments of the library.\nfilter = Relative path inside the library (default = none)."},
        {"getLibraryBackplates", method(libraryList<&KScriptHost::getLibraryBackplates>), kKw,
         "Gets all backplates of the library.\nfilter = Relative path inside the library (default = none)."},
        {"getLibraryTextures", method(libraryList<&KScriptHost::getLibraryTextures>), kKw,
         "Gets all textures of the library.\nfilter = Relative path inside the library (default = none)."},
        {"getObjects", getObjects, METH_VARARGS, "Gets the object IDs of the scene."},
        {"getObjectMaterial", method(getObjectMaterial), kKw,
         "Gets the material applied to the object(s).\nobj = Object ID. *"},
        {"setObjectMaterial", method(setObjectMaterial), kKw,
         "Applies a material to an object in the scene.\nmat = Material name. *\nobj = Object ID or a tuple/list of "
         "them. *"},
        {"getMaterialTemplates", stringList<&KScriptHost::getMaterialTemplates>, METH_VARARGS,
         "Gets material template names."},
        {"setMaterialTemplate", method(setMaterialTemplate), kKw,
         "Applies a material template to part of the scene or all of it if no argument is given.\nname = Template "
         "name. *\nshowSel = Show the selection (default = false)."},
        {"getMaterialMapping", getMaterialMapping, METH_VARARGS, "Gets material mapping: object ID -> material name."},
        {"applyMaterialMapping", method(applyMaterialMapping), kKw,
         "Applies a material mapping.\ndict = Dictionary of object ID -> material name. *"},
        {"getActiveEnvironment", getActiveEnvironment, METH_NOARGS,
         "Get active environment instance for manipulating and retrieving information."},
        {"getEnvironmentImage", getEnvironmentImage, METH_VARARGS, docs[0].c_str()},
        {"setEnvironmentImage", method(setImage<&KScriptHost::setEnvironmentImage>), kKw, docs[1].c_str()},
        {"getBackplateImage", getBackplateImage, METH_VARARGS, docs[2].c_str()},
        {"setBackplateImage", method(setImage<&KScriptHost::setBackplateImage>), kKw, docs[3].c_str()},
        {"clearBackplateImage", clearBackplateImage, METH_VARARGS, docs[4].c_str()},
        {"getBackgroundColor", getBackgroundColor, METH_VARARGS, docs[5].c_str()},
        {"setBackgroundColor", method(setBackgroundColor), kKw, docs[6].c_str()},
        {"getLightingPresets", stringList<&KScriptHost::getLightingPresets>, METH_VARARGS,
         "Get list of lighting presets, both default and custom ones."},
        {"getLightingPreset", getLightingPreset, METH_VARARGS, "Get currently used lighting preset."},
        {"setLightingPreset", method(setLightingPreset), kKw,
         "Set lighting preset to be used.\nname = Name of the preset. *"},
    };
}
