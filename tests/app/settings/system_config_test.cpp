/*
 * Checks how the settings travel between the text file, the SystemConfig object, the dialog's
 * block and the window. The file tests work in a scratch folder that is made the base directory,
 * so a relative engine path and the native path used for checking name the same file. Reading
 * settings also changes the global kernel switches, which is why tests put them back. The tests of
 * change messages run their steps inside an application's loop, since a change is announced to a
 * window only while one exists.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/settings/ConfigFile.h"
#include "app/settings/SystemConfig.h"
#include "core/ApplicationBase.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "graphics/kernels/KernelPaths.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {
// The default file, byte for byte.
const char kDefaultFile[] =
    "// System Config\r\n"
    "PosX\t\t\t= -10000\r\n"
    "PosY\t\t\t= -10000\r\n"
    "Width\t\t\t= 800\r\n"
    "Height\t\t\t= 600\r\n"
    "IsSyncReflesh\t\t= false\r\n"
    "IsCancelScreenSave\t= true\r\n"
    "IsCancelSleep\t\t= true\r\n"
    "IsCancelMonitorOff\t= true\r\n"
    "IsDiagnosis\t\t= true\r\n"
    "IsAutoPause\t\t= true\r\n"
    "IsAutoMute\t\t= false\r\n"
    "BaseFPS\t\t\t= 60\r\n"
    "IsValidExitDialog\t= true\r\n"
    "IsUseMMX\t\t= true\r\n"
    "IsUseSSE\t\t= true\r\n"
    "IsReadyable\t\t= true\r\n"
    "IsSyncable\t\t= true\r\n"
    "IsHideCursor\t\t= false\r\n"
    "IsLockWindowSize\t= true\r\n"
    "\r\n"
    "// Graphic Config\r\n"
    "IsAntiText\t\t= true\r\n"
    "IsPlayMovie\t\t= true\r\n"
    "\r\n"
    "// Sound Config\r\n"
    "IsUseSound\t\t= true\r\n"
    "IsNoiseCut\t\t= true\r\n"
    "IsPlaySE\t\t= true\r\n"
    "IsPlayVoice\t\t= true\r\n"
    "IsPlaySystem\t\t= true\r\n"
    "IsPlayBGM\t\t= true\r\n"
    "SEVolume\t\t= 100\r\n"
    "VoiceVolume\t\t= 100\r\n"
    "SystemVolume\t\t= 100\r\n"
    "BGMVolume\t\t= 100\r\n"
    "\r\n"
    "// Screen Config\r\n"
    "ScreenMode\t\t= 1\r\n"
    "FullMode\t\t= 0\r\n";

// Empties the folder, makes it the base directory and returns its native path.
std::string Scratch() {
  const char* root = std::getenv("SORVANE_TEST_TMP");
  std::string dir = std::string(root && *root ? root : "/tmp") + "/app_config_" + std::to_string(::getpid());
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
  // value.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  SetBaseDirectory(platform::EnginePathFromNative(dir));
  return dir;
}

// Binary mode keeps each "\r\n" as it is in the file, which an exact comparison needs. A file that
// cannot be opened gives an empty string.
std::string ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteNative(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class SystemConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Scratch();
    // Reading a file sets these process-wide switches from IsUseMMX and IsUseSSE, so they are set
    // on both sides of a test.
    GetKernelPaths().use_mmx = true;
    GetKernelPaths().use_sse = true;
    platform::ClearRecordedBoxes();
    ResetSaveErrorSuppressionForTesting();
  }
  void TearDown() override {
    GetKernelPaths().use_mmx = true;
    GetKernelPaths().use_sse = true;
  }
  // Reads `text` as a settings file.
  SystemConfig ReadText(const std::string& text) {
    WriteNative(dir + "/Config.ini", text);
    SystemConfig c;
    // A file with bad lines still reads with 0; the tests judge the values that come out.
    EXPECT_EQ(c.Read(Path("Config.ini")), 0);
    return c;
  }
  std::string dir;
};
}  // namespace

TEST_F(SystemConfigTest, DefaultFileIsExactAndReadsBackIdentical) {
  SystemConfig c;
  ASSERT_EQ(c.Write(Path("Config.ini")), 0);
  EXPECT_EQ(ReadNative(dir + "/Config.ini"), kDefaultFile);
  SystemConfig back;
  back.SetSEVolume(3);  // overwritten by the read
  ASSERT_EQ(back.Read(Path("Config.ini")), 0);
  // Writing what was read must give the same bytes again, so a load and a save do not alter a
  // file.
  ASSERT_EQ(back.Write(Path("Config2.ini")), 0);
  EXPECT_EQ(ReadNative(dir + "/Config2.ini"), kDefaultFile);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(SystemConfigTest, EveryValueRoundTrips) {
  SystemConfigBlock b;
  // Each field differs from its value in kDefaultFile, so a key that is not written or not read
  // shows up as a default. The four volumes also differ from each other, which exposes mixed-up
  // keys.
  b.PosX = -250; b.PosY = 33; b.Width = 1024; b.Height = 768; b.BaseFPS = 30;
  b.IsSyncReflesh = true; b.IsCancelScreenSave = false; b.IsCancelSleep = false;
  b.IsCancelMonitorOff = false; b.IsDiagnosis = false; b.IsAutoPause = false; b.IsAutoMute = true;
  b.IsValidExitDialog = false; b.IsUseMMX = false; b.IsUseSSE = false; b.IsReadyable = false;
  b.IsSyncable = false; b.IsHideCursor = true; b.IsLockWindowSize = false; b.IsAntiText = false;
  b.IsPlayMovie = false; b.ScreenMode = 5; b.FullMode = 4; b.IsUseSound = false; b.IsNoiseCut = false;
  b.IsPlaySE = false; b.IsPlayVoice = false; b.IsPlayBGM = false; b.IsPlaySystem = false;
  b.SEVolume = 10; b.VoiceVolume = 20; b.BGMVolume = 30; b.SystemVolume = 40;
  SystemConfig c;
  c.CopyFromDialog(b);
  std::string text = c.Serialize();
  // Switched on again, so that the two false values checked below can only come from the read.
  GetKernelPaths().use_mmx = true;
  GetKernelPaths().use_sse = true;
  SystemConfig back = ReadText(text);
  SystemConfigBlock r;
  back.CopyToDialog(r);
  // The whole text is compared, which covers the fields that have no check of their own below.
  EXPECT_EQ(back.Serialize(), text);
  EXPECT_EQ(r.PosX, -250);
  EXPECT_EQ(r.ScreenMode, 5);
  EXPECT_EQ(r.FullMode, 5);  // the sheet's screen mode, not its FullMode place
  EXPECT_FALSE(r.IsUseMMX);  // the kernel switches came from the file
  EXPECT_FALSE(r.IsUseSSE);
  EXPECT_EQ(r.SystemVolume, 40);
}

TEST_F(SystemConfigTest, BadLineIsSkippedAndReadingGoesOn) {
  SystemConfig c = ReadText(
      "// System Config\r\n"
      "PosX\t\t\t= 12\r\n"
      "IsAutoPause\t\ttrue\r\n"        // no "=": skipped
      "= = =\r\n"                        // garbage: skipped
      "Width\t\t\t=\r\n"                 // no value: skipped
      "Unknown\t\t\t= 5 6 7\r\n"         // unknown key
      "BaseFPS\t\t\t= 30\r\n"
      "SEVolume\t\t= 40\r\n"
      "ScreenMode\t\t= 2\r\n"
      "FullMode\t\t= 2\r\n");
  // The good lines stand before and after the broken ones, so these values prove that reading goes
  // on behind a bad line.
  EXPECT_EQ(c.GetPosX(), 12);
  EXPECT_TRUE(c.IsAutoPause());  // default kept
  EXPECT_EQ(c.GetWidth(), 800);
  EXPECT_EQ(c.GetBaseFPS(), 30);
  EXPECT_EQ(c.GetSEVolume(), 40);
  EXPECT_EQ(c.GetScreenMode(), 2);
  EXPECT_EQ(c.GetFullMode(), 2);
}

TEST_F(SystemConfigTest, ValuesAreValidatedAsRead) {
  // One line of settings, the getter for its value and the number expected. The getters are
  // lambdas without captures, so they fit a plain function pointer.
  struct Case {
    const char* line;
    int32_t (*get)(const SystemConfig&);
    int32_t want;
  } cases[] = {
      {"BaseFPS = 50", [](const SystemConfig& c) { return c.GetBaseFPS(); }, 60},
      {"BaseFPS = 15", [](const SystemConfig& c) { return c.GetBaseFPS(); }, 15},
      {"BaseFPS = -5", [](const SystemConfig& c) { return c.GetBaseFPS(); }, 60},
      {"ScreenMode = 7", [](const SystemConfig& c) { return c.GetScreenMode(); }, 1},
      {"FullMode = 1", [](const SystemConfig& c) { return c.GetFullMode(); }, 0},
      {"SEVolume = 150", [](const SystemConfig& c) { return c.GetSEVolume(); }, 100},
      {"SEVolume = -3", [](const SystemConfig& c) { return c.GetSEVolume(); }, 0},
      {"PosX = -250", [](const SystemConfig& c) { return c.GetPosX(); }, -250},
      {"PosX = 99999999999", [](const SystemConfig& c) { return c.GetPosX(); }, INT32_MAX},
      {"PosY = abc", [](const SystemConfig& c) { return c.GetPosY(); }, 0},
      {"IsAutoPause = TRUE", [](const SystemConfig& c) { return int32_t(c.IsAutoPause()); }, 0},
      {"IsAutoMute = true", [](const SystemConfig& c) { return int32_t(c.IsAutoMute()); }, 1},
      // A client size of 0 leaves the mouse nowhere: the default size is used.
      {"Width = 0", [](const SystemConfig& c) { return c.GetWidth(); }, 800},
      {"Height = 0", [](const SystemConfig& c) { return c.GetHeight(); }, 600},
      {"Width = 70000", [](const SystemConfig& c) { return c.GetWidth(); }, 65535},
      // Nor does a window smaller than the picture start: such a size (the
      // prefix of "12a" a sheet once took) is read as the picture's.
      {"Width = 12", [](const SystemConfig& c) { return c.GetWidth(); }, 800},
      {"Width = 799", [](const SystemConfig& c) { return c.GetWidth(); }, 800},
      {"Width = 12a", [](const SystemConfig& c) { return c.GetWidth(); }, 800},
      {"Width = 801", [](const SystemConfig& c) { return c.GetWidth(); }, 801},
      {"Height = 12", [](const SystemConfig& c) { return c.GetHeight(); }, 600},
      {"Height = 599", [](const SystemConfig& c) { return c.GetHeight(); }, 600},
      {"Height = -600", [](const SystemConfig& c) { return c.GetHeight(); }, 600},
      {"Height = 601", [](const SystemConfig& c) { return c.GetHeight(); }, 601},
  };
  // Each case reads into a new object, so a refused value falls back to the default and not to the
  // case before. Volumes are pulled to the nearest limit (150 gives 100), while a frame rate or
  // screen mode outside the known ones becomes the default (50 gives 60, 7 gives 1). Only the
  // lower-case word "true" counts as true.
  for (const Case& k : cases) {
    SystemConfig c = ReadText(std::string(k.line) + "\r\n");
    EXPECT_EQ(k.get(c), k.want) << k.line;
  }
}

TEST_F(SystemConfigTest, MissingOrUnwritableFile) {
  SystemConfig c;
  // A value other than the default, to show that a failed read resets the object and does not
  // leave it as it was.
  c.SetSEVolume(7);
  EXPECT_EQ(c.Read(Path("NoSuchFile.ini")), 1);
  EXPECT_EQ(c.GetSEVolume(), 100);  // defaults
  // The save-error box asks a question; No keeps later save errors visible.
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  EXPECT_EQ(c.Write(Path("NoFolder\\Config.ini")), 1);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Save Error"), std::string::npos);
  EXPECT_NE(boxes[0].find("20405"), std::string::npos);
}

// The end of a run writes the window's place and size; a write that fails
// is reported once, in the writer's own box with the system's error code.
TEST_F(SystemConfigTest, SavingAtExitReportsAFailedWriteOnce) {
  // The size is smaller than the 800 by 600 picture on purpose: it shows that saving takes the
  // window's size as it is.
  WindowSettings ws;
  ws.width = 640;
  ws.height = 480;
  MainWindow window;
  ASSERT_EQ(window.Create(ws), 0);
  ASSERT_EQ(window.SetWindowPosition(30, 40), 0);

  SystemConfig c;
  // The player does not silence save errors: every box would be seen.
  platform::SetYesNoAnswer(platform::BoxAnswer::No);
  ASSERT_EQ(SaveSettingsAtExit(c, window, Path("UserData\\Config.ini")), 1);  // no UserData folder
  // This answer stands until it is changed, unlike a queued one, so it has to be taken back for
  // later tests.
  platform::SetYesNoAnswer(platform::BoxAnswer::None);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // rfind with position 0 matches only at the start, so this checks what the box begins with.
  EXPECT_EQ(boxes[0].rfind("Sorvane - Save Error|", 0), 0u);
  // The box shows the native path: the backslash of the engine path has become a slash below the
  // base directory.
  EXPECT_NE(boxes[0].find("\n" + dir + "/UserData/Config.ini\n"), std::string::npos);
  EXPECT_NE(boxes[0].find("Code: KX05-1.0-20405-401 [00000002]"), std::string::npos);  // ENOENT

  platform::ClearRecordedBoxes();
  ASSERT_EQ(SaveSettingsAtExit(c, window, Path("Config.ini")), 0);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  std::string text = ReadNative(dir + "/Config.ini");
  // The four lines follow each other in the file and hold the window's numbers. The smaller size
  // is stored unchanged; it is raised to 800 by 600 only when a file is read.
  EXPECT_NE(text.find("PosX\t\t\t= 30\r\nPosY\t\t\t= 40\r\nWidth\t\t\t= 640\r\nHeight\t\t\t= 480\r\n"),
            std::string::npos);
}

TEST(ConfigValues, PaddingAndFloats) {
  std::string out;
  WriteConfigInt(out, "PosX", 1);
  WriteConfigBool(out, "IsLockWindowSize", true);
  WriteConfigInt(out, "AVeryLongSettingNameOver24", 2);
  WriteConfigFloat(out, "Rate", 1.5f);
  // Tabs fill the name up to column 24 with stops of 8: "PosX" needs three, the 16 letters of
  // "IsLockWindowSize" need one. A name of 26 letters is past that column and gets none. Floats
  // are written with two decimals.
  EXPECT_EQ(out, "PosX\t\t\t= 1\r\nIsLockWindowSize\t= true\r\nAVeryLongSettingNameOver24= 2\r\nRate\t\t\t= 1.50\r\n");

  // A text that is not a number to its end gives 0, so "1.x" does not read as 1. The sign must
  // also survive a whole part of 0, as in "-0.5".
  struct F {
    const char* text;
    float want;
  } floats[] = {{"1.25", 1.25f}, {"-1.25", -1.25f}, {"-0.5", -0.5f}, {"7", 7.0f}, {"1.x", 0.0f}, {"x", 0.0f}};
  for (const F& f : floats) {
    std::string text = f.text;
    ConfigScanner s(text);
    // The scanner has to be moved onto its first line before a value can be read.
    ASSERT_TRUE(s.NextLine());
    EXPECT_FLOAT_EQ(ReadConfigFloat(s), f.want) << f.text;
  }
}

namespace {
// Keeps the changes as pairs of setting code and new value, and passes over other messages.
struct ChangeLog : MessageListener {
  std::vector<std::pair<int32_t, int32_t>> seen;
  int32_t OnMessage(WindowHandle, uint32_t m, WParam w, LParam l) override {
    if (m == platform::msg::ConfigChanged) seen.push_back({static_cast<int32_t>(w), static_cast<int32_t>(l)});
    return 0;
  }
};

// RunLoop calls the body once and returns, so Run ends by itself and the test's steps happen while
// the application's window exists.
class LoopApp : public ApplicationBase {
 public:
  std::function<void()> body;
  void RunLoop() override { body(); }
};
}  // namespace

TEST(ConfigChanged, AnnouncedOnlyOnChangeWithTheirCodes) {
  SystemConfig c;
  c.SetSEVolume(50);  // no window: nothing is sent, the value is stored
  EXPECT_EQ(c.GetSEVolume(), 50);

  LoopApp app;
  ChangeLog log;
  app.body = [&] {
    AddWindowMessageListener(&log, 0);
    c.SetSEVolume(50);   // unchanged: silent
    // The message carries the stored value, 100, and not the 150 that was asked for.
    c.SetSEVolume(150);  // clamped to 100
    c.SetHideCursor(true);
    c.SetScreenMode(3);  // posted: arrives with the pump
    // Volume and cursor were sent and are here at once; the screen mode is still waiting in the
    // queue.
    EXPECT_EQ(log.seen.size(), 2u);
    PumpMessages();
    // This setter sends its message at once, so it needs no pump.
    c.SetScreenModeNotify(1);  // sent
    SystemConfigBlock b;
    // The block starts as a copy of the current settings, so only the three fields changed below
    // can be announced.
    c.CopyToDialog(b);
    b.IsPlayBGM = false;
    b.VoiceVolume = 20;
    b.BaseFPS = 45;
    // The dialog's changes come in a fixed order, frame rate, BGM, voice, and not in the order in
    // which the fields were set above.
    c.CopyFromDialog(b);
    // The log is a local of the test, so it is taken off the window while that still exists.
    RemoveWindowMessageListener(&log);
  };
  app.Run();
  std::vector<std::pair<int32_t, int32_t>> want = {
      {1025, 100}, {1014, 1}, {1016, 3}, {1016, 1}, {1000, 45}, {1023, 0}, {1026, 20}};
  EXPECT_EQ(log.seen, want);
  // Mode 3 stays remembered as the full-screen mode although the screen mode has gone back to 1.
  EXPECT_EQ(c.GetFullMode(), 3);
}

// Without a window, a run that names a receiver gets the sent changes there
// (a headless play's sound follows the volumes); posted ones go nowhere,
// and with a window the window has them, not the receiver.
TEST(ConfigChanged, WithoutAWindowTheReceiverHasTheSentChanges) {
  SystemConfig c;
  ChangeLog receiver;
  SetWindowlessConfigReceiver(&receiver);
  c.SetBGMVolume(50);
  c.SetBGMVolume(50);  // unchanged: silent
  c.SetScreenMode(3);  // posted: nobody carries it out
  c.SetVoiceVolume(20);
  // The posted screen mode is missing from the list, as there is no queue to carry it without a
  // window.
  std::vector<std::pair<int32_t, int32_t>> want = {{1027, 50}, {1026, 20}};
  EXPECT_EQ(receiver.seen, want);

  LoopApp app;
  ChangeLog window;
  app.body = [&] {
    AddWindowMessageListener(&window, 0);
    c.SetSEVolume(10);
    RemoveWindowMessageListener(&window);
  };
  app.Run();
  want = {{1025, 10}};
  EXPECT_EQ(window.seen, want);
  // Still the two changes from before the window: the volume set in the loop went to the window's
  // listener alone.
  EXPECT_EQ(receiver.seen.size(), 2u);

  // The receiver is a local and only its address was handed over, so it is taken off before the
  // test ends.
  SetWindowlessConfigReceiver(nullptr);
  c.SetSEVolume(20);
  EXPECT_EQ(receiver.seen.size(), 2u);
}

TEST(SystemConfigParse, DamagedFilesKeepTheInvariants) {
  // Random mixtures of keys, symbols, numbers, double-byte text, control
  // bytes and broken line ends: every result is valid and stable.
  const char* pieces[] = {"PosX", "Width", "Height", "BaseFPS", "SEVolume", "ScreenMode", "FullMode",
                          "IsAutoPause", "IsUseMMX", "=", "= ", "-", "+", ".", "true", "false", "0",
                          "99999999999999", "-2147483648", "\t", " ", "\r\n", "\n", "\r", "//", "\x82\xA0",
                          "\x82", "\0", "abc", "1a", "=="};
  // A fixed seed makes each run build the same texts, so the round printed by a failure leads back
  // to its input.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after a short time.
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // From 0 to 39 pieces, so the empty text is tried as well.
    int n = static_cast<int>(next() % 40);
    for (int i = 0; i < n; ++i) {
      const char* p = pieces[next() % (sizeof(pieces) / sizeof(pieces[0]))];
      // As a C string the zero byte would add nothing, so it is appended as a string of length
      // one.
      text += (p[0] == 0) ? std::string(1, '\0') : std::string(p);
    }
    SystemConfig c;
    c.Parse(text);
    // Parsing alone does not promise valid values; the limits checked below hold after this step.
    c.Validate();
    ASSERT_GE(c.GetWidth(), 1);
    ASSERT_LE(c.GetWidth(), 65535);
    ASSERT_GE(c.GetHeight(), 1);
    int32_t fps = c.GetBaseFPS();
    ASSERT_TRUE(fps == 15 || fps == 30 || fps == 45 || fps == 60);
    ASSERT_GE(c.GetSEVolume(), 0);
    ASSERT_LE(c.GetSEVolume(), 100);
    ASSERT_GE(c.GetScreenMode(), 1);
    ASSERT_LE(c.GetScreenMode(), 5);
    // 1 is the windowed mode and can never be the full-screen mode; 0 means that none is set.
    ASSERT_TRUE(c.GetFullMode() == 0 || (c.GetFullMode() >= 2 && c.GetFullMode() <= 5));
    std::string once = c.Serialize();
    SystemConfig again;
    // No Validate here: text written from valid settings must come back the same without any
    // correction.
    again.Parse(once);
    ASSERT_EQ(again.Serialize(), once) << round;
  }
  // The random texts can switch the kernels off, and this test has no fixture to put them back.
  GetKernelPaths().use_mmx = true;
  GetKernelPaths().use_sse = true;
}
