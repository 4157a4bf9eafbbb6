// The game application and game manager run headless on the virtual clock:
// the start-up order, the frame-time rules, pausing, the catch chain, the
// window messages and the menu.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "ShortRuntimeFolder.h"
#include "app/GameApplication.h"
#include "app/GameHooks.h"
#include "app/GameManager.h"
#include "app/GameTiming.h"
#include "app/MainMenu.h"
#include "app/ShareFile.h"
#include "app/settings/SystemConfig.h"
#include "app/VariableDefinitions.h"
#include "core/CRand.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/FramePacer.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "graphics/display/DisplayDevice.h"
#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/FileSystem.h"
#include "platform/HeadlessWindow.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/SystemServices.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "sound/SoundChannel.h"

namespace msg = platform::msg;

namespace {

std::string g_dir;  // the program folder of every run (native)
std::string g_runtime;  // its locks and sockets (native)
std::vector<std::string> g_log;

// The first screen of a run: each frame step calls the test's script.
struct Frame {
  int number;
  uint32_t ms;
};
std::function<bool(const Frame&)> g_onUpdate;   // false: end the run
std::function<void(int)> g_onBeginFrame;
int g_renders = 0, g_presents = 0, g_updates = 0, g_begins = 0;

class ScriptedScreen : public Scene {
 public:
  void Start(SceneManager&) override { g_log.push_back("Title.txt"); }
  void Shutdown() override {}
  void BeginFrame() override {
    ++g_begins;
    if (g_onBeginFrame) g_onBeginFrame(g_begins);
  }
  void Update(uint32_t ms) override {
    ++g_updates;
    if (g_onUpdate && !g_onUpdate(Frame{g_updates, ms})) GetApplication()->StopRunning();
  }
  void PrepareDraw(const Transform2D&) override {}
  void Render(PixelBuffer&, const Transform2D&, const RectI&) override { ++g_renders; }
  void Present(DisplayDevice&) override { ++g_presents; }
  void OnSuspend() override {}
  void OnResume() override {}
  void InvalidateAll() override {}
  bool CanReturn(Scene*, const std::string&) override { return true; }
  void ReclaimSharedDecors(Scene*, const std::string&) override {}
  void OnReturnFromSubScreen(Scene*, const std::string&) override {}
  void DetachSoundObserver() override {}
};

std::string ReadNative(const std::string& name) {
  std::ifstream in(g_dir + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteNative(const std::string& name, const std::string& bytes) {
  std::ofstream(g_dir + "/" + name, std::ios::binary) << bytes;
}
bool Exists(const std::string& name) { return ::access((g_dir + "/" + name).c_str(), F_OK) == 0; }

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

platform::HeadlessWindow* Window() {
  return static_cast<platform::HeadlessWindow*>(GetApplication()->GetMainWindow().Window());
}

// Settings for a quiet run: no start-up check.
const char kQuietConfig[] = "IsDiagnosis\t\t= false\r\n";

class GameRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* root = std::getenv("SORVANE_TEST_TMP");
    g_dir = std::string(root && *root ? root : "/tmp") + "/app_game_" + std::to_string(::getpid());
    ::setenv("SORVANE_BASE_DIR", g_dir.c_str(), 1);
    // Locks and sockets in a short folder: the scratch folder may be deeper
    // than a socket's path can be.
    g_runtime = test_support::ShortRuntimeFolder("game");
    ::setenv("SORVANE_RUNTIME_DIR", g_runtime.c_str(), 1);
    platform::SetHeadless(true);
    RegisterApplicationResources();
  }
  void SetUp() override {
    ASSERT_EQ(std::system(("rm -rf '" + g_dir + "' '" + g_runtime + "' && mkdir -p '" + g_dir + "/UserData' '" +
                           g_runtime + "'")
                              .c_str()),
              0);
    SetBaseDirectory(platform::EnginePathFromNative(g_dir));
    ClearPackIndex();
    ClearGameHooks();
    RegisterFirstScene([] { return new ScriptedScreen(); });
    g_log.clear();
    g_onUpdate = nullptr;
    g_onBeginFrame = nullptr;
    g_renders = g_presents = g_updates = g_begins = 0;
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    platform::ClearRecordedUrls();
    platform::SetHeadlessScreen(platform::ScreenInfo{1024, 768, 32, {}});
    platform::SetHeadlessShiftDown(false);
    ResetErrorFlagsForTesting();
    ResetSaveErrorSuppressionForTesting();
    GetVariableDefinitions().Clear();
    GetShareFile().Reset();
    GetSoundSyncState() = SoundSyncState();
    resetTiming = false;
    longGapSeen = false;
    platform::SetVirtualClock(100000);
    WriteNative("UserData/Config.ini", kQuietConfig);
  }
  void TearDown() override {
    ClearGameHooks();
    ClearPackIndex();
  }
  void MakePack(const std::string& folder, const std::vector<PackInput>& files) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildPack(folder + ".dat", files, bytes));
    WriteNative(folder + ".dat", std::string(bytes.begin(), bytes.end()));
    ClearPackIndex();
  }
  // The whole program as the entry runs it; its result.
  int RunProgram() { return RunGameProgram(); }
  std::vector<std::string> Boxes() { return platform::RecordedBoxes(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// The frame clock

TEST(FrameClock, LongGapsCountSeventeenOnceAndVeryLongOnesAlways) {
  GetSoundSyncState() = SoundSyncState();
  resetTiming = false;
  longGapSeen = false;
  uint32_t last = 1000;
  auto noSound = [](int32_t, int32_t, uint32_t&) { return false; };
  const std::vector<std::pair<uint32_t, uint32_t>> steps = {
      {16, 16}, {5000, 17}, {5000, 5000}, {12000, 17}, {3000, 3000}, {3001, 17}, {12000, 17}, {12000, 17}, {20, 20}};
  uint32_t now = last;
  for (const auto& [gap, counted] : steps) {
    now += gap;
    EXPECT_EQ(FrameTime(now, last, noSound), counted) << "gap " << gap;
    EXPECT_EQ(last, now);
  }
  // A reset request counts 17 once; a clock that went back counts 0.
  resetTiming = true;
  EXPECT_EQ(FrameTime(now + 40, last, noSound), 17u);
  EXPECT_FALSE(resetTiming);
  EXPECT_EQ(FrameTime(now + 30, last, noSound), 0u);
}

TEST(FrameClock, ASynchronisedSoundTimesFramesAcrossAStall) {
  longGapSeen = false;
  resetTiming = true;  // stays pending while the sound times the frames
  SoundSyncState& sync = GetSoundSyncState();
  sync = SoundSyncState();
  sync.active = true;
  sync.groupId = 3;
  sync.number = 0;
  sync.lastElapsed = 1000;
  uint32_t position = 1016;
  bool playing = true;
  auto bgm = [&](int32_t group, int32_t number, uint32_t& pos) {
    EXPECT_EQ(group, 3);
    EXPECT_EQ(number, 0);
    pos = position;
    return playing;
  };
  uint32_t last = 0;
  EXPECT_EQ(FrameTime(16, last, bgm), 16u);
  position = 6016;  // a 5000 ms stall: the sound went on
  EXPECT_EQ(FrameTime(5016, last, bgm), 5000u);
  EXPECT_TRUE(resetTiming);
  // The sound stops: the clock again, and the pending reset counts 17.
  playing = false;
  EXPECT_EQ(FrameTime(5032, last, bgm), 17u);
  EXPECT_FALSE(sync.active);
  // A group outside 2..5 ends the run at once.
  sync.active = true;
  sync.groupId = 7;
  EXPECT_EQ(FrameTime(5048, last, bgm), 16u);
  EXPECT_FALSE(sync.active);
}

// ---------------------------------------------------------------------------
// Start-up and the catch chains

TEST_F(GameRun, StartUpReadsEveryFileInOrderAndSeedsTheRandomGenerator) {
  WriteNative("UserData/Config.ini", std::string(kQuietConfig) + "BaseFPS\t\t\t= 30\r\n");
  MakePack("System", {{"BalloonPadding.def", Bytes("x"), false},
                      {"Font.def", Bytes("x"), false},
                      {"TextStyle.def", Bytes("x"), false},
                      {"Data.def", Bytes("share int $Count = 0;\r\n"), false}});
  {
    const std::string text = "share int $Count = 0;";
    GetVariableDefinitions().Parse(text.data(), static_cast<int32_t>(text.size()));
    GetShareFile().Reset();
    GetShareFile().Current().Find("Count")->Value() = MakeIntValue(9);
    ASSERT_EQ(GetShareFile().Write(Path("UserData\\Share.dat")), 0);
    GetVariableDefinitions().Clear();
    GetShareFile().Reset();
  }
  auto loader = [](const char* name) {
    return DefinitionLoader{[name] { g_log.push_back(std::string("clear ") + name); },
                            [name](const Path& p) {
                              if (g_log.empty() || g_log.back().rfind("clear", 0) == 0)
                                g_log.push_back(GetSystemConfig().GetBaseFPS() == 30 ? "Config.ini" : "no Config.ini");
                              g_log.push_back(name);
                              EXPECT_EQ(p.LowerString(), Path(std::string("System\\") + name).LowerString());
                            }};
  };
  RegisterDefinitionLoader(DefinitionFile::kBalloonPadding, loader("BalloonPadding.def"));
  RegisterDefinitionLoader(DefinitionFile::kFont, loader("Font.def"));
  RegisterDefinitionLoader(DefinitionFile::kTextStyle, loader("TextStyle.def"));
  RegisterMemoryProbe([] { g_log.push_back("probe"); });
  uint32_t seed = 0;
  RegisterFirstScene([&] {
    g_log.push_back("Data.def:" + std::to_string(GetVariableDefinitions().Share().Size()));
    const Variable* v = GetShareFile().Current().Find("Count");
    g_log.push_back("Share.dat:" + std::to_string(v ? v->Value().IntValue() : -1));
    seed = CRand::Runtime().State();
    return new ScriptedScreen();
  });
  g_onUpdate = [](const Frame&) { return false; };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"probe", "clear BalloonPadding.def", "clear Font.def", "Config.ini",
                                             "BalloonPadding.def", "Font.def", "TextStyle.def", "Data.def:1",
                                             "Share.dat:9", "Title.txt"}));
  EXPECT_EQ(seed, 100000u);  // the clock when the display was set up
  EXPECT_EQ(GetFramePacer().Fps(), 30u);
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  // The end wrote both the share file and the settings.
  EXPECT_TRUE(Exists("UserData/Share.dat"));
  EXPECT_NE(ReadNative("UserData/Config.ini").find("BaseFPS\t\t\t= 30\r\n"), std::string::npos);
}

// A damaged "System.dat" (its head, its index, its data or the whole file):
// the game ends at its start with the "Load Error" box of the variable
// definitions it could not read (the file layer's code in it, the pack named
// in the box's note on standard error), rather than going on without them
// and failing later in a script that needs them. An intact pack without
// "Data.def" is no error.
TEST_F(GameRun, ADamagedSystemPackEndsWithItsLoadError) {
  std::string filler;
  for (int i = 0; filler.size() < 3000; ++i) filler += "// filler line " + std::to_string(i * 7919 % 1000) + "\r\n";
  MakePack("System", {{"Font.def", Bytes(filler), false}, {"Data.def", Bytes("share int $Count = 0;\r\n"), false}});
  const std::string good = ReadNative("System.dat");
  const size_t countAt = 8 + 4 + 4 + 10;  // magic, version, name length, "System.dat"
  const size_t recordsAt = countAt + 4;
  auto garbled = [&](size_t from, size_t to) {
    std::string s = good;
    for (size_t i = from; i < to && i < s.size(); ++i) s[i] = static_cast<char>(s[i] ^ (0xA5 + 7 * i));
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    // The file layer's code: 1000 + 100 + the index's load code, or the
    // entry's own; 0 when what the game needs is intact and it starts.
    uint32_t code;
  } cases[] = {
      {"empty", "", 1102},
      {"cut in the magic", good.substr(0, 5), 1102},
      {"cut in the name", good.substr(0, 20), 1107},
      {"cut before the count", good.substr(0, countAt + 2), 1109},
      {"cut in the index", good.substr(0, recordsAt + 40), 1110},
      {"cut in the data", good.substr(0, good.size() - 10), 1007},
      {"magic garbled", garbled(0, 8), 1103},
      {"version garbled", garbled(8, 12), 1105},
      {"name garbled", garbled(16, 26), 1108},
      {"count garbled", garbled(countAt, countAt + 4), 0},  // records and data intact
      {"index garbled", garbled(recordsAt, recordsAt + 64), 1112},
      {"whole file garbled", garbled(0, good.size()), 1103},
  };
  g_onUpdate = [](const Frame&) { return false; };  // a game that starts ends at once
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteNative("System.dat", c.bytes);
    ClearPackIndex();
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    GetVariableDefinitions().Clear();
    bool created = false;
    RegisterFirstScene([&] {
      created = true;
      return new ScriptedScreen();
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.code == 0) {
      EXPECT_TRUE(created);
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
      continue;
    }
    EXPECT_FALSE(created);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("Sorvane - Load Error|ファイルを開けません\n", 0), 0u) << Boxes()[0];
    char code[64];
    std::snprintf(code, sizeof code, "Code: KX05-1.0-20409-52 [%08X]", c.code);
    EXPECT_NE(Boxes()[0].find(code), std::string::npos) << Boxes()[0];
    EXPECT_NE(err.find("Data.def (in " + g_dir + "/System.dat)"), std::string::npos) << err;
  }
  // Intact, without the definitions: the game starts (with no share file
  // written by a run with them).
  MakePack("System", {{"Font.def", Bytes(filler), false}});
  ::unlink((g_dir + "/UserData/Share.dat").c_str());
  GetVariableDefinitions().Clear();
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  bool created = false;
  RegisterFirstScene([&] {
    created = true;
    return new ScriptedScreen();
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(created);
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
}

// Writes killed half-way leave their hidden temporary files in UserData/:
// the next start removes them, and nothing else.
TEST_F(GameRun, StartRemovesTheTemporaryFilesOfKilledWrites) {
  const char* const stale[] = {"UserData/.Share.dat.tmpA1b2C3", "UserData/.SVPL0001.dat.tmp_x-Yz9",
                               "UserData/.Config.ini.tmp000000"};
  const char* const kept[] = {"UserData/.keep", "UserData/.a.tmp12345", "UserData/b.dat.tmpABCDEF",
                              "UserData/.c.tmpABCDEFG", "UserData/SVShare.dat"};
  for (const char* f : stale) WriteNative(f, "half");
  for (const char* f : kept) WriteNative(f, "mine");
  g_onUpdate = [](const Frame&) { return false; };
  EXPECT_EQ(RunProgram(), 0);
  for (const char* f : stale) EXPECT_FALSE(Exists(f)) << f;
  for (const char* f : kept) EXPECT_EQ(ReadNative(f), "mine") << f;
}

TEST_F(GameRun, ACorruptShareFileAndNoEndsSilently) {
  WriteNative("UserData/Share.dat", "SharData but not really a share file at all, no no no no no");
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  bool created = false;
  RegisterFirstScene([&] {
    created = true;
    return new ScriptedScreen();
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(created);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Sorvane|シェアデータファイルを開けません\n", 0), 0u);
  // The damaged file is left as it was.
  EXPECT_EQ(ReadNative("UserData/Share.dat").substr(0, 12), "SharData but");

  // Yes resets the share variables and the game runs.
  platform::ClearRecordedBoxes();
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  g_onUpdate = [](const Frame&) { return false; };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(created);
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(ReadNative("UserData/Share.dat").substr(0, 8), "SharData");
  EXPECT_NE(ReadNative("UserData/Share.dat").substr(8, 4), std::string(" but"));
}

TEST_F(GameRun, AnUnreadableSettingsFileAndNoWritesNothing) {
  // A socket where the settings file should be: it exists but cannot be read.
  ::unlink((g_dir + "/UserData/Config.ini").c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string where = g_dir + "/UserData/Config.ini";
  // Bound by its name in the current folder: the scratch folder may be
  // deeper than a socket's path can be.
  std::strcpy(addr.sun_path, "Config.ini");
  std::vector<char> cwd(4096);
  ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
  ASSERT_EQ(::chdir((g_dir + "/UserData").c_str()), 0);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ASSERT_EQ(::chdir(cwd.data()), 0);
  ASSERT_EQ(bound, 0);
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  bool created = false;
  RegisterFirstScene([&] {
    created = true;
    return new ScriptedScreen();
  });
  EXPECT_EQ(RunProgram(), 0);
  ::close(fd);
  EXPECT_FALSE(created);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Sorvane|設定データファイルを開けません\n", 0), 0u);
  EXPECT_EQ(platform::GetPathKind(platform::EnginePathFromNative(where)), platform::PathKind::Other);
  EXPECT_FALSE(Exists("UserData/Share.dat"));
}

TEST_F(GameRun, AnOutOfRangeErrorInTheGameEndsAfterItsBoxWithTheSettingsSaved) {
  ::unlink((g_dir + "/UserData/Config.ini").c_str());
  g_onUpdate = [](const Frame&) -> bool { throw std::out_of_range("vector::_M_range_check"); };
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Sorvane - ロジックエラー(範囲外参照)|vector::_M_range_check");
  EXPECT_TRUE(Exists("UserData/Config.ini"));
}

// A script's fault at run time ends the game with the box of an unexpected
// exception, whose text names the cause, the script file and the line, on
// the trees and as flat code alike (before, the text was empty).
TEST_F(GameRun, AScriptFaultEndsWithABoxNamingItsCauseFileAndLine) {
  MakePack("Script", {{"Fault.txt",
                       Bytes("int $n = 0;\r\n"
                             "int $k = 0;\r\n"
                             "string $text = \"1x\";\r\n"
                             "motion Divide() {\r\n"
                             "  while ($k < 100) {\r\n"
                             "    operate $n += 1000 / (50 - $k);\r\n"
                             "    operate $k += 1;\r\n"
                             "  }\r\n"
                             "}\r\n"
                             "motion Convert() {\r\n"
                             "  while ($k < 100) { operate { $k += 1; $n += $k; } }\r\n"
                             "  operate $n = Int($text);\r\n"
                             "}\r\n"),
                       false}});
  const struct {
    const char* motion;
    const char* text;
  } cases[] = {
      {"Divide",
       "スクリプトの実行中にエラーが発生しました\n\n原因: 0 で除算しました\nファイル: Script\\Fault.txt\n行: 6"},
      {"Convert",
       "スクリプトの実行中にエラーが発生しました\n\n原因: 変換できない種類の値を変換しようとしました\n"
       "ファイル: Script\\Fault.txt\n行: 12"},
  };
  for (const auto& c : cases) {
    for (const bool fast : {false, true}) {
      SCOPED_TRACE(std::string(c.motion) + (fast ? " (flat code)" : " (trees)"));
      platform::ClearRecordedBoxes();
      ResetErrorFlagsForTesting();
      FastLoops::EnableForTesting(fast);
      int64_t flat = 0;
      g_onUpdate = [&](const Frame&) -> bool {
        ProgramModule module;
        ScriptCompiler compiler(nullptr, nullptr, 500);
        compiler.Compile(Path("Script\\Fault.txt"), &module, false);
        HeadlessScriptHost host(module);
        host.Start(CommandValue(c.motion));
        struct Passes {
          HeadlessScriptHost& host;
          int64_t& flat;
          ~Passes() { flat = host.Loops().PassesRun(); }
        } passes{host, flat};
        host.Update(17);
        return false;
      };
      EXPECT_EQ(RunProgram(), 0);
      FastLoops::EnableForTesting(true);
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0], std::string("Sorvane - 予期せぬシステムエラー|") + c.text);
      if (fast) {
        EXPECT_GT(flat, 0) << "the loop ran entry by entry";
      } else {
        EXPECT_EQ(flat, 0);
      }
    }
  }
}

TEST_F(GameRun, TheWindowIsPlacedInsideTheScreen) {
  struct Case {
    int posX;
    int expectX;  // -1: not moved
  };
  // The headless window is 806 wide with its frame on a 1024-pixel screen.
  for (const Case& c : {Case{5000, 218}, Case{-50, 0}, Case{-10000, -1}}) {
    WriteNative("UserData/Config.ini", std::string(kQuietConfig) + "PosX\t\t\t= " + std::to_string(c.posX) +
                                           "\r\nPosY\t\t\t= 10\r\n");
    int x = -12345, w = 0, unmovedX = 0;
    g_onUpdate = [&](const Frame&) {
      int y;
      GetApplication()->GetMainWindow().GetWindowPosition(x, y);
      GetApplication()->GetMainWindow().GetWindowSize(w, y);
      return false;
    };
    if (c.expectX < 0) {
      // Where the window was made: compare with a run without a position.
      WriteNative("UserData/Config.ini", kQuietConfig);
      ASSERT_EQ(RunProgram(), 0);
      unmovedX = x;
      WriteNative("UserData/Config.ini", std::string(kQuietConfig) + "PosX\t\t\t= -10000\r\nPosY\t\t\t= 10\r\n");
    }
    ASSERT_EQ(RunProgram(), 0);
    EXPECT_EQ(w, 806);
    EXPECT_EQ(x, c.expectX < 0 ? unmovedX : c.expectX) << c.posX;
  }
}

// ---------------------------------------------------------------------------
// The main loop

TEST_F(GameRun, StallsCountSeventeenUnlessTheyComeTwice) {
  std::vector<uint32_t> counted;
  g_onUpdate = [&](const Frame& f) {
    counted.push_back(f.ms);
    if (f.number == 3 || f.number == 4) platform::AdvanceVirtualClock(5000);
    if (f.number == 5) platform::AdvanceVirtualClock(12000);
    return f.number < 7;
  };
  ASSERT_EQ(RunProgram(), 0);
  ASSERT_EQ(counted.size(), 7u);
  // Paced frames at 60 per second count 16 or 17 ms.
  EXPECT_GE(counted[2], 16u);
  EXPECT_LE(counted[2], 17u);
  EXPECT_EQ(counted[3], 17u);              // the first stall
  EXPECT_GE(counted[4], 5000u);            // the second in a row goes through
  EXPECT_LT(counted[4], 5020u);
  EXPECT_EQ(counted[5], 17u);              // above 10000: always 17
  EXPECT_LE(counted[6], 17u);
}

TEST_F(GameRun, AnInactiveWindowWithAutoPauseUpdatesDrawsAndPresentsNothing) {
  struct Counts {
    int updates, renders, presents;
    bool operator==(const Counts& o) const {
      return updates == o.updates && renders == o.renders && presents == o.presents;
    }
  };
  Counts atPause{}, beforeActivation{};
  uint32_t pausedFrom = 0, pausedTo = 0;
  g_onUpdate = [&](const Frame& f) {
    if (f.number == 2) Window()->Send(msg::Activate, platform::MakeWParam(platform::kInactive, 0), 0);
    return f.number < 4;
  };
  g_onBeginFrame = [&](int pass) {
    // Passes 3 to 7 run while the window is inactive.
    if (pass == 3) {
      atPause = Counts{g_updates, g_renders, g_presents};
      pausedFrom = platform::NowMs();
    }
    if (pass == 8) {
      beforeActivation = Counts{g_updates, g_renders, g_presents};
      pausedTo = platform::NowMs();
      Window()->Send(msg::Activate, platform::MakeWParam(platform::kActive, 0), 0);
    }
  };
  ASSERT_EQ(RunProgram(), 0);
  EXPECT_TRUE(atPause == beforeActivation);
  EXPECT_EQ(atPause.updates, 2);
  // The pacer went on pacing the five paused passes.
  EXPECT_GE(pausedTo - pausedFrom, 5u * 16u);
  // Active again: updated and drawn.
  EXPECT_EQ(g_updates, 4);
  EXPECT_GT(g_renders, beforeActivation.renders);
}

// ---------------------------------------------------------------------------
// Window messages and the menu

// The volume item names what it opens, the desktop's volume control (the
// game starts a mixer of this system), and no item names another system.
TEST(MainMenu, TheVolumeItemNamesWhatItOpens) {
  int volume = 0;
  for (const platform::MenuEntry& e : MainMenuTable()) {
    if (e.id == kMenuVolumeControl) {
      ++volume;
      EXPECT_EQ(e.text, "ボリュームコントロールを開く(&V)...");
    }
    for (const char* name : {"Windows", "Widows"}) EXPECT_EQ(e.text.find(name), std::string::npos) << e.text;
  }
  EXPECT_EQ(volume, 1);
}

TEST_F(GameRun, TheMenuFollowsTheStateOfTheGame) {
  g_onUpdate = [&](const Frame&) {
    platform::HeadlessWindow* w = Window();
    w->Send(msg::InitMenu, 0, 0);
    EXPECT_TRUE(resetTiming);
    bool enabled = true, checked = true;
    EXPECT_TRUE(w->MenuItemState(kMenuRestoreWindowSize, enabled, checked));
    EXPECT_FALSE(enabled);  // 800 x 600
    EXPECT_TRUE(w->MenuItemState(kMenuWindow, enabled, checked));
    EXPECT_TRUE(enabled && checked);
    for (uint32_t id : {kMenuFullScreen16, kMenuFullScreen24, kMenuFullScreen32, kMenuFullScreenExpanded}) {
      EXPECT_TRUE(w->MenuItemState(id, enabled, checked));
      EXPECT_TRUE(enabled) << id;
      EXPECT_FALSE(checked) << id;
    }
    EXPECT_TRUE(w->MenuItemState(kMenuReadMe, enabled, checked));
    EXPECT_FALSE(enabled);  // no ReadMe.txt
    for (uint32_t id : {kMenuExit, kMenuSettings, kMenuVolumeControl, kMenuWebSite, kMenuVersion}) {
      EXPECT_TRUE(w->MenuItemState(id, enabled, checked));
      EXPECT_TRUE(enabled) << id;
    }
    WriteNative("ReadMe.txt", "read me\r\n");
    w->Send(msg::InitMenu, 0, 0);
    EXPECT_TRUE(w->MenuItemState(kMenuReadMe, enabled, checked));
    EXPECT_TRUE(enabled);
    // A larger window offers the standard size back.
    GetApplication()->GetMainWindow().SetClientSize(1000, 750);
    w->Send(msg::InitMenu, 0, 0);
    EXPECT_TRUE(w->MenuItemState(kMenuRestoreWindowSize, enabled, checked));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(w->Send(msg::Command, kMenuRestoreWindowSize, 0), 1);
    int cw, ch;
    GetApplication()->GetMainWindow().GetClientSize(cw, ch);
    EXPECT_EQ(cw, 800);
    EXPECT_EQ(ch, 600);
    // The web site: the one fixed address.
    EXPECT_EQ(w->Send(msg::Command, kMenuWebSite, 0), 1);
    EXPECT_EQ(platform::RecordedUrls(), (std::vector<std::string>{kWebSiteAddress}));
    // The version box.
    EXPECT_EQ(w->Send(msg::Command, kMenuVersion, 0), 1);
    return false;
  };
  ASSERT_EQ(RunProgram(), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("バージョン情報|Sorvane\n\nVersion ", 0), 0u);
  EXPECT_EQ(std::string(kWebSiteAddress).rfind("https://", 0), 0u);
}

TEST_F(GameRun, ExitAsksWithNoAsDefaultAndTheAnswerDecides) {
  int frames = 0;
  g_onUpdate = [&](const Frame& f) {
    frames = f.number;
    if (f.number == 1) {
      // The box's default (No): nothing happens.
      EXPECT_EQ(Window()->Send(msg::Command, kMenuExit, 0), 1);
      EXPECT_TRUE(GetApplication()->IsRunning());
      // The close box asks the same; No keeps the window.
      EXPECT_EQ(Window()->Send(msg::SysCommand, platform::kScClose, 0), 1);
      EXPECT_TRUE(GetApplication()->IsRunning());
      platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
      Window()->Send(msg::Command, kMenuExit, 0);
      EXPECT_FALSE(GetApplication()->IsRunning());
    }
    return true;
  };
  ASSERT_EQ(RunProgram(), 0);
  EXPECT_EQ(frames, 1);
  ASSERT_EQ(Boxes().size(), 3u);
  for (const std::string& b : Boxes()) EXPECT_EQ(b, "終了確認|Sorvane を終了してもよろしいですか？");
}

TEST_F(GameRun, AltEnterAndTheMaximiseButtonSwitchScreenModes) {
  std::vector<int> modes;
  g_onUpdate = [&](const Frame& f) {
    modes.push_back(WindowMode * 10 + GetSystemConfig().GetScreenMode());
    switch (f.number) {
      case 1: Window()->Send(msg::SysKeyUp, platform::vk::Return, 0); break;  // best full mode
      case 2: Window()->Send(msg::SysKeyUp, platform::vk::Return, 0); break;  // back to the window
      case 3:
        GetSystemConfig().RestoreScreenMode(1, 3);  // FullMode 3
        Window()->Send(msg::SysCommand, platform::kScMaximize, 0);
        break;
      default: return false;
    }
    return true;
  };
  ASSERT_EQ(RunProgram(), 0);
  // The switch happens when the posted 1016 arrives, before the next frame.
  EXPECT_EQ(modes, (std::vector<int>{11, 24, 11, 23}));
}

TEST_F(GameRun, AFailedModeSwitchKeepsTheOldModeAndSaysSo) {
  platform::SetHeadlessScreen(platform::ScreenInfo{1024, 768, 32, {}});
  g_onUpdate = [&](const Frame& f) {
    if (f.number == 1) {
      // The screen shrinks below 800 x 600: no full-screen mode fits.
      platform::SetHeadlessScreen(platform::ScreenInfo{640, 480, 32, {}});
      Window()->Send(msg::Command, kMenuFullScreen32, 0);
      EXPECT_EQ(GetSystemConfig().GetScreenMode(), 4);  // until the message arrives
    }
    return f.number < 2;
  };
  ASSERT_EQ(RunProgram(), 0);
  EXPECT_EQ(GetSystemConfig().GetScreenMode(), 1);
  EXPECT_EQ(WindowMode, 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("エラー|", 0), 0u);
  EXPECT_NE(ReadNative("UserData/Config.ini").find("ScreenMode\t\t= 1\r\n"), std::string::npos);
}

TEST_F(GameRun, DraggingAnEdgeKeeps4To3UnlessShiftOrTheLock) {
  WriteNative("UserData/Config.ini", std::string(kQuietConfig) + "IsLockWindowSize\t= false\r\n");
  std::vector<int> heights, widths;
  g_onUpdate = [&](const Frame&) {
    MainWindow& mw = GetApplication()->GetMainWindow();
    auto drag = [&](uint32_t edge, int clientW, int clientH) {
      platform::WindowRect client{0, 0, clientW, clientH}, outer;
      mw.WindowRectForClientRect(client, outer);
      platform::WindowRect r{100, 100, 100 + outer.Width(), 100 + outer.Height()};
      Window()->Send(msg::Sizing, edge, reinterpret_cast<platform::LParam>(&r));
      platform::WindowRect measured;
      mw.MeasureFrameSizes(r, measured);
      widths.push_back(measured.Width());
      heights.push_back(measured.Height());
    };
    drag(2, 1000, 600);  // right edge
    platform::SetHeadlessShiftDown(true);
    drag(2, 1000, 600);
    platform::SetHeadlessShiftDown(false);
    drag(6, 1000, 900);  // bottom edge
    // Locked: any edge leaves the stored size.
    SystemConfigBlock b;
    GetSystemConfig().CopyToDialog(b);
    b.IsLockWindowSize = true;
    GetSystemConfig().CopyFromDialog(b);
    drag(2, 1000, 600);
    drag(7, 300, 200);
    return false;
  };
  ASSERT_EQ(RunProgram(), 0);
  EXPECT_EQ(heights, (std::vector<int>{750, 600, 900, 600, 600}));
  EXPECT_EQ(widths, (std::vector<int>{1000, 1000, 1200, 800, 800}));
}

TEST_F(GameRun, TheSettingsCommandEditsAndWritesTheEngineSettings) {
  platform::SetHeadlessDialogDriver([](platform::DialogModel& m) {
    m.OnEvent(0, 1012, platform::DialogEvent::Clicked, 0, "");  // IsAutoPause off
    return m.OnEvent(-1, 1, platform::DialogEvent::Clicked, 0, "");
  });
  std::vector<uint32_t> announced;
  struct Listener : MessageListener {
    std::vector<uint32_t>* out;
    int32_t OnMessage(WindowHandle, uint32_t m, WParam w, LParam) override {
      if (m == msg::ConfigChanged) out->push_back(static_cast<uint32_t>(w));
      return 0;
    }
  } listener;
  listener.out = &announced;
  g_onUpdate = [&](const Frame&) {
    AddWindowMessageListener(&listener, 10);
    EXPECT_EQ(Window()->Send(msg::Command, kMenuSettings, 0), 1);
    RemoveWindowMessageListener(&listener);
    return false;
  };
  ASSERT_EQ(RunProgram(), 0);
  platform::SetHeadlessDialogDriver(nullptr);
  EXPECT_FALSE(GetSystemConfig().IsAutoPause());
  EXPECT_EQ(announced, (std::vector<uint32_t>{kConfigIsAutoPause}));
  EXPECT_NE(ReadNative("UserData/Config.ini").find("IsAutoPause\t\t= false\r\n"), std::string::npos);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameRun, TheSessionEndsOnlyWhenItReallyEndsAndOnlyOnce) {
  int frames = 0;
  g_onUpdate = [&](const Frame& f) {
    frames = f.number;
    if (f.number == 1) {
      // The question first: No refuses the end (answered 0 to the system).
      EXPECT_EQ(Window()->Send(msg::QueryEndSession, 0, 0), 0);
      EXPECT_TRUE(GetApplication()->IsRunning());
      // An end that did not happen (another program refused it): nothing.
      Window()->Send(msg::EndSession, 0, 0);
      EXPECT_TRUE(GetApplication()->IsRunning());
      EXPECT_FALSE(Exists("UserData/Share.dat"));
    }
    if (f.number == 2) {
      Window()->Send(msg::EndSession, 1, 0);
      EXPECT_FALSE(GetApplication()->IsRunning());
      EXPECT_TRUE(Exists("UserData/Share.dat"));
      EXPECT_TRUE(Exists("UserData/Config.ini"));
      ::unlink((g_dir + "/UserData/Share.dat").c_str());
      ::unlink((g_dir + "/UserData/Config.ini").c_str());
      Window()->Send(msg::EndSession, 1, 0);  // a second notice changes nothing
    }
    return true;
  };
  ASSERT_EQ(RunProgram(), 0);
  EXPECT_EQ(frames, 2);
  // Shut down once: nothing was written again after the session's end.
  EXPECT_FALSE(Exists("UserData/Share.dat"));
  EXPECT_FALSE(Exists("UserData/Config.ini"));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "終了確認|Sorvane を終了してもよろしいですか？");
}

TEST_F(GameRun, ScreenSaverAndSleepAreRefusedWhileTheSettingsAsk) {
  bool saver = false, sleep = false;
  g_onUpdate = [&](const Frame&) {
    platform::LastIdleInhibit(saver, sleep);
    EXPECT_TRUE(saver && sleep);
    EXPECT_EQ(Window()->Send(msg::SysCommand, 0xF140, 0), 1);  // the screen saver is refused
    SystemConfigBlock b;
    GetSystemConfig().CopyToDialog(b);
    b.IsCancelScreenSave = false;
    b.IsCancelMonitorOff = false;
    GetSystemConfig().CopyFromDialog(b);
    platform::LastIdleInhibit(saver, sleep);
    EXPECT_FALSE(saver);
    EXPECT_TRUE(sleep);
    EXPECT_EQ(Window()->Send(msg::SysCommand, 0xF140, 0), 0);
    return false;
  };
  ASSERT_EQ(RunProgram(), 0);
  platform::LastIdleInhibit(saver, sleep);
  EXPECT_FALSE(saver || sleep);  // given back at the end
}

TEST_F(GameRun, AVolumeControlThatCannotStartSaysSo) {
  bool any = false;
  for (const char* const* p = VolumeControlPrograms(); *p; ++p) any = any || ::access(*p, X_OK) == 0;
  if (any) GTEST_SKIP() << "a volume control is installed here";
  g_onUpdate = [&](const Frame&) {
    EXPECT_EQ(Window()->Send(msg::Command, kMenuVolumeControl, 0), 1);
    return false;
  };
  ASSERT_EQ(RunProgram(), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "エラー|ボリュームコントロールの起動に失敗しました");
}

TEST_F(GameRun, AFailedSettingsWriteAfterOkShowsOneBox) {
  platform::SetHeadlessDialogDriver(
      [](platform::DialogModel& m) { return m.OnEvent(-1, 1, platform::DialogEvent::Clicked, 0, ""); });
  size_t boxesAfterCommand = 0;
  g_onUpdate = [&](const Frame&) {
    // "UserData" becomes a file: nothing can be written into it.
    EXPECT_EQ(std::system(("rm -rf '" + g_dir + "/UserData' && touch '" + g_dir + "/UserData'").c_str()), 0);
    platform::QueueBoxAnswer(platform::BoxAnswer::No);  // keep showing save errors
    Window()->Send(msg::Command, kMenuSettings, 0);
    boxesAfterCommand = Boxes().size();
    return false;
  };
  ASSERT_EQ(RunProgram(), 0);
  platform::SetHeadlessDialogDriver(nullptr);
  EXPECT_EQ(boxesAfterCommand, 1u);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes()[0].find("KX05-1.0-20405-401"), std::string::npos) << Boxes()[0];
}

TEST_F(GameRun, TheScriptMachineSeesTheRunningGame) {
  WriteNative("UserData/Config.ini", std::string(kQuietConfig) + "IsReadyable\t\t= false\r\n");
  int frames = 0;
  g_onUpdate = [&](const Frame& f) {
    frames = f.number;
    ScriptSystemServices& s = GetScriptSystemServices();
    EXPECT_TRUE(s.IsAutoPause());
    EXPECT_FALSE(s.IsReadyable());
    EXPECT_TRUE(s.IsWindowActive());
    platform::SetHeadlessShiftDown(true);
    EXPECT_TRUE(s.IsShiftDown());
    platform::SetHeadlessShiftDown(false);
    resetTiming = false;
    s.RequestResetTiming();
    EXPECT_TRUE(resetTiming);
    s.StopApplication();  // the statement quit
    return true;
  };
  ASSERT_EQ(RunProgram(), 0);
  EXPECT_EQ(frames, 1);
  // The defaults answer again once the game has ended.
  EXPECT_FALSE(GetScriptSystemServices().IsAutoPause());
}

TEST_F(GameRun, AFullScreenModeTheScreenLacksStartsWindowedWithItsEntryGrey) {
  platform::SetHeadlessScreen(platform::ScreenInfo{640, 480, 32, {}});
  WriteNative("UserData/Config.ini", std::string(kQuietConfig) + "ScreenMode\t\t= 4\r\nFullMode\t\t= 4\r\n");
  int mode = 0;
  bool enabled = true, checked = false;
  g_onUpdate = [&](const Frame&) {
    mode = WindowMode;
    Window()->Send(msg::InitMenu, 0, 0);
    Window()->MenuItemState(kMenuFullScreen32, enabled, checked);
    return false;
  };
  ASSERT_EQ(RunProgram(), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(checked);  // the setting still names it
  // Nothing fits: the maximise box is taken away.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameRun, HelpMenuViewsShowTheirFiles) {
  WriteNative("ReadMe.txt", "about the game\r\n");
  std::vector<std::string> seen;
  platform::SetHeadlessDialogDriver([&](platform::DialogModel& m) {
    seen.push_back(m.Title() + "|" + m.Frame().Find(1023)->text);
    return m.OnEvent(-1, 1, platform::DialogEvent::Clicked, 0, "");
  });
  g_onUpdate = [&](const Frame&) {
    EXPECT_EQ(Window()->Send(msg::Command, kMenuReadMe, 0), 1);
    EXPECT_EQ(Window()->Send(msg::Command, kMenuDiagnosis, 0), 1);  // no report yet: empty
    return false;
  };
  ASSERT_EQ(RunProgram(), 0);
  platform::SetHeadlessDialogDriver(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"ReadMe|about the game\r\n", "診断情報|"}));
}

TEST_F(GameRun, AFirstScreenThatCannotBeMadeIsAnInternalError) {
  RegisterFirstScene([]() -> Scene* { return nullptr; });
  ASSERT_EQ(RunProgram(), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Sorvane - Internal Error|内部で不正な処理を行いました", 0), 0u);
  EXPECT_NE(Boxes()[0].find("KX05-1.0-3-474"), std::string::npos);
}

TEST_F(GameRun, AShareFileThatCannotBeWrittenAtTheEndShowsItsBox) {
  g_onUpdate = [&](const Frame&) {
    EXPECT_EQ(std::system(("mkdir -p '" + g_dir + "/UserData/Share.dat'").c_str()), 0);  // a folder in its place
    return false;
  };
  ASSERT_EQ(RunProgram(), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("KX05-1.0-3-515"), std::string::npos) << Boxes()[0];
  EXPECT_TRUE(Exists("UserData/Config.ini"));  // the run still ended normally
}

TEST_F(GameRun, WithoutAFirstScreenTheStageIsEmptyAndTheMenuLive) {
  ClearGameHooks();
  int frames = 0;
  // The empty stage runs until the player leaves through the menu.
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  RegisterMemoryProbe([&] {
    // Closing through the menu once the loop runs: posted now, handled at
    // the loop's first pump (the exit question is answered Yes).
    ApplicationBase* app = GetApplication();
    app->GetMainWindow().Window()->Post(msg::Command, kMenuExit, 0);
    ++frames;
  });
  ASSERT_EQ(RunProgram(), 0);
  EXPECT_EQ(frames, 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "終了確認|Sorvane を終了してもよろしいですか？");
  EXPECT_TRUE(Exists("UserData/Config.ini"));
}

// A window size in "UserData/Config.ini" that the screen cannot hold (the
// file is edited by hand and by the settings editor) is made to fit: each
// side on its own, the whole window (frame and menu bar included) within
// the screen, and never below the game's 800 x 600 picture unless the
// screen itself is smaller; without a stored place in the middle. The game
// starts, shows no box, and the size it was given is the one written at the
// end. The headless window has a frame of 3 on each side, a caption and a
// menu bar of 19 each: on a 1024 x 768 screen a client area of at most
// 1018 x 724. The screen is the part the desktop leaves to windows: without
// a panel of 40 at its bottom (or of 30 at its top and 50 at its left) the
// whole window stays above (or below and right of) it.
TEST_F(GameRun, AWindowSizeTheScreenCannotHoldIsMadeToFit) {
  struct Case {
    int screenW, screenH;
    const char *width, *height;
    int w, h;
    platform::WindowRect work{};
  };
  const Case cases[] = {
      {1024, 768, "100000", "100000", 1018, 724},  // read as 65535 x 65535
      {1024, 768, "16000", "16000", 1018, 724},
      {1024, 768, "100000", "600", 1018, 600},  // the height stays the picture's
      {1024, 768, "800", "100000", 800, 724},   // the width likewise
      {1024, 768, "2000", "1500", 1018, 724},
      {1024, 768, "1200", "600", 1018, 600},
      {1024, 768, "1018", "724", 1018, 724},  // the largest that fits
      {1024, 768, "800", "600", 800, 600},
      {1024, 768, "12", "600", 800, 600},      // never below the picture
      {1366, 768, "100000", "100000", 1360, 724},
      {1280, 560, "100000", "600", 1274, 516},  // a screen lower than the picture
      {1280, 560, "800", "600", 800, 516},
      {640, 480, "100000", "600", 634, 436},  // a screen smaller than the picture
      {640, 480, "800", "600", 634, 436},
      {1024, 768, "800", "100000", 800, 684, {0, 0, 1024, 728}},
      {1024, 768, "100000", "100000", 968, 694, {50, 30, 1024, 768}},
      {1024, 768, "800", "600", 800, 600, {0, 0, 1024, 728}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height + " on " + std::to_string(c.screenW) + " x " +
                 std::to_string(c.screenH));
    platform::SetHeadlessScreen(platform::ScreenInfo{c.screenW, c.screenH, 32, c.work});
    const platform::WindowRect work =
        c.work.IsEmpty() ? platform::WindowRect{0, 0, c.screenW, c.screenH} : c.work;
    WriteNative("UserData/Config.ini", std::string(kQuietConfig) + "Width\t\t\t= " + c.width + "\r\nHeight\t\t\t= " +
                                           c.height + "\r\n");
    platform::ClearRecordedBoxes();
    int w = 0, h = 0, outerW = 0, outerH = 0, x = -1, y = -1;
    g_onUpdate = [&](const Frame&) {
      GetApplication()->GetMainWindow().GetLiveClientSize(w, h);
      GetApplication()->GetMainWindow().GetWindowSize(outerW, outerH);
      GetApplication()->GetMainWindow().GetWindowPosition(x, y);
      return false;
    };
    ASSERT_EQ(RunProgram(), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // No place stored: in the work area, in its middle.
    EXPECT_EQ(x, work.left + (work.Width() - outerW) / 2);
    EXPECT_EQ(y, work.top + (work.Height() - outerH) / 2);
    EXPECT_LE(y + outerH, work.bottom);
    const std::string written = ReadNative("UserData/Config.ini");
    EXPECT_NE(written.find("Width\t\t\t= " + std::to_string(c.w) + "\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Height\t\t\t= " + std::to_string(c.h) + "\r\n"), std::string::npos) << written;
  }
}

// The size the settings sheet gives the window is fitted as the stored one
// is at start: each side on its own within the screen (the whole window,
// frame and menu bar included) and never below the 800 x 600 picture
// unless the screen is smaller. A sheet registered by a game may hand back
// any size. The size written is the window's.
TEST_F(GameRun, TheSettingsSheetsWindowSizeIsFittedAsAtStart) {
  struct Case {
    int screenW, screenH;
    int32_t width, height;
    int w, h;
  };
  const Case cases[] = {
      {1024, 768, 700, 500, 800, 600},  // below the picture
      {1024, 768, 12, 900, 800, 724},   // each side on its own; the frame of the width it gets
      {1024, 768, 2000, 1500, 1018, 724},
      {1024, 768, 1000, 650, 1000, 650},  // one that fits, as chosen
      {1280, 560, 900, 600, 900, 516},    // a screen lower than the picture
      {640, 480, 800, 600, 634, 436},     // a screen smaller than the picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " on " + std::to_string(c.screenW) +
                 " x " + std::to_string(c.screenH));
    platform::SetHeadlessScreen(platform::ScreenInfo{c.screenW, c.screenH, 32, {}});
    WriteNative("UserData/Config.ini", kQuietConfig);
    platform::ClearRecordedBoxes();
    SettingsSheetRun sheet;
    sheet.run = [c](SystemConfigBlock& block) {
      block.Width = c.width;
      block.Height = c.height;
      return 1;
    };
    RegisterSettingsSheet(sheet);
    int w = 0, h = 0;
    g_onUpdate = [&](const Frame&) {
      EXPECT_EQ(Window()->Send(msg::Command, kMenuSettings, 0), 1);
      GetApplication()->GetMainWindow().GetLiveClientSize(w, h);
      return false;
    };
    ASSERT_EQ(RunProgram(), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    const std::string written = ReadNative("UserData/Config.ini");
    EXPECT_NE(written.find("Width\t\t\t= " + std::to_string(c.w) + "\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Height\t\t\t= " + std::to_string(c.h) + "\r\n"), std::string::npos) << written;
  }
}
