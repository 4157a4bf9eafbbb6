// The script machine running a compiled script as the screens run one: the
// script is compiled from text (a pack written to a scratch folder) through
// a ScriptCache and fetched through ScriptThread::FetchNext, on the headless
// host. Beside it the same loops in Lua 5.4, as a Lua programmer writes them.
//
//   BM_ScriptWhileGlobals  while ($i < 1000000) { operate { $s += $i; $i += 1; } }
//                          over the script's globals $s and $i
//   BM_ScriptForLocals     for ($k = 0; $k < 1000000; $k += 1) { operate $t += $k; }
//                          over locals $t and $k of the motion
//   BM_LuaWhileGlobals     s = 0 i = 0 while i < n do s = s + i i = i + 1 end
//   BM_LuaWhileLocals      the same with locals
//   BM_LuaForLocals        local s = 0 for i = 0, n - 1 do s = s + i end
//   BM_ExpressionsOnly     the three expressions of the while loop evaluated by
//                          a C++ loop on the same host (no fetch, no dispatch)
//   BM_ScreenWhileGlobals  the two script loops run by a game screen (a
//   BM_ScreenForLocals     ScriptScreen under a scene manager), as a screen's
//                          own script runs them in the game
//
// The same two loops in the other hosts that run script code, each under the
// same game screen:
//   BM_MethodWhileGlobals  methods of a script object's class (an ObjectDecor
//   BM_MethodForLocals     on the screen's stage), started as its event handlers
//   BM_SubStageWhileGlobals  motions of a sub-stage (its own script cache and
//   BM_SubStageForLocals     program) on the screen's stage
//   BM_FunctionWhileGlobals  functions called from the screen's motion
//   BM_FunctionForLocals     (operate $s = ForLocalsF(1000000);)
// and loops whose body calls:
//   BM_ScreenModLoop       for over locals: $t += mod($k, 7) (a built-in)
//   BM_LuaFmodLocals       the same in Lua: s = s + fmod(i, 7) with a local
//                          fmod = math.fmod (truncating, as mod is)
//   BM_ScreenCallLoop      while over globals: call Bump(); $i += 1; where the
//                          motion Bump does $s += $i
//   BM_LuaCallLocals       the same in Lua: a local function bump() adding the
//                          locals i to s (upvalues), called in a while loop
//
// Every benchmark first checks its final sum (and counter) against Lua's
// answer (the script's int is 32 bits: Lua's sum is wrapped to compare),
// printing "check: ... ok" or "check: ... FAILED" and exiting with status 1
// before anything is timed, and checks the counter again after every timed
// run. Goals: bench/vm/goals.txt.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/Error.h"
#include "core/Pack.h"
#include "app/SceneManager.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "decor/ObjectDecor.h"
#include "decor/SubStage.h"
#include "gamedata/base/ScriptScreen.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptNodes.h"

namespace {

constexpr int kTurns = 1000000;

const char kScript[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "motion WhileGlobals() {\r\n"
    "  while ($i < 1000000) { operate { $s += $i; $i += 1; } }\r\n"
    "}\r\n"
    "motion ForLocals() {\r\n"
    "  int $t = 0;\r\n"
    "  int $k;\r\n"
    "  for ($k = 0; $k < 1000000; $k += 1) { operate $t += $k; }\r\n"
    "  operate { $s = $t; $i = $k; }\r\n"
    "}\r\n"
    "motion ModLoop() {\r\n"
    "  int $t = 0;\r\n"
    "  int $k;\r\n"
    "  for ($k = 0; $k < 1000000; $k += 1) { operate $t += mod($k, 7); }\r\n"
    "  operate { $s = $t; $i = $k; }\r\n"
    "}\r\n"
    "motion Bump() { operate $s += $i; }\r\n"
    "motion CallLoop() {\r\n"
    "  while ($i < 1000000) { call Bump(); operate $i += 1; }\r\n"
    "}\r\n"
    "function int WhileGlobalsF() {\r\n"
    "  while ($i < 1000000) { $s += $i; $i += 1; }\r\n"
    "  return $s;\r\n"
    "}\r\n"
    "function int ForLocalsF(int $n) {\r\n"
    "  int $t = 0;\r\n"
    "  int $k;\r\n"
    "  for ($k = 0; $k < $n; $k += 1) { $t += $k; }\r\n"
    "  $i = $k;\r\n"
    "  return $t;\r\n"
    "}\r\n"
    "motion FunctionWhileGlobals() { operate WhileGlobalsF(); }\r\n"
    "motion FunctionForLocals() { operate $s = ForLocalsF(1000000); }\r\n"
    "motion Idle() { }\r\n"
    "class Obj {\r\n"
    "  method WhileGlobals() {\r\n"
    "    while ($i < 1000000) { operate { $s += $i; $i += 1; } }\r\n"
    "  }\r\n"
    "  method ForLocals() {\r\n"
    "    int $t = 0;\r\n"
    "    int $k;\r\n"
    "    for ($k = 0; $k < 1000000; $k += 1) { operate $t += $k; }\r\n"
    "    operate { $s = $t; $i = $k; }\r\n"
    "  }\r\n"
    "}\r\n";

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "check: %s FAILED: %s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// Google Benchmark runs a benchmark's function more than once: the line is
// printed at the first check of each kind.
void Ok(const std::string& what) {
  static std::set<std::string> printed;
  if (printed.insert(what).second) std::fprintf(stderr, "check: %s ok\n", what.c_str());
}

// Lua's answer: the sum of 0..n-1 (wrapped to the script's 32-bit int) and n.
struct LoopResult {
  int32_t s = 0;
  int64_t i = 0;
};

// The sum and the count a Lua chunk returns (the independent answer the
// script loops are checked against).
LoopResult LuaAnswer(const char* chunk) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  LoopResult r;
  if (luaL_loadstring(L, chunk) == LUA_OK && lua_pcall(L, 0, 2, 0) == LUA_OK) {
    r.s = static_cast<int32_t>(static_cast<uint32_t>(lua_tointeger(L, -2)));
    r.i = lua_tointeger(L, -1);
  }
  lua_close(L);
  return r;
}

LoopResult LuaReference() {
  static const LoopResult answer = LuaAnswer("local s = 0 for i = 0, 999999 do s = s + i end return s, 1000000");
  return answer;
}

// Lua's answer for the loop over fmod(i, 7) (the script's mod: the sign of
// the dividend, as fmod's).
LoopResult LuaModReference() {
  static const LoopResult answer = LuaAnswer(
      "local fmod = math.fmod local s = 0 for i = 0, 999999 do s = s + fmod(i, 7) end return s, 1000000");
  return answer;
}

// Which answer a loop gives: the sum of its counter, or of the counter mod 7.
enum class Sum { kPlain, kMod7 };

void CheckResult(const std::string& what, int64_t s, int64_t i, Sum sum = Sum::kPlain) {
  const LoopResult want = sum == Sum::kPlain ? LuaReference() : LuaModReference();
  if (static_cast<int32_t>(static_cast<uint32_t>(s)) != want.s || i != want.i) {
    Fail(what, "s=" + std::to_string(s) + " i=" + std::to_string(i) + ", Lua: s=" + std::to_string(want.s) +
                   " i=" + std::to_string(want.i));
  }
  Ok(what);
}

// The scratch folder holding "Script.dat" with "Main.txt"; the engine's base
// directory points at it for the whole run.
void PrepareScriptFolder() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("SORVANE_PLATFORM", "headless", 1);
  platform::SetHeadless(true);
  char folder[] = "/tmp/sorvane-bench-vm-XXXXXX";
  if (mkdtemp(folder) == nullptr) Fail("script folder", "mkdtemp failed");
  std::vector<PackInput> inputs{{"Main.txt", std::vector<uint8_t>(kScript, kScript + sizeof kScript - 1), true}};
  std::vector<uint8_t> pack;
  std::string error;
  if (!BuildPack("Script.dat", inputs, pack, &error)) Fail("script pack", error);
  const std::string packPath = std::string(folder) + "/Script.dat";
  std::FILE* f = std::fopen(packPath.c_str(), "wb");
  if (f == nullptr || std::fwrite(pack.data(), 1, pack.size(), f) != pack.size()) Fail("script pack", "not written");
  std::fclose(f);
  // The folder goes when the run ends.
  static std::string made = folder;
  std::atexit([] {
    std::remove((made + "/Script.dat").c_str());
    rmdir(made.c_str());
  });
  SetBaseDirectory(platform::EnginePathFromNative(std::string(folder) + "/"));
  ClearPackIndex();
  // Each run takes 3-4 million passes in one update: the InfiniteLoop box
  // is answered once to go on (and is not asked again).
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
}

// One run of a motion of the compiled script: the globals reset, the motion
// started and run within one update.
void RunMotion(HeadlessScriptHost& host, const char* motion) {
  host.Global("s")->Value().SetInt(0);
  host.Global("i")->Value().SetInt(0);
  host.Start(CommandValue(motion));
  host.Update(17);
}

void ScriptLoop(benchmark::State& state, const char* motion) {
  PrepareScriptFolder();
  HeadlessScriptHost host(Path("Script\\Main.txt"));
  // The frames carry the script's path: every fetch goes through the cache.
  if (host.Cache().FindProgram(Path("Script\\Main.txt")) == nullptr) Fail(motion, "the script is not in the cache");
  RunMotion(host, motion);
  CheckResult(std::string("script ") + motion, host.Global("s")->Value().IntValue(),
              host.Global("i")->Value().IntValue());
  int64_t turns = 0;
  for (auto _ : state) {
    RunMotion(host, motion);
    turns += host.Global("i")->Value().IntValue();
  }
  if (turns != static_cast<int64_t>(state.iterations()) * kTurns) Fail(std::string("script ") + motion, "wrong turn count while timed");
  state.SetItemsProcessed(state.iterations() * kTurns);
}

void BM_ScriptWhileGlobals(benchmark::State& state) { ScriptLoop(state, "WhileGlobals"); }
void BM_ScriptForLocals(benchmark::State& state) { ScriptLoop(state, "ForLocals"); }

// Times the runs of a loop's motion in a host: start runs the motion to its
// end, program answers the host's program of it once a run has loaded it.
// The program's globals $s and $i are reset before every run after the
// first; a run's result is checked before timing and after it, and the
// turns counted while timed.
template <typename Start, typename Program>
void TimeLoopRuns(benchmark::State& state, const std::string& what, Sum sum, Start start, Program program) {
  Variable* s = nullptr;
  Variable* i = nullptr;
  auto run = [&] {
    if (s != nullptr) {
      s->Value().SetInt(0);
      i->Value().SetInt(0);
    }
    start();
  };
  run();
  ProgramModule* module = program();
  if (module == nullptr) Fail(what, "the script is not in the host's cache");
  s = module->Globals().Variables().Find("s");
  i = module->Globals().Variables().Find("i");
  if (s == nullptr || i == nullptr) Fail(what, "no globals $s and $i");
  run();
  CheckResult(what, s->Value().IntValue(), i->Value().IntValue(), sum);
  int64_t turns = 0;
  for (auto _ : state) {
    run();
    turns += i->Value().IntValue();
  }
  CheckResult(what + " (last timed run)", s->Value().IntValue(), i->Value().IntValue(), sum);
  if (turns != static_cast<int64_t>(state.iterations()) * kTurns) Fail(what, "wrong turn count while timed");
  state.SetItemsProcessed(state.iterations() * kTurns);
}

// The same motions run by a game screen: started as the screen's script is
// (StartScript runs it at once up to its end, within one update).
void ScreenLoop(benchmark::State& state, const char* motion, Sum sum = Sum::kPlain) {
  PrepareScriptFolder();
  const Path script("Script\\Main.txt");
  SceneManager manager;
  auto* screen = new ScriptScreen(Path(), CommandValue());
  manager.Start(screen);
  // The program is the screen's once the script first ran.
  TimeLoopRuns(state, std::string("screen ") + motion, sum, [&] { screen->StartScript(script, CommandValue(motion)); },
               [&] { return screen->GetScriptCache()->FindProgram(script); });
  manager.Shutdown();
}

void BM_ScreenWhileGlobals(benchmark::State& state) { ScreenLoop(state, "WhileGlobals"); }
void BM_ScreenForLocals(benchmark::State& state) { ScreenLoop(state, "ForLocals"); }
void BM_ScreenModLoop(benchmark::State& state) { ScreenLoop(state, "ModLoop", Sum::kMod7); }
void BM_ScreenCallLoop(benchmark::State& state) { ScreenLoop(state, "CallLoop"); }
void BM_FunctionWhileGlobals(benchmark::State& state) { ScreenLoop(state, "FunctionWhileGlobals"); }
void BM_FunctionForLocals(benchmark::State& state) { ScreenLoop(state, "FunctionForLocals"); }

// A host of the decor library on the game screen's stage: a script object
// whose methods are started as its event handlers, or a sub-stage whose
// motions are begun. Each run starts the loop and runs it to its end within
// one update.
enum class DecorHost { kMethod, kSubStage };

void DecorHostLoop(benchmark::State& state, DecorHost kind, const char* unit) {
  PrepareScriptFolder();
  const Path script("Script\\Main.txt");
  const std::string what = std::string(kind == DecorHost::kMethod ? "method " : "sub-stage ") + unit;
  SceneManager manager;
  auto* screen = new ScriptScreen(Path(), CommandValue());
  manager.Start(screen);
  // The screen's script is loaded (the object's class comes from its cache).
  screen->StartScript(script, CommandValue());
  Decor* stage = screen->GetRootDecor() != nullptr ? screen->GetRootDecor()->GetDecor() : nullptr;
  if (stage == nullptr) Fail(what, "the screen has no stage");
  ObjectDecor* object = nullptr;
  SubStage* sub = nullptr;
  if (kind == DecorHost::kMethod) {
    object = new ObjectDecor(0, 0, 0, script, CommandValue("Obj"));
    stage->AttachAt("obj", object);
    object->Setup();
  } else {
    sub = new SubStage(0, 0, 0, script, CommandValue("Idle"));
    stage->AttachAt("sub", sub);
    sub->Setup();
  }
  auto start = [&] {
    if (object != nullptr) {
      object->OnMessage(CommandValue(unit));
    } else {
      sub->Begin(CommandValue(unit));
      sub->RunScript(17);
    }
  };
  TimeLoopRuns(state, what, Sum::kPlain, start, [&] {
    return object != nullptr ? screen->GetScriptCache()->FindProgram(script) : sub->Cache().FindProgram(script);
  });
  manager.Shutdown();
}

void BM_MethodWhileGlobals(benchmark::State& state) { DecorHostLoop(state, DecorHost::kMethod, "WhileGlobals"); }
void BM_MethodForLocals(benchmark::State& state) { DecorHostLoop(state, DecorHost::kMethod, "ForLocals"); }
void BM_SubStageWhileGlobals(benchmark::State& state) { DecorHostLoop(state, DecorHost::kSubStage, "WhileGlobals"); }
void BM_SubStageForLocals(benchmark::State& state) { DecorHostLoop(state, DecorHost::kSubStage, "ForLocals"); }

// The three expressions of the while loop evaluated by a C++ loop on the
// same host, without the script machine: what the expressions alone cost.
void BM_ExpressionsOnly(benchmark::State& state) {
  PrepareScriptFolder();
  HeadlessScriptHost host(Path("Script\\Main.txt"));
  ScriptEnvironment env(&host, &host);
  Expression cond, add, inc;
  env.CompileExpressionText(cond, "$i < 1000000", false);
  env.CompileExpressionText(add, "$s += $i", false);
  env.CompileExpressionText(inc, "$i += 1", false);
  if (cond.Root() == nullptr || add.Root() == nullptr || inc.Root() == nullptr) {
    Fail("expressions", "did not compile");
  }
  auto run = [&] {
    host.Global("s")->Value().SetInt(0);
    host.Global("i")->Value().SetInt(0);
    for (;;) {
      EvalResult c;
      host.EvaluateResult(c, cond);
      if (c.IntOrBool() == 0) break;
      EvalResult a;
      host.EvaluateResult(a, add);
      EvalResult b;
      host.EvaluateResult(b, inc);
    }
  };
  run();
  CheckResult("expressions only", host.Global("s")->Value().IntValue(), host.Global("i")->Value().IntValue());
  int64_t turns = 0;
  for (auto _ : state) {
    run();
    turns += host.Global("i")->Value().IntValue();
  }
  benchmark::DoNotOptimize(turns);
  state.SetItemsProcessed(state.iterations() * kTurns);
}

// A Lua chunk answering (s, i) after the loop, run once to check, then timed.
void LuaLoop(benchmark::State& state, const char* what, const char* chunk, Sum sum = Sum::kPlain) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, chunk) != LUA_OK) Fail(what, lua_tostring(L, -1));
  const int fn = lua_gettop(L);
  lua_pushvalue(L, fn);
  if (lua_pcall(L, 0, 2, 0) != LUA_OK) Fail(what, lua_tostring(L, -1));
  CheckResult(what, lua_tointeger(L, -2), lua_tointeger(L, -1), sum);
  lua_pop(L, 2);
  int64_t turns = 0;
  for (auto _ : state) {
    lua_pushvalue(L, fn);
    lua_call(L, 0, 2);
    turns += lua_tointeger(L, -1);
    CheckResult(std::string(what) + " (timed runs)", lua_tointeger(L, -2), lua_tointeger(L, -1), sum);
    lua_pop(L, 2);
  }
  benchmark::DoNotOptimize(turns);
  lua_close(L);
  state.SetItemsProcessed(state.iterations() * kTurns);
}

void BM_LuaWhileGlobals(benchmark::State& state) {
  LuaLoop(state, "Lua while, globals", "n = 1000000 s = 0 i = 0 while i < n do s = s + i i = i + 1 end return s, i");
}

void BM_LuaWhileLocals(benchmark::State& state) {
  LuaLoop(state, "Lua while, locals",
          "local n = 1000000 local s, i = 0, 0 while i < n do s = s + i i = i + 1 end return s, i");
}

void BM_LuaForLocals(benchmark::State& state) {
  LuaLoop(state, "Lua for, locals", "local n = 1000000 local s = 0 for i = 0, n - 1 do s = s + i end return s, n");
}

void BM_LuaFmodLocals(benchmark::State& state) {
  LuaLoop(state, "Lua for, locals, fmod",
          "local fmod = math.fmod local n = 1000000 local s = 0 for i = 0, n - 1 do s = s + fmod(i, 7) end return s, n",
          Sum::kMod7);
}

void BM_LuaCallLocals(benchmark::State& state) {
  LuaLoop(state, "Lua while, locals, a call",
          "local n = 1000000 local s, i = 0, 0 local function bump() s = s + i end "
          "while i < n do bump() i = i + 1 end return s, i");
}

}  // namespace

BENCHMARK(BM_ScriptWhileGlobals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptForLocals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpressionsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenWhileGlobals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenForLocals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodWhileGlobals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodForLocals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubStageWhileGlobals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubStageForLocals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctionWhileGlobals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctionForLocals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenModLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenCallLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaWhileGlobals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaWhileLocals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaForLocals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFmodLocals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaCallLocals)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
