/*
 * Keeps render settings in one Python dictionary per object and offers setters that check an
 * argument, write the matching keys and return the object itself, so that calls can be chained.
 * The setters are listed in a compile-time table; most rows need only a kind, a keyword and a key,
 * while the ones with rules of their own name a handwritten function. A dictionary comes in
 * through the constructor, which copies it, checks its version and keys and rebuilds it under the
 * current version, or through renderOptionsWrap, which adopts it without checking keys. It goes
 * out as a shallow copy. The quality modes share four keys, so choosing one mode resets the values
 * of the others.
 */
#include "scripting/types/pyrenderoptions.h"

#include "scripting/runtime/kscripthost.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/types/pytypesupport.h"

#include <QtCore/QtGlobal>

#include <array>
#include <utility>
#include <vector>

using scripting::keywords;
using scripting::method;
using scripting::parseFloat;
using scripting::parseSwitch;

namespace {

// A key that a setter writes must also have an entry here: the constructor accepts only listed
// keys, so a dictionary from getDict() with an unlisted one would be refused when passed back in.
struct OptionKey {
    const char *name;
    // Lowest dictionary version that may contain the key. A value above kRenderOptionsVersion
    // would make the key unusable, since no accepted dictionary has such a version.
    long since;
};

// Every option key and the first version whose dictionaries may hold it.
// Keys keep their names across versions.
constexpr OptionKey kOptionKeys[] = {
    {"engine_ray_bounces", 1},
    {"engine_threads", 1},
    {"engine_indirect_bounces", 1},
    {"advanced_samples", 1},
    {"progressive_max_samples", 1},
    {"progressive_max_time", 1},
    {"background_rendering", 1},
    {"add_to_queue", 1},
    {"output_clown_pass", 1},
    {"output_depth_pass", 1},
    {"output_normals_pass", 1},
    {"output_render_layers", 1},
    {"output_alpha_channel", 1},
    {"send_to_network", 2},
    {"region", 2},
    {"render_mode", 3},
    {"engine_global_illumination", 3},
    {"engine_global_illumination_cache", 3},
    {"engine_pixel_blur", 3},
    {"engine_anti_aliasing", 3},
    {"engine_shadow_quality", 3},
    {"engine_dof_quality", 3},
    {"engine_caustics_quality", 3},
    {"engine_sharp_shadows", 3},
    {"engine_sharper_texture_filtering", 3},
    {"output_diffuse_pass", 4},
    {"output_direct_lighting_pass", 4},
    {"output_indirect_lighting_pass", 4},
    {"output_ambient_occlusion_pass", 4},
    {"output_reflection_pass", 4},
    {"output_refraction_pass", 4},
    {"output_shadow_pass", 4},
    {"output_caustics_pass", 4},
};

// An unchecked cast: the caller must already know that the object has the RenderOptionsObject
// layout.
RenderOptionsObject *asOptions(PyObject *o) { return reinterpret_cast<RenderOptionsObject *>(o); }

void raise(const QString &text) { setPythonError(text); }

// Takes over the reference in owned, whether or not the write succeeds. The dictionary adds a
// reference of its own, so the one held here is dropped on return. A null owned, left by a failed
// PyLong_FromLong or similar, gives false with Python's error still set, which lets callers pass a
// constructor's result straight in.
bool store(PyObject *self, const char *key, PyObject *owned)
{
    PyRef value(owned);
    return value && PyDict_SetItemString(asOptions(self)->options, key, value.get()) == 0;
}

bool storeInt(PyObject *self, const char *key, long v) { return store(self, key, PyLong_FromLong(v)); }
bool storeFloat(PyObject *self, const char *key, double v) { return store(self, key, PyFloat_FromDouble(v)); }
bool storeBool(PyObject *self, const char *key, bool v) { return store(self, key, PyBool_FromLong(v)); }

// Ends a setter. On success it returns a new reference to self, as Python requires of a method
// result, and this is what makes chained calls work. On failure null passes on the error that the
// dictionary write raised.
PyObject *returnSelf(PyObject *self, bool stored)
{
    if (!stored)
        return nullptr;
    Py_INCREF(self);
    return self;
}

// The integer rule of the "i" setters: -1 when omitted, never negative.
bool parseIntOption(PyObject *args, PyObject *kwargs, const char *keyword, const char *label, int &value)
{
    const char *kw[] = {keyword, nullptr};
    // The argument is optional to the parser, which leaves the variable alone when it is omitted.
    // The -1 therefore survives and fails the check below, so an omitted argument and an explicit
    // negative one give the same message.
    value = -1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|i", keywords(kw), &value))
        return false;
    // Zero passes here, because it has a meaning for some options, such as one thread per core for
    // setThreads. Setters that cannot use zero test for it themselves.
    if (value < 0) {
        raise(QStringLiteral("%1 must be a positive number!").arg(QString::fromUtf8(label)));
        return false;
    }
    return true;
}

// The dictionary holds the key with a value equal to True.
bool holdsTrue(PyObject *self, const char *key)
{
    // The reference is borrowed and must not be released. A missing key counts as not true. The
    // comparison is by Python equality, so a dictionary holding 1 matches as well as one holding
    // True, but 2 does not.
    PyObject *v = PyDict_GetItemString(asOptions(self)->options, key);
    return v && PyObject_RichCompareBool(v, Py_True, Py_EQ) == 1;
}

// Selects render_mode 0. The argument is checked before the host is asked for, so a bad sample
// count is reported even when there is no host, and nothing is written until both checks have
// passed.
PyObject *setAdvancedRendering(PyObject *self, PyObject *args, PyObject *kwargs)
{
    int samples = 0;
    if (!parseIntOption(args, kwargs, "samples", "Advanced samples", samples))
        return nullptr;
    if (samples == 0) {
        raise(QStringLiteral("Samples must be a positive number!"));
        return nullptr;
    }
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    if (host->isInteriorMode()) {
        raise(QStringLiteral("Interior mode not supported with advanced rendering. Use maximum samples mode instead."));
        return nullptr;
    }
    // Zeroing the sample and time limits leaves advanced_samples as the only nonzero quality
    // value. With samples 20 the four keys become 20, 0, 0.0 and 0. The zero time also matters to
    // setSendToNetwork, which refuses a dictionary with a positive progressive_max_time.
    return returnSelf(self, storeInt(self, "advanced_samples", samples) && storeInt(self, "progressive_max_samples", 0) &&
                                storeFloat(self, "progressive_max_time", 0.0) && storeInt(self, "render_mode", 0));
}

// Selects render_mode 2 and clears the advanced and time values. Unlike advanced mode it does not
// consult the host, so it is also the way to render in interior mode. Calling it after
// setMaxTimeRendering makes network rendering possible again, because the time goes back to 0.0.
PyObject *setMaxSamplesRendering(PyObject *self, PyObject *args, PyObject *kwargs)
{
    int samples = 0;
    if (!parseIntOption(args, kwargs, "samples", "Max samples", samples))
        return nullptr;
    if (samples == 0) {
        raise(QStringLiteral("Max samples must be a positive number!"));
        return nullptr;
    }
    return returnSelf(self, storeInt(self, "progressive_max_samples", samples) &&
                                storeFloat(self, "progressive_max_time", 0.0) && storeInt(self, "advanced_samples", 0) &&
                                storeInt(self, "render_mode", 2));
}

// Selects render_mode 1. Time mode and network rendering exclude each other, and the check is made
// on both sides: here against send_to_network, and in setSendToNetwork against
// progressive_max_time. The order in which a script calls the two therefore does not matter; the
// second call raises.
PyObject *setMaxTimeRendering(PyObject *self, PyObject *args, PyObject *kwargs)
{
    float given = -1.0f;
    if (!parseFloat(args, kwargs, "time", given))
        return nullptr;
    const double time = given;
    // qFuzzyCompare measures relative to the smaller operand, so comparing with zero directly
    // would be useless; adding 1 to both sides gives it a scale. A time of 1e-13 then counts as
    // zero and is refused, while 0.001 is accepted.
    if (time < 0 || qFuzzyCompare(time + 1.0, 1.0)) {
        raise(QStringLiteral("Max time must be a positive floating-point number!"));
        return nullptr;
    }
    if (holdsTrue(self, "send_to_network")) {
        raise(QStringLiteral(
            "Sending to network rendering was enabled, and maximum time quality setting cannot be used with network "
            "rendering. Please select another quality mode, like max samples or advanced rendering. Or disable "
            "sending to network."));
        return nullptr;
    }
    return returnSelf(self, storeFloat(self, "progressive_max_time", time) &&
                                storeInt(self, "progressive_max_samples", 0) && storeInt(self, "advanced_samples", 0) &&
                                storeInt(self, "render_mode", 1));
}

// Turning the queue on switches network rendering off, silently and without an error. Turning it
// off writes only add_to_queue and leaves send_to_network as it was.
PyObject *setAddToQueue(PyObject *self, PyObject *args, PyObject *kwargs)
{
    bool add = false;
    if (!parseSwitch(args, kwargs, "add", add))
        return nullptr;
    // Queued and network renders exclude each other.
    if (add && !storeBool(self, "send_to_network", false))
        return nullptr;
    return returnSelf(self, storeBool(self, "add_to_queue", add));
}

// Turning network rendering on first refuses a positive time limit, then takes the render out of
// the queue. Turning it off skips both steps, so it succeeds whatever the quality mode and leaves
// add_to_queue unchanged.
PyObject *setSendToNetwork(PyObject *self, PyObject *args, PyObject *kwargs)
{
    bool send = false;
    if (!parseSwitch(args, kwargs, "send", send))
        return nullptr;
    if (send) {
        // A missing key means no time limit was ever set, and the zero written by the other two
        // quality modes passes as well. The value may come from a script's own dictionary, whose
        // value types the constructor does not check, hence the conversion through a variant.
        if (PyObject *time = PyDict_GetItemString(asOptions(self)->options, "progressive_max_time")) {
            bool ok = false;
            const QVariant seconds = pythonToVariant(time, &ok);
            if (!ok)
                return nullptr;
            if (seconds.toDouble() > 0) {
                raise(QStringLiteral("Maximum time quality setting cannot be used with network rendering. Please "
                                     "select another quality mode, like max samples or advanced rendering."));
                return nullptr;
            }
        }
        if (!storeBool(self, "add_to_queue", false))
            return nullptr;
    }
    return returnSelf(self, storeBool(self, "send_to_network", send));
}

PyObject *setRegion(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"region", nullptr};
    PyObject *region = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &region))
        return nullptr;
    // Omitting the argument is an error, while passing None is the way to unset the region, so the
    // two cases must be told apart.
    if (!region) {
        raise(QStringLiteral("Must be specify region!"));
        return nullptr;
    }
    if (region == Py_None) {
        // store gives up one reference, so None needs one added first; without it each call would
        // take away a reference that belongs to someone else.
        Py_INCREF(Py_None);
        return returnSelf(self, store(self, "region", Py_None));
    }
    bool ok = false;
    const QList<quint32> values = pythonToUIntList(region, &ok);
    if (!ok || values.size() != 4) {
        // The conversion may have raised an error of its own. It is dropped so that a wrong type,
        // a bad element and a wrong length all give the one message below.
        PyErr_Clear();
        raise(QStringLiteral("region must be an unsigned integer list or tuple of size 4!"));
        return nullptr;
    }
    return returnSelf(self, store(self, "region", Py_BuildValue("[kkkk]", values[0], values[1], values[2], values[3])));
}

// The copy is shallow: adding or replacing keys in it leaves this object alone, but a region list
// inside is the same list in both. The copy carries __VERSION too, which the constructor needs to
// accept it again.
PyObject *getDict(PyObject *self, PyObject *) { return PyDict_Copy(asOptions(self)->options); }

// The setters that write one key: as the integer rule reads it, a float, or
// a switch.
enum class Kind { Int, Float, Switch, Other };

// One row per script method. Int rows need keyword, key and label, the last for the error text;
// Float and Switch rows need keyword and key; Other rows leave these null and must supply the
// function.
struct OptionMethod {
    const char *name;
    Kind kind;
    const char *keyword;
    const char *key;
    const char *label;
    const char *doc;
    PyCFunctionWithKeywords other;
};

// The table has to be constexpr, because keySetter picks its row at compile time. Rows may be
// reordered freely, since name and function are taken from the same index.
constexpr OptionMethod kMethods[] = {
    {"setRayBounces", Kind::Int, "bounces", "engine_ray_bounces", "Ray bounces",
     "Set the number of ray bounces.\nbounces = The number of ray bounces. *", nullptr},
    {"setThreads", Kind::Int, "threads", "engine_threads", "Threads",
     "Set the number of rendering threads. Zero threads means one thread per core.\nthreads = The number of "
     "threads. *",
     nullptr},
    {"setIndirectBounces", Kind::Int, "bounces", "engine_indirect_bounces", "Indirect bounces",
     "Set the number of indirect bounces.\nbounces = The number of indirect bounces. *", nullptr},
    {"setAdvancedRendering", Kind::Other, nullptr, nullptr, nullptr,
     "Render in advanced mode with specified samples.\nsamples = The number of samples. *", setAdvancedRendering},
    {"setMaxSamplesRendering", Kind::Other, nullptr, nullptr, nullptr,
     "Render until max samples is reached.\nsamples = Maximum samples. *", setMaxSamplesRendering},
    {"setMaxTimeRendering", Kind::Other, nullptr, nullptr, nullptr,
     "Render the amount of time specified.\ntime = Time in seconds (floating-point number). *", setMaxTimeRendering},
    {"setBackgroundRendering", Kind::Switch, "ext", "background_rendering", nullptr,
     "Render in external background process. Note that a background window will open and the call-site will "
     "return immediately!\next = Whether to render in background or not. *",
     nullptr},
    {"setAddToQueue", Kind::Other, nullptr, nullptr, nullptr,
     "Instead of rendering immediately then it will be added to the internal Solvane queue, waiting for "
     "processing. Note that a copy of the scene will be saved to disk each time. Call ||vyr.processQueue()|| to "
     "process the queue and render what has been added to it.\nadd = Whether to add to queue or not. *",
     setAddToQueue},
    {"setSendToNetwork", Kind::Other, nullptr, nullptr, nullptr,
     "Instead of rendering locally it can be done using Solvane Network Rendering.\nsend = Whether to send to "
     "network or not. *",
     setSendToNetwork},
    {"setRegion", Kind::Other, nullptr, nullptr, nullptr,
     "Set render region to get subset of image.\nregion = Tuple/list of (start x-axis, start y-axis, end x-axis, "
     "end y-axis). Use None to unset a region. *",
     setRegion},
    {"setOutputClownPass", Kind::Switch, "enable", "output_clown_pass", nullptr,
     "Output clown pass separate to the result.\nenable = Output clown pass. *", nullptr},
    {"setOutputDepthPass", Kind::Switch, "enable", "output_depth_pass", nullptr,
     "Output depth pass separate to the result.\nenable = Output depth pass. *", nullptr},
    {"setOutputNormalsPass", Kind::Switch, "enable", "output_normals_pass", nullptr,
     "Output normals pass separate to the result.\nenable = Output normals pass. *", nullptr},
    {"setOutputDiffusePass", Kind::Switch, "enable", "output_diffuse_pass", nullptr,
     "Output diffuse pass separate to the result.\nenable = Output diffuse pass. *", nullptr},
    {"setOutputDirectLightingPass", Kind::Switch, "enable", "output_direct_lighting_pass", nullptr,
     "Output direct lighting pass separate to the result.\nenable = Output direct lighting pass. *", nullptr},
    {"setOutputIndirectLightingPass", Kind::Switch, "enable", "output_indirect_lighting_pass", nullptr,
     "Output indirect lighting pass separate to the result.\nenable = Output indirect lighting pass. *", nullptr},
    {"setOutputAmbientOcclusionPass", Kind::Switch, "enable", "output_ambient_occlusion_pass", nullptr,
     "Output ambient occlusion pass separate to the result.\nenable = Output ambient occlusion pass. *", nullptr},
    {"setOutputReflectionPass", Kind::Switch, "enable", "output_reflection_pass", nullptr,
     "Output reflection pass separate to the result.\nenable = Output reflection pass. *", nullptr},
    {"setOutputRefractionPass", Kind::Switch, "enable", "output_refraction_pass", nullptr,
     "Output refraction pass separate to the result.\nenable = Output refraction pass. *", nullptr},
    {"setOutputShadowPass", Kind::Switch, "enable", "output_shadow_pass", nullptr,
     "Output shadow pass separate to the result.\nenable = Output shadow pass. *", nullptr},
    {"setOutputCausticsPass", Kind::Switch, "enable", "output_caustics_pass", nullptr,
     "Output caustics pass separate to the result.\nenable = Output caustics pass. *", nullptr},
    {"setOutputRenderLayers", Kind::Switch, "enable", "output_render_layers", nullptr,
     "Output render layers separate to the result\nenable = Output render layers. *", nullptr},
    {"setOutputAlphaChannel", Kind::Switch, "enable", "output_alpha_channel", nullptr,
     "Set whether to have alpha channel in output image.\nenable = Use alpha channel or not. *", nullptr},
    {"setGlobalIllumination", Kind::Float, "quality", "engine_global_illumination", nullptr,
     "Set global illumination quality.\nquality = Quality from 0 to 5 (0 will disable it). *", nullptr},
    {"setGlobalIlluminationCache", Kind::Switch, "enable", "engine_global_illumination_cache", nullptr,
     "Set whether or not to use global illumination cache.\nenable = Use cache. *", nullptr},
    {"setPixelBlur", Kind::Float, "blur", "engine_pixel_blur", nullptr, "Set pixel blur.\nblur = Value from 1 to 3. *",
     nullptr},
    {"setAntiAliasing", Kind::Float, "level", "engine_anti_aliasing", nullptr,
     "Set anti aliasing level.\nlevel = Value from 1 to 8. *", nullptr},
    {"setShadowQuality", Kind::Float, "quality", "engine_shadow_quality", nullptr,
     "Set shadow quality.\nquality = Value from 1 to 10. *", nullptr},
    {"setDofQuality", Kind::Float, "quality", "engine_dof_quality", nullptr,
     "Set depth-of-field quality.\nquality = Value from 1 to 10. *", nullptr},
    {"setCausticsQuality", Kind::Float, "quality", "engine_caustics_quality", nullptr,
     "Set caustics quality.\nquality = Value from 0 to 10 (0 will disable it). *", nullptr},
    {"setSharpShadows", Kind::Switch, "enable", "engine_sharp_shadows", nullptr,
     "Set whether to have sharp shadows or not.\nenable = Output sharp shadows. *", nullptr},
    {"setSharperTextureFiltering", Kind::Switch, "enable", "engine_sharper_texture_filtering", nullptr,
     "Set whether or not to preserve detail in textures when viewed at grazing angles.\nenable = Output sharper "
     "texture filtering. *",
     nullptr},
};

// Python calls a method with self and the arguments only, with nothing to say which row was meant,
// so each row gets its own instantiation with the index built in. For setThreads(threads=4) the
// index is 1, the kind is Int, and engine_threads is set to 4.
template <std::size_t I>
PyObject *keySetter(PyObject *self, PyObject *args, PyObject *kwargs)
{
    constexpr const OptionMethod &m = kMethods[I];
    switch (m.kind) {
    case Kind::Int: {
        int v = 0;
        return parseIntOption(args, kwargs, m.keyword, m.label, v) ? returnSelf(self, storeInt(self, m.key, v)) : nullptr;
    }
    case Kind::Float: {
        float v = 0;
        // The argument is read as a C float and widened to double when stored, so a script that
        // passes 1.1 to setPixelBlur finds about 1.1000000238 in the dictionary.
        return parseFloat(args, kwargs, m.keyword, v) ? returnSelf(self, storeFloat(self, m.key, v)) : nullptr;
    }
    case Kind::Switch: {
        bool v = false;
        return parseSwitch(args, kwargs, m.keyword, v) ? returnSelf(self, storeBool(self, m.key, v)) : nullptr;
    }
    case Kind::Other: break;
    }
    // Reached only by Other rows, because the other kinds return inside the switch. A null
    // function in such a row would be called here.
    return m.other(self, args, kwargs);
}

// Expands the index sequence into one PyMethodDef per row, then adds getDict, which takes no
// arguments and so does not fit the table.
template <std::size_t... I>
std::vector<PyMethodDef> methodTable(std::index_sequence<I...>)
{
    std::vector<PyMethodDef> table{
        {kMethods[I].name, method(keySetter<I>), METH_VARARGS | METH_KEYWORDS, kMethods[I].doc}...};
    table.push_back({"getDict", getDict, METH_NOARGS,
                     "Get specified options as a dictionary. This can be useful to persist options and then supply "
                     "to a vyr.RenderOptions() constructor when needed to render something. Be wary of the version "
                     "specified in the dictionary, key values will be converted to the latest version "
                     "automatically."});
    // Python finds the end of the method list by this null entry, so it must stay last.
    table.push_back({nullptr, nullptr, 0, nullptr});
    return table;
}

// The dictionary is made before the object, so no instance exists without one; the methods rely on
// this and never test options for null. If the allocation fails, the dictionary is released by its
// holder.
PyObject *optionsNew(PyTypeObject *type, PyObject *, PyObject *)
{
    PyRef options(PyDict_New());
    if (!options)
        return nullptr;
    PyObject *self = type->tp_alloc(type, 0);
    if (self)
        asOptions(self)->options = options.release();
    return self;
}

void optionsDealloc(PyObject *self)
{
    Py_CLEAR(asOptions(self)->options);
    Py_TYPE(self)->tp_free(self);
}

// Takes over the reference to the new dictionary. The old one is released only after the swap,
// because releasing it can run destructors of its values, and those must not find a dying
// dictionary in the object.
void replaceOptions(PyObject *self, PyObject *dictionary)
{
    PyObject *old = asOptions(self)->options;
    asOptions(self)->options = dictionary;
    Py_XDECREF(old);
}

// The copy's entries under their current names, in its order, after the
// current version; null with the error raised when a key is unknown.
PyObject *renderOptionsMigrate(PyObject *copy, long version)
{
    PyRef migrated(PyDict_New());
    PyRef current(PyLong_FromLong(kRenderOptionsVersion));
    if (!migrated || !current || PyDict_SetItemString(migrated.get(), "__VERSION", current.get()) < 0)
        return nullptr;
    PyObject *key = nullptr;
    PyObject *value = nullptr;
    Py_ssize_t pos = 0;
    // The key and value are borrowed, and copy must not change during the walk. Results go to a
    // separate dictionary for that reason.
    while (PyDict_Next(copy, &pos, &key, &value)) {
        bool ok = false;
        const QString name = pythonToString(key, &ok);
        if (!ok)
            return nullptr;
        // The current version has already been written; copying the old entry would overwrite it.
        if (name == QLatin1String("__VERSION"))
            continue;
        const QString translated = renderOptionsTranslateKey(version, name);
        // A key newer than the dictionary's stated version is refused just like an unknown one:
        // region first appears in version 2, so a version 1 dictionary with it fails here.
        if (translated.isEmpty()) {
            raise(QStringLiteral("Invalid dict key: %1").arg(name));
            return nullptr;
        }
        if (PyDict_SetItemString(migrated.get(), translated.toUtf8().constData(), value) < 0)
            return nullptr;
    }
    return migrated.release();
}

int optionsInit(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"dict", nullptr};
    PyObject *given = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &given))
        return -1;
    // Without an argument only the version is written, so a new object holds that single key and
    // any setting not made stays absent rather than getting a default.
    if (!given)
        return storeInt(self, "__VERSION", kRenderOptionsVersion) ? 0 : -1;
    if (!PyDict_Check(given)) {
        raise(QStringLiteral("Dict must be a dictionary!"));
        return -1;
    }
    // Working on a copy keeps the script's own dictionary from being changed by later setter
    // calls.
    PyObject *copy = PyDict_Copy(given);
    if (!copy)
        return -1;
    // From here the object owns copy, and the pointer is only borrowed. It stays valid until the
    // second replaceOptions, which frees it, so the migration must be finished by then.
    replaceOptions(self, copy);
    const long version = renderOptionsVersion(copy);
    // Also catches a missing or non-integer version, which renderOptionsVersion reports as -1.
    if (version < 1) {
        raise(QStringLiteral("Dict must contain positive version!"));
        return -1;
    }
    if (version > kRenderOptionsVersion) {
        raise(QStringLiteral("Dict version cannot be larger than current version: %1").arg(kRenderOptionsVersion));
        return -1;
    }
    PyObject *migrated = renderOptionsMigrate(copy, version);
    if (!migrated)
        return -1;
    replaceOptions(self, migrated);
    return 0;
}

PyObject *optionsRepr(PyObject *self)
{
    bool ok = true;
    const QString text = scripting::reprText(asOptions(self)->options, &ok);
    if (!ok)
        return nullptr;
    return scripting::typedRepr("vyr.RenderOptions", self, QStringLiteral(">\n") + text);
}

// Anything but an exact vyr.RenderOptions on either side raises an error instead of comparing
// unequal, so a script cannot test options against None with ==. Two instances compare as their
// dictionaries do: equality works, while an ordering such as < ends in Python's TypeError.
PyObject *optionsCompare(PyObject *self, PyObject *other, int op)
{
    // Python asks a subclass instance on the right first, as self.
    if (!isRenderOptions(other) || !isRenderOptions(self)) {
        raise(QStringLiteral("Other value of comparison %1 must be a vyr.RenderOptions!").arg(compareOpName(op)));
        return nullptr;
    }
    return PyObject_RichCompare(asOptions(self)->options, asOptions(other)->options, op);
}

const char *const optionsDoc =
    "RenderOptions encapsulates render options in a clear and concise way. The options can be persisted as a "
    "dictionary using getDict() and fed to RenderOptions(dict=your_dict) when employing it.\n\n"
    "The rendering mode can be found by the \"render_mode\" key of the dictionary. It can have three values: "
    "vyr.RENDER_MODE_ADVANCED, vyr.RENDER_MODE_TIME, or vyr.RENDER_MODE_SAMPLES.";

PyTypeObject makeType()
{
    PyTypeObject t = scripting::staticType("vyr.RenderOptions", sizeof(RenderOptionsObject), optionsDoc);
    // The type keeps a bare pointer into this vector, so it is static to outlive the function and
    // must not grow after the pointer is taken.
    static std::vector<PyMethodDef> methods = methodTable(std::make_index_sequence<std::size(kMethods)>());
    t.tp_new = optionsNew;
    t.tp_init = optionsInit;
    t.tp_dealloc = optionsDealloc;
    t.tp_repr = optionsRepr;
    t.tp_str = optionsRepr;
    // No hash: with a comparison of its own the type is unhashable.
    t.tp_richcompare = optionsCompare;
    t.tp_methods = methods.data();
    return t;
}

} // namespace

// Filled in during static initialization, so it must not be used before then. Returning the struct
// by value is fine because PyType_Ready has not yet run on it.
PyTypeObject RenderOptionsType = makeType();

bool registerRenderOptionsType(PyObject *module)
{
    return scripting::addType(module, "RenderOptions", &RenderOptionsType);
}

// An exact type test: instances of a subclass do not count, and null gives false.
bool isRenderOptions(PyObject *object) { return object && Py_IS_TYPE(object, &RenderOptionsType); }

// Takes over the reference to dictionary, on failure as well. The dictionary is adopted as it is,
// not copied or migrated, so later setter calls change that very object.
PyObject *renderOptionsWrap(PyObject *dictionary)
{
    PyRef given(dictionary);
    // optionsNew calls tp_alloc, which PyType_Ready fills in, so the type must be ready even if it
    // has not been registered with a module. Repeated calls do no harm.
    if (!given || PyType_Ready(&RenderOptionsType) < 0)
        return nullptr;
    PyRef self(optionsNew(&RenderOptionsType, nullptr, nullptr));
    if (!self)
        return nullptr;
    replaceOptions(self.get(), given.release());
    PyObject *options = asOptions(self.get())->options;
    PyObject *region = PyDict_GetItemString(options, "region");
    // False as a region is turned into None, the value setRegion stores for no region. The test is
    // by identity, so a 0 is left alone.
    if (region == Py_False && PyDict_SetItemString(options, "region", Py_None) < 0)
        return nullptr;
    // Stamps the current version on a dictionary whose version is missing, unreadable or below 1,
    // as its copy could not go through the constructor otherwise. A readable version of 1 or more
    // is kept, even an older one.
    if (renderOptionsVersion(options) < 1 && !storeInt(self.get(), "__VERSION", kRenderOptionsVersion))
        return nullptr;
    return self.release();
}

// The instance is not checked, so callers must pass a RenderOptions object. The copy is shallow,
// as in getDict.
PyObject *renderOptionsGetDict(PyObject *instance) { return PyDict_Copy(asOptions(instance)->options); }

// Returns -1 for null, for anything but a dictionary, and for a version that is missing, not an
// integer or too large for a long. No error is raised for these. Zero and negative versions are
// returned unchanged, so callers test for less than 1.
long renderOptionsVersion(PyObject *dictionary)
{
    if (!dictionary || !PyDict_Check(dictionary))
        return -1;
    PyObject *version = PyDict_GetItemString(dictionary, "__VERSION");
    if (!version || !PyLong_Check(version))
        return -1;
    int overflow = 0;
    const long v = PyLong_AsLongAndOverflow(version, &overflow);
    // A value of -1 is ambiguous, being both a possible version and the failure result, so only a
    // pending error marks it as a failure. A version of 2 to the power 80 sets overflow instead.
    if (overflow || (v == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return -1;
    }
    return v;
}

// Gives an empty string for a version out of range, an unknown key or one introduced after the
// given version. Names match exactly, including case. As names have not changed between versions,
// a known key comes back as it is; a renamed one would have to be mapped here.
QString renderOptionsTranslateKey(long version, const QString &key)
{
    if (version < 1 || version > kRenderOptionsVersion)
        return QString();
    for (const OptionKey &k : kOptionKeys)
        if (k.since <= version && key == QLatin1String(k.name))
            return key;
    return QString();
}
