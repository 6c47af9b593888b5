// vyr.Env: the scene's active lighting environment for scripts. An Env holds
// nothing itself; every method checks its arguments and asks the installed
// script host, so all Env objects are interchangeable.
#pragma once

#include "scripting/runtime/pyinclude.h"

extern "C" PyTypeObject EnvType;

// Readies the type and adds it to the module as "Env"; false when it cannot
// be readied.
bool registerEnvType(PyObject *module);
// A new Env, as vyr.Env() makes one.
PyObject *newEnvObject();
