#!/usr/bin/env bash
# Installs what is missing and builds the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVYR_BUILD_TESTS=OFF "$@"
echo "Built into ${VYR_BUILD_DIR:-$root/build}/bin. The viewer application is not there yet."
