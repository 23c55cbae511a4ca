#!/usr/bin/env bash
# Builds the benchmark programs of bench/ in a Release tree of their own (build/bench) and runs
# each of them; every case is printed beside its hand-written reference, with allocations per
# operation, the ratio of the two times and whether its goals hold. Figures on a shared machine
# are noisy: each benchmark runs TARVO_BENCH_REPETITIONS times (default 3) and the summary takes
# the medians.
# Extra arguments go to every program (for example --benchmark_filter=cemi).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${TARVO_BENCH_JOBS:-$(nproc)}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_BENCH=ON -DTARVO_WERROR=ON
cmake --build "$build" --parallel "$jobs"
echo "Machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p')"
for program in "$build"/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" --benchmark_repetitions="${TARVO_BENCH_REPETITIONS:-3}" --benchmark_report_aggregates_only=true "$@"
done
