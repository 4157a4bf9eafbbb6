// Calls of script functions in the script machine's flat code, in the
// shapes games write them, beside the same code in Lua 5.4:
//   BM_CallsChunkStraight     a function's loop (Chunk: kChunkTurns turns)
//                             called once from straight code: a motion
//                             started for each call
//   BM_CallsChunkEveryFrame   the same call in a motion's loop that waits
//                             between calls ("a chunk every frame":
//                             while (...) { operate $s += Chunk(...);
//                             wait 34; }), one update a call
//   BM_CallsFib / BM_LuaFib   a function calling itself twice (a tree
//                             recursion): Fib(kFibN) from straight code
//   BM_CallsLoopCallingLoop   a function whose loop calls a function that
//   BM_LuaLoopCallingLoop     loops, called from straight code
// Every script runs on the headless host, fetched through its cache; no
// run comes near the InfiniteLoop limit (a box fails the benchmark).
//
// Each benchmark checks its result before it times, and after the timed
// runs checks what those runs alone left: the counts and sums are set to 0
// just before the timed loop, and each run adds its call's value and 1.
// The expected values come from the C++ models below (32-bit wrapping
// ints, as script ints are).
//
// Goals: bench/vm/goals.txt.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/Error.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/values/ScalarCode.h"
#include "script/vm/HeadlessScriptHost.h"
#include "support/Checks.h"
#include "support/ScriptFolder.h"
#include "support/ShortMode.h"

namespace {

const int32_t kChunkTurns = BenchSize<int32_t>(20000, 200);
const int32_t kFibN = BenchSize<int32_t>(20, 8);
const int32_t kOuterTurns = BenchSize<int32_t>(5000, 50);
constexpr int32_t kInnerTurns = 10;

int32_t W(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// ---- Models ------------------------------------------------------------------------

// Chunk(from, lim): the sum of from .. lim - 1.
int32_t ChunkModel(int32_t from, int32_t lim) {
  int32_t t = 0;
  for (int32_t k = from; k < lim; ++k) t = W(int64_t{t} + k);
  return t;
}
int32_t FibModel(int32_t n) {
  int32_t a = 0, b = 1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t c = W(int64_t{a} + b);
    a = b;
    b = c;
  }
  return a;
}
// Outer(n): the sum over j < n of Inner(kInnerTurns) + j, Inner(m) the sum
// of 0 .. m - 1.
int32_t OuterModel(int32_t n) {
  int32_t u = 0;
  for (int32_t j = 0; j < n; ++j) u = W(int64_t{u} + ChunkModel(0, kInnerTurns) + j);
  return u;
}

// ---- The script ----------------------------------------------------------------------

std::string ScriptText() {
  std::ostringstream s;
  s << "int $s = 0;\r\nint $runs = 0;\r\nint $lim = " << kChunkTurns << ";\r\nint $fibN = " << kFibN
    << ";\r\nint $outer = " << kOuterTurns << ";\r\n"
    << "function int Chunk(int $from, int $to) { int $t = 0; int $k = $from; "
       "while ($k < $to) { $t += $k; $k += 1; } return $t; }\r\n"
    << "motion ChunkStraight() { operate $s += Chunk(0, $lim); operate $runs += 1; }\r\n"
    << "motion ChunkEveryFrame() { while ($runs < 2000000000) { operate $s += Chunk(0, $lim); "
       "operate $runs += 1; wait 34; } }\r\n"
    << "function int Fib(int $n) { if ($n < 2) { return $n; } return Fib($n - 1) + Fib($n - 2); }\r\n"
    << "motion FibRun() { operate $s += Fib($fibN); operate $runs += 1; }\r\n"
    << "function int Inner(int $m) { int $t = 0; for (int $k = 0; $k < $m; $k++) { $t += $k; } return $t; }\r\n"
    << "function int Outer(int $n) { int $u = 0; for (int $j = 0; $j < $n; $j++) { $u += Inner(" << kInnerTurns
    << ") + $j; } return $u; }\r\n"
    << "motion OuterRun() { operate $s += Outer($outer); operate $runs += 1; }\r\n";
  return s.str();
}

[[noreturn]] void Fail(const std::string& what, const std::string& detail) { BenchCheckFailed(what, detail); }

void Ok(const std::string& what) {
  static std::vector<std::string> said;
  for (const std::string& w : said) {
    if (w == what) return;
  }
  said.push_back(what);
  std::fprintf(stderr, "check: %s ok\n", what.c_str());
}

void PrepareScriptFolder() {
  std::string error;
  if (!PrepareBenchScriptFolder("vm-calls", ScriptText(), error)) Fail("script folder", error);
}

const Path kScriptPath("Script\\Main.txt");

void NoBox(const std::string& what) {
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  if (!boxes.empty()) Fail(what, "a box came: " + boxes.front());
}

// ---- Script runs -------------------------------------------------------------------

// Times runs of the host: run() makes one call whose value is perCall and
// adds it to $s and 1 to $runs. A first run is checked, then $s and $runs
// are set to 0 and the timed runs alone must leave iterations x perCall
// and iterations.
template <typename Run>
void TimeCalls(benchmark::State& state, const std::string& what, HeadlessScriptHost& host, int32_t perCall,
               Run run) {
  Variable* s = host.Global("s");
  Variable* runs = host.Global("runs");
  if (s == nullptr || runs == nullptr) Fail(what, "no globals $s and $runs");
  s->Value().SetInt(0);
  runs->Value().SetInt(0);
  run();
  NoBox(what);
  if (s->Value().IntValue() != perCall || runs->Value().IntValue() != 1) {
    Fail(what, "s=" + std::to_string(s->Value().IntValue()) + " runs=" + std::to_string(runs->Value().IntValue()) +
                   ", expected s=" + std::to_string(perCall) + " runs=1");
  }
  Ok(what);
  s->Value().SetInt(0);
  runs->Value().SetInt(0);
  for (auto _ : state) run();
  NoBox(what + " (timed runs)");
  const int64_t n = static_cast<int64_t>(state.iterations());
  const int32_t want = W(n * perCall);
  CheckAfterTiming(state, what, s->Value().IntValue() == want && runs->Value().IntValue() == n,
                   "s=" + std::to_string(s->Value().IntValue()) + " runs=" + std::to_string(runs->Value().IntValue()) +
                       ", expected s=" + std::to_string(want) + " runs=" + std::to_string(n));
}

// A motion started for every call (straight code).
void Straight(benchmark::State& state, const std::string& what, const char* motion, int32_t perCall) {
  PrepareScriptFolder();
  platform::ClearRecordedBoxes();
  HeadlessScriptHost host(kScriptPath);
  TimeCalls(state, what, host, perCall, [&] {
    host.Start(CommandValue(motion));
    host.Update(17);
  });
}

void BM_CallsChunkStraight(benchmark::State& state) {
  Straight(state, "Chunk from straight code", "ChunkStraight", ChunkModel(0, kChunkTurns));
  state.SetItemsProcessed(state.iterations() * kChunkTurns);
}

// The motion's loop runs one call an update: started once (its first call
// made then, and its loop made at its first jump back, the second call),
// each later update ends the wait and makes the next call.
void BM_CallsChunkEveryFrame(benchmark::State& state) {
  PrepareScriptFolder();
  platform::ClearRecordedBoxes();
  HeadlessScriptHost host(kScriptPath);
  const std::string what = "Chunk from a loop, a call a frame";
  Variable* runs = host.Global("runs");
  if (runs == nullptr) Fail(what, "no global $runs");
  host.Start(CommandValue("ChunkEveryFrame"));
  host.Update(17);
  host.Update(34);
  if (runs->Value().IntValue() != 2) {
    Fail(what, "runs=" + std::to_string(runs->Value().IntValue()) + " after two updates");
  }
  // Its loop is flat code from here on, and so is each call in it.
  const int loops = host.Loops().Count();
  const int64_t callsBefore = ScalarCode::CallsRun();
  TimeCalls(state, what, host, ChunkModel(0, kChunkTurns), [&] { host.Update(34); });
  if (host.Loops().Count() != loops || loops == 0) Fail(what, "the motion's loop is not flat code");
  CheckAfterTiming(state, what + ": calls run as flat code", ScalarCode::CallsRun() - callsBefore >= state.iterations(),
                   std::to_string(ScalarCode::CallsRun() - callsBefore) + " calls ran as flat code");
  state.SetItemsProcessed(state.iterations() * kChunkTurns);
}

void BM_CallsFib(benchmark::State& state) {
  Straight(state, "Fib", "FibRun", FibModel(kFibN));
  state.SetItemsProcessed(state.iterations());
}

void BM_CallsLoopCallingLoop(benchmark::State& state) {
  Straight(state, "a loop calling a looping function", "OuterRun", OuterModel(kOuterTurns));
  state.SetItemsProcessed(state.iterations() * kOuterTurns);
}

// ---- Lua ------------------------------------------------------------------------------

// A Lua chunk answering the call's value, with the global n set; each run
// adds its value to a sum checked after the timed runs.
void LuaCalls(benchmark::State& state, const std::string& what, const std::string& chunk, int32_t n,
              int32_t perCall) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushinteger(L, n);
  lua_setglobal(L, "n");
  if (luaL_loadstring(L, chunk.c_str()) != LUA_OK) Fail(what, lua_tostring(L, -1));
  const int fn = lua_gettop(L);
  lua_pushvalue(L, fn);
  if (lua_pcall(L, 0, 1, 0) != LUA_OK) Fail(what, lua_tostring(L, -1));
  if (W(lua_tointeger(L, -1)) != perCall) {
    Fail(what, std::to_string(lua_tointeger(L, -1)) + ", expected " + std::to_string(perCall));
  }
  Ok(what);
  lua_pop(L, 1);
  int64_t sum = 0;
  for (auto _ : state) {
    lua_pushvalue(L, fn);
    lua_call(L, 0, 1);
    sum += lua_tointeger(L, -1);
    lua_pop(L, 1);
  }
  const int64_t runs = static_cast<int64_t>(state.iterations());
  CheckAfterTiming(state, what, W(sum) == W(runs * perCall),
                   "sum " + std::to_string(W(sum)) + ", expected " + std::to_string(W(runs * perCall)));
  lua_close(L);
}

void BM_LuaFib(benchmark::State& state) {
  LuaCalls(state, "Lua fib",
           "local function fib(m) if m < 2 then return m end return fib(m - 1) + fib(m - 2) end return fib(n)", kFibN,
           FibModel(kFibN));
  state.SetItemsProcessed(state.iterations());
}

void BM_LuaLoopCallingLoop(benchmark::State& state) {
  LuaCalls(state, "Lua loop calling a looping function",
           "local function inner(m) local t = 0 for k = 0, m - 1 do t = t + k end return t end "
           "local function outer(c) local u = 0 for j = 0, c - 1 do u = u + inner(" +
               std::to_string(kInnerTurns) + ") + j end return u end return outer(n)",
           kOuterTurns, OuterModel(kOuterTurns));
  state.SetItemsProcessed(state.iterations() * kOuterTurns);
}

}  // namespace

BENCHMARK(BM_CallsChunkStraight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallsChunkEveryFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallsFib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaFib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallsLoopCallingLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaLoopCallingLoop)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // Every benchmark is timed for 50 ms unless the command line says
  // otherwise (its flag comes after this one), as bench_vm is.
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
