// Opacity, rotation, the directive turn, zoom, tempo and colour: values
// read in Begin, their kinds and the reports of the ones they refuse.
#include "commands/PropertyOperations.h"
#include "commands_support.h"
#include "decor/Decor.h"
#include "decor/Surface.h"

using cmdtest::BoxDecor;
using cmdtest::HasReport;
using cmdtest::Stage;
using cmdtest::TakeBoxes;

namespace {

double OpacityOf(Decor& d) {
  double o = 0;
  d.GetOpacity(&o);
  return o;
}
double RotationOf(Decor& d) {
  double r = 0;
  d.GetRotation(&r);
  return r;
}

// A percentage is held as a fraction, and the fade is linear from the value the decor has when the
// operation is applied. Going from 1.0 to 0.5, half the time gives 1.0 - 0.5 * 0.5 = 0.75.
TEST(Opacity, PercentFromTheCurrentValue) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  OpacityOperation half(1000, MakePercentValue(50), false, nullptr);
  a->ApplyOperation(half);
  s.Step(500);
  EXPECT_DOUBLE_EQ(OpacityOf(*a), 0.75);
  s.Step(500);
  EXPECT_DOUBLE_EQ(OpacityOf(*a), 0.5);
  // The whole list is compared, so a notice sent at the halfway point, or a second one at the end,
  // would fail here.
  EXPECT_EQ(s.Host().notices, std::vector<int32_t>({kOperationOpacity}));

  // Relative from 0.8 aims at 1.3; the decor shows 1.0 once past it.
  a->SetOpacity(0.8);
  OpacityOperation more(1000, MakePercentValue(50), true, nullptr);
  a->ApplyOperation(more);
  // After 200 of 1000 the value is 0.8 + 0.5 * 0.2 = 0.9. Had the target been cut to 1.0 before
  // the fade, this would read 0.84. At 500 the sum is 1.05, which shows as 1.0.
  s.Step(200);
  EXPECT_DOUBLE_EQ(OpacityOf(*a), 0.9);
  s.Step(300);
  EXPECT_DOUBLE_EQ(OpacityOf(*a), 1.0);

  // The factory takes a plain fraction and wraps it as a percentage, the kind Begin accepts; a
  // bare number is refused, as the next test shows. With zero time the value is in place without a
  // Step.
  std::unique_ptr<OpacityOperation> built(OpacityOperation::InitWithAlpha(0, 0.25, false, nullptr));
  EXPECT_EQ(built->Alpha().Kind(), TypeKind::Percent);
  a->ApplyOperation(*built);
  EXPECT_DOUBLE_EQ(OpacityOf(*a), 0.25);
}

// A value of the wrong kind can be put into an operation without complaint. The refusal comes only
// when the operation is applied, as an exception plus a report.
TEST(Opacity, NumbersAndOtherWordsFailWhenItBegins) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  TakeBoxes();
  OpacityOperation real(0, MakeNumberValue(0.5), false, nullptr);
  EXPECT_THROW(a->ApplyOperation(real), CException_Internal);
  // Both refusals share source 20235, and the line tells them apart: 87 for a kind that is not
  // accepted, 83 for an unknown word.
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20235, 87));
  OpacityOperation word(0, MakeStringValue("Half"), false, nullptr);
  EXPECT_THROW(a->ApplyOperation(word), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20235, 83));
  // "Intact" is a word that is accepted, and it keeps the current value. The opacity is first
  // moved to 0.4 so that a reset to 1.0 would be noticed.
  OpacityOperation intact(0, MakeStringValue("Intact"), false, nullptr);
  a->SetOpacity(0.4);
  a->ApplyOperation(intact);
  EXPECT_DOUBLE_EQ(OpacityOf(*a), 0.4);
}

// A percentage counts as a share of a full turn, so 25% is 90 degrees, while an integer is taken
// as degrees. The second operation is relative and adds its 90 to the 90 already there.
TEST(Rotate, KindsOfAngle) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  RotateOperation quarter(0, MakePercentValue(25), false, nullptr);
  a->ApplyOperation(quarter);
  EXPECT_DOUBLE_EQ(RotationOf(*a), 90.0);
  RotateOperation more(0, MakeIntValue(90), true, nullptr);
  a->ApplyOperation(more);
  EXPECT_DOUBLE_EQ(RotationOf(*a), 180.0);
  TakeBoxes();
  RotateOperation colour(0, MakeColorValue(0xFF000000u), false, nullptr);
  EXPECT_THROW(a->ApplyOperation(colour), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20242, 63));
}

// From 0 to a heading of 270 the short way is 90 degrees backwards, so the rotation counts down
// through negative values instead of climbing through 270 of them.
TEST(RotateDirective, TurnsTheShortWayAndSnaps) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  a->SetHeading(270.0);
  RotateDirectiveOperation turn(0.0, false, 100.0);
  a->ApplyOperation(turn);
  std::vector<double> seen;
  for (int i = 0; i < 1000; ++i) {
    s.Step(1);
    const double r = RotationOf(*a);
    // Only changes are recorded. The loop steps by 1 while the rotation moves once in 10, so most
    // readings repeat the previous one.
    if (seen.empty() || seen.back() != r) seen.push_back(r);
  }
  // 0 until the first step, -1, -2 ... -89, then the snap onto 270.
  ASSERT_EQ(seen.size(), 91u);
  // The 91 values are the starting 0, the 89 negative steps and the final 270. The value -90 never
  // shows, because the last step writes the heading itself.
  EXPECT_DOUBLE_EQ(seen[0], 0.0);
  for (int i = 1; i <= 89; ++i) EXPECT_NEAR(seen[static_cast<size_t>(i)], -i + 0.0, 1e-9) << i;
  EXPECT_DOUBLE_EQ(seen.back(), 270.0);
  EXPECT_EQ(a->GetRestOperationTime(kOperationRotate), 0u);
  // No time is left, yet the operation still counts as running. A directive has no end of its own:
  // it goes on following the heading.
  EXPECT_TRUE(a->IsOperationRunning(kOperationRotate));

  // Here 10.0 is an offset added to the heading, and the instant flag skips the gradual turn. The
  // heading is changed after the operation is applied, so 45 + 10 = 55 shows that it is read again
  // on a later step.
  RotateDirectiveOperation instant(10.0, true, 0.0);
  a->ApplyOperation(instant);
  a->SetHeading(45.0);
  s.Step(1);
  EXPECT_DOUBLE_EQ(RotationOf(*a), 55.0);
}

TEST(RotateDirective, QuarterTurnTakesNinetySteps) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  a->SetHeading(90.0);
  RotateDirectiveOperation turn(0.0, false, 100.0);
  a->ApplyOperation(turn);
  // One degree is turned per 10 units of time. The extra 1 puts the reading at 891, clear of the
  // boundary of the 89th step; 10 more reach 901, just past the 90th.
  s.Step(10 * 89 + 1);  // 89 steps
  EXPECT_NEAR(RotationOf(*a), 89.0, 1e-9);
  s.Step(10);
  EXPECT_DOUBLE_EQ(RotationOf(*a), 90.0);
}

// An integer is a wanted size in pixels and a percentage is a factor. Width 200 on a decor 100
// wide gives 200 / 100 = 2.0, while 50% gives 0.5 whatever the height.
TEST(Zoom, PixelWidthsPercentagesAndEmptyDecors) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 100, 50);
  ZoomOperation wide(0, MakeIntValue(200), MakePercentValue(50), false, false, nullptr);
  a->ApplyOperation(wide);
  double sx = 0, sy = 0;
  a->GetScale(&sx, &sy);
  EXPECT_DOUBLE_EQ(sx, 2.0);
  EXPECT_DOUBLE_EQ(sy, 0.5);
  // A pixel width cannot be turned into a factor when the decor is 0 wide, so the scale must stay
  // at the 1.5 set beforehand.
  BoxDecor* empty = s.Add("E", 0, 0, 0, 0);
  empty->SetScale(1.5, 1.5);
  ZoomOperation none(0, MakeIntValue(200), MakeStringValue("Intact"), false, false, nullptr);
  empty->ApplyOperation(none);
  empty->GetScale(&sx, &sy);
  EXPECT_DOUBLE_EQ(sx, 1.5);
  TakeBoxes();
  // "Intact" is valid for the horizontal value, so the report can only come from the vertical word
  // "Big".
  ZoomOperation bad(0, MakeStringValue("Intact"), MakeStringValue("Big"), false, false, nullptr);
  EXPECT_THROW(a->ApplyOperation(bad), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20257, 100));
}

// The tempo falls from 1.0 to 0.5 while the operation runs. If its clock followed the decor's own
// slowing tempo, more than 500 would remain after the first Step; exactly 500 shows that it does
// not.
TEST(Tempo, TakesItsTimeInScreenTime) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  TempoOperation slow(1000, 0.5, false, nullptr);
  a->ApplyOperation(slow);
  s.Step(500);
  double t = 0;
  a->GetTempo(&t);
  EXPECT_DOUBLE_EQ(t, 0.75);
  EXPECT_EQ(a->GetRestOperationTime(kOperationTempo), 500u);
  s.Step(500);
  a->GetTempo(&t);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_EQ(s.Host().notices, std::vector<int32_t>({kOperationTempo}));
}

// A minimal concrete Surface with a fixed size of 10 by 10, used because the colour operation
// needs a decor that has a colour, which BoxDecor does not offer.
class Tinted : public Surface {
 public:
  Tinted() : Surface(0, 0, 0, 1, false) {}
  Decor* Clone() const override { return new Tinted(*this); }
  int32_t GetTypeId() const override { return 3998; }
  void GetSize(int32_t* w, int32_t* h) override { *w = *h = 10; }
};

TEST(Color, EachChannelByItself) {
  Stage s;
  Tinted* a = s.AddDecor("A", new Tinted());
  a->SetColor(0xC8000000u);
  ColorOperation to(1000, 0x64C8C8C8u, nullptr);
  a->ApplyOperation(to);
  s.Step(500);
  // Alpha goes from 0xC8 (200) to 0x64 (100) and is 150, or 0x96, halfway. The other channels go
  // from 0 to 200 and are 100, or 0x64. Interpolating the packed number as a whole would carry
  // between channels.
  EXPECT_EQ(a->GetColor(), 0x96646464u);
  s.Step(500);
  EXPECT_EQ(a->GetColor(), 0x64C8C8C8u);
  EXPECT_EQ(s.Host().notices, std::vector<int32_t>({kOperationEffect}));
  // A decor without a colour ignores the family.
  BoxDecor* plain = s.Add("B", 0, 0, 1, 1);
  plain->ApplyOperation(to);
  EXPECT_FALSE(plain->IsOperationRunning(kOperationEffect));
}

TEST(Color, NoTimeTakesTheColourAtOnce) {
  // A zero-time operation takes its end value in the update it gets when
  // applied, then sends its notice: Color(to, color) without a time recolours
  // at once.
  Stage s;
  Tinted* a = s.AddDecor("A", new Tinted());
  a->SetColor(0xFF0000FFu);
  ColorOperation to(0, 0xFFFF0000u, nullptr);
  a->ApplyOperation(to);
  EXPECT_EQ(a->GetColor(), 0xFFFF0000u);
  EXPECT_FALSE(a->IsOperationRunning(kOperationEffect));
  EXPECT_EQ(s.Host().notices, std::vector<int32_t>({kOperationEffect}));
}

// The same rules as in Begin, applied to the value alone with no decor present. These reports are
// titled "Sintax Error" and carry other line numbers than those raised when an operation is
// applied.
TEST(PropertyChecks, CompileTimeKeywords) {
  TakeBoxes();
  CheckOpacityKeyword(MakePercentValue(5));
  CheckOpacityKeyword(MakeStringValue("Intact"));
  CheckAngleKeyword(MakeNumberValue(1.5));
  CheckZoomXKeyword(MakeIntValue(3));
  EXPECT_TRUE(TakeBoxes().empty());
  // The four checks share one signature, so a function pointer lets a single loop drive them. Each
  // has two rows: first an unknown word, then a kind that is not accepted.
  struct Case {
    void (*check)(const Variant&);
    Variant value;
    int source, line;
  };
  const Case cases[] = {
      {CheckOpacityKeyword, MakeStringValue("Half"), 20235, 126}, {CheckOpacityKeyword, MakeIntValue(1), 20235, 129},
      {CheckAngleKeyword, MakeStringValue("x"), 20242, 88},       {CheckAngleKeyword, MakeBoolValue(true), 20242, 91},
      {CheckZoomXKeyword, MakeStringValue("x"), 20257, 129},      {CheckZoomXKeyword, MakeColorValue(0), 20257, 132},
      {CheckZoomYKeyword, MakeStringValue("y"), 20257, 146},      {CheckZoomYKeyword, MakeColorValue(0), 20257, 149},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(c.check(c.value), CException_Internal);
    // Taking the boxes on every pass keeps one case from being satisfied by the report of the case
    // before it.
    EXPECT_TRUE(HasReport(TakeBoxes(), "Sintax Error", c.source, c.line)) << c.line;
  }
}

}  // namespace
