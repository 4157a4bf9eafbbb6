/*
 * Holds the game settings in one GameSettings value, s_, and moves them between memory and a text
 * file of "key = value" lines. Four key tables pair a name in the file with a member of the
 * struct, and both Read and Serialize go through them. Setters store first and then call Announce,
 * while SetDefaults and Clamp change s_ without a notice. Volumes of single voices sit in a map
 * keyed by name, and Read fills in only names given to it beforehand.
 */
#include "gamedata/settings/GameConfig.h"

#include <algorithm>
#include <vector>

#include "app/settings/ConfigFile.h"
#include "app/settings/SystemConfig.h"
#include "core/File.h"
#include "core/Path.h"
#include "platform/FileSystem.h"

namespace {
enum class KeyType { Float, Bool, Int };
// type tells which of the three member pointers is set; the other two are null, so type has to be
// tested before one is used.
struct KeyDef {
  const char* name;
  KeyType type;
  float GameSettings::*f;
  bool GameSettings::*b;
  int32_t GameSettings::*i;
};
// #n turns the member name itself into the key, so renaming a GameSettings member also renames its
// key, and a value saved under the old name is no longer picked up.
#define F_KEY(n) KeyDef{#n, KeyType::Float, &GameSettings::n, nullptr, nullptr}
#define B_KEY(n) KeyDef{#n, KeyType::Bool, nullptr, &GameSettings::n, nullptr}
#define I_KEY(n) KeyDef{#n, KeyType::Int, nullptr, nullptr, &GameSettings::n}
const std::vector<KeyDef> kGameKeys = {
    F_KEY(MessageSpeed), F_KEY(ActionSpeed), F_KEY(AutoWait), B_KEY(IsSystemEffect), B_KEY(IsADVEffect),
    B_KEY(IsFullSkip), B_KEY(IsAutoSkip), B_KEY(IsShortSkipAll), B_KEY(IsVoiceContinue), I_KEY(VoicePlay),
    I_KEY(VoiceWait)};
const std::vector<KeyDef> kExtraKeys = {B_KEY(IsHideControl), B_KEY(IsSaveAuto), B_KEY(IsReflectLogVolume),
                                        B_KEY(IsMessageShadowBlack), B_KEY(IsLoadHead), B_KEY(IsPageWait)};
const std::vector<KeyDef> kCautionKeys = {
    B_KEY(IsCautionSave),      B_KEY(IsCautionLoad),    B_KEY(IsCautionOverwrite), B_KEY(IsCautionDelete),
    B_KEY(IsCautionEndGame),   B_KEY(IsCautionGoTitle), B_KEY(IsCautionGoGallery), B_KEY(IsCautionRestart),
    B_KEY(IsCautionBefore),    B_KEY(IsCautionReturn),  B_KEY(IsCautionPlayScene)};
const std::vector<KeyDef> kVoiceKeys = {F_KEY(VoiceMale), F_KEY(VoiceFemale), F_KEY(VoiceOther)};
#undef F_KEY
#undef B_KEY
#undef I_KEY

// Names must match exactly, case included. A null answer is normal: Read then tries the key as the
// volume of a single voice.
const KeyDef* FindKey(const std::string& name) {
  for (const auto* section : {&kGameKeys, &kExtraKeys, &kCautionKeys, &kVoiceKeys})
    for (const KeyDef& k : *section)
      if (name == k.name) return &k;
  return nullptr;
}

void WriteKeys(std::string& out, const GameSettings& s, const std::vector<KeyDef>& keys) {
  for (const KeyDef& k : keys) {
    switch (k.type) {
      case KeyType::Float: WriteConfigFloat(out, k.name, s.*k.f); break;
      case KeyType::Bool: WriteConfigBool(out, k.name, s.*k.b); break;
      case KeyType::Int: WriteConfigInt(out, k.name, s.*k.i); break;
    }
  }
}

float ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// An out-of-range mode falls back to 2, not to the nearer limit: 0 and 4 both become 2, while 1
// and 3 stay.
int32_t ClampMode(int32_t v) { return v < 1 || v > 3 ? 2 : v; }

constexpr int kSourceId = 80011;
}  // namespace

GameConfig::GameConfig() {
  SetDefaults(nullptr);
  Announce();
}
GameConfig::~GameConfig() { s_.VoiceDetail.clear(); }

GameConfig& GetGameConfig() {
  static GameConfig config;
  return config;
}

void GameConfig::Announce() { NotifyConfigChanged(0, 0); }

float GameConfig::GetVoiceDetail(const std::string& name) const {
  auto it = s_.VoiceDetail.find(name);
  return it == s_.VoiceDetail.end() ? 1.0f : it->second;
}

// These setters store the value as given: SetVoiceMale(1.5f) leaves 1.5 in s_ until Serialize runs
// Clamp, which lowers it to 1.0.
#define SV_SET(type, name)                  \
  void GameConfig::Set##name(type v) {      \
    s_.name = v;                            \
    Announce();                             \
  }
SV_SET(bool, IsSystemEffect)
SV_SET(bool, IsADVEffect)
SV_SET(bool, IsPageWait)
SV_SET(bool, IsAutoSkip)
SV_SET(bool, IsFullSkip)
SV_SET(bool, IsShortSkipAll)
SV_SET(bool, IsVoiceContinue)
SV_SET(bool, IsHideControl)
SV_SET(int32_t, VoicePlay)
SV_SET(int32_t, VoiceWait)
SV_SET(float, VoiceMale)
SV_SET(float, VoiceFemale)
SV_SET(float, VoiceOther)
#undef SV_SET

const VoiceGroupVolume kVoiceGroupVolumes[3] = {
    {"Female", "女性", &GameSettings::VoiceFemale},
    {"Male", "男性", &GameSettings::VoiceMale},
    {"Other", "その他", &GameSettings::VoiceOther},
};

const VoiceGroupVolume* FindVoiceGroupVolume(const std::string& word) {
  for (const VoiceGroupVolume& group : kVoiceGroupVolumes)
    if (word == group.word) return &group;
  return nullptr;
}

void GameConfig::SetVoiceGroup(const VoiceGroupVolume& group, float v) {
  s_.*group.volume = v;
  Announce();
}

void GameConfig::SetMessageSpeed(float v) {
  // Limited before it is stored, so the notice finds the final value in place: 0 becomes 0.1 and
  // 25 becomes 10.
  s_.MessageSpeed = ClampF(v, 0.1f, 10.0f);
  Announce();
}
void GameConfig::SetActionSpeed(float v) {
  s_.ActionSpeed = ClampF(v, 0.1f, 10.0f);
  Announce();
}
void GameConfig::SetAutoWait(float v) {
  s_.AutoWait = ClampF(v, 0.0f, 10.0f);
  Announce();
}

void GameConfig::SetVoiceDetail(const std::string& name, float volume) {
  s_.VoiceDetail[name] = volume;
  Announce();
}

void GameConfig::SetSettings(const GameSettings& in) {
  s_ = in;
  Announce();
}

void GameConfig::SetDefaults(const VoiceNames* voices) {
  s_ = GameSettings{};
  // emplace leaves a name that is already present alone, so a duplicate in the list changes
  // nothing; with a null list no names are added.
  if (voices)
    for (const std::string& name : *voices) s_.VoiceDetail.emplace(name, 1.0f);
}

void GameConfig::ResetGameSettings(const VoiceNames* voices) {
  // The copy has to be taken before SetDefaults overwrites s_. The fields put back are those of
  // kExtraKeys and kCautionKeys; a setting added to either table needs its own line here to
  // survive a reset.
  GameSettings kept = s_;
  SetDefaults(voices);
  GameSettings& d = s_;
  // Fields from IsHideControl to IsCautionBefore keep their values.
  d.IsHideControl = kept.IsHideControl;
  d.IsSaveAuto = kept.IsSaveAuto;
  d.IsReflectLogVolume = kept.IsReflectLogVolume;
  d.IsMessageShadowBlack = kept.IsMessageShadowBlack;
  d.IsPageWait = kept.IsPageWait;
  d.IsLoadHead = kept.IsLoadHead;
  d.IsCautionSave = kept.IsCautionSave;
  d.IsCautionLoad = kept.IsCautionLoad;
  d.IsCautionOverwrite = kept.IsCautionOverwrite;
  d.IsCautionDelete = kept.IsCautionDelete;
  d.IsCautionEndGame = kept.IsCautionEndGame;
  d.IsCautionGoTitle = kept.IsCautionGoTitle;
  d.IsCautionGoGallery = kept.IsCautionGoGallery;
  d.IsCautionPlayScene = kept.IsCautionPlayScene;
  d.IsCautionReturn = kept.IsCautionReturn;
  d.IsCautionRestart = kept.IsCautionRestart;
  d.IsCautionBefore = kept.IsCautionBefore;
  Announce();
}

void GameConfig::Clamp() {
  s_.MessageSpeed = ClampF(s_.MessageSpeed, 0.1f, 10.0f);
  s_.ActionSpeed = ClampF(s_.ActionSpeed, 0.1f, 10.0f);
  s_.AutoWait = ClampF(s_.AutoWait, 0.0f, 10.0f);
  s_.VoiceMale = ClampF(s_.VoiceMale, 0.0f, 1.0f);
  s_.VoiceFemale = ClampF(s_.VoiceFemale, 0.0f, 1.0f);
  s_.VoiceOther = ClampF(s_.VoiceOther, 0.0f, 1.0f);
  s_.VoicePlay = ClampMode(s_.VoicePlay);
  s_.VoiceWait = ClampMode(s_.VoiceWait);
}

uint32_t GameConfig::Read(const Path& path, const VoiceNames* voices) {
  // Defaults come first so that a key missing from the file keeps its default and the map holds
  // the names the loop below can match. The notice goes out before the file is opened.
  SetDefaults(voices);
  Announce();
  std::vector<uint8_t> bytes;
  if (ReadFileBytes(path, bytes, true) != 0) return 1;
  std::string text(bytes.begin(), bytes.end());
  ConfigScanner scanner(text);
  while (scanner.NextLine()) {
    ConfigScanner::Token key = scanner.Next();
    ConfigScanner::Token eq = scanner.Next();
    // A line that is not "key = value" ends the reading; what was read
    // before it stays.
    if (eq.kind != ConfigScanner::kSymbol || eq.text != "=") break;
    // The fixed keys are tried first. A repeated key simply overwrites, so its last line wins.
    if (const KeyDef* k = FindKey(key.text)) {
      switch (k->type) {
        case KeyType::Float: s_.*k->f = ReadConfigFloat(scanner); break;
        case KeyType::Bool: s_.*k->b = ReadConfigBool(scanner); break;
        case KeyType::Int: s_.*k->i = ReadConfigInt(scanner); break;
      }
      continue;
    }
    // Only characters the map already holds are read: a new name never
    // enters the map from the file.
    for (auto& [name, volume] : s_.VoiceDetail) {
      // For a voice named Anna the key is Voice_Anna. A key that matches nothing is ignored and
      // the reading goes on.
      if (key.text == "Voice_" + name) {
        volume = ReadConfigFloat(scanner);
        break;
      }
    }
  }
  // Values from the file are brought into range here: MessageSpeed = 20 ends as 10, VoicePlay = 7
  // as 2.
  Clamp();
  return 0;
}

std::string GameConfig::Serialize() {
  // Works on s_ itself, so the settings in memory agree with the text, and the method cannot be
  // const.
  Clamp();
  std::string out;
  WriteConfigLine(out, "// Game Config");
  WriteKeys(out, s_, kGameKeys);
  WriteConfigLine(out, "// Extra Config");
  WriteKeys(out, s_, kExtraKeys);
  WriteConfigLine(out, "");
  WriteConfigLine(out, "// Caution");
  WriteKeys(out, s_, kCautionKeys);
  WriteConfigLine(out, "");
  WriteConfigLine(out, "// Voice Group");
  WriteKeys(out, s_, kVoiceKeys);
  WriteConfigLine(out, "");
  WriteConfigLine(out, "// Voice Details");
  for (const auto& [name, volume] : s_.VoiceDetail) {
    // The prefix has to stay the same as in Read, or saved volumes are not found again.
    std::string key = "Voice_" + name;
    WriteConfigFloat(out, key.c_str(), volume);
  }
  WriteConfigLine(out, "");
  return out;
}

uint32_t GameConfig::Write(const Path& path) {
  std::string text = Serialize();
  int error = 0;
  // Written whole beside the old file and renamed over it: a failing disk
  // or a kill mid-write leaves the old file or the new one, and a write or
  // close error is reported, not passed over.
  if (platform::WriteFileAtomically(path.String(), text.data(), text.size(), &error) != 0) {
    // The code set by the failed write goes into the message; the caller just gets 1.
    ShowSaveError(kSourceId, 601, static_cast<uint32_t>(error), path);
    return 1;
  }
  return 0;
}
