// The _console module: what the start-up script's writers of sys.stdout and
// sys.stderr hand each piece of text to, with the context's identity.
#pragma once

#include "scripting/runtime/pyinclude.h"
#include "scripting/runtime/scriptoutputrouter.h"

// Routes the text of a str to the router under the identity's text (empty
// without one); an empty text is dropped. False with Python's error when a
// text has no UTF-8 form.
bool consoleWrite(PyObject *text, PyObject *ident, ScriptOutputRouter::Stream stream);

PyMODINIT_FUNC PyInit__console();
