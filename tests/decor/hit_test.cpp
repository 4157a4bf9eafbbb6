// Hit areas: the floored point test, the ellipse, hold and the screen's hit
// tests, hover events by geometry, suspension, disabling.
#include "control_support.h"

#include "decor/Button.h"
#include "decor/Hit.h"

using namespace controltest;

namespace {

// Each handler traces one word of its own, so a test can read which events reached the script and
// in what order.
const char kScript[] =
    "class Area {\r\n"
    "  method OnHit_Focus() { Trace(text = \"focus\"); }\r\n"
    "  method OnHit_UnFocus() { Trace(text = \"unfocus\"); }\r\n"
    "  method OnHit_Enable() { Trace(text = \"enable\"); }\r\n"
    "  method OnHit_Disable() { Trace(text = \"disable\"); }\r\n"
    "}\r\n"
    "class Btn {\r\n"
    "  method OnButton_Focus() { Trace(text = \"button-focus\"); }\r\n"
    "  method OnButton_UnFocus() { Trace(text = \"button-unfocus\"); }\r\n"
    "}\r\n"
    "motion Main() { }\r\n";

class HitTest : public ControlTest {
 protected:
  using V = std::vector<std::string>;
  void SetUp() override {
    ControlTest::SetUp();
    WriteScript(kScript);
  }
  // Every area is 100 by 50. The frame of 0 ms after SetPosition brings the placement up to date,
  // so the cursor can be tested against it straight away.
  Hit* AddHit(const std::string& name, double x, double y, int32_t depth, bool hold, const char* cls = "Area") {
    auto* h = new Hit(0, 0, depth, 100, 50, Path("Script\\Main.txt"), CommandValue(cls), hold);
    stage_->Add(name, h);
    h->SetPosition(x, y);
    stage_->Frame(0);
    return h;
  }
  // Takes all pending events but returns only the traces, without their six-character prefix. A
  // bare call throws away what the preparation caused.
  std::vector<std::string> Trace() {
    std::vector<std::string> out;
    for (const std::string& e : TakeEvents())
      if (e.rfind("trace:", 0) == 0) out.push_back(e.substr(6));
    return out;
  }
};

TEST_F(HitTest, ThePointIsFlooredBeforeTheRectangleTest) {
  Hit* h = AddHit("area", 0, 0, 0, true);
  const Transform2D identity;
  // Valid cells run from 0 to 99 and 0 to 49. 99.6 floors to 99 and is inside, while -0.1 floors
  // to -1 and is outside; truncation would have made it 0 and let it in.
  const struct {
    double x, y;
    bool inside;
  } cases[] = {{99.6, 10, true}, {100, 10, false}, {0, 0, true}, {-0.1, 10, false}, {50, 49.9, true}, {50, 50, false}};
  for (const auto& c : cases) EXPECT_EQ(h->ContainsPoint(c.x, c.y, identity, false), c.inside) << c.x << "," << c.y;
  // Through the cursor: the area at x 0.4 puts cursor 100 at local 99.6.
  h->SetPosition(0.4, 0);
  stage_->Frame(16);
  services_.cursorX = 100, services_.cursorY = 10;
  EXPECT_TRUE(h->IsCursorOver());
  // Local x is now 100.6, which floors to 100, one past the last cell.
  services_.cursorX = 101;
  EXPECT_FALSE(h->IsCursorOver());
}

TEST_F(HitTest, AnEllipseLeavesTheCornersOut) {
  Hit* h = AddHit("area", 0, 0, 0, true);
  h->SetHitMode(kHitEllipse);
  const Transform2D identity;
  // Measured from the centre (50, 25), this is 49/50 and 24/25 of the half axes: 0.96 + 0.92 =
  // 1.88, well above the 1 of the ellipse's edge.
  EXPECT_FALSE(h->ContainsPoint(1, 1, identity, false));
  EXPECT_FALSE(h->ContainsPoint(98, 48, identity, false));
  EXPECT_TRUE(h->ContainsPoint(50, 25, identity, false));
  // Forced tests use the rectangle.
  EXPECT_TRUE(h->ContainsPoint(1, 1, identity, true));
  h->SetHitMode(kHitNone);
  // The exact centre, which both other shapes contain, so the miss is due to the mode alone.
  services_.cursorX = 50, services_.cursorY = 25;
  EXPECT_FALSE(h->IsCursorOver());
}

TEST_F(HitTest, HoldDecidesWhetherTheAreaHidesAButtonBelow) {
  auto* b = new Button(0, 0, 0, Path("Script\\Main.txt"), CommandValue("Btn"), true, 0, 0, 0);
  stage_->Add("button", b);
  scripttest::AddTile(*b, "face", 0, 0, 0, 100, 50, 0xFF808080u);
  // Depth 10 puts the area above the button at depth 0, over the same 100 by 50 pixels.
  Hit* h = AddHit("area", 0, 0, 10, false);
  Trace();
  // Hold off: both are hovered.
  MoveTo(20, 20);
  EXPECT_TRUE(b->IsHovered());
  EXPECT_TRUE(h->IsHovered());
  MoveTo(300, 300);
  Trace();
  // Hold on: the area takes the screen's hit test, the button stays out.
  stage_->Root().RemoveChild(h);
  stage_->Frame(16);
  Hit* held = AddHit("held", 0, 0, 10, true);
  MoveTo(20, 20);
  EXPECT_TRUE(held->IsHovered());
  EXPECT_FALSE(b->IsHovered());
  EXPECT_EQ(Trace(), V{"focus"});
}

TEST_F(HitTest, ACoveredAreaIsStillHoveredAndSuspendingItUnfocuses) {
  Hit* h = AddHit("area", 0, 0, 0, true);
  // The cover lies above the area at depth 20, yet the area is hovered, because it goes by its own
  // geometry and not by what is on top.
  scripttest::AddTile(stage_->Root(), "cover", 0, 0, 20, 200, 200, 0xFF000000u);
  stage_->Frame(16);
  Trace();
  MoveTo(10, 10);
  EXPECT_EQ(Trace(), V{"focus"});
  // The loss is sent at once, without a mouse move. After Resume the next frame tests the resting
  // cursor again and finds it still inside.
  h->Suspend();
  EXPECT_EQ(Trace(), V{"unfocus"});
  h->Resume();
  stage_->Frame(16);
  EXPECT_EQ(Trace(), V{"focus"});
}

TEST_F(HitTest, DisabledOrClasslessAreasSendNoHoverEvents) {
  Hit* h = AddHit("area", 0, 0, 0, true);
  Hit* bare = AddHit("bare", 200, 0, 0, true, "");
  Trace();
  h->OnMessage(CommandValue("Disable"));
  EXPECT_EQ(Trace(), V{"disable"});
  MoveTo(10, 10);
  EXPECT_FALSE(h->IsHovered());
  // Even a focus event sent by hand does not reach the script while the area is disabled.
  h->OnMessage(CommandValue("OnHit_Focus"));
  EXPECT_TRUE(Trace().empty());
  h->OnMessage(CommandValue("Enable"));
  stage_->Frame(16);  // the re-test
  EXPECT_EQ(Trace(), (V{"enable", "focus"}));
  // This leaves the first area and enters the second, which has no class. So the only trace is the
  // loss of the first.
  MoveTo(210, 10);
  EXPECT_FALSE(bare->IsHovered());
  EXPECT_EQ(Trace(), V{"unfocus"});
  // The area never consumes a message.
  EXPECT_EQ(Down(10, 10), 0);
}

}  // namespace
