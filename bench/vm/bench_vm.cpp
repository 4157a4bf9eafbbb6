// The script machine's fetch-and-apply loop: a hand-built motion looping
// 1,000,000 times over "$s += $i; $i += 1" (a conditional jump, two
// expression statements and a jump back per turn) on the headless host,
// beside the same loop in Lua 5.4, with the two variables as globals and as
// locals (resolved once, as the script's compiled nodes keep each variable's
// address). Every benchmark first checks its final $s and $i against Lua's
// (the script's 32-bit int wraps the sum), outside the timed loop.
// Goal: the script at least half as fast as Lua's globals loop; both Lua
// forms are reported.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptNodes.h"

namespace {

constexpr int kTurns = 1000000;

// Lua's final s and i of the loop (s wrapped to 32 bits as the script's int).
struct LoopResult {
  int32_t s = 0;
  int64_t i = 0;
};

LoopResult LuaReference() {
  lua_State* L = luaL_newstate();
  LoopResult r;
  if (luaL_loadstring(L, "local s, i = 0, 0 while i < 1000000 do s = s + i i = i + 1 end return s, i") == LUA_OK) {
    lua_call(L, 0, 2);
    r.s = static_cast<int32_t>(static_cast<uint32_t>(lua_tointeger(L, -2)));
    r.i = lua_tointeger(L, -1);
  }
  lua_close(L);
  return r;
}

Expression Compile(HeadlessScriptHost& host, const char* text) {
  ScriptEnvironment env(&host, &host);
  Expression e;
  env.CompileExpressionText(e, text, false);
  return e;
}

void BM_ScriptLoop(benchmark::State& state) {
  setenv("SORVANE_PLATFORM", "headless", 1);
  ProgramModule m;
  m.Globals().Variables().Set("s", Variable(TypeSpec(TypeKind::Int), MakeIntValue(0)));
  m.Globals().Variables().Set("i", Variable(TypeSpec(TypeKind::Int), MakeIntValue(0)));
  auto* main = new ScriptFunction();
  m.Globals().SetMotion("main", main);
  HeadlessScriptHost host(m);
  Expression cond = Compile(host, "$i < 1000000");
  Expression add = Compile(host, "$s += $i");
  Expression inc = Compile(host, "$i += 1");
  if (cond.Root() == nullptr || add.Root() == nullptr || inc.Root() == nullptr) {
    state.SkipWithError("expressions did not compile");
    return;
  }
  main->AppendInstruction(new ConditionalJumpNode(cond, 3));
  main->AppendInstruction(new OperateNode(add));
  main->AppendInstruction(new OperateNode(inc));
  main->AppendInstruction(new JumpNode(-4, true));
  // The loop runs 4,000,000 passes in one update: the InfiniteLoop box is
  // answered once to go on (and not asked again).
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  {
    host.Start(CommandValue("main"));
    host.Update(17);
    const LoopResult want = LuaReference();
    if (host.Global("s")->Value().IntValue() != want.s || host.Global("i")->Value().IntValue() != want.i) {
      state.SkipWithError("final $s or $i differs from Lua's");
      return;
    }
  }
  int64_t check = 0;
  for (auto _ : state) {
    host.Global("s")->Value().SetInt(0);
    host.Global("i")->Value().SetInt(0);
    host.Start(CommandValue("main"));
    host.Update(17);
    check += host.Global("i")->Value().IntValue();
  }
  if (check != static_cast<int64_t>(state.iterations()) * kTurns) state.SkipWithError("wrong turn count");
  state.SetItemsProcessed(state.iterations() * kTurns);
}

// The same three expressions evaluated by a C++ loop on the same host,
// without the script machine: what the expressions alone cost.
void BM_ExpressionsOnly(benchmark::State& state) {
  ProgramModule m;
  m.Globals().Variables().Set("s", Variable(TypeSpec(TypeKind::Int), MakeIntValue(0)));
  m.Globals().Variables().Set("i", Variable(TypeSpec(TypeKind::Int), MakeIntValue(0)));
  HeadlessScriptHost host(m);
  Expression cond = Compile(host, "$i < 1000000");
  Expression add = Compile(host, "$s += $i");
  Expression inc = Compile(host, "$i += 1");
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
  const LoopResult want = LuaReference();
  if (host.Global("s")->Value().IntValue() != want.s || host.Global("i")->Value().IntValue() != want.i) {
    state.SkipWithError("final $s or $i differs from Lua's");
    return;
  }
  int64_t check = 0;
  for (auto _ : state) {
    run();
    check += host.Global("i")->Value().IntValue();
  }
  benchmark::DoNotOptimize(check);
  state.SetItemsProcessed(state.iterations() * kTurns);
}

void LuaLoop(benchmark::State& state, const char* chunk) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, chunk) != LUA_OK) {
    state.SkipWithError("Lua chunk did not load");
    lua_close(L);
    return;
  }
  const int fn = lua_gettop(L);
  {
    lua_pushvalue(L, fn);
    lua_call(L, 0, 2);
    const LoopResult want = LuaReference();
    // The chunk answers i, then s.
    const bool same = static_cast<int32_t>(static_cast<uint32_t>(lua_tointeger(L, -1))) == want.s &&
                      lua_tointeger(L, -2) == want.i;
    lua_pop(L, 2);
    if (!same) {
      state.SkipWithError("final s or i differs");
      lua_close(L);
      return;
    }
  }
  int64_t check = 0;
  for (auto _ : state) {
    lua_pushvalue(L, fn);
    lua_call(L, 0, 1);
    check += lua_tointeger(L, -1);
    lua_pop(L, 1);
  }
  benchmark::DoNotOptimize(check);
  lua_close(L);
  state.SetItemsProcessed(state.iterations() * kTurns);
}

void BM_LuaGlobals(benchmark::State& state) {
  LuaLoop(state, "s = 0 i = 0 while i < 1000000 do s = s + i i = i + 1 end return i, s");
}

void BM_LuaLocals(benchmark::State& state) {
  LuaLoop(state, "local s, i = 0, 0 while i < 1000000 do s = s + i i = i + 1 end return i, s");
}

}  // namespace

BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpressionsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaGlobals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLocals)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
