/*
 * Builds the panels of one page of save slots from the cached slot headers and connects the UI
 * script, the input rules and the slot states. A message goes through SaveLoadInput and becomes a
 * "ButtonDown" for a decor or a page change; the script's orders come back through OnEvent to the
 * states, which act on the screen through Ops. The page lives in the share data, while the header
 * cache and the panel policy belong to the screen. Panels are made anew on each page change, so
 * what they show or accept has to be set again afterwards.
 */
#include "game/saveload/SaveLoadScreen.h"

#include <cstdio>

#include "core/Error.h"
#include "core/File.h"
#include "decor/Button.h"
#include "decor/ImageBase.h"
#include "decor/InputServices.h"
#include "decor/Node.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemTables.h"
#include "game/screens/ScreenScript.h"
#include "gamedata/settings/GameConfig.h"
#include "graphics/kernels/BlitEntry.h"
#include "platform/WindowMessages.h"

namespace {

CommandValue StartBlock(bool saveMode) {
  CommandValue start("Start");
  start.AddBool("IsSave", saveMode);
  return start;
}

std::string PageButton(int32_t page) {
  char name[16];
  std::snprintf(name, sizeof name, "Page/%d", static_cast<int>(page) + 1);
  return name;
}

// The size of a panel's picture in pixels; a stored thumbnail of another size is stretched to it.
constexpr int32_t kThumbWidth = 80;
constexpr int32_t kThumbHeight = 60;

}  // namespace

// The script is named at once (its "Start" block with "IsSave"), so the
// state screen's action blocks find it; it starts with the activation.
SaveLoadScreen::SaveLoadScreen(PixelBuffer* background, bool saveMode)
    : GameScreen(Path("SVGeneral\\Script\\SaveLoad.txt"), StartBlock(saveMode)),
      background_(background),
      saveMode_(saveMode),
      states_(ops_, saveMode, GetPlayData(), GetShareData(), GetGameConfig()) {}

// The states are built anew on this object's own ops_, since an Ops keeps a reference to its
// screen and a copied one would drive the other screen. The background picture, the read headers,
// the panel policy and the wheel count are not carried over.
SaveLoadScreen::SaveLoadScreen(const SaveLoadScreen& other)
    : GameScreen(other),
      saveMode_(other.saveMode_),
      states_(ops_, other.saveMode_, GetPlayData(), GetShareData(), GetGameConfig()) {}

SaveLoadScreen::~SaveLoadScreen() = default;

int32_t SaveLoadScreen::CurrentPage() const { return GetShareData().SaveLoadPage; }

// The order matters: the page is built under the policy kNone, so its panels start disabled, and
// entering kSaveLoadChoose then opens those the mode allows. The headers are dropped first, so
// that each activation reads the slot files afresh.
void SaveLoadScreen::Activate(SceneManager& manager) {
  GameScreen::Activate(manager);
  headers_.Reset();
  // The picture is moved out, so the screen no longer holds it after the first activation.
  AttachOldVision(*this, std::move(background_), 0xFFFFFFFFu);
  // A page from an older share file is not an error: the first page.
  int32_t page = GetShareData().SaveLoadPage;
  if (page < 0 || page >= kSavePageCount) page = 0;
  policy_ = PanelPolicy::kNone;
  ShowPage(page);
  ResetState(kSaveLoadEntered);
  ChangeStateByName(kSaveLoadChoose, "Act_Enter");
}

void SaveLoadScreen::Update(uint32_t ms) {
  // Holding Control runs the whole screen 32 times as fast: 16 ms are passed on as 512 ms.
  GameScreen::Update(IsVirtualKeyDown(static_cast<int32_t>(platform::vk::Control)) ? ms << 5 : ms);
}

// Takes a page counted from 0 and stores it before building anything, because ApplyPanelPolicy
// reads it back through CurrentPage. The old panels are deleted and new ones made, then the
// script's block runs, and last come the pressed source, the policy and the New marks, which all
// need the new panels in place.
void SaveLoadScreen::ShowPage(int32_t page) {
  if (page < 0 || page >= kSavePageCount) ReportInternalError(kSourceSaveLoad, saveload_line::kBadPage);
  GetShareData().SaveLoadPage = page;
  input_.ResetWheel();
  // All page buttons are released first, so that only the shown page's button stays locked down.
  Stage().SendToMatching("Page/*", CommandValue("ButtonPressRelease"));
  Stage().SendToMatching(PageButton(page), CommandValue("ButtonPressLock"));
  DeleteDecors("Data/*");
  // The panels' folder, when the script has not made it.
  if (Stage().FindChild("Data") == nullptr) AttachDecor("Data", new Node(0, 0, 0));
  // Page 2, for example, holds slots 24 to 35.
  const int32_t first = page * kSlotsPerPage;
  for (int32_t slot = first; slot < first + kSlotsPerPage; ++slot) {
    const PanelPlace place = SlotPanelPlace(slot);
    CreatePanel(place.x, place.y, slot);
  }
  RunActionByName("Act_ShowPage");
  // While a target is chosen, the source's panel must look pressed, and a panel made anew has lost
  // that. With the source on another page, no panel here has its name.
  const int32_t state = GetState();
  if (state == kSaveLoadChooseMoveTo || state == kSaveLoadChooseCopyTo) {
    Stage().SendToMatching(SavePanelName(states_.SourceSlot()), CommandValue("ButtonPressLock"));
  }
  ApplyPanelPolicy();
  UpdateNewMarks(page);
}

void SaveLoadScreen::CreatePanel(int32_t x, int32_t y, int32_t slot) {
  CommandValue panelClass("CPanel");
  panelClass.AddInt("number", slot);
  panelClass.AddBool("IsSave", saveMode_);
  // A tab stop of order 0, as the gallery's panels: the keyboard reaches
  // it. Held down, the panel presses again every 100 ms after the first 500.
  // It belongs to the control group "Select": it answers while the UI script
  // has made that group current (and not, say, while a caution's group is).
  auto* button = new Button(x, y, 0, ScriptPath(), panelClass, true, 0, 500, 100);
  button->SetGroups("Select");
  AttachDecor(SavePanelName(slot), button);
  RefreshPanel(slot);
}

// Fills the panel from the header cache, which reads the slot's file only if it has not done so
// yet. After a change to the file, go through InvalidatePanel, or the old header is shown again.
void SaveLoadScreen::RefreshPanel(int32_t slot) {
  const SlotHeaderCache::Record& record = headers_.Get(slot);
  const std::string panel = SavePanelName(slot);
  const PixelBuffer& stored = record.header.Thumbnail;
  const bool hasThumb = record.loaded && stored.IsCreated() && stored.Pixels() != nullptr;

  // The picture is replaced as a whole, so the old one goes first; otherwise a refresh would add a
  // second under the same path.
  const std::string imagePath = panel + "/Thumb/Image";
  DeleteDecors(imagePath);
  // The panel's class makes "Thumb"; without it the panel shows no picture.
  if (Stage().FindChild(panel + "/Thumb") != nullptr) {
    // The blank picture stays when the slot has no thumbnail or the bitmap cannot be created.
    auto* image = new ImageBase(0, 0, 0, Path("SVGeneral\\SaveLoad\\DataBlank.png"), 1, false);
    if (hasThumb) {
      auto* bitmap = new PixelBuffer;
      if (bitmap->Create(kThumbWidth, kThumbHeight) == PixelBuffer::kCreateOk) {
        // The thumbnail belongs to the cached header, so the image gets its pixels in a bitmap of
        // its own.
        if (stored.Width() == kThumbWidth && stored.Height() == kThumbHeight) {
          BlitNormalOpaque(*bitmap, 0, 0, stored, nullptr, nullptr);
        } else {
          StretchBlitBilinear(*bitmap, nullptr, stored, nullptr, nullptr);
        }
        image->SetBitmap(bitmap);
      } else {
        delete bitmap;
      }
    }
    AttachDecor(imagePath, image);
  }

  // The header of a record that is not loaded may still hold a former file's data, so nothing of
  // it is sent.
  if (!record.loaded) {
    Stage().SendToMatching(panel + "/Data", CommandValue("ClearData"));
    return;
  }
  Stage().SendToMatching(panel + "/Data", SlotResetData(record, SystemTables::Instance()));
  Stage().SendToMatching(panel + "/Data", CommandValue("Update"));
}

// The cache entry is dropped even when the slot is on another page, so that its panel reads the
// new file once that page is shown. The whole page's marks are set again because a new save also
// takes the mark from the slot that had it.
void SaveLoadScreen::InvalidatePanel(int32_t slot) {
  headers_.Invalidate(slot);
  if (!Stage().ExistsMatching(SavePanelName(slot))) return;
  RefreshPanel(slot);
  UpdateNewMarks(CurrentPage());
}

void SaveLoadScreen::UpdateNewMarks(int32_t page) {
  const ShareData& share = GetShareData();
  const int32_t first = page * kSlotsPerPage;
  for (int32_t slot = first; slot < first + kSlotsPerPage; ++slot) {
    const bool isNew = ShowsNewMark(headers_.Get(slot), share);
    Stage().SendToMatching(SavePanelName(slot) + "/New", CommandValue(isNew ? "Show" : "Hide"));
  }
}

// The policy is kept as well as applied, because ShowPage needs it again for the panels of the
// next page.
void SaveLoadScreen::SetPanelPolicy(PanelPolicy policy) {
  policy_ = policy;
  ApplyPanelPolicy();
}

// kNone and kAll treat the panels alike, so one message to the folder will do. The other policies
// look for each slot's file: under kEmptyOnly, a slot with a file gets "Disable" and one without
// gets "Enable".
void SaveLoadScreen::ApplyPanelPolicy() {
  if (policy_ == PanelPolicy::kNone || policy_ == PanelPolicy::kAll) {
    Stage().SendToMatching("Data/*", CommandValue(policy_ == PanelPolicy::kAll ? "Enable" : "Disable"));
    return;
  }
  const int32_t first = CurrentPage() * kSlotsPerPage;
  for (int32_t slot = first; slot < first + kSlotsPerPage; ++slot) {
    const bool accepts = PanelAccepts(policy_, SaveSlotExists(slot));
    Stage().SendToMatching(SavePanelName(slot), CommandValue(accepts ? "Enable" : "Disable"));
  }
}

int32_t SaveLoadScreen::PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // The base screen comes first; a message it answers with a nonzero value never reaches the save
  // screen's input.
  if (const int32_t r = GameScreen::PreviewWindowMessage(window, message, wParam, lParam)) return r;
  bool outsideCaution = false;
  const int32_t state = GetState();
  if (message == platform::msg::LButtonDown && state >= kSaveLoadDeleteCaution && state <= kSaveLoadSaveCaution) {
    const std::string path = GetDecorPathAtCursor();
    // The rfind with position 0 is a prefix test: "Caution/Back/No" lies inside the dialog, while
    // a decor whose name merely begins with "Caution" does not.
    outsideCaution = !(path == "Caution" || path.rfind("Caution/", 0) == 0);
  }
  const SaveLoadInputAction action = input_.OnMessage(state, message, wParam, CurrentPage(), outsideCaution);
  if (action.kind == SaveLoadInputAction::kPressButton) {
    // Only the button is pressed here; the page turn or the leaving follows when the script sends
    // the button's order to OnEvent.
    Stage().SendToMatching(action.button, CommandValue("ButtonDown"));
  } else if (action.kind == SaveLoadInputAction::kShowPage) {
    ShowPage(action.page);
  }
  return action.taken ? 1 : 0;
}

void SaveLoadScreen::OnEvent(const CommandValue& order) {
  // The states see the order before the base screen does, with the state as it was when the order
  // came in.
  states_.OnEvent(GetState(), order);
  GameScreen::OnEvent(order);
}

void SaveLoadScreen::OnEnterState(int32_t state) { states_.OnEnterState(state); }

void SaveLoadScreen::Ops::SendToDecors(const std::string& path, const CommandValue& event) {
  s_.Stage().SendToMatching(path, event);
}
