#!/usr/bin/env bash
# Installs what is missing, builds the program and starts the viewer; the
# arguments go to the viewer (a package file, --pw PASSWORD).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVYR_BUILD_TESTS=OFF
exec "${VYR_BUILD_DIR:-$root/build}/bin/solvane-viewer" "$@"
