/*
 * Sequences the title script's blocks as states. In the opening, Update moves on when the script
 * thread halts, while a click, wheel turn or key becomes a "Next" order that can cut the stage
 * short. Entering a state does its work in OnEnterState: it starts the stage's block or opens what
 * the menu order asked for. When a sub-screen returns, the title either starts the loaded game or
 * goes back to the menu through the block that fits the state it was waiting in.
 */
#include "game/screens/TitleScreen.h"

#include "app/SceneManager.h"
#include "decor/InputServices.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemTables.h"
#include "game/episode/EpisodeScreen.h"
#include "game/saveload/SaveLoadScreen.h"
#include "game/screens/ConfigScreen.h"
#include "game/screens/ScreenScript.h"
#include "platform/WindowMessages.h"

namespace {
// The factory is built on the first call, so a registration made during static initialisation
// finds it ready whatever the order of the source files.
GalleryScreenFactory& Gallery() {
  static GalleryScreenFactory factory;
  return factory;
}

// The opening's skip blocks by the stage they leave.
struct OpeningStage {
  int32_t state, next;
  const char* skipBlock;
};
constexpr OpeningStage kOpening[] = {
    {TitleScreen::kStateLogo, TitleScreen::kStateDemo, "SkipLogo"},
    {TitleScreen::kStateDemo, TitleScreen::kStateTitleLong, "SkipDemo"},
    {TitleScreen::kStateTitleLong, TitleScreen::kStateMenu, "SkipReady"},
};

// The menu's orders: each runs its block of the same name and enters its
// state.
struct MenuOrder {
  const char* name;
  int32_t state;
};
constexpr MenuOrder kMenu[] = {
    {"NewGame", TitleScreen::kStateNewGame}, {"Load", TitleScreen::kStateLoad},
    {"Gallery", TitleScreen::kStateGallery}, {"Config", TitleScreen::kStateConfig},
    {"Exit", TitleScreen::kStateExit},
};

// Relies on the three opening states being numbered in a row, 101 to 103.
bool InOpening(int32_t state) { return state >= TitleScreen::kStateLogo && state <= TitleScreen::kStateTitleLong; }
}  // namespace

void RegisterGalleryScreen(GalleryScreenFactory factory) { Gallery() = std::move(factory); }

TitleScreen::TitleScreen() : GameScreen(Path("SVGeneral\\Script\\Title.txt"), CommandValue("Main")) {}

void TitleScreen::Activate(SceneManager& manager) {
  GameScreen::Activate(manager);
  // Set before the "Logo" block is run, so that a "NoSkip" order from the script is not
  // overwritten.
  skipAllowed_ = true;
  ResetState(kStateLogo);
  RunActionByName("Logo");
}

void TitleScreen::Update(uint32_t ms) {
  // Ctrl speeds up every state except the menu, which keeps normal time.
  const bool fast = GetState() != kStateMenu && IsVirtualKeyDown(static_cast<int32_t>(platform::vk::Control));
  GameScreen::Update(fast ? ms << 5 : ms);
  for (const OpeningStage& stage : kOpening) {
    if (GetState() == stage.state && Thread().IsHalted()) {
      SetState(stage.next);
      // One update ends at most one stage, even if the block just started has halted already. The
      // menu has no row in the table, so a halted menu script changes nothing.
      break;
    }
  }
}

int32_t TitleScreen::PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  GameScreen::PreviewWindowMessage(window, message, wParam, lParam);  // samples the cursor; takes nothing
  if (!InOpening(GetState())) return 0;
  namespace msg = platform::msg;
  switch (message) {
    case msg::LButtonDown:
    case msg::RButtonDown:
    case msg::MButtonDown:
      // The click counts as taken even when OnEvent refuses the skip.
      OnEvent(CommandValue("Next"));
      return 1;
    case msg::MouseWheel:
      if (GetWheelNotches(wParam) != 0) OnEvent(CommandValue("Next"));
      return 1;
    case msg::KeyFirstPress:
      if (wParam != platform::vk::Control) OnEvent(CommandValue("Next"));  // Ctrl only speeds up
      return 1;
    default:
      return 0;
  }
}

void TitleScreen::OnEvent(const CommandValue& order) {
  const std::string& name = order.Name();
  if (name == "NoSkip") skipAllowed_ = false;
  // Read once, before the loop: a "Next" in state 101 matches the logo row only, and the demo row
  // still compares with 101, so one order skips one stage.
  const int32_t state = GetState();
  for (const OpeningStage& stage : kOpening) {
    if (state == stage.state && name == "Next" && GetShareData().IsTitleReached != 0 && skipAllowed_) {
      StopScreenScript(*this);
      ChangeStateByName(stage.next, stage.skipBlock);
    }
  }
  if (state == kStateMenu) {
    for (const MenuOrder& item : kMenu) {
      if (name == item.name) {
        StopScreenScript(*this);
        ChangeStateByName(item.state, item.name);
        break;
      }
    }
  }
  // The base gets every order, including those handled above.
  GameScreen::OnEvent(order);
}

void TitleScreen::OnEnterState(int32_t state) {
  // The logo has no case here because Activate runs its block itself.
  switch (state) {
    case kStateDemo:
      RestartScreenScript(*this, "Demo");
      break;
    case kStateTitleLong:
      RestartScreenScript(*this, "TitleLong");
      break;
    case kStateMenu:
      // Set however the menu was reached, by playing through or by skipping; from then on the
      // opening can be skipped.
      GetShareData().IsTitleReached = 1;
      RestartScreenScript(*this, "TitleMain");
      break;
    case kStateNewGame:
      GameScreen::NewGame();
      // The title is replaced here, not kept waiting: OnReturnFromSubScreen has no case for a new
      // game.
      ChangeScreen(new EpisodeScreen(Path(EpisodeScreen::kMainEpisode)));
      break;
    case kStateLoad:
      CallSubScreen(new SaveLoadScreen(CaptureImage(), false));
      break;
    case kStateGallery:
      // Two checks are needed: calling an empty std::function throws, and a registered factory may
      // still return null. Both cases fall through to the menu.
      if (Gallery()) {
        if (ScriptScreen* gallery = Gallery()()) {
          CallSubScreen(gallery);
          break;
        }
      }
      ChangeStateByName(kStateMenu, "ReturnGallery");  // no gallery in this program
      break;
    case kStateConfig:
      CallSubScreen(new ConfigScreen(CaptureImage()));
      break;
    case kStateExit:
      if (Owner() != nullptr) Owner()->PostCloseMainWindow();
      break;
    default:
      break;
  }
}

void TitleScreen::OnReturnFromSubScreen(Scene*, const std::string& result) {
  // Tested before the state, because a loaded game must start instead of bringing the menu back.
  if (result == "Load") {
    StartGame();
    return;
  }
  switch (GetState()) {
    case kStateLoad:
      ChangeStateByName(kStateMenu, "ReturnLoad");
      break;
    case kStateGallery:
      ChangeStateByName(kStateMenu, "ReturnGallery");
      break;
    case kStateConfig:
      ChangeStateByName(kStateMenu, "ReturnConfig");
      break;
    default:
      break;
  }
}
