# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_library(vyr_warnings INTERFACE)
target_compile_options(vyr_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

if(VYR_ASAN AND VYR_TSAN)
  message(FATAL_ERROR "VYR_ASAN and VYR_TSAN cannot be combined")
endif()
if(VYR_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VYR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# How many times slower the instrumented builds run: ctest's time limits and
# the tests' own waits (tests/support/sanitizerslowdown.h) scale by it.
set(VYR_SANITIZER_SLOWDOWN 1)
if(VYR_TSAN)
  set(VYR_SANITIZER_SLOWDOWN 4)
elseif(VYR_ASAN)
  set(VYR_SANITIZER_SLOWDOWN 2)
endif()
if(VYR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VYR_FUZZ needs clang (CXX=clang++)")
  endif()
  # Instrument everything for coverage; only the fuzz targets link the fuzzer's main.
  # Inline code from the system's headers (the standard library, Qt) gives no
  # coverage worth steering by, only noise the fuzzer pays to track.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage-ignore.txt)
  add_link_options(-fsanitize=address,undefined)
endif()

# vyr_add_library(name [SHARED|STATIC] SOURCES ... [LIBS ...])
# One library per subsystem folder; its include root is src/ (or src/platform
# for the stand-ins of the closed libraries).
function(vyr_add_library name kind)
  cmake_parse_arguments(A "" "INCLUDE_ROOT" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  if(NOT A_INCLUDE_ROOT)
    set(A_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/src)
  endif()
  target_include_directories(${name} PUBLIC ${A_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE vyr_warnings ${A_PRIVATE_LIBS})
  if(kind STREQUAL "SHARED")
    vyr_link_complete(${name})
  endif()
endfunction()

# A shared library or plug-in resolves every symbol from what it links
# itself, so a dependency it leaves to its users fails at its own link. The
# sanitizers' runtimes come with the executable, so their builds leave it out.
function(vyr_link_complete name)
  if(NOT (VYR_ASAN OR VYR_TSAN OR VYR_FUZZ))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
