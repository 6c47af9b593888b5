#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVYR_BUILD_TESTS=ON "$@"
build=${VYR_BUILD_DIR:-$root/build}
cd "$build"
# Tests with GL use Qt's xcb platform and GLX on Xvfb; the others pick offscreen themselves.
# -noreset: a server that resets when its last client leaves drops a client connecting just then.
status=0
xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX -noreset" \
  ctest --output-on-failure -j "${VYR_TEST_JOBS:-$(nproc)}" --timeout 600 ${VYR_CTEST_ARGS:-} || status=$?
# A long run's log is read from its end: the failures' own output goes last.
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTestsFailed.log ]; then
  while IFS=: read -r number name; do
    echo "=== output of failed test $name"
    section=$(awk -v n="$number" '$0 ~ "^" n "/[0-9]+ Testing: " {on=1} on {print} on && /^"[^"]*" time elapsed:/ {exit}' \
      Testing/Temporary/LastTest.log)
    grep -E -A8 'Failure|[Aa]bort|terminate|what\(\)|Assertion|Sanitizer|Segmentation' <<<"$section" | head -n 80 || true
    echo "--- its last lines"
    tail -n 25 <<<"$section"
  done < Testing/Temporary/LastTestsFailed.log
fi
exit "$status"
