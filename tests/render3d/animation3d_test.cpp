// The 3D animation decor: frame timing, looping, the rest time, blank
// frames, and the one-time stretch of its height.

#include <gtest/gtest.h>

#include <string>

#include "decors/AnimationDefinition.h"
#include "graphics/ImageCache.h"
#include "render3d/Animation3D.h"
#include "render3d/Mesh3D.h"
#include "render3d_stage_support.h"
#include "render3d_support.h"

namespace {

// The bytes are exactly the characters of the string, with no terminating zero added.
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Builds a fresh pack on disk for each test, holding two definitions and the pictures they name.
// The tests then step the stage's clock by hand with screen_.Frame(ms), so every expected frame
// number is exact.
class Animation3DTest : public Stage3DTest {
 protected:
  void SetUp() override {
    Stage3DTest::SetUp();
    dir_ = FreshTestDir(CurrentTestName());
    // Main in five.def has five frames, four pictures and a blank, so at 100 ms each one pass
    // lasts 500 ms. nomain.def has an action, but none called Main.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"five.def", Text("image \"a\", \"a.png\", 2, 3\r\nimage \"b\", \"b.png\", 0, 0\r\n"
                          "action Main { image \"a\" image \"b\" image \"a\" image \"b\" blank 1 }\r\n")},
        {"nomain.def", Text("image \"a\", \"a.png\", 0, 0\r\naction Other { image \"a\" }\r\n")}};
    // The pixel count must be width times height, 32 for 8 x 4; the size also fixes the mesh
    // corners checked below.
    files.push_back({"a.png", PngOf(8, 4, std::vector<uint32_t>(32, 0xFFFF0000u))});
    files.push_back({"b.png", PngOf(6, 6, std::vector<uint32_t>(36, 0xFF00FF00u))});
    ASSERT_TRUE(MakePack(dir_, "anim", files));
    GetImageCache().Clear();
  }
  void TearDown() override {
    // The decors give their definitions back before the cache empties.
    screen_.Root().Dispose();
    GetAnimationDefinitionCache().Clear();
    GetImageCache().Clear();
  }
  // The folder "anim" must match the name given to MakePack.
  Path Def(const std::string& name) { return Path(dir_ + "/anim/" + name); }
  std::string dir_;
};

TEST_F(Animation3DTest, FramesFollowTheInterval) {
  Animation3D* a = Add("a", new Animation3D(Def("five.def"), 100, false, 6, 1));
  screen_.Frame(0);
  EXPECT_EQ(a->CurrentFrame(), 0);
  EXPECT_EQ(a->GetRestOperationTime(kOperationAny), 500u);
  EXPECT_TRUE(a->IsOperationRunning(kOperationAny));
  // The anchor pixel (2, 3) of the 8 x 4 picture at the origin.
  EXPECT_EQ(a->GetMesh()->Vertices()[0].position, Vector3(-2, -1, 0));
  // Left is -2 and right 8 - 2 = 6; y points up, so the top is 3 and the bottom 3 - 4 = -1.
  EXPECT_EQ(a->GetMesh()->Vertices()[2].position, Vector3(6, 3, 0));
  // 299 ms is still frame 2 (299 / 100), and one more millisecond starts frame 3.
  screen_.Frame(299);
  EXPECT_EQ(a->CurrentFrame(), 2);
  screen_.Frame(1);
  EXPECT_EQ(a->CurrentFrame(), 3);
  screen_.Frame(99);
  EXPECT_EQ(a->CurrentFrame(), 3);
  screen_.Frame(1);
  // The last frame is blank: nothing shown.
  EXPECT_EQ(a->CurrentFrame(), 4);
  EXPECT_EQ(a->GetMesh()->GetTexture(0), nullptr);
  EXPECT_EQ(a->GetMesh()->Vertices()[2].position, Vector3(0, 0, 0));
  // The blank frame lasts its full interval too, so the end comes at 500 ms, not at 400.
  EXPECT_FALSE(a->IsFinished());
  EXPECT_TRUE(a->IsOperationRunning(kOperationEffect));
  screen_.Frame(100);
  EXPECT_TRUE(a->IsFinished());
  EXPECT_EQ(a->CurrentFrame(), 4);
  EXPECT_FALSE(a->IsOperationRunning(kOperationAny));
  EXPECT_EQ(a->GetRestOperationTime(kOperationAny), 0u);
}

TEST_F(Animation3DTest, LoopingHiddenSilentAndNoMain) {
  Animation3D* loop = Add("loop", new Animation3D(Def("five.def"), 100, true, 6, 1));
  screen_.Frame(0);
  // A loop has no end, so its rest time is the largest 32-bit value.
  EXPECT_EQ(loop->GetRestOperationTime(kOperationAny), static_cast<uint32_t>(-1));
  screen_.Frame(700);
  // 700 ms is one pass of 500 plus 200, which is frame 2.
  EXPECT_EQ(loop->CurrentFrame(), 2);
  EXPECT_TRUE(loop->IsOperationRunning(kOperationAny));
  EXPECT_FALSE(loop->IsOperationRunning(kOperationMove));
  // Hidden: the clock stands still.
  loop->SetVisible(false, false);
  screen_.Frame(300);
  EXPECT_EQ(loop->Elapsed(), 700u);
  EXPECT_FALSE(loop->IsOperationRunning(kOperationAny));
  loop->SetVisible(true, false);
  loop->SetSilent(true);
  EXPECT_FALSE(loop->IsOperationRunning(kOperationAny));
  // Silence outranks looping: the rest time is 0 here, not the endless value.
  EXPECT_EQ(loop->GetRestOperationTime(kOperationAny), 0u);
  Animation3D* none = Add("none", new Animation3D(Def("nomain.def"), 100, false, 6, 1));
  screen_.Frame(16);
  // Without a Main action there is no frame to show, and -1 says so.
  EXPECT_EQ(none->CurrentFrame(), -1);
  EXPECT_FALSE(none->IsOperationRunning(kOperationAny));
}

TEST_F(Animation3DTest, StretchIsAppliedOncePerDecor) {
  Animation3D proto(Def("five.def"), 100, false, 6, 1);
  proto.SetScale(Vector3(1, 2, 1));
  Animation3D* a = Add("a", static_cast<Animation3D*>(proto.Clone()));
  const double stretched = 2 * 1.4142135623730951;
  EXPECT_EQ(a->GetScale().y, stretched);
  a->Teardown();
  a->Setup();
  // Setting up again must not multiply again, or the height would grow to 4.
  EXPECT_EQ(a->GetScale().y, stretched);
  // A copy of the live decor stretches its own scale once.
  Animation3D* b = Add("b", static_cast<Animation3D*>(a->Clone()));
  EXPECT_EQ(b->GetScale().y, stretched);
  // The definition is held once per live decor.
  EXPECT_EQ(GetAnimationDefinitionCache().CountOf(Def("five.def")), 2);
}

TEST_F(Animation3DTest, AZeroIntervalCountsAsOneMillisecond) {
  Animation3D* a = Add("a", new Animation3D(Def("five.def"), 0, false, 6, 1));
  screen_.Frame(3);
  EXPECT_EQ(a->CurrentFrame(), 3);
  // Five frames of 1 ms less the 3 ms elapsed leave 2.
  EXPECT_EQ(a->GetRestOperationTime(kOperationAny), 2u);
}

}  // namespace
