#include "gamedata/base/GameData.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemFunctions.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"
#include "platform/MessageBox.h"

namespace {
constexpr int kSourceId = 80112;
// Report lines of the game data's own files: the reads' "Data Error" boxes
// and the writes' "Save Error" boxes (the settings file's writer shows its
// own box, 80011-601; the settings sheet's key map is written after OK).
enum : int {
  kLineReadKeyMap = 405,
  kLineReadPass = 406,
  kLineReadShare = 407,
  kLineWriteShare = 410,
  kLineWritePass = 411,
  kLineWriteKeyMap = 413,
  kLineWriteSheetKeyMap = 414,
};
const char kConfigPath[] = "UserData\\SVConfig.ini";
const char kKeyMapPath[] = "UserData\\SVKeyMap.dat";
const char kPassPath[] = "UserData\\SVPass.dat";
const char kSharePath[] = "UserData\\SVShare.dat";

// The damaged file goes aside in one replacing rename before the game goes
// on, so the files written at exit never overwrite it.
void ReportDamaged(int line, uint32_t code, const Path& path) {
  ShowDataError(kSourceId, line, code, path);
  MoveLooseFile(path, Path(path.Text() + ".bad"));
}
}  // namespace

void LoadUserGameData(const SystemTables& tables) {
  VoiceNames voices = VoiceNamesOf(tables);
  GetGameConfig().Read(Path(kConfigPath), &voices);

  const Path keyMap(kKeyMapPath);
  if (LooseFileExists(keyMap))
    if (uint32_t r = GetKeyMap().Read(keyMap)) ReportDamaged(kLineReadKeyMap, r, keyMap);

  const Path pass(kPassPath);
  if (LooseFileExists(pass))
    if (uint32_t r = GetReadMarks().Load(pass)) ReportDamaged(kLineReadPass, r, pass);

  const Path share(kSharePath);
  if (LooseFileExists(share)) {
    const uint32_t r = GetShareData().Read(share);
    if (r == 5) {
      const platform::BoxAnswer a = platform::ShowBox(
          "Sorvane",
          "シェアデータファイルを開けません\nファイルが壊れているか、バージョンが異なります\n"
          "シェアデータを初期化して処理を続行しますか？\n処理を続けた場合、シェア情報が失われます",
          platform::BoxButtons::YesNo, platform::BoxIcon::Error);
      if (a != platform::BoxAnswer::Yes) throw CException_Internal();
      GetShareData().InitFromTables(&tables);
    } else if (r != 0) {
      ReportDamaged(kLineReadShare, r, share);
      // What a damaged file left half read (share variables cut short, say)
      // is no state to play on: the game goes on as after a first start.
      GetShareData().InitFromTables(&tables);
    }
  }
  GetShareData().IncrementBootCount();
}

void SaveAllGameData() {
  const Path share(kSharePath), pass(kPassPath), config(kConfigPath), keyMap(kKeyMapPath);
  // Each failed file gets one "Save Error" box, and the next file is
  // written all the same; the settings writer shows its own box.
  if (const int32_t r = GetShareData().Write(share)) ShowSaveError(kSourceId, kLineWriteShare, static_cast<uint32_t>(r), share);
  if (const uint32_t r = GetReadMarks().Save(pass)) ShowSaveError(kSourceId, kLineWritePass, r, pass);
  GetGameConfig().Write(config);
  if (const uint32_t r = GetKeyMap().Write(keyMap)) ShowSaveError(kSourceId, kLineWriteKeyMap, r, keyMap);
}

void WriteSheetKeyMap() {
  const Path keyMap(kKeyMapPath);
  if (const uint32_t r = GetKeyMap().Write(keyMap)) ShowSaveError(kSourceId, kLineWriteSheetKeyMap, r, keyMap);
}
