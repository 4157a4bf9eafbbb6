// The script screen: its entry block running at once up to the first wait,
// pushed and popped screens going on where they stood, shared decors that
// travel to a sub-screen and back, the picture drawn by dirty cells or
// whole, window messages through the screen's hooks and listeners, and the
// fatal reports of its script side.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/ShareFile.h"
#include "core/MainWindow.h"
#include "decor/Decor.h"
#include "graphics/Transform2D.h"
#include "graphics/display/DisplayDevice.h"
#include "platform/HeadlessWindow.h"
#include "gamedata/base/ScreenReports.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "script/vm/ScriptServices.h"
#include "screen_support.h"

namespace {

const char kMain[] =
    "int $n = 0;\r\n"
    "motion Main() {\r\n"
    "  System(order = @A());\r\n"
    "  operate $n = 5;\r\n"
    "  wait 100;\r\n"
    "  if ($n == 5) { System(order = @Five()); }\r\n"
    "  wait 100;\r\n"
    "  System(order = @End());\r\n"
    "}\r\n"
    "motion Other(int $k = 0) { if ($k == 3) { System(order = @Three()); } }\r\n";

const char kSub[] =
    "motion Main() { System(order = @Sub()); wait 50; System(order = @SubLater()); wait 100000; }\r\n";

// A 30 x 40 red rectangle at (10, 20) that jumps to (500, 400) after 100 ms.
const char kMovingRed[] =
    "motion Main() {\r\n"
    "  CreateColor(name = \"Red\", x = 10, y = 20, w = 30, h = 40, color = RGBA(255, 0, 0, 255));\r\n"
    "  Enter(to = \"Red\");\r\n"
    "  wait 100;\r\n"
    "  Move(to = \"Red\", x = 500, y = 400);\r\n"
    "  wait 100000;\r\n"
    "}\r\n";

using Log = std::vector<std::string>;

class ScriptScreenTest : public ScreenTest {};

TEST_F(ScriptScreenTest, TheEntryBlockRunsAtOnceUpToItsFirstWaitThenByTime) {
  Script("Main.txt", kMain);
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  Begin(screen);
  EXPECT_EQ(TakeLog(), (Log{"order:A"}));
  EXPECT_TRUE(screen->IsFirstRun());
  EXPECT_EQ(screen->GetClassId(), 3);
  Frame(60);
  EXPECT_TRUE(TakeLog().empty());
  Frame(40);
  EXPECT_EQ(TakeLog(), (Log{"order:Five"}));
  // One long frame finishes the script.
  Frame(1000);
  EXPECT_EQ(TakeLog(), (Log{"order:End"}));
  EXPECT_TRUE(screen->Thread().IsHalted());
}

TEST_F(ScriptScreenTest, AnEmptyEntryStartsNothingUntilABlockIsCalled) {
  Script("Main.txt", kMain);
  auto* screen = new RecordingScreen("Script/Main.txt", "");
  Begin(screen);
  Frame(500);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_TRUE(screen->Thread().IsHalted());
  EXPECT_TRUE(screen->Stage().IsVisible());
  CommandValue other("Other");
  other.AddInt("k", 3);
  screen->StartScript(Path("Script/Main.txt"), other);
  EXPECT_EQ(TakeLog(), (Log{"order:Three"}));
}

TEST_F(ScriptScreenTest, APushedScreenLeavesTheLowerOneWhereItStoodUntilThePop) {
  Script("Main.txt", kMain);
  Script("Sub.txt", kSub);
  auto* lower = new RecordingScreen("Script/Main.txt", "Main");
  Begin(lower);
  Frame(70);  // 30 ms of the first wait left
  TakeLog();
  auto* sub = new RecordingScreen("Script/Sub.txt", "Main");
  EXPECT_EQ(lower->CallSubScreen(sub), 0);
  EXPECT_EQ(TakeLog(), (Log{"order:Sub"}));
  EXPECT_FALSE(lower->IsRegistered());
  for (int i = 0; i < 10; ++i) Frame(100);
  EXPECT_EQ(TakeLog(), (Log{"order:SubLater"}));
  EXPECT_EQ(sub->ReturnFromSubScreen("Done"), 0);
  EXPECT_EQ(TakeLog(), (Log{"return:Done"}));
  EXPECT_TRUE(lower->IsRegistered());
  // The lower screen goes on at the same statement with the same variables:
  // 30 ms of its wait were left.
  Frame(29);
  EXPECT_TRUE(TakeLog().empty());
  Frame(1);
  EXPECT_EQ(TakeLog(), (Log{"order:Five"}));
  EXPECT_EQ(manager_.PendingDeleteCount(), 0u);
}

TEST_F(ScriptScreenTest, ReturnFromSubScreenOfAScreenNeverStartedAnswersMinusOne) {
  RecordingScreen screen("Script/Main.txt", "Main");
  EXPECT_EQ(screen.ReturnFromSubScreen("x"), -1);
  EXPECT_EQ(screen.Owner(), nullptr);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ScriptScreenTest, SharedDecorsTravelToTheSubScreenAndTheReturningOnesComeBack) {
  Script("Main.txt",
         "motion Main() {\r\n"
         "  CreateColor(name = \"Keep\", w = 10, h = 10);\r\n"
         "  CreateColor(name = \"Gone\", w = 10, h = 10);\r\n"
         "  wait 100000;\r\n"
         "}\r\n");
  // The sub-screen's entry makes a decor where the returning one arrives:
  // the arriving decor replaces it.
  Script("Sub.txt", "motion Main() { CreateColor(name = \"Lent\", w = 5, h = 5); wait 100000; }\r\n");
  auto* lower = new RecordingScreen("Script/Main.txt", "Main");
  Begin(lower);
  Decor* keep = lower->Stage().FindChild("Keep");
  Decor* gone = lower->Stage().FindChild("Gone");
  ASSERT_NE(keep, nullptr);
  ASSERT_NE(gone, nullptr);
  lower->RegisterSharedDecor("Keep", "Lent", true);
  lower->RegisterSharedDecor("Gone", "Given", false);
  lower->RegisterSharedDecor("Missing", "Nothing", true);
  auto* sub = new RecordingScreen("Script/Sub.txt", "Main");
  ASSERT_EQ(lower->CallSubScreen(sub), 0);
  EXPECT_EQ(lower->Stage().FindChild("Keep"), nullptr);
  EXPECT_EQ(lower->Stage().FindChild("Gone"), nullptr);
  EXPECT_EQ(sub->Stage().FindChild("Lent"), keep);
  EXPECT_EQ(sub->Stage().FindChild("Given"), gone);
  EXPECT_EQ(sub->Stage().FindChild("Nothing"), nullptr);
  Frame(17);
  ASSERT_EQ(sub->ReturnFromSubScreen(""), 0);
  EXPECT_EQ(lower->Stage().FindChild("Keep"), keep);
  EXPECT_EQ(lower->Stage().FindChild("Gone"), nullptr);
  EXPECT_TRUE(lower->SharedDecors().empty());
  Frame(17);  // the sub-screen (with "Given") is deleted here
  EXPECT_EQ(manager_.PendingDeleteCount(), 0u);
  EXPECT_EQ(lower->Stage().FindChild("Keep"), keep);
}

TEST_F(ScriptScreenTest, RenderDrawsTheDirtyCellsAndRenderToTheWholePicture) {
  Script("Main.txt", kMovingRed);
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  Begin(screen);
  Frame(17);
  // The first frame of an activated screen paints everything.
  EXPECT_EQ(screen->DrawnBounds(), RectI(0, 0, 800, 600));
  EXPECT_EQ(back_.GetPixel(10, 20), 0xFFFF0000u);
  EXPECT_EQ(back_.GetPixel(39, 59), 0xFFFF0000u);
  EXPECT_EQ(back_.GetPixel(40, 60), 0xFFFFFFFFu);
  Frame(17);
  EXPECT_EQ(screen->DrawnBounds(), RectI());  // nothing changed
  EXPECT_EQ(screen->PreviousDrawnBounds(), RectI(0, 0, 800, 600));
  Frame(100);
  // The move touched two areas of the 8 x 8 grid (100 x 75 cells): the
  // bounds hold both and are smaller than the picture.
  const RectI b = screen->DrawnBounds();
  EXPECT_LE(b.left, 10);
  EXPECT_LE(b.top, 20);
  EXPECT_GE(b.right, 530);
  EXPECT_GE(b.bottom, 440);
  EXPECT_NE(b, RectI(0, 0, 800, 600));
  EXPECT_EQ(back_.GetPixel(10, 20), 0xFFFFFFFFu);
  EXPECT_EQ(back_.GetPixel(500, 400), 0xFFFF0000u);
  std::unique_ptr<PixelBuffer> picture(screen->CaptureImage());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 800);
  EXPECT_EQ(picture->Height(), 600);
  EXPECT_EQ(screen->DrawnBounds(), RectI(0, 0, 800, 600));
  for (int32_t y = 0; y < 600; y += 7)
    for (int32_t x = 0; x < 800; x += 7) {
      const bool red = x >= 500 && x < 530 && y >= 400 && y < 440;
      ASSERT_EQ(picture->GetPixel(x, y), red ? 0xFFFF0000u : 0xFFFFFFFFu) << x << "," << y;
      ASSERT_EQ(back_.GetPixel(x, y), picture->GetPixel(x, y)) << x << "," << y;
    }
}

TEST_F(ScriptScreenTest, PresentCopiesOnlyTheCellsTheFrameDrew) {
  WindowSettings settings;
  settings.width = 800;
  settings.height = 600;
  MainWindow window;
  ASSERT_EQ(window.Create(settings), 0);
  window.Show(true);
  DisplayDevice display(800, 600, &window);
  ASSERT_EQ(display.SetMode(1, 800, 600, 0), 0);
  auto& client = *static_cast<platform::HeadlessWindow*>(window.Window());
  Script("Main.txt", kMovingRed);
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  Begin(screen);
  PixelBuffer& back = *display.GetBackBuffer();
  const Transform2D identity;
  auto frame = [&](uint32_t ms) {
    manager_.BeginFrame();
    manager_.Update(ms);
    manager_.PrepareDraw(identity);
    manager_.Draw(back, identity, back.Bounds());
    screen->Present(display);
  };
  frame(17);
  EXPECT_EQ(client.ClientPixel(20, 30), 0xFFFF0000u);
  EXPECT_EQ(client.ClientPixel(700, 50), 0xFFFFFFFFu);
  // A pixel of the back buffer that no decor changed is not copied again.
  back.Row(50)[700] = 0xFF00FF00u;
  frame(100);
  EXPECT_EQ(client.ClientPixel(510, 410), 0xFFFF0000u);
  EXPECT_EQ(client.ClientPixel(20, 30), 0xFFFFFFFFu);
  EXPECT_EQ(client.ClientPixel(700, 50), 0xFFFFFFFFu);
  // A screen made current again repaints and presents everything.
  screen->InvalidateAll();
  frame(17);
  EXPECT_EQ(client.ClientPixel(700, 50), 0xFFFFFFFFu);  // repainted white
}

TEST_F(ScriptScreenTest, WindowMessagesPassThePreviewThenTheListenersByPriority) {
  Script("Main.txt", kMain);
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  Begin(screen);
  struct Listener : MessageListener {
    Listener(std::string n, int32_t a) : name(std::move(n)), answer(a) {}
    int32_t OnMessage(WindowHandle, uint32_t m, WParam, LParam) override {
      ScreenLog().push_back(name + ":" + std::to_string(m));
      return answer;
    }
    std::string name;
    int32_t answer;
  } low("low", 0), high("high", 0), eater("eater", 7);
  screen->AddMessageListener(&low, -10);
  screen->AddMessageListener(&high, 10);
  TakeLog();
  EXPECT_EQ(manager_.Dispatch(nullptr, 0x1234, 0, 0), 0);
  EXPECT_EQ(TakeLog(), (Log{"high:4660", "low:4660"}));
  screen->AddMessageListener(&eater, 0);
  EXPECT_EQ(manager_.Dispatch(nullptr, 0x1234, 0, 0), 7);
  EXPECT_EQ(TakeLog(), (Log{"high:4660", "eater:4660"}));
  // A covered screen hears nothing.
  Script("Sub.txt", kSub);
  screen->OnSuspend();
  EXPECT_EQ(manager_.Dispatch(nullptr, 0x1234, 0, 0), 0);
  EXPECT_TRUE(TakeLog().empty());
  screen->OnResume();
  screen->RemoveMessageListener(&eater);
  screen->RemoveMessageListener(&low);
  screen->RemoveMessageListener(&high);
}

TEST_F(ScriptScreenTest, TheCursorIsSampledAtEveryMouseMove) {
  Script("Main.txt", "motion Main() { CreateColor(name = \"Box\", x = 100, y = 100, w = 50, h = 50); Enter(to = \"Box\"); wait 100000; }\r\n");
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  Begin(screen);
  ScriptSystemServices& services = GetScriptSystemServices();
  services.cursorX = 120, services.cursorY = 130;
  manager_.Dispatch(nullptr, platform::msg::MouseMove, 0, 0);
  EXPECT_EQ(screen->GetDecorPathAtCursor(), "Box");
  // Cached until the next move or update.
  services.cursorX = 5, services.cursorY = 5;
  EXPECT_EQ(screen->GetDecorPathAtCursor(), "Box");
  manager_.Dispatch(nullptr, platform::msg::MouseMove, 0, 0);
  EXPECT_EQ(screen->GetDecorPathAtCursor(), "");
  int32_t x = 0, y = 0;
  screen->GetCursor(&x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5);
}

TEST_F(ScriptScreenTest, StructFunctionsSeeTheirInstanceAndTheScriptsFunctions) {
  Script("Main.txt",
         "int $base = 10;\r\n"
         "function int Twice(int $v) { return $v * 2; }\r\n"
         "struct P { int $x = 4; function int G() { return Twice($x) + $base; } }\r\n"
         "P $p;\r\n"
         "motion Main() {\r\n"
         "  if ($p.G() == 18) { System(order = @Eighteen()); }\r\n"
         "  if (Twice(3) == 6) { System(order = @Six()); }\r\n"
         "}\r\n");
  Begin(new RecordingScreen("Script/Main.txt", "Main"));
  EXPECT_EQ(TakeLog(), (Log{"order:Eighteen", "order:Six"}));
}

// The fatal reports of the screen's script side: caption, text and "Code:"
// line.
TEST_F(ScriptScreenTest, FatalReportsNameTheScreensSourceAndLine) {
  struct Case {
    const char* what;
    const char* script;
    ExpectedBox box;
  };
  const Case cases[] = {
      {"an entry block the script lacks", "motion Other() { }\r\n",
       {"Internal Error", kSourceScriptScreen, kLineBindNoBlock}},
      {"an unknown key name", "motion Main() { if (IsKeyDown(\"a\")) { } }\r\n",
       {"Internal Error", kSourceScriptScreen, kLineKeyName}},
      {"an unknown screen mode", "motion Main() { operate SetConfig_ScreenMode(\"Full8\"); }\r\n",
       {"Internal Error", kSourceScriptScreen, kLineScreenModeName}},
      {"the global position of no decor", "motion Main() { float $x = GetDecorGlobalX(\"None\"); }\r\n",
       {"Internal Error", kSourceScriptScreen, kLineGlobalX}},
      {"the global y of no decor", "motion Main() { float $y = GetDecorGlobalY(\"None\"); }\r\n",
       {"Internal Error", kSourceScriptScreen, kLineGlobalY}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearBoxes();
    const std::string name = std::string("Case") + std::to_string(&c - cases) + ".txt";
    Script(name, c.script);
    WritePacks();
    SceneManager manager;
    EXPECT_TRUE(Fails([&] { manager.Start(new RecordingScreen("Script/" + name, "Main")); }));
    ExpectBoxes({c.box});
    manager.Shutdown();
  }
}

TEST_F(ScriptScreenTest, ALoopWithoutAWaitBringsTheInfiniteLoopBox) {
  Script("Main.txt", "int $n = 0;\r\nmotion Main() { while (true) { operate $n = $n + 1; } }\r\n");
  WritePacks();
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  EXPECT_TRUE(Fails([&] { manager_.Start(screen); }));
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].substr(0, boxes[0].find('|')), "Sorvane - InfiniteLoop Error");
  EXPECT_NE(boxes[0].find("Code: KX05-1.0-20529-701 "), std::string::npos) << boxes[0];
}

// The screen's expressions remember the variables their names found, and
// its loops of plain stores run as flat code: each name must still find
// what the look-up rules give at that moment (the struct function's member
// before the global, the far-called script's own global, the share file's
// table after it was replaced), and a loop gives what a plain loop gives.
int32_t IntOf(ScriptScreen& screen, const char* name) {
  Variable* v = screen.FindVariable(name);
  EXPECT_NE(v, nullptr) << name;
  return v != nullptr && v->Value().Kind() == TypeKind::Int ? v->Value().IntValue() : -99999;
}

TEST_F(ScriptScreenTest, RememberedNamesFindWhatTheLookUpRulesGiveAtEachMoment) {
  Script("Main.txt",
         "int $x = 10;\r\n"
         "int $a = 0;\r\n"
         "int $b = 0;\r\n"
         "int $c = 0;\r\n"
         "int $d = 0;\r\n"
         "function int Get() { return $x + 0; }\r\n"
         "struct P { int $x = 4; function int G() { return Get(); } function int H() { return $x + 0; } }\r\n"
         "P $p;\r\n"
         "motion Main() {\r\n"
         "  int $i = 0;\r\n"
         "  while ($i < 3) {\r\n"
         "    operate $a = $a * 100 + Get();\r\n"
         "    operate $b = $b * 100 + $p.G();\r\n"
         "    operate $c = $c * 100 + $p.H();\r\n"
         "    operate $i = $i + 1;\r\n"
         "  }\r\n"
         "  far_call \"Other.txt\", Other();\r\n"
         "  operate $d = Get();\r\n"
         "  System(order = @Done());\r\n"
         "  wait 100000;\r\n"
         "}\r\n");
  // The other script's global of the same name, found while it runs.
  Script("Other.txt",
         "int $x = 77;\r\n"
         "int $seen = 0;\r\n"
         "motion Other() { operate $seen = $x + 0; System(order = @Other()); }\r\n");
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  Begin(screen);
  Frame(10);
  EXPECT_EQ(TakeLog(), (Log{"order:Other", "order:Done"}));
  // Get's $x read from the motion is the global; read from P's function
  // (and in P's own function) the instance's member comes first.
  EXPECT_EQ(IntOf(*screen, "a"), 101010);
  EXPECT_EQ(IntOf(*screen, "b"), 40404);
  EXPECT_EQ(IntOf(*screen, "c"), 40404);
  // Back from the other script, its global no longer answers.
  EXPECT_EQ(IntOf(*screen, "d"), 10);
}

TEST_F(ScriptScreenTest, ARememberedOuterVariableFollowsItsTableBeingReplaced) {
  VariableTable& share = GetShareFile().Current();
  share.Clear();
  share.Set("v", Variable(TypeSpec(TypeKind::Int), MakeIntValue(3)));
  // The replacements, made before the script runs: each has another layout,
  // so that taking one frees the variables the table had.
  std::vector<VariableTable> replacements(4);
  for (int32_t round = 0; round < 4; ++round) {
    for (int32_t k = 0; k <= round; ++k) {
      replacements[round].Set("pad" + std::to_string(k), Variable(TypeSpec(TypeKind::Int), MakeIntValue(k)));
    }
    replacements[round].Set("v", Variable(TypeSpec(TypeKind::Int), MakeIntValue(101 + round)));
  }
  Script("Main.txt",
         "int $t = 0;\r\n"
         "motion Main() { while (true) { operate $t = $v * 2; wait 10; } }\r\n");
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  Begin(screen);
  EXPECT_EQ(IntOf(*screen, "t"), 6);
  for (int32_t round = 0; round < 4; ++round) {
    share = replacements[round];
    Frame(10);
    EXPECT_EQ(IntOf(*screen, "t"), 2 * (101 + round)) << round;
    // The same table, a new value: read where it stands.
    share.Find("v")->Value() = MakeIntValue(201 + round);
    Frame(10);
    EXPECT_EQ(IntOf(*screen, "t"), 2 * (201 + round)) << round;
  }
  share.Clear();
}

TEST_F(ScriptScreenTest, ALoopOfPlainStoresGivesWhatAPlainLoopGives) {
  Script("Main.txt",
         "int $sum = 0;\r\n"
         "int $i = 0;\r\n"
         "float $f = 1.0;\r\n"
         "motion Main() {\r\n"
         "  while ($i < 1000) { operate $sum = $sum + $i * 3 - $i / 2; operate $f = $f * 1.001; operate $i = $i + 1; }\r\n"
         "  System(order = @Done());\r\n"
         "  wait 100000;\r\n"
         "}\r\n");
  auto* screen = new RecordingScreen("Script/Main.txt", "Main");
  Begin(screen);
  EXPECT_EQ(TakeLog(), (Log{"order:Done"}));
  int32_t sum = 0;
  double f = 1.0;
  for (int32_t i = 0; i < 1000; ++i) {
    sum = sum + i * 3 - i / 2;
    f = f * 1.001;
  }
  EXPECT_EQ(sum, 1249000);
  EXPECT_EQ(IntOf(*screen, "sum"), sum);
  EXPECT_EQ(IntOf(*screen, "i"), 1000);
  Variable* fv = screen->FindVariable("f");
  ASSERT_NE(fv, nullptr);
  EXPECT_NEAR(fv->Value().NumberValue(), f, 1e-12);
  EXPECT_NEAR(f, std::exp(1000.0 * std::log1p(0.001)), 1e-9);
  // The loop ran as one call of the flat code, not a pass per entry.
  EXPECT_GT(screen->Loops().PassesRun(), 0);
}

}  // namespace
