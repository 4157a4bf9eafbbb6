// A generated program of 10,000 lines (functions with parameters, typed
// locals, arithmetic, comparisons and assignments; global variables with
// constant initialisers) compiled by the script compiler from memory, beside
// luaL_loadbuffer of the same program written in Lua 5.4.
//
// Goal: the script compiler at least half as many lines per second as Lua
// (compare the items_per_second of the two benchmarks: ratio >= 0.5).
// Freeing the results (the program, Lua's garbage) is left out of both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/Error.h"
#include "platform/Platform.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

constexpr int kLines = 10000;

struct Programs {
  std::string script;
  std::string lua;
  int lines = 0;
  int functions = 0;
};

// Each function: a header line, 8 body lines, a closing line; every tenth
// function is preceded by a global.
Programs Generate() {
  Programs p;
  char line[256];
  int f = 0;
  while (p.lines < kLines) {
    if (f % 10 == 0) {
      std::snprintf(line, sizeof line, "int $g%d = %d * 3 + 1;\r\n", f, f);
      p.script += line;
      std::snprintf(line, sizeof line, "g%d = %d * 3 + 1\n", f, f);
      p.lua += line;
      ++p.lines;
    }
    std::snprintf(line, sizeof line, "function void F%d(int $a, int $b, float $c) {\r\n", f);
    p.script += line;
    std::snprintf(line, sizeof line, "function F%d(a, b, c)\n", f);
    p.lua += line;
    const char* scriptBody[] = {
        "  int $x = $a * 2 + $b - 7;\r\n",
        "  int $y = ($x - 3 * $a) * ($b + 1);\r\n",
        "  float $z = $c * 0.5 + 1.25;\r\n",
        "  bool $w = $x < $y && $z >= 2.0;\r\n",
        "  $x = $x + $y * 2 - $a;\r\n",
        "  $y = $y - $x + 11;\r\n",
        "  $z = $z * $c - 3.0;\r\n",
        "  string $s = \"value\";\r\n",
    };
    const char* luaBody[] = {
        "  local x = a * 2 + b - 7\n",
        "  local y = (x - 3 * a) * (b + 1)\n",
        "  local z = c * 0.5 + 1.25\n",
        "  local w = x < y and z >= 2.0\n",
        "  x = x + y * 2 - a\n",
        "  y = y - x + 11\n",
        "  z = z * c - 3.0\n",
        "  local s = \"value\"\n",
    };
    for (int i = 0; i < 8; ++i) {
      p.script += scriptBody[i];
      p.lua += luaBody[i];
    }
    p.script += "}\r\n";
    p.lua += "end\n";
    p.lines += 10;
    ++f;
  }
  p.functions = f;
  return p;
}

const Programs& Sources() {
  static const Programs programs = Generate();
  return programs;
}

void BM_ScriptCompiler(benchmark::State& state) {
  platform::SetHeadless(true);
  const Programs& p = Sources();
  // Once before timing: the program compiles to every generated function.
  {
    ProgramModule module;
    try {
      ScriptCompiler compiler(nullptr, nullptr, 500);
      compiler.CompileSource(p.script, Path("Bench\\Main.txt"), &module, false);
    } catch (CException&) {
      state.SkipWithError("the generated script does not compile");
      return;
    }
    if (module.Globals().Functions().size() != static_cast<size_t>(p.functions)) {
      state.SkipWithError("the compiled program lacks functions");
      return;
    }
  }
  for (auto _ : state) {
    auto* module = new ProgramModule;
    try {
      ScriptCompiler compiler(nullptr, nullptr, 500);
      compiler.CompileSource(p.script, Path("Bench\\Main.txt"), module, false);
    } catch (CException&) {
      state.SkipWithError("the generated script does not compile");
      delete module;
      return;
    }
    benchmark::DoNotOptimize(module->Globals().Functions().size());
    // Freeing the program is not compiling (Lua's chunk is collected later).
    state.PauseTiming();
    delete module;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * p.lines);
}
BENCHMARK(BM_ScriptCompiler)->Unit(benchmark::kMillisecond);

void BM_LuaLoadBuffer(benchmark::State& state) {
  const Programs& p = Sources();
  lua_State* L = luaL_newstate();
  // Once before timing: the chunk loads and, run, defines every function.
  if (luaL_loadbuffer(L, p.lua.data(), p.lua.size(), "bench") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
    state.SkipWithError("the Lua program does not load");
    lua_close(L);
    return;
  }
  lua_getglobal(L, ("F" + std::to_string(p.functions - 1)).c_str());
  const bool defined = lua_isfunction(L, -1);
  lua_pop(L, 1);
  if (!defined) {
    state.SkipWithError("the Lua program lacks functions");
    lua_close(L);
    return;
  }
  for (auto _ : state) {
    if (luaL_loadbuffer(L, p.lua.data(), p.lua.size(), "bench") != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
    state.PauseTiming();
    lua_gc(L, LUA_GCCOLLECT, 0);
    state.ResumeTiming();
  }
  lua_close(L);
  state.SetItemsProcessed(state.iterations() * p.lines);
}
BENCHMARK(BM_LuaLoadBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
