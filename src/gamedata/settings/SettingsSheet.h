#pragma once
// The game's settings sheet (dialog 245, "詳細設定"): the basic, voice
// detail, extended and controls pages over copies of the game settings and
// the key map, plus the engine's system page. Nothing reaches the live
// objects: after the button of id 1 the caller takes the copies.
// Shared by the game and the settings tool; widget-free (the pages are
// control models that the dialog back-end shows).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/settings/SettingsDialog.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"

class SettingsSheet : public SettingsDialog {
 public:
  // Which full-screen depths the display offers (16, 24, 32 bits).
  struct FullScreenDepths {
    bool depth16 = true, depth24 = true, depth32 = true;
  };
  // The depths at which the display offers the 800 x 600 picture full screen.
  static FullScreenDepths DisplayDepths();
  // The rows of the voice detail page: at most eight female and six male
  // character names (rows without a name are hidden), and the caption of
  // each group's last row, the one that holds the volume of the voice "女"
  // or "男": that voice's own name when the voice table has it, so that the
  // sheet lists every voice under the name the game's own config screen
  // shows, else "その他".
  struct VoiceRows {
    std::vector<std::string> female, male;
    std::string femaleOther = "その他", maleOther = "その他";
  };

  SettingsSheet();
  ~SettingsSheet() override;

  // 1 after the button of id 1, 2 Cancel or closing, -1 when the dialog
  // cannot be made.
  int32_t Run(SystemConfig& system, const GameConfig& game, const KeyMap& keys, const VoiceNames* voices,
              const VoiceRows& rows, FullScreenDepths depths);

  // The same over an engine-settings block that the caller holds (the game
  // manager's settings menu): after 1 the block holds the sheet's copy.
  int32_t RunOnBlock(SystemConfigBlock& block, const GameConfig& game, const KeyMap& keys, const VoiceNames* voices,
                     const VoiceRows& rows, FullScreenDepths depths);

  GameSettings Settings;
  const VoiceNames* VoiceTable = nullptr;
  std::array<uint32_t, KeyMap::kSlots> KeyCodes{};
  VoiceRows Rows;
  FullScreenDepths Depths;

  int32_t* CurrentPageSlot() override;

  // Takes the voice rows of a voice table: the first eight "Female" and
  // six "Male" names other than "女" and "男", and those two as the captions
  // of the last rows when the table has them. names and groups pair up.
  static VoiceRows RowsFromTable(const std::vector<std::string>& names, const std::vector<std::string>& groups);

 protected:
  void AddPages() override;
 private:
  const SystemConfigBlock* pendingBlock_ = nullptr;

 protected:
  void ResetToDefaults() override;
};
