#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in the tree of scripts/test.sh (build/sanitize, scripts/sanitize-tree.sh: the tests' objects
# carry the coverage hooks, so after a test run nothing is left to build but what changed since)
# and runs each for the given number of seconds (default 60), two at a time
# (TARVO_FUZZ_JOBS); target names after the seconds run only those (scripts/fuzz.sh 600 usb_report).
# Each target starts from its seed corpus in fuzz/corpus/<target>/ and grows a working corpus in
# build/fuzz/corpus/<target>/; what a target finds is written to build/fuzz/findings/<target>/. The
# summary lists each target's executions, coverage, features and final corpus (inputs/size); the
# exit code is 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
jobs=${TARVO_FUZZ_JOBS:-2}
build=build/fuzz
. scripts/sanitize-tree.sh
programs=$tarvo_sanitize_tree/fuzz

tarvo_configure_sanitize_tree >/dev/null
targets=$(sed -n '/^set(TARVO_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt | grep -v 'set(' | tr -d ' )')
if [ $# -gt 0 ]; then
  for target in "$@"; do
    printf '%s\n' $targets | grep -qx "$target" || { echo "no fuzz target $target" >&2; exit 2; }
  done
  targets="$*"
fi
cmake --build "$tarvo_sanitize_tree" --parallel "$(nproc)" --target $(printf 'fuzz_%s ' $targets)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
  local target=$1 seconds=$2 build=$3 programs=$4
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  "$programs/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "fuzz/corpus/$target" >"$build/$target.log" 2>&1
}
export -f run_target
status=0
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$build" "$programs" || status=1

printf '%-20s %14s %10s %8s %14s  %s\n' target executions coverage features corpus result
for target in $targets; do
  log=$build/$target.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corp=$(grep -ao 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -1 | cut -d' ' -f2)
  result=clean
  if [ -n "$(ls -A "$build/findings/$target")" ]; then
    result="FOUND: $(ls "$build/findings/$target" | tr '\n' ' ')(see $log)"
    status=1
  fi
  printf '%-20s %14s %10s %8s %14s  %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
exit $status
