// The built-in function library: signatures, exact results, the script
// random generator, colours in RGB and HSB, text escaping and replacement.
#include <gtest/gtest.h>

#include "ExprTestSupport.h"
#include "script/values/BuiltinFunctions.h"

namespace {

// Evaluates short script expressions and compares their printed results, or the markers for failed
// compiles and void results, with fixed strings. Tests that need no script variables run rows of
// text and expected output through EvalText, while the others build a ScriptEnvironment, with a
// TestContext when the expression reads variables. The random generator and the local time source
// are reached without an environment, so their state carries over between calls. A test that
// replaces the time source therefore has to put it back.
struct Case {
  const char* text;
  const char* expected;
};

TEST(BuiltinFunctions, ArithmeticAndRounding) {
  // Halves round upwards, not away from zero: 2.5 gives 3, but -2.5 gives -2. The result of mod
  // takes the sign of the dividend, so -7 = -2 * 3 - 1 gives -1, and a zero divisor gives 0. The
  // smallest int has no positive counterpart in 32 bits, so abs returns it unchanged.
  const Case cases[] = {
      {"abs(-5)", "5"},
      {"abs(-2147483647 - 1)", "-2147483648"},
      {"abs(1.0)", "COMPILE-FAIL"},
      {"fabs(-1.5)", "1.5"},
      {"mod(-7, 3)", "-1"},
      {"mod(7, -3)", "1"},
      {"mod(-7, -3)", "-1"},
      {"mod(5, 0)", "0"},
      {"mod(-2147483647 - 1, -1)", "0"},
      {"fmod(7.5, 2.0)", "1.5"},
      {"round(2.5)", "3"},
      {"round(-2.5)", "-2"},
      {"round(0.5)", "1"},
      {"round(-0.5)", "0"},
      {"round(1.49)", "1"},
      {"sign(0)", "1"},
      {"sign(-3)", "-1"},
      {"fsign(0.0)", "1.0"},
      {"fsign(-0.0)", "1.0"},
      {"fsign(-2.0)", "-1.0"},
      {"ceil(1.2)", "2.0"},
      {"floor(-1.2)", "-2.0"},
      {"sqrt(16.0)", "4.0"},
      {"hypot(3.0, 4.0)", "5.0"},
      {"pow(2.0, 10.0)", "1024.0"},
      {"pi() > 3.14159 && pi() < 3.1416", "true"},
      {"pi(1)", "COMPILE-FAIL"},
      {"degree(pi())", "180.0"},
      {"radian(180.0) == pi()", "true"},
      {"atan2(1.0, 0.0) == pi() / 2.0", "true"},
      {"log10(1000.0)", "3.0"},
      {"log(1.0)", "0.0"},
      {"sin(0.0)", "0.0"},
      {"cos(0.0)", "1.0"},
      {"IsFloat(sqrt(-1.0))", "true"},
      {"sin(1)", "COMPILE-FAIL"},
      {"sin(1.0, 2.0)", "COMPILE-FAIL"},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed text tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(EvalText(c.text), c.expected) << c.text;
}

TEST(BuiltinFunctions, ColoursInRgbAndHsb) {
  // RGB does not clamp its parts: a green of 256 carries into the red byte and leaves red 1, green
  // 0. A hue outside the range, such as 300 or -10, gives black, and with saturation 0 the hue has
  // no effect.
  const Case cases[] = {
      {"RGB(255, 0, 0)", "RGBA(255,0,0,255)"},
      {"RGBA(255, 0, 0, 128)", "RGBA(255,0,0,128)"},
      {"RGB(0, 256, 0)", "RGBA(1,0,0,255)"},
      {"ColorAlpha(RGB(1, 2, 3))", "255"},
      {"ColorRed(RGB(1, 2, 3))", "1"},
      {"ColorGreen(RGB(1, 2, 3))", "2"},
      {"ColorBlue(RGB(1, 2, 3))", "3"},
      {"HSB(0, 255, 255)", "RGBA(255,0,0,255)"},
      {"HSB(0, 0, 200)", "RGBA(200,200,200,255)"},
      {"HSB(255, 0, 200)", "RGBA(200,200,200,255)"},
      {"HSB(85, 255, 255)", "RGBA(1,255,0,255)"},
      {"HSBA(0, 255, 255, 16)", "RGBA(255,0,0,16)"},
      {"HSB(300, 255, 255)", "RGBA(0,0,0,255)"},
      {"HSB(-10, 255, 255)", "RGBA(0,0,0,255)"},
      {"ColorHue(blue)", "170"},
      {"ColorHue(lime)", "85"},
      {"ColorHue(red)", "0"},
      {"ColorSaturation(gray)", "0"},
      {"ColorSaturation(red)", "255"},
      {"ColorBrightness(RGB(10, 200, 30))", "200"},
      {"ColorHue(RGB(255, 0, 128))", "235"},
      {"ColorHue(black)", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(EvalText(c.text), c.expected) << c.text;
}

TEST(BuiltinFunctions, HsbRoundTripStaysClose) {
  for (int h = 0; h < 256; h += 15) {
    int r, g, b, h2, s2, v2;
    // Full saturation and brightness keep the hue recoverable; a grey would lose it.
    HsbToRgb(h, 255, 255, r, g, b);
    RgbToHsb(r, g, b, h2, s2, v2);
    const int d = std::abs(h2 - h);
    // Hue is circular, so the shorter way round counts: 254 against 0 differs by 2, not 254.
    EXPECT_LE(std::min(d, 256 - d), 2) << h;
    EXPECT_EQ(v2, 255);
  }
}

TEST(BuiltinFunctions, ConversionsAndKindTests) {
  // Int cuts towards zero. Text puts "&" before markup characters, including "&" itself. Replace
  // scans from the left without overlap, so "aaa" with "aa" to "b" gives "ba", and an empty search
  // text changes nothing.
  const Case cases[] = {
      {"Int(-2.9)", "-2"},
      {"Percent(0.25)", "25.0%"},
      {"IsBool(true)", "true"},
      {"IsInt(1.0)", "false"},
      {"IsFloat(1.0)", "true"},
      {"IsPercent(5%)", "true"},
      {"IsString(\"a\")", "true"},
      {"IsColor(red)", "true"},
      {"IsCommand(@A())", "true"},
      {"IsInt({1})", "false"},
      {"String(12)", "\"12\""},
      {"String(\"x\")", "\"x\""},
      {"String(true)", "\"true\""},
      {"Float(1)", "1.0"},
      {"Text(1.5)", "\"1&.5\""},
      {"Text(\"a<b>\")", "\"a&<b&>\""},
      {"Text(\"1,2\")", "\"1&,2\""},
      {"Text(\"a&b\")", "\"a&&b\""},
      {"Text(true)", "\"true\""},
      {"Text(\"表\")", "\"表\""},
      {"Replace(\"abcabc\", \"bc\", \"X\")", "\"aXaX\""},
      {"Replace(\"abc\", \"\", \"X\")", "\"abc\""},
      {"Replace(\"aaa\", \"aa\", \"b\")", "\"ba\""},
      {"Replace(\"a\", \"abc\", \"X\")", "\"a\""},
      {"Replace(1, \"a\", \"b\")", "COMPILE-FAIL"},
  };
  for (const Case& c : cases) EXPECT_EQ(EvalText(c.text), c.expected) << c.text;
}

TEST(BuiltinFunctions, TextSkipsSecondBytesOfDoubleByteCharacters) {
  // 0x82 0x2E is a cut double-byte character here: the "." is its second
  // byte, copied without an escape.
  EXPECT_EQ(EscapeMarkupText(std::string("\x82.a.", 4)), std::string("\x82.a&.", 5));
  // Replace never starts a match on a second byte: "表" is 0x95 0x5C.
  TestContext ctx;
  // The value ends in one real backslash after the double-byte character; only that one may become
  // X.
  ctx.Declare("t", MakeStringValue("表\\"));
  ctx.Declare("from", MakeStringValue("\\"));
  ScriptEnvironment env(&ctx, nullptr);
  EXPECT_EQ(EvalText(env, "Replace($t, $from, \"X\")"), "\"表X\"");
}

TEST(BuiltinFunctions, SeededRandomSequencesRepeat) {
  ScriptEnvironment env(nullptr, nullptr);
  EXPECT_EQ(EvalText(env, "srand(5)"), "?");  // void
  EXPECT_TRUE(IsScriptRandomSeeded());
  std::vector<std::string> first;
  for (int i = 0; i < 20; ++i) first.push_back(EvalText(env, "random(1000)"));
  EvalText(env, "srand(5)");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(EvalText(env, "random(1000)"), first[i]);
  // The reference generator's draws with seed 5, top bit cleared, mod 1001.
  MersenneTwister reference;
  reference.Seed(5);
  // The upper bound is inclusive, hence the modulus 1001 for random(1000). Equality over the whole
  // run also shows that each call uses exactly one draw.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(first[i], std::to_string(reference.Next() % 1001));
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(EvalText(env, "random(0)"), "0");
    const std::string r = EvalText(env, "random(1)");
    EXPECT_TRUE(r == "0" || r == "1") << r;
  }
  // Ranges with no draws give 0; the largest range does not overflow.
  EXPECT_EQ(EvalText(env, "random(-1)"), "0");
  EXPECT_EQ(EvalText(env, "random(-2147483647 - 1)"), "0");
  // The number of possible results here is 2147483647 + 1, which does not fit a signed 32-bit int.
  const std::string big = EvalText(env, "random(2147483647)");
  EXPECT_GE(std::stoll(big), 0);
  EXPECT_EQ(EvalText(env, "randomize()"), "?");  // void
}

// The expected fields all differ, so a mix-up between two of them shows. Year and month need
// shifting (107 + 1900, 0 + 1), while weekday and day of the year pass through from zero.
bool FixedTime(std::tm& t) {
  t = std::tm{};
  t.tm_year = 107;  // 2007
  t.tm_mon = 0;     // January
  t.tm_mday = 7;
  t.tm_hour = 13;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_wday = 0;  // Sunday
  t.tm_yday = 6;
  return true;
}

TEST(BuiltinFunctions, LocalTimeFields) {
  SetLocalTimeSourceForTesting(&FixedTime);
  const Case cases[] = {
      {"GetTime_Year()", "2007"},  {"GetTime_Month()", "1"},  {"GetTime_Day()", "7"},
      {"GetTime_Hour()", "13"},    {"GetTime_Minute()", "5"}, {"GetTime_Second()", "9"},
      {"GetTime_WeekDay()", "0"},  {"GetTime_YearDay()", "6"},
  };
  for (const Case& c : cases) EXPECT_EQ(EvalText(c.text), c.expected) << c.text;
  // Must come before the year check below, which would otherwise still read 2007 from the fixed
  // time.
  SetLocalTimeSourceForTesting(nullptr);
  const int year = std::stoi(EvalText("GetTime_Year()"));
  EXPECT_GE(year, 2020);
  EXPECT_EQ(EvalText("IsInt(GetCPUTime())"), "true");
}

TEST(BuiltinFunctions, RegistryHoldsSixtyFourFunctions) {
  FunctionMap& registry = BuiltinFunctionRegistry();
  // Adding or removing a built-in means updating this count, and the one below if the function has
  // a side effect.
  EXPECT_EQ(registry.Names().size(), 64u);
  bool effect = false;
  int withEffect = 0;
  for (const std::string& name : registry.Names()) {
    // HasSideEffect leaves the flag untouched for an unknown name, so a value from the previous
    // round must not linger.
    effect = false;
    ASSERT_TRUE(registry.HasSideEffect(name, effect));
    if (effect) ++withEffect;
  }
  // Operate counts because the text it evaluates may itself assign variables or seed the
  // generator.
  EXPECT_EQ(withEffect, 3);  // srand, randomize, Operate
}

}  // namespace
