#pragma once
// Generated scripts whose loops call functions by every route a name takes:
// global functions, a struct's functions on a global instance and on one a
// loop's block declares every turn (so that the variable scopes move while
// the calls run), a struct's function calling its own struct's function of
// a global function's name and calling a global one, a struct's function
// calling itself, a global function calling itself, and built-ins; with the
// value each loop leaves in $s worked out here from the language's rules
// (a struct's function finds its own struct's functions before the
// program's; a class's function hides the program's of its name for the
// class's methods).

#include <cstdint>
#include <string>
#include <vector>

namespace callnames {

// A small deterministic generator (the same programs on every library).
class Dice {
 public:
  explicit Dice(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_;
};

// The terms a loop's turn adds to $s (each at most once, in this order).
enum Term : int {
  kTwice,      // Twice($i): 2i, or 3i where a class's Twice hides it
  kStep,       // Step($i): i + k1 (the program's Step)
  kBoth,       // $a.Both($i): Twice (the program's) + the struct's Step: 2i + i + k2
  kSum,        // $a.Sum(r): r (r + 1) / 2, by calls of itself
  kFact,       // Fact(f): f!, by calls of itself
  kAbs,        // abs($i - c): the built-in
  kLocal,      // Acc $b (declared in the turn's block); $b.Add($i); $b.Total(): i + k2
  kAdd,        // $a.Add($i) then $a.Total(): the instance's running total
  kTermCount
};

struct Program {
  uint32_t seed = 0;
  int turns = 0, k1 = 0, k2 = 0, r = 0, f = 0, c = 0;
  std::vector<int> terms;
  // The script text (every unit with CRLF line ends).
  std::string globals;  // variables, functions and the struct
  std::string body;     // the loop, as a motion's or a method's body
};

inline Program MakeProgram(uint32_t seed) {
  Dice dice(seed);
  Program p;
  p.seed = seed;
  p.turns = 20 + dice.Below(60);
  p.k1 = 1 + dice.Below(9);
  p.k2 = 10 + dice.Below(90);
  p.r = 1 + dice.Below(12);
  p.f = 1 + dice.Below(7);
  p.c = dice.Below(p.turns);
  for (int t = 0; t < kTermCount; ++t) {
    if (dice.Below(100) < 55) p.terms.push_back(t);
  }
  if (p.terms.empty()) p.terms.push_back(dice.Below(kTermCount));
  const std::string k1 = std::to_string(p.k1), k2 = std::to_string(p.k2);
  p.globals =
      "int $s = 0;\r\n"
      "int $i = 0;\r\n"
      "function int Twice(int $v) { return $v * 2; }\r\n"
      "function int Step(int $v) { return $v + " + k1 + "; }\r\n"
      "function int Fact(int $m) { if ($m <= 1) { return 1; } return $m * Fact($m - 1); }\r\n"
      "struct Acc {\r\n"
      "  int $total = 0;\r\n"
      "  function int Step(int $v) { return $v + " + k2 + "; }\r\n"
      "  function void Add(int $v) { $total += Step($v); }\r\n"
      "  function int Total() { return $total; }\r\n"
      "  function int Sum(int $m) { if ($m <= 0) { return 0; } return $m + Sum($m - 1); }\r\n"
      "  function int Both(int $v) { return Twice($v) + Step($v); }\r\n"
      "}\r\n"
      "Acc $a;\r\n";
  std::string turn = "  while ($i < " + std::to_string(p.turns) + ") {\r\n    int $k = $i;\r\n";
  std::string sum = "$s";
  for (int t : p.terms) {
    switch (t) {
      case kTwice: sum += " + Twice($k)"; break;
      case kStep: sum += " + Step($k)"; break;
      case kBoth: sum += " + $a.Both($k)"; break;
      case kSum: sum += " + $a.Sum(" + std::to_string(p.r) + ")"; break;
      case kFact: sum += " + Fact(" + std::to_string(p.f) + ")"; break;
      case kAbs: sum += " + abs($k - " + std::to_string(p.c) + ")"; break;
      case kLocal:
        turn += "    Acc $b;\r\n    operate $b.Add($k);\r\n";
        sum += " + $b.Total()";
        break;
      case kAdd:
        turn += "    operate $a.Add($k);\r\n";
        sum += " + $a.Total()";
        break;
      default: break;
    }
  }
  turn += "    operate { $s = " + sum + "; $i += 1; }\r\n  }\r\n";
  p.body = turn;
  return p;
}

// $s after the loop, where Twice($i) at the loop's level is twiceBy * i
// (2, or 3 in a class whose own Twice hides the program's), and $a's total
// starts at total (it keeps its value between runs).
inline int64_t Expected(const Program& p, int twiceBy, int64_t total = 0) {
  int64_t s = 0;
  int64_t fact = 1;
  for (int m = 2; m <= p.f; ++m) fact *= m;
  for (int64_t i = 0; i < p.turns; ++i) {
    for (int t : p.terms) {
      switch (t) {
        case kTwice: s += twiceBy * i; break;
        case kStep: s += i + p.k1; break;
        case kBoth: s += 2 * i + i + p.k2; break;
        case kSum: s += static_cast<int64_t>(p.r) * (p.r + 1) / 2; break;
        case kFact: s += fact; break;
        case kAbs: s += i - p.c < 0 ? p.c - i : i - p.c; break;
        case kLocal: s += i + p.k2; break;
        case kAdd:
          total += i + p.k2;
          s += total;
          break;
        default: break;
      }
    }
  }
  return s;
}

// $a's total after the loop, from total before it.
inline int64_t ExpectedTotal(const Program& p, int64_t total = 0) {
  for (int t : p.terms) {
    if (t != kAdd) continue;
    for (int64_t i = 0; i < p.turns; ++i) total += i + p.k2;
  }
  return total;
}

}  // namespace callnames
