// Functions that read and store vectors' elements, called from loops and
// from themselves, as flat code and entry by entry (FastLoops switched
// off). The caller changes the vector between the calls (resized, cleared,
// shrunk below what the function reaches), a call reaches past either end
// after storing some elements (the trees then report the index, with the
// elements stored before it, and nothing stored twice), a called function
// stores elements the caller's loop reads, and recursions over a vector's
// halves read and sort it. The values are worked out by a model of the
// scripts in C++ (written from the language's rules), and both ways of
// running must give them and the same reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ApplicationBase.h"
#include "platform/MessageBox.h"
#include "script/values/ScalarCode.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

const char kScript[] =
    "vector<int> $w;\r\n"
    "vector<float> $fv;\r\n"
    "vector<bool> $bv;\r\n"
    "int $i = 0;\r\n"
    "int $s = 0;\r\n"
    "function void Bump(int $d) { for (int $k = 0; $k < 8; $k++) { $w[$k] += $d + $k; } }\r\n"
    "function void Shift(int $d) { for (int $k = 7; $k >= -1; $k--) { $w[$k] = $w[$k] + $d; } }\r\n"
    "function void Scale(float $f) {\r\n"
    "  for (int $k = 0; $k < 6; $k++) { $fv[$k] = $fv[$k] * $f + 0.5; $bv[$k] = $fv[$k] > 3.0; }\r\n"
    "}\r\n"
    "function void Twice(int $d) { Bump($d); }\r\n"
    "function int Sum(int $lo, int $hi) {\r\n"
    "  if ($hi - $lo <= 2) { int $t = 0; for (int $j = $lo; $j < $hi; $j++) { $t += $w[$j]; } return $t; }\r\n"
    "  int $m = ($lo + $hi) / 2;\r\n"
    "  return Sum($lo, $m) + Sum($m, $hi);\r\n"
    "}\r\n"
    "function void Sort(int $lo, int $hi) {\r\n"
    "  if ($lo >= $hi) { return; }\r\n"
    "  int $p = $w[($lo + $hi) / 2];\r\n"
    "  int $a = $lo;\r\n"
    "  int $b = $hi;\r\n"
    "  while ($a <= $b) {\r\n"
    "    while ($w[$a] < $p) { $a++; }\r\n"
    "    while ($w[$b] > $p) { $b--; }\r\n"
    "    if ($a <= $b) { int $t = $w[$a]; $w[$a] = $w[$b]; $w[$b] = $t; $a++; $b--; }\r\n"
    "  }\r\n"
    "  Sort($lo, $b);\r\n"
    "  Sort($a, $hi);\r\n"
    "}\r\n"
    "function void Fill(int $n, int $seed) {\r\n"
    "  $w.clear();\r\n"
    "  $w.resize($n);\r\n"
    "  int $x = $seed;\r\n"
    "  for (int $k = 0; $k < $n; $k++) { $x = mod($x * 75 + 74, 65537); $w[$k] = $x; }\r\n"
    "}\r\n"
    // Called from a loop, 50 times.
    "motion Called() { operate $w.resize(8); while ($i < 50) { operate Bump($i); operate $i++; } }\r\n"
    // The caller reads what the call stored, and resizes and clears the
    // vector between calls.
    "motion Resized() { operate $w.resize(8); while ($i < 20) { operate Bump($i); operate $s += $w[$i - $i / 8 * 8];"
    " if ($i == 5) { operate $w.resize(12); } if ($i == 9) { operate $w.clear(); operate $w.resize(10); }"
    " operate $i++; } }\r\n"
    // Shrunk below what Bump reaches: the call of $i == 7 stores elements
    // 0 to 4, then reaches 5.
    "motion Shrunk() { operate $w.resize(8); while ($i < 20) { operate Bump($i); if ($i == 6) { operate $w.resize(5); }"
    " operate $i++; } }\r\n"
    // Past the start: the first call stores elements 7 to 0, then reaches -1.
    "motion PastStart() { operate $w.resize(8); while ($i < 5) { operate Shift($i + 1); operate $i++; } }\r\n"
    // A call statement outside a loop run again (Twice's), the third time
    // on a vector shrunk below what Bump reaches.
    "motion Straight() { operate $w.resize(8); operate Twice(1); operate Twice(2); operate $w.resize(5);"
    " operate Twice(3); operate $i = 1; }\r\n"
    // Floats and bools, the floats shrunk below what Scale reaches: the
    // call of $i == 8 stores elements 0 to 3 of both, then reads 4.
    "motion Floats() { operate $fv.resize(6); operate $bv.resize(6); while ($i < 12) { operate Scale(1.5);"
    " if ($i == 7) { operate $fv.resize(4); } operate $i++; } }\r\n"
    // A recursion reading the halves, called from a loop that changes an
    // element between calls, and once.
    "motion Sums() { operate Fill(16, 3); while ($i < 30) { operate $s += Sum(0, 16); operate $w[$i - $i / 16 * 16] += $i;"
    " operate $i++; } }\r\n"
    "motion SumOnce() { operate Fill(64, 5); operate $s = Sum(0, 64); }\r\n"
    // A quicksort, called once and from a loop over fresh vectors.
    "motion SortOnce() { operate Fill(300, 7); operate Sort(0, 299); }\r\n"
    "motion Sorts() { while ($i < 12) { operate Fill(20 + $i * 3, $i); operate Sort(0, 19 + $i * 3);"
    " operate $s += $w[0] + $w[10] * 3; operate $i++; } }\r\n";

// ---- The model: the scripts' rules in C++. An index past either end ends
// the motion (the elements stored before it stay).
struct Model {
  std::vector<int32_t> w;
  std::vector<double> fv;
  std::vector<int32_t> bv;
  int32_t i = 0, s = 0;
  bool failed = false;

  // The element at k, or the end of the motion.
  int32_t& At(int32_t k) {
    if (k < 0 || k >= static_cast<int32_t>(w.size())) throw k;
    return w[static_cast<size_t>(k)];
  }
  void Bump(int32_t d) {
    for (int32_t k = 0; k < 8; ++k) At(k) += d + k;
  }
  void Scale(double f) {
    for (int32_t k = 0; k < 6; ++k) {
      if (k >= static_cast<int32_t>(fv.size())) throw k;
      fv[static_cast<size_t>(k)] = fv[static_cast<size_t>(k)] * f + 0.5;
      if (k >= static_cast<int32_t>(bv.size())) throw k;
      bv[static_cast<size_t>(k)] = fv[static_cast<size_t>(k)] > 3.0 ? 1 : 0;
    }
  }
  void Shift(int32_t d) {
    for (int32_t k = 7; k >= -1; --k) At(k) = At(k) + d;
  }
  int32_t Sum(int32_t lo, int32_t hi) {
    if (hi - lo <= 2) {
      int32_t t = 0;
      for (int32_t j = lo; j < hi; ++j) t += At(j);
      return t;
    }
    const int32_t m = (lo + hi) / 2;
    const int32_t a = Sum(lo, m);
    return a + Sum(m, hi);
  }
  void Sort(int32_t lo, int32_t hi) {
    if (lo >= hi) return;
    const int32_t p = At((lo + hi) / 2);
    int32_t a = lo, b = hi;
    while (a <= b) {
      while (At(a) < p) ++a;
      while (At(b) > p) --b;
      if (a <= b) {
        const int32_t t = At(a);
        At(a) = At(b);
        At(b) = t;
        ++a;
        --b;
      }
    }
    Sort(lo, b);
    Sort(a, hi);
  }
  void Fill(int32_t n, int32_t seed) {
    w.assign(static_cast<size_t>(n), 0);
    int32_t x = seed;
    for (int32_t k = 0; k < n; ++k) {
      x = (x * 75 + 74) % 65537;
      w[static_cast<size_t>(k)] = x;
    }
  }
  void Run(const std::string& motion) {
    try {
      if (motion == "Called") {
        w.assign(8, 0);
        for (; i < 50; ++i) Bump(i);
      } else if (motion == "Resized") {
        w.assign(8, 0);
        for (; i < 20; ++i) {
          Bump(i);
          s += At(i % 8);
          if (i == 5) w.resize(12, 0);
          if (i == 9) w.assign(10, 0);
        }
      } else if (motion == "Shrunk") {
        w.assign(8, 0);
        for (; i < 20; ++i) {
          Bump(i);
          if (i == 6) w.resize(5);
        }
      } else if (motion == "PastStart") {
        w.assign(8, 0);
        for (; i < 5; ++i) Shift(i + 1);
      } else if (motion == "Straight") {
        w.assign(8, 0);
        Bump(1);
        Bump(2);
        w.resize(5);
        Bump(3);
        i = 1;
      } else if (motion == "Floats") {
        fv.assign(6, 0.0);
        bv.assign(6, 0);
        for (; i < 12; ++i) {
          Scale(1.5);
          if (i == 7) fv.resize(4);
        }
      } else if (motion == "Sums") {
        Fill(16, 3);
        for (; i < 30; ++i) {
          s += Sum(0, 16);
          At(i % 16) += i;
        }
      } else if (motion == "SumOnce") {
        Fill(64, 5);
        s = Sum(0, 64);
      } else if (motion == "SortOnce") {
        Fill(300, 7);
        Sort(0, 299);
      } else if (motion == "Sorts") {
        for (; i < 12; ++i) {
          Fill(20 + i * 3, i);
          Sort(0, 19 + i * 3);
          s += At(0) + At(10) * 3;
        }
      }
    } catch (int32_t) {
      failed = true;
    }
  }
};

struct Outcome {
  std::vector<int32_t> w;
  std::vector<double> fv;
  std::vector<int32_t> bv;
  std::string i, s;
  std::vector<std::string> boxes;
  int64_t fastCalls = 0;
};

class CalledElements : public CompilerFixture {
 protected:
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    CompilerFixture::TearDown();
  }

  Outcome Run(const std::string& motion, bool fast) {
    Outcome out;
    const MotionRun run = RunMotion(motion, fast, [&](HeadlessScriptHost& host) {
      for (const auto& [name, v] : host.Globals().Items()) {
        if (const ScriptVector* vector = v.Value().Vector()) {
          for (const Variant& e : vector->Items()) {
            if (name == "fv" || name == "$fv") {
              out.fv.push_back(e.NumberValue());
            } else if (name == "bv" || name == "$bv") {
              out.bv.push_back(e.IntValue());
            } else {
              out.w.push_back(e.IntValue());
            }
          }
        } else if (name == "i" || name == "$i") {
          out.i = v.Value().ToStringValue().Text();
        } else if (name == "s" || name == "$s") {
          out.s = v.Value().ToStringValue().Text();
        }
      }
    });
    if (run.threw) out.boxes.push_back("<thrown>");
    for (const std::string& box : run.boxes) out.boxes.push_back(box);
    out.fastCalls = run.flatCalls;
    return out;
  }
};

TEST_F(CalledElements, CalledFunctionsOverElementsGiveTheModelsValuesAndReportsAsTheTreesDo) {
  ASSERT_TRUE(CompileText(kScript).empty());
  const char* const motions[] = {"Called", "Resized", "Shrunk", "PastStart", "Straight", "Floats", "Sums", "SumOnce", "SortOnce", "Sorts"};
  for (const char* motion : motions) {
    SCOPED_TRACE(motion);
    Model m;
    m.Run(motion);
    const Outcome trees = Run(motion, false);
    const Outcome flat = Run(motion, true);
    for (const Outcome* o : {&trees, &flat}) {
      SCOPED_TRACE(o == &flat ? "flat code" : "trees");
      EXPECT_EQ(o->w, m.w);
      EXPECT_EQ(o->fv, m.fv);
      EXPECT_EQ(o->bv, m.bv);
      EXPECT_EQ(o->i, std::to_string(m.i));
      EXPECT_EQ(o->s, std::to_string(m.s));
      // An index past an end is reported (and nothing else is).
      EXPECT_EQ(!o->boxes.empty(), m.failed) << (o->boxes.empty() ? "" : o->boxes[0]);
    }
    EXPECT_EQ(flat.boxes, trees.boxes);
    EXPECT_EQ(trees.fastCalls, 0);
  }
}

// A quicksort's calls of itself (statements run again outside a loop) and
// a call statement run again are flat code's.
TEST_F(CalledElements, CallStatementsRunAgainRunAsFlatCode) {
  ASSERT_TRUE(CompileText(kScript).empty());
  EXPECT_GE(Run("SortOnce", true).fastCalls, 50);
  EXPECT_GE(Run("Straight", true).fastCalls, 1);
}

// The calls from a loop are flat code's: a function whose loop stores
// elements, and a recursion reading them.
TEST_F(CalledElements, CallsFromALoopRunAsFlatCode) {
  ASSERT_TRUE(CompileText(kScript).empty());
  for (const char* motion : {"Called", "Floats", "Sums"}) {
    SCOPED_TRACE(motion);
    const Outcome flat = Run(motion, true);
    EXPECT_GE(flat.fastCalls, 8);
  }
}

}  // namespace
