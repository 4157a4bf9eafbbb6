#pragma once
// The player's game settings ("UserData/SVConfig.ini"): speeds, auto wait,
// effects and skipping, voice playback, interface extras, the confirmation
// prompts and the voice volumes by group and by character.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Path;

// The voice table's character names, in the table's order.
using VoiceNames = std::vector<std::string>;

struct GameSettings {
  float MessageSpeed = 1.0f;
  float ActionSpeed = 1.0f;
  float AutoWait = 1.0f;
  bool IsSystemEffect = true;
  bool IsADVEffect = true;
  bool IsAutoSkip = false;
  bool IsFullSkip = false;
  bool IsVoiceContinue = false;
  int32_t VoicePlay = 2;
  int32_t VoiceWait = 2;
  bool IsShortSkipAll = false;
  bool IsHideControl = false;
  bool IsSaveAuto = false;
  bool IsReflectLogVolume = false;
  bool IsMessageShadowBlack = false;
  bool IsPageWait = false;
  bool IsLoadHead = false;
  bool IsCautionSave = true;
  bool IsCautionLoad = true;
  bool IsCautionOverwrite = true;
  bool IsCautionDelete = true;
  bool IsCautionEndGame = true;
  bool IsCautionGoTitle = true;
  bool IsCautionGoGallery = true;
  bool IsCautionPlayScene = true;
  bool IsCautionReturn = true;
  bool IsCautionRestart = true;
  bool IsCautionBefore = true;
  float VoiceMale = 1.0f;
  float VoiceFemale = 1.0f;
  float VoiceOther = 1.0f;
  std::map<std::string, float> VoiceDetail;  // byte-wise name order
};

// The voice groups whose volumes the player sets, in one list that every
// place showing them takes: the game's config screen (through the script
// functions GetConfig_VoiceGroup and SetConfig_VoiceGroup, which accept
// these words and no other), the settings sheet of the game's menu and the
// settings tool (one slider each on the voice page). `word` names the group
// in the script functions ("Male" and "Female" are also the groups of
// "SVSystem/Voice.txt"; "Other" is the group of every other voice),
// `caption` is its name on screen, `volume` its field of GameSettings
// (stored in "SVConfig.ini" under the field's name). In the settings
// sheet's order: the female group first.
struct VoiceGroupVolume {
  const char* word;
  const char* caption;
  float GameSettings::*volume;
};
extern const VoiceGroupVolume kVoiceGroupVolumes[3];
// The entry of a group word, or null.
const VoiceGroupVolume* FindVoiceGroupVolume(const std::string& word);

class GameConfig {
 public:
  GameConfig();
  virtual ~GameConfig();

#define SV_GET(type, name) \
  type name() const { return s_.name; }
  SV_GET(float, MessageSpeed) SV_GET(float, ActionSpeed) SV_GET(float, AutoWait)
  SV_GET(bool, IsSystemEffect) SV_GET(bool, IsADVEffect) SV_GET(bool, IsAutoSkip) SV_GET(bool, IsFullSkip)
  SV_GET(bool, IsVoiceContinue) SV_GET(int32_t, VoicePlay) SV_GET(int32_t, VoiceWait)
  SV_GET(bool, IsShortSkipAll) SV_GET(bool, IsHideControl) SV_GET(bool, IsSaveAuto)
  SV_GET(bool, IsReflectLogVolume) SV_GET(bool, IsMessageShadowBlack) SV_GET(bool, IsPageWait)
  SV_GET(bool, IsLoadHead) SV_GET(bool, IsCautionSave) SV_GET(bool, IsCautionLoad)
  SV_GET(bool, IsCautionOverwrite) SV_GET(bool, IsCautionDelete) SV_GET(bool, IsCautionEndGame)
  SV_GET(bool, IsCautionGoTitle) SV_GET(bool, IsCautionGoGallery) SV_GET(bool, IsCautionPlayScene)
  SV_GET(bool, IsCautionReturn) SV_GET(bool, IsCautionRestart) SV_GET(bool, IsCautionBefore)
  SV_GET(float, VoiceMale) SV_GET(float, VoiceFemale) SV_GET(float, VoiceOther)
#undef SV_GET

  // The character's volume, 1.0 when the name has no entry.
  float GetVoiceDetail(const std::string& name) const;

  // Setters store the value and announce the change; the three speed
  // setters clamp first.
  void SetIsSystemEffect(bool v);
  void SetIsADVEffect(bool v);
  void SetIsPageWait(bool v);
  void SetIsAutoSkip(bool v);
  void SetIsFullSkip(bool v);
  void SetIsShortSkipAll(bool v);
  void SetIsVoiceContinue(bool v);
  void SetIsHideControl(bool v);
  void SetVoicePlay(int32_t v);
  void SetVoiceWait(int32_t v);
  void SetVoiceMale(float v);
  void SetVoiceFemale(float v);
  void SetVoiceOther(float v);
  // The volume of one group of kVoiceGroupVolumes, stored unchanged and
  // announced.
  void SetVoiceGroup(const VoiceGroupVolume& group, float v);
  void SetMessageSpeed(float v);
  void SetActionSpeed(float v);
  void SetAutoWait(float v);
  void SetVoiceDetail(const std::string& name, float volume);

  void GetSettings(GameSettings& out) const { out = s_; }
  const GameSettings& Settings() const { return s_; }
  void SetSettings(const GameSettings& in);

  // Every field to its default; the map gets 1.0 for each voice name.
  void SetDefaults(const VoiceNames* voices);
  // The in-game reset: speeds, effects, skipping, voice playback and the
  // volumes back to their defaults; interface extras and prompts stay.
  void ResetGameSettings(const VoiceNames* voices);
  void Clamp();

  // 0 read (wholly or up to a line that breaks the form), 1 cannot open.
  uint32_t Read(const Path& path, const VoiceNames* voices);
  // 0 written, 1 not (the "Save Error" box has been offered).
  uint32_t Write(const Path& path);
  // The file's text as Write stores it (clamps first).
  std::string Serialize();

 private:
  void Announce();
  GameSettings s_;
};

GameConfig& GetGameConfig();
