#!/usr/bin/env bash
# Installs what is missing, builds the program and starts the viewer. The
# arguments go to the viewer (a package file, --pw PASSWORD); without any it
# opens the demo package the build makes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VYR_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVYR_BUILD_TESTS=OFF
if [ $# -eq 0 ]; then
  set -- "$build/demo/solvane-demo.zvp"
fi
exec "$build/bin/solvane-viewer" "$@"
