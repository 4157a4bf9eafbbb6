#!/usr/bin/env bash
# scripts/bench_goals.py against a hand-written benchmark result: each kind
# of goal (ratio, time with its unit, counter) is met or missed as the
# figures written below say, a goal naming a result that is not there is
# reported with its line, a median aggregate stands for its runs where the
# file holds only aggregates, and where the files hold repetitions a time is
# their least and a counter their median, across every file given (one
# repetition a file, as scripts/bench.sh writes them).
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
time BM_F <= 35ns              | least repetition, not median
ratio BM_F BM_E <= 0.8         | ratio of the least repetition to a median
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
expect met "least repetition, not median"
expect met "ratio of the least repetition to a median"
expect met "counter of the median, not the first repetition"
expect MISSED "counter of the median, not the largest"
grep -q "0.75x (goal <= 0.8)" <<< "$out" || fail "the least repetition's ratio is not 0.75x: $out"
grep -q "2x (goal <= 2.5)" <<< "$out" || fail "the ratio's figure is not 2x: $out"

# One repetition a file: G's least time is in the second file (20 ns), H's
# in the third (10 ns); G's bytes are 10, 40 and 20 (median 20); a run that
# stopped with an error (real time 0) measured nothing.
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
ratio BM_G BM_H <= 2.5    | least of every file on both sides
counter BM_G bytes <= 25  | median across the files
counter BM_G bytes >= 15  | median across the files, not the least
GOALS
# A run whose filter matched nothing leaves an empty file: it is passed over.
: > "$tmp/empty.json"
out=$(python3 "$goals_tool" "$tmp/rounds.txt" "$tmp/round1.json" "$tmp/empty.json" "$tmp/round2.json" "$tmp/round3.json" 2>&1)
grep -q "met    least of every file on both sides: 2x (goal <= 2.5)" <<< "$out" || fail "the ratio of the least times across files is not 2x: $out"
grep -q "met    median across the files: 20 " <<< "$out" || fail "the counter is not the median across files: $out"
grep -q "met    median across the files, not the least" <<< "$out" || fail "the counter is not the median across files: $out"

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

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "bench goals: every kind met and missed as written"
