#!/usr/bin/env bash
# Builds the release configuration, runs every benchmark and prints each
# folder's goals (bench/<name>/goals.txt) with the figure reached and whether
# it is met. Every benchmark checks its result before it times; one whose
# check fails stops with its message and is reported here.
# Arguments are passed to every benchmark program (e.g. --benchmark_filter=).
#
# Each program runs pinned to one processor, so that the two sides of a ratio
# run on the same processor: BENCH_CPU where it is set, else the one that
# runs a short arithmetic loop fastest just before the program starts
# (bench/quietcpu: on a shared host a processor whose core is busy with other
# work slows arithmetic-bound kernels far more than the memory-bound blit
# they are compared with). Each program takes BENCH_REPETITIONS samples of
# every benchmark (5 by default) in shuffled order; the goals read the least
# time of them (other work on the core only ever adds time) and the median of
# counters (scripts/bench_goals.py). The console shows the aggregates, the
# JSON in build/release/bench-results every sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
out=build/release/bench-results
rm -rf "$out"
mkdir -p "$out"
failed=()
repetitions=${BENCH_REPETITIONS:-5}
for b in build/release/bench/*/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  name=$(basename "$b")
  cpu=${BENCH_CPU:-$(build/release/bench/quietcpu/quiet_cpu 2>/dev/null || echo $(($(nproc) - 1)))}
  pin=()
  command -v taskset >/dev/null && pin=(taskset -c "$cpu")
  echo "== $b (processor $cpu)"
  if ! "${pin[@]}" "$b" --benchmark_out="$out/$name.json" --benchmark_out_format=json \
      --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
      --benchmark_display_aggregates_only=true "$@"; then
    failed+=("$name")
  fi
done
echo
echo "== Goals"
for goals in bench/*/goals.txt; do
  [ -f "$goals" ] || continue
  folder=$(basename "$(dirname "$goals")")
  results=()
  for b in build/release/bench/"$folder"/bench_*; do
    [ -f "$out/$(basename "$b").json" ] && results+=("$out/$(basename "$b").json")
  done
  echo "$folder:"
  if [ ${#results[@]} -eq 0 ]; then
    echo "  (no results: the benchmark did not run)"
    continue
  fi
  python3 scripts/bench_goals.py "$goals" "${results[@]}" || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Benchmarks that stopped (a failed check or an error): ${failed[*]}" >&2
  exit 1
fi
