// vyr.RenderOptions: the render options a script states, as a versioned
// dictionary of option keys. The type checks and couples what its setters
// write and translates persisted dictionaries of older versions; the script
// host turns the keys into render settings.
#pragma once

#include "scripting/runtime/pyinclude.h"

#include <QtCore/QString>

struct RenderOptionsObject {
    PyObject_HEAD
    // Owned; after construction it holds "__VERSION".
    PyObject *options;
};

extern "C" PyTypeObject RenderOptionsType;

// The version of option dictionaries this program writes.
constexpr long kRenderOptionsVersion = 4;

bool registerRenderOptionsType(PyObject *module);
// An instance of exactly this type (a subclass instance is not).
bool isRenderOptions(PyObject *object);
// A new instance that takes over the dictionary (a new reference, given to
// it): "region" False becomes None and a dictionary without a valid version
// gets the current one. No key is checked.
PyObject *renderOptionsWrap(PyObject *dictionary);
// A new shallow copy of the instance's option dictionary.
PyObject *renderOptionsGetDict(PyObject *instance);

// The integer "__VERSION" of a dictionary (a bool counts), else -1.
long renderOptionsVersion(PyObject *dictionary);
// The key's name in the current version, or an empty text when the version
// does not know the key.
QString renderOptionsTranslateKey(long version, const QString &key);
