#!/usr/bin/env bash
# Configures and builds into build/ (or $VYR_BUILD_DIR) with Ninja and ccache.
# Extra arguments go to cmake's configure step; VYR_TARGET names the one
# target to build (all of them without it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VYR_BUILD_DIR:-$root/build}
export CCACHE_DIR=${CCACHE_DIR:-$root/.ccache}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
jobs=${VYR_JOBS:-$(nproc)}
cmake --build "$build" -j "$jobs" ${VYR_TARGET:+--target "$VYR_TARGET"}
