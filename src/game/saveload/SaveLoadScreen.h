#pragma once
// SaveLoadScreen: the 144 save slots in 12 pages of 12 panels, pushed over
// the title (load) or the adventure screen (save or load) with a picture
// of it behind. Its UI script "SVGeneral/Script/SaveLoad.txt" draws the
// panels ("CPanel"), pages, buttons and the caution dialog and sends its
// orders; the screen builds the panels of the page shown and fills them
// from the slots' headers, keeps the page (in the share data, so it
// survives a restart), answers the keys and the wheel, and runs the states
// of SaveSlotStates on the orders.

#include <cstdint>
#include <memory>

#include "gamedata/base/GameScreen.h"
#include "game/saveload/SaveLoadInput.h"
#include "game/saveload/SaveSlotStates.h"
#include "game/saveload/SaveSlots.h"
#include "graphics/PixelBuffer.h"

class SaveLoadScreen : public GameScreen {
 public:
  // The screen owns the picture (may be null: opaque white behind).
  SaveLoadScreen(PixelBuffer* background, bool saveMode);
  SaveLoadScreen(const SaveLoadScreen& other);
  ~SaveLoadScreen() override;
  ScriptScreen* Clone() const override { return new SaveLoadScreen(*this); }

  void Activate(SceneManager& manager) override;
  void Update(uint32_t ms) override;
  int32_t PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  void OnEvent(const CommandValue& order) override;
  void OnEnterState(int32_t state) override;

  // The page's 12 panels made anew (a page outside 0 to 11 is an "Internal
  // Error"); the page is remembered in the share data.
  void ShowPage(int32_t page);
  void CreatePanel(int32_t x, int32_t y, int32_t slot);
  // The panel's thumbnail and its "ClearData" or "ResetData" + "Update".
  void RefreshPanel(int32_t slot);
  // The slot's file changed: its header is read again, its panel (when
  // shown) refreshed and the New marks of the page set again.
  void InvalidatePanel(int32_t slot);
  void UpdateNewMarks(int32_t page);
  void SetPanelPolicy(PanelPolicy policy);

  bool SaveMode() const { return saveMode_; }
  int32_t CurrentPage() const;
  const SaveSlotStates& States() const { return states_; }

 private:
  // The states' view of this screen.
  class Ops : public SaveLoadScreenOps {
   public:
    explicit Ops(SaveLoadScreen& s) : s_(s) {}
    void ChangeStateByName(int32_t state, const char* action) override { s_.ChangeStateByName(state, action); }
    void ChangeState(int32_t state, const CommandValue& action) override { s_.ChangeState(state, action); }
    void ForceChangeStateByName(int32_t state, const char* action) override { s_.ForceChangeStateByName(state, action); }
    void ForceChangeState(int32_t state, const CommandValue& action) override { s_.ForceChangeState(state, action); }
    void SetState(int32_t state) override { s_.SetState(state); }
    void RunActionByName(const char* action) override { s_.RunActionByName(action); }
    void RunAction(const CommandValue& action) override { s_.RunAction(action); }
    void SendToDecors(const std::string& path, const CommandValue& event) override;
    void ShowPage(int32_t page) override { s_.ShowPage(page); }
    void SetPanelPolicy(PanelPolicy policy) override { s_.SetPanelPolicy(policy); }
    void InvalidatePanel(int32_t slot) override { s_.InvalidatePanel(slot); }
    void StartGame() override { s_.StartGame(); }
    void ReturnFromSubScreen(const std::string& result) override { s_.ReturnFromSubScreen(result); }

   private:
    SaveLoadScreen& s_;
  };

  void ApplyPanelPolicy();

  std::unique_ptr<PixelBuffer> background_;
  bool saveMode_;
  SlotHeaderCache headers_;
  PanelPolicy policy_ = PanelPolicy::kNone;
  SaveLoadInput input_;
  Ops ops_{*this};
  SaveSlotStates states_;
};
