#!/usr/bin/env python3
"""Reads the goals of one benchmark folder (goals.txt) and the Google
Benchmark JSON its programs wrote, and prints each goal with its figure and
whether it is met.

Exit status: 0 when every goal was evaluated, met or missed; 2 when a goal
could not be evaluated (a line it cannot read, a benchmark or counter the
results lack, a figure that is not a number, a result file missing or not
benchmark output); 3 when every goal was evaluated but a figure is
impossible (below). Each such goal is named on the error stream.

Lines of goals.txt ('#' starts a comment):
  ratio   <A> <B> <op> <number>          | what it means
  time    <A> <op> <number><ns|us|ms|s>  | what it means
  counter <A> <counter> <op> <number>    | what it means
  floor   <A> <F> [<share>]              | what it means
ratio is A's real time over B's; op is <= or >=. A counter goal's A may be
a pattern ('*' any characters, '?' one): its figure is the worst of the
benchmarks it matches (the highest for <=, the lowest for >=), named beside
it.

floor names a benchmark F that moves the same memory as A with as little
work as can be: no code can do A's work in less than F's time (share, 1 by
default, leaves room for the noise of a shared host). When A's time is
below share x F's, A measured nothing (its work was optimised away, or it
skipped it): the floor line and every goal that reads A's time are
reported IMPOSSIBLE, not met or missed. A may be a pattern ('*' any
characters, '?' one): the floor holds for every benchmark it matches.

Memory floors need no line: a benchmark that reports the counter
"floor_bytes" (the bytes one iteration must write or read at least,
bench/support/Checks.h) and runs an iteration in less time than those bytes
take at MEMORY_BOUND bytes a nanosecond (more than any processor core moves
through its caches to the memory beyond) measured nothing. It is reported
IMPOSSIBLE, with every goal that reads its time, whether or not a goal
names it; with no goals file ("-") only these floors are checked. So is a
benchmark that reports the counter "floor_turns" (the loop turns one
iteration must run at least: a script's loop of that many turns) and runs
an iteration in less than TURN_BOUND nanoseconds a turn.

Runs. scripts/bench.sh runs each program several times and hands every
run's file here, in order; each file is one run, and one run gives both
sides of a ratio on the same processor at the same time. A benchmark's
time in a run is its real time there (the median of its repetitions in
that file, or its median aggregate where the file holds only aggregates).
A ratio is worked out run by run, A's time over B's in the same run, and
the goal reads the median of those ratios; the two sides of a ratio in two
different programs are paired run by run in the order given. A time goal
and a floor line read the median over the runs too. A memory floor reads
the least time of every repetition (a run that measured nothing is
impossible in itself). Counters are the median of the repetitions' values.
A file that is empty (a run whose filter matched nothing) adds nothing.
"""
import fnmatch
import json
import math
import sys

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
COMPARISONS = ("<=", ">=")


class Unevaluated(Exception):
    """A goal whose figure cannot be had from the results."""


# Bytes a nanosecond (GB/s) that no processor core moves to or from the
# memory beyond its first-level cache: about 64 bytes a cycle at 6 GHz, the
# most a core's second-level cache delivers. The floors' buffers are larger
# than any first-level cache.
MEMORY_BOUND = 400.0

# Nanoseconds a loop turn takes at least: a comparison, an addition and a
# branch back are at least a cycle, 0.1 ns at 10 GHz (more than any
# processor runs at). A script loop's turn takes a nanosecond or more.
TURN_BOUND = 0.1


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    if len(values) % 2:
        return values[middle]
    return (values[middle - 1] + values[middle]) / 2


class Result:
    """One benchmark's repetitions and median aggregates, run by run (a run
    is one result file, by its place among the files given)."""

    def __init__(self, name):
        self.name = name
        self.repetitions = {}  # run -> the repetitions' entries
        self.medians = {}  # run -> the median aggregate's entry

    def add(self, run, entry, aggregate):
        if aggregate:
            self.medians[run] = entry
        else:
            self.repetitions.setdefault(run, []).append(entry)

    def entries(self):
        """Every repetition, or every median aggregate where there are none."""
        entries = [e for run in sorted(self.repetitions) for e in self.repetitions[run]]
        return entries or [self.medians[run] for run in sorted(self.medians)]

    def run_ns(self):
        """Each run's real time: the median of its repetitions, else its
        median aggregate."""
        times = {}
        for run in sorted(set(self.repetitions) | set(self.medians)):
            entries = self.repetitions.get(run) or [self.medians[run]]
            times[run] = median(real_ns(entry, self.name) for entry in entries)
        return times

    def ns(self):
        """The median over the runs of the run's time, and how many runs."""
        times = self.run_ns()
        if not times:
            raise Unevaluated(f"{self.name} has no time")
        return median(times.values()), len(times)

    def least_ns(self):
        return min(real_ns(entry, self.name) for entry in self.entries())

    def counter(self, counter):
        entries = self.entries()
        if any(counter not in entry for entry in entries):
            raise Unevaluated(f"{self.name} has no counter '{counter}'")
        return median(number(entry[counter], f"{self.name}'s counter '{counter}'") for entry in entries)


def paired_ratio(a, b):
    """The median over the runs of A's time over B's in the same run, and
    how many runs. Runs of two programs pair in the order given."""
    times_a, times_b = a.run_ns(), b.run_ns()
    common = sorted(set(times_a) & set(times_b))
    if common:
        pairs = [(times_a[run], times_b[run]) for run in common]
    else:
        pairs = list(zip((times_a[run] for run in sorted(times_a)), (times_b[run] for run in sorted(times_b))))
    if not pairs:
        raise Unevaluated(f"no run times both {a.name} and {b.name}")
    return median(ta / tb for ta, tb in pairs), len(pairs)


def number(value, what):
    try:
        figure = float(value)
    except (TypeError, ValueError):
        raise Unevaluated(f"{what} is not a number ({value!r})") from None
    if not math.isfinite(figure):
        raise Unevaluated(f"{what} is {value} (nothing was measured)")
    return figure


def real_ns(entry, name):
    unit = entry.get("time_unit", "ns")
    if unit not in UNITS:
        raise Unevaluated(f"{name}'s time unit '{unit}' is unknown")
    figure = number(entry.get("real_time"), f"{name}'s real time") * UNITS[unit]
    if figure <= 0:
        raise Unevaluated(f"{name}'s real time is {figure:g} ns (nothing was measured)")
    return figure


def load(paths):
    """The results of every file that can be read, and why each other one
    cannot (missing, or not benchmark output)."""
    runs = {}
    unread = []
    for run, path in enumerate(paths):
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            unread.append(f"the result file {path} is missing (its program did not run, or stopped)")
            continue
        except (OSError, UnicodeDecodeError) as bad:
            unread.append(f"{path} cannot be read ({bad})")
            continue
        if not text.strip():
            continue  # a run whose filter matched no benchmark writes nothing
        try:
            data = json.loads(text)
            benchmarks = data.get("benchmarks", [])
            for b in benchmarks:
                b["name"]  # every entry has its name
        except (json.JSONDecodeError, AttributeError, TypeError, KeyError) as bad:
            unread.append(f"{path} is not benchmark output ({bad})")
            continue
        for b in benchmarks:
            kind = b.get("run_type", "iteration")
            if kind == "aggregate" and b.get("aggregate_name") != "median":
                continue
            if b.get("error_occurred"):
                continue  # a run that stopped with an error measured nothing
            name = b.get("run_name", b["name"])
            runs.setdefault(name, Result(name)).add(run, b, kind == "aggregate")
    return runs, unread


def parse_number(text):
    for unit in ("ns", "us", "ms", "s"):
        if text.endswith(unit):
            return float(text[: -len(unit)]) * UNITS[unit], unit
    return float(text), None


class Goals:
    def __init__(self, goals_path, runs):
        self.path = goals_path  # "-": no goals, the memory floors alone
        self.runs = runs
        self.unevaluated = []  # (where, why)
        self.impossible = []  # (where, why)
        self.too_fast = {}  # benchmark -> why its time is impossible
        self.reported = set()  # the too-fast benchmarks a verdict named
        self.floor_kind = {}  # benchmark -> the floor it is below, where not its memory floor

    def result(self, name):
        if name not in self.runs:
            raise Unevaluated(f"no result named '{name}' in the benchmark output")
        return self.runs[name]

    def lines(self):
        if self.path == "-":
            return
        with open(self.path, encoding="utf-8") as f:
            for line_number, line in enumerate(f, 1):
                body = line.split("#", 1)[0].strip()
                if not body:
                    continue
                rule, _, what = body.partition("|")
                words = rule.split()
                yield f"{self.path}:{line_number}", words, what.strip() or rule.strip()

    def floor_figures(self, words):
        """A floor line's share and, for each benchmark it covers, the
        median over the runs of its time over the floor's, least first."""
        pattern, share = self.floor_words(words)
        names = sorted(name for name in self.runs if fnmatch.fnmatchcase(name, pattern))
        if not names:
            raise Unevaluated(f"no result named '{pattern}' in the benchmark output")
        floor = self.result(words[2])
        return share, sorted((paired_ratio(self.runs[name], floor)[0], name) for name in names)

    def check_floors(self):
        """Marks each benchmark faster than its floor, or than its memory
        floor; says nothing yet."""
        for name, result in sorted(self.runs.items()):
            try:
                floors = [(real_ns(e, name), number(e["floor_bytes"], f"{name}'s counter 'floor_bytes'"))
                          for e in result.entries() if "floor_bytes" in e]
            except Unevaluated:
                continue  # reported where a goal reads the time
            for ns, floor_bytes in sorted(floors):
                least = floor_bytes / MEMORY_BOUND
                if ns < least:
                    self.too_fast[name] = (
                        f"{name} runs an iteration in {ns:.3g} ns, less than its {floor_bytes:.4g} bytes take at "
                        f"{MEMORY_BOUND:g} GB/s ({least:.3g} ns): its timed loop did not do its work")
                    break
            try:
                turns = [(real_ns(e, name), number(e["floor_turns"], f"{name}'s counter 'floor_turns'"))
                         for e in result.entries() if "floor_turns" in e]
            except Unevaluated:
                continue
            for ns, floor_turns in sorted(turns):
                least = floor_turns * TURN_BOUND
                if ns < least and name not in self.too_fast:
                    self.too_fast[name] = (
                        f"{name} runs an iteration in {ns:.3g} ns, less than its {floor_turns:.4g} loop turns take at "
                        f"{TURN_BOUND:g} ns a turn ({least:.3g} ns): its timed loop did not do its work")
                    self.floor_kind[name] = "work floor"
                    break
        for where, words, _ in self.lines():
            if words[0] != "floor":
                continue
            try:
                share, figures = self.floor_figures(words)
            except (Unevaluated, ValueError):
                continue  # reported when the line is evaluated
            for figure, name in figures:
                if figure < share:
                    self.too_fast[name] = f"{name} runs in {figure:.3g}x the time of {words[2]}, below its floor ({where})"

    @staticmethod
    def floor_words(words):
        if len(words) not in (3, 4):
            raise ValueError("a floor is: floor <benchmark> <floor benchmark> [<share>]")
        share = float(words[3]) if len(words) == 4 else 1.0
        if not 0 < share <= 1:
            raise ValueError(f"the share {words[3]} is not above 0 and at most 1")
        return words[1], share

    def evaluate(self, where, words, what):
        """One line: prints its verdict, or records why it has none."""
        kind = words[0]
        timed = []  # the benchmarks whose times the figure reads
        if kind == "floor":
            share, figures = self.floor_figures(words)
            figure, name = figures[0]
            shown = f"{figure:.3g}x {words[2]}'s time"
            if len(figures) > 1:
                shown = f"{shown} at least ({name})"
            below = [name for figure, name in figures if figure < share or name in self.too_fast]
            if below:
                self.report_impossible(where, what, shown, below)
            else:
                print(f"  floor  {what}: {shown} (at least {share:g}x)")
            return
        if kind == "ratio":
            a, b, op, target = self.words(words, 5)
            timed = [a, b]
            figure, runs = paired_ratio(self.result(a), self.result(b))
            shown = f"{figure:.3g}x"
            goal = float(target)
        elif kind == "time":
            a, op, target = self.words(words, 4)
            timed = [a]
            figure, runs = self.result(a).ns()
            goal, unit = parse_number(target)
            unit = unit or "ns"
            shown = f"{figure / UNITS[unit]:.3g} {unit}"
        elif kind == "counter":
            a, counter, op, target = self.words(words, 5)
            runs = 0
            goal = float(target)
            if any(c in a for c in "*?["):
                figure, worst = self.worst_counter(a, counter, op)
                shown = f"{figure:.4g} ({worst})"
            else:
                figure = self.result(a).counter(counter)
                shown = f"{figure:.4g}"
        else:
            raise ValueError(f"unknown kind '{kind}'")
        if op not in COMPARISONS:
            raise ValueError(f"unknown comparison '{op}'")
        if runs > 1:
            shown = f"{shown}, median of {runs} runs"
        shown_goal = f"{shown} (goal {op} {target})"
        below = [name for name in timed if name in self.too_fast]
        if below:
            self.report_impossible(where, what, shown_goal, below)
            return
        met = figure <= goal if op == "<=" else figure >= goal
        print(f"  {'met   ' if met else 'MISSED'} {what}: {shown_goal}")

    def worst_counter(self, pattern, counter, op):
        """The worst figure of the counter over the benchmarks the pattern
        matches (the highest for <=, the lowest for >=), and whose it is."""
        names = sorted(name for name in self.runs if fnmatch.fnmatchcase(name, pattern))
        if not names:
            raise Unevaluated(f"no result named '{pattern}' in the benchmark output")
        figures = [(self.runs[name].counter(counter), name) for name in names]
        return max(figures) if op == "<=" else min(figures)

    @staticmethod
    def words(words, count):
        if len(words) != count:
            raise ValueError(f"{count - 1} words after '{words[0]}' expected, {len(words) - 1} found")
        return words[1:]

    def report_impossible(self, where, what, shown, names):
        why = "; ".join(self.too_fast[name] for name in names)
        print(f"  IMPOSSIBLE {what}: {shown}: {why}")
        self.impossible.append((where, why))
        self.reported.update(names)

    def run(self):
        self.check_floors()
        for where, words, what in self.lines():
            try:
                self.evaluate(where, words, what)
            except Unevaluated as why:
                print(f"  UNEVALUATED {what}: {why}")
                self.unevaluated.append((where, str(why)))
            except (ValueError, IndexError) as bad:
                print(f"  UNEVALUATED {what}: cannot read the line ({bad})")
                self.unevaluated.append((where, f"cannot read the line ({bad})"))
        # Benchmarks below their memory or work floor that no goal reads:
        # their figures are as wrong as any.
        for name in sorted(set(self.too_fast) - self.reported):
            kind = self.floor_kind.get(name, "memory floor")
            self.report_impossible(f"benchmark {name}", name, f"below its {kind}", [name])
        sys.stdout.flush()  # the verdicts before the reasons, where both go to one place
        for where, why in self.unevaluated:
            print(f"goal {where}: {why}", file=sys.stderr)
        for where, why in self.impossible:
            print(f"goal {where}: impossible: {why}", file=sys.stderr)
        if self.unevaluated:
            return 2
        return 3 if self.impossible else 0


def main(argv):
    if len(argv) < 3:
        print("usage: bench_goals.py <goals.txt or -> <result.json>...", file=sys.stderr)
        return 2
    runs, unread = load(argv[2:])
    for why in unread:
        print(f"cannot read the results: {why}", file=sys.stderr)
    try:
        status = Goals(argv[1], runs).run()
    except (OSError, UnicodeDecodeError) as bad:
        print(f"cannot read the goals {argv[1]}: {bad}", file=sys.stderr)
        return 2
    return 2 if unread else status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
