/*
 * Keeps the program's settings in v_, stores them as "key = value" text and tells the rest of the
 * program when one changes. Read starts from the defaults, parses the file over them and
 * validates; Write validates, builds the text and replaces the file. The settings dialog works on
 * a copy that CopyToDialog fills and CopyFromDialog takes back, announcing each announced field
 * that differs. The MMX and SSE switches are the exception throughout: their live values are in
 * GetKernelPaths(), not in v_. Reading a file announces nothing.
 */
#include "app/settings/SystemConfig.h"

#include <algorithm>
#include <vector>

#include "app/settings/ConfigFile.h"
#include "core/ApplicationBase.h"
#include "core/File.h"
#include "core/Path.h"
#include "graphics/kernels/KernelPaths.h"
#include "platform/FileSystem.h"
#include "platform/WindowMessages.h"

namespace {
// Says how a value is read and where it lives: Int and Bool are fields of the block, Mmx and Sse
// are the two kernel switches.
enum class KeyType { Int, Bool, Mmx, Sse };
// Only the member pointer that matches the type is set, and the other is null. Code must switch on
// type before it follows either one; the kernel switches have neither.
struct KeyDef {
  const char* name;
  KeyType type;
  int32_t SystemConfigBlock::*intField;
  bool SystemConfigBlock::*boolField;
};
// The key in the file is the member's own name, so INT_KEY(PosX) reads and writes "PosX". Renaming
// a member also renames its key, and lines saved under the old name would then be skipped.
#define INT_KEY(f) KeyDef{#f, KeyType::Int, &SystemConfigBlock::f, nullptr}
#define BOOL_KEY(f) KeyDef{#f, KeyType::Bool, nullptr, &SystemConfigBlock::f}

// The file's sections, in the order Write writes them.
const std::vector<KeyDef> kSystemKeys = {
    INT_KEY(PosX), INT_KEY(PosY), INT_KEY(Width), INT_KEY(Height), BOOL_KEY(IsSyncReflesh),
    BOOL_KEY(IsCancelScreenSave), BOOL_KEY(IsCancelSleep), BOOL_KEY(IsCancelMonitorOff),
    BOOL_KEY(IsDiagnosis), BOOL_KEY(IsAutoPause), BOOL_KEY(IsAutoMute), INT_KEY(BaseFPS),
    BOOL_KEY(IsValidExitDialog), KeyDef{"IsUseMMX", KeyType::Mmx, nullptr, nullptr},
    KeyDef{"IsUseSSE", KeyType::Sse, nullptr, nullptr}, BOOL_KEY(IsReadyable), BOOL_KEY(IsSyncable),
    BOOL_KEY(IsHideCursor), BOOL_KEY(IsLockWindowSize)};
const std::vector<KeyDef> kGraphicKeys = {BOOL_KEY(IsAntiText), BOOL_KEY(IsPlayMovie)};
const std::vector<KeyDef> kSoundKeys = {
    BOOL_KEY(IsUseSound), BOOL_KEY(IsNoiseCut), BOOL_KEY(IsPlaySE), BOOL_KEY(IsPlayVoice),
    BOOL_KEY(IsPlaySystem), BOOL_KEY(IsPlayBGM), INT_KEY(SEVolume), INT_KEY(VoiceVolume),
    INT_KEY(SystemVolume), INT_KEY(BGMVolume)};
const std::vector<KeyDef> kScreenKeys = {INT_KEY(ScreenMode), INT_KEY(FullMode)};
#undef INT_KEY
#undef BOOL_KEY

// Searches all the sections, so a key is accepted wherever it stands in the file. The match is
// exact, including case, and the first one wins, so a name must not appear in two tables. Returns
// null for an unknown name.
const KeyDef* FindKey(const std::string& name) {
  for (const auto* section : {&kSystemKeys, &kGraphicKeys, &kSoundKeys, &kScreenKeys})
    for (const KeyDef& k : *section)
      if (name == k.name) return &k;
  return nullptr;
}

// Writes one line per key in table order. The kernel switches are taken from GetKernelPaths(), so
// the block's own copies of them never reach the file.
void WriteSection(std::string& out, const SystemConfigBlock& v, const std::vector<KeyDef>& keys) {
  for (const KeyDef& k : keys) {
    switch (k.type) {
      case KeyType::Int: WriteConfigInt(out, k.name, v.*k.intField); break;
      case KeyType::Bool: WriteConfigBool(out, k.name, v.*k.boolField); break;
      case KeyType::Mmx: WriteConfigBool(out, k.name, GetKernelPaths().use_mmx); break;
      case KeyType::Sse: WriteConfigBool(out, k.name, GetKernelPaths().use_sse); break;
    }
  }
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }
}  // namespace

SystemConfig::SystemConfig() { SetDefaults(); }
SystemConfig::~SystemConfig() = default;

// Created on the first call, with the default values from the constructor, and then shared by all
// callers.
SystemConfig& GetSystemConfig() {
  static SystemConfig config;
  return config;
}

// The block has fields of these names too, but they are filled only for the dialog's copy, so the
// answer has to come from the kernel paths.
bool SystemConfig::IsUseMMX() { return GetKernelPaths().use_mmx; }
bool SystemConfig::IsUseSSE() { return GetKernelPaths().use_sse; }

// Leaves the kernel switches as they are, since they are outside v_. A file without their keys
// therefore does not change them either.
void SystemConfig::SetDefaults() { v_ = SystemConfigBlock{}; }

// Brings each numeric setting it checks into its range without announcing a change. Out-of-range
// numbers are either clamped or replaced by a default, depending on whether the nearest limit is a
// useful value.
void SystemConfig::Validate() {
  // A client size of 0 would leave the mouse nowhere in the picture: it
  // means the stored size is unusable, and the default size is taken.
  v_.Width = Clamp(v_.Width, 0, 65535);
  v_.Height = Clamp(v_.Height, 0, 65535);
  // The clamp has already turned negative sizes into 0, so this one test covers both: -5 becomes 0
  // and then 800.
  if (v_.Width < 1) v_.Width = 800;
  if (v_.Height < 1) v_.Height = 600;
  v_.BaseFPS = Clamp(v_.BaseFPS, 1, 60);
  // Only four rates are accepted and anything else becomes 60: 30 stays, while 50 becomes 60, and
  // 0 is clamped to 1 and then becomes 60 too.
  if (v_.BaseFPS != 15 && v_.BaseFPS != 30 && v_.BaseFPS != 45 && v_.BaseFPS != 60) v_.BaseFPS = 60;
  v_.SEVolume = Clamp(v_.SEVolume, 0, 100);
  v_.VoiceVolume = Clamp(v_.VoiceVolume, 0, 100);
  v_.BGMVolume = Clamp(v_.BGMVolume, 0, 100);
  v_.SystemVolume = Clamp(v_.SystemVolume, 0, 100);
  if (v_.ScreenMode < 1 || v_.ScreenMode > 5) v_.ScreenMode = 1;
  // 0 stands for no remembered mode. Mode 1 is not valid here, because the setters copy a mode
  // into FullMode only when it is not 1.
  if (v_.FullMode < 2 || v_.FullMode > 5) v_.FullMode = 0;
}

// Validates v_ itself first, so saving can change the settings in memory as well as the text.
std::string SystemConfig::Serialize() {
  Validate();
  std::string out;
  WriteConfigLine(out, "// System Config");
  WriteSection(out, v_, kSystemKeys);
  WriteConfigLine(out, "");
  WriteConfigLine(out, "// Graphic Config");
  WriteSection(out, v_, kGraphicKeys);
  WriteConfigLine(out, "");
  WriteConfigLine(out, "// Sound Config");
  WriteSection(out, v_, kSoundKeys);
  WriteConfigLine(out, "");
  WriteConfigLine(out, "// Screen Config");
  WriteSection(out, v_, kScreenKeys);
  return out;
}

// Returns 0 on success and 1 after showing the save error, so callers need not report it again.
int32_t SystemConfig::Write(const Path& path) {
  std::string text = Serialize();
  int error = 0;
  // Written whole beside the old file and renamed over it, so a failing
  // disk never leaves a half-written settings file.
  if (platform::WriteFileAtomically(path.String(), text.data(), text.size(), &error) != 0) {
    ShowSaveError(20405, 401, static_cast<uint32_t>(error), path);
    return 1;
  }
  return 0;
}

// Overwrites only the settings the text names, and a key given twice keeps its last value. Numbers
// are stored as read, without a range check, so Validate has to follow, as it does in Read.
void SystemConfig::Parse(const std::string& text) {
  ConfigScanner scanner(text);
  while (scanner.NextLine()) {
    ConfigScanner::Token key = scanner.Next();
    ConfigScanner::Token eq = scanner.Next();
    // A line that is not "key = value" is skipped; the lines after it are
    // still read.
    if (eq.kind != ConfigScanner::kSymbol || eq.text != "=") continue;
    const KeyDef* k = FindKey(key.text);
    // A key with nothing after the equals sign keeps its present value instead of being read as
    // empty.
    if (k == nullptr || scanner.AtLineEnd()) continue;
    switch (k->type) {
      case KeyType::Int: v_.*k->intField = ReadConfigInt(scanner); break;
      case KeyType::Bool: v_.*k->boolField = ReadConfigBool(scanner); break;
      case KeyType::Mmx: GetKernelPaths().use_mmx = ReadConfigBool(scanner); break;
      case KeyType::Sse: GetKernelPaths().use_sse = ReadConfigBool(scanner); break;
    }
  }
}

// Returns 1 when the file cannot be read, and v_ then holds the plain defaults. Otherwise settings
// the file does not mention keep their defaults.
int32_t SystemConfig::Read(const Path& path) {
  SetDefaults();
  std::vector<uint8_t> bytes;
  if (ReadFileBytes(path, bytes, true) != 0) return 1;
  Parse(std::string(bytes.begin(), bytes.end()));
  Validate();
  // The size the window is given at start is at least the picture's.
  v_.Width = std::max(v_.Width, kMinClientWidth);
  v_.Height = std::max(v_.Height, kMinClientHeight);
  return 0;
}

// Clamps to at least 1, so a size set this way is not taken by Validate for an unusable one. No
// change is announced for sizes.
void SystemConfig::SetWidth(int32_t w) { v_.Width = Clamp(w, 1, 65535); }
void SystemConfig::SetHeight(int32_t h) { v_.Height = Clamp(h, 1, 65535); }

namespace {
// Stores the value before announcing it, so a receiver that reads the configuration sees the new
// one. An equal value ends here, which also stops a receiver that sets the same value again from
// causing another message.
void SetAnnounced(int32_t& field, int32_t value, int32_t code) {
  if (field == value) return;
  field = value;
  NotifyConfigChanged(code, value);
}
// A separate overload is needed because a bool cannot bind to an int32_t reference. The message
// carries 1 or 0.
void SetAnnounced(bool& field, bool value, int32_t code) {
  if (field == value) return;
  field = value;
  NotifyConfigChanged(code, value ? 1 : 0);
}
}  // namespace

// The volume is clamped before the comparison, so asking for 150 when it is already 100 announces
// nothing.
void SystemConfig::SetSEVolume(int32_t v) { SetAnnounced(v_.SEVolume, Clamp(v, 0, 100), kConfigSEVolume); }
void SystemConfig::SetVoiceVolume(int32_t v) {
  SetAnnounced(v_.VoiceVolume, Clamp(v, 0, 100), kConfigVoiceVolume);
}
void SystemConfig::SetBGMVolume(int32_t v) { SetAnnounced(v_.BGMVolume, Clamp(v, 0, 100), kConfigBGMVolume); }
void SystemConfig::SetSystemVolume(int32_t v) {
  SetAnnounced(v_.SystemVolume, Clamp(v, 0, 100), kConfigSystemVolume);
}
void SystemConfig::SetHideCursor(bool on) { SetAnnounced(v_.IsHideCursor, on, kConfigIsHideCursor); }

// FullMode remembers the last mode other than 1. Going from 1 to 3 sets both to 3, and going back
// to 1 leaves FullMode at 3. The change is posted, unlike the settings that go through
// SetAnnounced.
void SystemConfig::SetScreenMode(int32_t mode) {
  if (v_.ScreenMode == mode) return;
  v_.ScreenMode = mode;
  if (mode != 1) v_.FullMode = mode;
  PostConfigChanged(kConfigScreenMode, mode);
}

// Differs from SetScreenMode in two ways: the change goes through NotifyConfigChanged, and
// FullMode is updated even when the mode is the same. With ScreenMode 3 and FullMode 0, a call
// with 3 sets FullMode to 3 and announces nothing.
void SystemConfig::SetScreenModeNotify(int32_t mode) {
  if (mode != 1) v_.FullMode = mode;
  if (v_.ScreenMode == mode) return;
  v_.ScreenMode = mode;
  NotifyConfigChanged(kConfigScreenMode, mode);
}

// The two kernel switches are filled in after the copy, because the values in v_ are not the live
// ones.
void SystemConfig::CopyToDialog(SystemConfigBlock& block) const {
  block = v_;
  block.IsUseMMX = GetKernelPaths().use_mmx;
  block.IsUseSSE = GetKernelPaths().use_sse;
}

// Takes the dialog's block back field by field. Each change is announced as soon as it is stored,
// so a receiver that reads other settings at that moment may still find old values for those
// further down. Position and size are stored without a message.
void SystemConfig::CopyFromDialog(const SystemConfigBlock& b) {
  v_.PosX = b.PosX;
  v_.PosY = b.PosY;
  v_.Width = Clamp(b.Width, 1, 65535);
  v_.Height = Clamp(b.Height, 1, 65535);
  SetAnnounced(v_.BaseFPS, Clamp(b.BaseFPS, 1, 60), kConfigBaseFPS);
  SetAnnounced(v_.IsSyncReflesh, b.IsSyncReflesh, kConfigIsSyncReflesh);
  SetAnnounced(v_.IsCancelScreenSave, b.IsCancelScreenSave, kConfigIsCancelScreenSave);
  SetAnnounced(v_.IsCancelSleep, b.IsCancelSleep, kConfigIsCancelSleep);
  SetAnnounced(v_.IsCancelMonitorOff, b.IsCancelMonitorOff, kConfigIsCancelMonitorOff);
  SetAnnounced(v_.IsDiagnosis, b.IsDiagnosis, kConfigIsDiagnosis);
  SetAnnounced(v_.IsAutoPause, b.IsAutoPause, kConfigIsAutoPause);
  SetAnnounced(v_.IsAutoMute, b.IsAutoMute, kConfigIsAutoMute);
  SetAnnounced(v_.IsValidExitDialog, b.IsValidExitDialog, kConfigIsValidExitDialog);
  SetAnnounced(v_.IsPlayMovie, b.IsPlayMovie, kConfigIsPlayMovie);
  SetAnnounced(v_.IsHideCursor, b.IsHideCursor, kConfigIsHideCursor);
  SetAnnounced(v_.IsLockWindowSize, b.IsLockWindowSize, kConfigIsLockWindowSize);
  // The kernel flag itself is passed by reference, so this line switches the live value and not a
  // copy in v_.
  SetAnnounced(GetKernelPaths().use_mmx, b.IsUseMMX, kConfigIsUseMMX);
  SetAnnounced(GetKernelPaths().use_sse, b.IsUseSSE, kConfigIsUseSSE);
  SetAnnounced(v_.IsReadyable, b.IsReadyable, kConfigIsReadyable);
  SetAnnounced(v_.IsSyncable, b.IsSyncable, kConfigIsSyncable);
  SetAnnounced(v_.IsAntiText, b.IsAntiText, kConfigIsAntiText);
  // The block's own FullMode is not read; it follows from the new mode as in SetScreenMode. An
  // unchanged mode leaves FullMode alone.
  if (v_.ScreenMode != b.ScreenMode) {
    v_.ScreenMode = b.ScreenMode;
    if (b.ScreenMode != 1) v_.FullMode = b.ScreenMode;
    PostConfigChanged(kConfigScreenMode, b.ScreenMode);
  }
  SetAnnounced(v_.IsUseSound, b.IsUseSound, kConfigIsUseSound);
  SetAnnounced(v_.IsNoiseCut, b.IsNoiseCut, kConfigIsNoiseCut);
  SetAnnounced(v_.IsPlaySE, b.IsPlaySE, kConfigIsPlaySE);
  SetAnnounced(v_.IsPlayVoice, b.IsPlayVoice, kConfigIsPlayVoice);
  SetAnnounced(v_.IsPlayBGM, b.IsPlayBGM, kConfigIsPlayBGM);
  SetAnnounced(v_.IsPlaySystem, b.IsPlaySystem, kConfigIsPlaySystem);
  SetAnnounced(v_.SEVolume, Clamp(b.SEVolume, 0, 100), kConfigSEVolume);
  SetAnnounced(v_.VoiceVolume, Clamp(b.VoiceVolume, 0, 100), kConfigVoiceVolume);
  SetAnnounced(v_.BGMVolume, Clamp(b.BGMVolume, 0, 100), kConfigBGMVolume);
  SetAnnounced(v_.SystemVolume, Clamp(b.SystemVolume, 0, 100), kConfigSystemVolume);
}

namespace {
MessageListener* g_windowlessReceiver = nullptr;
}  // namespace

// Only the pointer is kept, so the receiver must outlive its use here or be replaced with null
// first.
void SetWindowlessConfigReceiver(MessageListener* receiver) { g_windowlessReceiver = receiver; }

// Without a main window the registered receiver is called directly with a null handle, and with
// neither of them the change is dropped. Once a main window exists, only the window is told.
void NotifyConfigChanged(int32_t code, int32_t value) {
  WindowHandle h = GetMainWindowHandle();
  if (h == nullptr) {
    if (g_windowlessReceiver != nullptr)
      g_windowlessReceiver->OnMessage(nullptr, platform::msg::ConfigChanged, static_cast<platform::WParam>(code),
                                      static_cast<platform::LParam>(value));
    return;
  }
  ToWindow(h)->Send(platform::msg::ConfigChanged, static_cast<platform::WParam>(code),
                    static_cast<platform::LParam>(value));
}

// Has no windowless path: without a main window the message is dropped and the registered receiver
// is not called.
void PostConfigChanged(int32_t code, int32_t value) {
  WindowHandle h = GetMainWindowHandle();
  if (h == nullptr) return;
  ToWindow(h)->Post(platform::msg::ConfigChanged, static_cast<platform::WParam>(code),
                    static_cast<platform::LParam>(value));
}

// The window's position and size go into the configuration before Write, because Write saves what
// the configuration holds at that moment. The setters bound the size, so a width of 0 is saved as
// 1, and the next Read raises it to at least kMinClientWidth. Returns the result of Write, 0 or 1.
int32_t SaveSettingsAtExit(SystemConfig& config, const MainWindow& window, const Path& path) {
  int32_t x, y, w, h;
  window.GetWindowPosition(x, y);
  window.GetStoredClientSize(w, h);
  config.SetPosX(x);
  config.SetPosY(y);
  config.SetWidth(w);
  config.SetHeight(h);
  // A failed write has been reported by Write, in its Save Error box with
  // the system's error code: one failure, one box.
  return config.Write(path);
}
