// Whole programs written in the script language as its programmers write
// them, each beside the same program written in Lua 5.4 as Lua's
// programmers write it, on the headless host fetching through its script
// cache (--dump_script prints the script, --dump_lua the Lua chunks):
//   NBody       five bodies over a vector<Body> of structs (floats, sqrt)
//   WordCount   a map<string, int> counting the words of a vector<string>
//   Bfs         a grid with walls searched breadth first from a corner,
//               its queue a list<int>, its distances a vector<int>
//   QuickSort   a recursive quicksort of a vector<int>
//   Sieve       the sieve of Eratosthenes over a vector<int> to 1,000,000
//   StringBuild $s += String($i); for i below 100,000 (Lua: table.concat)
//   MapWalk     a map<int, int> built and walked by position (Lua: pairs)
//   MatMul      a product of two square matrices in vector<float>s
//   Knapsack    the 0/1 knapsack's table in a vector<int>
// Calls:
//   ElementsCalled / ElementsInOneCall   a function whose loop reads and
//       stores vector elements (Bump) called from a loop, beside the same
//       loops inside one call; MembersCalled / MembersInOneCall the same
//       over members of a vector of structs (Advance(0.01))
//   CallDivArg / CallModArg / LuaCallDivArg   a function's loop calling a
//       looping function with the argument $i - $i / 50 * 50, beside the
//       same call with mod($i, 50) and beside Lua's (the counter
//       "flat_calls": the calls flat code made itself, a call)
//   RangeSum / LuaRangeSum   a recursion over a vector's halves down to
//       runs of 8 elements summed in a loop
// Appends and walks (the same function at n and 4n):
//   AppendString, AppendElement   $s += String($i); and $s += $words[$i];
//                                 (AppendString's 4n is StringBuild)
//   WalkMap                       a map walked by position, in order
// Making containers: Resize ($v.resize(1,000,000)) and PushBack (1,000,000
// push_backs) beside Lua's table filled t[i] = i (LuaFill).
//
// A program runs in one call of a script function (a motion's operate
// calls it), longer than the InfiniteLoop limit of a call: the box is
// answered "continue" once when the program starts, as a player who lets
// a long computation run does, which silences it for the run.
//
// Checks: every program's result (a sum over all its work, or the string
// built) is compared with Lua's and, for the int programs, with a model in
// C++ here, before timing and after the timed runs ("check: ... ok", or
// "check: ... FAILED" and exit status 1). Floats are compared within a
// relative 1e-9.
//
// Goals: bench/vm/goals.txt (each program at least half as fast as Lua's,
// calls, appends and walks, and the making of containers).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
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
#include "script/values/ScalarCode.h"
#include "script/vm/HeadlessScriptHost.h"
#include "support/Checks.h"
#include "support/ScriptFolder.h"
#include "support/ScriptHost.h"
#include "support/ShortMode.h"

namespace {

// Keeps the low 32 bits of a 64-bit sum, so that a model can add in int64_t and still land on the
// value a wrapping 32-bit int holds: 2147483648 becomes -2147483648. Going through the unsigned
// types avoids signed overflow. As only additions and multiplications are involved, wrapping once
// at the end gives the same result as wrapping at each step.
int32_t W(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// ---- Sizes --------------------------------------------------------------------------

const int32_t kBodySteps = BenchSize<int32_t>(2000, 5);
// Must stay at least 4 * kAppendN, since BuildFromWords indexes the words up to that count:
// 100,000 of 200,000 at the large sizes, 200 of 300 at the small ones.
const int32_t kWords = BenchSize<int32_t>(200000, 300);
// Words multiplies two numbers below this one in int32_t. With 3000 the largest product is 2999 *
// 2999 = 8,994,001; above 46341 the product could overflow.
constexpr int32_t kVocabulary = 3000;
const int32_t kGridW = BenchSize<int32_t>(300, 12);
const int32_t kGridH = BenchSize<int32_t>(300, 9);
// The larger size exceeds the generator's period of 65536, so values repeat and the sort meets
// duplicates; at 200 elements the values are all different.
const int32_t kSortN = BenchSize<int32_t>(100000, 200);
// At 1,000,000 the sum of the primes no longer fits in 32 bits, so the expected answer is a
// wrapped one.
const int32_t kSieveN = BenchSize<int32_t>(1000000, 1000);
// Stays below the generator's period, so the keys drawn are distinct and the map ends with exactly
// this many entries.
const int32_t kWalkProgramN = BenchSize<int32_t>(5000, 100);
const int32_t kMatN = BenchSize<int32_t>(60, 5);
const int32_t kKnapItems = BenchSize<int32_t>(200, 6);
const int32_t kKnapCap = BenchSize<int32_t>(5000, 60);
const int32_t kCallRounds = BenchSize<int32_t>(25000, 20);
const int32_t kOuterN = BenchSize<int32_t>(20000, 100);
// A power of two times 8, so RangeSum's halving ends in runs of exactly 8: 65536 elements give
// 8192 runs, 256 give 32.
const int32_t kRangeN = BenchSize<int32_t>(65536, 256);
const int32_t kAppendN = BenchSize<int32_t>(25000, 50);
// The string program builds 4 kAppendN numbers: the appends' 4n.
const int32_t kBuildN = 4 * kAppendN;
// Both walk maps, of this size and of four times it, take fewer draws than the generator's period,
// so no key repeats within a map and its size equals the number of inserts.
const int32_t kWalkN = BenchSize<int32_t>(2000, 40);
const int32_t kFillN = BenchSize<int32_t>(1000000, 1000);

// The generator both languages' programs draw from: 75 x + 74 mod 65537
// (a full period of 65536 from 1).
int32_t Next(int32_t x) { return (x * 75 + 74) % 65537; }

// The words counted: "w" and a number below kVocabulary, made here and
// handed to both languages.
std::vector<std::string> Words() {
  std::vector<std::string> words;
  int32_t x = 1;
  // Two draws make one word. From x = 1 the first draw is 149 and the second 11249, whose
  // remainder by 3000 is 2249; 149 * 2249 / 3000 is 111, so the list opens with "w111". The
  // sequence is fixed, which lets separate calls of this function hand the same words to the
  // script, to Lua and to the models.
  for (int32_t i = 0; i < kWords; ++i) {
    x = Next(x);
    const int32_t a = x % kVocabulary;
    x = Next(x);
    // Skewed: small numbers come more often, as words of a text do.
    words.push_back("w" + std::to_string(a * (x % kVocabulary) / kVocabulary));
  }
  return words;
}

// ---- The script ---------------------------------------------------------------------

const char kScript[] = R"(int $s = 0;
float $f = 0.0;
string $text = "";
vector<string> $words;
vector<int> $a;
vector<int> $w;
vector<int> $rv;
map<int, int> $walk1;
map<int, int> $walk4;
struct Body { float $x; float $y; float $z; float $vx; float $vy; float $vz; float $m; }
vector<Body> $bodies;
struct Pt { float $x; float $v; }
vector<Pt> $ps;

function void Advance(float $dt) {
  int $nb = $bodies.size();
  for (int $i = 0; $i < $nb; $i++) {
    for (int $j = $i + 1; $j < $nb; $j++) {
      float $dx = $bodies[$i].x - $bodies[$j].x;
      float $dy = $bodies[$i].y - $bodies[$j].y;
      float $dz = $bodies[$i].z - $bodies[$j].z;
      float $d2 = $dx * $dx + $dy * $dy + $dz * $dz;
      float $mag = $dt / ($d2 * sqrt($d2));
      float $mi = $bodies[$i].m * $mag;
      float $mj = $bodies[$j].m * $mag;
      $bodies[$i].vx -= $dx * $mj;
      $bodies[$i].vy -= $dy * $mj;
      $bodies[$i].vz -= $dz * $mj;
      $bodies[$j].vx += $dx * $mi;
      $bodies[$j].vy += $dy * $mi;
      $bodies[$j].vz += $dz * $mi;
    }
  }
  for (int $i = 0; $i < $nb; $i++) {
    $bodies[$i].x += $dt * $bodies[$i].vx;
    $bodies[$i].y += $dt * $bodies[$i].vy;
    $bodies[$i].z += $dt * $bodies[$i].vz;
  }
}
function float Energy() {
  float $e = 0.0;
  int $nb = $bodies.size();
  for (int $i = 0; $i < $nb; $i++) {
    $e += 0.5 * $bodies[$i].m * ($bodies[$i].vx * $bodies[$i].vx + $bodies[$i].vy * $bodies[$i].vy + $bodies[$i].vz * $bodies[$i].vz);
    for (int $j = $i + 1; $j < $nb; $j++) {
      float $dx = $bodies[$i].x - $bodies[$j].x;
      float $dy = $bodies[$i].y - $bodies[$j].y;
      float $dz = $bodies[$i].z - $bodies[$j].z;
      $e -= $bodies[$i].m * $bodies[$j].m / sqrt($dx * $dx + $dy * $dy + $dz * $dz);
    }
  }
  return $e;
}
function float NBody(int $steps) {
  $bodies.clear();
  $bodies.resize(5);
  $bodies[0].m = 10.0;
  for (int $i = 1; $i < 5; $i++) {
    float $r = Float($i) + 1.0;
    $bodies[$i].x = $r;
    $bodies[$i].z = 0.1 * Float($i);
    $bodies[$i].vy = sqrt(10.0 / $r);
    $bodies[$i].m = 0.001 * Float($i);
  }
  for (int $k = 0; $k < $steps; $k++) {
    Advance(0.01);
  }
  return Energy();
}

function int WordCount() {
  map<string, int> $counts;
  int $nw = $words.size();
  for (int $i = 0; $i < $nw; $i++) {
    string $word = $words[$i];
    if ($counts.IsExist($word)) {
      $counts.insert($word, $counts.at($word) + 1);
    } else {
      $counts.insert($word, 1);
    }
  }
  int $squares = 0;
  int $distinct = $counts.size();
  for (int $i = 0; $i < $distinct; $i++) {
    int $c = $counts.value($i);
    $squares += $c * $c;
  }
  return $squares * 7 + $distinct;
}

function int Bfs(int $w, int $h) {
  int $cells = $w * $h;
  vector<int> $dist;
  vector<int> $open;
  $dist.resize($cells);
  $open.resize($cells);
  for (int $y = 0; $y < $h; $y++) {
    for (int $x = 0; $x < $w; $x++) {
      int $c = $y * $w + $x;
      $dist[$c] = -1;
      if (mod($x * 7 + $y * 13, 11) == 0 && $c != 0) {
        $open[$c] = 0;
      } else {
        $open[$c] = 1;
      }
    }
  }
  list<int> $queue;
  $queue.push_back(0);
  $dist[0] = 0;
  int $reached = 0;
  int $sum = 0;
  while ($queue.size() > 0) {
    int $c = $queue.front();
    $queue.pop_front();
    int $d = $dist[$c];
    $reached += 1;
    $sum += $d;
    int $x = $c - $c / $w * $w;
    if ($x > 0) {
      if ($open[$c - 1] == 1 && $dist[$c - 1] < 0) { $dist[$c - 1] = $d + 1; $queue.push_back($c - 1); }
    }
    if ($x < $w - 1) {
      if ($open[$c + 1] == 1 && $dist[$c + 1] < 0) { $dist[$c + 1] = $d + 1; $queue.push_back($c + 1); }
    }
    if ($c >= $w) {
      if ($open[$c - $w] == 1 && $dist[$c - $w] < 0) { $dist[$c - $w] = $d + 1; $queue.push_back($c - $w); }
    }
    if ($c < $cells - $w) {
      if ($open[$c + $w] == 1 && $dist[$c + $w] < 0) { $dist[$c + $w] = $d + 1; $queue.push_back($c + $w); }
    }
  }
  return $reached * 100003 + $sum;
}

function void QSort(int $lo, int $hi) {
  if ($lo >= $hi) {
    return;
  }
  int $p = $a[($lo + $hi) / 2];
  int $i = $lo;
  int $j = $hi;
  while ($i <= $j) {
    while ($a[$i] < $p) { $i++; }
    while ($a[$j] > $p) { $j--; }
    if ($i <= $j) {
      int $t = $a[$i];
      $a[$i] = $a[$j];
      $a[$j] = $t;
      $i++;
      $j--;
    }
  }
  QSort($lo, $j);
  QSort($i, $hi);
}
function int QuickSort(int $n) {
  $a.clear();
  int $x = 1;
  for (int $k = 0; $k < $n; $k++) {
    $x = mod($x * 75 + 74, 65537);
    $a.push_back($x);
  }
  QSort(0, $n - 1);
  int $bad = 0;
  for (int $k = 1; $k < $n; $k++) {
    if ($a[$k - 1] > $a[$k]) { $bad += 1; }
  }
  int $sum = 0;
  for (int $k = 0; $k < $n; $k++) {
    $sum += $a[$k] * ($k - $k / 8 * 8 + 1);
  }
  return $sum + $bad * 1000003;
}

function int Sieve(int $n) {
  vector<int> $composite;
  $composite.resize($n + 1);
  int $count = 0;
  int $sum = 0;
  for (int $i = 2; $i <= $n; $i++) {
    if ($composite[$i] == 0) {
      $count += 1;
      $sum += $i;
      if ($i <= $n / $i) {
        for (int $j = $i * $i; $j <= $n; $j += $i) {
          $composite[$j] = 1;
        }
      }
    }
  }
  return $sum + $count;
}

function string Build(int $n) {
  string $out = "";
  for (int $i = 0; $i < $n; $i++) {
    $out += String($i);
  }
  return $out;
}
function string BuildFromWords(int $n) {
  string $out = "";
  for (int $i = 0; $i < $n; $i++) {
    $out += $words[$i];
  }
  return $out;
}

function int MapWalk(int $n) {
  map<int, int> $m;
  int $x = 1;
  for (int $k = 0; $k < $n; $k++) {
    $x = mod($x * 75 + 74, 65537);
    $m.insert($x, $k);
  }
  int $sum = 0;
  int $size = $m.size();
  for (int $i = 0; $i < $size; $i++) {
    $sum += $m.key($i) * 3 + $m.value($i);
  }
  return $sum + $size;
}
function int Walk1() {
  int $sum = 0;
  for (int $i = 0; $i < $walk1.size(); $i++) {
    $sum += $walk1.value($i) * ($i - $i / 8 * 8 + 1);
  }
  return $sum;
}
function int Walk4() {
  int $sum = 0;
  for (int $i = 0; $i < $walk4.size(); $i++) {
    $sum += $walk4.value($i) * ($i - $i / 8 * 8 + 1);
  }
  return $sum;
}

function float MatMul(int $n) {
  vector<float> $ma;
  vector<float> $mb;
  vector<float> $mc;
  $ma.resize($n * $n);
  $mb.resize($n * $n);
  $mc.resize($n * $n);
  for (int $i = 0; $i < $n; $i++) {
    for (int $j = 0; $j < $n; $j++) {
      $ma[$i * $n + $j] = Float($i - $j) * 0.5;
      $mb[$i * $n + $j] = Float($i + $j) * 0.25;
    }
  }
  for (int $i = 0; $i < $n; $i++) {
    for (int $j = 0; $j < $n; $j++) {
      float $sum = 0.0;
      for (int $k = 0; $k < $n; $k++) {
        $sum += $ma[$i * $n + $k] * $mb[$k * $n + $j];
      }
      $mc[$i * $n + $j] = $sum;
    }
  }
  float $total = 0.0;
  for (int $q = 0; $q < $n * $n; $q++) {
    $total += $mc[$q] * Float($q - $q / 7 * 7 + 1);
  }
  return $total;
}

function int Knapsack(int $items, int $cap) {
  vector<int> $dp;
  $dp.resize($cap + 1);
  int $x = 7;
  for (int $it = 0; $it < $items; $it++) {
    $x = mod($x * 75 + 74, 65537);
    int $wt = mod($x, 97) + 3;
    $x = mod($x * 75 + 74, 65537);
    int $val = mod($x, 1000) + 1;
    for (int $c = $cap; $c >= $wt; $c--) {
      int $v = $dp[$c - $wt] + $val;
      if ($v > $dp[$c]) {
        $dp[$c] = $v;
      }
    }
  }
  return $dp[$cap];
}

function void Bump(int $d) {
  for (int $k = 0; $k < 8; $k++) {
    $w[$k] += $d + $k;
  }
}
function int ElementsCalled(int $rounds) {
  $w.clear();
  $w.resize(8);
  for (int $r = 0; $r < $rounds; $r++) {
    Bump($r);
  }
  int $sum = 0;
  for (int $k = 0; $k < 8; $k++) { $sum += $w[$k] * ($k + 1); }
  return $sum;
}
function int ElementsInOneCall(int $rounds) {
  $w.clear();
  $w.resize(8);
  for (int $r = 0; $r < $rounds; $r++) {
    int $d = $r;
    for (int $k = 0; $k < 8; $k++) {
      $w[$k] += $d + $k;
    }
  }
  int $sum = 0;
  for (int $k = 0; $k < 8; $k++) { $sum += $w[$k] * ($k + 1); }
  return $sum;
}
function void Move(float $dt) {
  int $np = $ps.size();
  for (int $i = 0; $i < $np; $i++) {
    $ps[$i].x += $ps[$i].v * $dt;
    $ps[$i].v -= $ps[$i].x * $dt;
  }
}
function void ResetPs() {
  $ps.clear();
  $ps.resize(8);
  for (int $i = 0; $i < 8; $i++) { $ps[$i].x = Float($i) + 1.0; }
}
function float SumPs() {
  float $sum = 0.0;
  for (int $i = 0; $i < 8; $i++) { $sum += $ps[$i].x * Float($i + 1) + $ps[$i].v; }
  return $sum;
}
function float MembersCalled(int $rounds) {
  ResetPs();
  for (int $r = 0; $r < $rounds; $r++) {
    Move(0.01);
  }
  return SumPs();
}
function float MembersInOneCall(int $rounds) {
  ResetPs();
  float $dt = 0.01;
  for (int $r = 0; $r < $rounds; $r++) {
    int $np = $ps.size();
    for (int $i = 0; $i < $np; $i++) {
      $ps[$i].x += $ps[$i].v * $dt;
      $ps[$i].v -= $ps[$i].x * $dt;
    }
  }
  return SumPs();
}

function int Inner(int $m) {
  int $t = 0;
  for (int $k = 0; $k < $m; $k++) { $t += $k; }
  return $t;
}
function int CallDivArg(int $n) {
  int $u = 0;
  for (int $i = 0; $i < $n; $i++) { $u += Inner($i - $i / 50 * 50); }
  return $u;
}
function int CallModArg(int $n) {
  int $u = 0;
  for (int $i = 0; $i < $n; $i++) { $u += Inner(mod($i, 50)); }
  return $u;
}

function int RangeSum(int $lo, int $hi) {
  if ($hi - $lo <= 8) {
    int $sum = 0;
    for (int $i = $lo; $i < $hi; $i++) { $sum += $rv[$i]; }
    return $sum;
  }
  int $mid = ($lo + $hi) / 2;
  return RangeSum($lo, $mid) + RangeSum($mid, $hi);
}

function int Resize(int $n) {
  vector<int> $v;
  $v.resize($n);
  return $v.size() + $v[$n - 1] + $v[$n / 2];
}
function int PushBack(int $n) {
  vector<int> $v;
  for (int $i = 0; $i < $n; $i++) {
    $v.push_back($i);
  }
  return $v.size() + $v[$n - 1] + $v[$n / 2];
}

motion Init() {
  operate {
    int $x = 1;
    for (int $i = 0; $i < $rn; $i++) { $x = mod($x * 75 + 74, 65537); $rv.push_back($x); }
    for (int $i = 0; $i < $w1; $i++) { $x = mod($x * 75 + 74, 65537); $walk1.insert($x, $i); }
    for (int $i = 0; $i < $w4; $i++) { $x = mod($x * 75 + 74, 65537); $walk4.insert($x, $i); }
  }
}
)";

// A program: what the motion runs ($s, $f or $text = <call>), the Lua
// chunk (the global n set to size, the words in the global words), and
// the C++ model of an int program.
enum class Result { kInt, kFloat, kText };
// One entry drives both sides of a comparison: call becomes the body of a script motion, lua
// becomes a chunk, and both answers are read as result says. An entry has model, textModel or
// neither; a float program has neither, so there Lua's answer alone is the reference.
struct Program {
  // Also the suffix of the script motion "R<name>" and the key LuaProgram compares to decide which
  // extra globals a chunk needs, so renaming Bfs, WordCount or RangeSum means changing those
  // comparisons too.
  const char* name;  // BM_<name>, BM_Lua<name>
  Result result;
  std::string call;  // the script's expression
  std::string lua;   // a chunk returning the program's result
  // Becomes the chunk's global n. Bfs gets its grid width here and Knapsack its item count; their
  // second parameter travels in the global m. WordCount takes its length from the words table and
  // leaves n at 0.
  int32_t luaN;
  std::function<int32_t()> model;  // int programs, where one is written
  std::function<std::string()> textModel;
  int64_t turns;  // the least loop turns a run makes (the time floor)
};

// ---- Models -------------------------------------------------------------------------

int32_t WordCountModel() {
  std::map<std::string, int32_t> counts;
  for (const std::string& w : Words()) ++counts[w];
  int32_t squares = 0;
  // The square is taken in 64 bits and the running sum wrapped at each word, which keeps squares
  // within the int32_t it is stored in.
  for (const auto& [w, c] : counts) squares = W(int64_t{squares} + int64_t{c} * c);
  return W(int64_t{squares} * 7 + static_cast<int64_t>(counts.size()));
}

// Breadth-first search from cell 0 with cells numbered row by row, c = y * w + x. The number of
// cells reached and the sum of their distances are folded into one int, so that a fault in either
// shows in the answer. Needs w and h of at least 1, since dist[0] is written unconditionally.
int32_t BfsModel(int32_t w, int32_t h) {
  const int32_t cells = w * h;
  // -1 marks a cell not yet reached, so dist serves as the visited set as well.
  std::vector<int32_t> dist(static_cast<size_t>(cells), -1);
  std::vector<bool> open(static_cast<size_t>(cells));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // A cell is a wall where x * 7 + y * 13 divides by 11, such as (1, 2) with 7 + 26 = 33. Cell
      // 0 meets that condition too and is exempted, as the search starts there.
      open[static_cast<size_t>(y * w + x)] = !((x * 7 + y * 13) % 11 == 0 && y * w + x != 0);
    }
  }
  std::deque<int32_t> queue{0};
  dist[0] = 0;
  int64_t reached = 0, sum = 0;
  while (!queue.empty()) {
    const int32_t c = queue.front();
    queue.pop_front();
    const int32_t d = dist[static_cast<size_t>(c)];
    ++reached;
    sum += d;
    const int32_t x = c % w;
    // -1 stands for a neighbour outside the grid. Without the test on x, c - 1 from the first
    // column would be the last cell of the row above, and c + 1 from the last column the first
    // cell of the row below.
    const int32_t left = x > 0 ? c - 1 : -1, right = x < w - 1 ? c + 1 : -1;
    const int32_t up = c >= w ? c - w : -1, down = c < cells - w ? c + w : -1;
    for (const int32_t e : {left, right, up, down}) {
      // Skips the edge, walls and cells already given a distance. As the distance is set when a
      // cell is queued and not when it is taken out, a cell enters the queue at most once and the
      // loop ends.
      if (e < 0 || !open[static_cast<size_t>(e)] || dist[static_cast<size_t>(e)] >= 0) continue;
      dist[static_cast<size_t>(e)] = d + 1;
      queue.push_back(e);
    }
  }
  // From 21,475 reached cells on, the product with 100003 passes the 32-bit range, so the sum is
  // kept in 64 bits and wrapped here.
  return W(reached * 100003 + sum);
}

// Gives the answer of a correctly sorted array. The script and Lua add 1000003 for each
// out-of-order neighbour pair; the model has no such term because after std::sort the count is
// zero.
int32_t SortModel(int32_t n) {
  std::vector<int32_t> a;
  int32_t x = 1;
  for (int32_t k = 0; k < n; ++k) a.push_back(x = Next(x));
  std::sort(a.begin(), a.end());
  int64_t sum = 0;
  // The weight runs 1 to 8 by position, so the sum depends on where the values stand and not just
  // on which ones they are. The script writes the remainder as $k - $k / 8 * 8: for 13 that is 13
  // - 8 = 5, weight 6.
  for (int32_t k = 0; k < n; ++k) sum += int64_t{a[static_cast<size_t>(k)]} * (k % 8 + 1);
  return W(sum);
}

// Adds the primes up to n and their count: for n = 10 the primes 2, 3, 5 and 7 give 17 + 4 = 21.
int32_t SieveModel(int32_t n) {
  std::vector<bool> composite(static_cast<size_t>(n) + 1);
  int64_t count = 0, sum = 0;
  for (int32_t i = 2; i <= n; ++i) {
    if (composite[static_cast<size_t>(i)]) continue;
    ++count;
    sum += i;
    // Starting at i * i is enough, because a smaller multiple of i has a smaller prime factor and
    // is already marked. The 64-bit j matters: from i = 46341 the square passes the int32_t range.
    // The script, with 32-bit ints, tests $i <= $n / $i before it squares.
    for (int64_t j = int64_t{i} * i; j <= n; j += i) composite[static_cast<size_t>(j)] = true;
  }
  return W(sum + count);
}

// The decimal numbers run together without separators: n = 12 gives "01234567891011", and n =
// 100,000 gives 488,890 characters.
std::string BuildModel(int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n; ++i) out += std::to_string(i);
  return out;
}

// Adds three times each key plus its value, then the number of entries. The sum is the same in any
// order, so it can be compared with Lua's unordered pairs as well as with the script's walk by
// position.
int32_t MapWalkModel(int32_t n) {
  std::map<int32_t, int32_t> m;
  int32_t x = 1;
  for (int32_t k = 0; k < n; ++k) m[x = Next(x)] = k;
  int64_t sum = 0;
  for (const auto& [key, value] : m) sum += int64_t{key} * 3 + value;
  return W(sum + static_cast<int64_t>(m.size()));
}

// A one-row table: dp[c] is the best value within weight c over the items seen so far. It starts
// at zero throughout, so capacity left unused is allowed and dp[cap] is the answer. At 200 items
// worth at most 1000 each the total stays within 200,000 and needs no wrapping.
int32_t KnapsackModel(int32_t items, int32_t cap) {
  std::vector<int32_t> dp(static_cast<size_t>(cap) + 1);
  int32_t x = 7;
  for (int32_t it = 0; it < items; ++it) {
    x = Next(x);
    // Weights run from 3 to 99 and values from 1 to 1000. From x = 7 the first draw is 599, which
    // gives weight 599 % 97 + 3 = 20; the second is 44999, which gives value 1000.
    const int32_t wt = x % 97 + 3;
    x = Next(x);
    const int32_t val = x % 1000 + 1;
    // The capacity must go downwards: dp[c - wt] then still holds the result without this item.
    // Going upwards would let the same item be packed more than once. An item heavier than cap
    // makes no turn and leaves the row as it was.
    for (int32_t c = cap; c >= wt; --c) {
      int32_t& best = dp[static_cast<size_t>(c)];
      best = std::max(best, dp[static_cast<size_t>(c - wt)] + val);
    }
  }
  return dp[static_cast<size_t>(cap)];
}

// Expected answer of both ElementsCalled and ElementsInOneCall, which do the same arithmetic with
// and without the call. After two rounds w[k] is k + (1 + k) = 1 + 2k, and the weighted sum is
// 372.
int32_t ElementsModel(int32_t rounds) {
  int32_t w[8] = {};
  for (int32_t r = 0; r < rounds; ++r) {
    for (int32_t k = 0; k < 8; ++k) w[k] = W(int64_t{w[k]} + r + k);
  }
  int64_t sum = 0;
  for (int32_t k = 0; k < 8; ++k) sum += int64_t{w[k]} * (k + 1);
  return W(sum);
}

// Replaces the inner loop with its closed form: the numbers below t add up to t * (t - 1) / 2. For
// i = 53, t is 3 and the term 0 + 1 + 2 = 3; for t = 0 it is 0, as for a loop that makes no turn.
// Serves CallDivArg and CallModArg alike.
int32_t CallArgModel(int32_t n) {
  int64_t u = 0;
  for (int32_t i = 0; i < n; ++i) u += int64_t{i % 50} * (i % 50 - 1) / 2;
  return W(u);
}

// The values of $rv, $walk1 and $walk4, as Init makes them.
struct InitData {
  std::vector<int32_t> rv;
  std::map<int32_t, int32_t> walk1, walk4;
};
// Built on the first call and shared afterwards by the models and by Lua's rv table.
const InitData& Data() {
  static const InitData data = [] {
    InitData d;
    // One stream of draws runs through all three containers, in the order in which the script's
    // Init fills them. Reordering or resizing one of them here without doing the same in Init
    // shifts the values of those that follow.
    int32_t x = 1;
    for (int32_t i = 0; i < kRangeN; ++i) d.rv.push_back(x = Next(x));
    for (int32_t i = 0; i < kWalkN; ++i) d.walk1[x = Next(x)] = i;
    for (int32_t i = 0; i < 4 * kWalkN; ++i) d.walk4[x = Next(x)] = i;
    return d;
  }();
  return data;
}
// Weighs each value by its position in ascending key order, so unlike MapWalk this check depends
// on the order: the script's value($i) has to return the entries by rising key to match. The
// position counter advances once an entry, inside the expression.
int32_t WalkModel(const std::map<int32_t, int32_t>& m) {
  int64_t sum = 0, i = 0;
  for (const auto& [key, value] : m) sum += int64_t{value} * (i++ % 8 + 1);
  return W(sum);
}
// The plain sum of the vector, which the recursion must reproduce however it splits the range. A
// full period holds the values 0 to 65535, whose sum 2,147,450,880 just fits in a signed 32-bit
// int.
int32_t RangeModel() {
  int64_t sum = 0;
  for (int32_t v : Data().rv) sum += v;
  return W(sum);
}

// ---- Lua ----------------------------------------------------------------------------

const char kLuaNBody[] = R"(local sqrt = math.sqrt
local bodies = { {x = 0.0, y = 0.0, z = 0.0, vx = 0.0, vy = 0.0, vz = 0.0, m = 10.0} }
for i = 1, 4 do
  local r = i + 1.0
  bodies[i + 1] = {x = r, y = 0.0, z = 0.1 * i, vx = 0.0, vy = sqrt(10.0 / r), vz = 0.0, m = 0.001 * i}
end
local nb = #bodies
local function advance(dt)
  for i = 1, nb do
    local bi = bodies[i]
    for j = i + 1, nb do
      local bj = bodies[j]
      local dx, dy, dz = bi.x - bj.x, bi.y - bj.y, bi.z - bj.z
      local d2 = dx * dx + dy * dy + dz * dz
      local mag = dt / (d2 * sqrt(d2))
      local mi, mj = bi.m * mag, bj.m * mag
      bi.vx = bi.vx - dx * mj
      bi.vy = bi.vy - dy * mj
      bi.vz = bi.vz - dz * mj
      bj.vx = bj.vx + dx * mi
      bj.vy = bj.vy + dy * mi
      bj.vz = bj.vz + dz * mi
    end
  end
  for i = 1, nb do
    local b = bodies[i]
    b.x = b.x + dt * b.vx
    b.y = b.y + dt * b.vy
    b.z = b.z + dt * b.vz
  end
end
local function energy()
  local e = 0.0
  for i = 1, nb do
    local bi = bodies[i]
    e = e + 0.5 * bi.m * (bi.vx * bi.vx + bi.vy * bi.vy + bi.vz * bi.vz)
    for j = i + 1, nb do
      local bj = bodies[j]
      local dx, dy, dz = bi.x - bj.x, bi.y - bj.y, bi.z - bj.z
      e = e - bi.m * bj.m / sqrt(dx * dx + dy * dy + dz * dz)
    end
  end
  return e
end
for k = 1, n do advance(0.01) end
return energy())";

// A word not seen before reads as nil, so "or 0" starts its count. The distinct words are counted
// during the walk, since the length operator does not count string keys.
const char kLuaWordCount[] = R"(local counts = {}
for i = 1, #words do
  local w = words[i]
  counts[w] = (counts[w] or 0) + 1
end
local squares, distinct = 0, 0
for _, c in pairs(counts) do
  distinct = distinct + 1
  squares = squares + c * c
end
return squares * 7 + distinct)";

// n is the grid's width and m its height. Cells keep their numbers from 0 as in the script, while
// the queue is a table from 1 with a moving head: entries are read past and not removed, so #queue
// keeps growing and the loop ends when head passes it.
const char kLuaBfs[] = R"(local w, h = n, m
local cells = w * h
local dist, open = {}, {}
for y = 0, h - 1 do
  for x = 0, w - 1 do
    local c = y * w + x
    dist[c] = -1
    open[c] = not ((x * 7 + y * 13) % 11 == 0 and c ~= 0)
  end
end
local queue, head = {0}, 1
dist[0] = 0
local reached, sum = 0, 0
while head <= #queue do
  local c = queue[head]
  head = head + 1
  local d = dist[c]
  reached = reached + 1
  sum = sum + d
  local x = c % w
  if x > 0 and open[c - 1] and dist[c - 1] < 0 then dist[c - 1] = d + 1; queue[#queue + 1] = c - 1 end
  if x < w - 1 and open[c + 1] and dist[c + 1] < 0 then dist[c + 1] = d + 1; queue[#queue + 1] = c + 1 end
  if c >= w and open[c - w] and dist[c - w] < 0 then dist[c - w] = d + 1; queue[#queue + 1] = c - w end
  if c < cells - w and open[c + w] and dist[c + w] < 0 then dist[c + w] = d + 1; queue[#queue + 1] = c + w end
end
return reached * 100003 + sum)";

// The array starts at 1, so the weight uses k - 1 to give each sorted element the same weight as
// in the script. The pivot positions may differ between the two languages without affecting the
// sorted result.
const char kLuaQuickSort[] = R"(local a = {}
local x = 1
for k = 1, n do
  x = (x * 75 + 74) % 65537
  a[k] = x
end
local function qsort(lo, hi)
  if lo >= hi then return end
  local p = a[(lo + hi) // 2]
  local i, j = lo, hi
  while i <= j do
    while a[i] < p do i = i + 1 end
    while a[j] > p do j = j - 1 end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i = i + 1
      j = j - 1
    end
  end
  qsort(lo, j)
  qsort(i, hi)
end
qsort(1, n)
local bad, sum = 0, 0
for k = 2, n do if a[k - 1] > a[k] then bad = bad + 1 end end
for k = 1, n do sum = sum + a[k] * ((k - 1) % 8 + 1) end
return sum + bad * 1000003)";

// Filling the table with false first gives it a dense run of keys from 1 to n. The inner loop
// needs no guard against i * i, as Lua's integers have 64 bits and a loop whose start exceeds n
// makes no turn.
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

// Collects the pieces and joins them once at the end, in place of a growing string that would be
// copied at each append.
const char kLuaBuild[] = R"(local parts = {}
for i = 0, n - 1 do parts[#parts + 1] = tostring(i) end
return table.concat(parts))";

// pairs visits the entries in no defined order, which this sum allows. The size is counted during
// the walk, because the length operator does not give the number of entries for scattered keys.
const char kLuaMapWalk[] = R"(local m = {}
local x = 1
for k = 0, n - 1 do
  x = (x * 75 + 74) % 65537
  m[x] = k
end
local sum, size = 0, 0
for key, value in pairs(m) do
  sum = sum + key * 3 + value
  size = size + 1
end
return sum + size)";

// Matrices are tables of row tables, where the script has one flat vector. The final loops go row
// by row and rebuild the flat index q, so the products are weighted and added in the script's
// order, which keeps the float rounding comparable.
const char kLuaMatMul[] = R"(local a, b, c = {}, {}, {}
for i = 0, n - 1 do
  local ai, bi = {}, {}
  for j = 0, n - 1 do
    ai[j] = (i - j) * 0.5
    bi[j] = (i + j) * 0.25
  end
  a[i], b[i] = ai, bi
end
for i = 0, n - 1 do
  local ai, ci = a[i], {}
  for j = 0, n - 1 do
    local sum = 0.0
    for k = 0, n - 1 do sum = sum + ai[k] * b[k][j] end
    ci[j] = sum
  end
  c[i] = ci
end
local total = 0.0
for i = 0, n - 1 do
  for j = 0, n - 1 do
    local q = i * n + j
    total = total + c[i][j] * (q % 7 + 1)
  end
end
return total)";

// n is the number of items and m the capacity. The row is filled from 0 to m first, because a
// missing entry would be nil and fail in the addition.
const char kLuaKnapsack[] = R"(local dp = {}
for c = 0, m do dp[c] = 0 end
local x = 7
for it = 1, n do
  x = (x * 75 + 74) % 65537
  local wt = x % 97 + 3
  x = (x * 75 + 74) % 65537
  local val = x % 1000 + 1
  for c = m, wt, -1 do
    local v = dp[c - wt] + val
    if v > dp[c] then dp[c] = v end
  end
end
return dp[m])";

// The division // rounds down where the script's int division is used; for an i from 0 upwards the
// remainder comes out the same, 53 - 1 * 50 = 3.
const char kLuaCallDivArg[] = R"(local function inner(m)
  local t = 0
  for k = 0, m - 1 do t = t + k end
  return t
end
local u = 0
for i = 0, n - 1 do u = u + inner(i - i // 50 * 50) end
return u)";

// Ranges are half-open, [lo, hi), so the two halves share mid without counting it twice. rv is
// indexed from 0 here, and LuaProgram fills it that way.
const char kLuaRangeSum[] = R"(local function rangesum(lo, hi)
  if hi - lo <= 8 then
    local sum = 0
    for i = lo, hi - 1 do sum = sum + rv[i] end
    return sum
  end
  local mid = (lo + hi) // 2
  return rangesum(lo, mid) + rangesum(mid, hi)
end
return rangesum(0, n))";

// Adding the length and two elements makes the answer depend on the fill: n = 1000 gives 1000 +
// 1000 + 500 = 2500.
const char kLuaFill[] = R"(local t = {}
for i = 1, n do t[i] = i end
return #t + t[n] + t[n // 2])";

std::string N(int64_t v) { return std::to_string(v); }

// Built once and not changed afterwards. main hands pointers to these entries to the registered
// benchmarks, so the vector must not grow or move later.
const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = [] {
    std::vector<Program> p;
    // Five bodies make 4 + 3 + 2 + 1 = 10 pairs a step, hence the factor 10 in the turns.
    p.push_back({"NBody", Result::kFloat, "NBody(" + N(kBodySteps) + ")", kLuaNBody, kBodySteps, nullptr, nullptr,
                 int64_t{kBodySteps} * 10});
    p.push_back({"WordCount", Result::kInt, "WordCount()", kLuaWordCount, 0, WordCountModel, nullptr, kWords});
    p.push_back({"Bfs", Result::kInt, "Bfs(" + N(kGridW) + ", " + N(kGridH) + ")", kLuaBfs, kGridW,
                 [] { return BfsModel(kGridW, kGridH); }, nullptr, int64_t{kGridW} * kGridH});
    p.push_back({"QuickSort", Result::kInt, "QuickSort(" + N(kSortN) + ")", kLuaQuickSort, kSortN,
                 [] { return SortModel(kSortN); }, nullptr, kSortN});
    p.push_back({"Sieve", Result::kInt, "Sieve(" + N(kSieveN) + ")", kLuaSieve, kSieveN,
                 [] { return SieveModel(kSieveN); }, nullptr, kSieveN});
    p.push_back({"StringBuild", Result::kText, "Build(" + N(kBuildN) + ")", kLuaBuild, kBuildN, nullptr,
                 [] { return BuildModel(kBuildN); }, kBuildN});
    p.push_back({"MapWalk", Result::kInt, "MapWalk(" + N(kWalkProgramN) + ")", kLuaMapWalk, kWalkProgramN,
                 [] { return MapWalkModel(kWalkProgramN); }, nullptr, kWalkProgramN});
    p.push_back({"MatMul", Result::kFloat, "MatMul(" + N(kMatN) + ")", kLuaMatMul, kMatN, nullptr, nullptr,
                 int64_t{kMatN} * kMatN * kMatN});
    // The turns count one for each item and leave out the capacity loop, whose length depends on
    // the weight drawn and is zero for an item heavier than the capacity.
    p.push_back({"Knapsack", Result::kInt, "Knapsack(" + N(kKnapItems) + ", " + N(kKnapCap) + ")", kLuaKnapsack,
                 kKnapItems, [] { return KnapsackModel(kKnapItems, kKnapCap); }, nullptr, kKnapItems});
    p.push_back({"CallDivArg", Result::kInt, "CallDivArg(" + N(kOuterN) + ")", kLuaCallDivArg, kOuterN,
                 [] { return CallArgModel(kOuterN); }, nullptr, kOuterN});
    p.push_back({"RangeSum", Result::kInt, "RangeSum(0, " + N(kRangeN) + ")", kLuaRangeSum, kRangeN, RangeModel,
                 nullptr, kRangeN});
    return p;
  }();
  return programs;
}

// Script runs without a Lua peer of their own: name, result, call, model.
struct ScriptOnly {
  const char* name;
  Result result;
  std::string call;
  std::function<int32_t()> model;
  std::function<std::string()> textModel;
  int64_t turns;
};
const std::vector<ScriptOnly>& ScriptOnlyRuns() {
  static const std::vector<ScriptOnly> runs = [] {
    std::vector<ScriptOnly> r;
    // This run and the next share sizes, model and turns, so the difference between their times is
    // the cost of calling Bump.
    r.push_back({"ElementsCalled", Result::kInt, "ElementsCalled(" + N(kCallRounds) + ")",
                 [] { return ElementsModel(kCallRounds); }, nullptr, int64_t{kCallRounds} * 8});
    r.push_back({"ElementsInOneCall", Result::kInt, "ElementsInOneCall(" + N(kCallRounds) + ")",
                 [] { return ElementsModel(kCallRounds); }, nullptr, int64_t{kCallRounds} * 8});
    r.push_back({"MembersCalled", Result::kFloat, "MembersCalled(" + N(kCallRounds) + ")", nullptr, nullptr,
                 int64_t{kCallRounds} * 8});
    r.push_back({"MembersInOneCall", Result::kFloat, "MembersInOneCall(" + N(kCallRounds) + ")", nullptr, nullptr,
                 int64_t{kCallRounds} * 8});
    r.push_back({"CallModArg", Result::kInt, "CallModArg(" + N(kOuterN) + ")", [] { return CallArgModel(kOuterN); },
                 nullptr, kOuterN});
    r.push_back({"AppendString", Result::kText, "Build(" + N(kAppendN) + ")", nullptr,
                 [] { return BuildModel(kAppendN); }, kAppendN});
    // Joins the first n words as BuildFromWords does. n must not exceed kWords, as the index is
    // not checked.
    auto words = [](int32_t n) {
      const std::vector<std::string> all = Words();
      std::string out;
      for (int32_t i = 0; i < n; ++i) out += all[static_cast<size_t>(i)];
      return out;
    };
    r.push_back({"AppendElement", Result::kText, "BuildFromWords(" + N(kAppendN) + ")", nullptr,
                 [words] { return words(kAppendN); }, kAppendN});
    // Four times the appends of the run above: if the time grows by much more than four, appending
    // copies the string built so far.
    r.push_back({"AppendElement4N", Result::kText, "BuildFromWords(" + N(4 * kAppendN) + ")", nullptr,
                 [words] { return words(4 * kAppendN); }, 4 * kAppendN});
    r.push_back({"WalkMap", Result::kInt, "Walk1()", [] { return WalkModel(Data().walk1); }, nullptr, kWalkN});
    r.push_back({"WalkMap4N", Result::kInt, "Walk4()", [] { return WalkModel(Data().walk4); }, nullptr,
                 4 * kWalkN});
    // The answer is the size plus two elements, so a result of exactly kFillN also shows that
    // resize left those elements at zero. The script makes no loop here, hence a single turn.
    r.push_back({"Resize", Result::kInt, "Resize(" + N(kFillN) + ")", [] { return kFillN; }, nullptr, 1});
    // Each element equals its index, so for n = 1000 the answer is 1000 + 999 + 500 = 2499.
    r.push_back({"PushBack", Result::kInt, "PushBack(" + N(kFillN) + ")",
                 [] { return W(int64_t{kFillN} + (kFillN - 1) + kFillN / 2); }, nullptr, kFillN});
    return r;
  }();
  return runs;
}

// Puts the script together from the size globals, the fixed text and one motion for each entry of
// both tables. A new entry there gets its motion without further work, as long as the function it
// calls exists in kScript.
std::string ScriptText() {
  std::ostringstream s;
  // The sizes Init reads: $rv's, $walk1's and $walk4's.
  s << "int $rn = " << kRangeN << ";\nint $w1 = " << kWalkN << ";\nint $w4 = " << 4 * kWalkN << ";\n" << kScript;
  // Writes a line such as "motion RSieve() { operate $s = Sieve(1000000); }". The result type
  // picks the global that receives the answer, and RunScript must read the same one. The R keeps
  // the motion's name apart from the function's.
  auto motion = [&s](const char* name, Result result, const std::string& call) {
    const char* target = result == Result::kInt ? "$s" : result == Result::kFloat ? "$f" : "$text";
    s << "motion R" << name << "() { operate " << target << " = " << call << "; }\r\n";
  };
  for (const Program& p : Programs()) motion(p.name, p.result, p.call);
  for (const ScriptOnly& r : ScriptOnlyRuns()) motion(r.name, r.result, r.call);
  std::string text = s.str();
  // CR LF line ends, as script files have them.
  std::string out;
  for (char c : text) {
    // Adds a carriage return just where one is missing: the motion lines already end in CR LF and
    // would otherwise get a second one.
    if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += c;
  }
  return out;
}

// Callers rely on this not returning: they go on to use pointers they have just found to be null
// without a further test.
[[noreturn]] void Fail(const std::string& what, const std::string& detail) { BenchCheckFailed(what, detail); }

const ::Path kScriptPath("Script\\Main.txt");

// One host serves all script runs. It is made on first use, so the dump options never build it,
// and it is not deleted, which avoids running its destructor at exit.
HeadlessScriptHost& Host() {
  static HeadlessScriptHost* host = [] {
    // The programs run longer than a call may before the InfiniteLoop box:
    // answered "continue" once, it is not offered again in this run.
    HeadlessScriptHost* h = MakeBenchScriptHost("vm-programs", ScriptText(), kScriptPath, true);
    // The words come from C++ and are not drawn by the script, so that all sides count the same
    // strings. Globals are looked up without the $ of their script name.
    Variable* words = h->Global("words");
    if (words == nullptr || words->Value().Vector() == nullptr) Fail("the script", "no global vector $words");
    for (const std::string& w : Words()) words->Value().Vector()->PushBack(MakeStringValue(w));
    // Init has to finish before a program runs, because RangeSum and the two map walks read the
    // containers it fills. The box check stops the benchmark if Init raised a message.
    h->Start(CommandValue("Init"));
    h->Update(17);
    BenchNoBox("the script's Init");
    return h;
  }();
  return *host;
}

// What a run left: its int, float or text.
struct Answer {
  int64_t i = 0;
  double f = 0;
  std::string text;
  bool operator==(const Answer& o) const { return i == o.i && text == o.text && SameFloat(f, o.f); }
  static bool SameFloat(double a, double b) {
    // The first test settles equal values, including two zeros, for which the relative bound would
    // be 0, and two equal infinities, whose difference is NaN. A NaN fails both tests, so it never
    // counts as equal, not even to another NaN.
    return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
  }
  std::string Shown() const {
    // An empty text falls through to the numbers, so a text run that returned nothing is shown as
    // "0 / 0".
    if (!text.empty()) return "a text of " + std::to_string(text.size()) + " characters";
    char buffer[64];
    // 17 significant digits tell any two different doubles apart, so a mismatch in the last places
    // can be seen in the message.
    std::snprintf(buffer, sizeof buffer, "%lld / %.17g", static_cast<long long>(i), f);
    return buffer;
  }
};

// Starts the motion "R<name>", runs it in a single update and reads back the global it assigned.
// When timed, the resetting of the globals, the motion's start and the box check are part of the
// measurement.
Answer RunScript(const std::string& what, const char* name, Result result) {
  HeadlessScriptHost& host = Host();
  Variable* s = host.Global("s");
  Variable* f = host.Global("f");
  Variable* text = host.Global("text");
  if (s == nullptr || f == nullptr || text == nullptr) Fail(what, "no globals $s, $f and $text");
  // The globals get marker values first, so a motion that never ran or stopped early leaves -7,
  // -7.5 or "unset" and not the right answer of the previous run.
  s->Value().SetInt(-7);
  f->Value().SetNumber(-7.5);
  text->Value().SetString("unset");
  host.Start(CommandValue(std::string("R") + name));
  host.Update(17);
  BenchNoBox(what);
  Answer a;
  switch (result) {
    case Result::kInt: a.i = s->Value().IntValue(); break;
    case Result::kFloat: a.f = f->Value().NumberValue(); break;
    case Result::kText: a.text = text->Value().Text(); break;
  }
  return a;
}

// A Lua state with the program's chunk loaded (the globals n, m, words and
// rv set), its function on the stack top.
struct LuaProgram {
  // Created in the constructor, owned by this object and closed in its destructor; the object is
  // used in place and not copied, as two owners would close one state.
  lua_State* L = nullptr;
  // Stack index of the compiled chunk. The globals set before it are popped again by
  // lua_setglobal, so the chunk is alone on the stack and the index stays valid between runs.
  int fn = 0;
  LuaProgram(const std::string& what, const Program& p) {
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushinteger(L, p.luaN);
    lua_setglobal(L, "n");
    // Only the Bfs and Knapsack chunks read the global m, so the capacity can be the value for all
    // programs other than Bfs.
    lua_pushinteger(L, std::strcmp(p.name, "Bfs") == 0 ? kGridH : kKnapCap);
    lua_setglobal(L, "m");
    if (std::strcmp(p.name, "WordCount") == 0) {
      lua_newtable(L);
      // Counts from 1, as the chunk walks 1 to #words. lua_rawseti pops the string it stores,
      // which keeps the table at index -2 on each turn.
      int i = 1;
      for (const std::string& w : Words()) {
        lua_pushlstring(L, w.data(), w.size());
        lua_rawseti(L, -2, i++);
      }
      lua_setglobal(L, "words");
    }
    if (std::strcmp(p.name, "RangeSum") == 0) {
      lua_newtable(L);
      // Counts from 0, because the chunk sums the half-open range from 0 to n and reads rv[0].
      int i = 0;
      for (int32_t v : Data().rv) {
        lua_pushinteger(L, v);
        lua_rawseti(L, -2, i++);
      }
      lua_setglobal(L, "rv");
    }
    // This compiles the chunk without running it. On failure the message takes the chunk's place
    // on the stack top.
    if (luaL_loadstring(L, p.lua.c_str()) != LUA_OK) Fail(what, lua_tostring(L, -1));
    fn = lua_gettop(L);
  }
  ~LuaProgram() { lua_close(L); }
  Answer Run(Result result) {
    // lua_call consumes the function it calls, so a copy is pushed and the original stays at fn
    // for the next run. The chunk starts afresh each time: its tables are locals, and nothing but
    // the globals set above carries over.
    lua_pushvalue(L, fn);
    lua_call(L, 0, 1);
    Answer a;
    switch (result) {
      // Lua's integers have 64 bits and the script's 32, so the answer is wrapped before
      // comparing. Sieve at 1,000,000 gives 37,550,480,521 in Lua, which becomes -1,104,225,143.
      case Result::kInt: a.i = W(lua_tointeger(L, -1)); break;
      case Result::kFloat: a.f = lua_tonumber(L, -1); break;
      case Result::kText: {
        size_t length = 0;
        // The characters belong to the string on Lua's stack, so they are copied into the answer
        // before the pop below. The length is passed along, so the copy does not depend on a
        // terminator.
        const char* s = lua_tolstring(L, -1, &length);
        a.text.assign(s != nullptr ? s : "", length);
        break;
      }
    }
    // Returns the stack to its height before the call, so repeated runs do not pile up results.
    lua_pop(L, 1);
    return a;
  }
};

// Lua's answer of each program, once.
const Answer& LuaAnswer(const Program& p) {
  static std::map<std::string, Answer> answers;
  auto it = answers.find(p.name);
  if (it != answers.end()) return it->second;
  LuaProgram lua(std::string("Lua ") + p.name, p);
  Answer a = lua.Run(p.result);
  // Lua's answer against the model where there is one.
  if (p.model && a.i != p.model()) {
    Fail(std::string("Lua ") + p.name, "answered " + a.Shown() + ", the model " + std::to_string(p.model()));
  }
  if (p.textModel && a.text != p.textModel()) {
    Fail(std::string("Lua ") + p.name, "answered another text than the model");
  }
  return answers[p.name] = a;
}

void TimeScript(benchmark::State& state, const std::string& what, const char* name, Result result,
                const Answer& want, int64_t turns) {
  // This untimed run also makes the host when no earlier run has, which keeps loading the script
  // and running Init out of the measured time.
  const Answer first = RunScript(what, name, result);
  if (!(first == want)) Fail(what, "answered " + first.Shown() + ", expected " + want.Shown());
  BenchOk(what);
  bool same = true;
  // Read after the first run, so the difference covers the calls of the timed iterations alone.
  const int64_t callsBefore = ScalarCode::CallsRun();
  // RunScript stands to the left of && so that it runs even after a mismatch; with same in front,
  // one wrong answer would turn the remaining iterations into empty ones.
  for (auto _ : state) same = RunScript(what, name, result) == want && same;
  const int64_t calls = ScalarCode::CallsRun() - callsBefore;
  CheckAfterTiming(state, what, same, "a timed run answered otherwise");
  // Matches CallDivArg and CallModArg, whose loops call Inner kOuterN times a run. Dividing by
  // that makes the counter a figure for each call: 1 means that as many calls were counted as the
  // loop made.
  if (std::strncmp(name, "Call", 4) == 0 && state.iterations() > 0) {
    state.counters["flat_calls"] = static_cast<double>(calls) / (static_cast<double>(state.iterations()) * kOuterN);
  }
  SetTurnFloor(state, static_cast<double>(turns));
}

void BM_Script(benchmark::State& state, const Program& p) {
  TimeScript(state, p.name, p.name, p.result, LuaAnswer(p), p.turns);
}

void BM_Lua(benchmark::State& state, const Program& p) {
  const Answer& want = LuaAnswer(p);
  // The state is set up and the chunk compiled once outside the loop, so the iterations time the
  // program itself. The same state serves them all, so collecting garbage from earlier iterations
  // is part of the time.
  LuaProgram lua(std::string("Lua ") + p.name, p);
  bool same = true;
  for (auto _ : state) same = lua.Run(p.result) == want && same;
  CheckAfterTiming(state, std::string("Lua ") + p.name, same, "a timed run answered otherwise");
  SetTurnFloor(state, static_cast<double>(p.turns));
}

void BM_ScriptOnly(benchmark::State& state, const ScriptOnly& r) {
  // Starts with zeros and an empty text, which is what RunScript leaves in the fields a run does
  // not use.
  Answer want;
  if (r.model) want.i = r.model();
  if (r.textModel) want.text = r.textModel();
  // The float entries in this table are MembersCalled and MembersInOneCall, which do the same
  // arithmetic. Another float entry would need its own expected value here.
  if (r.result == Result::kFloat) {
    // Move(0.01) a round, in C++.
    double x[8], v[8] = {};
    for (int i = 0; i < 8; ++i) x[i] = i + 1.0;
    for (int32_t k = 0; k < kCallRounds; ++k) {
      for (int i = 0; i < 8; ++i) {
        // x moves first and v then uses the new x, as in the script's Move. Swapping the two lines
        // gives a different sequence, beyond the tolerance of the comparison.
        x[i] += v[i] * 0.01;
        v[i] -= x[i] * 0.01;
      }
    }
    for (int i = 0; i < 8; ++i) want.f += x[i] * (i + 1) + v[i];
  }
  TimeScript(state, r.name, r.name, r.result, want, r.turns);
}

void BM_LuaFill(benchmark::State& state) {
  // A Program made on the spot, because the fill has no script function of its own name; the
  // script runs to set beside it are Resize and PushBack. The name matches none of LuaProgram's
  // special cases, so just n and m are set.
  Program p{"Fill", Result::kInt, "", kLuaFill, kFillN, nullptr, nullptr, kFillN};
  LuaProgram lua("Lua fill", p);
  Answer want;
  want.i = W(int64_t{kFillN} + kFillN + kFillN / 2);
  // An untimed run that checks the chunk before timing starts.
  bool same = lua.Run(Result::kInt) == want;
  if (!same) Fail("Lua fill", "a wrong answer");
  for (auto _ : state) same = lua.Run(Result::kInt) == want && same;
  CheckAfterTiming(state, "Lua fill", same, "a timed run answered otherwise");
  SetTurnFloor(state, kFillN);
}

}  // namespace

int main(int argc, char** argv) {
  // The dump options are handled before the benchmark library sees the arguments, as it would
  // report them as unrecognized. They print and leave without making the host.
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--dump_script") == 0) {
      std::fputs(ScriptText().c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[a], "--dump_lua") == 0) {
      for (const Program& p : Programs()) std::printf("-- %s (n = %d)\n%s\n\n", p.name, p.luaN, p.lua.c_str());
      std::printf("-- Fill (n = %d)\n%s\n", kFillN, kLuaFill);
      return 0;
    }
  }
  for (const Program& p : Programs()) {
    // The lambdas run long after this loop, so they capture a pointer to the entry in the static
    // vector and not a reference to the loop's variable.
    const Program* program = &p;
    benchmark::RegisterBenchmark((std::string("BM_") + p.name).c_str(),
                                 [program](benchmark::State& state) { BM_Script(state, *program); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Lua") + p.name).c_str(),
                                 [program](benchmark::State& state) { BM_Lua(state, *program); })
        ->Unit(benchmark::kMillisecond);
  }
  for (const ScriptOnly& r : ScriptOnlyRuns()) {
    const ScriptOnly* run = &r;
    benchmark::RegisterBenchmark((std::string("BM_") + r.name).c_str(),
                                 [run](benchmark::State& state) { BM_ScriptOnly(state, *run); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_LuaFill", BM_LuaFill)->Unit(benchmark::kMillisecond);
  // Each benchmark timed for 0.2 s unless the command line says otherwise
  // (the slowest programs run one iteration of a second or more).
  static char kMinTime[] = "--benchmark_min_time=0.2";
  std::vector<char*> args(argv, argv + argc);
  // The default goes right after the program's name and so before the user's arguments; a
  // --benchmark_min_time given on the command line is parsed later and wins.
  args.insert(args.begin() + (argc > 0 ? 1 : 0), kMinTime);
  // Taken before the terminating null is appended, so the count covers the real arguments, as argc
  // does.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Removes the flags it recognizes from the array and lowers count to match; what remains beyond
  // the program's name is reported below and ends the run with status 1.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
