// Movers: the Move targets by numbers, percentages and keywords against the
// reference decor, pitch, replacement, the shake's jitter, the curve movers
// in both forms and homing.
#include <cmath>

#include "commands/Movers.h"
#include "commands_support.h"
#include "core/CRand.h"
#include "decor/Decor.h"

using cmdtest::BoxDecor;
using cmdtest::Stage;

namespace {

// The kind of value decides how Move reads a target: a string is a keyword, an integer a plain
// coordinate, and a percentage a share of the reference decor's size.
Variant Word(const char* s) { return MakeStringValue(s); }
Variant Int(int32_t v) { return MakeIntValue(v); }
Variant Pct(double v) { return MakePercentValue(v); }

void PositionOf(Decor& d, double* x, double* y) { d.GetPosition(*x, *y); }

TEST(Move, KeywordsMeasureAgainstTheReferenceDecor) {
  Stage s;
  BoxDecor* a = s.Add("A", 7, 9, 100, 50);
  MoveOperation centre(0, Word("Center"), Word("Middle"), false, false, 1, false, nullptr);
  a->ApplyOperation(centre);
  double x, y;
  PositionOf(*a, &x, &y);
  // The root is 800 x 600, so the centred place is (800 - 100) / 2 = 350 and (600 - 50) / 2 = 275.
  // The decor's earlier place (7, 9) plays no part.
  EXPECT_DOUBLE_EQ(x, 350.0);
  EXPECT_DOUBLE_EQ(y, 275.0);

  // Under a plain Node the reference is 0 x 0.
  Node* group = s.AddDecor("G", new Node(0, 0, 0));
  auto* b = new BoxDecor(0, 0, 100, 50);
  group->AttachAt("B", b);
  b->Setup();
  // The same prototype is used again under another parent. Its target is worked out when it begins
  // on a decor, so here (0 - 100) / 2 = -50 and (0 - 50) / 2 = -25 come out.
  b->ApplyOperation(centre);
  PositionOf(*b, &x, &y);
  EXPECT_DOUBLE_EQ(x, -50.0);
  EXPECT_DOUBLE_EQ(y, -25.0);

  // The rest of the table on the 800 x 600 root, origin (10, 4).
  a->SetOrigin(10, 4);
  struct Case {
    const char* x;
    const char* y;
    double ex, ey;
  };
  // Out places the decor just beyond an edge, In places it flush inside, and On centres it over
  // the edge. The origin is added in each case: InRight gives 800 + 10 - 100 = 710.
  const Case cases[] = {
      {"OutLeft", "OutTop", 10 - 100, 4 - 50},   {"InLeft", "InTop", 10, 4},
      {"InRight", "InBottom", 800 + 10 - 100, 600 + 4 - 50}, {"OutRight", "OutBottom", 810, 604},
      {"OnLeft", "OnTop", 10 - 50, 4 - 25},      {"OnRight", "OnBottom", 800 + 10 - 50, 600 + 4 - 25},
  };
  for (const Case& c : cases) {
    MoveOperation m(0, Word(c.x), Word(c.y), true, true, 1, false, nullptr);  // keywords ignore relative
    a->ApplyOperation(m);
    PositionOf(*a, &x, &y);
    EXPECT_DOUBLE_EQ(x, c.ex) << c.x;
    EXPECT_DOUBLE_EQ(y, c.ey) << c.y;
  }
  MoveOperation intact(0, Word("Intact"), Int(5), false, false, 1, false, nullptr);
  a->ApplyOperation(intact);
  PositionOf(*a, &x, &y);
  // Intact keeps the x left by the last row of the table, 760, while the plain number 5 is taken
  // as it is, without the origin being added.
  EXPECT_DOUBLE_EQ(x, 800 + 10 - 50);
  EXPECT_DOUBLE_EQ(y, 5.0);
}

TEST(Move, PercentAndRelativeTargets) {
  Stage s;
  BoxDecor* a = s.Add("A", 30, 40, 10, 10);
  MoveOperation half(0, Pct(50), Int(0), false, false, 1, false, nullptr);
  a->ApplyOperation(half);
  double x, y;
  PositionOf(*a, &x, &y);
  // 50 % of the root's width of 800 is 400.
  EXPECT_DOUBLE_EQ(x, 400.0);
  a->SetPosition(30, 40);
  MoveOperation halfRelative(0, Pct(50), Int(10), true, true, 1, false, nullptr);
  a->ApplyOperation(halfRelative);
  PositionOf(*a, &x, &y);
  // A relative percentage is still measured on the reference decor and then added to the present
  // place: 30 + 400 = 430, and 40 + 10 = 50 on y.
  EXPECT_DOUBLE_EQ(x, 430.0);
  EXPECT_DOUBLE_EQ(y, 50.0);
  // Relative on y only: x keeps its place, y moves 10 down.
  MoveOperation down(0, Word("Intact"), Int(10), false, true, 1, false, nullptr);
  a->ApplyOperation(down);
  PositionOf(*a, &x, &y);
  EXPECT_DOUBLE_EQ(x, 430.0);
  EXPECT_DOUBLE_EQ(y, 60.0);
}

TEST(Move, PitchMovesInEqualJumps) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  // The distance and the time are both 1000, so an even move would advance 10 units with each 10
  // ms step of the loop. The pitch of 100 holds it back until a whole jump is due.
  MoveOperation m(1000, Int(1000), Int(0), false, false, 100, false, nullptr);
  a->ApplyOperation(m);
  std::vector<double> seen;
  for (int t = 10; t <= 1000; t += 10) {
    s.Step(10);
    double x, y;
    PositionOf(*a, &x, &y);
    // Recording a position just when it changes turns the 100 samples into the list of distinct
    // stops. The steps are finer than the jumps, so a skipped or extra stop would show.
    if (seen.empty() || seen.back() != x) seen.push_back(x);
  }
  // 0 for the first 100 ms, then ten jumps: 100, 200, ... 1000.
  ASSERT_EQ(seen.size(), 11u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_DOUBLE_EQ(seen[i], 100.0 * i);
}

TEST(Move, ReplacedMoveSendsOneNoticeAndTheNewOneStartsThere) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  MoveOperation first(1000, Int(1000), Int(0), false, false, 1, false, nullptr);
  a->ApplyOperation(first);
  s.Step(400);
  EXPECT_TRUE(s.Host().notices.empty());
  // 1000 - 400 = 600 ms remain, and the decor stands at x = 400, which the next move takes as its
  // start.
  EXPECT_EQ(a->GetRestOperationTime(kOperationMove), 600u);
  MoveOperation second(100, Int(0), Word("Intact"), false, false, 1, false, nullptr);
  a->ApplyOperation(second);
  // The replaced move sends its notice at once, while the new one is just starting. Exactly one
  // entry shows that the start of a move is not announced.
  EXPECT_EQ(s.Host().notices, std::vector<int32_t>({kOperationMove}));
  s.Step(50);
  double x, y;
  PositionOf(*a, &x, &y);
  EXPECT_DOUBLE_EQ(x, 200.0);  // halfway from 400 to 0
  s.Step(50);
  EXPECT_EQ(s.Host().notices.size(), 2u);
  EXPECT_FALSE(a->IsOperationRunning(kOperationMove));
}

TEST(Move, ZeroTimeNotifiesAtOnceAndPrototypeServesMany) {
  Stage s;
  BoxDecor* a = s.Add("A1", 0, 0, 10, 10);
  BoxDecor* b = s.Add("A2", 0, 0, 10, 10);
  BoxDecor* c = s.Add("A3", 0, 0, 10, 10);
  MoveOperation now(0, Int(5), Int(6), false, false, 1, false, nullptr);
  a->ApplyOperation(now);
  EXPECT_EQ(s.Host().notices.size(), 1u);
  EXPECT_DOUBLE_EQ(a->GetHeading(), 0.0);  // a zero-time move writes no heading
  MoveOperation up(1000, Word("Intact"), Int(-100), false, false, 1, false, nullptr);
  // One prototype is applied to all three decors, and each runs a copy with its own time. This is
  // what lets b be stopped below without touching c.
  s.Root().ApplyToMatching("A*", up);
  // y grows downwards, so a move to -100 goes up the screen, and up counts as 90 degrees.
  EXPECT_DOUBLE_EQ(b->GetHeading(), 90.0);
  s.Step(500);
  b->SetPosition(0, 0);
  // A zero-time move with both axes Intact goes nowhere, but it takes the move slot and ends at
  // once. That makes it a way to stop a running move.
  MoveOperation stop(0, Word("Intact"), Word("Intact"), false, false, 1, false, nullptr);
  b->ApplyOperation(stop);  // ends b's move only
  EXPECT_TRUE(c->IsOperationRunning(kOperationMove));
  EXPECT_FALSE(b->IsOperationRunning(kOperationMove));
  double x, y;
  PositionOf(*c, &x, &y);
  // Half of the 1000 ms has passed, so c is halfway to -100, undisturbed by what happened to b.
  EXPECT_DOUBLE_EQ(y, -50.0);
}

TEST(Move, MisspeltKeywordFailsWhenItBegins) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  cmdtest::TakeBoxes();
  // The constructor takes the misspelt word, since keywords are resolved when the move begins. The
  // exception therefore comes from ApplyOperation.
  MoveOperation bad(0, Word("Centre"), Int(0), false, false, 1, false, nullptr);
  EXPECT_THROW(a->ApplyOperation(bad), CException_Internal);
  EXPECT_TRUE(cmdtest::HasReport(cmdtest::TakeBoxes(), "Internal Error", 20228, 191));
  // A boolean is neither a number, a percentage nor a keyword, and it is reported from a different
  // place than an unknown word.
  MoveOperation badKind(0, Int(0), MakeBoolValue(true), false, false, 1, false, nullptr);
  EXPECT_THROW(a->ApplyOperation(badKind), CException_Internal);
  EXPECT_TRUE(cmdtest::HasReport(cmdtest::TakeBoxes(), "Internal Error", 20228, 226));
}

TEST(Move, CompileTimeKeywordChecks) {
  cmdtest::TakeBoxes();
  CheckPositionXKeyword(Word("OnRight"));
  CheckPositionYKeyword(Pct(10));
  EXPECT_TRUE(cmdtest::TakeBoxes().empty());
  // Middle belongs to the y axis and is refused for x. These checks need no decor, and their
  // caption differs from the Internal Error that a bad target gives once the move begins.
  EXPECT_THROW(CheckPositionXKeyword(Word("Middle")), CException_Internal);
  EXPECT_TRUE(cmdtest::HasReport(cmdtest::TakeBoxes(), "Sintax Error", 20228, 291));
  EXPECT_THROW(CheckPositionYKeyword(MakeColorValue(0)), CException_Internal);
  EXPECT_TRUE(cmdtest::HasReport(cmdtest::TakeBoxes(), "Sintax Error", 20228, 325));
}

TEST(MoveShake, ShakesOnlyTheAxisWithAnAmplitude) {
  Stage s;
  BoxDecor* a = s.Add("A", 100, 100, 10, 10);
  // A fixed seed makes the random offsets the same in each run, so the count of changes below
  // cannot vary from one run to the next.
  CRand::Runtime().Seed(7);
  // The amplitudes are 0, 0 for x and 3, 3 for y, with a new offset every 20 ms. Both targets are
  // Intact, so whatever movement is seen comes from the shake.
  MoveShakeOperation shake(1000, Word("Intact"), Word("Intact"), false, false, 0, 0, 3, 3, 20, false, nullptr);
  a->ApplyOperation(shake);
  bool moved = false;
  double last = 100.0;
  int changes = 0;
  // 49 steps of 20 ms end at 980 ms, just short of the end. The last step is made after the loop,
  // because the offset is gone by then.
  for (int t = 0; t < 980; t += 20) {
    s.Step(20);
    double x, y;
    PositionOf(*a, &x, &y);
    EXPECT_DOUBLE_EQ(x, 100.0);
    EXPECT_GE(y, 97.0);
    EXPECT_LE(y, 103.0);
    if (y != 100.0) moved = true;
    if (y != last) ++changes;
    last = y;
  }
  EXPECT_TRUE(moved);
  EXPECT_GT(changes, 30);  // a new offset every interval, redrawn when equal
  s.Step(20);
  double x, y;
  PositionOf(*a, &x, &y);
  EXPECT_DOUBLE_EQ(y, 100.0);  // no offset once the time has run
}

TEST(MoveShake, SaveReturnsToThePathWhenCutShort) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  CRand::Runtime().Seed(3);
  // The path leads from 0 to 100 in x, so at 500 ms it stands at 50, and the shake may push the
  // decor up to 20 off on either axis. The true near the end asks for the return to the path.
  MoveShakeOperation keep(1000, Int(100), Int(0), false, false, 20, 20, 20, 20, 10, true, nullptr);
  a->ApplyOperation(keep);
  s.Step(500);
  double x, y;
  PositionOf(*a, &x, &y);
  EXPECT_NE(x, 50.0);  // shaken off the path
  // Intact holds whatever place it finds. The shake therefore has to put the decor back before
  // this move reads its start, or the shaken place would be kept for good.
  MoveOperation stay(0, Word("Intact"), Word("Intact"), false, false, 1, false, nullptr);
  a->ApplyOperation(stay);  // ends the shake: back on the path first
  PositionOf(*a, &x, &y);
  EXPECT_DOUBLE_EQ(x, 50.0);
  EXPECT_DOUBLE_EQ(y, 0.0);
}

TEST(MoveShake, ConstructorRefusesWhatItCannotRun) {
  cmdtest::TakeBoxes();
  // An interval of 0 is refused, and so is the single negative amplitude below, each from its own
  // check.
  EXPECT_THROW(MoveShakeOperation(10, Int(0), Int(0), false, false, 0, 0, 0, 0, 0, false, nullptr),
               CException_Internal);
  EXPECT_TRUE(cmdtest::HasReport(cmdtest::TakeBoxes(), "Internal Error", 20230, 16));
  EXPECT_THROW(MoveShakeOperation(10, Int(0), Int(0), false, false, 0, 0, 0, -1, 5, false, nullptr),
               CException_Internal);
  EXPECT_TRUE(cmdtest::HasReport(cmdtest::TakeBoxes(), "Internal Error", 20230, 20));
}

// Gives a braced list a real vector type, so that it can be kept in an auto variable and shared by
// two operations.
std::vector<CurveControlPoint> Points(std::initializer_list<CurveControlPoint> l) { return l; }

TEST(CurveMove, BezierHalfTimeAndHeading) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  CurveMoveOperation bezier(CurveKind::kBezier, false, 1000, Points({{0, 0}, {0, 100}, {100, 100}, {100, 0}}), false,
                            nullptr);
  a->ApplyOperation(bezier);
  s.Step(500);
  double x, y;
  PositionOf(*a, &x, &y);
  // A cubic curve at t = 0.5 weighs its points 1, 3, 3, 1 over 8: x is (300 + 100) / 8 = 50 and y
  // is (300 + 300) / 8 = 75, the top of the arch.
  EXPECT_NEAR(x, 50.0, 1e-9);
  EXPECT_NEAR(y, 75.0, 1e-9);
  EXPECT_NEAR(a->GetHeading(), 0.0, 1e-9);  // moving right
  s.Step(500);
  PositionOf(*a, &x, &y);
  EXPECT_NEAR(x, 100.0, 1e-9);
  EXPECT_NEAR(y, 0.0, 1e-9);
}

TEST(CurveMove, BSplineOfTwoPointsIsAStraightLine) {
  Stage s;
  BoxDecor* a = s.Add("A", 5, 5, 10, 10);
  CurveMoveOperation spline(CurveKind::kBSpline, false, 900, Points({{0, 0}, {90, 45}}), true, nullptr);
  // Two points are given and seven are stored, so the constructor adds points of its own to be
  // able to build the three segments.
  EXPECT_EQ(spline.Segments(), 3);
  EXPECT_EQ(spline.StoredPoints().size(), 7u);
  a->ApplyOperation(spline);
  for (int i = 0; i < 9; ++i) {
    s.Step(100);
    double x, y;
    PositionOf(*a, &x, &y);
    // The points are relative to the start (5, 5), and 45 / 90 is a slope of one half. The check
    // holds the decor to the line without demanding an even speed along it.
    EXPECT_NEAR((y - 5) * 2, x - 5, 1e-9);  // on the line y = x / 2 from (5, 5)
  }
  double x, y;
  PositionOf(*a, &x, &y);
  // The last point is added to the start, 5 + 90 and 5 + 45, so the added points do not keep the
  // spline from reaching its end.
  EXPECT_NEAR(x, 95.0, 1e-9);
  EXPECT_NEAR(y, 50.0, 1e-9);
}

TEST(CurveMove, UniformFormKeepsAnEvenSpeed) {
  // The parametric form runs fast near the ends of this arch and slowly over
  // its top; the uniform form walks equal distances in equal times.
  const auto pts = Points({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
  CurveMoveOperation parametric(CurveKind::kBezier, false, 1000, pts, false, nullptr);
  CurveMoveOperation uniform(CurveKind::kBezier, true, 1000, pts, false, nullptr);
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 1, 1);
  BoxDecor* b = s.Add("B", 0, 0, 1, 1);
  a->ApplyOperation(parametric);
  b->ApplyOperation(uniform);
  double ax = 0, ay = 0, bx = 0, by = 0;
  // The minimum starts far too high and the maximum at 0, so the first measured step sets both.
  double minA = 1e9, maxA = 0, minB = 1e9, maxB = 0;
  for (int i = 0; i < 10; ++i) {
    s.Step(100);
    double x, y;
    PositionOf(*a, &x, &y);
    // This is the straight distance between two samples, slightly less than the way along the
    // curve. That is why the uniform form is allowed a spread of up to 1 below instead of none.
    const double da = std::hypot(x - ax, y - ay);
    ax = x, ay = y;
    PositionOf(*b, &x, &y);
    const double db = std::hypot(x - bx, y - by);
    bx = x, by = y;
    minA = std::min(minA, da), maxA = std::max(maxA, da);
    minB = std::min(minB, db), maxB = std::max(maxB, db);
  }
  EXPECT_GT(maxA - minA, 10.0);
  EXPECT_LT(maxB - minB, 1.0);
  // Evening out the speed must not shift the end: after 1000 ms the uniform form is on the last
  // control point.
  EXPECT_NEAR(bx, 100.0, 1e-9);
  EXPECT_NEAR(by, 0.0, 1e-9);
}

TEST(MoveHoming, SteersTowardsItsTargetAndNeverEnds) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 1, 1);
  s.Add("T", 300, 0, 1, 1);
  MoveHomingOperation homing("T", 60 / 60.0, 0, 1 / 60.0);
  a->ApplyOperation(homing);
  // A homing move has no end time and reports a marker instead of a number. The root passes the
  // marker on when asked for the longest rest, so waiting for everything under it would not
  // finish.
  EXPECT_EQ(a->GetRestOperationTime(kOperationMove), kOperationNoEnd);
  EXPECT_EQ(s.Root().GetRestOperationTime(kOperationAny), kOperationNoEnd);
  // 17 ms is just more than a sixtieth of a second (16.67 ms), so one homing step is due and not
  // two.
  s.Step(17);
  double x, y;
  PositionOf(*a, &x, &y);
  // One step: the angle turned by 1/60 degree towards 0 ... stays near 0; the
  // step grows with the distance (1 + 0.02 x 300).
  EXPECT_NEAR(x, 7.0, 1e-3);
  // The target is held by name, so it can be deleted while the homing runs. The decor then stops
  // moving but keeps the operation in its slot.
  s.Root().DeleteMatching("T");
  s.Step(100);
  double x2, y2;
  PositionOf(*a, &x2, &y2);
  EXPECT_DOUBLE_EQ(x2, x);  // no target: it stays where it is
  EXPECT_TRUE(a->IsOperationRunning(kOperationMove));
}

}  // namespace
