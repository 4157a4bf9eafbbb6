// Statements the flat code leaves to the trees, in functions' loops, run on
// the headless host entry by entry (FastLoops off) and with the flat loops
// around them: strings grown by += from any expression, containers walked
// by position while they change, container methods and members of struct
// elements read and stored, variables of one name made anew in loops and in
// calls of a function from inside itself. Expected values come from C++
// models of the scripts.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <iterator>
#include <set>
#include <map>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "script/values/ScalarCode.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

const char kForms[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "string $str = \"\";\r\n"
    "string $str2 = \"\";\r\n"
    "vector<string> $vs;\r\n"
    // Appends of a call's value, of a sum of strings and into a vector's
    // element; an append whose value is used (its own copy at that point).
    "function string Build(int $n) { string $t = \"<\"; for (int $k = 0; $k < $n; $k++) { $t += String($k); "
    "$t += \",\" + String($k * 2); } return $t; }\r\n"
    "motion Append() { operate { $str = Build(300); $vs.resize(3); } "
    "while ($i < 50) { operate { $vs[1] += String($i); $i += 1; } } "
    "operate { $str2 = ($vs[2] += \"ab\") + ($vs[2] += \"c\"); } }\r\n"
    // A map walked by position while entries come and go.
    "function int Walk(int $n) { map<int, int> $m; for (int $k = 0; $k < $n; $k++) { $m.insert($k * 3, $k); } "
    "int $t = 0; int $j = 0; while ($j < $m.size()) { $t += $m.value($j) * ($j + 1); "
    "if ($j == 5) { $m.erace(0); $m.insert(1, 1000); } $j += 1; } return $t; }\r\n"
    "motion MapWalk() { operate $s = Walk(200); }\r\n"
    // Calls whose arguments divide by constants, in a function's loop, of
    // a function that loops: by 5 and by -1 (cannot fail); by a variable
    // that holds 0 (the trees' report, after the same stores).
    "function int Upto(int $m) { int $t = 0; for (int $q = 0; $q < $m; $q++) { $t += $q; } return $t; }\r\n"
    "function int DivArgs(int $n, int $z) { int $t = 0; for (int $k = 0; $k < $n; $k++) { "
    "$t += Upto($k - $k / 5 * 5) + Upto($k * 7 / 3 - $k * 2); $s += 1; if ($k == 40) { $t += Upto($k / $z); } } "
    "return $t; }\r\n"
    "motion DivArgs() { operate $i = DivArgs(100, 1); }\r\n"
    "function int DivZero(int $n, int $z) { int $t = 0; for (int $k = 0; $k < $n; $k++) { $s += 1; "
    "$t += Upto($k / $z); } return $t; }\r\n"
    "motion DivZero() { operate $i = DivZero(10, 0); }\r\n"
    // Every method of each container kind in a function's loop.
    "function int Lists(int $n) { list<int> $l; int $t = 0; for (int $k = 0; $k < $n; $k++) { $l.push_back($k); "
    "if (mod($k, 3) == 0) { $l.push_front($k * 2); } if ($l.size() > 5) { $l.pop_front(); } "
    "if (mod($k, 7) == 0) { $l.pop_back(); } if ($l.size() > 0) { $t += $l.front() * 3 + $l.back() * 5 + "
    "$l.at($l.size() / 2) * 7 + $l.size(); } if (mod($k, 11) == 0) { $l.erace(1); } "
    "if (mod($k, 50) == 49) { $l.clear(); } } return $t; }\r\n"
    "function int Maps(int $n) { map<string, int> $m; map<int, int> $p; int $t = 0; "
    "for (int $k = 0; $k < $n; $k++) { $m.insert(String(mod($k, 13)), $k); $p.insert(mod($k * 7, 23), $k); "
    "if ($m.IsExist(String(mod($k * 5, 17)))) { $t += $m.at(String(mod($k * 5, 17))); } "
    "if (mod($k, 5) == 0) { $m.erace(String(mod($k, 4))); } if (mod($k, 5) == 0 && $k > 10) { $p.erace(mod($k, 9)); } "
    "$t += $m.size() * 11 + $p.key(mod($k, $p.size())) * 13 + $p.value(mod($k * 3, $p.size())); "
    "if (mod($k, 70) == 69) { $m.clear(); } } return $t; }\r\n"
    "function int Sets(int $n) { set<int> $s; vector<int> $v; int $t = 0; for (int $k = 0; $k < $n; $k++) { "
    "$s.insert(mod($k * 5, 17)); $v.push_back($k); if ($s.IsExist(mod($k, 19))) { $t += 1000; } "
    "$t += $s.at(mod($k, $s.size())) * 3 + $s.size() + $v.size(); if (mod($k, 4) == 0) { $s.erace(mod($k, 3)); } "
    "if (mod($k, 30) == 29) { $v.resize(7); } if (mod($k, 45) == 44) { $v.clear(); $s.clear(); } } return $t; }\r\n"
    "motion Methods() { operate { $i = Lists(300); $s = Maps(300) + Sets(300) * 3; } }\r\n"
    // Members of vector elements and of locals made anew: each turn's
    // instance, also when the element is replaced, the vector grown or
    // emptied, and in calls of a function from inside itself.
    "struct Pt {\r\n int $x = 0;\r\n int $y = 5;\r\n}\r\n"
    "function int Members(int $n) { vector<Pt> $ps; $ps.resize(4); Pt $fresh; int $t = 0; "
    "for (int $k = 0; $k < $n; $k++) { $ps[3].x += $k; $t += $ps[3].x + $ps[mod($k, 4)].y; "
    "if (mod($k, 7) == 6) { $fresh.x = $k; $ps[3] = $fresh; } if (mod($k, 10) == 9) { $ps.resize(8); $ps[mod($k, 8)].y = $k; } "
    "if (mod($k, 25) == 24) { $ps.clear(); $ps.resize(4); } Pt $q; $q.x = $k * 2; $q.y += $q.x; $t += $q.y; } return $t; }\r\n"
    "function int Nest(Pt $p, int $d) { if ($d == 0) { return $p.x * 3 + $p.y; } Pt $c; $c.x = $p.x + $d; "
    "$c.y = $p.y * 2; int $r = Nest($c, $d - 1); $p.x += 1; return $r + $p.x; }\r\n"
    "motion MembersRun() { operate { Pt $start; $start.x = 7; $i = Members(200); $s = Nest($start, 6); } }\r\n"
    // Members of every scalar kind of a vector's struct elements, read and
    // stored by a function called from a loop (its count from the vector),
    // and indices that pass either end of the vector part-way through.
    "struct Bd {\r\n float $x = 0.0;\r\n float $v = 1.0;\r\n int $hits = 0;\r\n bool $up;\r\n string $tag = \"b\";\r\n}\r\n"
    "vector<Bd> $bs;\r\n"
    "function void Step(float $dt) { int $n = $bs.size(); for (int $q = 0; $q < $n; $q++) { "
    "$bs[$q].v -= $bs[$q].x * $dt; $bs[$q].x += $bs[$q].v * $dt; $bs[$q].up = $bs[$q].v > 0.0; "
    "if ($bs[$q].up) { $bs[$q].hits += 1; } } }\r\n"
    "function int Bodies(int $n) { $bs.clear(); $bs.resize(3); for (int $q = 0; $q < 3; $q++) { "
    "$bs[$q].x = Float($q) + 1.0; } for (int $k = 0; $k < $n; $k++) { Step(0.01); } float $e = 0.0; "
    "for (int $q = 0; $q < 3; $q++) { $e += $bs[$q].x * Float($q + 1) + $bs[$q].v + Float($bs[$q].hits); } "
    "return Int($e * 1000.0); }\r\n"
    "motion BodiesRun() { operate $i = Bodies(500); }\r\n"
    "function int Past(int $from, int $step) { int $t = 0; for (int $k = 0; $k < 6; $k++) { $s += 1; "
    "$bs[$from + $k * $step].hits += $k; $t += $bs[$from + $k * $step].hits; } return $t; }\r\n"
    "motion PastEnd() { operate { $bs.clear(); $bs.resize(3); $i = Past(0, 1); } }\r\n"
    "motion PastFront() { operate { $bs.clear(); $bs.resize(3); $i = Past(1, -1); } }\r\n"
    // push_back of each plain scalar kind in a function's loop, read back
    // at once; and one past the element limit (the trees' report).
    "function int Pushes(int $n) { vector<int> $a; vector<float> $b; vector<bool> $c; int $t = 0; "
    "for (int $k = 0; $k < $n; $k++) { $a.push_back($k * 3); $b.push_back(Float($k) * 0.5); $c.push_back($k > 5); "
    "$t += $a[$k] + $a.size() + Int($b[$k]); if ($c[$k]) { $t += 1; } } return $t; }\r\n"
    "motion PushesRun() { operate $i = Pushes(300); }\r\n"
    "function int Grow(int $n) { vector<int> $g; $g.resize(1048575); int $t = 0; "
    "for (int $k = 0; $k < $n; $k++) { $s += 1; $g.push_back($k); $t += $g.size(); } return $t; }\r\n"
    "motion GrowPast() { operate { $s = 0; $i = Grow(3); } }\r\n"
    // A string the loop appends to and compares, given a new value by the
    // trees now and then (a call's string).
    "function string Name(int $k) { return \"n\" + String($k); }\r\n"
    "function int Texts(int $n) { string $x = \"\"; int $t = 0; for (int $k = 0; $k < $n; $k++) { $x += \"ab\"; "
    "if ($x == \"n5ab\") { $t += 10; } $t += 1; if (mod($k, 4) == 1) { $x = Name($k); } } $str = $x; return $t; }\r\n"
    "motion TextsRun() { operate $i = Texts(40); }\r\n"
    // Containers held in struct members: a global's, changed by a called
    // function and given another instance's values between two runs, a
    // struct function's own on another instance, locals made anew in the
    // loop and in calls of a function from inside itself, and indices
    // and keys at and past either end.
    "struct Hd {\r\n vector<int> $v;\r\n list<int> $l;\r\n map<int, int> $m;\r\n map<string, int> $n;\r\n"
    " vector<string> $w;\r\n"
    " function int Own(int $k) { int $t = 0; for (int $q = 0; $q < 3; $q++) { $v.push_back($k + $q); "
    "$l.push_back($q); $m.insert($q, $k); $t += $v.size() + $l.front() + $m.at($q); } "
    "if ($l.size() > 4) { $l.pop_front(); } return $t; }\r\n}\r\n"
    "Hd $hd;\r\nHd $other;\r\n"
    "function void Touch(int $k) { $hd.l.push_front($k); $hd.v.push_back($k * 2); $hd.m.erace(mod($k, 5)); }\r\n"
    "function int HeldBy(int $n) { Hd $fresh; $fresh.v.push_back(100); $fresh.l.push_back(7); int $t = 0; "
    "for (int $k = 0; $k < $n; $k++) { $hd.v.push_back($k); $hd.v[mod($k * 3, $hd.v.size())] += $k; "
    "$t += $hd.v[$hd.v.size() - 1] + $hd.v.size(); $hd.w.push_back(\"w\"); $hd.w[0] += \"x\"; "
    "$hd.l.push_back($k * 2); if ($hd.l.size() > 6) { $hd.l.pop_front(); } "
    "$t += $hd.l.front() * 3 + $hd.l.back() + $hd.l.at(mod($k, $hd.l.size())); "
    "$hd.m.insert(mod($k, 7), $k); if ($hd.m.IsExist(mod($k * 5, 9))) { $t += $hd.m.at(mod($k * 5, 9)); } "
    "$t += $hd.m.size() * 11; $hd.n.insert(String(mod($k, 4)), $k); $t += $hd.n.at(String(mod($k, 4))); "
    "$t += $other.Own($k); if (mod($k, 5) == 4) { Touch($k); } if (mod($k, 9) == 8) { $hd = $fresh; } "
    "if (mod($k, 13) == 12) { $hd.l.clear(); $hd.m.clear(); } Hd $q; $q.v.push_back($k); $q.v[0] += 1; "
    "$t += $q.v[0] + $q.v.size(); } $i = $hd.w.size(); return $t; }\r\n"
    "function int RecHd(int $d) { Hd $c; int $t = 0; for (int $q = 0; $q <= $d; $q++) { $c.v.push_back($q * $d); "
    "$c.l.push_front($q); $t += $c.v[$q] + $c.l.front() + $c.v.size(); } if ($d > 0) { $t += RecHd($d - 1) * 2; } "
    "for (int $q = 0; $q < 2; $q++) { $c.v[mod($q, $c.v.size())] += 1; $t += $c.v[mod($q, $c.v.size())] + "
    "$c.l.back() * 5; } return $t; }\r\n"
    "motion HeldRun() { operate { $s = HeldBy(120); $str = String(RecHd(5)); } }\r\n"
    "function int HdPast(int $from, int $step) { $hd.v.clear(); $hd.v.push_back(1); $hd.v.push_back(2); "
    "$hd.v.push_back(3); int $t = 0; for (int $k = 0; $k < 6; $k++) { $s += 1; $hd.v[$from + $k * $step] += $k; "
    "$t += $hd.v[$from + $k * $step]; } return $t; }\r\n"
    "motion HdPastEnd() { operate { $s = 0; $i = HdPast(0, 1); } }\r\n"
    "motion HdPastFront() { operate { $s = 0; $i = HdPast(1, -1); } }\r\n"
    "function int HdEnds(int $from) { $hd.l.clear(); $hd.l.push_back(5); $hd.l.push_back(6); int $t = 0; "
    "for (int $k = 0; $k < 5; $k++) { $s += 1; $t += $hd.l.at($from + $k) * ($k + 1); } return $t; }\r\n"
    "motion HdListEnds() { operate { $s = 0; $i = HdEnds(-2) * 1000 + HdEnds(0); } }\r\n"
    "function int HdKeys(int $n) { $hd.m.clear(); $hd.m.insert(0, 4); $hd.m.insert(2, 8); int $t = 0; "
    "for (int $k = 0; $k < $n; $k++) { $s += 1; $t += $hd.m.at($k * 2); } return $t; }\r\n"
    "motion HdMissingKey() { operate { $s = 0; $i = HdKeys(4); } }\r\n"
    // Containers held in members of a vector's struct elements, reached at
    // another element each turn (in one statement at two), the elements
    // given another instance's values, the vector grown, emptied and made
    // again between the turns; indices past either end of the vector.
    "struct Hx {\r\n vector<int> $v;\r\n list<int> $l;\r\n map<int, int> $m;\r\n}\r\nvector<Hx> $hx;\r\n"
    "function int ElemHeld(int $n) { $hx.clear(); $hx.resize(3); Hx $fresh; $fresh.v.push_back(9); "
    "$fresh.l.push_back(4); $fresh.m.insert(1, 2); int $t = 0; for (int $k = 0; $k < $n; $k++) { "
    "int $e = mod($k * 2, 3); $hx[$e].v.push_back($k); $hx[$e].v[mod($k, $hx[$e].v.size())] += $k; "
    "$t += $hx[$e].v[$hx[$e].v.size() - 1] + $hx[mod($k, 3)].v.size(); $hx[$e].l.push_back($k * 2); "
    "if ($hx[$e].l.size() > 5) { $hx[$e].l.pop_front(); } $t += $hx[$e].l.front() * 3 + $hx[mod($k + 1, 3)].l.size(); "
    "$hx[$e].m.insert(mod($k, 7), $k); if ($hx[$e].m.IsExist(mod($k * 5, 9))) { $t += $hx[$e].m.at(mod($k * 5, 9)); } "
    "if (mod($k, 8) == 7) { $hx[mod($k, 3)] = $fresh; } if (mod($k, 11) == 10) { $hx.resize(5); } "
    "if (mod($k, 17) == 16) { $hx.clear(); $hx.resize(3); } } return $t; }\r\n"
    "motion ElemHeldRun() { operate { $s = ElemHeld(120); $i = ElemHeld(50); } }\r\n"
    "function int HxPast(int $from, int $step) { $hx.clear(); $hx.resize(3); int $t = 0; "
    "for (int $k = 0; $k < 6; $k++) { $s += 1; $hx[$from + $k * $step].v.push_back($k); "
    "$hx[$from + $k * $step].l.push_front($k); $t += $hx[$from + $k * $step].v.size() * 10 + "
    "$hx[$from + $k * $step].l.front(); } return $t; }\r\n"
    "motion HxPastEnd() { operate { $s = 0; $i = HxPast(0, 1); } }\r\n"
    "motion HxPastFront() { operate { $s = 0; $i = HxPast(2, -1); } }\r\n";

struct Outcome {
  std::map<std::string, std::string> globals;
  std::vector<std::string> boxes;
  bool threw = false;
  // Calls the flat code ran itself.
  int64_t flatCalls = 0;
};

class TreeForms : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    ASSERT_TRUE(CompileText(kForms).empty());
  }
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    CompilerFixture::TearDown();
  }

  Outcome Run(const std::string& motion, bool fast) {
    Outcome out;
    const MotionRun run = RunMotion(motion, fast, [&](HeadlessScriptHost& host) {
      for (const auto& [name, v] : host.Globals().Items()) out.globals[name] = v.Value().ToStringValue().Text();
    });
    out.boxes = run.boxes;
    out.threw = run.threw;
    out.flatCalls = run.flatCalls;
    return out;
  }

  // Both ways, the same outcome, without a box.
  Outcome Same(const std::string& motion) {
    const Outcome slow = Run(motion, false);
    const Outcome flat = Run(motion, true);
    EXPECT_EQ(flat.globals, slow.globals) << motion;
    EXPECT_EQ(flat.boxes, slow.boxes) << motion;
    EXPECT_FALSE(slow.threw) << motion;
    EXPECT_FALSE(flat.threw) << motion;
    EXPECT_TRUE(slow.boxes.empty()) << motion << ": " << slow.boxes.front();
    return flat;
  }

  // Both ways, the same fault after the same stores: the trees' outcome.
  Outcome SameFault(const std::string& motion) {
    const Outcome slow = Run(motion, false);
    const Outcome flat = Run(motion, true);
    EXPECT_EQ(flat.globals, slow.globals) << motion;
    EXPECT_EQ(flat.boxes, slow.boxes) << motion;
    EXPECT_EQ(flat.threw, slow.threw) << motion;
    EXPECT_TRUE(slow.threw) << motion;
    return slow;
  }
};

TEST_F(TreeForms, StringsGrownByAppendsHoldEveryPiece) {
  std::string built = "<";
  for (int k = 0; k < 300; ++k) built += std::to_string(k) + "," + std::to_string(k * 2);
  std::string element;
  for (int i = 0; i < 50; ++i) element += std::to_string(i);
  const Outcome o = Same("Append");
  EXPECT_EQ(o.globals.at("str"), built);
  // The first append's value is the element as it was then.
  EXPECT_EQ(o.globals.at("str2"), "ababc");
  EXPECT_EQ(o.globals.at("vs").find(element), o.globals.at("vs").find("\"" + element + "\"") + 1)
      << o.globals.at("vs");
}

TEST_F(TreeForms, AMapWalkedByPositionSeesItsChanges) {
  // The model: keys 0, 3, ..., 597 with values 0..199; after position 5
  // key 0 leaves and key 1 comes in with 1000 (at position 0 again: the
  // positions after it are unchanged).
  std::map<int, int> m;
  for (int k = 0; k < 200; ++k) m[k * 3] = k;
  int64_t t = 0;
  for (int j = 0; j < static_cast<int>(m.size()); ++j) {
    t += static_cast<int64_t>(std::next(m.begin(), j)->second) * (j + 1);
    if (j == 5) {
      m.erase(0);
      m[1] = 1000;
    }
  }
  const Outcome o = Same("MapWalk");
  EXPECT_EQ(o.globals.at("s"), std::to_string(static_cast<int32_t>(t)));
}

int32_t ListsModel(int n) {
  std::deque<int32_t> l;
  int32_t t = 0;
  for (int k = 0; k < n; ++k) {
    l.push_back(k);
    if (k % 3 == 0) l.push_front(k * 2);
    if (l.size() > 5) l.pop_front();
    if (k % 7 == 0) l.pop_back();
    const int32_t size = static_cast<int32_t>(l.size());
    if (size > 0) t += l.front() * 3 + l.back() * 5 + l[static_cast<size_t>(size / 2)] * 7 + size;
    if (k % 11 == 0 && l.size() > 1) l.erase(l.begin() + 1);
    if (k % 50 == 49) l.clear();
  }
  return t;
}

int32_t MapsModel(int n) {
  std::map<std::string, int32_t> m;
  std::map<int32_t, int32_t> p;
  int32_t t = 0;
  for (int k = 0; k < n; ++k) {
    m[std::to_string(k % 13)] = k;
    p[k * 7 % 23] = k;
    auto found = m.find(std::to_string(k * 5 % 17));
    if (found != m.end()) t += found->second;
    if (k % 5 == 0) m.erase(std::to_string(k % 4));
    if (k % 5 == 0 && k > 10) p.erase(k % 9);
    const int32_t ps = static_cast<int32_t>(p.size());
    t += static_cast<int32_t>(m.size()) * 11 + std::next(p.begin(), k % ps)->first * 13 +
         std::next(p.begin(), k * 3 % ps)->second;
    if (k % 70 == 69) m.clear();
  }
  return t;
}

int32_t SetsModel(int n) {
  std::set<int32_t> s;
  std::vector<int32_t> v;
  int32_t t = 0;
  for (int k = 0; k < n; ++k) {
    s.insert(k * 5 % 17);
    v.push_back(k);
    if (s.count(k % 19) != 0) t += 1000;
    const int32_t size = static_cast<int32_t>(s.size());
    t += *std::next(s.begin(), k % size) * 3 + size + static_cast<int32_t>(v.size());
    if (k % 4 == 0 && k % 3 < size) s.erase(std::next(s.begin(), k % 3));
    if (k % 30 == 29) v.resize(7);
    if (k % 45 == 44) {
      v.clear();
      s.clear();
    }
  }
  return t;
}

TEST_F(TreeForms, EveryContainerMethodInAFunctionsLoopGivesTheModelsValues) {
  const Outcome o = Same("Methods");
  EXPECT_EQ(o.globals.at("i"), std::to_string(ListsModel(300)));
  EXPECT_EQ(o.globals.at("s"), std::to_string(MapsModel(300) + SetsModel(300) * 3));
}

struct PtModel {
  int32_t x = 0, y = 5;
};

int32_t MembersModel(int n) {
  std::vector<PtModel> ps(4);
  PtModel fresh;
  int32_t t = 0;
  for (int k = 0; k < n; ++k) {
    ps[3].x += k;
    t += ps[3].x + ps[static_cast<size_t>(k % 4)].y;
    if (k % 7 == 6) {
      fresh.x = k;
      ps[3] = fresh;
    }
    if (k % 10 == 9) {
      ps.resize(8);
      ps[static_cast<size_t>(k % 8)].y = k;
    }
    if (k % 25 == 24) {
      ps.clear();
      ps.resize(4);
    }
    PtModel q;
    q.x = k * 2;
    q.y += q.x;
    t += q.y;
  }
  return t;
}

int32_t NestModel(PtModel p, int d) {
  if (d == 0) return p.x * 3 + p.y;
  PtModel c;
  c.x = p.x + d;
  c.y = p.y * 2;
  const int32_t r = NestModel(c, d - 1);
  p.x += 1;
  return r + p.x;
}

TEST_F(TreeForms, MembersOfElementsAndOfLocalsMadeAnewAreEachTurnsOwn) {
  PtModel start;
  start.x = 7;
  const Outcome o = Same("MembersRun");
  EXPECT_EQ(o.globals.at("i"), std::to_string(MembersModel(200)));
  EXPECT_EQ(o.globals.at("s"), std::to_string(NestModel(start, 6)));
}

int32_t BodiesModel(int n) {
  struct Bd {
    double x = 0.0, v = 1.0;
    int32_t hits = 0;
    bool up = false;
  };
  std::vector<Bd> bs(3);
  for (int q = 0; q < 3; ++q) bs[static_cast<size_t>(q)].x = q + 1.0;
  for (int k = 0; k < n; ++k) {
    for (Bd& b : bs) {
      b.v -= b.x * 0.01;
      b.x += b.v * 0.01;
      b.up = b.v > 0.0;
      if (b.up) b.hits += 1;
    }
  }
  double e = 0.0;
  for (int q = 0; q < 3; ++q) {
    const Bd& b = bs[static_cast<size_t>(q)];
    e += b.x * (q + 1) + b.v + b.hits;
  }
  return static_cast<int32_t>(e * 1000.0);
}

TEST_F(TreeForms, MembersOfStructElementsInACalledFunctionsLoopGiveTheModelsValues) {
  const Outcome o = Same("BodiesRun");
  EXPECT_EQ(o.globals.at("i"), std::to_string(BodiesModel(500)));
  // The calls from the loop by the flat code, but for the first turn's.
  EXPECT_GE(o.flatCalls, 490);
}

TEST_F(TreeForms, AnElementsMemberPastEitherEndIsTheTreesFaultAfterTheSameStores) {
  for (const char* motion : {"PastEnd", "PastFront"}) {
    // Past the end at the fourth turn (index 3), before the front at the
    // third (index -1), after the turns before (their stores compared by
    // SameFault).
    const Outcome slow = SameFault(motion);
    EXPECT_EQ(slow.globals.at("s"), std::string(motion) == "PastEnd" ? "4" : "3") << motion;
  }
}

TEST_F(TreeForms, PushBacksOfEachScalarKindGiveTheModelsValuesAndStopAtTheLimit) {
  int32_t t = 0;
  for (int32_t k = 0; k < 300; ++k) t += 3 * k + (k + 1) + static_cast<int32_t>(k * 0.5) + (k > 5 ? 1 : 0);
  const Outcome o = Same("PushesRun");
  EXPECT_EQ(o.globals.at("i"), std::to_string(t));
  // The push that would pass 1,048,576 elements (the second) is refused
  // with the same report either way, after the same stores.
  const Outcome slow = SameFault("GrowPast");
  EXPECT_EQ(slow.globals.at("s"), "2");
}

TEST_F(TreeForms, AStringGivenAnotherValueByTheTreesIsComparedAndAppendedToAfterwards) {
  std::string x;
  int32_t t = 0;
  for (int k = 0; k < 40; ++k) {
    x += "ab";
    if (x == "n5ab") t += 10;
    t += 1;
    if (k % 4 == 1) x = "n" + std::to_string(k);
  }
  const Outcome o = Same("TextsRun");
  EXPECT_EQ(o.globals.at("i"), std::to_string(t));
  EXPECT_EQ(o.globals.at("str"), x);
}

struct HdModel {
  std::vector<int32_t> v;
  std::deque<int32_t> l;
  std::map<int32_t, int32_t> m;
  std::map<std::string, int32_t> n;
  std::vector<std::string> w;
  int32_t Own(int32_t k) {
    int32_t t = 0;
    for (int32_t q = 0; q < 3; ++q) {
      v.push_back(k + q);
      l.push_back(q);
      m[q] = k;
      t += static_cast<int32_t>(v.size()) + l.front() + m.at(q);
    }
    if (l.size() > 4) l.pop_front();
    return t;
  }
};

int32_t HeldByModel(int32_t n, int32_t& words) {
  HdModel hd, other, fresh;
  fresh.v.push_back(100);
  fresh.l.push_back(7);
  int32_t t = 0;
  for (int32_t k = 0; k < n; ++k) {
    hd.v.push_back(k);
    hd.v[static_cast<size_t>(k * 3 % static_cast<int32_t>(hd.v.size()))] += k;
    t += hd.v.back() + static_cast<int32_t>(hd.v.size());
    hd.w.push_back("w");
    hd.w[0] += "x";
    hd.l.push_back(k * 2);
    if (hd.l.size() > 6) hd.l.pop_front();
    t += hd.l.front() * 3 + hd.l.back() + hd.l[static_cast<size_t>(k % static_cast<int32_t>(hd.l.size()))];
    hd.m[k % 7] = k;
    if (hd.m.count(k * 5 % 9) != 0) t += hd.m.at(k * 5 % 9);
    t += static_cast<int32_t>(hd.m.size()) * 11;
    hd.n[std::to_string(k % 4)] = k;
    t += hd.n.at(std::to_string(k % 4));
    t += other.Own(k);
    if (k % 5 == 4) {
      hd.l.push_front(k);
      hd.v.push_back(k * 2);
      hd.m.erase(k % 5);
    }
    if (k % 9 == 8) hd = fresh;
    if (k % 13 == 12) {
      hd.l.clear();
      hd.m.clear();
    }
    t += (k + 1) + 1;
  }
  words = static_cast<int32_t>(hd.w.size());
  return t;
}

int32_t RecHdModel(int32_t d) {
  HdModel c;
  int32_t t = 0;
  for (int32_t q = 0; q <= d; ++q) {
    c.v.push_back(q * d);
    c.l.push_front(q);
    t += c.v[static_cast<size_t>(q)] + c.l.front() + static_cast<int32_t>(c.v.size());
  }
  if (d > 0) t += RecHdModel(d - 1) * 2;
  for (int32_t q = 0; q < 2; ++q) {
    const size_t at = static_cast<size_t>(q) % c.v.size();
    c.v[at] += 1;
    t += c.v[at] + c.l.back() * 5;
  }
  return t;
}

TEST_F(TreeForms, ContainersInStructMembersGiveTheModelsValuesWhateverChangesThem) {
  int32_t words = 0;
  const int32_t held = HeldByModel(120, words);
  const Outcome o = Same("HeldRun");
  EXPECT_EQ(o.globals.at("s"), std::to_string(held));
  EXPECT_EQ(o.globals.at("i"), std::to_string(words));
  EXPECT_EQ(o.globals.at("str"), std::to_string(RecHdModel(5)));
}

TEST_F(TreeForms, AMembersContainerPastEitherEndIsTheTreesAfterTheSameStores) {
  // A vector's element past the end (index 3 at the fourth turn), before
  // the front (index -1 at the third): the trees' fault.
  for (const char* motion : {"HdPastEnd", "HdPastFront"}) {
    const Outcome slow = SameFault(motion);
    EXPECT_EQ(slow.globals.at("s"), std::string(motion) == "HdPastEnd" ? "4" : "3") << motion;
  }
  // A list's position out of range gives the element type's default (0):
  // from -2: 0, 0, 5, 6, 0; from 0: 5, 6, 0, 0, 0.
  const Outcome ends = Same("HdListEnds");
  EXPECT_EQ(ends.globals.at("i"), std::to_string((5 * 3 + 6 * 4) * 1000 + 5 * 1 + 6 * 2));
  EXPECT_EQ(ends.globals.at("s"), "10");
  // A key the map lacks (4, at the third turn): the
  // trees' report after the turns before.
  const Outcome slow = SameFault("HdMissingKey");
  EXPECT_EQ(slow.globals.at("s"), "3");
}

struct HxModel {
  std::vector<int32_t> v;
  std::deque<int32_t> l;
  std::map<int32_t, int32_t> m;
};

int32_t ElemHeldModel(int32_t n) {
  std::vector<HxModel> hx(3);
  HxModel fresh;
  fresh.v.push_back(9);
  fresh.l.push_back(4);
  fresh.m[1] = 2;
  int32_t t = 0;
  for (int32_t k = 0; k < n; ++k) {
    HxModel& h = hx[static_cast<size_t>(k * 2 % 3)];
    h.v.push_back(k);
    h.v[static_cast<size_t>(k) % h.v.size()] += k;
    t += h.v.back() + static_cast<int32_t>(hx[static_cast<size_t>(k % 3)].v.size());
    h.l.push_back(k * 2);
    if (h.l.size() > 5) h.l.pop_front();
    t += h.l.front() * 3 + static_cast<int32_t>(hx[static_cast<size_t>((k + 1) % 3)].l.size());
    h.m[k % 7] = k;
    if (h.m.count(k * 5 % 9) != 0) t += h.m.at(k * 5 % 9);
    if (k % 8 == 7) hx[static_cast<size_t>(k % 3)] = fresh;
    if (k % 11 == 10) hx.resize(5);
    if (k % 17 == 16) {
      hx.clear();
      hx.resize(3);
    }
  }
  return t;
}

TEST_F(TreeForms, ContainersInMembersOfVectorElementsGiveTheModelsValuesWhateverChangesThem) {
  const Outcome o = Same("ElemHeldRun");
  EXPECT_EQ(o.globals.at("s"), std::to_string(ElemHeldModel(120)));
  EXPECT_EQ(o.globals.at("i"), std::to_string(ElemHeldModel(50)));
}

TEST_F(TreeForms, AVectorElementsMemberContainerPastEitherEndIsTheTreesAfterTheSameStores) {
  // The vector's element 3 at the fourth turn (from 0 up), -1 at the
  // fourth (from 2 down): the trees' fault, after three turns' changes.
  for (const char* motion : {"HxPastEnd", "HxPastFront"}) {
    const Outcome slow = SameFault(motion);
    EXPECT_EQ(slow.globals.at("s"), "4") << motion;
  }
}

int32_t UptoModel(int32_t m) { return m > 0 ? m * (m - 1) / 2 : 0; }

TEST_F(TreeForms, CallsWhoseArgumentsDivideByConstantsStayFlat) {
  int32_t t = 0;
  for (int32_t k = 0; k < 100; ++k) {
    t += UptoModel(k % 5) + UptoModel(k * 7 / 3 - k * 2);
    if (k == 40) t += UptoModel(k);
  }
  const Outcome o = Same("DivArgs");
  EXPECT_EQ(o.globals.at("i"), std::to_string(t));
  EXPECT_EQ(o.globals.at("s"), "100");
  // The turns' two calls by the flat code (not each through the trees),
  // but for the first turn's, made before the code is.
  EXPECT_GE(o.flatCalls, 190);
}

TEST_F(TreeForms, ACallDividingByZeroIsTheTreesFaultAfterTheSameStores) {
  // The first turn's store, then the division's fault.
  const Outcome slow = SameFault("DivZero");
  EXPECT_EQ(slow.globals.at("s"), "1");
}

}  // namespace
