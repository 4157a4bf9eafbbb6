// The scene manager: the order of the screens' steps on push, replace and
// pop, deferred deletion, the share file written only when it changed, and
// the input listeners it hosts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/GameTiming.h"
#include "app/SceneManager.h"
#include "app/ShareFile.h"
#include "app/VariableDefinitions.h"
#include "core/File.h"
#include "core/Path.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/values/Variant.h"

namespace {

// The log lives outside the screens because their last entry is written by their destructors. An
// entry reads "name:step", so one list shows the order across several screens.
std::vector<std::string> g_log;

// A screen that does nothing but log its steps. Tests hand it over with new, and the manager
// deletes it.
class Screen : public Scene {
 public:
  explicit Screen(std::string name, bool returnable = true) : name_(std::move(name)), returnable_(returnable) {}
  ~Screen() override { Log("delete"); }
  void Start(SceneManager&) override { Log("Start"); }
  void Shutdown() override { Log("Shutdown"); }
  void BeginFrame() override { Log("BeginFrame"); }
  void Update(uint32_t ms) override { Log("Update " + std::to_string(ms)); }
  void PrepareDraw(const Transform2D&) override { Log("PrepareDraw"); }
  void Render(PixelBuffer&, const Transform2D&, const RectI&) override { Log("Render"); }
  void Present(DisplayDevice&) override { Log("Present"); }
  void OnSuspend() override { Log("OnSuspend"); }
  void OnResume() override { Log("OnResume"); }
  void InvalidateAll() override { Log("InvalidateAll"); }
  // A screen built with returnable set to false refuses here, which makes PopScene give 2.
  bool CanReturn(Scene* from, const std::string& result) override {
    Log("CanReturn " + Name(from) + " " + result);
    return returnable_;
  }
  void ReclaimSharedDecors(Scene* from, const std::string& result) override { Log("ReclaimSharedDecors " + Name(from) + " " + result); }
  void OnReturnFromSubScreen(Scene* from, const std::string& result) override {
    Log("OnReturnFromSubScreen " + Name(from) + " " + result);
  }
  void DetachSoundObserver() override { Log("DetachSoundObserver"); }
  // The cast is unchecked and holds because the tests give the manager no other kind of scene.
  static std::string Name(Scene* s) { return s ? static_cast<Screen*>(s)->name_ : "null"; }

 private:
  void Log(const std::string& what) { g_log.push_back(name_ + ":" + what); }
  std::string name_;
  bool returnable_;
};

// The variable definitions, the share file, the recorded boxes and resetTiming are global, so each
// test starts by putting them back.
class SceneManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHeadless(true);
    g_log.clear();
    const char* root = std::getenv("SORVANE_TEST_TMP");
    // An unset or empty variable falls back to /tmp; the process id keeps parallel runs apart.
    dir_ = std::string(root && *root ? root : "/tmp") + "/app_scenes_" + std::to_string(::getpid());
    // The share file goes into UserData, so the folder is made fresh: a file left by an earlier
    // run would read as a write.
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/UserData'").c_str()), 0);
    SetBaseDirectory(platform::EnginePathFromNative(dir_));
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    // A player's answer can silence further save errors for the whole process, which would hide
    // the box a later test waits for.
    ResetSaveErrorSuppressionForTesting();
    // The one shared variable; the share file test changes it to make the file differ.
    const std::string text = "share int $Count = 0;";
    GetVariableDefinitions().Parse(text.data(), static_cast<int32_t>(text.size()));
    GetShareFile().Reset();
    resetTiming = false;
  }
  void TearDown() override {
    GetVariableDefinitions().Clear();
    GetShareFile().Reset();
  }
  // This sees only that the file exists, not when it was written, so Forget has to remove it
  // before the next check.
  bool ShareWritten() { return ::access((dir_ + "/UserData/Share.dat").c_str(), F_OK) == 0; }
  void Forget() { std::remove((dir_ + "/UserData/Share.dat").c_str()); }
  std::string dir_;
};

}  // namespace

TEST_F(SceneManagerTest, PushThenPopWithAResult) {
  SceneManager m;
  EXPECT_EQ(m.GetSceneCount(), 0);
  m.Start(new Screen("Title"));
  EXPECT_EQ(m.GetSceneCount(), 1);
  m.PushScene(new Screen("A"));
  EXPECT_EQ(m.GetSceneCount(), 2);
  // A push and a pop each ask for the frame timing to start anew through this flag.
  EXPECT_TRUE(resetTiming);
  g_log.clear();
  resetTiming = false;
  EXPECT_EQ(m.PopScene("Load"), 0);
  EXPECT_TRUE(resetTiming);
  // The screen below is asked first and takes back the shared decors while A is still untouched. A
  // is then suspended and loses its sound observer before Title resumes, and Title hears the
  // result last.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Title:CanReturn A Load", "Title:ReclaimSharedDecors A Load", "A:OnSuspend",
                                             "A:DetachSoundObserver", "Title:OnResume", "Title:InvalidateAll",
                                             "Title:OnReturnFromSubScreen A Load"}));
  EXPECT_EQ(Screen::Name(m.GetCurrentScene()), "Title");
  EXPECT_EQ(m.GetSceneCount(), 1);
  // A waits for the next update: shut down, deleted, then the frame goes on.
  g_log.clear();
  m.Update(16);
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:Shutdown", "A:delete", "Title:Update 16"}));
  // Nothing to return to.
  g_log.clear();
  // 1 means that no screen lies below; the current one stays and is not even asked.
  EXPECT_EQ(m.PopScene("x"), 1);
  EXPECT_TRUE(g_log.empty());
  m.Shutdown();
  EXPECT_EQ(m.GetSceneCount(), 0);
}

TEST_F(SceneManagerTest, ARefusedReturnChangesNoScreen) {
  SceneManager m;
  m.Start(new Screen("Title", false));
  m.PushScene(new Screen("A"));
  g_log.clear();
  // The third result: 0 is a pop done, 1 nothing to return to, 2 a refusal.
  EXPECT_EQ(m.PopScene("GoTitle"), 2);
  // The question comes before any change, so after a refusal A has not been suspended and needs no
  // repair.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Title:CanReturn A GoTitle"}));
  EXPECT_EQ(Screen::Name(m.GetCurrentScene()), "A");
  EXPECT_EQ(m.GetSceneCount(), 2);
}

TEST_F(SceneManagerTest, TwoReplacesInAFrameAreDeletedInQueueOrder) {
  SceneManager m;
  m.Start(new Screen("Title"));
  m.ReplaceScene(new Screen("B"));
  m.ReplaceScene(new Screen("C"));
  // Title and B both wait although B was never updated; the count of scenes stays 1 because a
  // replace does not stack.
  EXPECT_EQ(m.PendingDeleteCount(), 2u);
  EXPECT_EQ(m.GetSceneCount(), 1);
  g_log.clear();
  m.Update(5);
  // The waiting screens go first, each shut down and deleted before the next, and only then does C
  // get its update.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Title:Shutdown", "Title:delete", "B:Shutdown", "B:delete",
                                             "C:Update 5"}));
  // The frame steps reach the current screen only.
  g_log.clear();
  PixelBuffer target;
  m.PrepareDraw(Transform2D());
  m.Draw(target, Transform2D(), RectI(0, 0, 800, 600));
  m.Refresh();
  EXPECT_EQ(g_log, (std::vector<std::string>{"C:PrepareDraw", "C:Render", "C:InvalidateAll"}));
  // Shut-down releases the current and every stacked screen.
  m.PushScene(new Screen("D"));
  g_log.clear();
  m.Shutdown();
  // Both screens are suspended, top first, before either is shut down, so neither is deleted while
  // the other still runs.
  EXPECT_EQ(g_log, (std::vector<std::string>{"D:OnSuspend", "D:DetachSoundObserver", "C:OnSuspend", "C:DetachSoundObserver", "D:Shutdown",
                                             "D:delete", "C:Shutdown", "C:delete"}));
}

TEST_F(SceneManagerTest, TheShareFileIsWrittenOnlyWhenItChanged) {
  SceneManager m;
  m.Start(new Screen("Title"));
  m.PushScene(new Screen("A"));
  m.PopScene("");
  m.ReplaceScene(new Screen("B"));
  // A push, a pop and a replace have all passed by now, but no shared value has changed.
  EXPECT_FALSE(ShareWritten());
  GetShareFile().Current().Find("Count")->Value() = MakeIntValue(3);
  m.PushScene(new Screen("C"));
  EXPECT_TRUE(ShareWritten());
  // A write that succeeds makes the written state the new base for comparison.
  EXPECT_FALSE(GetShareFile().IsChanged());
  Forget();
  m.PopScene("");
  EXPECT_FALSE(ShareWritten());
  // A failing write: the save-error box names the pop's line, the change goes on.
  GetShareFile().Current().Find("Count")->Value() = MakeIntValue(4);
  // The changed value calls for a write, and without the folder that write must fail.
  ASSERT_EQ(std::system(("rm -rf '" + dir_ + "/UserData'").c_str()), 0);
  platform::QueueBoxAnswer(platform::BoxAnswer::No);  // keep showing save errors
  m.PushScene(new Screen("E"));
  EXPECT_EQ(Screen::Name(m.GetCurrentScene()), "E");
  // The push has already recorded a box of its own; clearing it leaves the pop's box alone in the
  // list.
  platform::ClearRecordedBoxes();
  EXPECT_EQ(m.PopScene(""), 0);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_NE(platform::RecordedBoxes()[0].find("KX05-1.0-20594-180"), std::string::npos);
  // After a failed write the change still counts as unsaved, so a later step can try again.
  EXPECT_TRUE(GetShareFile().IsChanged());
}

TEST_F(SceneManagerTest, HostsTheKeyFilterAndCursorAutoHide) {
  SceneManager m;
  std::vector<uint32_t> sent;
  // The sender stands in for the window: the test keeps just the message numbers that the filter
  // sends on.
  m.KeyFilter().SetSender([&](WindowHandle, uint32_t message, WParam, LParam) {
    sent.push_back(message);
    return 0;
  });
  EXPECT_EQ(m.Count(), 0u);
  m.Start(new Screen("Title"));
  EXPECT_EQ(m.Count(), 2u);  // the filter and the auto-hide, ahead of the screens
  // A raw key going down and up reaches the screens as the private key
  // pressed and key released messages.
  m.Dispatch(nullptr, platform::msg::KeyDown, 'A', 0);
  m.Dispatch(nullptr, platform::msg::KeyUp, 'A', 0);
  EXPECT_EQ(sent, (std::vector<uint32_t>{platform::msg::KeyFirstPress, platform::msg::KeyRelease}));
  g_log.clear();
  m.Update(33);
  EXPECT_EQ(g_log, (std::vector<std::string>{"Title:Update 33"}));
  EXPECT_FALSE(IsCursorAutoHidden());
  m.Shutdown();
  // Shutdown takes the two hosted listeners off again.
  EXPECT_EQ(m.Count(), 0u);
}
