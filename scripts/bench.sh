#!/usr/bin/env bash
# Builds the release configuration, runs every benchmark and prints each
# folder's goals (bench/<name>/goals.txt) with the figure reached and whether
# it is met. Every benchmark checks its result before it times; one whose
# check fails stops with its message and is reported here.
# Arguments are passed to every benchmark program (e.g. --benchmark_filter=).
#
# Each program runs BENCH_ROUNDS times (5 by default), one repetition of
# every benchmark a run, in shuffled order; each run is pinned to one
# processor, so that the two sides of a ratio run on the same processor:
# BENCH_CPU where it is set, else the one that runs a short arithmetic loop
# fastest just before that run starts (bench/quietcpu: on a shared host a
# processor whose core is busy with other work slows arithmetic-bound
# kernels far more than the memory-bound blit they are compared with, and
# such a stretch can last minutes, so the processor is chosen again for
# every run). Each run of a program gives both sides of a ratio on the
# same processor: a goal's ratio is the median over the runs of that run's
# ratio (A's time over B's in the same run), never the fastest run of one
# side over the fastest of the other; a time goal reads the median of the
# runs' times, a counter goal the median of its values
# (scripts/bench_goals.py). The console shows which run is on which
# processor and what the programs print on their error stream (their
# checks) in the first run; each run's table is in
# build/release/bench-results/*.txt and its samples in the JSON beside it.
#
# Every timed loop is checked after its timing (bench/support/Checks.h): a
# loop that left other results than its iterations make stops its program.
# A benchmark that reports the bytes an iteration must move (the counter
# "floor_bytes") and runs faster than any processor moves them measured
# nothing: it is reported impossible, with every goal that reads its time,
# in the folders without goals too. So is one that reports the loop turns
# an iteration must run (the counter "floor_turns") and runs them faster
# than 0.1 ns a turn (a 50,000-turn loop in under 5 us).
#
# Exit status 0 when every program ran through and every goal was
# evaluated, met or missed; 1 when a program stopped, a goal could not be
# evaluated (its benchmark, counter or result file missing: a filter that
# leaves out a goal's benchmark counts too) or a figure is impossible, each
# named at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
out=build/release/bench-results
rm -rf "$out"
mkdir -p "$out"
failed=()
# One run of program $b, pinned as $pin says, its samples in run $round's JSON.
run_one() {
  "${pin[@]}" "$b" --benchmark_out="$out/$name.$round.json" --benchmark_out_format=json \
    --benchmark_enable_random_interleaving=true "$@"
}
rounds=${BENCH_ROUNDS:-5}
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "BENCH_ROUNDS must be a positive whole number, not '$rounds'" >&2
  exit 2
fi
for b in build/release/bench/*/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  name=$(basename "$b")
  for round in $(seq "$rounds"); do
    cpu=${BENCH_CPU:-$(build/release/bench/quietcpu/quiet_cpu 2>/dev/null || echo $(($(nproc) - 1)))}
    pin=()
    command -v taskset >/dev/null && pin=(taskset -c "$cpu")
    echo "== $b: run $round of $rounds (processor $cpu)"
    # The checks' lines are shown for the first run; later runs keep them in
    # their log, shown when the run fails.
    log="$out/$name.$round.txt"
    status=0
    if [ "$round" = 1 ]; then
      run_one "$@" > "$log" || status=$?
    else
      run_one "$@" > "$log" 2>&1 || status=$?
    fi
    if [ "$status" != 0 ]; then
      tail -n 20 "$log" >&2
      failed+=("$name")
      break
    fi
  done
done
echo
echo "== Goals"
# Every run of every program of the folder is handed over, in order, a file
# that is not there included: the reader names each goal it cannot evaluate
# (a missing benchmark, counter or result file) or whose figure is
# impossible. A folder with programs but no goals has its memory floors
# checked alone.
unevaluated=()
impossible=()
folders=()
for goals in bench/*/goals.txt; do
  [ -f "$goals" ] && folders+=("$(basename "$(dirname "$goals")")")
done
for b in build/release/bench/*/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] && [ ! -f "bench/$(basename "$(dirname "$b")")/goals.txt" ] &&
    folders+=("$(basename "$(dirname "$b")")")
done
mapfile -t folders < <(printf '%s\n' ${folders[@]+"${folders[@]}"} | sed '/^$/d' | sort -u)
for folder in ${folders[@]+"${folders[@]}"}; do
  goals="bench/$folder/goals.txt"
  if [ -f "$goals" ]; then
    echo "$folder:"
  else
    goals=-
    echo "$folder (no goals: its memory floors alone):"
  fi
  results=()
  for b in build/release/bench/"$folder"/bench_*; do
    [ -x "$b" ] && [ -f "$b" ] || continue
    for round in $(seq "$rounds"); do
      results+=("$out/$(basename "$b").$round.json")
    done
  done
  if [ ${#results[@]} -eq 0 ]; then
    echo "  (no benchmark program in build/release/bench/$folder: none of its goals can be evaluated)"
    unevaluated+=("$folder")
    continue
  fi
  status=0
  python3 scripts/bench_goals.py "$goals" "${results[@]}" || status=$?
  case $status in
    0) ;;
    3) impossible+=("$folder") ;;
    *) unevaluated+=("$folder") ;;
  esac
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Benchmarks that stopped (a failed check or an error): ${failed[*]}" >&2
fi
if [ ${#unevaluated[@]} -gt 0 ]; then
  echo "Goals that could not be evaluated (each named above): ${unevaluated[*]}" >&2
fi
if [ ${#impossible[@]} -gt 0 ]; then
  echo "Goals with an impossible figure, faster than their floor (the benchmark measured nothing): ${impossible[*]}" >&2
fi
if [ ${#failed[@]} -gt 0 ] || [ ${#unevaluated[@]} -gt 0 ] || [ ${#impossible[@]} -gt 0 ]; then
  exit 1
fi
