// The 26 screen functions as a UI script calls them: the volumes rounded to
// the nearest integer and clamped by the settings, the screen-mode names and
// their availability, the key-name table, the decor queries from the
// screen's stage, and the flags and signatures of the registry.
#include <gtest/gtest.h>

#include <map>

#include "app/GameTiming.h"
#include "app/settings/SystemConfig.h"
#include "gamedata/base/ScreenFunctions.h"
#include "platform/KeyState.h"
#include "screen_support.h"
#include "script/values/ScriptType.h"
#include "script/vm/ScriptServices.h"

namespace {

// Runs one screen whose script makes two decors, Box and Half, and then waits 100000 ms, so both
// are still on the stage while a test calls the screen functions.
class ScreenFunctionsTest : public ScreenTest {
 protected:
  // The script has to be registered before Begin, which writes the packs and starts the screen;
  // the entry block runs up to its wait at once, so the decors exist when SetUp returns.
  void SetUp() override {
    ScreenTest::SetUp();
    saved_ = fullModeAvailable;
    GetSystemConfig().SetDefaults();
    Script("Main.txt",
           "motion Main() {\r\n"
           "  CreateColor(name = \"Box\", x = 30, y = 40, w = 50, h = 60);\r\n"
           "  CreateColor(name = \"Half\", x = 5, y = 6, w = 7, h = 8, alpha = 50%);\r\n"
           "  wait 100000;\r\n"
           "}\r\n");
    screen_ = new RecordingScreen("Script/Main.txt", "Main");
    Begin(screen_);
  }
  // The mode availability, the key states and the settings are global, so they are put back here;
  // otherwise a key left down or a changed volume would reach the next test.
  void TearDown() override {
    fullModeAvailable = saved_;
    platform::ClearKeyStates();
    GetSystemConfig().SetDefaults();
    ScreenTest::TearDown();
  }
  // Calls a function by name through the screen, the way a script call arrives, without compiling
  // a script for it. For a function without a result, such as Trace, the returned value is of kind
  // Void.
  Variant Call(const std::string& name, std::vector<Variant> args = {}) {
    Variant result;
    screen_->CallFunction(result, CallRecord{name, std::move(args)});
    return result;
  }

  RecordingScreen* screen_ = nullptr;
  FullModeAvailability saved_;
};

TEST_F(ScreenFunctionsTest, VolumesAreRoundedAndClampedBySettings) {
  struct Case {
    const char* setter;
    double percent;
    int32_t stored;
  };
  const Case cases[] = {
      {"SetConfig_SEVolume", 49.5, 50},     {"SetConfig_SEVolume", 150.0, 100}, {"SetConfig_BGMVolume", 49.4, 49},
      {"SetConfig_VoiceVolume", -3.0, 0},   {"SetConfig_SystemVolume", 0.5, 1}, {"SetConfig_SystemVolume", 99.49, 99},
  };
  SystemConfig& config = GetSystemConfig();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.percent));
    Call(c.setter, {MakePercentValue(c.percent)});
    const std::string name = std::string(c.setter).substr(10);  // after "SetConfig_"
    // The last branch takes every other name, so a case for a further volume needs its own branch
    // here, or it would be compared with the system volume.
    const int32_t stored = name == "SEVolume"      ? config.GetSEVolume()
                           : name == "BGMVolume"   ? config.GetBGMVolume()
                           : name == "VoiceVolume" ? config.GetVoiceVolume()
                                                   : config.GetSystemVolume();
    EXPECT_EQ(stored, c.stored);
    const Variant got = Call("GetConfig_" + name);
    EXPECT_EQ(got.Kind(), TypeKind::Percent);
    EXPECT_EQ(got.NumberValue(), static_cast<double>(c.stored));
  }
}

// Both getters answer with kind Percent but on different scales: a volume of 100% is 100.0, while
// full opacity is 1.0 and the 50% alpha of Half is 0.5. A caller can't treat the two numbers
// alike.
TEST_F(ScreenFunctionsTest, OpacityIsAnsweredAsStoredWhileVolumesCountPercent) {
  Call("SetConfig_SEVolume", {MakePercentValue(100.0)});
  EXPECT_EQ(Call("GetConfig_SEVolume").NumberValue(), 100.0);
  screen_->Stage().FindChild("Box")->SetOpacity(1.0);
  const Variant opaque = Call("GetDecorOpaque", {MakeStringValue("Box")});
  EXPECT_EQ(opaque.Kind(), TypeKind::Percent);
  EXPECT_EQ(opaque.NumberValue(), 1.0);
  EXPECT_EQ(Call("GetDecorOpaque", {MakeStringValue("Half")}).NumberValue(), 0.5);
  EXPECT_EQ(Call("GetDecorOpaque", {MakeStringValue("None")}).NumberValue(), 0.0);
}

TEST_F(ScreenFunctionsTest, DecorQueriesReadTheScreensStage) {
  // The path may hold a wildcard: B* finds Box.
  EXPECT_TRUE(Call("IsExistDecor", {MakeStringValue("B*")}).BoolValue());
  EXPECT_FALSE(Call("IsExistDecor", {MakeStringValue("None")}).BoolValue());
  EXPECT_EQ(Call("GetDecorX", {MakeStringValue("Box")}).NumberValue(), 30.0);
  EXPECT_EQ(Call("GetDecorY", {MakeStringValue("Box")}).NumberValue(), 40.0);
  EXPECT_EQ(Call("GetDecorW", {MakeStringValue("Box")}).IntValue(), 50);
  EXPECT_EQ(Call("GetDecorH", {MakeStringValue("Box")}).IntValue(), 60);
  // Box sits directly on the stage, and its global position equals its own.
  EXPECT_EQ(Call("GetDecorGlobalX", {MakeStringValue("Box")}).NumberValue(), 30.0);
  EXPECT_EQ(Call("GetDecorGlobalY", {MakeStringValue("Box")}).NumberValue(), 40.0);
  // A path without a decor answers 0 (the global position is fatal: see the
  // script screen's reports).
  EXPECT_EQ(Call("GetDecorX", {MakeStringValue("None")}).NumberValue(), 0.0);
  EXPECT_EQ(Call("GetDecorW", {MakeStringValue("None")}).IntValue(), 0);
  // The script only creates decors and waits, so no action has time left.
  EXPECT_EQ(Call("GetRestActionTime", {MakeStringValue("*")}).IntValue(), 0);
  EXPECT_TRUE(Call("IsFirstRunning").BoolValue());
  EXPECT_EQ(Call("Trace", {MakeStringValue("anything")}).Kind(), TypeKind::Void);
  ScriptSystemServices& services = GetScriptSystemServices();
  // The mouse and keyboard answers come from these shared services, which the base fixture resets
  // before each test.
  services.cursorX = 123, services.cursorY = 456;
  EXPECT_EQ(Call("GetMouseX").IntValue(), 123);
  EXPECT_EQ(Call("GetMouseY").IntValue(), 456);
  services.keyboardMode = true;
  EXPECT_TRUE(Call("IsKeyOperation").BoolValue());
  services.keyboardMode = false;
  EXPECT_FALSE(Call("IsKeyOperation").BoolValue());
}

// Asking whether a mode is valid and setting it are separate rules. With 16 and 24 bit found and
// 32 bit not, setting Full32 leaves the mode as it was, while Expand is reported as not valid and
// yet is stored as mode 5. Names are case-sensitive, so window is unknown.
TEST_F(ScreenFunctionsTest, ScreenModesFollowTheAvailabilityFoundAtStartUp) {
  SystemConfig& config = GetSystemConfig();
  fullModeAvailable = FullModeAvailability{true, true, false};
  struct Case {
    const char* name;
    bool valid;
    // A negative value marks a name that is only asked about, never set.
    int32_t modeAfterSet;  // from mode 1
  };
  const Case cases[] = {{"Window", true, 1}, {"Full16", true, 2}, {"Full24", true, 3},
                        {"Full32", false, 1}, {"Expand", false, 5}, {"window", false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Call("IsValidScreenMode", {MakeStringValue(c.name)}).BoolValue(), c.valid);
    if (c.modeAfterSet < 0) continue;  // fatal: see the script screen's reports
    // Without this return to mode 1, the refused Full32 would show the 3 left by Full24.
    config.SetScreenMode(1);
    Call("SetConfig_ScreenMode", {MakeStringValue(c.name)});
    EXPECT_EQ(config.GetScreenMode(), c.modeAfterSet);
  }
  // Indexed by the stored mode; 0 and 6 lie outside the named modes 1 to 5 and read as an empty
  // name.
  const char* const names[] = {"", "Window", "Full16", "Full24", "Full32", "Expand", ""};
  for (int32_t mode = 0; mode <= 6; ++mode) {
    // The name depends on the stored number alone: mode 4 still reads Full32 although that mode is
    // not available here.
    config.RestoreScreenMode(mode, 2);
    EXPECT_EQ(Call("GetConfig_ScreenMode").Text(), names[mode]) << mode;
  }
}

TEST_F(ScreenFunctionsTest, KeyNamesMapToTheirVirtualKeys) {
  // The table as the key names are listed, codes written out.
  std::map<std::string, int32_t> expected = {
      {"LButton", 1},      {"RButton", 2},      {"MButton", 4},       {"BackSpace", 8},       {"Tab", 9},
      {"Enter", 13},       {"Shift", 16},       {"Ctrl", 17},         {"Alt", 18},            {"Pause", 19},
      {"CapsLock", 20},    {"Kana", 21},        {"Kanji", 25},        {"Esc", 27},            {"Convert", 28},
      {"NonConvert", 29},  {"Space", 32},       {"PageUp", 33},       {"PageDown", 34},       {"End", 35},
      {"Home", 36},        {"Left", 37},        {"Up", 38},           {"Right", 39},          {"Down", 40},
      {"PrintScreen", 44}, {"Insert", 45},      {"Delete", 46},       {"LWin", 91},           {"RWin", 92},
      {"Application", 93}, {"NumPadMultiply", 106}, {"NumPadAdd", 107}, {"NumPadSeparator", 108},
      {"NumPadSub", 109},  {"NumPadDecimal", 110},  {"NumPadDivide", 111},
  };
  for (int i = 0; i <= 9; ++i) {
    // Digits of the main row start at 48 and those of the number pad at 96, so 5 is 53 and NumPad5
    // is 101.
    expected[std::to_string(i)] = 48 + i;
    expected["NumPad" + std::to_string(i)] = 96 + i;
  }
  for (char c = 'A'; c <= 'Z'; ++c) expected[std::string(1, c)] = 65 + (c - 'A');
  // F1 is 112 and F12 is 123.
  for (int i = 1; i <= 12; ++i) expected["F" + std::to_string(i)] = 111 + i;
  // 37 listed names, 20 digits, 26 letters and 12 function keys make 95. A name entered twice
  // would collapse in the map and show up as a smaller size.
  EXPECT_EQ(expected.size(), 37u + 20 + 26 + 12);
  for (const auto& [name, code] : expected) EXPECT_EQ(LookupScreenKeyName(name), code) << name;
  // Names match exactly, including case, and F13 and NumPad10 are one past their ranges. The
  // lookup itself answers -1; a script that passes such a name to IsKeyDown gets a fatal report
  // instead.
  for (const char* unknown : {"a", "enter", "F13", "NumPad10", "", "Return"})
    EXPECT_EQ(LookupScreenKeyName(unknown), -1) << unknown;
  // The state comes from the key table of the platform.
  platform::SetVirtualKeyDown(65, true);
  EXPECT_TRUE(Call("IsKeyDown", {MakeStringValue("A")}).BoolValue());
  EXPECT_FALSE(Call("IsKeyDown", {MakeStringValue("B")}).BoolValue());
  platform::SetVirtualKeyDown(65, false);
  EXPECT_FALSE(Call("IsKeyDown", {MakeStringValue("A")}).BoolValue());
}

TEST_F(ScreenFunctionsTest, TheRegistryHoldsTwentySixFunctionsWithTheirFlagsAndSignatures) {
  FunctionMap& registry = ScreenFunctionRegistry();
  // Together with the 26 distinct names below, each of which must be found, this size rules out a
  // function the table does not list. Adding one means changing both.
  EXPECT_EQ(registry.Names().size(), 26u);
  namespace K = TypeKind;
  struct Case {
    const char* name;
    std::vector<int> args;
    int result;
    // The expected side-effect flag: true for the five setters and false for the rest, Trace
    // included.
    bool flag;
  };
  const Case cases[] = {
      {"SetConfig_SEVolume", {K::Percent}, K::Void, true},   {"SetConfig_BGMVolume", {K::Percent}, K::Void, true},
      {"SetConfig_VoiceVolume", {K::Percent}, K::Void, true}, {"SetConfig_SystemVolume", {K::Percent}, K::Void, true},
      {"GetConfig_SEVolume", {}, K::Percent, false},          {"GetConfig_BGMVolume", {}, K::Percent, false},
      {"GetConfig_VoiceVolume", {}, K::Percent, false},       {"GetConfig_SystemVolume", {}, K::Percent, false},
      {"GetConfig_ScreenMode", {}, K::String, false},         {"SetConfig_ScreenMode", {K::String}, K::Void, true},
      {"GetMouseX", {}, K::Int, false},                       {"GetMouseY", {}, K::Int, false},
      {"IsKeyDown", {K::String}, K::Bool, false},             {"IsValidScreenMode", {K::String}, K::Bool, false},
      {"IsKeyOperation", {}, K::Bool, false},                 {"IsFirstRunning", {}, K::Bool, false},
      {"IsExistDecor", {K::String}, K::Bool, false},          {"GetDecorX", {K::String}, K::Float, false},
      {"GetDecorY", {K::String}, K::Float, false},            {"GetDecorW", {K::String}, K::Int, false},
      {"GetDecorH", {K::String}, K::Int, false},              {"GetDecorGlobalX", {K::String}, K::Float, false},
      {"GetDecorGlobalY", {K::String}, K::Float, false},      {"GetDecorOpaque", {K::String}, K::Percent, false},
      {"GetRestActionTime", {K::String}, K::Int, false},      {"Trace", {K::String}, K::Void, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TypeSpec> args;
    for (int k : c.args) args.emplace_back(k);
    TypeSpec result;
    EXPECT_TRUE(screen_->HasFunction(c.name));
    // CheckFunction compares the argument types with the signature and returns the result type,
    // without running the function.
    EXPECT_EQ(screen_->CheckFunction(result, c.name, args).Kind(), c.result);
    // Starts as the opposite of the expected value, so a flag that HasSideEffect never wrote would
    // fail the comparison.
    bool flag = !c.flag;
    EXPECT_TRUE(screen_->HasSideEffect(c.name, flag));
    EXPECT_EQ(flag, c.flag);
    // One argument more is refused.
    args.emplace_back(K::Int);
    EXPECT_THROW(screen_->CheckFunction(result, c.name, args), CException_Operate);
  }
  EXPECT_FALSE(screen_->HasFunction("NoSuchFunction"));
  bool flag = false;
  // The return value tells whether the name is known; the flag itself comes back through the
  // second argument.
  EXPECT_FALSE(screen_->HasSideEffect("NoSuchFunction", flag));
}

}  // namespace
