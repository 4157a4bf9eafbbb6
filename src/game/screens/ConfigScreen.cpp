/*
 * Runs the settings as a small state machine over the UI script. Activation moves the screen from
 * state 100 to the main level, the script's orders switch between that level and the voice menu,
 * and entering the finished state returns to the calling screen. Leave keys and mouse input change
 * no state themselves: they press the level's button, and the change waits for an "Exit" order in
 * OnEvent.
 */
#include "game/screens/ConfigScreen.h"

#include "decor/InputServices.h"
#include "game/screens/ScreenKeys.h"
#include "game/screens/ScreenScript.h"
#include "platform/WindowMessages.h"

ConfigScreen::ConfigScreen(PixelBuffer* background)
    : GameScreen(Path("SVGeneral\\Script\\Config.txt"), CommandValue("Main")), background_(background) {}

// A copy shows no background of its own (the picture is the original's).
ConfigScreen::ConfigScreen(const ConfigScreen& other) : GameScreen(other) {}

void ConfigScreen::Activate(SceneManager& manager) {
  GameScreen::Activate(manager);
  // The move empties background_, so the decor holds the picture from here on. The opaque white is
  // used only when there was none.
  AttachOldVision(*this, std::move(background_), 0xFFFFFFFFu);
  ResetState(kStateEntered);
  ChangeStateByName(kStateMain, "Enter");
}

void ConfigScreen::Update(uint32_t ms) {
  // Holding Ctrl runs the screen 32 times faster: 16 ms count as 512.
  GameScreen::Update(IsVirtualKeyDown(static_cast<int32_t>(platform::vk::Control)) ? ms << 5 : ms);
}

void ConfigScreen::OnEvent(const CommandValue& order) {
  const std::string& name = order.Name();
  const int32_t state = GetState();
  // The same order name serves both levels, so the state decides whether "Exit" leaves the screen
  // or only closes the voice menu.
  if (state == kStateMain && name == "Exit") {
    ChangeStateByName(kStateFinished, "Exit");
  } else if (state == kStateMain && name == "VoiceMenu") {
    PushStateByName(kStateVoiceMenu, "BeginVoiceMenu");
  } else if (state == kStateVoiceMenu && name == "Exit") {
    PopStateByName("EndVoiceMenu");
  }
  GameScreen::OnEvent(order);
}

void ConfigScreen::OnEnterState(int32_t state) {
  if (state == kStateFinished) ReturnFromSubScreen(std::string());
}

int32_t ConfigScreen::DefaultWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // A message the base has handled must not press a button as well.
  if (const int32_t r = GameScreen::DefaultWindowMessage(window, message, wParam, lParam)) return r;
  namespace msg = platform::msg;
  namespace vk = platform::vk;
  const uint32_t key = static_cast<uint32_t>(wParam);
  const bool trigger = message == msg::RButtonDown || (message == msg::MouseWheel && GetWheelNotches(wParam) < 0) ||
                       (message == msg::KeyFirstPress && (IsScreenLeaveKey(key) || key == vk::Return || key == vk::Space));
  if (!trigger) return 0;
  if (GetState() == kStateMain) {
    PushButton("Exit");
  } else if (GetState() == kStateVoiceMenu) {
    PushButton("VoiceDetailMenu/Exit");
  } else {
    return 0;  // during a change of level
  }
  return 1;
}
