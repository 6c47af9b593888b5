#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or
# $VYR_FUZZ_BUILD_DIR) and runs each for SECONDS over a scratch copy of its
# seed corpus in fuzz/corpus/<target>/.
#
#   ./scripts/fuzz.sh [--no-build] SECONDS [target...]
#   ./scripts/fuzz.sh --build-only
#
# Without targets, every fuzz_* program in the build's bin/ runs. Inputs that
# crash are kept in <build>/artifacts/<target>/; the script then exits 1.
# Each run reports its executions and their rate (exec/s).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build_step=1
run_step=1
case ${1:-} in
  --no-build) build_step=0; shift ;;
  --build-only) run_step=0; shift ;;
esac
if [[ $run_step -eq 1 && ( $# -lt 1 || ! $1 =~ ^[0-9]+$ ) ]]; then
  echo "usage: $0 [--no-build] SECONDS [target...] | $0 --build-only" >&2
  exit 2
fi
seconds=${1:-0}
[[ $# -gt 0 ]] && shift
build=${VYR_FUZZ_BUILD_DIR:-$root/build-fuzz}

if [[ $build_step -eq 1 ]] && ! CC=clang CXX=clang++ VYR_BUILD_DIR="$build" "$root/scripts/build.sh" \
    -DVYR_FUZZ=ON -DVYR_BUILD_TESTS=OFF; then
  # Something outside the fuzzed readers may not build yet; the fuzz
  # targets only need their own libraries.
  echo "full build failed; building the fuzz targets alone" >&2
  mapfile -t all < <(cmake --build "$build" --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p')
  cmake --build "$build" -j "${VYR_JOBS:-$(nproc)}" --target "${all[@]}"
fi
[[ $run_step -eq 1 ]] || exit 0

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for exe in "$build"/bin/fuzz_*; do
    [[ -x $exe ]] && targets+=("$(basename "$exe")")
  done
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in $build/bin" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vyr-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
  exe=$build/bin/$target
  if [[ ! -x $exe ]]; then
    echo "no such fuzz target: $target" >&2
    failed+=("$target")
    continue
  fi
  corpus=$scratch/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  if [[ -d $root/fuzz/corpus/$target ]]; then
    cp -r "$root/fuzz/corpus/$target/." "$corpus/"
  fi
  log=$scratch/$target.log
  echo "== $target: ${seconds}s"
  # A single allocation above 64 MB from inputs of a few kilobytes is a
  # fault in itself: lengths must be checked before anything is sized.
  if "$exe" -max_total_time="$seconds" -malloc_limit_mb=64 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$log" || tail -n 3 "$log"
  else
    tail -n 60 "$log"
    failed+=("$target")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzzing clean: ${targets[*]}"
