#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVYR_BUILD_TESTS=ON "$@"
build=${VYR_BUILD_DIR:-$root/build}
cd "$build"
# Tests with GL use Qt's xcb platform and GLX on Xvfb; the others pick offscreen themselves.
xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" \
  ctest --output-on-failure -j "${VYR_TEST_JOBS:-$(nproc)}" --timeout 600
