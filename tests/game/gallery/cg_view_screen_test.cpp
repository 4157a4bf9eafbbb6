// The picture viewer on a UI script of its own: stepping by clicks, keys and
// the wheel, panning by keys and by dragging (the 4-pixel threshold, the
// clamps), leaving, the cover, the counted mouse capture on every path, the
// Ctrl speed-up, a clone's cover and the empty list.
#include <gtest/gtest.h>

#include "decor/ImageBase.h"
#include "decors/ColorDecor.h"
#include "game/gallery/CGViewScreen.h"
#include "game/gallery/gallery_screens_support.h"
#include "graphics/PixelBuffer.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "script/vm/ScriptServices.h"

namespace {

namespace msg = platform::msg;
namespace vk = platform::vk;
using Log = std::vector<std::string>;

// "Change" and "ChangeInstant" make the new picture "Image" at once; "Exit"
// takes 320 ms.
const char kCGView[] =
    "motion Main() { }\r\n"
    "motion Enter() { System(order = @Enter()); }\r\n"
    "motion ChangeInstant() { Delete(to = \"Image\"); Rename(old = \"NewImage\", new = \"Image\");"
    " System(order = @ChangeInstant()); }\r\n"
    "motion Change() { Delete(to = \"Image\"); Rename(old = \"NewImage\", new = \"Image\");"
    " System(order = @Change()); }\r\n"
    "motion Exit() { System(order = @Exit()); wait 320; }\r\n";

// The viewer with its orders in the screen log.
class Viewer : public CGViewScreen {
 public:
  using CGViewScreen::CGViewScreen;
  void OnEvent(const CommandValue& order) override { ScreenLog().push_back("order:" + order.Name()); }
};

LParam At(int x, int y) { return platform::PackPoint(x, y); }

class CGViewScreenTest : public GameScreenTestBase {
 protected:
  void SetUp() override {
    GameScreenTestBase::SetUp();
    Put("SVGeneral/Script/CGView.txt", kCGView);
    Put("SVGeneral/CG/Small.png", PngBytes(800, 600));
    Put("SVGeneral/CG/Small2.png", PngBytes(320, 240));
    Put("SVGeneral/CG/Large.png", PngBytes(1000, 700));
    Put("SVGeneral/CG/Wide.png", PngBytes(1200, 600));
    Script("Lower.txt", "motion Main() { wait 100000; }\r\n");
    lower_ = new RecordingScreen("Script/Lower.txt", "Main");
    StartGame(lower_);
  }
  Viewer* Open(std::initializer_list<const char*> names, bool wrap = false, PixelBuffer* cover = nullptr) {
    auto* v = new Viewer(wrap);
    for (const char* n : names) v->AddImage(Path(std::string("SVGeneral\\CG\\") + n));
    v->SetCover(cover);
    EXPECT_EQ(lower_->CallSubScreen(v), 0);
    return v;
  }
  static void ImageAt(Viewer* v, double& x, double& y) {
    Decor* image = v->Stage().FindChild("Image");
    ASSERT_NE(image, nullptr);
    image->GetPosition(x, y);
  }
  static std::string Shown(Viewer* v) {
    auto* image = dynamic_cast<ImageBase*>(v->Stage().FindChild("Image"));
    return image ? image->GetPath().Text() : std::string();
  }
  static int32_t Captures() { return GetScriptSystemServices().CaptureCount(); }

  RecordingScreen* lower_ = nullptr;
};

TEST_F(CGViewScreenTest, ActivationShowsTheFirstPictureAtOnceOverTheCover) {
  auto* cover = new PixelBuffer;
  ASSERT_EQ(cover->CreateFilled(800, 600, 0xFF102030u), 0);
  Viewer* v = Open({"Large.png", "Small.png"}, false, cover);
  EXPECT_EQ(TakeLog(), (Log{"order:ChangeInstant", "order:Enter"}));
  EXPECT_EQ(v->GetState(), CGViewScreen::kStateShowing);
  EXPECT_FALSE(v->HoldsCover());
  auto* front = dynamic_cast<ImageBase*>(v->Stage().FindChild("Front"));
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->GetDepth(), 2000);
  EXPECT_EQ(front->GetBitmap(), cover);
  EXPECT_TRUE(front->IsVisible());
  EXPECT_NE(Shown(v).find("Large.png"), std::string::npos);
  EXPECT_EQ(v->Stage().FindChild("Image")->GetDepth(), 1000);
  EXPECT_TRUE(v->IsWide());
  EXPECT_TRUE(v->IsTall());
  EXPECT_EQ(v->MinimumX(), -200);
  EXPECT_EQ(v->MinimumY(), -100);

  // Without a cover: opaque black.
  Viewer* w = Open({"Small.png"});
  auto* black = dynamic_cast<ColorDecor*>(w->Stage().FindChild("Front"));
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->GetDepth(), 2000);
  EXPECT_FALSE(w->IsWide());
  EXPECT_FALSE(w->IsTall());
}

TEST_F(CGViewScreenTest, AClickOnAPictureThatFitsAdvancesAndTakesNoCapture) {
  Viewer* v = Open({"Small.png", "Small2.png"});
  TakeLog();
  EXPECT_EQ(SendTo(*v, msg::LButtonDown, 0, At(100, 100)), 0);
  EXPECT_EQ(Captures(), 0);
  // Moving over a picture that cannot be panned is no drag.
  SendTo(*v, msg::MouseMove, 0, At(300, 300));
  EXPECT_EQ(SendTo(*v, msg::LButtonUp, 0, At(300, 300)), 0);
  EXPECT_EQ(v->CurrentIndex(), 1);
  EXPECT_EQ(TakeLog(), (Log{"order:Change"}));
  EXPECT_NE(Shown(v).find("Small2.png"), std::string::npos);
  EXPECT_EQ(Captures(), 0);
}

TEST_F(CGViewScreenTest, DraggingALargePictureKeepsItWithinTheScreenAndGivesTheCaptureBack) {
  Viewer* v = Open({"Large.png", "Small.png"});
  double x = 0, y = 0;
  SendTo(*v, msg::LButtonDown, 0, At(400, 300));
  EXPECT_EQ(Captures(), 1);
  EXPECT_TRUE(v->IsCapturing());
  // Up to 4 pixels on each axis: the picture stays.
  SendTo(*v, msg::MouseMove, 0, At(396, 304));
  ImageAt(v, x, y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  // Beyond: the whole distance from the press point, clamped (x at most 0).
  SendTo(*v, msg::MouseMove, 0, At(390, 305));
  ImageAt(v, x, y);
  EXPECT_EQ(x, -10.0);
  EXPECT_EQ(y, 0.0);  // y is clamped to 0 (the picture is already at the top)
  // Later movements follow the cursor exactly, also by one pixel.
  SendTo(*v, msg::MouseMove, 0, At(389, 303));
  ImageAt(v, x, y);
  EXPECT_EQ(x, -11.0);
  EXPECT_EQ(y, -2.0);
  // Far beyond the edges: x within [800 - 1000, 0], y within [600 - 700, 0].
  SendTo(*v, msg::MouseMove, 0, At(-2000, -2000));
  ImageAt(v, x, y);
  EXPECT_EQ(x, -200.0);
  EXPECT_EQ(y, -100.0);
  SendTo(*v, msg::MouseMove, 0, At(3000, 3000));
  ImageAt(v, x, y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  // A drag does not advance; the capture is given back once.
  SendTo(*v, msg::LButtonUp, 0, At(3000, 3000));
  EXPECT_EQ(v->CurrentIndex(), 0);
  EXPECT_EQ(Captures(), 0);
  EXPECT_FALSE(v->IsCapturing());
}

TEST_F(CGViewScreenTest, AClickWithinTheThresholdOnALargePictureNeitherMovesNorAdvances) {
  Viewer* v = Open({"Large.png", "Small.png"});
  SendTo(*v, msg::LButtonDown, 0, At(400, 300));
  SendTo(*v, msg::MouseMove, 0, At(403, 297));
  SendTo(*v, msg::LButtonUp, 0, At(403, 297));
  double x = 1, y = 1;
  ImageAt(v, x, y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(v->CurrentIndex(), 0);
  EXPECT_EQ(Captures(), 0);
  // Without any movement the click advances.
  SendTo(*v, msg::LButtonDown, 0, At(400, 300));
  SendTo(*v, msg::LButtonUp, 0, At(400, 300));
  EXPECT_EQ(v->CurrentIndex(), 1);
  EXPECT_EQ(Captures(), 0);
}

TEST_F(CGViewScreenTest, ThePressEndsWithItsCaptureOnEveryOtherPath) {
  struct Case {
    const char* name;
    std::function<void(Viewer*)> end;
  };
  const Case cases[] = {
      {"a new picture by the wheel", [](Viewer* v) { SendTo(*v, msg::MouseWheel, Wheel(-1)); }},
      {"leaving by the right button", [](Viewer* v) { SendTo(*v, msg::RButtonDown); }},
      {"a second press while held", [](Viewer* v) {
         SendTo(*v, msg::LButtonDown, 0, At(10, 10));
         SendTo(*v, msg::RButtonDown);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer* v = Open({"Large.png", "Wide.png"});
    SendTo(*v, msg::LButtonDown, 0, At(400, 300));
    EXPECT_EQ(Captures(), 1);
    c.end(v);
    EXPECT_EQ(Captures(), 0);
    EXPECT_FALSE(v->IsButtonHeld());
    for (int i = 0; i < 30; ++i) Frame(20);  // leaves, if it was asked to
  }
  // Covered by another screen and destroyed while held.
  Viewer* v = Open({"Large.png"});
  SendTo(*v, msg::LButtonDown, 0, At(400, 300));
  EXPECT_EQ(Captures(), 1);
  v->OnSuspend();
  EXPECT_EQ(Captures(), 0);
  auto* loose = new Viewer(false);
  loose->AddImage(Path("SVGeneral\\CG\\Large.png"));
  EXPECT_EQ(lower_->CallSubScreen(loose), 0);
  SendTo(*loose, msg::LButtonDown, 0, At(400, 300));
  EXPECT_EQ(Captures(), 1);
  manager_.Shutdown();
  EXPECT_EQ(Captures(), 0);
}

TEST_F(CGViewScreenTest, KeysAndTheWheelStepPanAndLeaveAsTheTableSays) {
  Viewer* v = Open({"Wide.png", "Small.png", "Small2.png"});
  double x = 0, y = 0;
  // Arrows pan a wide picture by 8 (x only: it is not taller than 600) and
  // repeat through the key filter's repeat message.
  EXPECT_EQ(Press(*v, vk::Left), 1);
  EXPECT_EQ(Repeat(*v, vk::Left), 1);
  EXPECT_EQ(Press(*v, vk::Down), 1);
  ImageAt(v, x, y);
  EXPECT_EQ(x, -16.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(Press(*v, vk::Right), 1);
  EXPECT_EQ(Press(*v, vk::Right), 1);
  EXPECT_EQ(Press(*v, vk::Right), 1);
  ImageAt(v, x, y);
  EXPECT_EQ(x, 0.0);
  // Shift and Ctrl alone do nothing; other repeats are not taken.
  EXPECT_EQ(Press(*v, vk::Shift), 0);
  EXPECT_EQ(Press(*v, vk::Control), 0);
  EXPECT_EQ(Repeat(*v, vk::Return), 0);
  EXPECT_EQ(v->CurrentIndex(), 0);
  // The wheel and PageUp/PageDown step without taking the message.
  EXPECT_EQ(SendTo(*v, msg::MouseWheel, Wheel(-1)), 0);
  EXPECT_EQ(v->CurrentIndex(), 1);
  EXPECT_EQ(Press(*v, vk::Next), 0);
  EXPECT_EQ(v->CurrentIndex(), 2);
  EXPECT_EQ(Press(*v, vk::Prior), 0);
  EXPECT_EQ(v->CurrentIndex(), 1);
  EXPECT_EQ(SendTo(*v, msg::MouseWheel, Wheel(1)), 0);
  EXPECT_EQ(v->CurrentIndex(), 0);
  // Any other key advances, with Shift held it steps back.
  EXPECT_EQ(Press(*v, vk::Space), 1);
  EXPECT_EQ(Press(*v, vk::Escape), 1);
  EXPECT_EQ(v->CurrentIndex(), 2);
  {
    HeldKey shift(vk::Shift);
    EXPECT_EQ(Press(*v, vk::Return), 1);
  }
  EXPECT_EQ(v->CurrentIndex(), 1);
  // Previous from the first picture leaves (no wrap).
  SendTo(*v, msg::MouseWheel, Wheel(1));
  TakeLog();
  SendTo(*v, msg::MouseWheel, Wheel(1));
  EXPECT_EQ(TakeLog(), (Log{"order:Exit"}));
  EXPECT_EQ(v->GetState(), 1);
  // Nothing steps while it leaves.
  SendTo(*v, msg::MouseWheel, Wheel(-1));
  EXPECT_EQ(v->CurrentIndex(), 0);
}

TEST_F(CGViewScreenTest, NextOnTheLastPictureLeavesUnlessTheViewerWraps) {
  Viewer* v = Open({"Small.png", "Small2.png"});
  Press(*v, vk::Return);
  TakeLog();
  Press(*v, vk::Return);
  EXPECT_EQ(TakeLog(), (Log{"order:Exit"}));
  Frame(319);
  EXPECT_EQ(manager_.GetCurrentScene(), v);
  Frame(1);
  Frame(1);
  EXPECT_EQ(TakeLog(), (Log{"return:"}));
  EXPECT_EQ(manager_.GetCurrentScene(), lower_);

  Viewer* w = Open({"Small.png", "Small2.png"}, true);
  Press(*w, vk::Return);
  Press(*w, vk::Return);
  EXPECT_EQ(w->CurrentIndex(), 0);
  EXPECT_EQ(w->GetState(), CGViewScreen::kStateShowing);
  SendTo(*w, msg::MouseWheel, Wheel(1));
  EXPECT_EQ(w->CurrentIndex(), 1);
}

TEST_F(CGViewScreenTest, CtrlRunsTheScriptThirtyTwoTimesFaster) {
  Viewer* v = Open({"Small.png"});
  SendTo(*v, msg::RButtonDown);
  {
    HeldKey ctrl(vk::Control);
    Frame(9);  // 288 ms of the 320
    EXPECT_EQ(v->GetState(), 1);
    Frame(1);  // 320
  }
  Frame(1);
  EXPECT_EQ(manager_.GetCurrentScene(), lower_);
}

TEST_F(CGViewScreenTest, ACloneOwnsACopyOfTheCoverPicture) {
  auto* v = new Viewer(true);
  v->AddImage(Path("SVGeneral\\CG\\Small.png"));
  auto* cover = new PixelBuffer;
  ASSERT_EQ(cover->CreateFilled(4, 3, 0xFF00FF00u), 0);
  cover->Pixels()[5] = 0xFFFF0000u;
  v->SetCover(cover);
  std::unique_ptr<ScriptScreen> clone(v->Clone());
  auto* copy = dynamic_cast<CGViewScreen*>(clone.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->HoldsCover());
  EXPECT_NE(copy->Cover(), cover);
  EXPECT_EQ(copy->Cover()->Width(), 4);
  EXPECT_EQ(copy->Cover()->Height(), 3);
  EXPECT_EQ(copy->Cover()->GetPixel(1, 1), 0xFFFF0000u);
  EXPECT_EQ(copy->Cover()->GetPixel(0, 0), 0xFF00FF00u);
  EXPECT_TRUE(copy->Wraps());
  EXPECT_EQ(copy->Images().size(), 1u);
  // Both go (each frees its own picture once).
  delete v;
  clone.reset();
}

TEST_F(CGViewScreenTest, AnEmptyPictureListIsFatal) {
  auto* v = new Viewer(false);
  EXPECT_TRUE(Fails([&] { lower_->CallSubScreen(v); }));
  ExpectBoxes({{"Internal Error", kSourceCGView, kLineCGViewNoImage}});
}

}  // namespace
