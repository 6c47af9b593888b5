// An owned reference to a Python object, released when the holder ends. The
// holder ends while the thread state of the object's interpreter is current.
#pragma once

#include "scripting/runtime/pyinclude.h"

#include <utility>

class PyRef {
public:
    PyRef() = default;
    // Takes over a new reference (or null).
    explicit PyRef(PyObject *owned) : m_object(owned) {}
    static PyRef borrowed(PyObject *object)
    {
        Py_XINCREF(object);
        return PyRef(object);
    }
    ~PyRef() { Py_XDECREF(m_object); }
    PyRef(PyRef &&other) noexcept : m_object(other.release()) {}
    PyRef &operator=(PyRef &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    PyRef(const PyRef &) = delete;
    PyRef &operator=(const PyRef &) = delete;

    PyObject *get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Hands the reference to the caller.
    PyObject *release() { return std::exchange(m_object, nullptr); }
    void reset(PyObject *owned = nullptr)
    {
        PyObject *old = std::exchange(m_object, owned);
        Py_XDECREF(old);
    }

private:
    PyObject *m_object = nullptr;
};
