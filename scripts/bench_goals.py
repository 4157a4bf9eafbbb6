#!/usr/bin/env python3
"""Reads the goals of one benchmark folder (goals.txt) and the Google
Benchmark JSON its programs wrote, and prints each goal with its figure and
whether it is met. Exit status 0 whatever the goals; 2 on a goal that names a
benchmark or counter the JSON lacks, or a line it cannot read.

Lines of goals.txt ('#' starts a comment):
  ratio   <A> <B> <op> <number>          | what it means
  time    <A> <op> <number><ns|us|ms|s>  | what it means
  counter <A> <counter> <op> <number>    | what it means
ratio is A's real time over B's; op is <= or >=.

Times (and so ratios) are the least real time among a benchmark's
repetitions, wherever they were written: scripts/bench.sh runs each program
several times, one repetition a run, and hands every run's file here. On a
shared host, work on the same core only ever adds time, so the least is the
one nearest the code's own cost. Counters are the median of the
repetitions' values. A file holding only aggregates (written with
--benchmark_report_aggregates_only) gives the median aggregate for both.
"""
import json
import sys

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


class Result:
    """One benchmark's repetitions (from every file) and its median aggregate."""

    def __init__(self):
        self.repetitions = []  # the repetitions' entries
        self.median = None

    def __getitem__(self, counter):
        if not self.repetitions:
            return self.median[counter]
        values = sorted(float(entry[counter]) for entry in self.repetitions)
        middle = len(values) // 2
        if len(values) % 2:
            return values[middle]
        return (values[middle - 1] + values[middle]) / 2


def load(paths):
    runs = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if not text.strip():
            continue  # a run whose filter matched no benchmark writes nothing
        try:
            data = json.loads(text)
        except json.JSONDecodeError as bad:
            raise ValueError(f"{path} is not benchmark output ({bad})") from None
        for b in data.get("benchmarks", []):
            kind = b.get("run_type", "iteration")
            if kind == "aggregate" and b.get("aggregate_name") != "median":
                continue
            if b.get("error_occurred"):
                continue  # a run that stopped with an error measured nothing
            name = b.get("run_name", b["name"])
            result = runs.setdefault(name, Result())
            if kind == "aggregate":
                result.median = b
            else:
                result.repetitions.append(b)
    return runs


def real_ns(entry):
    return entry["real_time"] * UNITS[entry.get("time_unit", "ns")]


def ns(result):
    if result.repetitions:
        return min(real_ns(entry) for entry in result.repetitions)
    return real_ns(result.median)


def parse_number(text):
    for unit in ("ns", "us", "ms", "s"):
        if text.endswith(unit):
            return float(text[: -len(unit)]) * UNITS[unit], unit
    return float(text), None


def main(argv):
    if len(argv) < 3:
        print("usage: bench_goals.py <goals.txt> <result.json>...", file=sys.stderr)
        return 2
    try:
        runs = load(argv[2:])
    except (OSError, ValueError) as bad:
        print(f"cannot read the results: {bad}", file=sys.stderr)
        return 2
    status = 0
    with open(argv[1], encoding="utf-8") as f:
        lines = f.readlines()
    for number, line in enumerate(lines, 1):
        body = line.split("#", 1)[0].strip()
        if not body:
            continue
        rule, _, what = body.partition("|")
        words = rule.split()
        what = what.strip() or rule.strip()
        where = f"{argv[1]}:{number}"
        try:
            kind = words[0]
            if kind == "ratio":
                a, b, op, target = words[1:5]
                figure = ns(runs[a]) / ns(runs[b])
                shown = f"{figure:.3g}x"
                goal = float(target)
            elif kind == "time":
                a, op, target = words[1:4]
                figure = ns(runs[a])
                goal, unit = parse_number(target)
                unit = unit or "ns"
                shown = f"{figure / UNITS[unit]:.3g} {unit}"
            elif kind == "counter":
                a, counter, op, target = words[1:5]
                figure = float(runs[a][counter])
                goal = float(target)
                shown = f"{figure:.4g}"
            else:
                raise ValueError(f"unknown kind '{kind}'")
            if op not in ("<=", ">="):
                raise ValueError(f"unknown comparison '{op}'")
        except KeyError as missing:
            print(f"goal {where}: no result named {missing} in the benchmark output", file=sys.stderr)
            status = 2
            continue
        except (ValueError, IndexError) as bad:
            print(f"goal {where}: cannot read the line ({bad})", file=sys.stderr)
            status = 2
            continue
        met = figure <= goal if op == "<=" else figure >= goal
        print(f"  {'met   ' if met else 'MISSED'} {what}: {shown} (goal {op} {target})")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
