/*
 * Makes pictures, messages and log text for screen tests, and wraps a test in resets of the
 * program-wide game state. Press, Repeat and Release go through SendTo into the screen's
 * OnMessage, while HeldKey sends no message and only sets the platform's key table, so a test that
 * needs both must use both. SetUp comes first, StartGame then fills in missing files before Begin,
 * and TearDown resets the shared state again.
 */
#include "game/gallery/gallery_screens_support.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/Error.h"
#include "gamedata/base/GameScreen.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/ScriptScreen.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/KeyState.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "script/values/ScriptType.h"
#include "sound/SoundSettings.h"

std::string PngBytes(int32_t w, int32_t h, uint32_t argb) {
  PixelBuffer picture;
  if (picture.CreateFilled(w, h, argb) != 0) return std::string();
  std::vector<uint8_t> bytes;
  if (EncodePng(&picture, bytes) != kSavePngOk) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

int32_t SendTo(ScriptScreen& screen, uint32_t message, WParam wParam, LParam lParam) {
  return screen.OnMessage(nullptr, message, wParam, lParam);
}

// The delta is cut to 16 bits before widening so that a negative turn does not spread its sign
// upwards: -1 notch gives -120, passed as 0xFF88. Beyond 273 notches either way it no longer fits.
WParam Wheel(int32_t notches) {
  return platform::MakeWParam(0, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(notches * 120))));
}

int32_t Press(ScriptScreen& screen, uint32_t key) { return SendTo(screen, platform::msg::KeyFirstPress, key); }
int32_t Repeat(ScriptScreen& screen, uint32_t key) { return SendTo(screen, platform::msg::KeyRepeat, key); }
int32_t Release(ScriptScreen& screen, uint32_t key) { return SendTo(screen, platform::msg::KeyRelease, key); }

// The destructor marks the key up whatever its earlier state, so the inner of two nested holds on
// one key ends both.
HeldKey::HeldKey(uint32_t key) : key_(key) { platform::SetVirtualKeyDown(static_cast<int32_t>(key), true); }
HeldKey::~HeldKey() { platform::SetVirtualKeyDown(static_cast<int32_t>(key_), false); }

void GameScreenTestBase::SetUp() {
  ScreenTest::SetUp();
  ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData'").c_str()), 0);
  ResetGameRun();
  // Silent unless a test opens the sound device.
  SoundAvailable = false;
}

void GameScreenTestBase::TearDown() {
  if (HasFailure()) {
    for (const std::string& box : platform::RecordedBoxes()) std::printf("box: %s\n", box.c_str());
  }
  // A CException from the shutdown is swallowed so that the resets below and the base TearDown
  // still run.
  try {
    manager_.Shutdown();
  } catch (const CException&) {
  }
  platform::ClearKeyStates();
  SoundAvailable = false;
  ResetGameRun();
  ScreenTest::TearDown();
}

void GameScreenTestBase::StartGame(ScriptScreen* first) {
  bool hasObjects = false;
  for (const auto& f : packs_["SVSystem"]) hasObjects = hasObjects || f.first == "Object.txt";
  if (!hasObjects) Put("SVSystem/Object.txt", "// none\r\n");
  PutEmptyTables();
  Begin(first);
}

void GameScreenTestBase::ResetGameRun() {
  GameScreen::ResetForTesting();
  GetShareData().InitFromTables(nullptr);
  GetReadMarks().Clear();
  GetKeyMap().SetDefaults();
  GetGameConfig().SetDefaults(nullptr);
}

// An order Check with number = 3 gives "order:Check number=3"; kinds other than int, string and
// bool print as "?".
std::string OrderText(const CommandValue& order) {
  std::string text = "order:" + order.Name();
  for (int i = 0; i < order.ParamCount(); ++i) {
    const NamedValue* p = order.ParamAt(i);
    const Variant& v = p->Value();
    text += " " + p->Name() + "=";
    if (v.Kind() == TypeKind::Int) {
      text += std::to_string(v.IntValue());
    } else if (v.Kind() == TypeKind::String) {
      text += v.Text();
    } else if (v.Kind() == TypeKind::Bool) {
      text += v.BoolValue() ? "true" : "false";
    } else {
      text += "?";
    }
  }
  return text;
}

