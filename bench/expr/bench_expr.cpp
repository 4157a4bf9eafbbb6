// A 20-operator arithmetic expression over int and over float variables,
// compiled once and evaluated one million times: the script expression
// evaluator beside the same expression as a compiled Lua 5.4 chunk (globals
// looked up by name on every run, as the script's variables are).
//
// Goal: the script evaluator at least as fast as Lua (ratio >= 1.0).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/values/Expression.h"
#include "script/values/ExpressionEval.h"
#include "script/values/ScriptEnvironment.h"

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

void ScriptExpression(benchmark::State& state, bool floats) {
  SimpleScriptContext ctx;
  SetScriptVariables(ctx, floats);
  ScriptEnvironment env(&ctx, nullptr);
  Expression e;
  env.CompileExpressionText(e, BuildExpression("$", floats), false);
  if (e.Root() == nullptr) {
    state.SkipWithError("expression did not compile");
    return;
  }
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      Variant v;
      env.Evaluate(v, e);
      sum += floats ? v.NumberValue() : v.IntValue();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kRuns);
}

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
  if (luaL_loadstring(L, chunk.c_str()) != LUA_OK) {
    state.SkipWithError("Lua chunk did not load");
    lua_close(L);
    return;
  }
  const int fn = lua_gettop(L);
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      lua_pushvalue(L, fn);
      lua_call(L, 0, 1);
      sum += floats ? lua_tonumber(L, -1) : static_cast<double>(lua_tointeger(L, -1));
      lua_pop(L, 1);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kRuns);
  lua_close(L);
}

void BM_ScriptInt(benchmark::State& s) { ScriptExpression(s, false); }
void BM_LuaInt(benchmark::State& s) { LuaExpression(s, false); }
void BM_ScriptFloat(benchmark::State& s) { ScriptExpression(s, true); }
void BM_LuaFloat(benchmark::State& s) { LuaExpression(s, true); }

BENCHMARK(BM_ScriptInt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaInt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFloat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
