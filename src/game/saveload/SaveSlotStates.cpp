/*
 * Runs the save and load screen as a state machine: OnEvent turns the script's orders into state
 * changes, and OnEnterState does the work of the state entered. File work started by a state
 * change happens on entering, after which the machine forces itself on to a choosing state; a save
 * without a caution is done at once, with no state change. The chosen slots are kept in selected_,
 * source_ and target_, which must be set before the change, because the entered state and the
 * action blocks read them.
 */
#include "game/saveload/SaveSlotStates.h"

#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/settings/GameConfig.h"

SaveSlotStates::SaveSlotStates(SaveLoadScreenOps& screen, bool saveMode, PlayData& live, ShareData& share,
                               const GameConfig& config)
    : screen_(screen), saveMode_(saveMode), live_(live), share_(share), config_(config) {}

// With slot 7 selected, "target" is "Data/Panel007", so the block can address that very panel.
CommandValue SaveSlotStates::WithTarget(const char* action) const {
  CommandValue c(action);
  c.AddString("target", SavePanelName(selected_));
  return c;
}

CommandValue SaveSlotStates::WithSource(const char* action) const {
  CommandValue c(action);
  c.AddString("from", SavePanelName(source_));
  return c;
}

void SaveSlotStates::Lock(int32_t slot) { screen_.SendToDecors(SavePanelName(slot), CommandValue("ButtonPressLock")); }

// The policy has to come last: the "Enable" to all panels would undo what it disables.
void SaveSlotStates::OpenPanels(PanelPolicy policy) {
  screen_.SendToDecors("Data/*", CommandValue("Enable"));
  screen_.SendToDecors("Data/*", CommandValue("ButtonPressRelease"));
  screen_.SetPanelPolicy(policy);
}

// The panel is refreshed after a failed save too, so it shows what the file holds now.
bool SaveSlotStates::Save() {
  const bool saved = SaveGameToSlot(selected_, live_, share_);
  screen_.InvalidatePanel(selected_);
  return saved;
}

// The state stays kSaveLoadChoose throughout, so OnEnterState does not open the panels again, and
// letting the panel go is left to the end block. The save is finished before that block is chosen.
void SaveSlotStates::DirectSave() {
  screen_.RunActionByName("SelectPanel");
  // A failed save runs the cancel block, so the panel is let go and the
  // player sees nothing was saved.
  screen_.RunAction(WithTarget(Save() ? "Act_SaveEnd" : "Act_SaveCancel"));
}

// Takes the orders that the choosing states share and returns whether the name was one of them.
// Page numbers count from 1 here, so number 3 shows page 2; the screen's ShowPage accepts only 0
// to 11.
bool SaveSlotStates::TakePageOrExit(const std::string& name, int32_t number) {
  if (name == "Page") {
    if (number != -1) screen_.ShowPage(number - 1);
    return true;
  }
  if (name == "Exit") {
    screen_.ChangeStateByName(kSaveLoadLeave, "Act_Exit");
    return true;
  }
  return false;
}

void SaveSlotStates::OnEvent(int32_t state, const CommandValue& order) {
  const std::string& name = order.Name();
  // -1 stands for a missing number and drops the order. A panel's number is its slot, counted from
  // 0, unlike a page's.
  int32_t number = -1;
  if (name == "Panel" || name == "Page") {
    order.BindParams({Bind<kBindInt>("number", number)});
    if (number == -1) return;
    if (name == "Panel" && !IsSaveSlot(number)) return;  // no such slot: no file to touch
  }
  switch (state) {
    case kSaveLoadChoose:
      if (name == "Panel") {
        selected_ = number;
        Lock(number);
        if (saveMode_) {
          // A filled and an empty slot have separate caution settings and blocks, but both
          // cautions lead to the same state.
          if (SaveSlotExists(number)) {
            if (config_.IsCautionOverwrite()) {
              screen_.ChangeStateByName(kSaveLoadSaveCaution, "Act_OverwriteCaution");
            } else {
              DirectSave();
            }
          } else if (config_.IsCautionSave()) {
            screen_.ChangeStateByName(kSaveLoadSaveCaution, "Act_SaveCaution");
          } else {
            DirectSave();
          }
        } else if (config_.IsCautionLoad()) {
          screen_.ChangeStateByName(kSaveLoadLoadCaution, "Act_LoadCaution");
        } else {
          screen_.RunActionByName("SelectPanel");
          screen_.ChangeStateByName(kSaveLoadLoad, "Act_Load");
        }
      } else if (name == "FileMove") {
        screen_.ChangeStateByName(kSaveLoadChooseMoveFrom, "Act_MoveFrom");
      } else if (name == "FileCopy") {
        screen_.ChangeStateByName(kSaveLoadChooseCopyFrom, "Act_CopyFrom");
      } else if (name == "FileDelete") {
        screen_.ChangeStateByName(kSaveLoadChooseDelete, "Act_DeleteFrom");
      } else {
        TakePageOrExit(name, number);
      }
      break;
    case kSaveLoadChooseDelete:
      if (name == "Panel") {
        selected_ = number;
        Lock(number);
        if (config_.IsCautionDelete()) {
          screen_.RunActionByName("SelectPanel");
          screen_.ChangeStateByName(kSaveLoadDeleteCaution, "Act_DeleteCaution");
        } else {
          // With the caution off, the change goes straight to the working state, where
          // OnEnterState deletes the file.
          screen_.ChangeStateByName(kSaveLoadDelete, "Act_DeleteEnd");
        }
      } else if (name == "Cancel") {
        screen_.ChangeStateByName(kSaveLoadChoose, "Act_DeleteStop");
      } else {
        TakePageOrExit(name, number);
      }
      break;
    case kSaveLoadChooseMoveFrom:
    case kSaveLoadChooseCopyFrom: {
      // Move and copy differ only in the state and the block they go to, so they share the code.
      const bool move = state == kSaveLoadChooseMoveFrom;
      if (name == "Panel") {
        source_ = number;
        Lock(number);
        screen_.RunActionByName("SelectPanel");
        if (move) {
          screen_.ChangeStateByName(kSaveLoadChooseMoveTo, "Act_MoveTo");
        } else {
          screen_.ChangeStateByName(kSaveLoadChooseCopyTo, "Act_CopyTo");
        }
      } else if (name == "Cancel") {
        screen_.ChangeStateByName(kSaveLoadChoose, move ? "Act_MoveStop" : "Act_CopyStop");
      } else {
        TakePageOrExit(name, number);
      }
      break;
    }
    case kSaveLoadChooseMoveTo:
    case kSaveLoadChooseCopyTo: {
      const bool move = state == kSaveLoadChooseMoveTo;
      if (name == "Panel") {
        // Filled slots are kept out by the kEmptyOnly policy set on entering these states, which
        // leaves only the panels of empty slots enabled.
        target_ = number;
        if (move) {
          screen_.ChangeStateByName(kSaveLoadMove, "Act_MoveEnd");
        } else {
          screen_.ChangeStateByName(kSaveLoadCopy, "Act_CopyEnd");
        }
      } else if (name == "Cancel") {
        // A source has been chosen by now, so the stop block is told its panel in "from"; when
        // stopping in the step before there is none to name.
        screen_.ChangeState(kSaveLoadChoose, WithSource(move ? "Act_MoveStop" : "Act_CopyStop"));
      } else {
        TakePageOrExit(name, number);
      }
      break;
    }
    case kSaveLoadDeleteCaution:
      if (name == "Yes") screen_.ChangeState(kSaveLoadDelete, WithTarget("Act_DeleteOK"));
      // "No" leads back to choosing a slot to delete, not to the save or load choice.
      if (name == "No") screen_.ChangeState(kSaveLoadChooseDelete, WithTarget("Act_DeleteCancel"));
      break;
    case kSaveLoadLoadCaution:
      if (name == "Yes") screen_.ChangeStateByName(kSaveLoadLoad, "Act_Load");
      if (name == "No") screen_.ChangeState(kSaveLoadChoose, WithTarget("Act_LoadCancel"));
      break;
    case kSaveLoadSaveCaution:
      // No block runs with this change, because the result is not known yet; OnEnterState saves
      // and then picks "Act_SaveOK" or "Act_SaveCancel".
      if (name == "Yes") screen_.SetState(kSaveLoadSaveAfterCaution);
      if (name == "No") screen_.ChangeState(kSaveLoadChoose, WithTarget("Act_SaveCancel"));
      break;
    default:
      break;
  }
}

void SaveSlotStates::OnEnterState(int32_t state) {
  switch (state) {
    case kSaveLoadChoose:
      // Saving may go to an empty or a filled slot, loading needs a file.
      OpenPanels(saveMode_ ? PanelPolicy::kAll : PanelPolicy::kFilledOnly);
      break;
    case kSaveLoadChooseDelete:
    case kSaveLoadChooseMoveFrom:
    case kSaveLoadChooseCopyFrom:
      OpenPanels(PanelPolicy::kFilledOnly);
      break;
    case kSaveLoadChooseMoveTo:
    case kSaveLoadChooseCopyTo:
      // OpenPanels would release all panels here, and the source's must stay pressed, so only the
      // policy changes.
      screen_.SetPanelPolicy(PanelPolicy::kEmptyOnly);
      break;
    case kSaveLoadDelete:
      // The result is not looked at: a failure has already been reported by the file function, and
      // the panel is filled again from what is on disk. The screen then waits for another slot to
      // delete.
      DeleteSlotFile(selected_);
      screen_.InvalidatePanel(selected_);
      screen_.ForceChangeStateByName(kSaveLoadChooseDelete, "Act_DeleteFrom");
      break;
    case kSaveLoadMove:
      MoveSlotFile(source_, target_);
      // A move changes both slots' files, so both headers are read again; a copy leaves the source
      // as it was.
      screen_.InvalidatePanel(source_);
      screen_.InvalidatePanel(target_);
      screen_.ForceChangeStateByName(kSaveLoadChooseMoveFrom, "Act_MoveFrom");
      break;
    case kSaveLoadCopy:
      CopySlotFile(source_, target_);
      screen_.InvalidatePanel(target_);
      screen_.ForceChangeStateByName(kSaveLoadChooseCopyFrom, "Act_CopyFrom");
      break;
    case kSaveLoadSaveAfterCaution:
      screen_.ForceChangeState(kSaveLoadChoose, WithTarget(Save() ? "Act_SaveOK" : "Act_SaveCancel"));
      break;
    case kSaveLoadLoad:
      if (LoadGameFromSlot(selected_, live_, share_)) {
        screen_.StartGame();
      } else {
        // The live play is untouched: the screen comes back as it came in,
        // for another choice.
        screen_.ForceChangeStateByName(kSaveLoadChoose, "Act_Enter");
      }
      break;
    case kSaveLoadLeave:
      screen_.ReturnFromSubScreen(std::string());
      break;
    default:
      break;
  }
}
