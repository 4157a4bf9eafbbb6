// Every statement form a script reaches a container or a struct's member
// with, each timed beside the same loop with the statement over plain
// variables, on the headless host fetching through its script cache.
//
// The forms are generated, not picked: every method of every container
// type (the method registries of script/values/Containers.cpp, read when
// the program starts: a method without a form here stops the program, so a
// new method cannot go untimed), a vector's element read, stored and
// updated through [], over every container type with int and string keys
// and int and float values (vector<int>, list<int>, set<int>, set<string>,
// map<int, int>, map<string, int>, vector<float>, list<float>,
// map<string, float>), each reached every way a script reaches one:
//   Global    a global container ($gvi)
//   Local     a local of the function ($c, declared and filled there)
//   Member    a global struct's member ($h.cvi)
//   Element   a member of a vector of structs' element ($hs[3].cvi)
//   Own       a struct function's own member ($cvi in Holder's function)
// and a struct's int member read, stored and updated, reached as a global
// struct's ($h.x), a local struct's ($q.x), a vector of structs' element's
// at a constant and at a moving index ($hs[3].x, $hs[$j].x) and a struct
// function's own ($x). (--dump_script prints the script.)
//
// Every form is a function's loop:
//   int $t = 0; <set up: the container cleared and filled with 8 entries>
//   int $j = 0;
//   for (int $k = 0; $k < $n; $k++) { <statements> $j += 1; if ($j == 8) { $j = 0; } }
//   return $t;
// its statements using $j (0 to 7 over and over) for a position or a key
// and $k for a new value. Its reference is the same loop, in a function of
// the same kind (a free function, or a struct's for Own), with as many
// statements $t += $k; (Plain1 to Plain3). Each iteration runs the form's
// loop and then its reference, one after the other: the benchmark's time is
// the form's (manual time), its counter "ratio" the median of the
// iterations' form time over reference time, so both sides of a ratio run
// on the same processor at the same moment; "ns_per_turn" is the form's
// time a turn.
//
// Each form's statements fold what the container answered into $t, so
// that the sum depends on every turn's work; the sum is checked against a
// model of the form written here in C++ (std containers, 32-bit wrapping
// ints) after the first run and after the timed runs ("check: ... ok", or
// "check: ... FAILED" and exit status 1).
//
// Goals (bench/vm/goals.txt; --print_goals prints them): every form's
// ratio at most 3, and the worst of them (scripts/bench_goals.py names it).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Path.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/values/Containers.h"
#include "script/vm/HeadlessScriptHost.h"
#include "support/Checks.h"
#include "support/ScriptFolder.h"
#include "support/ScriptHost.h"
#include "support/ShortMode.h"

namespace {

const int32_t kTurns = BenchSize<int32_t>(20000, 40);

int32_t W(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// ---- The containers ---------------------------------------------------------------

enum class Kind { kVector, kList, kSet, kMap };

struct ContainerType {
  const char* type;  // as declared
  const char* tag;   // in names: $g<tag>, Holder's $c<tag>, BM_...<Tag>
  Kind kind;
  bool stringKeys;
  bool floats;  // float elements or values (the ints' values as floats)
};

const ContainerType kContainers[] = {
    {"vector<int>", "vi", Kind::kVector, false, false},     {"list<int>", "li", Kind::kList, false, false},
    {"set<int>", "si", Kind::kSet, false, false},           {"set<string>", "ss", Kind::kSet, true, false},
    {"map<int, int>", "mi", Kind::kMap, false, false},      {"map<string, int>", "ms", Kind::kMap, true, false},
    {"vector<float>", "vf", Kind::kVector, false, true},    {"list<float>", "lf", Kind::kList, false, true},
    {"map<string, float>", "mf", Kind::kMap, true, true},
};

FunctionMap& RegistryOf(Kind kind) {
  switch (kind) {
    case Kind::kVector: return VectorMethodRegistry();
    case Kind::kList: return ListMethodRegistry();
    case Kind::kSet: return SetMethodRegistry();
    case Kind::kMap: break;
  }
  return MapMethodRegistry();
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kVector: return "vector";
    case Kind::kList: return "list";
    case Kind::kSet: return "set";
    case Kind::kMap: break;
  }
  return "map";
}

// The model of a container: a sequence (vector, list) of ints, or a set
// or map over key numbers (a string container's key number i is the
// string "k" + (100000 + i), which orders as the numbers do).
struct Model {
  std::deque<int32_t> seq;
  std::set<int32_t> set;
  std::map<int32_t, int32_t> map;
  int32_t x[8] = {};  // a struct's int member (one per element of $hs)
  bool moving = false;  // x[j] for the turn's $j, else x[0]
};

// What every form's container holds when its loop starts: the values
// 10 i + 3 (vector, list), the keys 0 to 7 (set), the keys 0 to 7 with the
// values 10 i + 3 (map).
int32_t Start(int32_t i) { return 10 * i + 3; }
Model StartModel() {
  Model m;
  for (int32_t i = 0; i < 8; ++i) {
    m.seq.push_back(Start(i));
    m.set.insert(i);
    m.map[i] = Start(i);
    m.x[i] = 7;
  }
  return m;
}

// The element at position i of a set or map.
template <typename C>
auto Nth(const C& c, int32_t i) {
  return std::next(c.begin(), i);
}

// One turn of a form's model: k the turn, j its position (k mod 8), t the
// sum; strings: the container's keys are strings.
using Step = void (*)(Model& m, int32_t k, int32_t j, int32_t& t, bool strings);

// A statement form of a container method (or of [] on a vector). In the
// statements, @ is the container, {K} the key of $j (int containers $j,
// string containers $keys[$j]), {E} the key of 2 $j (half of them held) and
// {N} a new key for the turn ($k + 8, or $keys[$k + 8]); ~w(x)~ is the value
// x stored and ~r(x)~ the value x read (x itself in an int container,
// Float(x) and Int(x) in a float one: the values are whole numbers, which
// floats hold exactly, so the model of the ints serves both).
struct MethodForm {
  Kind kind;
  const char* method;  // the registry's name; "[]" for a vector's element
  const char* label;   // in the benchmark's name
  const char* statements;
  const char* stringStatements;  // where string keys read otherwise
  int count;                     // statements, for the reference
  Step step;
};

void Add(int32_t& t, int64_t v) { t = W(int64_t{t} + v); }
// A string's answer compared with the key it should be: $k added when it
// is, 1 taken when not.
void Match(int32_t& t, bool same, int32_t k) { Add(t, same ? k : -1); }

// clang-format off
const MethodForm kMethodForms[] = {
  // vector<int>
  {Kind::kVector, "size", "size", "$t += @.size();", nullptr, 1,
   [](Model& m, int32_t, int32_t, int32_t& t, bool) { Add(t, static_cast<int32_t>(m.seq.size())); }},
  {Kind::kVector, "resize", "resize", "@.resize(8 + $j); $t += @.size();", nullptr, 2,
   [](Model& m, int32_t, int32_t j, int32_t& t, bool) { m.seq.resize(static_cast<size_t>(8 + j), 0); Add(t, m.seq.size()); }},
  {Kind::kVector, "push_back", "push_back", "@.push_back(~w($k)~); $t += @.size();", nullptr, 2,
   [](Model& m, int32_t k, int32_t, int32_t& t, bool) { m.seq.push_back(k); Add(t, m.seq.size()); }},
  {Kind::kVector, "clear", "clear", "@.clear(); @.push_back(~w($k)~); $t += ~r(@[0])~;", nullptr, 3,
   [](Model& m, int32_t k, int32_t, int32_t& t, bool) { m.seq.clear(); m.seq.push_back(k); Add(t, m.seq[0]); }},
  {Kind::kVector, "[]", "read", "$t += ~r(@[$j])~;", nullptr, 1,
   [](Model& m, int32_t, int32_t j, int32_t& t, bool) { Add(t, m.seq[static_cast<size_t>(j)]); }},
  {Kind::kVector, "[]", "store", "@[$j] = ~w($k)~; $t += ~r(@[$j])~;", nullptr, 2,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool) { m.seq[static_cast<size_t>(j)] = k; Add(t, k); }},
  {Kind::kVector, "[]", "update", "@[$j] += ~w($k)~; $t += ~r(@[$j])~;", nullptr, 2,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool) {
     int32_t& e = m.seq[static_cast<size_t>(j)];
     e = W(int64_t{e} + k);
     Add(t, e);
   }},
  // list<int>
  {Kind::kList, "size", "size", "$t += @.size();", nullptr, 1,
   [](Model& m, int32_t, int32_t, int32_t& t, bool) { Add(t, m.seq.size()); }},
  {Kind::kList, "push_front", "push_front", "@.push_front(~w($k)~); $t += @.size();", nullptr, 2,
   [](Model& m, int32_t k, int32_t, int32_t& t, bool) { m.seq.push_front(k); Add(t, m.seq.size()); }},
  {Kind::kList, "push_back", "push_back", "@.push_back(~w($k)~); $t += @.size();", nullptr, 2,
   [](Model& m, int32_t k, int32_t, int32_t& t, bool) { m.seq.push_back(k); Add(t, m.seq.size()); }},
  {Kind::kList, "pop_front", "pop_front", "@.push_back(~w($k)~); @.pop_front(); $t += ~r(@.front())~;", nullptr, 3,
   [](Model& m, int32_t k, int32_t, int32_t& t, bool) { m.seq.push_back(k); m.seq.pop_front(); Add(t, m.seq.front()); }},
  {Kind::kList, "pop_back", "pop_back", "@.push_front(~w($k)~); @.pop_back(); $t += ~r(@.back())~;", nullptr, 3,
   [](Model& m, int32_t k, int32_t, int32_t& t, bool) { m.seq.push_front(k); m.seq.pop_back(); Add(t, m.seq.back()); }},
  {Kind::kList, "at", "at", "$t += ~r(@.at($j))~;", nullptr, 1,
   [](Model& m, int32_t, int32_t j, int32_t& t, bool) { Add(t, m.seq[static_cast<size_t>(j)]); }},
  {Kind::kList, "front", "front", "$t += ~r(@.front())~;", nullptr, 1,
   [](Model& m, int32_t, int32_t, int32_t& t, bool) { Add(t, m.seq.front()); }},
  {Kind::kList, "back", "back", "$t += ~r(@.back())~;", nullptr, 1,
   [](Model& m, int32_t, int32_t, int32_t& t, bool) { Add(t, m.seq.back()); }},
  {Kind::kList, "erace", "erace", "@.erace($j); @.push_back(~w($k)~); $t += ~r(@.at($j))~;", nullptr, 3,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool) {
     m.seq.erase(m.seq.begin() + j);
     m.seq.push_back(k);
     Add(t, m.seq[static_cast<size_t>(j)]);
   }},
  {Kind::kList, "clear", "clear", "@.clear(); @.push_back(~w($k)~); $t += ~r(@.front())~;", nullptr, 3,
   [](Model& m, int32_t k, int32_t, int32_t& t, bool) { m.seq.clear(); m.seq.push_back(k); Add(t, m.seq.front()); }},
  // set<int>, set<string>
  {Kind::kSet, "size", "size", "$t += @.size();", nullptr, 1,
   [](Model& m, int32_t, int32_t, int32_t& t, bool) { Add(t, m.set.size()); }},
  {Kind::kSet, "insert", "insert", "@.insert({N}); $t += @.size();", nullptr, 2,
   [](Model& m, int32_t k, int32_t, int32_t& t, bool) { m.set.insert(k + 8); Add(t, m.set.size()); }},
  {Kind::kSet, "at", "at", "$t += @.at($j);", "if (@.at($j) == {K}) { $t += $k; } else { $t -= 1; }", 1,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool strings) {
     const int32_t e = *Nth(m.set, j);
     if (strings) Match(t, e == j, k); else Add(t, e);
   }},
  {Kind::kSet, "erace", "erace", "@.erace($j); @.insert({N}); $t += @.at($j);",
   "@.erace($j); @.insert({N}); if (@.at($j) == {K}) { $t += $k; } else { $t -= 1; }", 3,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool strings) {
     m.set.erase(Nth(m.set, j));
     m.set.insert(k + 8);
     const int32_t e = *Nth(m.set, j);
     if (strings) Match(t, e == j, k); else Add(t, e);
   }},
  {Kind::kSet, "clear", "clear", "@.clear(); @.insert({N}); $t += @.size();", nullptr, 3,
   [](Model& m, int32_t k, int32_t, int32_t& t, bool) { m.set.clear(); m.set.insert(k + 8); Add(t, m.set.size()); }},
  {Kind::kSet, "IsExist", "IsExist", "if (@.IsExist({E})) { $t += $k; } else { $t -= 1; }", nullptr, 1,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool) { Match(t, m.set.count(2 * j) != 0, k); }},
  // map<int, int>, map<string, int>
  {Kind::kMap, "size", "size", "$t += @.size();", nullptr, 1,
   [](Model& m, int32_t, int32_t, int32_t& t, bool) { Add(t, m.map.size()); }},
  {Kind::kMap, "insert", "insert", "@.insert({K}, ~w($k)~); $t += ~r(@.at({K}))~;", nullptr, 2,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool) { m.map[j] = k; Add(t, k); }},
  {Kind::kMap, "insert", "insert_new", "@.insert({N}, ~w($k)~); $t += @.size();", nullptr, 2,
   [](Model& m, int32_t k, int32_t, int32_t& t, bool) { m.map[k + 8] = k; Add(t, m.map.size()); }},
  {Kind::kMap, "at", "at", "$t += ~r(@.at({K}))~;", nullptr, 1,
   [](Model& m, int32_t, int32_t j, int32_t& t, bool) { Add(t, m.map.at(j)); }},
  {Kind::kMap, "key", "key", "$t += @.key($j);", "if (@.key($j) == {K}) { $t += $k; } else { $t -= 1; }", 1,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool strings) {
     const int32_t e = Nth(m.map, j)->first;
     if (strings) Match(t, e == j, k); else Add(t, e);
   }},
  {Kind::kMap, "value", "value", "$t += ~r(@.value($j))~;", nullptr, 1,
   [](Model& m, int32_t, int32_t j, int32_t& t, bool) { Add(t, Nth(m.map, j)->second); }},
  {Kind::kMap, "erace", "erace", "@.erace({K}); $t += @.size(); @.insert({K}, ~w($k)~);", nullptr, 3,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool) { m.map.erase(j); Add(t, m.map.size()); m.map[j] = k; }},
  {Kind::kMap, "clear", "clear", "@.clear(); @.insert({K}, ~w($k)~); $t += @.size();", nullptr, 3,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool) { m.map.clear(); m.map[j] = k; Add(t, m.map.size()); }},
  {Kind::kMap, "IsExist", "IsExist", "if (@.IsExist({E})) { $t += $k; } else { $t -= 1; }", nullptr, 1,
   [](Model& m, int32_t k, int32_t j, int32_t& t, bool) { Match(t, m.map.count(2 * j) != 0, k); }},
};
// clang-format on

// ---- The ways to reach a container or a member ---------------------------------------

enum class Path { kGlobal, kLocal, kMember, kElement, kOwn };
struct PathColumn {
  Path path;
  const char* name;
};
const PathColumn kPaths[] = {{Path::kGlobal, "Global"},
                             {Path::kLocal, "Local"},
                             {Path::kMember, "Member"},
                             {Path::kElement, "Element"},
                             {Path::kOwn, "Own"}};

// A struct's int member: x the way it is reached, the setup that sets it
// (and its neighbours) to 7 first.
struct MemberPath {
  const char* name;
  const char* x;      // the member, $j possibly in it
  const char* setup;  // statements
  bool own;           // in Holder's function
  bool moving;        // one member per $j
};
const MemberPath kMemberPaths[] = {
    {"Member", "$h.x", "$h.x = 7;", false, false},
    {"Local", "$q.x", "Holder $q; $q.x = 7;", false, false},
    {"Element", "$hs[3].x", "$hs[3].x = 7;", false, false},
    {"ElementMoving", "$hs[$j].x", "for (int $p = 0; $p < 8; $p++) { $hs[$p].x = 7; }", false, true},
    {"Own", "$x", "$x = 7;", true, false},
};
struct MemberOp {
  const char* label;
  const char* statements;  // X is the member
  int count;
  Step step;  // over m.x[j] (moving) or m.x[0]
};
// The member's slot in the model: its own per $j when the path moves.
int32_t& Slot(Model& m, int32_t j) { return m.x[m.moving ? j : 0]; }
const MemberOp kMemberOps[] = {
    {"read", "$t += X;", 1, [](Model& m, int32_t, int32_t j, int32_t& t, bool) { Add(t, Slot(m, j)); }},
    {"store", "X = $k; $t += X;", 2,
     [](Model& m, int32_t k, int32_t j, int32_t& t, bool) {
       Slot(m, j) = k;
       Add(t, k);
     }},
    {"update", "X += $k; $t += X;", 2,
     [](Model& m, int32_t k, int32_t j, int32_t& t, bool) {
       int32_t& x = Slot(m, j);
       x = W(int64_t{x} + k);
       Add(t, x);
     }},
};

// ---- The forms ------------------------------------------------------------------------

struct Form {
  std::string name;       // BM_Form<Path>_<tag>_<label>
  std::string function;   // the script function (Holder's for own)
  std::string call;       // how the motion calls it: "F($n)" or "$h.F($n)"
  std::string reference;  // the reference's call
  std::string body;       // the function's body
  std::string shown;      // the statements, for the report
  bool own = false;
  int count = 1;      // its statements: the reference is Plain<count>
  int32_t model = 0;  // the sum n turns leave
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The text with each ~w(x)~ and ~r(x)~ as the container's values take them.
std::string Values(std::string text, bool floats) {
  for (const auto& [mark, call] : {std::pair{"~w(", "Float("}, std::pair{"~r(", "Int("}}) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      const size_t end = text.find(")~", at);
      const std::string inner = text.substr(at + 3, end - at - 3);
      text.replace(at, end + 2 - at, floats ? call + inner + ")" : inner);
    }
  }
  return text;
}

// The statements with @, {K}, {E}, {N} and the values put in.
std::string Fill(const std::string& statements, const std::string& container, bool strings, bool floats) {
  std::string out = Replace(Values(statements, floats), "@", container);
  out = Replace(out, "{K}", strings ? "$keys[$j]" : "$j");
  out = Replace(out, "{E}", strings ? "$keys[$j * 2]" : "$j * 2");
  return Replace(out, "{N}", strings ? "$keys[$k + 8]" : "$k + 8");
}

// The statements that empty the container c and fill it with what the
// model starts from.
std::string SetUp(const ContainerType& c, const std::string& at) {
  const std::string key = c.stringKeys ? "$keys[$p]" : "$p";
  std::string fill;
  switch (c.kind) {
    case Kind::kVector:
    case Kind::kList: fill = at + ".push_back(~w($p * 10 + 3)~);"; break;
    case Kind::kSet: fill = at + ".insert(" + key + ");"; break;
    case Kind::kMap: fill = at + ".insert(" + key + ", ~w($p * 10 + 3)~);"; break;
  }
  fill = Values(fill, c.floats);
  return at + ".clear(); for (int $p = 0; $p < 8; $p++) { " + fill + " } ";
}

std::string Loop(const std::string& setup, const std::string& statements) {
  return "int $t = 0; " + setup + "int $j = 0; for (int $k = 0; $k < $n; $k++) { " + statements +
         " $j += 1; if ($j == 8) { $j = 0; } } return $t;";
}

int32_t RunModel(Step step, bool strings, bool moving, int32_t n) {
  Model m = StartModel();
  m.moving = moving;
  int32_t t = 0;
  for (int32_t k = 0, j = 0; k < n; ++k) {
    step(m, k, j, t, strings);
    if (++j == 8) j = 0;
  }
  return t;
}

std::vector<Form> MakeForms() {
  std::vector<Form> forms;
  for (const ContainerType& c : kContainers) {
    for (const MethodForm& mf : kMethodForms) {
      if (mf.kind != c.kind) continue;
      const std::string statements =
          c.stringKeys && mf.stringStatements != nullptr ? mf.stringStatements : mf.statements;
      for (const PathColumn& p : kPaths) {
        Form f;
        f.name = std::string("BM_Form") + p.name + "_" + c.tag + "_" + mf.label;
        f.function = std::string("F") + p.name + "_" + c.tag + "_" + mf.label;
        std::string at;
        std::string declare;
        switch (p.path) {
          case Path::kGlobal: at = std::string("$g") + c.tag; break;
          case Path::kLocal:
            at = "$c";
            declare = std::string(c.type) + " $c; ";
            break;
          case Path::kMember: at = std::string("$h.c") + c.tag; break;
          case Path::kElement: at = std::string("$hs[3].c") + c.tag; break;
          case Path::kOwn: at = std::string("$c") + c.tag; break;
        }
        f.own = p.path == Path::kOwn;
        f.call = (f.own ? "$h." : "") + f.function + "($n)";
        f.count = mf.count;
        f.reference = std::string(f.own ? "$h." : "") + "Plain" + std::to_string(mf.count) + "($n)";
        f.shown = Fill(statements, at, c.stringKeys, c.floats);
        f.body = Loop(declare + SetUp(c, at), f.shown);
        f.model = RunModel(mf.step, c.stringKeys, false, kTurns);
        forms.push_back(std::move(f));
      }
    }
  }
  for (const MemberPath& p : kMemberPaths) {
    for (const MemberOp& op : kMemberOps) {
      Form f;
      f.name = std::string("BM_Form") + p.name + "_x_" + op.label;
      f.function = std::string("F") + p.name + "_x_" + op.label;
      f.own = p.own;
      f.call = (f.own ? "$h." : "") + f.function + "($n)";
      f.count = op.count;
      f.reference = std::string(f.own ? "$h." : "") + "Plain" + std::to_string(op.count) + "($n)";
      f.shown = Replace(op.statements, "X", p.x);
      f.body = Loop(std::string(p.setup) + " ", f.shown);
      f.model = RunModel(op.step, false, p.moving, kTurns);
      forms.push_back(std::move(f));
    }
  }
  return forms;
}

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = MakeForms();
  return forms;
}

// Every method of every container type has a form, and every form's
// method is one of its type: else the program stops, naming them.
void CheckCoverage() {
  std::vector<std::string> missing;
  for (const Kind kind : {Kind::kVector, Kind::kList, Kind::kSet, Kind::kMap}) {
    std::set<std::string> formed;
    for (const MethodForm& mf : kMethodForms) {
      if (mf.kind != kind) continue;
      formed.insert(mf.method);
      if (std::strcmp(mf.method, "[]") != 0 && !RegistryOf(kind).Has(mf.method)) {
        missing.push_back(std::string("the form ") + mf.label + " calls " + KindName(kind) + "." + mf.method +
                          ", which is no method of a " + KindName(kind));
      }
    }
    for (const std::string& name : RegistryOf(kind).Names()) {
      if (formed.count(name) == 0) missing.push_back(std::string("no form times ") + KindName(kind) + "." + name);
    }
  }
  if (missing.empty()) return;
  for (const std::string& m : missing) std::fprintf(stderr, "%s\n", m.c_str());
  std::fprintf(stderr, "bench_vm_forms: the forms do not cover the container methods (kMethodForms)\n");
  std::exit(1);
}

// ---- The script -------------------------------------------------------------------------

// The keys of string containers: "k100000", "k100001", ... (as many as the
// forms adding a new key each turn need).
std::string ScriptText() {
  std::ostringstream s;
  s << "int $s = 0;\r\nint $n = " << kTurns << ";\r\nvector<string> $keys;\r\n";
  for (const ContainerType& c : kContainers) s << c.type << " $g" << c.tag << ";\r\n";
  s << "struct Holder {\r\n  int $x = 0;\r\n";
  for (const ContainerType& c : kContainers) s << "  " << c.type << " $c" << c.tag << ";\r\n";
  std::string plain = "$t += $k;";
  for (int count = 1; count <= 3; ++count) {
    s << "  function int Plain" << count << "(int $n) { " << Loop("", plain) << " }\r\n";
    plain += " $t += $k;";
  }
  for (const Form& f : Forms()) {
    if (f.own) s << "  function int " << f.function << "(int $n) { " << f.body << " }\r\n";
  }
  s << "}\r\nHolder $h;\r\nvector<Holder> $hs;\r\n";
  plain = "$t += $k;";
  for (int count = 1; count <= 3; ++count) {
    s << "function int Plain" << count << "(int $n) { " << Loop("", plain) << " }\r\n";
    plain += " $t += $k;";
  }
  for (const Form& f : Forms()) {
    if (!f.own) s << "function int " << f.function << "(int $n) { " << f.body << " }\r\n";
  }
  s << "motion Init() { operate { $hs.resize(8); for (int $p = 0; $p < $n + 16; $p++) { "
       "$keys.push_back(\"k\" + String(100000 + $p)); } } }\r\n";
  for (const Form& f : Forms()) {
    s << "motion R" << f.function << "() { operate $s = " << f.call << "; }\r\n";
    s << "motion P" << f.function << "() { operate $s = " << f.reference << "; }\r\n";
  }
  return s.str();
}

[[noreturn]] void Fail(const std::string& what, const std::string& detail) { BenchCheckFailed(what, detail); }

const ::Path kScriptPath("Script\\Main.txt");

// The one host of the program, its Init run.
HeadlessScriptHost& Host() {
  static HeadlessScriptHost* host = [] {
    HeadlessScriptHost* h = MakeBenchScriptHost("vm-forms", ScriptText(), kScriptPath, false);
    h->Start(CommandValue("Init"));
    h->Update(17);
    BenchNoBox("the script's Init");
    return h;
  }();
  return *host;
}

// One run of the motion: the sum it left in $s, and its time.
int32_t RunMotion(const std::string& what, const std::string& motion, double& ns) {
  HeadlessScriptHost& host = Host();
  Variable* s = host.Global("s");
  if (s == nullptr) Fail(what, "no global $s");
  s->Value().SetInt(-7);
  const auto t0 = std::chrono::steady_clock::now();
  host.Start(CommandValue(motion));
  host.Update(17);
  const auto t1 = std::chrono::steady_clock::now();
  ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  if (!boxes.empty()) Fail(what, "a box came: " + boxes.front());
  return s->Value().IntValue();
}

// The sum of the reference with count statements $t += $k;.
int32_t PlainModel(int count) {
  const Step plain = [](Model&, int32_t k, int32_t, int32_t& t, bool) { Add(t, k); };
  return W(int64_t{count} * RunModel(plain, false, false, kTurns));
}

// Each form's ratio in this run, for the list of the worst at the end.
std::vector<std::pair<double, const Form*>>& Ratios() {
  static std::vector<std::pair<double, const Form*>> ratios;
  return ratios;
}

void TimeForm(benchmark::State& state, const Form& form) {
  const std::string run = "R" + form.function;
  const std::string reference = "P" + form.function;
  const int32_t plainWant = PlainModel(form.count);
  double ns = 0;
  auto check = [&](const std::string& what, int32_t got, int32_t want) {
    if (got != want) Fail(what, "the sum is " + std::to_string(got) + ", expected " + std::to_string(want));
  };
  check(form.name + ": " + form.shown, RunMotion(form.name, run, ns), form.model);
  check(form.name + " reference", RunMotion(form.name, reference, ns), plainWant);
  BenchOk(form.name + ": " + form.shown);
  std::vector<double> ratios;
  bool same = true;
  double formNs = 0;
  for (auto _ : state) {
    double a = 0, b = 0;
    same = RunMotion(form.name, run, a) == form.model && same;
    formNs += a;
    state.SetIterationTime(a / 1e9);
    same = RunMotion(form.name, reference, b) == plainWant && same;
    ratios.push_back(a / b);
  }
  CheckAfterTiming(state, form.name, same, "a timed run's sum differs from the model's");
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  const size_t mid = ratios.size() / 2;
  state.counters["ratio"] = ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
  Ratios().emplace_back(state.counters["ratio"], &form);
  const double turns = static_cast<double>(state.iterations()) * kTurns;
  state.counters["ns_per_turn"] = formNs / turns;
  state.SetItemsProcessed(state.iterations() * kTurns);
  SetTurnFloor(state, kTurns);
}

// ---- Goals -------------------------------------------------------------------------------

std::vector<std::string> FormGoals() {
  std::vector<std::string> goals;
  for (const Form& f : Forms()) goals.push_back("counter " + f.name + "/manual_time ratio <= 3.0");
  goals.push_back("counter BM_Form* ratio <= 3.0");
  return goals;
}

std::string Squeezed(const std::string& line) {
  std::istringstream words(line.substr(0, line.find('|')));
  std::string out, w;
  while (words >> w) out += (out.empty() ? "" : " ") + w;
  return out;
}

void CheckGoalsFile() {
#ifdef BENCH_VM_GOALS
  std::ifstream in(BENCH_VM_GOALS);
  if (!in) return;
  std::set<std::string> have;
  for (std::string line; std::getline(in, line);) have.insert(Squeezed(line.substr(0, line.find('#'))));
  std::vector<std::string> missing;
  for (const std::string& g : FormGoals()) {
    if (have.count(g) == 0) missing.push_back(g);
  }
  if (!missing.empty()) {
    std::fprintf(stderr, "%s lacks %zu goal(s) of the forms (bench_vm_forms --print_goals prints them all):\n",
                 BENCH_VM_GOALS, missing.size());
    for (const std::string& g : missing) std::fprintf(stderr, "  %s\n", g.c_str());
    std::exit(1);
  }
#endif
}

void PrintGoals() {
  for (const Form& f : Forms()) {
    std::printf("counter %-46s ratio <= 3.0  | %s within 3x of as many $t += $k; in the same loop\n",
                (f.name + "/manual_time").c_str(), f.shown.c_str());
  }
  std::printf("counter %-46s ratio <= 3.0  | the worst statement form within 3x of its plain loop\n", "BM_Form*");
}

}  // namespace

int main(int argc, char** argv) {
  CheckCoverage();
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--dump_script") == 0) {
      std::fputs(ScriptText().c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[a], "--print_goals") == 0) {
      PrintGoals();
      return 0;
    }
  }
  CheckGoalsFile();
  for (const Form& f : Forms()) {
    const Form* form = &f;
    benchmark::RegisterBenchmark(f.name.c_str(), [form](benchmark::State& state) { TimeForm(state, *form); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  // Each benchmark timed for 50 ms unless the command line says otherwise,
  // as bench_vm's are.
  static char kMinTime[] = "--benchmark_min_time=0.05";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), kMinTime);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The worst forms of this run (scripts/bench_goals.py names the worst
  // over the runs it reads).
  std::vector<std::pair<double, const Form*>>& ratios = Ratios();
  std::sort(ratios.begin(), ratios.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (!ratios.empty()) std::fprintf(stderr, "The worst forms of this run (their time over the plain loop's):\n");
  for (size_t i = 0; i < ratios.size() && i < 10; ++i) {
    std::fprintf(stderr, "  %7.2fx  %s  %s\n", ratios[i].first, ratios[i].second->name.c_str(),
                 ratios[i].second->shown.c_str());
  }
  return 0;
}
