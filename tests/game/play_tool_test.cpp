// sorvane-dev play on a fixture game: the title's opening, a new game from
// its menu, a general-script scene, the end back to the title, a load from
// the title's load screen; the same run twice prints the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "core/Path.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/game_base_support.h"

namespace {

class PlayToolTest : public GameBaseTest {
 protected:
  void SetUp() override {
    GameBaseTest::SetUp();
    if (DevToolPath().empty()) GTEST_SKIP() << "sorvane-dev not built";
    Put("SVSystem/Object.txt", "// none\r\n");
    PutEmptyTables();
  }
  std::string Play(const std::string& args) {
    const DevToolResult r = RunDevTool(native_, "play " + args, native_ + ".out");
    status_ = r.status;
    err_ = r.err;
    return r.out;
  }
  static std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\n";
    return out;
  }

  int status_ = -1;
  std::string err_;
};

// The title's opening lasts 50 ms a stage; its menu starts a new game; the
// episode plays one general script of 100 ms and ends.
const char kTitle[] =
    "motion Main() { }\r\n"
    "motion Logo() { wait 50; }\r\n"
    "motion Demo() { wait 50; }\r\n"
    "motion TitleLong() { wait 50; }\r\n"
    "motion TitleMain() { wait 100; System(order = @NewGame()); wait 100000; }\r\n"
    "motion NewGame() { }\r\n";

TEST_F(PlayToolTest, ANewGameWalksTheEpisodeBackToTheTitle) {
  Put("SVGeneral/Script/Title.txt", kTitle);
  Put("SVScript/SC/Main.txt", "scene Main() {\r\n  [op]QZR(script = \"Op.txt\");\r\n}\r\n");
  Put("SVScript/SC/Op.txt", "motion Main() { wait 100; }\r\n");
  WritePacks();
  const std::string out = Play("--frames 40 --frame-ms 10");
  EXPECT_EQ(status_, 0) << err_;
  // The skippable scene's end is the episode's end: a new title.
  const std::string expected = Lines({"screen Title 101", "screen Title 102", "screen Title 103", "screen Title 104",
                                      "screen Skippable 101", "screen Title 101", "screen Title 102"});
  EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
  // The last game screen writes the player's files.
  EXPECT_NE(out.find("file UserData/SVShare.dat\n"), std::string::npos) << out;
  // The same again from the same files.
  ASSERT_EQ(std::system(("rm -rf '" + native_ + "/UserData'").c_str()), 0);
  EXPECT_EQ(Play("--frames 40 --frame-ms 10"), out);
}

TEST_F(PlayToolTest, ExitFromTheTitleClosesAndTheRunEndsThere) {
  // The title's stages take 50 + 50 + 50 ms, then its menu orders Exit after
  // 100 ms more: the close comes at 250 ms at the earliest. No window takes it
  // headless: the run ends on it, long before its 100 frames of 10 ms, so the
  // hash due at 600 ms is never printed.
  std::string title = kTitle;
  title.replace(title.find("@NewGame()"), 10, "@Exit()");
  Put("SVGeneral/Script/Title.txt", title + "motion Exit() { }\r\n");
  WritePacks();
  PutLoose("input.txt", "600 hash\n");
  const std::string out = Play("--frames 100 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  const std::string expected =
      Lines({"screen Title 101", "screen Title 102", "screen Title 103", "screen Title 104", "screen Title 109"});
  ASSERT_EQ(out.substr(0, expected.size()), expected) << out;
  ASSERT_EQ(out.compare(expected.size(), 6, "close "), 0) << out;
  const int ms = std::atoi(out.c_str() + expected.size() + 6);
  EXPECT_GE(ms, 250) << out;
  EXPECT_LT(ms, 300) << out;
  EXPECT_EQ(out.find("hash "), std::string::npos) << out;
}

// Without --frames the run plays on past the input file's last line for
// the default count (600 frames): what the last lines cause is seen. The
// title orders Exit 3 s after the hash at 6500 ms, which is already past
// the default count of 600 frames of 10 ms.
TEST_F(PlayToolTest, WithoutFramesTheRunPlaysOnPastTheInputsLastLine) {
  std::string title = kTitle;
  title.replace(title.find("wait 100; System(order = @NewGame());"), 37, "wait 9000; System(order = @Exit());");
  Put("SVGeneral/Script/Title.txt", title + "motion Exit() { }\r\n");
  WritePacks();
  PutLoose("input.txt", "6500 hash\n");
  const std::string out = Play("--frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  EXPECT_NE(out.find("hash 6500 "), std::string::npos) << out;
  const size_t close = out.find("close ");
  ASSERT_NE(close, std::string::npos) << out;
  EXPECT_GE(std::atoi(out.c_str() + close + 6), 9150) << out;
  // With --frames the run ends where it is told, whatever follows.
  EXPECT_EQ(Play("--frame-ms 10 --frames 700 --input input.txt").find("close "), std::string::npos);
}

// A share file of another layout (the game's share variables changed since
// it was written): the game asks whether to reset it; answered No (as play
// answers every Yes/No box), the game ends at its start as the game does,
// with the box printed and exit code 1, not an abort.
TEST_F(PlayToolTest, AShareFileOfAnotherLayoutAnsweredNoEndsTheGame) {
  auto data = [&](const std::string& text) {
    for (auto& file : packs_["SVSystem"])
      if (file.first == "Data.txt") file.second = text;
    WritePacks();
  };
  Put("SVGeneral/Script/Title.txt", kTitle);
  data("share int $Cleared = 0;\r\n");
  Play("--frames 5 --frame-ms 10");
  ASSERT_EQ(status_, 0) << err_;
  data("share int $Cleared = 0;\r\nshare int $Extra = 0;\r\n");
  const std::string out = Play("--frames 5 --frame-ms 10");
  EXPECT_EQ(status_, 1) << out << err_;
  // The box of the share file (its text is UTF-8 in the output).
  EXPECT_EQ(out.rfind("box Sorvane|", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_EQ(out.find("screen "), std::string::npos) << out;
  EXPECT_NE(err_.find("the game ended while its title loaded the game data"), std::string::npos) << err_;
}

// A share file with one bit of a share variable's type tag flipped: the
// start sets it aside with its "Data Error" box and the game goes on from a
// first start's share data.
TEST_F(PlayToolTest, ADamagedShareFileIsSetAsideAndTheGameGoesOn) {
  for (auto& f : packs_["SVSystem"])
    if (f.first == "Data.txt") f.second = "share int $I = 7;\r\n";
  Put("SVGeneral/Script/Title.txt", kTitle);
  Put("SVScript/SC/Main.txt", "scene Main() {\r\n  [op]QZR(script = \"Op.txt\");\r\n}\r\n");
  Put("SVScript/SC/Op.txt", "motion Main() { wait 100; }\r\n");
  WritePacks();
  const std::string good = Play("--frames 40 --frame-ms 10");
  ASSERT_EQ(status_, 0) << err_;
  std::string share;
  {
    std::ifstream in(native_ + "/UserData/SVShare.dat", std::ios::binary);
    share.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(share.size(), 40u);
  share[20 + 14] = static_cast<char>(share[20 + 14] ^ 0x80);  // the value's type tag of $I
  {
    std::ofstream o(native_ + "/UserData/SVShare.dat", std::ios::binary | std::ios::trunc);
    o << share;
  }
  const std::string out = Play("--frames 40 --frame-ms 10");
  EXPECT_EQ(status_, 0) << err_;
  EXPECT_NE(out.find("box Sorvane - Data Error|"), std::string::npos) << out;
  EXPECT_NE(out.find("-80112-407 [00000064]"), std::string::npos) << out;
  EXPECT_NE(out.find("screen Skippable 101\nscreen Title 101\n"), std::string::npos) << out;
  EXPECT_TRUE(std::ifstream(native_ + "/UserData/SVShare.dat.bad").good());
}

// With --focus the run names the control that has the keyboard focus:
// Tab takes the first button of the title's menu, Down the one below it,
// and Return presses that one, whose order leaves the game.
TEST_F(PlayToolTest, KeysMoveTheFocusThroughTheTitlesMenu) {
  std::string title = kTitle;
  title.replace(title.find("System(order = @NewGame());"), 27,
                "CreateButton(name = \"A\", class = @CItem(send = @NewGame()));\r\n"
                "  CreateButton(name = \"B\", y = 40, class = @CItem(send = @Exit()));\r\n"
                "  Enter(to = \"A,B\", time = 0);");
  Put("SVGeneral/Script/Title.txt",
      "class CItem {\r\n"
      "  command $order;\r\n"
      "  method CItem(command $send = @None()) {\r\n"
      "    operate $order = $send;\r\n"
      "    CreateColor(name = \"Face\", w = 100, h = 30, color = RGBA(64, 64, 96, 255));\r\n"
      "  }\r\n"
      "  method OnButton_Create() { Enter(to = \"Face\", time = 0); }\r\n"
      "  method OnButton_Up() { System(order = $order); }\r\n"
      "}\r\n" +
          title + "motion Exit() { }\r\n");
  WritePacks();
  PutLoose("input.txt", "300 keydown 9\n310 keyup 9\n400 keydown 40\n410 keyup 40\n"
                        "500 keydown 13\n510 keyup 13\n");
  const std::string out = Play("--frames 100 --frame-ms 10 --input input.txt --focus");
  EXPECT_EQ(status_, 0) << err_;
  const std::string expected = Lines({"screen Title 101", "screen Title 102", "screen Title 103", "screen Title 104",
                                      "focus A", "focus B", "screen Title 109", "close 520"});
  EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
  // Without the option the same run names no focus.
  EXPECT_EQ(Play("--frames 100 --frame-ms 10 --input input.txt").find("focus"), std::string::npos);
  Play("--focus --scene 1 Op.txt");
  EXPECT_EQ(status_, 2);
  EXPECT_EQ(err_, "sorvane-dev play: --focus plays the whole game, not with --scene\n");
}

TEST_F(PlayToolTest, ALoadFromTheTitleResumesTheSavedScene) {
  std::string title = kTitle;
  title.replace(title.find("@NewGame()"), 10, "@Load()");
  Put("SVGeneral/Script/Title.txt", title + "motion Load() { }\r\nmotion ReturnLoad() { }\r\n");
  Put("SVScript/SC/Main.txt",
      "scene Main() {\r\n  [first]QZR(script = \"Op.txt\");\r\n  [second]QZR(script = \"Op.txt\");\r\n}\r\n");
  Put("SVScript/SC/Op.txt", "motion Main() { wait 100; }\r\n");
  // The panel of slot 0 orders its load when it is pressed.
  std::string saveLoad =
      "class CPanel {\r\n"
      "  method OnButton_Create() {\r\n"
      "    CreateColor(name = \"Thumb\", w = 80, h = 60, color = RGBA(0, 0, 0, 255));\r\n"
      "    Enter(to = \"Thumb\");\r\n"
      "  }\r\n"
      "  method OnButton_Down() { System(order = @Panel(number = 0)); }\r\n"
      "}\r\n"
      // The panels answer in their control group "Select".
      "motion Start(bool $IsSave = false) { SetControlGroup(group = \"Select\"); }\r\n"
      // The title's picture lies over the screen until the entry takes it away.
      "motion Act_Enter() { Exit(to = \"OldVision\"); }\r\n";
  for (const char* block : {"Act_ShowPage", "SelectPanel", "Act_Load"}) {
    saveLoad += std::string("motion ") + block + "() { }\r\n";
  }
  Put("SVGeneral/Script/SaveLoad.txt", saveLoad);
  PutBlankPanelPicture();
  WritePacks();
  ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData'").c_str()), 0);
  PutLoose("UserData/SVConfig.ini", "IsCautionLoad = false\r\n");  // one click loads
  {
    PlayData saved(false);
    saved.State.SetScript("second");
    ASSERT_EQ(saved.Save(Path("UserData\\SVPL0001.dat")), 0);
  }
  PutLoose("input.txt", "490 move 230 50\n500 down 230 50\n520 up 230 50\n");
  const std::string out = Play("--frames 80 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  const std::string expected = Lines({"screen Title 101", "screen Title 102", "screen Title 103", "screen Title 104",
                                      "screen SaveLoad 101"});
  EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
  // The saved scene is the second one: after it the episode ends.
  EXPECT_NE(out.find("screen SaveLoad 101\nscreen Skippable 101\nscreen Title 101\n"), std::string::npos) << out;
}

// A game with adventure scenes: the layers of the adventure screen (a
// control bar whose one button opens the settings), the save and load
// screen (a panel per slot, an exit button), the settings screen (an exit
// button); both screens hold "Menu/Menu", where the adventure screen's menu
// layer stays while they are open. The scenario "Msg.txt" has the pages 1
// ("*First", 100 ms) and 2 ("*Second"), whose end waits for a key; the
// scene "Qzr.txt" waits 100 ms and ends.
const char kSendClass[] =
    "class CSend {\r\n"
    "  command $order;\r\n"
    "  method CSend(command $send = @None()) {\r\n"
    "    operate $order = $send;\r\n"
    "    CreateColor(name = \"Face\", w = 40, h = 20, color = RGBA(64, 64, 96, 255));\r\n"
    "  }\r\n"
    "  method OnButton_Create() { Enter(to = \"Face\", time = 0); }\r\n"
    "  method OnButton_Up() { System(order = $order); }\r\n"
    "}\r\n";

class PlayAdventureTest : public PlayToolTest {
 protected:
  void SetUp() override {
    PlayToolTest::SetUp();
    if (IsSkipped()) return;
    const std::string send = kSendClass;
    Put("SVGeneral/Script/Title.txt", kTitle);
    Put("SVGeneral/Script/Adventure.txt",
        send +
            "class CWaitIcon {\r\n"
            "  method CWaitIcon() { CreateColor(name = \"S\", w = 12, h = 12, color = RGBA(255, 255, 255, 255)); }\r\n"
            "}\r\n"
            "motion Main() {\r\n"
            "  CreateNode(name = \"Control\", x = 600, y = 560);\r\n"
            "  CreateButton(name = \"Control/Config\", x = 0, y = 0, class = @CSend(send = @Config()));\r\n"
            "  Enter(to = \"Control,Control/*\", time = 0);\r\n"
            "}\r\n"
            "motion Enter() { }\r\nmotion EnterInstant() { }\r\nmotion Exit() { }\r\n");
    Put("SVGeneral/Script/AdventureSub.txt",
        "motion Main() { CreateNode(name = \"Space\", z = 0); }\r\n"
        "motion PageWait() { if (!IsSkip()) { WaitKey(); } }\r\n");
    const std::string exitButton =
        "  CreateNode(name = \"Menu\"); CreateNode(name = \"Menu/Menu\");\r\n"
        "  CreateButton(name = \"Exit\", x = 700, y = 10, class = @CSend(send = @Exit()));\r\n"
        "  Enter(to = \"Exit\", time = 0);\r\n";
    Put("SVGeneral/Script/Config.txt",
        send + "motion Main() {\r\n" + exitButton + "}\r\nmotion Enter() { }\r\nmotion Exit() { }\r\n");
    std::string saveLoad = send +
                           "class CPanel {\r\n"
                           "  int $n;\r\n"
                           "  method CPanel(int $number = 0, bool $IsSave = false) { operate $n = $number; }\r\n"
                           "  method OnButton_Create() {\r\n"
                           "    CreateColor(name = \"Thumb\", w = 80, h = 60, color = RGBA(0, 0, 0, 255));\r\n"
                           "    Enter(to = \"Thumb\");\r\n"
                           "  }\r\n"
                           "  method OnButton_Down() { System(order = @Panel(number = $n)); }\r\n"
                           "}\r\n"
                           "motion Start(bool $IsSave = false) {\r\n" + exitButton +
                           "  SetControlGroup(group = \"Select\");\r\n"
                           "}\r\nmotion Act_Enter() { Exit(to = \"OldVision\"); }\r\n";
    for (const char* block : {"Act_ShowPage", "SelectPanel", "Act_Load", "Act_Exit"})
      saveLoad += std::string("motion ") + block + "() { }\r\n";
    for (const char* block : {"Act_SaveEnd", "Act_SaveCancel"})
      saveLoad += std::string("motion ") + block + "(string $target = \"\") { }\r\n";
    Put("SVGeneral/Script/SaveLoad.txt", saveLoad);
    PutBlankPanelPicture();
    Put("SVScript/SC/Msg.txt", "*First\r\n@wait time=100\r\n*Second\r\n");
    Put("SVScript/SC/Qzr.txt", "motion Main() { wait 100; }\r\n");
    ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData'").c_str()), 0);
    // One click saves and loads.
    PutLoose("UserData/SVConfig.ini", "IsCautionSave = false\r\nIsCautionLoad = false\r\nIsCautionOverwrite = false\r\n");
  }
  void Episode(const std::string& scenes) {
    Put("SVScript/SC/Main.txt", "scene Main() {\r\n" + scenes + "}\r\n");
    WritePacks();
  }
  // The scene name and page of the game saved in slot 0.
  std::pair<std::string, int32_t> Slot0() {
    PlayData saved(false);
    EXPECT_EQ(saved.Load(Path("UserData\\SVPL0001.dat")), 0u);
    return {saved.State.GetSceneName(), saved.State.GetMessageValue()};
  }
};

// The title's new game starts at 400 ms; the scenario reaches the key wait
// of its page 2 at 500 ms.
TEST_F(PlayAdventureTest, AdventureScenesKeepOneScreenUntilAnotherKindOfScene) {
  // The first scene leaves with its exit animation (state 117): the next
  // adventure scene plays on the same screen and ends too.
  Episode("  [msg]ADV_MSG(script = \"Msg.txt\", auto_fade = true);\r\n"
          "  [qzr]ADV_QZR(script = \"Qzr.txt\");\r\n"
          "  [op]QZR(script = \"Qzr.txt\");\r\n"
          "  [last]ADV_MSG(script = \"Msg.txt\");\r\n");
  PutLoose("input.txt", "800 keydown 13\n810 keyup 13\n1500 keydown 13\n1510 keyup 13\n");
  const std::string out = Play("--frames 200 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  const std::string expected = Lines({"screen Title 101", "screen Title 102", "screen Title 103", "screen Title 104",
                                      "screen Adventure 100", "screen Skippable 101", "screen Adventure 100",
                                      "screen Title 101"});
  EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
}

// --states: every state each screen takes, also those a frame never shows
// (the title's new game, the scene's end), and the adventure screen's play
// mode, also when the next scene changes it on the same screen.
TEST_F(PlayAdventureTest, StatesListEveryStateAndThePlayMode) {
  Episode("  [msg]ADV_MSG(script = \"Msg.txt\", auto_fade = true);\r\n"
          "  [qzr]ADV_QZR(script = \"Qzr.txt\");\r\n"
          "  [op]QZR(script = \"Qzr.txt\");\r\n");
  PutLoose("input.txt", "800 keydown 13\n810 keyup 13\n");
  const std::string out = Play("--frames 160 --frame-ms 10 --input input.txt --states");
  EXPECT_EQ(status_, 0) << err_;
  std::string states;
  for (size_t at = out.find("state "); at != std::string::npos; at = out.find("\nstate ", at + 1)) {
    if (out[at] == '\n') ++at;
    states += out.substr(at, out.find('\n', at) + 1 - at);
  }
  // The title: its opening, its menu, the new game (105), which gives way
  // to the episode at once; the message scene ends through 117 ("Exit"),
  // the next scene plays (100) in mode 1 on the same screen and ends (117);
  // the skippable scene
  // runs (101) and ends (102); then a new title.
  EXPECT_EQ(states.substr(0, states.find("state Title 101", 1)),
            Lines({"state Title 101", "state Title 102", "state Title 103", "state Title 104", "state Title 105",
                   "state Adventure 100 mode=2", "state Adventure 117 mode=2", "state Adventure 100 mode=1",
                   "state Adventure 117 mode=1", "state Skippable 100", "state Skippable 101",
                   "state Skippable 102"}))
      << out;
  // Without the state lines, the run prints the screens it prints without
  // --states (the player's files aside: the first run has written them).
  auto screens = [](const std::string& text, bool keepStates) {
    std::string kept;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at) + 1;
      if (text.compare(at, 5, "file ") != 0 && (keepStates || text.compare(at, 6, "state ") != 0))
        kept += text.substr(at, end - at);
      at = end;
    }
    return kept;
  };
  EXPECT_EQ(screens(out, false), screens(Play("--frames 160 --frame-ms 10 --input input.txt"), true));
  Play("--scene 2 SVScript/SC/Msg.txt --states");
  EXPECT_EQ(status_, 2);
}

TEST_F(PlayAdventureTest, ASystemSceneBetweenAdventureScenesOpensANewAdventureScreen) {
  // Only an adventure scene next keeps the screen: after the system scene
  // the next one is opened on a new screen, a change of screen of the same
  // kind and state.
  Episode("  [one]ADV_MSG(script = \"Msg.txt\");\r\n"
          "  [sys]System(order = @InitializePlayData());\r\n"
          "  [two]ADV_MSG(script = \"Msg.txt\");\r\n");
  PutLoose("input.txt", "800 keydown 13\n810 keyup 13\n1500 keydown 13\n1510 keyup 13\n");
  const std::string out = Play("--frames 160 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  const std::string expected = Lines({"screen Title 101", "screen Title 102", "screen Title 103", "screen Title 104",
                                      "screen Adventure 100", "screen Adventure 100", "screen Title 101"});
  EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
}

TEST_F(PlayAdventureTest, ASaveFromTheAdventureScreenLoadsFromTheTitleAtItsPage) {
  Episode("  [msg]ADV_MSG(script = \"Msg.txt\");\r\n  [qzr]ADV_QZR(script = \"Qzr.txt\");\r\n");
  // F2 saves (the save screen), slot 0 is clicked, the right button leaves.
  PutLoose("input.txt", "800 keydown 113\n810 keyup 113\n1000 move 230 50\n1010 down 230 50\n1020 up 230 50\n"
                        "1200 down 400 300 right\n1210 up 400 300 right\n");
  std::string out = Play("--frames 140 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  // The slot is written while the save screen is open; leaving it goes
  // back to the adventure screen.
  const size_t opened = out.find("screen Title 104\nscreen Adventure 100\nscreen SaveLoad 101\n");
  const size_t written = out.find("file UserData/SVPL0001.dat\n");
  const size_t back = out.find("screen Adventure 100\n", opened + 20);
  ASSERT_NE(opened, std::string::npos) << out;
  EXPECT_LT(opened, written) << out;
  EXPECT_LT(written, back) << out;
  EXPECT_NE(back, std::string::npos) << out;
  EXPECT_EQ(Slot0(), (std::pair<std::string, int32_t>("msg", 2)));  // the page of "*Second"

  // The title's load: the slot's scene comes back at its page and saves
  // again over slot 0 before 100 ms could take a scene played from its
  // head to page 2.
  std::string title = kTitle;
  title.replace(title.find("@NewGame()"), 10, "@Load()");
  for (auto& [name, bytes] : packs_["SVGeneral/Script"])
    if (name == "Title.txt") bytes = title + "motion Load() { }\r\nmotion ReturnLoad() { }\r\n";
  WritePacks();
  // The panel of slot 0 loads at 500 ms; F2 at 550 ms opens the save
  // screen over the resumed scene, whose time stands while it is open; the
  // click at 800 ms saves over slot 0.
  PutLoose("input.txt", "490 move 230 50\n500 down 230 50\n520 up 230 50\n"
                        "550 keydown 113\n560 keyup 113\n800 move 230 50\n810 down 230 50\n820 up 230 50\n");
  out = Play("--frames 100 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  const size_t resumed = out.find("screen Title 104\nscreen SaveLoad 101\nscreen Adventure 100\nscreen SaveLoad 101\n");
  ASSERT_NE(resumed, std::string::npos) << out;
  EXPECT_NE(out.find("file UserData/SVPL0001.dat\n", resumed), std::string::npos) << out;
  EXPECT_EQ(Slot0(), (std::pair<std::string, int32_t>("msg", 2)));
}

TEST_F(PlayAdventureTest, ALoadFromTheAdventureScreenResumesTheLoadedScene) {
  Episode("  [msg]ADV_MSG(script = \"Msg.txt\");\r\n  [qzr]ADV_QZR(script = \"Qzr.txt\");\r\n");
  {
    PlayData saved(false);  // saved in the second scene
    saved.State.SetScript("qzr");
    ASSERT_EQ(saved.Save(Path("UserData\\SVPL0001.dat")), 0u);
  }
  // F1 opens the load screen over the first scene, which waits for a key
  // at its end; slot 0 loads: its scene, 100 ms, ends the episode.
  PutLoose("input.txt", "800 keydown 112\n810 keyup 112\n1000 move 230 50\n1010 down 230 50\n1020 up 230 50\n");
  const std::string out = Play("--frames 130 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  const std::string expected =
      Lines({"screen Title 101", "screen Title 102", "screen Title 103", "screen Title 104", "screen Adventure 100",
             "screen SaveLoad 101", "screen Adventure 100", "screen Title 101"});
  EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
}

TEST_F(PlayAdventureTest, TheSettingsOpenedFromTheAdventureScreenReturnToIt) {
  Episode("  [msg]ADV_MSG(script = \"Msg.txt\");\r\n");
  // The control bar's button opens the settings; the right button leaves
  // them; the button, back with its layer, opens them again; a key ends
  // the scene and the episode.
  PutLoose("input.txt", "800 move 610 565\n810 down 610 565\n820 up 610 565\n"
                        "1000 down 400 300 right\n1010 up 400 300 right\n"
                        "1100 move 612 566\n1110 down 612 566\n1120 up 612 566\n"
                        "1300 down 400 300 right\n1310 up 400 300 right\n1400 keydown 13\n1410 keyup 13\n");
  const std::string out = Play("--frames 160 --frame-ms 10 --input input.txt");
  EXPECT_EQ(status_, 0) << err_;
  const std::string expected =
      Lines({"screen Title 101", "screen Title 102", "screen Title 103", "screen Title 104", "screen Adventure 100",
             "screen Config 101", "screen Adventure 100", "screen Config 101", "screen Adventure 100",
             "screen Title 101"});
  EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
}

TEST_F(PlayToolTest, NoGameHereIsSaid) {
  WritePacks();
  Play("");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(err_.find("SVGeneral/Script/Title.txt"), std::string::npos) << err_;
  Play("--frames");
  EXPECT_EQ(status_, 2);
}

}  // namespace
