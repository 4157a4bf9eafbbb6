// The memory containers of scalars take in the script machine, beside a
// Lua 5.4 table's, counted by a counting allocator: this program replaces
// the global operator new and delete with ones that keep the bytes live
// (malloc_usable_size of every block: what the allocator gives, not what
// was asked for) and the most live at once, and gives Lua an allocator
// that counts the same way. The entries of lists, sets and maps come from
// the engine's pool of blocks of one size (script/values/NodePool.h),
// whose slabs are not operator new's: an entry counts the bytes of its
// block (node_pool::BytesInUse), the slabs' unused room is not counted.
// What the script machine keeps of the motion that filled the container
// (its loop's flat code, about 3 KB, held until the next motion starts) is
// let go before the count, as Lua's compiled chunk is counted before its
// run starts. (The program's timings mean nothing: it runs
// apart from the timed programs so that its counting slows none of them.)
//
//   BM_MemVectorInt   bytes an element of a vector<int> takes ($v.resize($n),
//                     then $v[$i] = $i): the counter "bytes_per_element"
//   BM_MemListInt     bytes an entry of a list<int>, set<int> and
//   BM_MemSetInt      map<int, int> takes (push_back, insert):
//   BM_MemMapIntInt   "bytes_per_entry"
//   BM_MemLuaArray    the same of a Lua table filled t[i] = i, and of one
//   BM_MemLuaHash     holding keys apart (its hash part), for reference
//   BM_MemPeakSieve   the most memory the sieve of Eratosthenes to kSieveN
//                     over a vector<int> takes at once beside Lua's over a
//                     table (the same programs as bench_vm_programs'):
//                     "peak_bytes", "lua_peak_bytes" and their quotient
//                     "peak_ratio"
// An element's bytes are what a container of 2 kN elements takes more than
// one of kN, over kN: what each further element costs. What a container
// takes once, whatever it holds (its own record, the allocator's header of
// its block of elements, the token that tells references its elements
// left), is not spread over its elements. ("bytes_once" reports it: what a
// container of kN takes beyond kN elements' bytes.)
// kN is a power of two, so that Lua's table parts hold kN and 2 kN exactly
// (16 bytes an element of its array part, 24 an entry of its hash part).
// Each container is emptied by an assignment of an empty one before it is
// made again (a clear keeps a vector's capacity), and what it holds is
// checked after it is made (its size and the sum of its elements), as is
// the sieve's answer ("check: ... ok", or "check: ... FAILED" and exit
// status 1).
//
// Goals: bench/vm/goals.txt.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/Error.h"
#include "core/Path.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/values/Containers.h"
#include "script/values/NodePool.h"
#include "script/vm/HeadlessScriptHost.h"
#include "support/Checks.h"
#include "support/ScriptFolder.h"
#include "support/ScriptHost.h"
#include "support/ShortMode.h"

// ---- The counting allocator ------------------------------------------------------------

namespace {
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void Counted(void* p) {
  if (p == nullptr) return;
  const int64_t now = g_live.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}
void Uncounted(void* p) {
  if (p != nullptr) g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}
void* Allocate(size_t n) {
  void* p = std::malloc(n != 0 ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  Counted(p);
  return p;
}
void* AllocateAligned(size_t n, std::align_val_t a) {
  const size_t alignment = static_cast<size_t>(a);
  void* p = std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  Counted(p);
  return p;
}
void Release(void* p) {
  Uncounted(p);
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }

namespace {

const int32_t kN = BenchSize<int32_t>(65536, 1024);
const int32_t kSieveN = BenchSize<int32_t>(1000000, 1000);

int32_t W(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

std::string ScriptText() {
  std::ostringstream s;
  s << "int $s = 0;\r\nint $n = " << kN << ";\r\nint $sieveN = " << kSieveN << ";\r\n"
    << "vector<int> $v;\r\nvector<int> $noV;\r\nlist<int> $l;\r\nlist<int> $noL;\r\n"
    << "set<int> $st;\r\nset<int> $noSt;\r\nmap<int, int> $m;\r\nmap<int, int> $noM;\r\n"
    << "function int Sieve(int $n) { vector<int> $composite; $composite.resize($n + 1); int $count = 0; "
       "int $sum = 0; for (int $i = 2; $i <= $n; $i++) { if ($composite[$i] == 0) { $count += 1; $sum += $i; "
       "if ($i <= $n / $i) { for (int $j = $i * $i; $j <= $n; $j += $i) { $composite[$j] = 1; } } } } "
       "return $sum + $count; }\r\n"
    << "motion Free() { operate { $v = $noV; $l = $noL; $st = $noSt; $m = $noM; } }\r\n"
    << "motion MakeVector() { operate { $v.resize($n); for (int $i = 0; $i < $n; $i++) { $v[$i] = $i; } } }\r\n"
    << "motion MakeList() { operate { for (int $i = 0; $i < $n; $i++) { $l.push_back($i); } } }\r\n"
    << "motion MakeSet() { operate { for (int $i = 0; $i < $n; $i++) { $st.insert($i); } } }\r\n"
    << "motion MakeMap() { operate { for (int $i = 0; $i < $n; $i++) { $m.insert($i, $i); } } }\r\n"
    << "motion Settle() { operate { $s = 0; } }\r\n"
    << "motion RunSieve() { operate $s = Sieve($sieveN); }\r\n";
  return s.str();
}

[[noreturn]] void Fail(const std::string& what, const std::string& detail) { BenchCheckFailed(what, detail); }

const ::Path kScriptPath("Script\\Main.txt");

HeadlessScriptHost& Host() {
  static HeadlessScriptHost* host = [] {
    // The sieve runs longer than a call may before the InfiniteLoop box:
    // answered "continue" once, it is not offered again in this run.
    HeadlessScriptHost* h = MakeBenchScriptHost("vm-memory", ScriptText(), kScriptPath, true);
    return h;
  }();
  return *host;
}

void Run(const std::string& what, const char* motion) {
  Host().Start(CommandValue(motion));
  Host().Update(17);
  BenchNoBox(what);
}

// The sum of 0 .. n - 1 and the count a container of them must hold.
template <typename Items>
void CheckHolds(const std::string& what, const Items& items, int32_t n) {
  int64_t sum = 0;
  for (const auto& item : items) {
    if constexpr (requires { item.first; }) {
      if (item.first.IntValue() != item.second.IntValue()) Fail(what, "a key maps to another value");
      sum += item.second.IntValue();
    } else {
      sum += item.IntValue();
    }
  }
  if (static_cast<int32_t>(items.size()) != n || sum != int64_t{n} * (n - 1) / 2) {
    Fail(what, std::to_string(items.size()) + " entries summing to " + std::to_string(sum));
  }
}

// Makes the container of n elements with motion, freed first: the bytes it
// took.
int64_t ContainerBytes(const std::string& what, const char* motion, const char* global, int32_t n) {
  HeadlessScriptHost& host = Host();
  Run(what, "Free");
  Variable* count = host.Global("n");
  if (count == nullptr) Fail(what, "no global $n");
  count->Value().SetInt(n);
  const int64_t before = g_live.load() + node_pool::BytesInUse();
  Run(what, motion);
  // The flat code made for the motion's loop stays with the host until the
  // next motion starts: a motion without loops starts, so that the count
  // holds the container alone (Lua's compiled chunk is not counted either).
  Run(what, "Settle");
  const int64_t after = g_live.load() + node_pool::BytesInUse();
  Variable* v = host.Global(global);
  if (v == nullptr) Fail(what, std::string("no global $") + global);
  const Variant& value = v->Value();
  if (value.Vector() != nullptr) {
    CheckHolds(what, value.Vector()->Items(), n);
  } else if (value.List() != nullptr) {
    CheckHolds(what, value.List()->Items(), n);
  } else if (value.Set() != nullptr) {
    CheckHolds(what, value.Set()->Items(), n);
  } else if (value.Map() != nullptr) {
    CheckHolds(what, value.Map()->Items(), n);
  } else {
    Fail(what, std::string("$") + global + " is no container");
  }
  BenchOk(what);
  return after - before;
}

void MemBench(benchmark::State& state, const char* what, const char* motion, const char* global, const char* counter) {
  int64_t once = 0, twice = 0;
  for (auto _ : state) {
    once = ContainerBytes(what, motion, global, kN);
    twice = ContainerBytes(what, motion, global, 2 * kN);
  }
  const double each = static_cast<double>(twice - once) / kN;
  state.counters[counter] = each;
  state.counters["bytes_once"] = static_cast<double>(once) - each * kN;
}

// ---- Lua ---------------------------------------------------------------------------------

struct LuaCount {
  int64_t live = 0;
  int64_t peak = 0;
};

void* LuaAlloc(void* ud, void* ptr, size_t, size_t nsize) {
  auto* count = static_cast<LuaCount*>(ud);
  if (nsize == 0) {
    if (ptr != nullptr) count->live -= static_cast<int64_t>(malloc_usable_size(ptr));
    std::free(ptr);
    return nullptr;
  }
  const int64_t old = ptr != nullptr ? static_cast<int64_t>(malloc_usable_size(ptr)) : 0;
  void* p = std::realloc(ptr, nsize);
  if (p == nullptr) return nullptr;  // ptr stays as it was
  count->live += static_cast<int64_t>(malloc_usable_size(p)) - old;
  if (count->live > count->peak) count->peak = count->live;
  return p;
}

// Runs chunk (the global n set) in a new state counted by count; its
// integer answer.
int64_t RunLua(const std::string& what, LuaCount& count, const std::string& chunk, int64_t n, int64_t& liveAfter,
               int64_t& before) {
  lua_State* L = lua_newstate(LuaAlloc, &count);
  if (L == nullptr) Fail(what, "no Lua state");
  luaL_openlibs(L);
  lua_pushinteger(L, n);
  lua_setglobal(L, "n");
  if (luaL_loadstring(L, chunk.c_str()) != LUA_OK) Fail(what, lua_tostring(L, -1));
  lua_gc(L, LUA_GCCOLLECT);
  before = count.live;
  count.peak = count.live;
  if (lua_pcall(L, 0, 1, 0) != LUA_OK) Fail(what, lua_tostring(L, -1));
  const int64_t answer = lua_tointeger(L, -1);
  lua_pop(L, 1);
  lua_gc(L, LUA_GCCOLLECT);
  liveAfter = count.live;
  lua_close(L);
  return answer;
}

// A Lua table of n entries kept in the global t, filled by chunk: the bytes
// it took.
int64_t LuaTableBytes(const std::string& what, const std::string& chunk, int32_t n) {
  LuaCount count;
  int64_t after = 0, before = 0;
  const int64_t answer = RunLua(what, count, chunk, n, after, before);
  if (answer != int64_t{n} * 1000000000 + int64_t{n} * (n - 1) / 2) Fail(what, "the table holds other entries");
  return after - before;
}

// The bytes an entry of such a table takes (as MemBench's).
void LuaTable(benchmark::State& state, const char* what, const char* fill) {
  const std::string chunk = std::string("t = {} ") + fill +
                            " local c, s = 0, 0 for _, v in pairs(t) do c = c + 1 s = s + v end"
                            " return c * 1000000000 + s";
  int64_t once = 0, twice = 0;
  for (auto _ : state) {
    once = LuaTableBytes(what, chunk, kN);
    twice = LuaTableBytes(what, chunk, 2 * kN);
  }
  BenchOk(what);
  const double each = static_cast<double>(twice - once) / kN;
  state.counters["bytes_per_entry"] = each;
  state.counters["bytes_once"] = static_cast<double>(once) - each * kN;
}

const char kLuaSieve[] = R"(local composite = {}
for i = 1, n do composite[i] = false end
local count, sum = 0, 0
for i = 2, n do
  if not composite[i] then
    count = count + 1
    sum = sum + i
    for j = i * i, n, i do composite[j] = true end
  end
end
return sum + count)";

int32_t SieveModel(int32_t n) {
  std::vector<bool> composite(static_cast<size_t>(n) + 1);
  int64_t count = 0, sum = 0;
  for (int32_t i = 2; i <= n; ++i) {
    if (composite[static_cast<size_t>(i)]) continue;
    ++count;
    sum += i;
    for (int64_t j = int64_t{i} * i; j <= n; j += i) composite[static_cast<size_t>(j)] = true;
  }
  return W(sum + count);
}

void BM_MemPeakSieve(benchmark::State& state) {
  const std::string what = "the sieve's peak";
  Host();
  Variable* s = Host().Global("s");
  if (s == nullptr) Fail(what, "no global $s");
  double ours = 0, lua = 0;
  for (auto _ : state) {
    Run(what, "Free");
    s->Value().SetInt(-7);
    const int64_t before = g_live.load();
    g_peak.store(before);
    Run(what, "RunSieve");
    ours = static_cast<double>(g_peak.load() - before);
    if (s->Value().IntValue() != SieveModel(kSieveN)) Fail(what, "the script's sieve answered otherwise");
    LuaCount count;
    int64_t after = 0, luaBefore = 0;
    if (W(RunLua(what, count, kLuaSieve, kSieveN, after, luaBefore)) != SieveModel(kSieveN)) {
      Fail(what, "Lua's sieve answered otherwise");
    }
    lua = static_cast<double>(count.peak - luaBefore);
  }
  BenchOk(what);
  state.counters["peak_bytes"] = ours;
  state.counters["lua_peak_bytes"] = lua;
  state.counters["peak_ratio"] = ours / lua;
}

}  // namespace

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--dump_script") == 0) {
      std::fputs(ScriptText().c_str(), stdout);
      return 0;
    }
  }
  benchmark::RegisterBenchmark("BM_MemVectorInt", [](benchmark::State& state) {
    MemBench(state, "vector<int>", "MakeVector", "v", "bytes_per_element");
  })->Iterations(BenchIterations(2));
  benchmark::RegisterBenchmark("BM_MemListInt", [](benchmark::State& state) {
    MemBench(state, "list<int>", "MakeList", "l", "bytes_per_entry");
  })->Iterations(BenchIterations(2));
  benchmark::RegisterBenchmark("BM_MemSetInt", [](benchmark::State& state) {
    MemBench(state, "set<int>", "MakeSet", "st", "bytes_per_entry");
  })->Iterations(BenchIterations(2));
  benchmark::RegisterBenchmark("BM_MemMapIntInt", [](benchmark::State& state) {
    MemBench(state, "map<int, int>", "MakeMap", "m", "bytes_per_entry");
  })->Iterations(BenchIterations(2));
  benchmark::RegisterBenchmark("BM_MemLuaArray", [](benchmark::State& state) {
    LuaTable(state, "Lua's array part", "for i = 1, n do t[i] = i - 1 end");
  })->Iterations(BenchIterations(2));
  benchmark::RegisterBenchmark("BM_MemLuaHash", [](benchmark::State& state) {
    LuaTable(state, "Lua's hash part", "for i = 1, n do t[i * 7 + 1000000] = i - 1 end");
  })->Iterations(BenchIterations(2));
  benchmark::RegisterBenchmark("BM_MemPeakSieve", BM_MemPeakSieve)
      ->Iterations(BenchIterations(2))
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
