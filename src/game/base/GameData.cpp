#include "game/base/GameData.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "game/base/ReadMarks.h"
#include "game/base/ShareData.h"
#include "game/base/SystemFunctions.h"
#include "game/base/SystemTables.h"
#include "game/settings/GameConfig.h"
#include "game/settings/KeyMap.h"
#include "platform/MessageBox.h"

namespace {
constexpr int kSourceId = 80112;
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
    if (uint32_t r = GetKeyMap().Read(keyMap)) ReportDamaged(405, r, keyMap);

  const Path pass(kPassPath);
  if (LooseFileExists(pass))
    if (uint32_t r = GetReadMarks().Load(pass)) ReportDamaged(406, r, pass);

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
      ReportDamaged(407, r, share);
      // What a damaged file left half read (share variables cut short, say)
      // is no state to play on: the game goes on as after a first start.
      GetShareData().InitFromTables(&tables);
    }
  }
  GetShareData().IncrementBootCount();
}

void SaveAllGameData() {
  const Path share(kSharePath), pass(kPassPath), config(kConfigPath), keyMap(kKeyMapPath);
  // The binary writers offer the "Save Error" box themselves (the file
  // layer's atomic write); the settings writer shows its own.
  GetShareData().Write(share);
  GetReadMarks().Save(pass);
  GetGameConfig().Write(config);
  GetKeyMap().Write(keyMap);
}
