/*
 * Runs an adventure scene in one of two play modes over a common base. Start attaches the Menu
 * layer and then has the mode build its Game layer; seeking, snapshots, the auto wait and the
 * finishing of typing are written once in the base and call back into the mode for the position,
 * the message length and the sounds to drop. Layers are looked up through the screen when needed,
 * since an update can replace them. Mode 1 also remembers its message's text decor, point and
 * length, from which it places the wait icon.
 */
#include "scenario/AdventurePlayMode.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/EnterExit.h"
#include "commands/PropertyOperations.h"
#include "commands/SubStageOperations.h"
#include "core/EasingCurves.h"
#include "decor/ObjectBase.h"
#include "decor/SubStage.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/settings/GameConfig.h"
#include "graphics/PixelBuffer.h"
#include "scenario/AdventureHost.h"
#include "scenario/AdventureTextObject.h"
#include "scenario/ScenarioMessageObject.h"
#include "script/vm/Instructions.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/WaitNodes.h"
#include "sound/SoundManager.h"
#include "text/DynamicTextDecor.h"
#include "text/TextDecor.h"

const char kAdventureScript[] = "SVGeneral/Script/Adventure.txt";

namespace {

// Shared by all play modes, unlike the screen's own replaying flag, so code without a screen
// pointer can ask through IsAdventureSeeking.
bool g_seeking = false;

constexpr int32_t kSeekFrameMs = 17;
constexpr int32_t kEnterExitInstant = 1;
constexpr int32_t kEnterExitFade = 2;

// The game layer's children that the mode-2 snapshot leaves out.
const char* const kHiddenGameParts[] = {"Wait", "Message", "Snapshot", "Face"};

// Gives a temporary operation a name so that it can be passed on as an lvalue. The temporary dies
// at the end of the caller's statement.
void ApplyOnce(Decor& decor, NodeOperation&& operation) { decor.ApplyOperation(operation); }

// The type id decides the cast, 1005 for TextDecor and 3002 for DynamicTextDecor; other decors and
// null are ignored.
void TypeOutDecor(Decor* decor) {
  if (decor == nullptr) return;
  if (decor->GetTypeId() == 1005) {
    static_cast<TextDecor*>(decor)->TypeOut();
  } else if (decor->GetTypeId() == 3002) {
    static_cast<DynamicTextDecor*>(decor)->TypeOut();
  }
}

// Decors that are not text report 0. Unlike TypeOutDecor, this needs a decor that is not null.
int32_t TypingState(Decor* decor) {
  if (decor->GetTypeId() == 1005) return static_cast<TextDecor*>(decor)->GetTypingState();
  if (decor->GetTypeId() == 3002) return static_cast<DynamicTextDecor*>(decor)->GetTypingState();
  return 0;
}

}  // namespace

bool IsAdventureSeeking() { return g_seeking; }

// The mode is allocated with new and handed over as a raw pointer, so the caller takes charge of
// it. Other mode numbers give null.
AdventurePlayMode* CreateAdventurePlayMode(int32_t playMode, AdventureHost* screen) {
  if (playMode == 1) return new ScenePlayMode(screen);
  if (playMode == 2) return new ScenarioPlayMode(screen);
  return nullptr;
}

// ---- Common ----

void AdventurePlayMode::Start(const Path& script, const CommandValue& entry) {
  auto* menu = new SubStage(0, 0, 200, Path(kAdventureScript), CommandValue("Main"));
  menu->SetListenerPriority(200);
  menu->SetYieldForwarding(true);
  screen_->AttachDecor("Menu", menu);
  menu->Update(0);
  // Comes after the menu is attached and updated, because mode 1 puts its wait icon inside the
  // Menu layer and leaves it out when that layer is missing.
  CreateGameLayer(script, entry);
  if (Decor* stage = screen_->GetStage()) {
    SubStageValueOperation now(0, 0.0, EaseLinear);
    stage->ApplyToMatching("Menu", now);
    SubStageValueOperation fade(300, 0.0, EaseLinear);
    stage->ApplyToMatching("Menu", fade);
  }
}

float AdventurePlayMode::GetBaseTempo() const { return GetGameConfig().ActionSpeed(); }

int32_t AdventurePlayMode::ComputeAutoWait() {
  const float autoWait = GetGameConfig().AutoWait();
  // Written as a negated comparison so that NaN, like zero and negative settings, gives no wait.
  if (!(autoWait > 0.0f)) return 0;
  const double base = static_cast<double>(GetMessageLength()) * GetAutoWaitPerCharacter() + GetAutoWaitBase();
  // The setting scales the fixed part as well as the part per character: 20 characters at 50 each
  // plus a base of 1000, times 1.5, give 3000. The fraction is cut off.
  return static_cast<int32_t>(base * static_cast<double>(autoWait));
}

// Moves forward only, by running the layer in steps of 17 ms until its position reaches the
// target; a target at or behind the present position runs no step. The sound groups are muted
// meanwhile. The loop also gives up when a choice can't be answered, the layer halts or
// disappears, or the position stands still too long.
void AdventurePlayMode::SeekTo(int32_t target, bool updateScreen) {
  SubStage* game = screen_->GetGameLayer();
  if (game == nullptr) return;
  screen_->SetReplaying(true);
  // The old value is put back at the end, not false, so the flag survives a seek started within
  // another.
  const bool oldSeeking = g_seeking;
  g_seeking = true;
  SoundManager* sounds = screen_->GetAdventureSounds();
  SoundChannelGroup* groups[4] = {nullptr, nullptr, nullptr, nullptr};
  bool mutes[4] = {false, false, false, false};
  if (sounds != nullptr) {
    groups[0] = &sounds->BGM(), groups[1] = &sounds->SE(), groups[2] = &sounds->System(),
    groups[3] = &sounds->Voice();
  }
  for (int i = 0; i < 4; ++i) {
    if (groups[i] == nullptr) continue;
    // Each group's own mute state is kept, so that a group which was muted before the seek stays
    // muted after it.
    mutes[i] = groups[i]->IsMuted();
    groups[i]->SetMute(true);
  }
  auto restore = [&]() {
    for (int i = 0; i < 4; ++i)
      if (groups[i] != nullptr) groups[i]->SetMute(mutes[i]);
    g_seeking = oldSeeking;
    screen_->SetReplaying(false);
  };
  try {
    int32_t choice = 0;
    int32_t stalled = 0;
    int32_t last = GameLayerPosition(*game);
    while (target > GameLayerPosition(*game)) {
      // A key wait has no player to end it during a seek, so it is ended here before the next
      // step.
      if (screen_->IsWaitBegun()) game->EndWait();
      if (screen_->GetAdventureState() == kAdvStateChoice) {
        std::string text;
        // Choices are answered from the saved ones in order, starting with item 0 at each seek.
        // When none is left, the seek stops at the choice.
        if (!GetPlayData().State.GetItem(choice++, text)) break;
        BlockingNode* node = game->GetCurrentNode();
        if (node == nullptr || node->ClassId() != kSelectNodeId) break;
        if (!static_cast<SelectNode*>(node)->ChooseByName(text)) break;
      }
      if (game->IsHalted()) break;
      if (updateScreen) {
        screen_->UpdateScreen(kSeekFrameMs);
      } else {
        game->Update(kSeekFrameMs);
        if (sounds != nullptr) sounds->Update(kSeekFrameMs);
      }
      // The layer may have been replaced by the update.
      game = screen_->GetGameLayer();
      if (game == nullptr) break;
      const int32_t now = GameLayerPosition(*game);
      // Counts steps in a row without a change of position; one change sets it back to 0. This is
      // what ends the loop when the layer waits for something a seek can't supply.
      stalled = now == last ? stalled + 1 : 0;
      last = now;
      if (stalled >= kSeekStallFrames) break;
    }
    // Done while the groups are still muted, so that sounds started on the way are dropped before
    // they can be heard.
    if (sounds != nullptr) ClearSeekSounds(*sounds);
  } catch (...) {
    // An exception must not leave the groups muted and the flags set, so the state is put back
    // before it goes on to the caller.
    restore();
    throw;
  }
  restore();
}

// Draws the stage into a new 800 by 600 picture with the menu made transparent, and returns null
// when the stage or a layer is missing. The picture is allocated with new and passes to the
// caller.
PixelBuffer* AdventurePlayMode::RenderSnapshot() {
  SubStage* menu = screen_->GetMenuLayer();
  SubStage* game = screen_->GetGameLayer();
  Decor* stage = screen_->GetStage();
  if (menu == nullptr || game == nullptr || stage == nullptr) return nullptr;
  auto* picture = new PixelBuffer;
  picture->Create(800, 600);

  double menuOpacity = 1.0;
  // Each value is read before it is zeroed and written back after drawing, so the live stage ends
  // as it was.
  menu->GetOpacity(&menuOpacity);
  menu->SetOpacity(0.0);
  SharedDecorValue* shared = game->GetSharedTextValue();
  const double sharedValue = shared->GetValue();
  shared->SetValue(0.0);
  const double screenOpacity = game->GetScreenOpacity();
  std::vector<std::pair<Decor*, double>> hidden;
  if (HidesGameParts()) {
    for (const char* name : kHiddenGameParts) {
      Decor* part = game->FindChild(name);
      // A part that is absent is not recorded, so the restoring loop touches only decors that were
      // really hidden.
      if (part == nullptr) continue;
      double opacity = 1.0;
      part->GetOpacity(&opacity);
      hidden.emplace_back(part, opacity);
      part->SetOpacity(0.0);
    }
  }

  const Transform2D identity;
  const RectI full = picture->Bounds();
  stage->DrawAll(*picture, identity, &full);
  stage->ClearDrawRegions();

  for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) it->first->SetOpacity(it->second);
  game->SetScreenOpacity(screenOpacity);
  shared->SetValue(sharedValue);
  menu->SetOpacity(menuOpacity);
  return picture;
}

// Completes the text first and ends the waits afterwards. The screen's own wait is ended even when
// there is no game layer.
void AdventurePlayMode::FinishTyping() {
  SubStage* game = screen_->GetGameLayer();
  if (game != nullptr) {
    if (IsScenarioMode()) {
      Decor* text = game->FindChild("Message/Text");
      if (text != nullptr && text->GetTypeId() == 3002) static_cast<DynamicTextDecor*>(text)->TypeOut();
    }
    // A copy: typing out may take decors off the list.
    const std::vector<Decor*> registered = game->GetSharedTextValue()->Decors();
    for (Decor* decor : registered) {
      const auto& now = game->GetSharedTextValue()->Decors();
      // An earlier decor's typing out may have taken this one off the list, so membership is
      // checked before the pointer is used.
      if (std::find(now.begin(), now.end(), decor) == now.end()) continue;
      if (!decor->IsVisible() || TypingState(decor) != 2) continue;
      TypeOutDecor(decor);
    }
  }
  if (IsScenarioMode()) screen_->UpdateScreen(0);
  // Fetched again because the update above may have replaced the layer.
  game = screen_->GetGameLayer();
  if (game != nullptr) {
    BlockingNode* node = game->GetCurrentNode();
    if (node != nullptr && node->ClassId() == kWaitDecorNodeId) static_cast<WaitDecorNode*>(node)->Skip();
    if (node != nullptr && node->ClassId() == kWaitTimeNodeId) static_cast<WaitTimeNode*>(node)->Skip();
  }
  screen_->EndScreenWait();
}

// ---- Play mode 1 ----

void ScenePlayMode::ClearFields() {
  text_.Clear();
  pointX_ = pointY_ = 0;
  length_ = 0;
}

// Can be null once the text is gone; the callers here test for it.
Decor* ScenePlayMode::GetText() { return text_.Get(screen_->GetStage()); }

void ScenePlayMode::Start(const Path& script, const CommandValue& entry) {
  ClearFields();
  AdventurePlayMode::Start(script, entry);
}

void ScenePlayMode::ResumeFromWait(int32_t unused) {
  (void)unused;
  screen_->EndShortSkip();
}

// Stores the message before ending the short skip, so the fields are current by the time the state
// changes. The following wait is passed over only if a short skip did end, the game layer is still
// there and no matching operation is running in it.
void ScenePlayMode::SetMessage(Decor* text, const int32_t point[2], int32_t length) {
  text_.Set(text);
  pointX_ = point[0];
  pointY_ = point[1];
  length_ = length;
  if (!screen_->EndShortSkip()) return;
  SubStage* game = screen_->GetGameLayer();
  if (game == nullptr || game->IsOperationRunningMatching("*", 1)) return;
  SkipFollowingWait(*game);
}

// Looks one instruction ahead by really fetching it. If it is a wait, the thread stays behind it
// and the wait never runs; otherwise the saved copy is put back, so that the instruction is
// fetched again and runs normally.
void ScenePlayMode::SkipFollowingWait(SubStage& layer) {
  ScriptThread& thread = layer.Thread();
  const ScriptThread saved = thread;
  ProgramEntry* entry = thread.FetchNext(layer.Cache());
  if (entry != nullptr && entry->GetInstruction() != nullptr &&
      entry->GetInstruction()->ClassId() == kWaitNodeId)
    return;
  thread = saved;
}

Decor* ScenePlayMode::OnDecorRemoved(Decor* decor) {
  // Drops the reference when the message's own text is removed; from then on the length counts as
  // 0 and the icon goes to its default place.
  if (text_.Is(decor)) text_.Clear();
  return decor;
}

void ScenePlayMode::CreateGameLayer(const Path& script, const CommandValue& entry) {
  ClearFields();
  Decor* stage = screen_->GetStage();
  // The icon stands in the Menu layer; without one there is nowhere to
  // put it.
  if (stage != nullptr && screen_->GetMenuLayer() != nullptr && !stage->ExistsMatching("Menu/Wait")) {
    screen_->AttachDecor("Menu/Wait", new ObjectBase(0, 0, 0, Path(kAdventureScript), CommandValue("CWaitIcon")));
  }
  auto* game = new AdventureTextObject(0, 0, 100, script, entry, screen_);
  game->SetListenerPriority(100);
  game->SetMarkForwarding(true);
  game->SetTimerFollowsTempo(true);
  game->SetTextForwarding(true);
  screen_->AttachDecor("Game", game);
}

void ScenePlayMode::ShowWaitIcon(bool show) {
  Decor* stage = screen_->GetStage();
  if (stage == nullptr) return;
  Decor* icon = stage->FindChild("Menu/Wait");
  Decor* inner = stage->FindChild("Menu/Wait/S");
  if (icon == nullptr || inner == nullptr) return;
  if (!show) {
    ApplyOnce(*inner, ExitOperation(0, kEnterExitInstant, false, EaseLinear));
    ApplyOnce(*icon, ExitOperation(0, kEnterExitInstant, false, EaseLinear));
    return;
  }
  // Both decors leave at once before they enter again, so an icon already showing starts afresh.
  // Only the outer one fades in, over 300 ms.
  ApplyOnce(*inner, ExitOperation(0, kEnterExitInstant, false, EaseLinear));
  ApplyOnce(*inner, EnterOperation(0, kEnterExitInstant, false, EaseLinear));
  ApplyOnce(*icon, ExitOperation(0, kEnterExitInstant, false, EaseLinear));
  ApplyOnce(*icon, EnterOperation(300, kEnterExitFade, false, EaseLinear));
  // This place is used when there is no message text.
  double x = 744.0, y = 500.0;
  if (Decor* text = GetText()) {
    double point[2] = {static_cast<double>(pointX_), static_cast<double>(pointY_)};
    Transform2D global;
    text->GetGlobalTransform(&global);
    // MapPoint changes the two numbers in place, from the text's own coordinates to global ones.
    // For a text merely shifted by (100, 400), the point (50, 20) becomes (150, 420).
    global.MapPoint(point[0], point[1]);
    x = point[0], y = point[1];
  }
  icon->SetPosition(x, y);
}

int32_t ScenePlayMode::GetMessageLength() { return GetText() != nullptr ? length_ : 0; }

int32_t ScenePlayMode::GameLayerPosition(SubStage& layer) {
  auto* text = dynamic_cast<AdventureTextObject*>(&layer);
  // For a layer of another type the constant -1 looks like no progress to SeekTo, whose stall
  // count then ends the seek.
  return text != nullptr ? text->Position() : -1;
}

// The BGM group is left out, so music started during the seek plays on, as do looping sounds in
// the other groups.
void ScenePlayMode::ClearSeekSounds(SoundManager& sounds) {
  sounds.SE().StopNonLooping();
  sounds.System().StopNonLooping();
  sounds.Voice().StopNonLooping();
}

// ---- Play mode 2 ----

void ScenarioPlayMode::CreateGameLayer(const Path& script, const CommandValue& entry) {
  (void)entry;
  auto* game = new ScenarioMessageObject(0, 0, 100, script, screen_);
  game->SetListenerPriority(100);
  game->SetTimerFollowsTempo(true);
  game->SetYieldForwarding(true);
  // The label has to be set before AttachDecor, which sets the layer up and shows it.
  game->SetStartLabel(screen_->GetStartLabel());
  screen_->AttachDecor("Game", game);
}

void ScenarioPlayMode::ShowWaitIcon(bool show) {
  Decor* stage = screen_->GetStage();
  if (stage == nullptr) return;
  // The operation comes back as a raw pointer; the unique_ptr frees it when the function ends.
  std::unique_ptr<OpacityOperation> fade(OpacityOperation::InitWithAlpha(100, show ? 1.0 : 0.0, false, EaseLinear));
  stage->ApplyToMatching("Game/Wait", *fade);
}

int32_t ScenarioPlayMode::GetMessageLength() {
  // A missing layer is covered too, since dynamic_cast of null gives null.
  auto* game = dynamic_cast<ScenarioMessageObject*>(screen_->GetGameLayer());
  return game != nullptr ? game->MessageLength() : 0;
}

int32_t ScenarioPlayMode::GameLayerPosition(SubStage& layer) {
  auto* message = dynamic_cast<ScenarioMessageObject*>(&layer);
  return message != nullptr ? message->CurrentPage() : -1;
}

// Here only the SE group keeps its looping sounds; System and Voice are cleared outright, and BGM
// is again left alone.
void ScenarioPlayMode::ClearSeekSounds(SoundManager& sounds) {
  sounds.SE().RemoveNonLooping();
  sounds.System().Clear();
  sounds.Voice().Clear();
}
