// The one place the Python headers are included. Qt's `slots` keyword would
// rename a member of Python's type specifications.
#pragma once

#define PY_SSIZE_T_CLEAN
#pragma push_macro("slots")
#undef slots
#include <Python.h>
#include <structmember.h>
#pragma pop_macro("slots")
