/*
 * Builds three lists of locked or unlocked items from the gallery tables and the share data and
 * shows them as paged grids of panels. Activate builds the lists and page counts, repairs the
 * stored mode and pages, then calls ShowMode, which enters the mode's state and has ShowPage
 * create the panels. Input comes back as orders through OnEvent, which the current state admits or
 * drops. Methods read the mode and page from the share data, where item indices are 0-based over a
 * whole list and pages are 1-based.
 */
#include "game/gallery/GalleryScreen.h"

#include <array>
#include <cstdio>

#include "app/SceneManager.h"
#include "core/Error.h"
#include "decor/Button.h"
#include "decor/InputServices.h"
#include "decor/Node.h"
#include "decor/ObjectBase.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemTables.h"
#include "game/gallery/CGViewScreen.h"
#include "game/screens/ScreenKeys.h"
#include "game/screens/TitleScreen.h"
#include "platform/WindowMessages.h"
#include "script/values/ScriptType.h"

namespace {

// The page counts of the three modes, recomputed at every activation.
std::array<int32_t, 3> g_pageCounts{9, 9, 9};

const char* const kModeButtons[] = {"Mode/Graphics", "Mode/Music", "Mode/Scene"};
const char* const kModeActions[] = {"ModeGraphics", "ModeMusic", "ModeScene"};
const char* const kShowPageActions[] = {"ShowPage_Graphics", "ShowPage_Music", "ShowPage_Scene"};
const char* const kPanelClasses[] = {"CGraphicsPanel", "CMusicPanel", "CScenePanel"};
const char* const kLockedPanelClasses[] = {"CGraphicsInvalidPanel", "CMusicInvalidPanel", "CSceneInvalidPanel"};
const char* const kPanelGroups[] = {"Graphics", "Music", "Scene"};

std::string Numbered(const char* format, int32_t n) {
  char text[48];
  std::snprintf(text, sizeof text, format, static_cast<int>(n));
  return text;
}

CommandValue WithNumber(const char* name, int32_t number) {
  CommandValue c(name);
  c.AddInt("number", number);
  return c;
}

}  // namespace

// The range test needs the three mode states numbered without gaps in the order of the modes;
// ShowMode relies on the same when it adds the mode to kStateGraphics.
bool GalleryScreen::IsModeState(int32_t state) { return state >= kStateGraphics && state <= kStateScene; }

int32_t GalleryPercent(int32_t unlocked, int32_t count) {
  // Tested first, which also keeps an empty list (0 of 0) from dividing by zero.
  if (unlocked == count) return 100;
  const double p = static_cast<double>(unlocked) * 100.0 / static_cast<double>(count);
  // One of 200 is 0.5 percent and gives 1, so a first unlock shows; 199 of 200 is 99.5 and
  // truncates to 99.
  if (p > 0.0 && p <= 1.0) return 1;
  return static_cast<int32_t>(p);
}

int32_t GalleryPageCount(int32_t items, int32_t perPage) {
  // At 24 per page, 25 items give 48 / 24 = 2 pages and 24 items give 47 / 24 = 1.
  return items <= 0 ? 0 : (items + perPage - 1) / perPage;
}

void RegisterGalleryWithTitle() {
  RegisterGalleryScreen([]() -> ScriptScreen* { return new GalleryScreen(); });
}

// ---- The gallery state ----

int32_t GalleryScreen::CurrentMode() { return GetShareData().GalleryState[0]; }

// Slot 0 of GalleryState holds the mode, so a mode's page sits one slot further: music, mode 1,
// uses slot 2. A mode outside 0 to 2 reads as 0, which is no valid page.
int32_t GalleryScreen::CurrentPage(int32_t mode) {
  return mode >= 0 && mode <= 2 ? GetShareData().GalleryState[static_cast<size_t>(mode) + 1] : 0;
}

void GalleryScreen::SetCurrentPage(int32_t mode, int32_t page) {
  if (mode >= 0 && mode <= 2) GetShareData().GalleryState[static_cast<size_t>(mode) + 1] = page;
}

int32_t GalleryScreen::PageCount(int32_t mode) {
  return mode >= 0 && mode <= 2 ? g_pageCounts[static_cast<size_t>(mode)] : 0;
}

int32_t GalleryScreen::ItemsPerPage(int32_t mode) {
  return mode == kModeMusic ? kMusicPerPage : (mode == kModeScene ? kScenesPerPage : kGraphicsPerPage);
}

// ---- Life ----

GalleryScreen::GalleryScreen() : GameScreen(Path("SVGeneral\\Script\\Gallery.txt"), CommandValue("Main")) {}

// The lists hold unique_ptr and can't be copied, so a clone takes over the base part alone and
// starts with empty lists until its own Activate.
GalleryScreen::GalleryScreen(const GalleryScreen& other) : GameScreen(other) {}

GalleryScreen::~GalleryScreen() { ClearLists(); }

void GalleryScreen::ClearLists() {
  graphics_.clear();
  music_.clear();
  scenes_.clear();
}

void GalleryScreen::Shutdown() {
  ClearLists();
  GameScreen::Shutdown();
}

void GalleryScreen::Activate(SceneManager& manager) {
  // BuildLists adds to these counters without zeroing them, so a second activation would count on
  // from the first if they were not cleared here.
  unlockedGraphics_ = unlockedMusic_ = unlockedScenes_ = 0;
  lastOpened_ = currentMusic_ = selectedScene_ = ringedMusic_ = -1;
  playAll_ = false;
  GameScreen::Activate(manager);
  BuildLists();
  g_pageCounts = {GalleryPageCount(static_cast<int32_t>(graphics_.size()), kGraphicsPerPage),
                  GalleryPageCount(static_cast<int32_t>(music_.size()), kMusicPerPage),
                  GalleryPageCount(static_cast<int32_t>(scenes_.size()), kScenesPerPage)};
  StartMusic();
  // A state from an older share file or older tables: the first mode, the
  // first page.
  std::array<int32_t, 4>& state = GetShareData().GalleryState;
  if (state[0] < 0 || state[0] > 2) state[0] = kModeGraphics;
  for (int32_t mode = 0; mode < 3; ++mode) {
    const int32_t page = CurrentPage(mode);
    // A mode without items has 0 pages, so its page becomes 1 here too; ShowPage then finds 1
    // above 0 and leaves the grid empty.
    if (page < 1 || page > PageCount(mode)) SetCurrentPage(mode, 1);
  }
  // This is not a mode state, so OnEvent drops orders until ShowMode below enters one.
  ResetState(kStateEntered);
  ShowMode(CurrentMode());
}

// The line argument is a GalleryLine id that tells which table the condition came from, not a line
// of source.
bool GalleryScreen::EvaluateCondition(const Expression& condition, int line) {
  Variant v;
  Evaluate(v, condition);
  if (!v.Type().IsPlain(TypeKind::Bool)) ReportInternalError(kSourceGallery, line);
  return v.BoolValue();
}

// An entry's own condition takes precedence over the share data; without one, a file is looked up
// by path and a name by name. List positions follow the table order and are what the viewed sets
// store, so reordering a table would move the New marks to other items.
void GalleryScreen::BuildLists() {
  ClearLists();
  const SystemTables& tables = SystemTables::Instance();
  const ShareData& share = GetShareData();
  for (const auto& group : tables.GalleryGraphics()) {
    auto item = std::make_unique<GalleryGraphicsItem>();
    item->thumbnail = group->thumbnail;
    for (const auto& entry : group->entries) {
      bool seen;
      if (entry->hasCondition) {
        seen = EvaluateCondition(entry->condition, kLineGalleryGraphicsCondition);
      } else if (entry->isFile) {
        seen = share.IsImageSeen(entry->file);
      } else {
        seen = share.IsDefinitionSeen(entry->name);
      }
      if (entry->isFile) {
        item->images.push_back(entry->file);
      } else {
        const ObjectDefinition* d = ObjectDefinitions::Instance().Find(entry->name);
        if (d == nullptr || (d->Kind() != kObjectImage && d->Kind() != kObjectFrame)) {
          ReportInternalError(kSourceGallery, kLineGalleryDefinition);
        }
        item->images.push_back(static_cast<const ImageDefinition*>(d)->picture);
      }
      // One seen entry unlocks the whole group: with the second of three seen, the item is
      // unlocked and still carries three images.
      item->unlocked = item->unlocked || seen;
    }
    if (item->unlocked) ++unlockedGraphics_;
    graphics_.push_back(std::move(item));
  }
  for (const auto& entry : tables.GalleryMusic()) {
    auto item = std::make_unique<GalleryMusicItem>();
    if (entry->hasCondition) {
      item->unlocked = EvaluateCondition(entry->condition, kLineGalleryMusicCondition);
    } else if (entry->isFile) {
      item->unlocked = share.IsSoundUsed(entry->file);
    } else {
      item->unlocked = share.IsMusicHeard(entry->name);
    }
    item->file = entry->isFile ? entry->file : tables.GetMusic(entry->name).path;
    item->picture = entry->picture;
    if (item->unlocked) ++unlockedMusic_;
    music_.push_back(std::move(item));
  }
  for (const auto& entry : tables.GalleryScenes()) {
    auto item = std::make_unique<GallerySceneItem>();
    item->unlocked = EvaluateCondition(entry->condition, kLineGallerySceneCondition);
    item->kind = static_cast<int32_t>(entry->kind);
    item->thumbnail = entry->thumbnail;
    item->sceneFile = entry->sceneFile;
    if (item->unlocked) ++unlockedScenes_;
    scenes_.push_back(std::move(item));
  }
}

int32_t GalleryScreen::ItemCount(int32_t mode) const {
  switch (mode) {
    case kModeGraphics:
      return static_cast<int32_t>(graphics_.size());
    case kModeMusic:
      return static_cast<int32_t>(music_.size());
    case kModeScene:
      return static_cast<int32_t>(scenes_.size());
    default:
      return 0;
  }
}

bool GalleryScreen::IsUnlocked(int32_t mode, int32_t index) const {
  // ItemCount gives 0 for an unknown mode, so this test turns such modes away too and default
  // below can stand for scenes.
  if (index < 0 || index >= ItemCount(mode)) return false;
  switch (mode) {
    case kModeGraphics:
      return graphics_[static_cast<size_t>(index)]->unlocked;
    case kModeMusic:
      return music_[static_cast<size_t>(index)]->unlocked;
    default:
      return scenes_[static_cast<size_t>(index)]->unlocked;
  }
}

// ---- Modes and pages ----

void GalleryScreen::ShowMode(int32_t mode) {
  if (mode < 0 || mode > 2) ReportInternalError(kSourceGallery, kLineGalleryBadMode);
  GetShareData().GalleryState[0] = mode;
  const int32_t unlocked =
      mode == kModeGraphics ? unlockedGraphics_ : (mode == kModeMusic ? unlockedMusic_ : unlockedScenes_);
  const int32_t count = ItemCount(mode);
  CommandValue rate("SetRate");
  rate.AddInt("percent", GalleryPercent(unlocked, count));
  rate.AddInt("now", unlocked);
  rate.AddInt("total", count);
  Stage().SendToMatching("Rate", rate);
  CommandValue action(kModeActions[mode]);
  action.AddInt("page", PageCount(mode));
  ChangeState(kStateGraphics + mode, action);
  ShowPage(CurrentPage(mode));
}

void GalleryScreen::ShowPage(int32_t page) {
  wheelCount_ = 0;
  // The old panels go before the range check, so a page out of range leaves an empty grid and the
  // stored page unchanged.
  DeleteDecors("List/*");
  const int32_t mode = CurrentMode();
  if (page < 1 || page > PageCount(mode)) return;
  SetCurrentPage(mode, page);
  Stage().SendToMatching("Page/*", CommandValue("ButtonPressRelease"));
  Stage().SendToMatching(Numbered("Page/%d", page), CommandValue("ButtonPressLock"));
  const int32_t perPage = ItemsPerPage(mode);
  // Page 2 of the graphics starts at index 24; its slot k = 7 is column 1, row 1, at x 220, y 262,
  // and shows item 31. In music, slot 7 lies at x 583, y 217.
  const int32_t first = (page - 1) * perPage;
  for (int32_t k = 0; k < perPage; ++k) {
    int32_t x, y;
    if (mode == kModeMusic) {
      // Two columns of six, filled column by column.
      x = 218 + 365 * (k / 6);
      y = 158 + 59 * (k % 6);
    } else {
      // Six columns, four rows, filled row by row.
      x = 100 + 120 * (k % 6);
      y = 174 + 88 * (k / 6);
    }
    CreatePanel(x, y, first + k);
  }
  RunActionByName(kShowPageActions[mode]);
  // The panels have just been created anew, so the mark of the current track has to be set again.
  if (mode == kModeMusic) MarkMusicPanel(currentMusic_);
  RefreshNewMarks();
}

// The panel's name carries the index in the whole list, not the slot on the page; RefreshNewMarks
// uses the same name to reach it. Slots past the end of the list stay empty: with 30 graphics,
// page 2 fills six.
void GalleryScreen::CreatePanel(int32_t x, int32_t y, int32_t index) {
  const int32_t mode = CurrentMode();
  if (index >= ItemCount(mode)) return;
  Decor* panel;
  if (IsUnlocked(mode, index)) {
    const Path& thumb = mode == kModeGraphics ? graphics_[static_cast<size_t>(index)]->thumbnail
                        : mode == kModeMusic  ? music_[static_cast<size_t>(index)]->picture
                                              : scenes_[static_cast<size_t>(index)]->thumbnail;
    CommandValue panelClass(kPanelClasses[mode]);
    panelClass.AddInt("number", index);
    panelClass.AddString("thumb", thumb.String());
    // Held down, a panel presses again every 100 ms after the first 500.
    auto* button = new Button(x, y, 0, ScriptPath(), panelClass, true, 0, 500, 100);
    button->SetGroups(kPanelGroups[mode]);
    panel = button;
  } else {
    // A locked item gets no Button, and its class receives neither number nor thumbnail.
    panel = new ObjectBase(x, y, 0, ScriptPath(), CommandValue(kLockedPanelClasses[mode]));
  }
  // The panels' folder, when the script has not made it.
  if (Stage().FindChild("List") == nullptr) AttachDecor("List", new Node(0, 0, 0));
  AttachDecor(Numbered("List/Panel%d", index), panel);
}

// Has to run after the page's panels exist. Locked items get Hide, so a New mark needs both an
// unlock and an index missing from the viewed set.
void GalleryScreen::RefreshNewMarks() {
  const int32_t mode = CurrentMode();
  const ShareData& share = GetShareData();
  const std::set<int32_t>& viewed =
      mode == kModeGraphics ? share.ViewedGraphics : (mode == kModeMusic ? share.ViewedMusic : share.ViewedScenes);
  const int32_t perPage = ItemsPerPage(mode);
  const int32_t first = (CurrentPage(mode) - 1) * perPage;
  for (int32_t index = first; index < first + perPage && index < ItemCount(mode); ++index) {
    const bool isNew = IsUnlocked(mode, index) && viewed.count(index) == 0;
    Stage().SendToMatching(Numbered("List/Panel%d/New", index), CommandValue(isNew ? "Show" : "Hide"));
  }
}

void GalleryScreen::PressModeButton(int32_t mode) {
  if (mode >= 0 && mode <= 2) PushButton(kModeButtons[mode]);
}

void GalleryScreen::OpenGraphics(int32_t index) {
  if (!IsUnlocked(kModeGraphics, index)) return;
  lastOpened_ = index;
  // Recorded before the refresh, which reads the same set, so the order to hide the New mark goes
  // out before the cover image is captured.
  GetShareData().ViewedGraphics.insert(index);
  RefreshNewMarks();
  RegisterSharedDecor("List", "Front/List", true);
  DetachSharedDecors();
  auto* viewer = new CGViewScreen(false);
  viewer->SetCover(CaptureImage());
  for (const Path& image : graphics_[static_cast<size_t>(index)]->images) viewer->AddImage(image);
  CallSubScreen(viewer);
}

// Presses the script's button instead of changing the state itself, so keys and the right mouse
// button leave by the same path as a click on it.
int32_t GalleryScreen::PushExitButton() {
  const int32_t state = GetState();
  if (IsModeState(state)) {
    PushButton("Exit");
    return 1;
  }
  if (state == kStateCaution) {
    PushButton("Caution/Back/No");
    return 1;
  }
  return 0;
}

// ---- Orders ----

void GalleryScreen::OnEvent(const CommandValue& order) {
  // The state is read once, so an order that changes it in OnModeEvent, such as Exit, still
  // reaches the base class. Orders in the caution state don't go to the base.
  const int32_t state = GetState();
  if (IsModeState(state)) {
    OnModeEvent(order);
    GameScreen::OnEvent(order);
  } else if (state == kStateCaution) {
    OnCautionEvent(order);
  }
}

void GalleryScreen::OnModeEvent(const CommandValue& order) {
  const std::string& name = order.Name();
  if (name == "Exit") {
    StopMusicOnExit();
    ChangeStateByName(kStateLeaving, "Exit");
  } else if (name == "Mode") {
    std::string kind;
    order.BindParams({Bind<kBindString>("kind", kind)});
    ShowMode(kind == "Music" ? kModeMusic : (kind == "Scene" ? kModeScene : kModeGraphics));
  } else if (name == "Page" || name == "Panel") {
    int32_t number = -1;
    order.BindParams({Bind<kBindInt>("number", number)});
    // -1 stands for an order without a number. Other bad numbers are caught by ShowPage and
    // OpenGraphics themselves.
    if (number == -1) return;
    if (name == "Page") {
      ShowPage(number);
      return;
    }
    switch (CurrentMode()) {
      case kModeGraphics:
        OpenGraphics(number);
        break;
      case kModeMusic:
        PlayMusic(number);
        break;
      default:
        SelectScene(number);
        break;
    }
  } else if (name == "MusicRepeat") {
    ToggleMusicAll();
  } else if (name == "MusicPlay") {
    ToggleMusicPlay();
  } else if (name == "MusicBefore") {
    PlayPreviousMusic();
  } else if (name == "MusicNext") {
    PlayNextMusic();
  } else if (name == "MusicUpdate") {
    SeekMusic();
  }
}

void GalleryScreen::OnEnterState(int32_t state) {
  // Replay is a passing state: it starts the selected scene, then pops itself with an action that
  // carries the scene's number.
  if (state == kStateReplay) {
    StartScene(selectedScene_);
    PopState(WithNumber("DialogPlayScene_Return", selectedScene_));
  } else if (state == kStateLeaving) {
    ReturnFromSubScreen("");
  }
}

void GalleryScreen::OnReturnFromSubScreen(Scene* from, const std::string& result) {
  GameScreen::OnReturnFromSubScreen(from, result);
  // The close is posted to the owner, and the return actions below are skipped because the program
  // is about to end.
  if (result == "EndGame") {
    if (Owner() != nullptr) Owner()->PostCloseMainWindow();
    return;
  }
  if (CurrentMode() == kModeGraphics) {
    RunAction(WithNumber("HideCG", lastOpened_));
  } else {
    ReturnFromReplay();
  }
}

// ---- Input ----

int32_t GalleryScreen::PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  namespace msg = platform::msg;
  if (const int32_t answer = GameScreen::PreviewWindowMessage(window, message, wParam, lParam)) return answer;
  const int32_t state = GetState();
  if (state == kStateCaution) return OnCautionMessage(message, wParam);
  if (!IsModeState(state)) return 0;
  if (message == msg::RButtonDown ||
      (message == msg::KeyFirstPress && IsScreenLeaveKey(static_cast<uint32_t>(wParam)))) {
    return PushExitButton();
  }
  if (message == msg::MouseWheel) return OnWheel(wParam);
  return 0;
}

// Turns one page per wheel message, however many notches it carries: on page 3 of 5, -2 notches
// lead to page 4. At the first or last page, or with Shift held, the mode changes instead.
int32_t GalleryScreen::OnWheel(WParam wParam) {
  const int32_t notches = GetWheelNotches(wParam);
  const bool shift = IsVirtualKeyDown(static_cast<int32_t>(platform::vk::Shift));
  const int32_t mode = CurrentMode();
  const int32_t page = CurrentPage(mode);
  const int32_t count = PageCount(mode);
  if (notches >= 1 && (shift || page == 1)) {
    // No mode lies before the first, so turns are counted here and the fourth presses Exit. The
    // test is for equality, so a fifth turn doesn't press again; ShowPage and turns within the
    // pages reset the count.
    if (mode > 0) {
      PressModeButton(mode - 1);
    } else if (++wheelCount_ == kWheelTurnsToLeave) {
      Stage().SendToMatching("Exit", CommandValue("ButtonDown"));
    }
    return 1;
  }
  if (notches < 0 && (shift || page == count)) {
    if (mode < 2) {
      PressModeButton(mode + 1);
    } else if (++wheelCount_ == kWheelTurnsToLeave) {
      Stage().SendToMatching("Exit", CommandValue("ButtonDown"));
    }
    return 1;
  }
  wheelCount_ = 0;
  if (notches == 0) return 1;
  int32_t target = notches >= 1 ? page - 1 : page + 1;
  if (target < 1) {
    target = 1;
  } else if (target > count) {
    target = count;
  }
  if (target != page) Stage().SendToMatching(Numbered("Page/%d", target), CommandValue("ButtonDown"));
  return 1;
}

void GalleryScreen::Update(uint32_t ms) {
  UpdateMusicTime();
  const bool fast = IsVirtualKeyDown(static_cast<int32_t>(platform::vk::Control));
  // With Control held, a 16 ms frame counts as 512 ms for the base screen. UpdateMusicTime takes
  // no time step and is not sped up.
  GameScreen::Update(fast ? ms * 32 : ms);
}

// ---- The two script functions ----

namespace {
// The numbers of the two names (made once; calls compare numbers).
NameId MusicAllId() {
  static const NameId id = InternName("IsMusicAll");
  return id;
}
NameId MusicPlayId() {
  static const NameId id = InternName("IsMusicPlay");
  return id;
}
// Four of the overrides below share this test, but CallFunction compares the ids itself, so a new
// function has to be added in both places.
bool IsGalleryFunction(NameRef name) { return name.Id() == MusicAllId() || name.Id() == MusicPlayId(); }
}  // namespace

bool GalleryScreen::HasFunction(NameRef name) {
  return IsGalleryFunction(name) || GameScreen::HasFunction(name);
}

TypeSpec& GalleryScreen::CheckFunction(TypeSpec& result, const std::string& name,
                                       const std::vector<TypeSpec>& argTypes) {
  if (!IsGalleryFunction(name)) return GameScreen::CheckFunction(result, name, argTypes);
  // Arguments are rejected here, which is why CallFunction doesn't look at them.
  if (!argTypes.empty()) throw CException_Operate();
  result = TypeSpec(TypeKind::Bool);
  return result;
}

bool GalleryScreen::HasSideEffect(const std::string& name, bool& out) {
  if (!IsGalleryFunction(name)) return GameScreen::HasSideEffect(name, out);
  out = false;
  return true;
}

const ScriptFunction* GalleryScreen::FindScriptFunction(NameRef name, ScriptEnvironment*& host) {
  // The two names have no script function behind them, so the lookup gives null for both results;
  // CallFunction computes their values.
  host = nullptr;
  return IsGalleryFunction(name) ? nullptr : GameScreen::FindScriptFunction(name, host);
}

Variant& GalleryScreen::CallFunction(Variant& result, const CallRecord& call) {
  const NameId id = call.Id();
  if (id == MusicAllId()) {
    result = MakeBoolValue(playAll_);
    return result;
  }
  if (id == MusicPlayId()) {
    SoundChannel* channel = MusicChannel();
    result = MakeBoolValue(channel != nullptr && channel->GetHandle().IsPlaying());
    return result;
  }
  return GameScreen::CallFunction(result, call);
}
