// A 20-operator arithmetic expression over int and over float variables,
// compiled once and evaluated one million times: the script expression
// evaluator beside the same expression as a compiled Lua 5.4 chunk, twice:
// with the variables as globals (looked up by name on every run) and as
// upvalues of a closure (resolved once, as the script's compiled nodes keep
// each variable's address). Every benchmark first checks its value against
// the expression's value worked out by Lua, outside the timed loop.
//
// Goals (bench/expr/goals.txt): the script evaluator at least as fast as
// Lua's closure over upvalues, the fair peer (both resolve the variables
// once, and both are called once per evaluation from the host language);
// the globals form is reported beside it. After timing, the sum of every
// value the timed loop worked out must be the runs' count times the
// expression's value (support/Checks.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/values/Expression.h"
#include "script/values/ExpressionEval.h"
#include "script/values/ScriptEnvironment.h"
#include "support/Checks.h"

namespace {

constexpr int kRuns = 1000000;

// 21 operands joined by 20 operators; prefix "$" for scripts, "" for Lua.
std::string BuildExpression(const char* prefix, bool floats) {
  const char* names[] = {"a", "b", "c", "d", "e"};
  const char* ops[] = {"+", "*", "-", "+", "*", "-", "+", "/"};
  std::string text;
  for (int i = 0; i < 21; ++i) {
    if (i != 0) {
      // Floats use every operator; ints leave out "/" (Lua's "//" floors
      // where the script truncates) and take "*" in its place.
      const char* op = ops[i % 8];
      if (!floats && op[0] == '/') op = "*";
      text += std::string(" ") + op + " ";
    }
    text += std::string(prefix) + names[(i * 3) % 5];
  }
  return text;
}

void SetScriptVariables(SimpleScriptContext& ctx, bool floats) {
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < 5; ++i) {
    if (floats) {
      ctx.Set(names[i], Variable(TypeSpec(TypeKind::Float), MakeNumberValue(1.25 + i)));
    } else {
      ctx.Set(names[i], Variable(TypeSpec(TypeKind::Int), MakeIntValue(3 + i)));
    }
  }
}

// The expression's value as Lua works it out (globals form), once.
double LuaValue(bool floats) {
  lua_State* L = luaL_newstate();
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < 5; ++i) {
    if (floats) lua_pushnumber(L, 1.25 + i);
    else lua_pushinteger(L, 3 + i);
    lua_setglobal(L, names[i]);
  }
  const std::string chunk = "return " + BuildExpression("", floats);
  double v = -1e300;
  if (luaL_loadstring(L, chunk.c_str()) == LUA_OK) {
    lua_call(L, 0, 1);
    v = floats ? lua_tonumber(L, -1) : static_cast<double>(lua_tointeger(L, -1));
  }
  lua_close(L);
  return v;
}

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "check: %s FAILED: %s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// After timing: sum is the loop's evaluations times the value (to within
// the rounding of a sum of many doubles).
void CheckSum(benchmark::State& state, const char* who, double sum, bool floats) {
  const double want = LuaValue(floats) * static_cast<double>(kRuns) * static_cast<double>(state.iterations());
  const bool ok = want != 0 && std::abs(sum - want) <= 1e-6 * std::abs(want);
  char detail[160];
  std::snprintf(detail, sizeof detail, "the values sum to %.17g, not %.17g (the timed loop skipped its work)", sum,
                want);
  CheckAfterTiming(state, std::string(who) + (floats ? " float" : " int") + " evaluations", ok, detail);
}

// The value against Lua's: "check: ... ok" once per kind, or the failure
// and exit status 1 before anything is timed.
bool CheckValue(const char* who, double got, bool floats) {
  const double want = LuaValue(floats);
  const std::string what = std::string(who) + (floats ? " float" : " int") + " value";
  if (got != want) {
    std::fprintf(stderr, "check: %s FAILED: %.17g, Lua %.17g\n", what.c_str(), got, want);
    std::exit(1);
  }
  static std::set<std::string> printed;
  if (printed.insert(what).second) std::fprintf(stderr, "check: %s ok\n", what.c_str());
  return true;
}

void ScriptExpression(benchmark::State& state, bool floats) {
  SimpleScriptContext ctx;
  SetScriptVariables(ctx, floats);
  ScriptEnvironment env(&ctx, nullptr);
  Expression e;
  env.CompileExpressionText(e, BuildExpression("$", floats), false);
  if (e.Root() == nullptr) Fail(floats ? "script float value" : "script int value", "the expression does not compile");
  // The first evaluations walk the tree, the later ones run its flat code:
  // both are checked.
  for (int run = 0; run < 3; ++run) {
    Variant v;
    env.Evaluate(v, e);
    if (!CheckValue("script", floats ? v.NumberValue() : v.IntValue(), floats)) return;
  }
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      Variant v;
      env.Evaluate(v, e);
      sum += floats ? v.NumberValue() : v.IntValue();
    }
  }
  CheckSum(state, "script", sum, floats);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kRuns);
}

void RunLua(benchmark::State& state, lua_State* L, bool floats, const char* who);

void LuaExpression(benchmark::State& state, bool floats) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < 5; ++i) {
    if (floats) lua_pushnumber(L, 1.25 + i);
    else lua_pushinteger(L, 3 + i);
    lua_setglobal(L, names[i]);
  }
  const std::string chunk = "return " + BuildExpression("", floats);
  if (luaL_loadstring(L, chunk.c_str()) != LUA_OK) Fail("Lua globals chunk", lua_tostring(L, -1));
  RunLua(state, L, floats, "Lua globals");
}

// Calls the function on top of L's stack kRuns times per iteration, after
// checking its value once.
void RunLua(benchmark::State& state, lua_State* L, bool floats, const char* who) {
  const int fn = lua_gettop(L);
  lua_pushvalue(L, fn);
  lua_call(L, 0, 1);
  const double first = floats ? lua_tonumber(L, -1) : static_cast<double>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  if (!CheckValue(who, first, floats)) {
    lua_close(L);
    return;
  }
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      lua_pushvalue(L, fn);
      lua_call(L, 0, 1);
      sum += floats ? lua_tonumber(L, -1) : static_cast<double>(lua_tointeger(L, -1));
      lua_pop(L, 1);
    }
  }
  CheckSum(state, who, sum, floats);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kRuns);
  lua_close(L);
}

// The variables as upvalues of a closure: the chunk takes their values once
// and answers a function of the expression.
void LuaUpvalueExpression(benchmark::State& state, bool floats) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const std::string chunk =
      "local a, b, c, d, e = ... return function() return " + BuildExpression("", floats) + " end";
  if (luaL_loadstring(L, chunk.c_str()) != LUA_OK) Fail("Lua upvalues chunk", lua_tostring(L, -1));
  for (int i = 0; i < 5; ++i) {
    if (floats) lua_pushnumber(L, 1.25 + i);
    else lua_pushinteger(L, 3 + i);
  }
  lua_call(L, 5, 1);
  RunLua(state, L, floats, "Lua upvalues");
}

void BM_ScriptInt(benchmark::State& s) { ScriptExpression(s, false); }
void BM_LuaInt(benchmark::State& s) { LuaExpression(s, false); }
void BM_ScriptFloat(benchmark::State& s) { ScriptExpression(s, true); }
void BM_LuaFloat(benchmark::State& s) { LuaExpression(s, true); }
void BM_LuaIntUpvalues(benchmark::State& s) { LuaUpvalueExpression(s, false); }
void BM_LuaFloatUpvalues(benchmark::State& s) { LuaUpvalueExpression(s, true); }

BENCHMARK(BM_ScriptInt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaInt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaIntUpvalues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFloatUpvalues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
