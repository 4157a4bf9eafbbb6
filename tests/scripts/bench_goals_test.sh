#!/usr/bin/env bash
# scripts/bench_goals.py against a hand-written benchmark result: each kind
# of goal (ratio, time with its unit, counter) is met or missed as the
# figures written below say, a goal naming a result that is not there is
# reported with its line, a median aggregate stands for its runs where the
# file holds only aggregates; each file is one run (scripts/bench.sh writes
# one repetition a file), a benchmark's time in a run is the median of its
# repetitions there, a ratio is the median over the runs of each run's
# ratio (never the fastest of one side over the fastest of the other), a
# time the median of the runs' times, and a counter the median of every
# repetition. A goal whose figure cannot be had (a benchmark, counter or
# result file missing, a figure that is no number) exits 2 and is named; a
# time below its floor, below the bytes it moves at the memory bound, or
# below the loop turns it runs at 0.1 ns a turn (a benchmark that measured
# nothing), is IMPOSSIBLE, never met, and exits 3,
# whether or not a goal names the benchmark. Then
# scripts/bench.sh itself, on a copy of its folders with stand-in programs:
# it exits 1 and names every folder whose goals could not be evaluated or
# hold an impossible figure, and 0 when every goal was evaluated.
set -uo pipefail
goals_tool="$(dirname "$(realpath "$0")")/../../scripts/bench_goals.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A/B = 3 ms / 1.5 ms = 2.0; C runs 250 us (2.5e5 ns); D has bytes 350;
# E's median is 40 ns (its mean of 90 ns must not count).
cat > "$tmp/r.json" <<'JSON'
{"benchmarks": [
 {"name": "BM_A/10", "run_name": "BM_A/10", "run_type": "iteration", "real_time": 3.0, "time_unit": "ms"},
 {"name": "BM_B/10", "run_name": "BM_B/10", "run_type": "iteration", "real_time": 1500.0, "time_unit": "us"},
 {"name": "BM_C", "run_name": "BM_C", "run_type": "iteration", "real_time": 250000.0, "time_unit": "ns"},
 {"name": "BM_D", "run_name": "BM_D", "run_type": "iteration", "real_time": 1.0, "time_unit": "ns", "bytes": 350},
 {"name": "BM_E_mean", "run_name": "BM_E", "run_type": "aggregate", "aggregate_name": "mean", "real_time": 90.0, "time_unit": "ns"},
 {"name": "BM_E_median", "run_name": "BM_E", "run_type": "aggregate", "aggregate_name": "median", "real_time": 40.0, "time_unit": "ns"},
 {"name": "BM_F", "run_name": "BM_F", "run_type": "iteration", "repetition_index": 0, "real_time": 50.0, "time_unit": "ns", "bytes": 900},
 {"name": "BM_F", "run_name": "BM_F", "run_type": "iteration", "repetition_index": 1, "real_time": 0.03, "time_unit": "us", "bytes": 100},
 {"name": "BM_F", "run_name": "BM_F", "run_type": "iteration", "repetition_index": 2, "real_time": 70.0, "time_unit": "ns", "bytes": 300},
 {"name": "BM_F_mean", "run_name": "BM_F", "run_type": "aggregate", "aggregate_name": "mean", "real_time": 50.0, "time_unit": "ns", "bytes": 500},
 {"name": "BM_F_median", "run_name": "BM_F", "run_type": "aggregate", "aggregate_name": "median", "real_time": 50.0, "time_unit": "ns", "bytes": 300}
]}
JSON
cat > "$tmp/goals.txt" <<'GOALS'
# comment line
ratio BM_A/10 BM_B/10 <= 2.5   | ratio under its bound
ratio BM_A/10 BM_B/10 >= 2.5   | ratio not reaching its floor
time BM_C <= 0.3ms             | time under 0.3 ms
time BM_C <= 200us             | time over 200 us
counter BM_D bytes <= 400      | counter under 400
counter BM_D bytes >= 400      | counter not reaching 400
time BM_E <= 50ns              | median, not mean
time BM_F <= 55ns              | median repetition, not the greatest
time BM_F <= 45ns              | median repetition, not the least
ratio BM_F BM_E <= 1.3         | ratio of the median repetition to a median
counter BM_F bytes <= 350      | counter of the median, not the first repetition
counter BM_F bytes >= 350      | counter of the median, not the largest
GOALS
out=$(python3 "$goals_tool" "$tmp/goals.txt" "$tmp/r.json" 2>&1)
code=$?
[ $code = 0 ] || fail "exit $code on readable goals: $out"
expect() {  # <met|MISSED> <what>
  grep -q "^  $1 *$2: " <<< "$out" || fail "expected '$1' for '$2' in: $out"
}
expect met "ratio under its bound"
expect MISSED "ratio not reaching its floor"
expect met "time under 0.3 ms"
expect MISSED "time over 200 us"
expect met "counter under 400"
expect MISSED "counter not reaching 400"
expect met "median, not mean"
expect met "median repetition, not the greatest"
expect MISSED "median repetition, not the least"
expect met "ratio of the median repetition to a median"
expect met "counter of the median, not the first repetition"
expect MISSED "counter of the median, not the largest"
grep -q "1.25x (goal <= 1.3)" <<< "$out" || fail "the median repetition's ratio is not 1.25x: $out"
grep -q "2x (goal <= 2.5)" <<< "$out" || fail "the ratio's figure is not 2x: $out"

# One repetition a file, each file a run: G takes 30, 20 and 25 ns, H 50,
# 60 and 10 ns, so the runs' ratios are 0.6, 0.33 and 2.5 (median 0.6,
# where G's fastest over H's fastest is 2); G's median time is 25 ns (its
# least 20); G's bytes are 10, 40 and 20 (median 20); a run that stopped
# with an error (real time 0) measured nothing.
for run in "1 30 50 10" "2 20 60 40" "3 25 10 20"; do
  set -- $run
  cat > "$tmp/round$1.json" <<JSON
{"benchmarks": [
 {"name": "BM_G", "run_name": "BM_G", "run_type": "iteration", "repetition_index": 0, "real_time": $2, "time_unit": "ns", "bytes": $4},
 {"name": "BM_H", "run_name": "BM_H", "run_type": "iteration", "repetition_index": 0, "real_time": $3, "time_unit": "ns"},
 {"name": "BM_G", "run_name": "BM_G", "run_type": "iteration", "error_occurred": true, "real_time": 0, "time_unit": "ns", "bytes": 0}
]}
JSON
done
cat > "$tmp/rounds.txt" <<'GOALS'
ratio BM_G BM_H <= 1      | median of the runs' ratios
ratio BM_G BM_H >= 0.5    | median of the runs' ratios, not the least
time BM_G <= 26ns         | median of the runs' times
time BM_G <= 24ns         | median of the runs' times, not the least
counter BM_G bytes <= 25  | median across the files
counter BM_G bytes >= 15  | median across the files, not the least
GOALS
# A run whose filter matched nothing leaves an empty file: it is passed over.
: > "$tmp/empty.json"
out=$(python3 "$goals_tool" "$tmp/rounds.txt" "$tmp/round1.json" "$tmp/empty.json" "$tmp/round2.json" "$tmp/round3.json" 2>&1)
grep -q "met    median of the runs' ratios: 0.6x, median of 3 runs (goal <= 1)" <<< "$out" || fail "the ratio is not the median of the runs' ratios (0.6x): $out"
grep -q "met    median of the runs' ratios, not the least: 0.6x" <<< "$out" || fail "the ratio is not the median of the runs' ratios: $out"
grep -q "met    median of the runs' times: 25 ns, median of 3 runs" <<< "$out" || fail "the time is not the median of the runs' times: $out"
grep -q "MISSED median of the runs' times, not the least: 25 ns" <<< "$out" || fail "the time is the least of the runs': $out"
grep -q "met    median across the files: 20 " <<< "$out" || fail "the counter is not the median across files: $out"
grep -q "met    median across the files, not the least" <<< "$out" || fail "the counter is not the median across files: $out"
# The two sides in two programs (each its own files): paired run by run in
# the order given.
for run in "1 30 50" "2 20 60" "3 25 10"; do
  set -- $run
  printf '{"benchmarks": [{"name": "BM_G", "run_name": "BM_G", "run_type": "iteration", "real_time": %s, "time_unit": "ns"}]}\n' "$2" > "$tmp/g$1.json"
  printf '{"benchmarks": [{"name": "BM_H", "run_name": "BM_H", "run_type": "iteration", "real_time": %s, "time_unit": "ns"}]}\n' "$3" > "$tmp/h$1.json"
done
printf "ratio BM_G BM_H <= 1 | two programs' runs paired\n" > "$tmp/two.txt"
out=$(python3 "$goals_tool" "$tmp/two.txt" "$tmp/g1.json" "$tmp/g2.json" "$tmp/g3.json" "$tmp/h1.json" "$tmp/h2.json" "$tmp/h3.json" 2>&1)
grep -q "met    two programs' runs paired: 0.6x, median of 3 runs" <<< "$out" || fail "two programs' runs are not paired in order: $out"

printf 'not json\n' > "$tmp/garbled.json"
out=$(python3 "$goals_tool" "$tmp/rounds.txt" "$tmp/round1.json" "$tmp/garbled.json" 2>&1)
code=$?
[ $code = 2 ] || fail "a file that is not benchmark output gave exit $code"
grep -q "cannot read the results: .*garbled.json is not benchmark output" <<< "$out" || fail "the unreadable file is not named: $out"

printf 'ratio BM_A/10 BM_Missing <= 1 | gone\n' > "$tmp/bad.txt"
out=$(python3 "$goals_tool" "$tmp/bad.txt" "$tmp/r.json" 2>&1)
code=$?
[ $code = 2 ] || fail "a goal naming a missing result gave exit $code"
grep -q "bad.txt:1: no result named 'BM_Missing'" <<< "$out" || fail "the missing result is not named: $out"

# Goals whose figures cannot be had: each exits 2 and says why, in place of
# a verdict (a NaN or infinite counter is a measurement that failed, not a
# missed goal; a time of 0 is no time to divide by).
cat > "$tmp/odd.json" <<'JSON'
{"benchmarks": [
 {"name": "BM_N", "run_name": "BM_N", "run_type": "iteration", "real_time": 5.0, "time_unit": "ns", "share": NaN, "big": Infinity, "fine": 3},
 {"name": "BM_Z", "run_name": "BM_Z", "run_type": "iteration", "real_time": 0.0, "time_unit": "ns"}
]}
JSON
cases=$(cat <<'CASES'
counter BM_N share <= 1    |BM_N's counter 'share' is nan
counter BM_N big >= 1      |BM_N's counter 'big' is inf
counter BM_N missing <= 1  |BM_N has no counter 'missing'
ratio BM_N BM_Z <= 1       |BM_Z's real time is 0 ns
time BM_Gone <= 1ms        |no result named 'BM_Gone'
ratio BM_N BM_N <= 1 2     |4 words after 'ratio' expected, 5 found
CASES
)
cut -d'|' -f1 <<< "$cases" | sed 's/$/| the goal/' > "$tmp/odd.txt"
out=$(python3 "$goals_tool" "$tmp/odd.txt" "$tmp/odd.json" 2>&1)
code=$?
[ $code = 2 ] || fail "goals that cannot be evaluated gave exit $code, not 2: $out"
grep -q "met \|MISSED" <<< "$out" && fail "a goal that cannot be evaluated got a verdict: $out"
shown=$(grep "^  UNEVALUATED the goal: " <<< "$out")
line=0
while IFS='|' read -r rule reason; do
  line=$((line + 1))
  sed -n "${line}p" <<< "$shown" | grep -qF "$reason" || fail "'$rule' is not shown as unevaluated for '$reason': $out"
  grep -F "odd.txt:$line: " <<< "$out" | grep -qF "$reason" || fail "'$rule' is not named with its line: $out"
done <<< "$cases"

# A result file that is missing: it is named and the exit is 2, and the
# goals the other files answer are still shown.
printf 'counter BM_N fine <= 4 | from the file that is there\n' > "$tmp/part.txt"
out=$(python3 "$goals_tool" "$tmp/part.txt" "$tmp/odd.json" "$tmp/absent.json" 2>&1)
code=$?
[ $code = 2 ] || fail "a missing result file gave exit $code: $out"
grep -q "absent.json is missing" <<< "$out" || fail "the missing result file is not named: $out"
grep -q "met    from the file that is there: 3 " <<< "$out" || fail "the goals of the other files are not shown: $out"

# Floors: Traffic moves the memory the blits move with no other work, in
# 100 us. Blit_Ok takes 120 us, Blit_Close 95 us (within the share of 0.9
# left for noise), Blit_Nothing 2 us: it measured nothing, so every goal on
# its time is IMPOSSIBLE (its counter still reads), whichever line comes
# first.
cat > "$tmp/floor.json" <<'JSON'
{"benchmarks": [
 {"name": "Traffic", "run_name": "Traffic", "run_type": "iteration", "real_time": 100.0, "time_unit": "us"},
 {"name": "Blit_Ok", "run_name": "Blit_Ok", "run_type": "iteration", "real_time": 120.0, "time_unit": "us"},
 {"name": "Blit_Close", "run_name": "Blit_Close", "run_type": "iteration", "real_time": 95000.0, "time_unit": "ns"},
 {"name": "Blit_Nothing", "run_name": "Blit_Nothing", "run_type": "iteration", "real_time": 2.0, "time_unit": "us", "bytes": 7}
]}
JSON
cat > "$tmp/floor.txt" <<'GOALS'
ratio Traffic Blit_Nothing >= 0.8  | empty blit at 80 % of the traffic
time Blit_Nothing <= 1ms           | empty blit's time
ratio Blit_Nothing Blit_Ok <= 1    | empty blit against another
counter Blit_Nothing bytes >= 5    | empty blit's counter
ratio Traffic Blit_Ok >= 0.8       | blit at 80 % of the traffic
ratio Traffic Blit_Close >= 0.8    | close blit at 80 % of the traffic
floor Blit_Nothing Traffic 0.9     | empty blit's floor
floor Blit_Ok Traffic 0.9          | blit's floor
floor Blit_Close Traffic 0.9       | close blit's floor
GOALS
out=$(python3 "$goals_tool" "$tmp/floor.txt" "$tmp/floor.json" 2>&1)
code=$?
[ $code = 3 ] || fail "an impossible figure gave exit $code, not 3: $out"
for what in "empty blit at 80 % of the traffic" "empty blit's time" "empty blit against another" "empty blit's floor"; do
  grep -q "^  IMPOSSIBLE $what: " <<< "$out" || fail "'$what' is not IMPOSSIBLE: $out"
done
expect met "empty blit's counter"
expect met "blit at 80 % of the traffic"
expect met "close blit at 80 % of the traffic"
grep -q "^  floor  blit's floor: 1.2x Traffic's time" <<< "$out" || fail "the blit's floor is not shown as kept: $out"
grep -q "^  floor  close blit's floor: 0.95x" <<< "$out" || fail "the close blit's floor is not shown as kept: $out"
grep -q "floor.txt:1: impossible: Blit_Nothing runs in 0.02x the time of Traffic, below its floor (.*floor.txt:7)" <<< "$out" ||
  fail "the impossible goal does not name its line and floor: $out"
# A floor over a pattern holds for every benchmark it matches; one that
# matches none is unevaluated.
printf 'floor Blit_* Traffic 0.9 | every blit\nfloor Blit_O* Traffic 0.9 | the kept ones\ntime Blit_Nothing <= 1ms | its time\n' > "$tmp/pattern.txt"
out=$(python3 "$goals_tool" "$tmp/pattern.txt" "$tmp/floor.json" 2>&1)
code=$?
[ $code = 3 ] || fail "an impossible figure under a pattern gave exit $code, not 3: $out"
grep -q "^  IMPOSSIBLE every blit: 0.02x Traffic's time at least (Blit_Nothing)" <<< "$out" || fail "the pattern's floor is not IMPOSSIBLE: $out"
grep -q "^  floor  the kept ones: 1.2x Traffic's time" <<< "$out" || fail "the pattern's kept floor is not shown: $out"
grep -q "^  IMPOSSIBLE its time: " <<< "$out" || fail "a time below the pattern's floor is not IMPOSSIBLE: $out"
printf 'floor Wipe* Traffic | none\n' > "$tmp/nomatch.txt"
out=$(python3 "$goals_tool" "$tmp/nomatch.txt" "$tmp/floor.json" 2>&1)
code=$?
[ $code = 2 ] || fail "a floor matching nothing gave exit $code: $out"
grep -q "nomatch.txt:1: no result named 'Wipe\*'" <<< "$out" || fail "the floor matching nothing is not named: $out"
# An unevaluated goal beside an impossible one: the exit says unevaluated.
printf 'floor Blit_Nothing Traffic | empty\ntime BM_Gone <= 1ms | gone\n' > "$tmp/both.txt"
out=$(python3 "$goals_tool" "$tmp/both.txt" "$tmp/floor.json" 2>&1)
code=$?
[ $code = 2 ] || fail "an unevaluated goal beside an impossible one gave exit $code: $out"
printf 'floor Blit_Ok Traffic 1.5 | a share over 1\n' > "$tmp/share.txt"
out=$(python3 "$goals_tool" "$tmp/share.txt" "$tmp/floor.json" 2>&1)
code=$?
[ $code = 2 ] || fail "a floor share over 1 gave exit $code: $out"

# Memory floors: Fill_Nothing reports 1,920,000 bytes an iteration and
# runs in 1.5 ns (1.3 PB/s); Fill_Ok the same bytes in 40 us; Fill_Partly
# in 2 us (960 GB/s: it skipped part of its work), Peer without the
# counter in 1 ns (no floor). Each below its floor is IMPOSSIBLE with
# every goal on its time, and on its own where no goal names it; with no
# goals ("-") the floors alone are checked.
cat > "$tmp/mem.json" <<'JSON'
{"benchmarks": [
 {"name": "Fill_Nothing", "run_name": "Fill_Nothing", "run_type": "iteration", "real_time": 1.5, "time_unit": "ns", "floor_bytes": 1920000},
 {"name": "Fill_Ok", "run_name": "Fill_Ok", "run_type": "iteration", "real_time": 40.0, "time_unit": "us", "floor_bytes": 1920000},
 {"name": "Fill_Partly", "run_name": "Fill_Partly", "run_type": "iteration", "real_time": 2.0, "time_unit": "us", "floor_bytes": 1920000},
 {"name": "Peer", "run_name": "Peer", "run_type": "iteration", "real_time": 1.0, "time_unit": "ns"}
]}
JSON
printf 'ratio Peer Fill_Nothing >= 1 | empty fill against its peer\nratio Peer Fill_Ok <= 1 | fill against its peer\n' > "$tmp/mem.txt"
out=$(python3 "$goals_tool" "$tmp/mem.txt" "$tmp/mem.json" 2>&1)
code=$?
[ $code = 3 ] || fail "a figure below its memory floor gave exit $code, not 3: $out"
grep -q "^  IMPOSSIBLE empty fill against its peer: .*Fill_Nothing runs an iteration in 1.5 ns, less than its 1.92e+06 bytes take" <<< "$out" ||
  fail "the goal on a time below its memory floor is not IMPOSSIBLE: $out"
expect met "fill against its peer"
grep -q "^  IMPOSSIBLE Fill_Partly: below its memory floor: Fill_Partly runs an iteration in 2e+03 ns" <<< "$out" ||
  fail "a benchmark below its memory floor that no goal names is not IMPOSSIBLE: $out"
grep -q "IMPOSSIBLE Fill_Nothing: below" <<< "$out" && fail "a benchmark a goal reported is reported twice: $out"
grep -q "IMPOSSIBLE .*Fill_Ok\|IMPOSSIBLE .*Peer" <<< "$out" && fail "a benchmark within its floor, or without one, is IMPOSSIBLE: $out"
out=$(python3 "$goals_tool" - "$tmp/mem.json" 2>&1)
code=$?
[ $code = 3 ] || fail "the memory floors without goals gave exit $code, not 3: $out"
grep -q "^  IMPOSSIBLE Fill_Nothing: below its memory floor" <<< "$out" || fail "the floors without goals are not checked: $out"
out=$(python3 "$goals_tool" - "$tmp/r.json" 2>&1)
code=$?
[ $code = 0 ] || fail "no goals and no floor gave exit $code, not 0: $out"

# Work floors: a loop of 50,000 turns (the counter "floor_turns") timed at
# 5.5 ns measured nothing (no processor runs a turn in under 0.1 ns), at
# 60 us it is plausible; one at 2 us that no goal names is reported too.
cat > "$tmp/turns.json" <<'JSON'
{"benchmarks": [
 {"name": "Loop_Nothing", "run_name": "Loop_Nothing", "run_type": "iteration", "real_time": 0.0055, "time_unit": "us", "floor_turns": 50000},
 {"name": "Loop_Ok", "run_name": "Loop_Ok", "run_type": "iteration", "real_time": 60.0, "time_unit": "us", "floor_turns": 50000},
 {"name": "Loop_Unnamed", "run_name": "Loop_Unnamed", "run_type": "iteration", "real_time": 2.0, "time_unit": "us", "floor_turns": 50000},
 {"name": "Peer", "run_name": "Peer", "run_type": "iteration", "real_time": 100.0, "time_unit": "us"}
]}
JSON
printf 'ratio Loop_Nothing Peer <= 1.5 | empty loop against its peer\nratio Loop_Ok Peer <= 1.5 | loop against its peer\n' > "$tmp/turns.txt"
out=$(python3 "$goals_tool" "$tmp/turns.txt" "$tmp/turns.json" 2>&1)
code=$?
[ $code = 3 ] || fail "a figure below its work floor gave exit $code, not 3: $out"
grep -q "^  IMPOSSIBLE empty loop against its peer: .*Loop_Nothing runs an iteration in 5.5 ns, less than its 5e+04 loop turns take" <<< "$out" ||
  fail "the goal on a time below its work floor is not IMPOSSIBLE: $out"
expect met "loop against its peer"
grep -q "^  IMPOSSIBLE Loop_Unnamed: below its work floor: Loop_Unnamed runs an iteration in 2e+03 ns" <<< "$out" ||
  fail "a benchmark below its work floor that no goal names is not IMPOSSIBLE: $out"
grep -q "IMPOSSIBLE .*Loop_Ok\|IMPOSSIBLE .*Peer" <<< "$out" && fail "a benchmark within its work floor, or without one, is IMPOSSIBLE: $out"

# scripts/bench.sh on a copy of its folders: cmake and the set-up stand
# still, each "program" is a script that writes its folder's fixture as its
# result (or, in silent/, writes nothing). good/ has goals met and missed;
# every other folder has goals that cannot be evaluated, or (fast/) an
# impossible one.
tree="$tmp/tree"
mkdir -p "$tree/scripts" "$tree/stand-in"
cp "$goals_tool" "$(dirname "$goals_tool")/bench.sh" "$tree/scripts/"
: > "$tree/scripts/setup.sh"
printf '#!/bin/sh\nexit 0\n' > "$tree/stand-in/cmake"
chmod +x "$tree/stand-in/cmake"
program() {  # <folder> <fixture json or "none">
  mkdir -p "$tree/bench/$1" "$tree/build/release/bench/$1"
  local p="$tree/build/release/bench/$1/bench_$1"
  if [ "$2" = none ]; then
    printf '#!/bin/sh\nexit 0\n' > "$p"
  else
    cp "$2" "$tree/build/release/bench/$1/result.json"
    printf '#!/bin/sh\nfor a; do case $a in --benchmark_out=*) cp "$(dirname "$0")/result.json" "${a#*=}";; esac; done\n' > "$p"
  fi
  chmod +x "$p"
}
program good "$tmp/r.json"
printf 'ratio BM_A/10 BM_B/10 <= 2.5 | met\nratio BM_A/10 BM_B/10 >= 2.5 | missed\n' > "$tree/bench/good/goals.txt"
program gone "$tmp/r.json"
printf 'time BM_Gone <= 1ms | a benchmark that is not there\n' > "$tree/bench/gone/goals.txt"
program nocounter "$tmp/r.json"
printf 'counter BM_D frames <= 1 | a counter that is not there\n' > "$tree/bench/nocounter/goals.txt"
program silent none
printf 'time BM_C <= 1ms | a program that wrote nothing\n' > "$tree/bench/silent/goals.txt"
mkdir -p "$tree/bench/unbuilt"
printf 'time BM_C <= 1ms | a program that was not built\n' > "$tree/bench/unbuilt/goals.txt"
program fast "$tmp/floor.json"
printf 'floor Blit_Nothing Traffic 0.9 | floor\nratio Traffic Blit_Nothing >= 0.8 | at 80 %%\n' > "$tree/bench/fast/goals.txt"
# A folder without goals: its memory floors are checked all the same.
program nogoals "$tmp/mem.json"
# A processor this test may run on, whatever set it was given.
cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
run_bench() {
  PATH="$tree/stand-in:$PATH" BENCH_ROUNDS=1 BENCH_CPU=$cpu bash "$tree/scripts/bench.sh" 2>&1
}
out=$(run_bench)
code=$?
[ $code = 1 ] || fail "bench.sh gave exit $code with goals that could not be evaluated: $out"
grep -q "^Goals that could not be evaluated (each named above): gone nocounter silent unbuilt$" <<< "$out" ||
  fail "bench.sh does not name the folders whose goals could not be evaluated: $out"
grep -q "^Goals with an impossible figure.*: fast nogoals$" <<< "$out" || fail "bench.sh does not name the impossible figures: $out"
grep -q "^nogoals (no goals: its memory floors alone):" <<< "$out" || fail "bench.sh does not check a folder without goals: $out"
grep -q "gone/goals.txt:1: no result named 'BM_Gone'" <<< "$out" || fail "bench.sh does not show the missing benchmark: $out"
grep -q "nocounter/goals.txt:1: BM_D has no counter 'frames'" <<< "$out" || fail "bench.sh does not show the missing counter: $out"
grep -q "bench_silent.1.json is missing" <<< "$out" || fail "bench.sh does not show the missing result file: $out"
grep -q "no benchmark program in build/release/bench/unbuilt" <<< "$out" || fail "bench.sh does not show the unbuilt program: $out"
grep -q "^  met    met: 2x" <<< "$out" || fail "bench.sh does not show the goals it could evaluate: $out"
rm -rf "$tree/bench/"{gone,nocounter,silent,unbuilt,fast,nogoals} "$tree/build/release/bench/"{gone,nocounter,silent,fast,nogoals}
out=$(run_bench)
code=$?
[ $code = 0 ] || fail "bench.sh gave exit $code with every goal evaluated (one missed): $out"
grep -q "^  MISSED missed: 2x" <<< "$out" || fail "bench.sh does not show the missed goal: $out"

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "bench goals: every kind met and missed as written; unevaluated and impossible goals named, and bench.sh fails on them"
