# The Python runtime the program embeds: the distribution's own, found through
# pkg-config (python3-embed) and pinned to its library folder, so that no
# other Python that comes first on PATH is built against or run.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VYR_PYEMBED REQUIRED python3-embed)
pkg_get_variable(VYR_PYTHON_PREFIX python3-embed prefix)
pkg_get_variable(VYR_PYTHON_LIBDIR python3-embed libdir)
set(VYR_PYTHON_VERSION ${VYR_PYEMBED_VERSION})
find_library(VYR_PYTHON_LIBRARY NAMES python${VYR_PYTHON_VERSION}
  PATHS ${VYR_PYTHON_LIBDIR} NO_DEFAULT_PATH REQUIRED)
find_path(VYR_PYTHON_INCLUDE_DIR Python.h
  PATHS ${VYR_PYEMBED_INCLUDE_DIRS} NO_DEFAULT_PATH REQUIRED)

# The runtime's standard library and its own interpreter, by the layout of
# its prefix.
set(VYR_PYTHON_STDLIB ${VYR_PYTHON_PREFIX}/lib/python${VYR_PYTHON_VERSION})
set(VYR_PYTHON_EXECUTABLE ${VYR_PYTHON_PREFIX}/bin/python${VYR_PYTHON_VERSION})
if(NOT EXISTS ${VYR_PYTHON_STDLIB}/os.py)
  message(FATAL_ERROR "The standard library of the embedded Python is missing: ${VYR_PYTHON_STDLIB}")
endif()

add_library(vyr_python_embed INTERFACE IMPORTED)
target_include_directories(vyr_python_embed INTERFACE ${VYR_PYTHON_INCLUDE_DIR})
target_link_libraries(vyr_python_embed INTERFACE ${VYR_PYTHON_LIBRARY})

# Build tools that run Python scripts take the same interpreter.
if(EXISTS ${VYR_PYTHON_EXECUTABLE})
  set(Python3_EXECUTABLE ${VYR_PYTHON_EXECUTABLE} CACHE FILEPATH "The Python build scripts run on")
endif()
