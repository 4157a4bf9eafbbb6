// Loops reading and storing elements of vectors and members of structs,
// each beside the same loop with the statement over plain variables, on the
// headless host fetching through its script cache.
//
// Benchmark BM_<Form> runs the motion <Form> of one script (printed by
// --dump_script); its reference BM_<Form>Plain runs <Form>Plain, the same
// loop with the element or member replaced by a plain int variable:
//   VectorRead    $s += $v[$i];            beside  $s += $i;
//   VectorWrite   $w[$i] = $i + $r;        beside  $t = $i + $r;
//   VectorUpdate  $w[$i] += $i;            beside  $t += $i;
//   MemberGlobal  $p.x += $i; (global P)   beside  $t += $i;
//   MemberLocal   $q.x += $i; (local P)    beside  $u += $i; (local int)
//   MemberOwn     $x += $k; in a struct's function, $x its member, beside
//                 $u += $k; over a local of the same function
//   ListRead      $s += $l.at($j); ($l a list<int> of 8, $l[j] = 3j + 1,
//                 $j going round them)  beside  $s += $j;
//   MapRead       $s += $m.at($j); ($m a map<int, int> of 8, $m[j] = 5j + 2)
//                 beside  $s += $j;
//   MapWrite      $m.insert($j, $i + $r); (an existing key)  beside
//                 $t = $i + $r;
//   StringFromVector  $str += $cs[$i]; ($cs a vector<string> of letters)
//                 beside  $str += $c; ($c a string variable)
// Every loop runs kTurns turns within one update. Before each run the host
// sets $s and $i to 0 and $r to the run's number (1, 2, ...); each run
// leaves its result in $s (and $i), and a write form in $w, in values that
// depend on $r where an earlier run could have left the same ones: the
// check after the first run and after the last timed run reads only what
// that run made ("check: ... ok", or "check: ... FAILED" and exit status 1).
// The elements a read form reads differ from the plain variables its
// reference reads ($v[j] = j + 7, and the list's and map's above), so that
// a form whose element reads were replaced by the plain ones fails its
// check.
// After the timed runs $r must be one more than the timed iterations (the
// benchmark's own count): a timed loop that skipped a form's work, which
// would leave the first run's results in place and time nothing, fails.
//
// Goals: bench/vm/goals.txt (each form within 2x of its reference).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/values/Containers.h"
#include "script/vm/HeadlessScriptHost.h"
#include "support/ScriptFolder.h"
#include "support/ShortMode.h"

namespace {

// 1,000 turns in a short run (bench/support/ShortMode.h).
const int32_t kTurns = BenchSize<int32_t>(50000, 1000);

int32_t W(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// What a run must leave: $s and $i, and (write forms) every $w[j] equal to
// element(j, r) for the run's r.
struct Want {
  int32_t s;
  int32_t i;
  std::function<int32_t(int32_t j, int32_t r)> element{};
  // And $str (when not empty).
  std::string str{};
};

// The letter of element j of $cs, the string a run with $r = r builds:
// the letter of r, then kTurns letters (those of 0, 1, ..., or one
// letter every time).
char LetterOf(int32_t j) { return static_cast<char>('a' + j % 10); }
std::string Letters(int32_t r, char every = 0) {
  std::string out(1, LetterOf(r));
  for (int32_t j = 0; j < kTurns; ++j) out += every != 0 ? every : LetterOf(j);
  return out;
}

int32_t SumBelow(int32_t n) {
  int32_t s = 0;
  for (int32_t j = 0; j < n; ++j) s = W(int64_t{s} + j);
  return s;
}

struct Form {
  const char* name;
  // The motion's body (statements in operate blocks).
  const char* body;
  // What the run with $r = r leaves.
  std::function<Want(int32_t r)> want;
};

Want Sum(int32_t) { return {SumBelow(kTurns), kTurns}; }

// $s += $v[$i] over $v[j] = j + 7.
Want SumOfElements(int32_t) { return {W(int64_t{SumBelow(kTurns)} + int64_t{7} * kTurns), kTurns}; }

// r, then element(0), element(1), ..., element(7) over and over, one a turn.
Want CycledThrough(int32_t r, int32_t (*element)(int32_t)) {
  int32_t s = r;
  for (int32_t k = 0; k < kTurns; ++k) s = W(int64_t{s} + element(k % 8));
  return {s, kTurns};
}
int32_t ListElement(int32_t j) { return 3 * j + 1; }
int32_t MapElement(int32_t j) { return 5 * j + 2; }

// r, then 0, 1, ..., 7 over and over, one a turn.
Want Cycled(int32_t r) {
  int32_t s = r;
  for (int32_t k = 0; k < kTurns; ++k) s = W(int64_t{s} + k % 8);
  return {s, kTurns};
}

// clang-format off
const Form kForms[] = {
  {"VectorRead", "while ($i < $n) { operate { $s += $v[$i]; $i += 1; } }", SumOfElements},
  {"VectorReadPlain", "while ($i < $n) { operate { $s += $i; $i += 1; } }", Sum},
  {"VectorWrite", "while ($i < $n) { operate { $w[$i] = $i + $r; $i += 1; } } operate { $s = $w[$n - 1]; }",
   [](int32_t r) { return Want{kTurns - 1 + r, kTurns, [](int32_t j, int32_t rr) { return j + rr; }}; }},
  {"VectorWritePlain", "while ($i < $n) { operate { $t = $i + $r; $i += 1; } } operate { $s = $t; }",
   [](int32_t r) { return Want{kTurns - 1 + r, kTurns}; }},
  // $w[j] = j + r from the statement of the run before, written over first.
  {"VectorUpdate",
   "while ($i < $n) { operate { $w[$i] = $r; $w[$i] += $i; $i += 1; } } operate { $s = $w[$n - 1]; }",
   [](int32_t r) { return Want{kTurns - 1 + r, kTurns, [](int32_t j, int32_t rr) { return j + rr; }}; }},
  {"VectorUpdatePlain", "while ($i < $n) { operate { $t = $r; $t += $i; $i += 1; } } operate { $s = $t; }",
   [](int32_t r) { return Want{kTurns - 1 + r, kTurns}; }},
  {"MemberGlobal", "operate { $p.x = $r; } while ($i < $n) { operate { $p.x += $i; $i += 1; } } operate { $s = $p.x; }",
   [](int32_t r) { return Want{W(int64_t{SumBelow(kTurns)} + r), kTurns}; }},
  {"MemberGlobalPlain", "operate { $t = $r; } while ($i < $n) { operate { $t += $i; $i += 1; } } operate { $s = $t; }",
   [](int32_t r) { return Want{W(int64_t{SumBelow(kTurns)} + r), kTurns}; }},
  {"MemberLocal", "P $q; operate { $q.x = $r; } while ($i < $n) { operate { $q.x += $i; $i += 1; } } operate { $s = $q.x; }",
   [](int32_t r) { return Want{W(int64_t{SumBelow(kTurns)} + r), kTurns}; }},
  {"MemberLocalPlain", "int $u = $r; while ($i < $n) { operate { $u += $i; $i += 1; } } operate { $s = $u; }",
   [](int32_t r) { return Want{W(int64_t{SumBelow(kTurns)} + r), kTurns}; }},
  {"MemberOwn", "operate { $s = $p.Sum($n, $r); $i = $n; }",
   [](int32_t r) { return Want{W(int64_t{SumBelow(kTurns)} + r), kTurns}; }},
  {"MemberOwnPlain", "operate { $s = $p.SumPlain($n, $r); $i = $n; }",
   [](int32_t r) { return Want{W(int64_t{SumBelow(kTurns)} + r), kTurns}; }},
  // $l = {1, 4, ..., 22}, $m = {0: 2, 1: 7, ..., 7: 37}, read at $j = 0, 1, ..., 7, 0, ...
  {"ListRead", "operate { $s = $r; $j = 0; } while ($i < $n) { operate { $s += $l.at($j); $j += 1; } "
   "if ($j == 8) { operate { $j = 0; } } operate { $i += 1; } }",
   [](int32_t r) { return CycledThrough(r, ListElement); }},
  {"ListReadPlain", "operate { $s = $r; $j = 0; } while ($i < $n) { operate { $s += $j; $j += 1; } "
   "if ($j == 8) { operate { $j = 0; } } operate { $i += 1; } }", Cycled},
  {"MapRead", "operate { $s = $r; $j = 0; } while ($i < $n) { operate { $s += $m.at($j); $j += 1; } "
   "if ($j == 8) { operate { $j = 0; } } operate { $i += 1; } }",
   [](int32_t r) { return CycledThrough(r, MapElement); }},
  {"MapReadPlain", "operate { $s = $r; $j = 0; } while ($i < $n) { operate { $s += $j; $j += 1; } "
   "if ($j == 8) { operate { $j = 0; } } operate { $i += 1; } }", Cycled},
  // $m[j] = i + r at $j = 0, 1, ..., 7, 0, ...: the last turn's, i = kTurns - 1, at 7.
  {"MapWrite", "operate { $j = 0; } while ($i < $n) { operate { $m.insert($j, $i + $r); $j += 1; } "
   "if ($j == 8) { operate { $j = 0; } } operate { $i += 1; } } operate { $s = $m.at(7); }",
   [](int32_t r) { return Want{kTurns - 1 + r, kTurns}; }},
  {"MapWritePlain", "operate { $j = 0; } while ($i < $n) { operate { $t = $i + $r; $j += 1; } "
   "if ($j == 8) { operate { $j = 0; } } operate { $i += 1; } } operate { $s = $t; }",
   [](int32_t r) { return Want{kTurns - 1 + r, kTurns}; }},
  // A string built a character at a time from a vector<string> ($cs[j]: the
  // letter j mod 10 from "a"), after the run's own first character.
  {"StringFromVector", "operate { $str = $cs[$r]; } while ($i < $n) { operate { $str += $cs[$i]; $i += 1; } }",
   [](int32_t r) { return Want{0, kTurns, {}, Letters(r)}; }},
  {"StringFromVectorPlain", "operate { $str = $cs[$r]; } while ($i < $n) { operate { $str += $c; $i += 1; } }",
   [](int32_t r) { return Want{0, kTurns, {}, Letters(r, 'a')}; }},
};
// clang-format on

std::string ScriptText() {
  std::ostringstream s;
  s << "int $s = 0;\r\nint $i = 0;\r\nint $n = " << kTurns << ";\r\nint $r = 0;\r\nint $t = 0;\r\nint $j = 0;\r\n"
    << "vector<int> $v;\r\nvector<int> $w;\r\nvector<string> $cs;\r\nlist<int> $l;\r\nmap<int, int> $m;\r\nstring $str = \"\";\r\nstring $c = \"a\";\r\n"
    << "vector<string> $letters = {\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", \"i\", \"j\"};\r\n"
    << "struct P {\r\n  int $x = 0;\r\n"
    << "  function int Sum(int $m, int $from) { $x = $from; int $k = 0; while ($k < $m) { $x += $k; $k += 1; } "
       "return $x; }\r\n"
    << "  function int SumPlain(int $m, int $from) { int $u = $from; int $k = 0; while ($k < $m) { $u += $k; "
       "$k += 1; } return $u; }\r\n"
    << "}\r\nP $p;\r\n"
    // $v[j] = j + 7, $w as long, $cs[j] the letter of j; $l[j] = 3j + 1, $m[j] = 5j + 2.
    << "motion Fill() { while ($i < $n) { operate { $v.push_back($i + 7); $w.push_back(0); "
       "$cs.push_back($letters[$i - $i / 10 * 10]); $i += 1; } } "
       "operate { $i = 0; } while ($i < 8) { operate { $l.push_back($i * 3 + 1); $m.insert($i, $i * 5 + 2); $i += 1; } } }\r\n";
  for (const Form& f : kForms) s << "motion " << f.name << "() { " << f.body << " }\r\n";
  return s.str();
}

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "check: %s FAILED: %s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

void Ok(const std::string& what) {
  static std::set<std::string> printed;
  if (printed.insert(what).second) std::fprintf(stderr, "check: %s ok\n", what.c_str());
}

// The scratch folder holding "Script.dat" with "Main.txt"; the engine's base
// directory points at it for the whole run.
void PrepareScriptFolder() {
  std::string error;
  if (!PrepareBenchScriptFolder("vm-access", ScriptText(), error)) Fail("script folder", error);
}

const Path kScriptPath("Script\\Main.txt");

Variable* GlobalOrFail(HeadlessScriptHost& host, const std::string& what, const char* name) {
  Variable* v = host.Global(name);
  if (v == nullptr) Fail(what, std::string("no global $") + name);
  return v;
}

// What the run with $r = r left, against its model; a box is a failure too.
void CheckRun(HeadlessScriptHost& host, const std::string& what, int32_t r, const Want& want) {
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  if (!boxes.empty()) Fail(what, "a box came: " + boxes.front());
  if (!want.str.empty() && GlobalOrFail(host, what, "str")->Value().Text() != want.str) {
    Fail(what, "$str is not the " + std::to_string(want.str.size()) + " letters expected");
  }
  const int32_t s = GlobalOrFail(host, what, "s")->Value().IntValue();
  const int32_t i = GlobalOrFail(host, what, "i")->Value().IntValue();
  if (s != want.s || i != want.i) {
    Fail(what, "s=" + std::to_string(s) + " i=" + std::to_string(i) + ", expected s=" + std::to_string(want.s) +
                   " i=" + std::to_string(want.i));
  }
  if (want.element) {
    const ScriptVector* w = GlobalOrFail(host, what, "w")->Value().Vector();
    if (w == nullptr || w->Size() != kTurns) Fail(what, "$w is not the vector of kTurns elements Fill made");
    for (int32_t j = 0; j < kTurns; ++j) {
      const Variant& e = w->Items()[static_cast<size_t>(j)];
      if (e.Kind() != TypeKind::Int || e.IntValue() != want.element(j, r)) {
        Fail(what, "$w[" + std::to_string(j) + "] is not " + std::to_string(want.element(j, r)));
      }
    }
  }
  Ok(what);
}

void TimeForm(benchmark::State& state, const Form& form) {
  PrepareScriptFolder();
  platform::ClearRecordedBoxes();
  platform::ClearBoxAnswers();
  ResetErrorFlagsForTesting();
  const std::string what = form.name;
  HeadlessScriptHost host(kScriptPath);
  if (host.Cache().FindProgram(kScriptPath) == nullptr) Fail(what, "the script is not in the cache");
  host.Start(CommandValue("Fill"));
  host.Update(17);
  Variable* s = GlobalOrFail(host, what, "s");
  Variable* i = GlobalOrFail(host, what, "i");
  Variable* r = GlobalOrFail(host, what, "r");
  int32_t round = 0;
  auto run = [&] {
    s->Value().SetInt(0);
    i->Value().SetInt(0);
    r->Value().SetInt(++round);
    host.Start(CommandValue(form.name));
    host.Update(17);
  };
  run();
  CheckRun(host, what, round, form.want(round));
  for (auto _ : state) run();
  // The timed loop ran the motion once an iteration: the last run is the
  // iteration count's (counted here, not by the runs themselves), and what
  // it left is that run's. A timed loop that skipped its work leaves the
  // first run's $r and results.
  const int64_t last = 1 + static_cast<int64_t>(state.iterations());
  const int32_t lastR = GlobalOrFail(host, what, "r")->Value().IntValue();
  if (lastR != last || round != last) {
    Fail(what + " (last timed run)", "$r is " + std::to_string(lastR) + " after " +
                                         std::to_string(state.iterations()) + " timed runs, expected " +
                                         std::to_string(last));
  }
  CheckRun(host, what + " (last timed run)", static_cast<int32_t>(last), form.want(static_cast<int32_t>(last)));
  state.SetItemsProcessed(state.iterations() * kTurns);
}

}  // namespace

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--dump_script") == 0) {
      std::fputs(ScriptText().c_str(), stdout);
      return 0;
    }
  }
  for (const Form& f : kForms) {
    const Form* form = &f;
    benchmark::RegisterBenchmark((std::string("BM_") + f.name).c_str(),
                                 [form](benchmark::State& state) { TimeForm(state, *form); })
        ->Unit(benchmark::kMicrosecond);
  }
  // As bench_vm: each benchmark timed for 50 ms unless the command line
  // says otherwise, so that a form and its reference run seconds apart.
  static char kMinTime[] = "--benchmark_min_time=0.05";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), kMinTime);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
