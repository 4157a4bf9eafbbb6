// Operator trees over bool, int and float variables evaluated again and
// again (from the second evaluation on by their flat code): the values are
// the language's (32-bit wrapping ints, truncating division, doubles), and
// whatever the code does not take (a division by zero, a variable that came
// to hold another kind, a variable found anew) gives what the tree gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "script/values/BuiltinFunctions.h"
#include "script/values/Containers.h"
#include "script/values/ScalarCode.h"
#include "script/values/ValueLimits.h"

namespace {

// Two's-complement helpers of the model (the language's int arithmetic).
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

struct IntCase {
  const char* text;
  std::function<int32_t(int32_t, int32_t, int32_t)> model;  // over a, b, c
};

struct FloatCase {
  const char* text;
  std::function<double(double, double, double)> model;
};

struct BoolCase {
  const char* text;
  std::function<bool(int32_t, int32_t, bool, bool)> model;  // over a, b, p, q
};

// Values of a, b and c to run each case over: wrapping and the smallest int.
const int32_t kInts[][3] = {{3, 4, 5}, {2147483647, 1, 2}, {-2147483647 - 1, -1, 7}, {-7, 2, -3}, {0, 9, 1}};
const double kFloats[][3] = {{1.25, 2.5, 3.75}, {-0.1, 1e300, 7.0}, {0.5, -2.0, 0.25}};

class ScalarCodeTest : public ::testing::Test {
 protected:
  void SetInts(int32_t a, int32_t b, int32_t c) {
    ctx.Declare("a", MakeIntValue(a));
    ctx.Declare("b", MakeIntValue(b));
    ctx.Declare("c", MakeIntValue(c));
  }
  void SetFloats(double a, double b, double c) {
    ctx.Declare("x", MakeNumberValue(a));
    ctx.Declare("y", MakeNumberValue(b));
    ctx.Declare("z", MakeNumberValue(c));
  }
  // The loop "while (texts[0]) { texts[1] .. texts[n - 1] }" of n texts:
  // the condition at pc 0 (going on at n + 1), the statements at 1 to
  // n - 1, the jump back at n. The expressions stay in e (the code refers
  // to their trees). Callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void MakeWhileLoop(std::span<const char* const> texts, std::vector<Expression>& e, ScalarCode& code) {
    for (const char* text : texts) {
      e.push_back(CompileIn(env, text));
      ASSERT_NE(e.back().Root(), nullptr) << text << ": " << env.LastError();
    }
    const auto n = static_cast<uint16_t>(texts.size());
    ASSERT_TRUE(code.AddBranchStep(0, e[0].Root(), static_cast<uint16_t>(n + 1), env));
    for (uint16_t pc = 1; pc < n; ++pc) ASSERT_TRUE(code.AddStatementStep(pc, e[pc].Root(), env)) << texts[pc];
    code.AddJumpStep(n, 0);
    ASSERT_TRUE(code.FinishLoop());
  }
  // Each case compiled once, then evaluated three times over every row of
  // values, against its model; the expression must have its flat code.
  void ExpectIntCases(std::span<const IntCase> cases) {
    for (const IntCase& k : cases) {
      SetInts(3, 4, 5);
      Expression e = CompileIn(env, k.text);
      ASSERT_NE(e.Root(), nullptr) << k.text << ": " << env.LastError();
      for (const auto& v : kInts) {
        SetInts(v[0], v[1], v[2]);
        for (int run = 0; run < 3; ++run) {
          Variant out;
          env.Evaluate(out, e);
          ASSERT_EQ(out.Kind(), TypeKind::Int) << k.text;
          EXPECT_EQ(out.IntValue(), k.model(v[0], v[1], v[2])) << k.text << " a=" << v[0] << " b=" << v[1] << " c=" << v[2];
          EvalResult r;
          env.EvaluateResult(r, e);
          EXPECT_EQ(r.ScalarKind(), TypeKind::Int);
          EXPECT_EQ(r.IntOrBool(), k.model(v[0], v[1], v[2])) << k.text;
        }
      }
      EXPECT_NE(e.FlatCode(env), nullptr) << k.text << ": evaluated as a tree every time";
    }
  }
  void ExpectFloatCases(std::span<const FloatCase> cases) {
    for (const FloatCase& k : cases) {
      SetFloats(1, 2, 3);
      Expression e = CompileIn(env, k.text);
      ASSERT_NE(e.Root(), nullptr) << k.text << ": " << env.LastError();
      for (const auto& v : kFloats) {
        SetFloats(v[0], v[1], v[2]);
        for (int run = 0; run < 3; ++run) {
          Variant out;
          env.Evaluate(out, e);
          ASSERT_EQ(out.Kind(), TypeKind::Float) << k.text;
          EXPECT_EQ(out.NumberValue(), k.model(v[0], v[1], v[2])) << k.text;
        }
      }
      EXPECT_NE(e.FlatCode(env), nullptr) << k.text;
    }
  }
  TestContext ctx;
  ScriptEnvironment env{&ctx, nullptr};
};

TEST_F(ScalarCodeTest, IntOperatorsWrapAndTruncateAsTheLanguageDoes) {
  const IntCase cases[] = {
      {"$a + $b * $c - $a", [](int32_t a, int32_t b, int32_t c) { return Wrap(int64_t{a} + Wrap(int64_t{b} * c) - a); }},
      {"$a * $a * $b + 1", [](int32_t a, int32_t b, int32_t) { return Wrap(int64_t{Wrap(int64_t{a} * a)} * b + 1); }},
      {"($a - $b) / ($c + 100) + $a", [](int32_t a, int32_t b, int32_t c) {
         const int32_t d = Wrap(int64_t{c} + 100);
         const int32_t n = Wrap(int64_t{a} - b);
         return Wrap(int64_t{d == -1 ? Wrap(-int64_t{n}) : n / d} + a);
       }},
      {"-$a + -$b - +$c", [](int32_t a, int32_t b, int32_t c) { return Wrap(-int64_t{a} - b - c); }},
      {"$a / -1 + 0 * $b", [](int32_t a, int32_t, int32_t) { return Wrap(-int64_t{a}); }},
  };
  ExpectIntCases(cases);
}

TEST_F(ScalarCodeTest, FloatOperatorsGiveTheDoublesOfTheSameOperationsInTheSameOrder) {
  const FloatCase cases[] = {
      {"$x + $y * $z - $x / $z", [](double x, double y, double z) { return x + y * z - x / z; }},
      {"($x - $y) * ($z + $x) / $y", [](double x, double y, double z) { return (x - y) * (z + x) / y; }},
      {"-$x * $x + $y - -$z", [](double x, double y, double z) { return -x * x + y - -z; }},
  };
  ExpectFloatCases(cases);
}

TEST_F(ScalarCodeTest, ComparisonsAndLogicGiveBools) {
  const BoolCase cases[] = {
      {"$a < $b && $b <= $a + 1 || $p", [](int32_t a, int32_t b, bool p, bool) { return (a < b && b <= a + 1) || p; }},
      {"$p == $q && !($a > $b) || $a >= $b * 2", [](int32_t a, int32_t b, bool p, bool q) {
         return (p == q && !(a > b)) || a >= Wrap(int64_t{b} * 2);
       }},
      {"($a != $b) != ($p || $q) && $a == $a", [](int32_t a, int32_t b, bool p, bool q) { return (a != b) != (p || q); }},
  };
  const int32_t values[][2] = {{1, 2}, {2, 1}, {5, 5}, {-3, 4}};
  for (const BoolCase& k : cases) {
    SetInts(0, 0, 0);
    ctx.Declare("p", MakeBoolValue(false));
    ctx.Declare("q", MakeBoolValue(true));
    Expression e = CompileIn(env, k.text);
    ASSERT_NE(e.Root(), nullptr) << k.text << ": " << env.LastError();
    for (const auto& v : values) {
      for (int pq = 0; pq < 4; ++pq) {
        SetInts(v[0], v[1], 0);
        ctx.Declare("p", MakeBoolValue((pq & 1) != 0));
        ctx.Declare("q", MakeBoolValue((pq & 2) != 0));
        for (int run = 0; run < 3; ++run) {
          Variant out;
          env.Evaluate(out, e);
          ASSERT_EQ(out.Kind(), TypeKind::Bool) << k.text;
          EXPECT_EQ(out.BoolValue(), k.model(v[0], v[1], (pq & 1) != 0, (pq & 2) != 0))
              << k.text << " a=" << v[0] << " b=" << v[1] << " pq=" << pq;
        }
      }
    }
    EXPECT_NE(e.FlatCode(env), nullptr) << k.text;
  }
}

TEST_F(ScalarCodeTest, ALongChainOfOperatorsGivesTheValueOfItsTermsInOrder) {
  // 2,000 terms of one precedence, left to right: longer than the chains
  // the tree walks by recursion.
  SetInts(3, -5, 7);
  std::string text = "$a";
  int32_t want = 3;
  const char* names[] = {"$a", "$b", "$c"};
  const int32_t values[] = {3, -5, 7};
  for (int i = 1; i < 2000; ++i) {
    const int k = i % 3;
    if (i % 2 == 0) {
      text += std::string(" + ") + names[k];
      want = Wrap(int64_t{want} + values[k]);
    } else {
      text += std::string(" - ") + names[k];
      want = Wrap(int64_t{want} - values[k]);
    }
  }
  Expression e = CompileIn(env, text);
  ASSERT_NE(e.Root(), nullptr) << env.LastError();
  for (int run = 0; run < 3; ++run) {
    Variant out;
    env.Evaluate(out, e);
    EXPECT_EQ(out.IntValue(), want);
  }
  EXPECT_NE(e.FlatCode(env), nullptr);
}

TEST_F(ScalarCodeTest, ADivisionByZeroIsRefusedAtEveryEvaluationAndTheNextGoodOneIsRight) {
  SetInts(12, 0, 3);
  Expression e = CompileIn(env, "$a / $b + $c * $c");
  ASSERT_NE(e.Root(), nullptr);
  for (int run = 0; run < 3; ++run) {
    Variant out;
    EXPECT_THROW(env.Evaluate(out, e), CException) << "run " << run;
  }
  ctx.Declare("b", MakeIntValue(5));
  for (int run = 0; run < 3; ++run) {
    Variant out;
    env.Evaluate(out, e);
    EXPECT_EQ(out.IntValue(), 12 / 5 + 9);
  }
  ctx.Declare("b", MakeIntValue(0));
  Variant out;
  EXPECT_THROW(env.Evaluate(out, e), CException);
}

TEST_F(ScalarCodeTest, AVariableThatNowHoldsAnotherKindIsReadAsItIs) {
  // Declared again in place (the same variable, no new generation): the
  // code made for ints must not read the floats as ints.
  SetInts(2, 3, 4);
  Expression e = CompileIn(env, "$a * $b + $c * $a");
  ASSERT_NE(e.Root(), nullptr);
  for (int run = 0; run < 3; ++run) {
    Variant out;
    env.Evaluate(out, e);
    EXPECT_EQ(out.IntValue(), 2 * 3 + 4 * 2);
  }
  ASSERT_NE(e.FlatCode(env), nullptr);
  ctx.Declare("a", MakeNumberValue(0.5));
  ctx.Declare("b", MakeNumberValue(3.0));
  ctx.Declare("c", MakeNumberValue(4.0));
  Variant out;
  env.Evaluate(out, e);
  ASSERT_EQ(out.Kind(), TypeKind::Float);
  EXPECT_EQ(out.NumberValue(), 0.5 * 3.0 + 4.0 * 0.5);
}

TEST_F(ScalarCodeTest, AVariableRemovedAndDeclaredAgainIsFoundAgain) {
  SetInts(1, 2, 3);
  Expression e = CompileIn(env, "$a + $b + $c + $a");
  ASSERT_NE(e.Root(), nullptr);
  for (int run = 0; run < 3; ++run) {
    Variant out;
    env.Evaluate(out, e);
    EXPECT_EQ(out.IntValue(), 7);
  }
  ctx.Erase("b");
  Variant gone;
  EXPECT_THROW(env.Evaluate(gone, e), CException);
  ctx.Declare("b", MakeIntValue(100));
  Variant out;
  env.Evaluate(out, e);
  EXPECT_EQ(out.IntValue(), 105);
}

TEST_F(ScalarCodeTest, CopiesShareTheCodeAndTreesWithOtherCallsOrStringsHaveNone) {
  SetInts(1, 2, 3);
  ctx.Declare("s", MakeStringValue("x"));
  Expression e = CompileIn(env, "$a + $b * $c - 1");
  Variant out;
  env.Evaluate(out, e);
  env.Evaluate(out, e);
  ScalarCode* code = e.FlatCode(env);
  ASSERT_NE(code, nullptr);
  Expression copy = e;
  EXPECT_EQ(copy.FlatCode(env), code);
  EXPECT_EQ(copy.ShareCount(), 2);
  for (const char* text : {"$s + \"a\" + \"b\" + \"c\"", "ColorRed(RGB($a, $b, $c)) + $a + $b + 1", "1.5 * 2.0 + 1.0 == 4.0 + 0.0"}) {
    Expression other = CompileIn(env, text);
    if (other.Root() == nullptr) continue;
    for (int run = 0; run < 3; ++run) env.Evaluate(out, other);
    EXPECT_EQ(other.FlatCode(env), nullptr) << text;
  }
}

}  // namespace

namespace {

// The built-ins' rules as the language states them (truncating remainder
// with the sign of a, 0 for a zero divisor; the most negative int is its
// own absolute value; halves round up).
int32_t ModelMod(int32_t a, int32_t b) {
  if (b == 0 || (a == INT32_MIN && b == -1)) return 0;
  return a % b;
}
int32_t ModelAbs(int32_t a) { return a == INT32_MIN ? a : (a < 0 ? -a : a); }
int32_t ModelRound(double x) { return static_cast<int32_t>(std::floor(x + 0.5)); }

TEST_F(ScalarCodeTest, CallsOfTheNumberBuiltInsGiveTheirValuesFromTheCode) {
  const IntCase ints[] = {
      {"mod($a, $b) + mod($c, 3) + 1",
       [](int32_t a, int32_t b, int32_t c) { return Wrap(int64_t{ModelMod(a, b)} + ModelMod(c, 3) + 1); }},
      {"abs($a) + abs($b - $c) * sign($c)", [](int32_t a, int32_t b, int32_t c) {
         return Wrap(int64_t{ModelAbs(a)} + Wrap(int64_t{ModelAbs(Wrap(int64_t{b} - c))} * (c < 0 ? -1 : 1)));
       }},
      {"mod($a, 0) + mod($a, -1) + sign(0) + $b", [](int32_t, int32_t b, int32_t) { return Wrap(int64_t{1} + b); }},
      {"Int(Float($a) * 0.5) + Int($a > $b) + $c",
       [](int32_t a, int32_t b, int32_t c) {
         return Wrap(int64_t{static_cast<int32_t>(static_cast<double>(a) * 0.5)} + (a > b ? 1 : 0) + c);
       }},
      {"round(Float($a) / 4.0) + round(-2.5) + $b", [](int32_t a, int32_t b, int32_t) {
         return Wrap(int64_t{ModelRound(static_cast<double>(a) / 4.0)} + ModelRound(-2.5) + b);
       }},
  };
  ExpectIntCases(ints);
  const FloatCase floats[] = {
      {"sqrt(fabs($x)) + pow($y, 2.0) * sin($z) - fmod($z, 2.0)",
       [](double x, double y, double z) { return std::sqrt(std::fabs(x)) + std::pow(y, 2.0) * std::sin(z) - std::fmod(z, 2.0); }},
      {"atan2($y, $x) + floor($z) * pi() + radian($x) + fsign($y)", [](double x, double y, double z) {
         return std::atan2(y, x) + std::floor(z) * 3.141592653589793 + x * 0.017453292519943295 + (y < 0 ? -1.0 : 1.0);
       }},
      {"Float(Int($x)) + Float(Bool($y)) + hypot($x, $z)", [](double x, double y, double z) {
         const double truncated = x >= 2147483647.0 ? 2147483647.0 : (x <= -2147483648.0 ? -2147483648.0 : std::trunc(x));
         return truncated + (y != 0.0 ? 1.0 : 0.0) + std::hypot(x, z);
       }},
  };
  ExpectFloatCases(floats);
}

// Int of a float truncates toward 0; a NaN gives 0 and values past either
// end of the int range the nearest end: at and around both ends, for the
// flat code's conversion and the trees' alike.
TEST_F(ScalarCodeTest, IntOfAFloatTruncatesAndClampsAtAndAroundBothEndsOfTheIntRange) {
  const double edges[] = {2147483646.5, 2147483647.0, 2147483647.5, 2147483648.0, 2147483649.0, 1e300,
                          std::numeric_limits<double>::infinity()};
  std::vector<double> values = {0.0, -0.0, 0.99, -0.99, 7.5, -7.5, std::numeric_limits<double>::quiet_NaN()};
  for (double e : edges) {
    values.push_back(e);
    values.push_back(-e);
    values.push_back(-e - 0.5);
  }
  const auto model = [](double x) -> int32_t {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(x));
  };
  SetFloats(1, 2, 3);
  Expression e = CompileIn(env, "Int($x) + Int($x) - Int($x)");
  ASSERT_NE(e.Root(), nullptr) << env.LastError();
  for (double x : values) {
    SetFloats(x, 2, 3);
    for (int run = 0; run < 2; ++run) {
      Variant out;
      env.Evaluate(out, e);
      EXPECT_EQ(out.IntValue(), model(x)) << x;
      EXPECT_EQ(Variant(MakeNumberValue(x)).ToInt().IntValue(), model(x)) << x;
    }
  }
  EXPECT_NE(e.FlatCode(env), nullptr);
}

TEST_F(ScalarCodeTest, AHostFunctionOfABuiltInsNameIsCalledInItsPlace) {
  // The resolver's "abs" gives 1000 + x.
  TestResolver resolver;
  ScriptEnvironment hosted(&ctx, &resolver);
  SetInts(-5, 2, 3);
  Expression e = CompileIn(hosted, "abs($a) + $b + $c + 1");
  ASSERT_NE(e.Root(), nullptr) << hosted.LastError();
  for (int run = 0; run < 3; ++run) {
    Variant out;
    hosted.Evaluate(out, e);
    EXPECT_EQ(out.IntValue(), 1000 - 5 + 2 + 3 + 1);
  }
  EXPECT_EQ(e.FlatCode(hosted), nullptr);
}

TEST_F(ScalarCodeTest, RandomDrawsTheSameSequenceAsTheTreeAndIsLeftToTheTreeBesideADivision) {
  // The draws the generator gives after the seed, reduced as "random" does.
  auto draws = [](uint32_t seed, int count, int32_t bound) {
    ScriptRandomGenerator().Seed(seed);
    std::vector<int32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<int32_t>(ScriptRandomGenerator().Next() % (int64_t{bound} + 1)));
    return out;
  };
  SetInts(0, 100, 7);
  Expression e = CompileIn(env, "random($b) * 1000 + random($c) + $a");
  ASSERT_NE(e.Root(), nullptr) << env.LastError();
  // Left to right: random($b) then random($c), each evaluation.
  std::vector<int32_t> want;
  ScriptRandomGenerator().Seed(1234);
  for (int i = 0; i < 6; ++i) {
    const int32_t r1 = static_cast<int32_t>(ScriptRandomGenerator().Next() % 101);
    const int32_t r2 = static_cast<int32_t>(ScriptRandomGenerator().Next() % 8);
    want.push_back(r1 * 1000 + r2);
  }
  ScriptRandomGenerator().Seed(1234);
  for (int i = 0; i < 6; ++i) {
    Variant out;
    env.Evaluate(out, e);
    EXPECT_EQ(out.IntValue(), want[static_cast<size_t>(i)]) << "evaluation " << i;
  }
  EXPECT_NE(e.FlatCode(env), nullptr);
  // Beside a division the code could refuse after drawing: the tree would
  // draw again, so such a tree has no code, and a division by zero draws
  // once, as the tree does.
  Expression d = CompileIn(env, "random($b) + $c / $a + $b");
  ASSERT_NE(d.Root(), nullptr);
  ScriptRandomGenerator().Seed(99);
  for (int run = 0; run < 3; ++run) {
    Variant out;
    EXPECT_THROW(env.Evaluate(out, d), CException);
  }
  EXPECT_EQ(d.FlatCode(env), nullptr);
  ctx.Declare("a", MakeIntValue(7));
  Variant out;
  env.Evaluate(out, d);
  // Three draws went to the refused evaluations: the fourth is the next.
  const std::vector<int32_t> four = draws(99, 4, 100);
  EXPECT_EQ(out.IntValue(), four[3] + 1 + 100);
}

// A loop's statements over elements of a vector and a member of a struct
// variable, run by the code itself (ScalarCode's loop API, as FastLoops
// drives it): the values worked out by hand, and a run that meets an index
// past the end stops before that entry with nothing of it stored.
TEST_F(ScalarCodeTest, ALoopReadsAndStoresElementsAndMembersAndStopsBeforeAnIndexOutOfRange) {
  auto vectorOf = [](std::initializer_list<int32_t> values) {
    ScriptVector items;
    for (int32_t v : values) items.PushBack(MakeIntValue(v));
    Variant out;
    out.SetVector(items);
    return out;
  };
  ctx.Declare("i", MakeIntValue(0));
  ctx.DeclareTyped("v", TypeSpec::Container(TypeKind::Vector, TypeSpec(TypeKind::Int)), vectorOf({5, 6, 7, 8}));
  ctx.structs["P"].members.Set("x", Variable(TypeSpec(TypeKind::Int), MakeIntValue(0)));
  TypeSpec pType(TypeKind::User);
  pType.SetClassName("P");
  Variant p;
  p.SetInstance("P", ctx.structs["P"].members);
  ctx.DeclareTyped("p", pType, p);
  const char* texts[] = {"$i < 4", "$v[$i] = $v[$i] * 2 + $i", "$p.x += $v[$i]", "$i += 1"};
  // 0: while ($i < 4) { 1, 2, 3: the statements; 4: back to 0 }; 5 after it.
  std::vector<Expression> e;
  ScalarCode code;
  ASSERT_NO_FATAL_FAILURE(MakeWhileLoop(texts, e, code));
  auto x = [&] { return ctx.Value("p").Instance()->Find("x")->Value().IntValue(); };

  ASSERT_TRUE(code.Prepare(env));
  uint16_t pc = 0;
  // Four turns of five entries, and the condition that leaves.
  EXPECT_EQ(code.RunLoop(pc, 1000), 21);
  EXPECT_EQ(pc, 5);
  EXPECT_EQ(ctx.Value("v").ToString(), "vector{10, 13, 16, 19}");
  EXPECT_EQ(x(), 10 + 13 + 16 + 19);
  EXPECT_EQ(ctx.Value("i").IntValue(), 4);

  // Two elements left: the third turn stops before its first statement.
  ctx.DeclareTyped("v", TypeSpec::Container(TypeKind::Vector, TypeSpec(TypeKind::Int)), vectorOf({1, 2}));
  ctx.Declare("i", MakeIntValue(0));
  ASSERT_TRUE(code.Prepare(env));
  pc = 0;
  EXPECT_EQ(code.RunLoop(pc, 1000), 2 * 5 + 1);
  EXPECT_EQ(pc, 1);
  EXPECT_EQ(ctx.Value("v").ToString(), "vector{2, 5}");
  EXPECT_EQ(x(), 58 + 2 + 5);
  EXPECT_EQ(ctx.Value("i").IntValue(), 2);
}

// A string value keeps its text behind it: a value given another text
// object (a move into the variable, as a load of saved values makes) is
// linked again before the next run, in place of the freed one.
TEST_F(ScalarCodeTest, AStringVariableGivenAnotherTextObjectIsLinkedAgain) {
  ctx.Declare("i", MakeIntValue(0));
  ctx.DeclareTyped("s", TypeSpec(TypeKind::String), MakeStringValue("x"));
  const char* texts[] = {"$i < 2", "$s += \"ab\"", "$i += 1"};
  std::vector<Expression> e;
  ScalarCode code;
  ASSERT_NO_FATAL_FAILURE(MakeWhileLoop(texts, e, code));
  ASSERT_TRUE(code.Prepare(env));
  uint16_t pc = 0;
  EXPECT_EQ(code.RunLoop(pc, 1000), 2 * 4 + 1);
  EXPECT_EQ(ctx.Value("s").Text(), "xabab");

  // The same variable, the same value's place, another text object.
  Variant& s = ctx.Find("s")->Value();
  const std::string* before = &s.Text();
  s = MakeStringValue("long enough not to be kept inside the string object");
  ctx.Find("i")->Value().SetInt(0);
  ASSERT_NE(&s.Text(), before);
  ASSERT_TRUE(code.Prepare(env));
  pc = 0;
  EXPECT_EQ(code.RunLoop(pc, 1000), 2 * 4 + 1);
  EXPECT_EQ(ctx.Value("s").Text(), "long enough not to be kept inside the string objectabab");
}

// What only the trees can do with an element: read it where an operator of
// the statement uses it after a store below the statement's root, give an
// element assignment's value, or evaluate it outside a loop.
// A loop that erases a map's key, reads the size and inserts a key (the
// same one, or another), erases a set's element at a position, reads the
// size and inserts an element (before, among or after the others), and
// clears a set of one element, reads its size and inserts into it, run
// with every budget from one pass to all of them:
// wherever a run stops (between a removal and its insert too), the map,
// the set and the variables are those of the entries run so far, and the
// run from there on ends as a whole run does. The model runs the entries
// over std containers.
TEST_F(ScalarCodeTest, ALoopStoppedAfterAnyPassLeavesMapsAndSetsAsTheEntriesRunSoFar) {
  const TypeSpec mapType = TypeSpec::MapOf(TypeSpec(TypeKind::Int), TypeSpec(TypeKind::Int));
  const TypeSpec setType = TypeSpec::Container(TypeKind::Set, TypeSpec(TypeKind::Int));
  // 0: while ($i < 5) { 1 to 10: the statements; 11: back to 0 }; 12 after
  // it.
  const char* texts[] = {"$i < 5",
                         "$m.erace($i)",
                         "$t += $m.size()",
                         "$m.insert($i + $i / 2, $t)",
                         "$s.erace($i * 2 - $i / 2 * 3)",
                         "$t += $s.size() * 10",
                         "$s.insert($i * 7 - 10)",
                         "$u.clear()",
                         "$t += $u.size() * 100",
                         "$u.insert($i * 7)",
                         "$i += 1"};
  constexpr uint16_t kBack = 11;
  constexpr uint16_t kAfter = 12;
  struct State {
    std::map<int32_t, int32_t> m;
    std::set<int32_t> s, u;
    int32_t t = 0, i = 0;
    uint16_t pc = 0;
  };
  const auto start = [] {
    State st;
    for (int32_t k = 0; k < 6; ++k) {
      st.m[k] = 10 * k;
      st.s.insert(3 * k);
    }
    st.u.insert(9);
    return st;
  };
  // One entry of the model.
  const auto step = [](State& st) {
    const auto size = [](const auto& c) { return static_cast<int32_t>(c.size()); };
    switch (st.pc) {
      case 0: st.pc = st.i < 5 ? 1 : kAfter; return;
      case 1: st.m.erase(st.i); break;
      case 2: st.t += size(st.m); break;
      case 3: st.m[st.i + st.i / 2] = st.t; break;
      case 4: {
        const int32_t p = st.i * 2 - st.i / 2 * 3;
        if (p >= 0 && p < size(st.s)) st.s.erase(std::next(st.s.begin(), p));
        break;
      }
      case 5: st.t += size(st.s) * 10; break;
      case 6: st.s.insert(st.i * 7 - 10); break;
      case 7: st.u.clear(); break;
      case 8: st.t += size(st.u) * 100; break;
      case 9: st.u.insert(st.i * 7); break;
      case 10: st.i += 1; break;
      default: st.pc = 0; return;
    }
    ++st.pc;
  };
  const auto declare = [&](const State& st) {
    Variant m(mapType);
    for (const auto& [k, v] : st.m) m.Map()->Insert(MakeIntValue(k), MakeIntValue(v));
    Variant s(setType);
    for (int32_t k : st.s) s.Set()->Insert(MakeIntValue(k));
    Variant u(setType);
    for (int32_t k : st.u) u.Set()->Insert(MakeIntValue(k));
    ctx.DeclareTyped("m", mapType, m);
    ctx.DeclareTyped("s", setType, s);
    ctx.DeclareTyped("u", setType, u);
    ctx.Declare("t", MakeIntValue(st.t));
    ctx.Declare("i", MakeIntValue(st.i));
  };
  const auto held = [&](const char* what) {
    std::string out = what;
    out += ":";
    const ScriptMap* m = ctx.Value("m").Map();
    for (const auto& [k, v] : m->Items()) out += " " + std::to_string(k.IntValue()) + "=" + std::to_string(v.IntValue());
    for (const char* set : {"s", "u"}) {
      out += " /";
      for (const Variant& k : ctx.Value(set).Set()->Items()) out += " " + std::to_string(k.IntValue());
    }
    return out + " t=" + std::to_string(ctx.Value("t").IntValue()) + " i=" + std::to_string(ctx.Value("i").IntValue()) +
           " sizes " + std::to_string(m->Size()) + " " + std::to_string(ctx.Value("s").Set()->Size()) + " " +
           std::to_string(ctx.Value("u").Set()->Size());
  };
  const auto modelHeld = [](const State& st, const char* what) {
    std::string out = what;
    out += ":";
    for (const auto& [k, v] : st.m) out += " " + std::to_string(k) + "=" + std::to_string(v);
    for (const auto* set : {&st.s, &st.u}) {
      out += " /";
      for (int32_t k : *set) out += " " + std::to_string(k);
    }
    return out + " t=" + std::to_string(st.t) + " i=" + std::to_string(st.i) + " sizes " + std::to_string(st.m.size()) +
           " " + std::to_string(st.s.size()) + " " + std::to_string(st.u.size());
  };
  declare(start());
  std::vector<Expression> e;
  ScalarCode code;
  ASSERT_NO_FATAL_FAILURE(MakeWhileLoop(texts, e, code));
  State whole = start();
  while (whole.pc != kAfter) step(whole);
  const int32_t entries = 5 * (kBack + 1) + 1;
  for (int32_t budget = 1; budget <= entries; ++budget) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    declare(start());
    ASSERT_TRUE(code.Prepare(env));
    uint16_t pc = 0;
    const int32_t done = code.RunLoop(pc, budget);
    ASSERT_GE(done, 1);
    State st = start();
    for (int32_t n = 0; n < done; ++n) step(st);
    EXPECT_EQ(pc, st.pc);
    EXPECT_EQ(held("stopped"), modelHeld(st, "stopped"));
    // The rest of the run from there (the code prepared again, as before
    // every run).
    ASSERT_TRUE(code.Prepare(env));
    while (pc != kAfter) {
      const int32_t more = code.RunLoop(pc, 1000);
      ASSERT_GE(more, 1);
    }
    EXPECT_EQ(held("whole"), modelHeld(whole, "whole"));
  }
}

// A map and a set at their element limit (1048576 entries): an erase and
// the insert after it (of the key back, of a key among the others, of one
// before the first), each removal put off until its insert, are run by the
// loop and leave them at the limit; a new key or element inserted with
// nothing removed before it is left to the trees (their report), nothing
// changed. The model holds the keys below 40 (the loop changes no other).
TEST_F(ScalarCodeTest, RemovalsPutOffAtTheElementLimitAreRunAndANewKeyIsLeftToTheTrees) {
  const TypeSpec mapType = TypeSpec::MapOf(TypeSpec(TypeKind::Int), TypeSpec(TypeKind::Int));
  const TypeSpec setType = TypeSpec::Container(TypeKind::Set, TypeSpec(TypeKind::Int));
  const int32_t limit = static_cast<int32_t>(kMaxScriptElements);
  Variant m(mapType);
  Variant s(setType);
  for (int32_t k = 0; k < limit; ++k) {
    m.Map()->Insert(MakeIntValue(k * 2), MakeIntValue(k));
    s.Set()->Insert(MakeIntValue(k * 2));
  }
  ctx.DeclareTyped("m", mapType, m);
  ctx.DeclareTyped("s", setType, s);
  ctx.Declare("t", MakeIntValue(0));
  ctx.Declare("i", MakeIntValue(0));
  // 0: while ($i < 6) { 1 to 7; 8: back to 0 }; 9 after it.
  const char* texts[] = {"$i < 6",
                         "$m.erace($i * 2)",
                         "$t += $m.size() - 1048570",
                         "$m.insert($i * 2 + ($i - $i / 3 * 3) * 3 - 3, $i)",
                         "$s.erace($i)",
                         "$t += $s.size() - 1048570",
                         "$s.insert($i * 2 + ($i - $i / 3 * 3) * 3 - 3)",
                         "$i += 1"};
  std::vector<Expression> e;
  ScalarCode code;
  ASSERT_NO_FATAL_FAILURE(MakeWhileLoop(texts, e, code));
  ASSERT_TRUE(code.Prepare(env));
  uint16_t pc = 0;
  EXPECT_EQ(code.RunLoop(pc, 1000), 6 * 9 + 1);
  EXPECT_EQ(pc, 9);
  // The model.
  std::map<int32_t, int32_t> mm;
  std::set<int32_t> ms;
  for (int32_t k = 0; k < 20; ++k) {
    mm[k * 2] = k;
    ms.insert(k * 2);
  }
  int32_t t = 0;
  for (int32_t i = 0; i < 6; ++i) {
    mm.erase(i * 2);
    t += limit - 1 - 1048570;
    mm[i * 2 + i % 3 * 3 - 3] = i;
    const int32_t lost = *std::next(ms.begin(), i);
    ms.erase(lost);
    t += limit - 1 - 1048570;
    ms.insert(i * 2 + i % 3 * 3 - 3);
  }
  // Each turn's insert took a key the model did not hold: both back at the
  // limit.
  ASSERT_EQ(mm.size(), 20u);
  ASSERT_EQ(ms.size(), 20u);
  EXPECT_EQ(ctx.Value("t").IntValue(), t);
  const ScriptMap* map = ctx.Value("m").Map();
  const ScriptSet* set = ctx.Value("s").Set();
  EXPECT_EQ(map->Size(), limit);
  EXPECT_EQ(set->Size(), limit);
  std::string held, model;
  for (auto it = map->Items().begin(); it != map->Items().end() && it->first.IntValue() < 40; ++it) {
    held += " " + std::to_string(it->first.IntValue()) + "=" + std::to_string(it->second.IntValue());
  }
  for (auto it = set->Items().begin(); it != set->Items().end() && it->IntValue() < 40; ++it) {
    held += " " + std::to_string(it->IntValue());
  }
  for (const auto& [k, v] : mm) model += " " + std::to_string(k) + "=" + std::to_string(v);
  for (int32_t k : ms) model += " " + std::to_string(k);
  EXPECT_EQ(held, model);
  // A new key, a new element: the trees' (the run stops at the insert,
  // after the condition's pass).
  for (const char* text : {"$m.insert($i - 100, 1)", "$s.insert($i - 100)"}) {
    SCOPED_TRACE(text);
    Expression cond = CompileIn(env, "$i < 8");
    Expression put = CompileIn(env, text);
    Expression step = CompileIn(env, "$i += 1");
    ASSERT_NE(put.Root(), nullptr) << env.LastError();
    ScalarCode grow;
    ASSERT_TRUE(grow.AddBranchStep(0, cond.Root(), 4, env));
    ASSERT_TRUE(grow.AddStatementStep(1, put.Root(), env));
    ASSERT_TRUE(grow.AddStatementStep(2, step.Root(), env));
    grow.AddJumpStep(3, 0);
    ASSERT_TRUE(grow.FinishLoop());
    ASSERT_TRUE(grow.Prepare(env));
    pc = 0;
    EXPECT_EQ(grow.RunLoop(pc, 1000), 1);
    EXPECT_EQ(pc, 1);
    EXPECT_EQ(map->Size(), limit);
    EXPECT_EQ(set->Size(), limit);
    EXPECT_EQ(map->Items().begin()->first.IntValue(), -3);
    EXPECT_EQ(set->Items().begin()->IntValue(), -3);
  }
}

TEST_F(ScalarCodeTest, ElementsTheTreesMustReadAreLeftToThem) {
  ScriptVector items;
  items.PushBack(MakeIntValue(1));
  Variant v;
  v.SetVector(items);
  ctx.DeclareTyped("v", TypeSpec::Container(TypeKind::Vector, TypeSpec(TypeKind::Int)), v);
  ctx.Declare("i", MakeIntValue(0));
  ctx.Declare("t", MakeIntValue(0));
  for (const char* text : {"$t += $v[$i++]", "$v[$i++] = 2", "$t = ($v[0] = 3) + 1", "$v[0] = $t++"}) {
    Expression e = CompileIn(env, text);
    ASSERT_NE(e.Root(), nullptr) << text << ": " << env.LastError();
    ScalarCode code;
    EXPECT_FALSE(code.AddStatementStep(0, e.Root(), env)) << text;
  }
  Expression value = CompileIn(env, "$v[0] + 1");
  ASSERT_NE(value.Root(), nullptr);
  ScalarCode code;
  EXPECT_EQ(code.AddValue(value.Root(), env), -1);
}

}  // namespace
