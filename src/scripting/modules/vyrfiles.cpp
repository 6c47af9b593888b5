// The scene file functions: clear, open, save, import and export.
#include "scripting/modules/vyrfamilies.h"
#include "scripting/modules/vyrhelpers.h"
#include "scripting/runtime/kscripthost.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/types/pyscenenode.h"
#include "scripting/types/pytypesupport.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <array>

using scripting::keywords;
using scripting::method;

namespace {

// Functions that return PyObject * can return this directly; those that return bool call it for
// the error and then return false themselves.
PyObject *fail(const char *text)
{
    setPythonError(QString::fromUtf8(text));
    return nullptr;
}

// What the host posted while it worked runs before the script goes on;
// the user's input waits for the script.
void processPendingEvents() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

PyObject *newScene(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"dontAsk", nullptr};
    // Defaults to 1, so a script that passes nothing is not stopped by a question. The "b" format
    // needs an unsigned char here.
    unsigned char dontAsk = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|b", keywords(kw), &dontAsk))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] {
        host->newScene(dontAsk != 0);
        Py_RETURN_NONE;
    });
}

PyObject *openFile(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"path", "dontAsk", nullptr};
    const char *path = nullptr;
    unsigned char dontAsk = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|sb", keywords(kw), &path, &dontAsk))
        return nullptr;
    const QString file = QString::fromUtf8(path);
    // Covers both a missing path, which leaves the pointer null, and an explicit empty string.
    if (file.isEmpty())
        return fail("Path cannot be empty!");
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] {
        // The answer is kept before the events run, and the events run inside the lambda, so what
        // they do still belongs to the recorded call. The host is not used again after them.
        const bool opened = host->openFile(file, dontAsk != 0);
        processPendingEvents();
        return PyBool_FromLong(opened);
    });
}

PyObject *saveFile(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"path", nullptr};
    const char *path = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", keywords(kw), &path))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // An empty path is allowed here, unlike in openFile, and goes to the host as it is.
    const QString file = QString::fromUtf8(path);
    return recordedHostStep([&] { return host->saveFile(file); }, "Could not save the scene!");
}

PyObject *isSceneChanged(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyBool_FromLong(host->isSceneChanged()) : nullptr;
}

PyObject *getImportOptions(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"ext", "getDefaults", nullptr};
    const char *ext = nullptr;
    unsigned char defaults = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|sb", keywords(kw), &ext, &defaults))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    // Without an extension the host receives an empty QString. The getDefaults flag chooses
    // between default and current options.
    return host ? variantMapToPython(host->getImportOptions(QString::fromUtf8(ext), defaults != 0)) : nullptr;
}

// A tuple of handles, one per id in ascending order, each of the kind the
// host reports for it.
PyObject *handlesFor(const std::set<quint32> &ids)
{
    // The PyRef owns the tuple until release. If a later handle fails, dropping the tuple also
    // frees the handles already stored, and Python accepts the slots that are still null.
    PyRef tuple(PyTuple_New(Py_ssize_t(ids.size())));
    if (!tuple)
        return nullptr;
    Py_ssize_t i = 0;
    // The set is sorted and free of duplicates, which gives the order: ids 7 and 3 come out as the
    // handles for 3, then 7.
    for (quint32 id : ids) {
        // Created as an empty handle first; sceneNodeFromId then fills in the id and the kind.
        PyObject *node = newSceneNode(0, kNodeNone);
        if (!node)
            return nullptr;
        sceneNodeFromId(node, id);
        // SET_ITEM takes over the reference to the node, so it must not be released here.
        PyTuple_SET_ITEM(tuple.get(), i++, node);
    }
    return tuple.release();
}

// Leaves out a key whose set is empty. An import that added nodes 3 and 7 and updated none gives a
// dictionary with "added" alone; one that changed nothing gives an empty dictionary, so scripts
// must test for the key.
PyObject *importResultToPython(const KScriptImportResult &result)
{
    PyRef dict(PyDict_New());
    if (!dict)
        return nullptr;
    const std::pair<const char *, const std::set<quint32> *> parts[] = {{"added", &result.added},
                                                                        {"updated", &result.updated}};
    for (const auto &part : parts) {
        if (part.second->empty())
            continue;
        PyRef handles(handlesFor(*part.second));
        // The dictionary takes its own reference, unlike the tuple above, so the PyRef keeps
        // ownership and drops its reference at the end of each round.
        if (!handles || PyDict_SetItemString(dict.get(), part.first, handles.get()) < 0)
            return nullptr;
    }
    return dict.release();
}

PyObject *importFile(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"path", "showOpts", "dontAsk", "opts", nullptr};
    const char *path = nullptr;
    unsigned char showOpts = 0, dontAsk = 1;
    PyObject *opts = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|sbbO", keywords(kw), &path, &showOpts, &dontAsk, &opts))
        return nullptr;
    const QString file = QString::fromUtf8(path);
    if (file.isEmpty())
        return fail("Path cannot be empty!");
    QVariantMap options;
    // Converted before the host is asked for anything, so bad options end the call with the scene
    // untouched. Without opts the map stays empty.
    if (opts) {
        bool ok = false;
        options = pythonToVariantMap(opts, &ok);
        if (!ok)
            return nullptr;
    }
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // What the import said went wrong reaches the script too.
    return recordedHostCall([&] {
        // The result is held by value, so it stays usable while pending events run and possibly
        // change the scene.
        const KScriptImportResult result = host->importFile(file, showOpts != 0, dontAsk != 0, options);
        processPendingEvents();
        return importResultToPython(result);
    });
}

PyObject *clearGeometry(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"ask", nullptr};
    // The sense is the opposite of the dontAsk flags above: 0 means no question, and that is the
    // default.
    unsigned char ask = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|b", keywords(kw), &ask))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return recordedHostCall([&] {
        host->clearGeometry(ask != 0);
        Py_RETURN_NONE;
    });
}

// An int (a bool counts) under the key of the dict.
bool intEntry(PyObject *dict, const char *key, long &value)
{
    // A borrowed reference, so it must not be released.
    PyObject *v = PyDict_GetItemString(dict, key);
    if (!v || !PyLong_Check(v))
        return false;
    value = PyLong_AsLong(v);
    // -1 is both a valid value and the error mark, so the exception state decides. A number too
    // large for long has its exception cleared and is treated as no entry, though value then holds
    // -1; for a missing key or another type, value keeps what the caller put in it.
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// The mode dictionary into the export record; false with the error.
bool readExportMode(PyObject *mode, KScriptExportOptions &options)
{
    if (!PyDict_Check(mode)) {
        fail("Mode must be a dictionary!");
        return false;
    }
    long which = 0;
    if (!intEntry(mode, "mode", which)) {
        fail("Mode dictionary must contain a 'mode' key with an integer value!");
        return false;
    }
    long v = 0;
    switch (which) {
    case 0:
        options.firstModeField = options.secondModeField = 0;
        return true;
    case 1: {
        options.firstModeField = 2;
        options.secondModeField = 0;
        if (intEntry(mode, "sub_div", v))
            options.subdivision = qint32(v);
        // Starts at 0, so a dictionary without "stop_criteria" takes the polygon count branch
        // while the record's stopCriteria keeps its default.
        long stop = 0;
        if (intEntry(mode, "stop_criteria", stop))
            options.stopCriteria = qint32(stop);
        // The criterion decides which limit is read. With stop_criteria 0 and poly_count 5000 the
        // polygon count becomes 5000, and an edge_length in the same dictionary is ignored; with 1
        // it is the other way round.
        if (stop == 0) {
            if (intEntry(mode, "poly_count", v))
                options.polygonCount = qint32(v);
        } else if (stop == 1) {
            // Only a float: an integer edge length is ignored.
            PyObject *edge = PyDict_GetItemString(mode, "edge_length");
            if (edge && PyFloat_Check(edge))
                options.edgeLength = float(PyFloat_AsDouble(edge));
        } else if (options.subdivision != 0) {
            // An unknown criterion matters only when there is subdivision to stop; with a
            // subdivision of 0 it is accepted.
            fail("Invalid subdivision stopping mode!");
            return false;
        }
        return true;
    }
    case 2:
        options.firstModeField = options.secondModeField = 2;
        return true;
    case 3:
        options.firstModeField = 0;
        options.secondModeField = 3;
        if (intEntry(mode, "texture_size", v))
            options.textureSize = qint32(v);
        return true;
    default:
        fail("Invalid export mode!");
        return false;
    }
}

PyObject *exportFile(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"path", "format", "mode", nullptr};
    const char *path = nullptr;
    // The default is not among the accepted formats, so leaving the format out ends in the same
    // error as a wrong number.
    int format = -1;
    PyObject *mode = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|siO", keywords(kw), &path, &format, &mode))
        return nullptr;
    const QString file = QString::fromUtf8(path);
    if (file.isEmpty())
        return fail("Path to export file to must be specified!");
    static const std::array<int, 5> kFormats{0, 1, 2, 3, 4};
    if (std::find(kFormats.begin(), kFormats.end(), format) == kFormats.end())
        return fail("Invalid format!");
    KScriptExportOptions options;
    // Both fields start at 0, so an export without a mode dictionary is set up the same way as one
    // with mode 0.
    options.firstModeField = 0;
    options.secondModeField = 0;
    // An explicit None is not the same as leaving mode out: it reaches readExportMode and fails
    // there as not being a dictionary.
    if (mode && !readExportMode(mode, options))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    options.secondFlag = false;
    // The host's answer, and what it said when it failed.
    return recordedHostCall([&] { return PyBool_FromLong(host->exportFile(file, format, options)); });
}

constexpr int kKw = METH_VARARGS | METH_KEYWORDS;

} // namespace

VyrFunctionFamily fileFunctions()
{
    return {
        {"newScene", method(newScene), kKw, "Clears the scene.\ndontAsk = Don't ask to save changes (default = true)."},
        {"openFile", method(openFile), kKw,
         "Opens or imports a file.\npath = Path of the file to open. *\ndontAsk = Don't ask to save changes (default = "
         "true)."},
        {"saveFile", method(saveFile), kKw,
         "Saves scene to a file. If no path is given then known path is used or a dialog will ask.\npath = Path to "
         "save the scene to (default = known path)."},
        {"isSceneChanged", isSceneChanged, METH_VARARGS, "Checks if scene has been changed."},
        {"getImportOptions", method(getImportOptions), kKw,
         "Returns import options in a dictionary: accurate_tessellation, adjust_camera_look_at, adjust_environment, "
         "camera_import, center_geometry, snap_to_ground, compute_normals, geometry_units (conversion factor from "
         "meters, for example 100 for centimetres), include_nurbs, update_mode, merge_groups, merge_objects, "
         "retain_materials, separate_materials, separate_parts, tessellation_quality (0.0 to 1.0), up_vector (x = 0, "
         "y = 1, z = 2, -x = 3, -y = 4, -z = 5), frame, mayaForceVersion (the year release as a string, for example "
         "\"2013\"), group_by (layer = 0, shader = 1, object = 2).\next = File extension to get options of (default = "
         "all).\ngetDefaults = Get the default options instead of the current ones (default = false)."},
        {"importFile", method(importFile), kKw,
         "Imports a file.\npath = Path of the file to import. *\nshowOpts = Show the import options dialog (default = "
         "false).\ndontAsk = Don't ask questions (default = true).\nopts = Import options dictionary (default = "
         "current options)."},
        {"clearGeometry", method(clearGeometry), kKw,
         "Clears all geometry in the scene.\nask = Ask before clearing (default = false)."},
    };
}

// Kept apart from fileFunctions because the module's table places this entry after those of the
// other families.
VyrFunctionFamily exportFunctions()
{
    return {
        {"exportFile", method(exportFile), kKw,
         "Export scene to a file of specified format.\npath = Path of the file to export to. *\nformat = "
         "vyr.EXPORT_OBJ, vyr.EXPORT_FBX, vyr.EXPORT_GLTF, vyr.EXPORT_ZPR or vyr.EXPORT_STL. *\nmode = Texture mode "
         "dictionary with the key 'mode' (vyr.EXPORT_SINGLE_COLOR, vyr.EXPORT_VERTEX_COLOR, "
         "vyr.EXPORT_TEXTURE_MAPS_ONLY or vyr.EXPORT_TEXS_PROCS_LABELS) and 'sub_div', 'stop_criteria', 'poly_count', "
         "'edge_length' and 'texture_size' (default = single colour)."},
    };
}
