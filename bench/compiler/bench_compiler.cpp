// A generated program of 10,000 lines (functions with parameters, typed
// locals, arithmetic, comparisons, assignments and a return; global
// variables with constant initialisers) compiled by the script compiler from
// memory, beside Lua 5.4 parsing the same program (what `luac5.4 -p` does).
//
//   BM_ScriptCompileAndFree  the program compiled and deleted again
//   BM_LuaParseAndFree       a Lua state made, luaL_loadbuffer, the state
//                            closed (the whole of `luac5.4 -p`)
//
// BM_ScriptCompileAndFree also reports the memory the compiled program keeps
// per source line (bytes_per_line: heap blocks live after compiling, less
// those before, by malloc_usable_size), Lua's for the loaded chunk
// (lua_bytes_per_line, the same measure over Lua's allocator, after a full
// collection) and their ratio (memory_vs_lua).
//
// Before timing, the program is checked once: every generated function is
// there, and two of them called on the headless host answer what the same
// functions answer in Lua. After timing, every compile of the timed loop
// must have made every function, and every Lua load a chunk
// (support/Checks.h). Goals: bench/compiler/goals.txt.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/Error.h"
#include "platform/Platform.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "support/Checks.h"

// ---- Heap accounting (the C++ side) ------------------------------------------------

// Counted from the start until the program's memory has been measured, and
// not while timing: Lua's timed side runs on the plain allocator too.
namespace {
size_t g_liveBytes = 0;
bool g_counting = true;
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  if (g_counting) g_liveBytes += malloc_usable_size(p);
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size != 0 ? size : 1);
  if (p != nullptr && g_counting) g_liveBytes += malloc_usable_size(p);
  return p;
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  if (g_counting) g_liveBytes -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

constexpr int kLines = 10000;

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "check: %s FAILED: %s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// ---- Lua's allocator with the same accounting ------------------------------------------

struct LuaHeap {
  size_t live = 0;
};

void* LuaAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  (void)osize;
  auto* heap = static_cast<LuaHeap*>(ud);
  if (ptr != nullptr) heap->live -= malloc_usable_size(ptr);
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  void* p = std::realloc(ptr, nsize);
  if (p == nullptr) {
    if (ptr != nullptr) heap->live += malloc_usable_size(ptr);
    return nullptr;
  }
  heap->live += malloc_usable_size(p);
  return p;
}

// ---- The generated program ------------------------------------------------------------

struct Programs {
  std::string script;
  std::string lua;
  int lines = 0;
  int functions = 0;
};

// Each function: a header line, 9 body lines, a closing line; every tenth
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
    std::snprintf(line, sizeof line, "function int F%d(int $a, int $b, float $c) {\r\n", f);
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
        "  return $x + $y;\r\n",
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
        "  return x + y\n",
    };
    for (int i = 0; i < 9; ++i) {
      p.script += scriptBody[i];
      p.lua += luaBody[i];
    }
    p.script += "}\r\n";
    p.lua += "end\n";
    p.lines += 11;
    ++f;
  }
  p.functions = f;
  return p;
}

const Programs& Sources() {
  static const Programs programs = Generate();
  return programs;
}

void CompileInto(ProgramModule& module) {
  ScriptCompiler compiler(nullptr, nullptr, 500);
  compiler.CompileSource(Sources().script, Path("Bench\\Main.txt"), &module, false);
}

// ---- The check ------------------------------------------------------------------------

struct Memory {
  double scriptBytesPerLine = 0;
  double luaBytesPerLine = 0;
};

// Checks the compiled program against Lua once and measures both programs'
// memory; exits with status 1 on a mismatch.
const Memory& CheckAndMeasure() {
  static const Memory memory = [] {
    platform::SetHeadless(true);
    const Programs& p = Sources();
    Memory m;
    // The script: the heap kept by the program alone.
    const size_t before = g_liveBytes;
    auto* module = new ProgramModule;
    try {
      CompileInto(*module);
    } catch (CException&) {
      Fail("script program", "the generated script does not compile");
    }
    m.scriptBytesPerLine = static_cast<double>(g_liveBytes - before) / p.lines;
    if (module->Globals().Functions().size() != static_cast<size_t>(p.functions)) {
      Fail("script program", std::to_string(module->Globals().Functions().size()) + " functions of " +
                                 std::to_string(p.functions));
    }
    // Lua: the state's heap after the chunk loaded (collected), less before.
    LuaHeap heap;
    lua_State* L = lua_newstate(LuaAlloc, &heap);
    lua_gc(L, LUA_GCCOLLECT, 0);
    const size_t luaBefore = heap.live;
    if (luaL_loadbuffer(L, p.lua.data(), p.lua.size(), "bench") != LUA_OK) Fail("Lua program", lua_tostring(L, -1));
    lua_gc(L, LUA_GCCOLLECT, 0);
    m.luaBytesPerLine = static_cast<double>(heap.live - luaBefore) / p.lines;
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) Fail("Lua program", lua_tostring(L, -1));
    // Two functions called with the same arguments on both sides.
    {
      HeadlessScriptHost host(*module);
      for (const int f : {0, p.functions - 1}) {
        const std::string name = "F" + std::to_string(f);
        const Variant got = host.CallScriptFunction(name, {MakeIntValue(f % 13 + 2), MakeIntValue(5), MakeNumberValue(1.5)});
        lua_getglobal(L, name.c_str());
        lua_pushinteger(L, f % 13 + 2);
        lua_pushinteger(L, 5);
        lua_pushnumber(L, 1.5);
        if (lua_pcall(L, 3, 1, 0) != LUA_OK) Fail("Lua program", lua_tostring(L, -1));
        const int64_t want = lua_tointeger(L, -1);
        lua_pop(L, 1);
        if (got.Kind() != TypeKind::Int || got.IntValue() != want) {
          Fail("compiled functions", name + " answers " + got.ToString() + ", Lua " + std::to_string(want));
        }
      }
    }
    lua_close(L);
    delete module;
    g_counting = false;
    std::fprintf(stderr, "check: compiled program (%d functions, 2 called) against Lua ok\n", p.functions);
    return m;
  }();
  return memory;
}

void BM_ScriptCompileAndFree(benchmark::State& state) {
  const Memory& memory = CheckAndMeasure();
  const Programs& p = Sources();
  int64_t functions = 0;
  for (auto _ : state) {
    auto* module = new ProgramModule;
    try {
      CompileInto(*module);
    } catch (CException&) {
      Fail("the generated script", "it does not compile while timed");
    }
    functions += static_cast<int64_t>(module->Globals().Functions().size());
    delete module;
  }
  CheckAfterTiming(state, "compiled programs", functions == state.iterations() * p.functions,
                   std::to_string(functions) + " functions made in " + std::to_string(state.iterations()) +
                       " compiles of " + std::to_string(p.functions) + " (the timed loop skipped its work)");
  state.SetItemsProcessed(state.iterations() * p.lines);
  state.counters["bytes_per_line"] = memory.scriptBytesPerLine;
  state.counters["lua_bytes_per_line"] = memory.luaBytesPerLine;
  state.counters["memory_vs_lua"] = memory.scriptBytesPerLine / memory.luaBytesPerLine;
}
BENCHMARK(BM_ScriptCompileAndFree)->Unit(benchmark::kMillisecond);

void BM_LuaParseAndFree(benchmark::State& state) {
  CheckAndMeasure();
  const Programs& p = Sources();
  int64_t chunks = 0;
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    if (luaL_loadbuffer(L, p.lua.data(), p.lua.size(), "bench") != LUA_OK)
      Fail("the generated Lua program", lua_tostring(L, -1));
    chunks += lua_isfunction(L, -1);
    lua_close(L);
  }
  CheckAfterTiming(state, "Lua's loads", chunks == state.iterations(),
                   std::to_string(chunks) + " chunks in " + std::to_string(state.iterations()) +
                       " loads (the timed loop skipped its work)");
  state.SetItemsProcessed(state.iterations() * p.lines);
}
BENCHMARK(BM_LuaParseAndFree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
