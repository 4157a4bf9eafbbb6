// LineDecor: the lines and curves each shape and connection draws through
// the visible children, checked against the drawing calls the rules name;
// the content rectangle; redraws when a point changes.
#include <gtest/gtest.h>

#include <functional>

#include "decors/LineDecor.h"
#include "decors/decors_support.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"

using namespace decorstest;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// A LineDecor with one plain Node per point: the children's positions are the points and their
// depths follow the order of the list. The scene owns a whole Screen, so each one starts from a
// clean black stage.
struct LineScene {
  Screen s;
  LineDecor* line;
  std::vector<Node*> points;
  LineScene(int32_t shape, int32_t connect, const std::vector<std::pair<int, int>>& at, uint8_t quality = 0,
            uint32_t colour = kWhite) {
    line = s.Add("line", new LineDecor(0, 0, 1, shape, connect, colour, quality, 1));
    int depth = 0;
    for (auto [x, y] : at)
      points.push_back(s.Add("p" + std::to_string(depth), new Node(x, y, depth), line)), ++depth;
  }
  // The screen after one frame, against black drawn with fn.
  ::testing::AssertionResult Shows(const std::function<void(PixelBuffer&)>& fn) {
    s.Frame();
    PixelBuffer expected;
    EXPECT_EQ(expected.CreateFilled(800, 600, 0xFF000000), 0);
    const RectI all(0, 0, 800, 600);
    (void)all;
    fn(expected);
    // Compares the colour bytes only, since the alpha byte in the back buffer is not kept by the
    // drawing.
    for (int32_t y = 0; y < 600; ++y)
      for (int32_t x = 0; x < 800; ++x)
        if (((expected.GetPixel(x, y) ^ s.Back().GetPixel(x, y)) & 0xFFFFFFu) != 0)
          return ::testing::AssertionFailure() << "first difference at " << x << ", " << y;
    return ::testing::AssertionSuccess();
  }
};

CurvePoint P(double x, double y) { return CurvePoint{x, y}; }

// The default smooth of 0 goes with LineScene's default quality of 0; a scene built with another
// quality would not match these lines.
void Line(PixelBuffer& b, CurvePoint a, CurvePoint c, uint32_t colour = kWhite, uint8_t smooth = 0) {
  const RectI all(0, 0, 800, 600);
  DrawLineBlend(b, a.x, a.y, c.x, c.y, colour, &all, 1, smooth);
}

// The same three points under each connection. Normal joins neighbours, Loop adds the line from
// the last point back to the first, and Break joins separate pairs, so the third point has no
// partner and only one line is drawn.
TEST(LineDecor, LinearDrawsTwoThreeOrOneLinesThroughThreePoints) {
  const std::vector<std::pair<int, int>> three = {{10, 10}, {60, 10}, {60, 60}};
  const CurvePoint a = P(10, 10), b = P(60, 10), c = P(60, 60);
  EXPECT_TRUE(LineScene(kLineLinear, kConnectNormal, three).Shows([&](PixelBuffer& e) {
    Line(e, a, b), Line(e, b, c);
  }));
  EXPECT_TRUE(LineScene(kLineLinear, kConnectLoop, three).Shows([&](PixelBuffer& e) {
    Line(e, a, b), Line(e, b, c), Line(e, c, a);
  }));
  EXPECT_TRUE(LineScene(kLineLinear, kConnectBreak, three).Shows([&](PixelBuffer& e) { Line(e, a, b); }));
  // An unknown connection draws as Normal.
  EXPECT_TRUE(LineScene(kLineLinear, 9, three).Shows([&](PixelBuffer& e) { Line(e, a, b), Line(e, b, c); }));
}

TEST(LineDecor, AHiddenPointIsSkippedAndBreakCountsOnlyVisiblePoints) {
  LineScene l(kLineLinear, kConnectBreak, {{10, 10}, {30, 80}, {60, 10}, {90, 10}, {120, 40}});
  // If the hidden point still took a place in the pairing, (60, 10) would be joined to (90, 10)
  // instead.
  l.points[1]->SetVisible(false, false);
  // Visible: (10,10) (60,10) (90,10) (120,40): pairs 0-1 and 2-3.
  EXPECT_TRUE(l.Shows([&](PixelBuffer& e) {
    Line(e, P(10, 10), P(60, 10)), Line(e, P(90, 10), P(120, 40));
  }));
  EXPECT_TRUE(l.s.MatchesFullDraw());
}

TEST(LineDecor, CurvesNeedTheirPointsAndCloseAsTheRulesSay) {
  const RectI all(0, 0, 800, 600);
  {
    // Hermite, three points: nothing in Normal; in Loop one curve from p0
    // with tangent p1 back to p0 with tangent p1.
    EXPECT_TRUE(LineScene(kLineHermite, kConnectNormal, {{100, 100}, {40, 0}, {200, 100}}).Shows([](PixelBuffer&) {}));
    // Hermite points come as a position followed by its tangent. The third point is a position
    // without a tangent, so it takes no part in the closing curve.
    EXPECT_TRUE(LineScene(kLineHermite, kConnectLoop, {{100, 100}, {40, 0}, {200, 100}}).Shows([&](PixelBuffer& e) {
      DrawHermiteCurve(e, P(100, 100), P(40, 0), P(100, 100), P(40, 0), kWhite, &all, 1, 0);
    }));
  }
  {
    // Bezier, four points in Loop: only the closing curve p0 p1 p2 p0.
    EXPECT_TRUE(LineScene(kLineBezier, kConnectLoop, {{50, 50}, {150, 20}, {200, 150}, {300, 300}})
                    .Shows([&](PixelBuffer& e) {
                      DrawBezierCurve(e, P(50, 50), P(150, 20), P(200, 150), P(50, 50), kWhite, &all, 1, 0);
                    }));
    // Seven points in Normal: two curves, 0..3 and 3..6.
    const std::vector<std::pair<int, int>> seven = {{10, 10}, {40, 90}, {70, 10}, {100, 90},
                                                    {130, 10}, {160, 90}, {190, 10}};
    // Each further Bezier curve starts at the end of the one before and needs three new points, so
    // 7 = 1 + 2 x 3 points give two curves that share (100, 90).
    EXPECT_TRUE(LineScene(kLineBezier, kConnectNormal, seven).Shows([&](PixelBuffer& e) {
      DrawBezierCurve(e, P(10, 10), P(40, 90), P(70, 10), P(100, 90), kWhite, &all, 1, 0);
      DrawBezierCurve(e, P(100, 90), P(130, 10), P(160, 90), P(190, 10), kWhite, &all, 1, 0);
    }));
  }
  {
    // B-spline: one point gives degenerate segments at that point.
    EXPECT_TRUE(LineScene(kLineBSpline, kConnectNormal, {{70, 70}}).Shows([&](PixelBuffer& e) {
      // One point gives n + 1 = 2 identical segments; drawing it once is enough for the
      // comparison, because repeating an opaque colour changes nothing.
      DrawBSplineCurve(e, P(70, 70), P(70, 70), P(70, 70), P(70, 70), kWhite, &all, 1, 0);
    }));
    // Three points, Normal: n + 1 segments over clamped indices.
    const CurvePoint p[3] = {P(10, 200), P(100, 100), P(200, 200)};
    EXPECT_TRUE(LineScene(kLineBSpline, kConnectNormal, {{10, 200}, {100, 100}, {200, 200}})
                    .Shows([&](PixelBuffer& e) {
                      auto c = [&](int i) { return p[std::clamp(i, 0, 2)]; };
                      // Clamping repeats the end points so the curve reaches them: s = 0 uses
                      // points 0, 0, 0, 1 and s = 3 uses 1, 2, 2, 2.
                      for (int s = 0; s <= 3; ++s)
                        DrawBSplineCurve(e, c(s - 2), c(s - 1), c(s), c(s + 1), kWhite, &all, 1, 0);
                    }));
    // Loop: n segments with wrapped indices.
    EXPECT_TRUE(LineScene(kLineBSpline, kConnectLoop, {{10, 200}, {100, 100}, {200, 200}})
                    .Shows([&](PixelBuffer& e) {
                      // Starts at 2 so that s - 2 is never negative, as the remainder of a
                      // negative number would be a bad index. The segments use points 0 1 2 0,
                      // then 1 2 0 1, then 2 0 1 2.
                      for (int s = 2; s <= 4; ++s)
                        DrawBSplineCurve(e, p[(s - 2) % 3], p[(s - 1) % 3], p[s % 3], p[(s + 1) % 3], kWhite, &all,
                                         1, 0);
                    }));
  }
  {
    // Points: one pixel each, rounded.
    EXPECT_TRUE(LineScene(kLinePoint, kConnectNormal, {{5, 5}, {7, 9}}).Shows([](PixelBuffer& e) {
      // Row is selected by y and then indexed by x, so the point (7, 9) is Row(9)[7].
      e.Row(5)[5] = kWhite;
      e.Row(9)[7] = kWhite;
    }));
  }
}

TEST(LineDecor, TheLinesAlphaFollowsItsOpacity) {
  LineScene l(kLineLinear, kConnectNormal, {{10, 10}, {100, 10}});
  l.line->SetOpacity(0.5);
  // alpha trunc(255 x 0.5) = 127.
  EXPECT_TRUE(l.Shows([&](PixelBuffer& e) { Line(e, P(10, 10), P(100, 10), 0x7FFFFFFF); }));
}

TEST(LineDecor, ContentCoversEveryChildAndHermiteCoversEverything) {
  Screen s;
  LineDecor* line = s.Add("l", new LineDecor(0, 0, 1, kLineLinear, kConnectNormal, kWhite, 1, 1));
  RectI r;
  line->GetContentRect(&r);
  EXPECT_EQ(r, RectI());
  // Start at -1 so that a GetSize that writes nothing is noticed.
  int32_t w = -1, h = -1;
  line->GetSize(&w, &h);
  EXPECT_EQ(w + h, 0);
  s.Add("a", new Node(10, 20, 0), line);
  Node* hidden = s.Add("b", new Node(-5, 40, 1), line);
  hidden->SetVisible(false, false);
  line->GetContentRect(&r);
  // The points (10, 20) and (-5, 40) with one pixel of margin on every side: left -5 - 1 = -6, top
  // 20 - 1 = 19, right 10 + 1 = 11, bottom 40 + 1 = 41.
  EXPECT_EQ(r, RectI(-6, 19, 11, 41));  // trunc(-6), ..., hidden children too
  LineDecor* curve = s.Add("c", new LineDecor(0, 0, 1, kLineHermite, kConnectNormal, kWhite, 1, 1));
  curve->GetContentRect(&r);
  // This curve has no children at all, so the huge rectangle comes from the shape alone.
  EXPECT_EQ(r, RectI(-32768, -32768, 32768, 32768));
  // (10, 20) lies exactly on a point, and still the line does not take the hit.
  EXPECT_FALSE(line->HitTestSelf(10, 20, Transform2D(), true));
}

// After each change the partly repainted back buffer must equal a full drawing, so a pixel left at
// an old place or missing at a new one shows up. The changes build on each other within a scene,
// and both qualities are run because smoothing touches different pixels.
TEST(LineDecor, PartialRedrawsFollowMovedAddedHiddenAndRecolouredPoints) {
  for (uint8_t quality : {0, 1})
    for (int32_t shape : {kLinePoint, kLineLinear, kLineBezier, kLineBSpline}) {
      LineScene l(shape, kConnectLoop, {{100, 100}, {300, 120}, {250, 300}, {120, 260}}, quality);
      l.line->SetPosition(20, 30);
      EXPECT_TRUE(l.s.FrameMatches()) << shape;
      l.points[1]->SetPosition(400, 50);
      EXPECT_TRUE(l.s.FrameMatches()) << shape;
      l.points[2]->SetVisible(false, false);
      EXPECT_TRUE(l.s.FrameMatches()) << shape;
      l.s.Add("p9", new Node(500, 400, 9), l.line);
      EXPECT_TRUE(l.s.FrameMatches()) << shape;
      // points[0] must not be used from here on, since the next Frame purges removed nodes.
      l.line->RemoveChild(l.points[0]);
      EXPECT_TRUE(l.s.FrameMatches()) << shape;
      l.line->GetColorTarget()->SetColor(0xFFFF8000);
      EXPECT_TRUE(l.s.FrameMatches()) << shape;
      l.line->SetPosition(0, 0);
      EXPECT_TRUE(l.s.FrameMatches()) << shape;
    }
  // Hermite covers the whole screen whenever it changes.
  LineScene h(kLineHermite, kConnectNormal, {{100, 100}, {50, 0}, {300, 100}, {0, 50}}, 1);
  EXPECT_TRUE(h.s.FrameMatches());
  // Point 3 is the tangent of the second position, so the curve bends differently while both its
  // ends stay where they are.
  h.points[3]->SetPosition(0, -200);
  EXPECT_TRUE(h.s.FrameMatches());
}

}  // namespace
