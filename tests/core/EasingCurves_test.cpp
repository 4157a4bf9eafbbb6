// The easing curves by name and code, and Tween.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/EasingCurves.h"
#include "core/Error.h"
#include "core/Tween.h"
#include "platform/MessageBox.h"

namespace {

// The slack of 1e-15 allows for rounding in the sine-based curves, both at the ends and between
// neighbouring grid points.
TEST(EasingCurves, EveryCurveRunsFromZeroToOne) {
  const EasingCurveInfo* t = EasingCurveTable();
  for (int i = 0; i < kEasingCurveCount; ++i) {
    EXPECT_NEAR(t[i].function(0.0), 0.0, 1e-15) << t[i].name;
    EXPECT_NEAR(t[i].function(1.0), 1.0, 1e-15) << t[i].name;
    // Monotonic on a grid.
    double prev = t[i].function(0.0);
    for (int k = 1; k <= 100; ++k) {
      double v = t[i].function(k / 100.0);
      EXPECT_GE(v, prev - 1e-15) << t[i].name << " at " << k;
      prev = v;
    }
  }
}

TEST(EasingCurves, ValuesOfTheTable) {
  struct Case {
    const char* name;
    double t, value;
  } cases[] = {
      {"Linear", 0.3, 0.3},      {"Acc2", 0.5, 0.25},       {"Acc3", 0.5, 0.125},
      {"Acc4", 0.5, 0.0625},     {"Acc5", 0.5, 0.03125},    {"Dec2", 0.5, 0.75},
      {"Dec3", 0.5, 0.875},      {"Dec4", 0.5, 0.9375},     {"Dec5", 0.5, 0.96875},
      {"AccDec2", 0.25, 0.125},  {"AccDec2", 0.75, 0.875},  {"AccDec3", 0.25, 0.0625},
      {"AccDec4", 0.75, 0.96875}, {"AccDec5", 0.5, 0.5},    {"DecAcc2", 0.25, 0.375},
      {"DecAcc2", 0.5, 0.5},     {"DecAcc2", 0.75, 0.625},  {"DecAcc3", 0.25, 0.4375},
      {"DecAcc5", 0.75, 0.515625}, {"DecSig", 0.5, 0.5},    {"AccSig", 0.5, 0.5},
      {"AccSin", 1.0 / 3, 1 - std::cos(M_PI / 6)},          {"DecSin", 1.0 / 3, 0.5},
      {"DecSig", 0.25, std::sin(M_PI / 4) / 2},             {"DecSig", 0.75, 1 - std::sin(M_PI * 0.75) / 2},
  };
  // The two-part curves join two half-size curves at t = 0.5. AccDec2 at 0.25 is half of Acc2 at
  // 0.5, 0.25 / 2 = 0.125; DecAcc5 at 0.75 is 0.5 plus half of Acc5 at 0.5, 0.5 + 0.03125 / 2 =
  // 0.515625.
  for (const Case& c : cases) {
    EasingFunction f = EasingFromName(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_NEAR(f(c.t), c.value, 1e-14) << c.name << " at " << c.t;
  }
}

TEST(EasingCurves, NamesAndCodes) {
  struct Case {
    const char* name;
    uint32_t code;
  } cases[] = {{"Linear", 100}, {"AccSin", 200}, {"Acc2", 201},    {"Acc3", 202},    {"Acc4", 203},
               {"Acc5", 204},   {"DecSin", 300}, {"Dec2", 301},    {"Dec3", 302},    {"Dec4", 303},
               {"Dec5", 304},   {"AccSig", 400}, {"AccDec2", 401}, {"AccDec3", 402}, {"AccDec4", 403},
               {"AccDec5", 404}, {"DecSig", 500}, {"DecAcc2", 501}, {"DecAcc3", 502}, {"DecAcc4", 503},
               {"DecAcc5", 504}};
  // A curve added to the table without a row here fails at once.
  ASSERT_EQ(sizeof cases / sizeof cases[0], static_cast<size_t>(kEasingCurveCount));
  std::vector<EasingFunction> seen;
  for (const Case& c : cases) {
    EasingFunction f = EasingFromName(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    // A curve is known by the address of its function, so two curves sharing one function could
    // not be told apart by name or code.
    for (EasingFunction s : seen) EXPECT_NE(s, f) << c.name;
    seen.push_back(f);
    EXPECT_EQ(EasingCode(f), c.code);
    EXPECT_EQ(EasingName(f), c.name);
    EXPECT_EQ(EasingFromCode(c.code), f);
  }
  // No curve, unknown functions, unknown codes and names.
  EXPECT_EQ(EasingName(nullptr), "Linear");
  EXPECT_EQ(EasingCode(nullptr), 0u);
  // The plus turns the lambda into a plain function pointer. It computes the same as the linear
  // curve, but its address is not in the table, so it has neither name nor code.
  auto stranger = +[](double t) { return t; };
  EXPECT_EQ(EasingName(stranger), "");
  EXPECT_EQ(EasingCode(stranger), 0u);
  EXPECT_EQ(EasingFromCode(0), EaseLinear);
  // An unknown code falls back to the linear curve, while an unknown name gives nullptr. Names are
  // case-sensitive.
  EXPECT_EQ(EasingFromCode(205), EaseLinear);
  EXPECT_EQ(EasingFromName("linear"), nullptr);
  EXPECT_EQ(EasingFromName("AccDec6"), nullptr);
}

TEST(Tween, QuantisedProgress) {
  // The arguments are total time, curve and step. Progress uses the time passed rounded down to a
  // multiple of the step: 250 counts as 200, and 200 / 1000 = 0.2.
  Tween t(1000, EaseLinear, 100);
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(t.Advance(250), 0);
  EXPECT_DOUBLE_EQ(t.Fraction(), 0.2);  // q = 200
  EXPECT_EQ(t.InterpolateInt(0, 10), 2);
  EXPECT_DOUBLE_EQ(t.InterpolateReal(0, 10), 2.0);
  t.Advance(49);  // 299: still q = 200
  EXPECT_DOUBLE_EQ(t.Fraction(), 0.2);
  t.Advance(1);  // 300
  EXPECT_DOUBLE_EQ(t.Fraction(), 0.3);
  // The remaining time comes from the time passed itself, not from the rounded one.
  EXPECT_EQ(t.Remaining(), 700u);
  // The last value is reached exactly at the end, not at the last step.
  t.Advance(699);
  // At 999 the rounded time is still 900, so the fraction stays at 0.9 until the total is reached.
  EXPECT_DOUBLE_EQ(t.Fraction(), 0.9);
  EXPECT_TRUE(t.IsRunning());
  t.Advance(1);
  EXPECT_EQ(t.Fraction(), 1.0);
  EXPECT_FALSE(t.IsRunning());
}

TEST(Tween, ClampsAndFinishedValues) {
  Tween t(100, EaseAcc2, 1);
  t.Advance(70);
  // 140 ms would have passed by now; the counter stops at the total of 100.
  t.Advance(70);
  EXPECT_EQ(t.Current(), 100u);
  EXPECT_EQ(t.Remaining(), 0u);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.InterpolateInt(3, 9), 9);
  // Huge slices do not wrap the counter.
  Tween w(100, nullptr, 1);
  w.Advance(50);
  // A plain 32-bit sum would wrap to 34 and leave the tween running; the time is held at the total
  // instead.
  w.Advance(0xFFFFFFF0u);
  EXPECT_EQ(w.Current(), 100u);

  // A tween of no length is finished from the start and gives the end value, so 0 / 0 never shows
  // up as a fraction. A default-constructed one behaves the same.
  Tween zero(0, EaseDecSin, 1);
  EXPECT_FALSE(zero.IsRunning());
  EXPECT_EQ(zero.Fraction(), 1.0);
  EXPECT_EQ(zero.InterpolateReal(2.5, 7.5), 7.5);
  Tween empty;
  EXPECT_EQ(empty.Step(), 1u);
  EXPECT_EQ(empty.Fraction(), 1.0);
  EXPECT_EQ(empty.InterpolateInt(-4, 4), 4);
}

TEST(Tween, RoundingAndCurves) {
  // A null curve means linear progress, so this tween stands at exactly 0.5.
  Tween half(2, nullptr, 1);
  half.Advance(1);
  EXPECT_EQ(half.InterpolateInt(0, 3), 2);   // 1.5 goes up
  EXPECT_EQ(half.InterpolateInt(0, -3), -1);  // -1.5 goes up too
  // The distance between the ends is 4294967295, too large for an int. The midpoint is -0.5, which
  // rounds up to 0.
  EXPECT_EQ(half.InterpolateInt(-2147483647 - 1, 2147483647), 0);  // no int overflow

  Tween eased(100, EaseAcc2, 1);
  eased.Advance(50);
  EXPECT_DOUBLE_EQ(eased.Fraction(), 0.25);
  EXPECT_EQ(eased.InterpolateInt(0, 100), 25);
  EXPECT_DOUBLE_EQ(eased.InterpolateReal(10, 20), 12.5);

  // Reset also clears the time passed, so the 50 ms from before do not count.
  eased.Reset(400, EaseDecAcc2, 100);
  EXPECT_EQ(eased.Current(), 0u);
  // The fraction before the curve is 100 / 400 = 0.25, which the curve turns into 0.375.
  eased.Advance(199);  // q = 100, f = 0.25
  EXPECT_DOUBLE_EQ(eased.Fraction(), 0.375);
}

TEST(Tween, SavesSixteenBytesAndEveryCurveSurvives) {
  Tween t(1000, EaseDecAcc5, 20);
  t.Advance(333);
  std::vector<uint8_t> bytes;
  {
    ByteStream out(ByteStream::kWrite, &bytes);
    t.Serialize(out);
  }
  // Four little-endian 32-bit values: total 1000 (0x3E8), time passed 333 (0x14D), step 20 and
  // curve code 504 (0x1F8). The time passed is saved unrounded.
  const uint8_t expected[16] = {0xE8, 0x03, 0, 0, 0x4D, 0x01, 0, 0, 20, 0, 0, 0, 0xF8, 0x01, 0, 0};
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(std::memcmp(bytes.data(), expected, 16), 0);
  Tween back;
  {
    ByteStream in(ByteStream::kRead, &bytes);
    back.Serialize(in);
  }
  EXPECT_EQ(back.Curve(), EaseDecAcc5);
  EXPECT_EQ(back.Total(), 1000u);
  EXPECT_EQ(back.Current(), 333u);
  EXPECT_EQ(back.Step(), 20u);

  const EasingCurveInfo* table = EasingCurveTable();
  for (int i = 0; i < kEasingCurveCount; ++i) {
    Tween a(10, table[i].function, 1);
    std::vector<uint8_t> buf;
    ByteStream w(ByteStream::kWrite, &buf);
    a.Serialize(w);
    ByteStream r(ByteStream::kRead, &buf);
    Tween b;
    b.Serialize(r);
    EXPECT_EQ(b.Curve(), table[i].function) << table[i].name;
  }

  // No curve saves code 0 and loads as "Linear"; so does an unknown code.
  Tween none(5, nullptr, 1);
  std::vector<uint8_t> buf;
  ByteStream w(ByteStream::kWrite, &buf);
  none.Serialize(w);
  EXPECT_EQ(buf[12], 0);
  // Byte 12 is the low byte of the curve code, after three fields of four bytes each.
  buf[12] = 0x39;  // 57: no such curve
  ByteStream r(ByteStream::kRead, &buf);
  Tween loaded;
  loaded.Serialize(r);
  EXPECT_EQ(loaded.Curve(), EaseLinear);
}

TEST(Tween, DamagedSaves) {
  // A step of 0 or a time passed beyond the total cannot come back.
  std::vector<uint8_t> bytes = {100, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0};
  // The record holds total 100, time passed 200, step 0 and curve code 100. Loading raises the
  // step to 1 and cuts the time to the total, so the tween comes back finished.
  ByteStream in(ByteStream::kRead, &bytes);
  Tween t;
  t.Serialize(in);
  EXPECT_EQ(t.Step(), 1u);
  EXPECT_EQ(t.Current(), 100u);
  EXPECT_EQ(t.Fraction(), 1.0);
  // A cut record throws the stream's read error.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 10);
  // Ten bytes end in the middle of the step, the third field.
  ByteStream c(ByteStream::kRead, &cut);
  Tween u;
  EXPECT_THROW(u.Serialize(c), CException_IO);
}

TEST(Tween, StepZeroIsFatal) {
  // Boxes of earlier tests would spoil the count of exactly two below.
  platform::ClearRecordedBoxes();
  EXPECT_THROW(Tween(100, EaseLinear, 0), CException_Internal);
  Tween t;
  EXPECT_THROW(t.Reset(100, EaseLinear, 0), CException_Internal);
  std::vector<std::string> boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rfind("Sorvane - Internal Error|内部で不正な処理を行いました", 0), 0u);
  // The constructor and Reset each report for themselves, told apart by the last number before the
  // bracket.
  EXPECT_NE(boxes[0].find("Code: KX05-1.0-10216-56 [00000000]"), std::string::npos);
  EXPECT_NE(boxes[1].find("Code: KX05-1.0-10216-94 [00000000]"), std::string::npos);
  ResetErrorFlagsForTesting();
}

}  // namespace
