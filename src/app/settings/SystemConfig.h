#pragma once
// The engine's settings ("UserData/Config.ini"): window geometry, power and
// screen-saver behaviour, diagnosis, pausing, frame rate, the processor
// switches, text and movie switches, sound switches and volumes, and the
// screen mode. Every change made while the game runs is announced with the
// settings-changed message 0x8001 (wParam: change code, lParam: value).

#include <cstdint>
#include <string>

class MainWindow;
class MessageListener;
class Path;

// Change codes of the settings-changed message.
enum ConfigChangeCode : int32_t {
  kConfigGameSetting = 0,
  kConfigBaseFPS = 1000,
  kConfigIsNoiseCut = 1001,
  kConfigIsSyncReflesh = 1002,
  kConfigIsCancelScreenSave = 1003,
  kConfigIsCancelSleep = 1004,
  kConfigIsCancelMonitorOff = 1005,
  kConfigIsDiagnosis = 1006,
  kConfigIsAutoPause = 1007,
  kConfigIsAutoMute = 1008,
  kConfigIsValidExitDialog = 1009,
  kConfigIsUseMMX = 1010,
  kConfigIsUseSSE = 1011,
  kConfigIsReadyable = 1012,
  kConfigIsSyncable = 1013,
  kConfigIsHideCursor = 1014,
  kConfigIsLockWindowSize = 1015,
  kConfigScreenMode = 1016,  // always posted
  kConfigIsAntiText = 1018,
  kConfigIsPlayMovie = 1019,
  kConfigIsUseSound = 1020,
  kConfigIsPlaySE = 1021,
  kConfigIsPlayVoice = 1022,
  kConfigIsPlayBGM = 1023,
  kConfigIsPlaySystem = 1024,
  kConfigSEVolume = 1025,
  kConfigVoiceVolume = 1026,
  kConfigBGMVolume = 1027,
  kConfigSystemVolume = 1028,
};

constexpr int32_t kConfigPositionNotSet = -10000;

// The smallest client size the settings give the window: the game's own
// picture. A smaller size (a slip of the hand in the file or in the
// settings sheet) would start the game in a strip nobody can play in; only
// a screen too small for the picture makes the window smaller, and then
// for that run alone.
constexpr int32_t kMinClientWidth = 800;
constexpr int32_t kMinClientHeight = 600;

// The settings sheet's copy: the same fields in the same order, with the
// places of the two processor switches.
struct SystemConfigBlock {
  int32_t PosX = kConfigPositionNotSet;
  int32_t PosY = kConfigPositionNotSet;
  int32_t Width = 800;
  int32_t Height = 600;
  int32_t BaseFPS = 60;
  bool IsSyncReflesh = false;
  bool IsCancelScreenSave = true;
  bool IsCancelSleep = true;
  bool IsCancelMonitorOff = true;
  bool IsDiagnosis = true;
  bool IsAutoPause = true;
  bool IsAutoMute = false;
  bool IsValidExitDialog = true;
  bool IsUseMMX = true;
  bool IsUseSSE = true;
  bool IsReadyable = true;
  bool IsSyncable = true;
  bool IsHideCursor = false;
  bool IsLockWindowSize = true;
  bool IsAntiText = true;
  bool IsPlayMovie = true;
  int32_t ScreenMode = 1;
  int32_t FullMode = 0;
  bool IsUseSound = true;
  bool IsNoiseCut = true;
  bool IsPlaySE = true;
  bool IsPlayVoice = true;
  bool IsPlayBGM = true;
  bool IsPlaySystem = true;
  int32_t SEVolume = 100;
  int32_t VoiceVolume = 100;
  int32_t BGMVolume = 100;
  int32_t SystemVolume = 100;
};

class SystemConfig {
 public:
  SystemConfig();
  virtual ~SystemConfig();

  // Every field to its default (the processor switches are not touched).
  void SetDefaults();
  void Reset() { SetDefaults(); }
  void Validate();
  // 0, or 1 when the file cannot be opened (the defaults then stay).
  int32_t Read(const Path& path);
  // 0, or 1 after the save-error box when the file cannot be written.
  int32_t Write(const Path& path);
  // The file's text as Write writes it.
  std::string Serialize();
  // Reads settings from text; keys missing keep their current values.
  void Parse(const std::string& text);

  // Getters.
  int32_t GetPosX() const { return v_.PosX; }
  int32_t GetPosY() const { return v_.PosY; }
  int32_t GetWidth() const { return v_.Width; }
  int32_t GetHeight() const { return v_.Height; }
  int32_t GetBaseFPS() const { return v_.BaseFPS; }
  bool IsSyncReflesh() const { return v_.IsSyncReflesh; }
  bool IsCancelScreenSave() const { return v_.IsCancelScreenSave; }
  bool IsCancelSleep() const { return v_.IsCancelSleep; }
  bool IsCancelMonitorOff() const { return v_.IsCancelMonitorOff; }
  bool IsDiagnosis() const { return v_.IsDiagnosis; }
  bool IsAutoPause() const { return v_.IsAutoPause; }
  bool IsAutoMute() const { return v_.IsAutoMute; }
  bool IsValidExitDialog() const { return v_.IsValidExitDialog; }
  bool IsReadyable() const { return v_.IsReadyable; }
  bool IsSyncable() const { return v_.IsSyncable; }
  bool IsHideCursor() const { return v_.IsHideCursor; }
  bool IsLockWindowSize() const { return v_.IsLockWindowSize; }
  bool IsAntiText() const { return v_.IsAntiText; }
  bool IsPlayMovie() const { return v_.IsPlayMovie; }
  int32_t GetScreenMode() const { return v_.ScreenMode; }
  int32_t GetFullMode() const { return v_.FullMode; }
  bool IsUseSound() const { return v_.IsUseSound; }
  bool IsNoiseCut() const { return v_.IsNoiseCut; }
  bool IsPlaySE() const { return v_.IsPlaySE; }
  bool IsPlayVoice() const { return v_.IsPlayVoice; }
  bool IsPlayBGM() const { return v_.IsPlayBGM; }
  bool IsPlaySystem() const { return v_.IsPlaySystem; }
  int32_t GetSEVolume() const { return v_.SEVolume; }
  int32_t GetVoiceVolume() const { return v_.VoiceVolume; }
  int32_t GetBGMVolume() const { return v_.BGMVolume; }
  int32_t GetSystemVolume() const { return v_.SystemVolume; }
  // The graphics library's kernel switches.
  static bool IsUseMMX();
  static bool IsUseSSE();

  // Setters that do not announce.
  void SetPosX(int32_t x) { v_.PosX = x; }
  void SetPosY(int32_t y) { v_.PosY = y; }
  void SetWidth(int32_t w);   // 1..65535
  void SetHeight(int32_t h);  // 1..65535

  // Setters that store and announce only on change.
  void SetSEVolume(int32_t v);
  void SetVoiceVolume(int32_t v);
  void SetBGMVolume(int32_t v);
  void SetSystemVolume(int32_t v);
  void SetHideCursor(bool on);
  // Stores ScreenMode (and FullMode unless 1), then posts 1016.
  void SetScreenMode(int32_t mode);
  // FullMode = mode whenever mode != 1; then as SetScreenMode but sent.
  void SetScreenModeNotify(int32_t mode);
  // Puts both screen fields back without an announcement (a mode switch
  // that failed).
  void RestoreScreenMode(int32_t mode, int32_t fullMode) {
    v_.ScreenMode = mode;
    v_.FullMode = fullMode;
  }

  void CopyToDialog(SystemConfigBlock& block) const;
  void CopyFromDialog(const SystemConfigBlock& block);

 private:
  SystemConfigBlock v_;  // the MMX and SSE places are unused here
};

// The one settings object of the program.
SystemConfig& GetSystemConfig();

// The end of a run: the window's top-left corner and its stored client size
// go into the settings, which are then written to `path`. 0, or 1 when the
// write failed, which the writer has already reported in its Save Error box
// (the caller shows no second one).
int32_t SaveSettingsAtExit(SystemConfig& config, const MainWindow& window, const Path& path);

// SendMessage / PostMessage of 0x8001 to the main window; nothing while no
// main window exists.
void NotifyConfigChanged(int32_t code, int32_t value);
void PostConfigChanged(int32_t code, int32_t value);

// A run without a main window (the authoring tool's headless play) names
// the receiver that stands in for the window's listeners: NotifyConfigChanged
// then hands it the same message (window null). Null: nobody (the default).
// A posted change (the screen mode) still goes nowhere, since only a window
// carries it out.
void SetWindowlessConfigReceiver(MessageListener* receiver);
