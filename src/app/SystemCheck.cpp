/*
 * Probes processor, memory, system, display, sound and installation folder at start-up and shows
 * the findings in an 800 x 600 picture while they come in. Each check appends lines, each appended
 * line redraws and presents the picture, and warnings hold the screen through Pause, which keeps
 * the window answering. The sound step also decides what InstallSoundSettingsBridge is told;
 * SoundStartupProbe does that part alone, without a window. The diagnosis report asks much the
 * same questions again and returns them as text, using nothing from the check window.
 */
#include "app/SystemCheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/SoundSettingsBridge.h"
#include "app/settings/SystemConfig.h"
#include "core/ApplicationBase.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/MainWindow.h"
#include "core/Path.h"
#include "core/String.h"
#include "core/SystemInfo.h"
#include "graphics/PixelBuffer.h"
#include "graphics/display/DisplayDevice.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"
#include "platform/fonts/Fonts.h"
#include "sound/MixerVolume.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSettings.h"

#ifndef SORVANE_BUILD_VERSION
// Stands in when the build defines no version; the report prints it as FileVersion and
// ProductVersion.
#define SORVANE_BUILD_VERSION "0.0.0"
#endif

namespace msg = platform::msg;

namespace {

constexpr int32_t kLineHeight = 18;
constexpr int32_t kHeadingSpace = 8;
constexpr uint32_t kMB = 1048576;

// The attribute makes the compiler check the arguments against the format string, as it does for
// printf. Strings must therefore be passed with c_str().
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  platform::FormatV(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Where a line of each kind is drawn and in which colour (0x00BBGGRR).
int32_t LineX(uint32_t kind) { return kind == SystemCheckWindow::kHeading ? 4 : 24; }
// With red in the low byte, 0x4040FF is red 255, green 64, blue 64, a light red, and 0x80FFFF is
// red 255, green 255, blue 128, a light yellow. Headings and plain lines share white and differ by
// indent.
uint32_t LineColor(uint32_t kind) {
  switch (kind) {
    case SystemCheckWindow::kError: return 0x4040FF;
    case SystemCheckWindow::kWarning: return 0x80FFFF;
    default: return 0xFFFFFF;
  }
}

// Turns an engine path into the host's path and then into CP932, the encoding the report also
// converts its other host strings to.
std::string NativeOf(const std::string& enginePath) { return platform::Utf8ToCp932(platform::NativePath(enginePath)); }

}  // namespace

// ---------------------------------------------------------------------------
// The check window

SystemCheckWindow::SystemCheckWindow(MainWindow& window, DisplayDevice* display)
    : window_(window), display_(display) {}

// Repeats the removal at the end of Run, so the window's list keeps no pointer to this object when
// Run is left early by an exception.
SystemCheckWindow::~SystemCheckWindow() { RemoveWindowMessageListener(this); }


// A repaint copies the finished picture again without laying out the lines. Once Run has released
// the picture, paint messages get 0 like the others.
int32_t SystemCheckWindow::OnMessage(WindowHandle, uint32_t message, WParam, LParam) {
  if (message == msg::Paint && picture_) {
    Present();
    return 1;
  }
  return 0;
}

// Redraws at once, so a line is on screen before the next probe starts, however long that one
// takes.
void SystemCheckWindow::Add(uint32_t kind, const std::string& text) {
  if (kind < kHeading || kind > kWarning) ReportInternalError(kSourceSystemCheck, 544, 0);
  lines_.push_back(Line{kind, text});
  Redraw();
}

// Walks back from the newest line until the 600 pixels are used up. Plain lines take 18, so 33 of
// them fit (594). A heading takes 26, so one heading leaves room for 31 plain lines (584), as
// another would make 602. first_ is set even without a picture, and Run reads it later to learn
// whether lines have scrolled away.
void SystemCheckWindow::Redraw() {
  // The newest lines that fit; the oldest scroll away.
  int32_t sum = 0;
  size_t first = lines_.size();
  while (first > 0) {
    const Line& l = lines_[first - 1];
    const int32_t h = kLineHeight + (l.kind == kHeading ? kHeadingSpace : 0);
    if (sum + h > 600) break;
    sum += h;
    --first;
  }
  first_ = first;
  if (!picture_) return;
  picture_->Fill(0xFF000000u);
  // Created at the first redraw and kept for the later ones; Run releases it with the picture.
  if (!font_) {
    platform::FontRequest r;  // the default face, 16 pixels, weight 300
    r.height = 16;
    r.weight = 300;
    font_ = platform::Font::Create(r);
  }
  const std::unique_ptr<platform::Font>& font = font_;
  platform::TextSurface surface{picture_->Row(0), picture_->Width(), picture_->Height(), picture_->Width()};
  int32_t y = 0;
  // The steps of y must match the heights summed above, or the last line would leave the picture.
  // A missing font skips the text but not the steps.
  for (size_t i = first_; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    if (l.kind == kHeading) y += kHeadingSpace;
    if (font) font->Draw(surface, LineX(l.kind), y, l.text, LineColor(l.kind), platform::kNoTextColor);
    y += kLineHeight;
  }
  Present();
}

void SystemCheckWindow::Present() {
  if (!picture_) return;
  platform::PixelView view{picture_->Row(0), picture_->Width(), picture_->Height(), picture_->Width()};
  window_.Present(view, nullptr);
}

// The unsigned subtraction stays right when the clock wraps: from 4294967290 to 10 it gives 16.
// Slices of at most 20 ms set how long a message can wait, and the last slice is cut to the time
// left. Without an application object nothing is pumped and the wait runs its full length.
// pausedMs_ grows by the requested time, even when a closed window ended the wait early.
void SystemCheckWindow::Pause(uint32_t ms) {
  // The window keeps answering (paint, activation, close) while it waits;
  // a closed window ends the waits.
  const uint32_t start = platform::NowMs();
  for (;;) {
    ApplicationBase* app = GetApplication();
    if (app && !app->IsRunning()) break;
    const uint32_t spent = platform::NowMs() - start;
    if (spent >= ms) break;
    if (app) PumpMessages();
    platform::SleepMs(std::min<uint32_t>(ms - spent, 20));
  }
  pausedMs_ += ms;
}

// The picture has to exist before the first line is added, or Redraw would only count lines. The
// result is true whatever the checks find, so a warning or an error does not stop the start.
bool SystemCheckWindow::Run() {
  picture_ = std::make_unique<PixelBuffer>();
  picture_->CreateFilled(800, 600, 0xFF000000u);
  AddWindowMessageListener(this, 100);
  AddHeading("Please Wait ...");
  CheckProcessor();
  CheckMemory();
  CheckSystem();
  CheckGraphics();
  if (GetSystemConfig().IsUseSound()) {
    CheckSound();
  } else {
    // With sound switched off the device is not touched, but the provider is still installed and
    // SoundAvailable becomes false.
    InstallSoundSettingsBridge(false);
  }
  CheckInstallation();
  // Gives an extra second only when early lines have scrolled off the top.
  if (first_ > 0) Pause(1000);
  RemoveWindowMessageListener(this);
  picture_.reset();
  font_.reset();
  return true;
}

// Without CPUID the check ends before any feature is asked for. Missing MMX only warns, and the
// processor line still follows.
void SystemCheckWindow::CheckProcessor() {
  AddHeading("[CPU]");
  if (!CpuHasCpuid()) {
    AddWarning("警告: CPU情報を取得できません。旧式のCPUです。");
    AddLine("      システムが正常に動作しない可能性があります。");
    Pause(1000);
    return;
  }
  if (!CpuHasMmx()) {
    AddWarning("警告: CPUがMMX拡張命令をサポートしていません。");
    AddWarning("      処理が著しく重くなる可能性があります。");
    Pause(1000);
  }
  std::string features;
  if (CpuHasSse2()) AppendWithSeparator(features, ",", "SSE2");
  if (CpuHasSse()) AppendWithSeparator(features, ",", "SSE");
  if (CpuHasMmx()) AppendWithSeparator(features, ",", "MMX");
  if (CpuHas3DNow()) AppendWithSeparator(features, ",", "3DNow!");
  if (CpuHas3DNowExt()) AppendWithSeparator(features, ",", "E3DNow!");
  const std::string name = GetCpuVendorName();
  // With no known feature the name stands alone, which avoids an empty pair of brackets.
  AddLine(features.empty() ? name : name + " (" + features + ")");
  // This short sleep, like those that end the other checks, pumps no messages and is not counted
  // in pausedMs_.
  platform::SleepMs(100);
}

void SystemCheckWindow::CheckMemory() {
  AddHeading("[Memoy]");
  uint64_t total = 0, available = 0;
  GetMemoryStatus(total, available);
  // The division drops the remainder before the limits are tested: one byte less than 64 MB counts
  // as 63 and brings the warning, exactly 64 MB does not. The two limits are tested separately, so
  // a small machine can wait twice.
  const int32_t totalMB = static_cast<int32_t>(total / kMB), freeMB = static_cast<int32_t>(available / kMB);
  AddLine(Format("Total %4d MB", totalMB));
  if (totalMB < 64) {
    AddWarning("警告: 総メモリ容量が不足しています。");
    AddLine("      プログラムを正常に動作させるには、少なくとも64MB以上のメモリが必要です。");
    Pause(1000);
  }
  AddLine(Format("Free  %4d MB", freeMB));
  if (freeMB < 32) {
    AddWarning("警告: 空きメモリ容量が不足しています。");
    AddLine("      プログラムを快適に動作させるには、少なくとも32MB以上の空きメモリ容量が必要です。");
    Pause(1000);
  }
  platform::SleepMs(100);
}

void SystemCheckWindow::CheckSystem() {
  // The system's own name and version; no list of supported systems applies.
  AddHeading("[OS]");
  AddLine(GetWindowsVersionName());
  platform::SleepMs(100);
}

void SystemCheckWindow::CheckGraphics() {
  AddHeading("[Graphics]");
  // Either a missing display device or a missing display object ends the check here, so the screen
  // size and depth are not shown.
  if (!display_ || !GetDisplayObject()) {
    AddError("エラー: DirectDrawの準備に失敗しました。");
    AddLine("        DirectXが正常にインストールされているか確認してください。");
    Pause(3000);
    return;
  }
  const platform::ScreenInfo screen = platform::GetScreenInfo();
  const int32_t depth = GetScreenColorDepth();
  AddLine(Format("%d x %d (%d bpp)", screen.width, screen.height, depth));
  if (depth == 8) {
    AddWarning("警告: 画面モードが256色モードになっています。");
    AddLine("      画面モードをハイカラーかフルカラーに変更してください。");
    Pause(1000);
  }
  platform::SleepMs(100);
}

void SystemCheckWindow::CheckSound() {
  AddHeading("[Sound]");
  bool started;
  {
    // The block ends this reference as soon as the result is known, before the pauses and the
    // mixer reads below.
    SoundDeviceReference device;
    started = device.Get() && device->GetInitResult() == SoundDevice::kReady;
  }
  if (!started) {
    AddWarning("警告: DirectSoundの起動に失敗しました。サウンドは再生されません。");
    AddLine("      サウンドボード及びサウンドドライバが正常に動作しているか確認してください。");
    Pause(3000);
  }
  // Installed after the probe because it needs the result, and also when the device failed, so
  // that SoundAvailable matches what was found.
  InstallSoundSettingsBridge(started);
  // Mixer warnings only where the system has a mixer to read.
  bool warned = false;
  MixerVolume master(MixerVolume::kSpeakers), wave(MixerVolume::kWaveOut);
  uint32_t v = 0;
  if (master.IsOpen()) {
    // The value counts only when the read succeeded, so a mixer that can't be read brings no
    // warning. Volumes are percentages: 4 warns, 5 does not. A mixer that is both muted and quiet
    // gets two lines.
    if (master.GetMute(v) && v != 0) {
      AddWarning("警告: マスターサウンドがミュートに設定されています。");
      warned = true;
    }
    if (master.GetVolume(v) && v < 5) {
      AddWarning("警告: マスターサウンドの音量が非常に小さく設定されています。");
      warned = true;
    }
  }
  if (wave.IsOpen()) {
    if (wave.GetMute(v) && v != 0) {
      AddWarning("警告: Waveサウンドがミュートに設定されています。");
      warned = true;
    }
    if (wave.GetVolume(v) && v < 5) {
      AddWarning("警告: Waveサウンドの音量が非常に小さく設定されています。");
      warned = true;
    }
  }
  if (warned) {
    AddLine("      音楽は再生されますが、聞こえない可能性があります。");
    AddLine("      Windowsのボリュームコントロールを確認してください。");
    Pause(1000);
  } else if (started) {
    // Printed only for a started device without mixer warnings. A failed device has already shown
    // its own warning.
    AddLine("OK");
  }
  platform::SleepMs(100);
}

void SystemCheckWindow::CheckInstallation() {
  const SystemConfig& config = GetSystemConfig();
  // An empty heading adds the 8 pixels of space and a blank line, which sets these notes apart
  // from the sections above.
  AddHeading("");
  bool warned = false;
  if (!config.IsUseSound()) {
    AddWarning("警告: サウンドを使用しないように設定されています");
    AddWarning("      サウンドの再生は行われません");
    warned = true;
  }
  // The drive kind is judged by the program's folder, while the length test further down measures
  // the base folder.
  const platform::MountKind kind = platform::FileSystemKindOf(platform::NativePath(GetProgramDirectory()));
  if (kind == platform::MountKind::Optical) {
    AddWarning("警告: CD-ROM,DVD-ROMなどの読み取り専用ドライブからプログラムを起動しています");
    AddWarning("      ファイルの保存が行えない可能性があります");
    warned = true;
  } else if (kind == platform::MountKind::Network) {
    AddWarning("警告: ネットワークを介してプログラムを起動しています");
    AddWarning("      システムが不安定になったり、パフォーマンスが低下する可能性があります");
    warned = true;
  }
  if (!SystemConfig::IsUseMMX()) {
    AddWarning("警告: MMX拡張命令を使用しないように設定されています");
    AddWarning("      パフォーマンスが著しく低下する可能性があります");
    warned = true;
  }
  // A count of 128 passes and 129 warns. The long path and the other warnings share one wait of 3
  // seconds, because the second branch runs only when the first did not.
  if (CountSjisChars(GetBaseDirectory()) >= 129) {
    AddWarning("警告: ファイルパスが128文字を超えています");
    AddWarning("      予期せぬエラーが発生する可能性があります");
    AddWarning("      パスが短くなるようにフォルダ構成を整理してください");
    Pause(3000);
  } else if (warned) {
    Pause(3000);
  }
  // Comes after the wait, so the notice itself adds no delay. Any mode other than 1 brings it.
  if (config.GetScreenMode() != 1) AddLine("フルスクリーンモードに切り替えます");
}

// ---------------------------------------------------------------------------
// The sound probe

bool SoundStartupProbe() {
  // Uses the same test as CheckSound but shows nothing. With the sound setting off no device
  // reference is made and false is passed on; the function returns true in both cases.
  bool started = false;
  if (GetSystemConfig().IsUseSound()) {
    SoundDeviceReference device;
    started = device.Get() && device->GetInitResult() == SoundDevice::kReady;
  }
  InstallSoundSettingsBridge(started);
  return true;
}

// ---------------------------------------------------------------------------
// The report

namespace {

// Collects the report in one string with CR LF line ends. Line ends its text itself and leaves
// line feeds inside it alone; Raw converts them and adds no end of its own, so the caller decides
// where the line stops.
class Report {
 public:
  void Line(const std::string& text) { text_ += text + "\r\n"; }
  void Raw(const std::string& text) {
    // Line feeds written inside a text become CR LF too.
    for (char c : text) {
      if (c == '\n') text_ += '\r';
      text_ += c;
    }
  }
  void Big(const std::string& title) {
    Line("");
    Line(std::string(90, '='));
    Line(" " + title);
    Line(std::string(90, '='));
  }
  void Small(const std::string& name) {
    Line("");
    Line("■" + name);
    Line("");
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

const char* Mark(bool yes) { return yes ? "○" : "×"; }

const char* MountKindName(platform::MountKind kind) {
  switch (kind) {
    case platform::MountKind::Fixed: return "FIXED";
    case platform::MountKind::Removable: return "REMOVABLE";
    case platform::MountKind::Network: return "REMOTE";
    case platform::MountKind::Optical: return "CDROM";
    case platform::MountKind::RamDisk: return "RAMDISK";
    default: return "Unknown";
  }
}

// Counts bytes, not characters: a value of 100 bytes loses its last one.
std::string Cut99(const std::string& value) { return value.size() > 99 ? value.substr(0, 99) : value; }

}  // namespace

std::string BuildDiagnosisReport() {
  Report r;
  r.Line(std::string(90, '='));
  r.Line(" コンピュータ診断情報");
  r.Line(std::string(90, '='));
  r.Line("");
  std::time_t now = std::time(nullptr);
  std::tm t{};
  // If the local time can't be had, t stays zero and the report shows year 1900, month 1, day 0.
  if (const std::tm* lt = std::localtime(&now)) t = *lt;
  r.Line(Format("診断日時 : %04d年%2d月%2d日 %2d時%2d分%d秒", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec));
  const platform::OsVersion os = platform::QueryOsVersion();
  r.Line(Format("コンピュータ名 : %s", os.nodename.empty() ? "不明" : platform::Utf8ToCp932(os.nodename).c_str()));
  r.Line("※表示は1MB=1024KB換算です");

  r.Big("ソフトウェア情報");
  r.Small("OS");
  uint32_t major = 0, minor = 0, build = 0, platformId = 0;
  std::string servicePack;
  GetWindowsVersionInfo(major, minor, build, platformId, servicePack);
  r.Line(Format("OSの種類         : %s", GetWindowsVersionName().c_str()));
  // The minor number is padded to two digits: 5, 1 and 2600 print as 5.01.2600.
  r.Line(Format("バージョン       : %u.%02u.%u", major, minor, build));
  r.Line(Format("プラットフォーム : %u", platformId));
  r.Line(Format("追加情報         : %s", platform::Utf8ToCp932(servicePack).c_str()));
  r.Line(Format("ユニコード対応   : %s", Mark(true)));
  r.Small("DirectX");
  r.Line("Version : 不明");
  r.Small("ディレクトリ");
  // An unset and an empty TMPDIR both fall back to /tmp.
  const char* tmp = std::getenv("TMPDIR");
  r.Line("Windows : 不明");
  r.Line("System  : 不明");
  r.Line(Format("Temp    : %s", platform::Utf8ToCp932(tmp && *tmp ? tmp : "/tmp").c_str()));
  // The error_code form keeps a deleted or unreadable working folder from throwing; the line then
  // says unknown and the report goes on.
  std::error_code ec;
  const std::string current = std::filesystem::current_path(ec).string();
  r.Line(Format("Current : %s", ec ? "不明" : platform::Utf8ToCp932(current).c_str()));
  const std::string module = platform::ProgramPath();
  if (module.empty()) {
    r.Line("！GetModuleFileName Error");
    r.Line("不明");
  }
  r.Line(Format("Module  : %s", platform::Utf8ToCp932(module).c_str()));
  r.Line(Format("Base    : %s", NativeOf(GetBaseDirectory()).c_str()));

  r.Big("ハードウェア情報");
  r.Small("CPU");
  uint32_t family = 0, model = 0, stepping = 0;
  GetCpuFamilyModelStepping(family, model, stepping);
  r.Line(Format("Vender  : %s(%s)", GetCpuVendorName().c_str(), GetCpuVendorId().c_str()));
  r.Line(Format("Version : Family %u Model %u Stepping %u", family, model, stepping));
  r.Line(Format("CPUID   : %s", Mark(CpuHasCpuid())));
  r.Line(Format("FPU     : %s", Mark(CpuHasFpu())));
  r.Line(Format("MMX     : %s", Mark(CpuHasMmx())));
  r.Line(Format("SSE     : %s", Mark(CpuHasSse())));
  r.Line(Format("SSE2    : %s", Mark(CpuHasSse2())));
  r.Line(Format("3DNow!  : %s", Mark(CpuHas3DNow())));
  r.Line(Format("E3DNow! : %s", Mark(CpuHas3DNowExt())));
  r.Small("メモリ");
  uint64_t total = 0, available = 0;
  GetMemoryStatus(total, available);
  r.Line(Format("総メモリ容量   : %d MB", static_cast<int32_t>(total / kMB)));
  r.Line(Format("空きメモリ容量 : %d MB", static_cast<int32_t>(available / kMB)));
  r.Small("ドライブ");
  for (const platform::MountInfo& m : platform::ListMounts()) {
    const std::string point = platform::Utf8ToCp932(m.mountPoint);
    // Sizes are printed for fixed drives only; the other kinds get just their name.
    if (m.kind == platform::MountKind::Fixed)
      r.Line(Format("%s %s %dMB(Free:%dMB)", point.c_str(), "FIXED", static_cast<int32_t>(m.totalBytes / kMB),
                    static_cast<int32_t>(m.freeBytes / kMB)));
    else
      r.Line(Format("%s %s", point.c_str(), MountKindName(m.kind)));
  }
  r.Small("グラフィックス");
  const platform::ScreenInfo screen = platform::GetScreenInfo();
  if (!GetDisplayObject()) {
    r.Line("DirectDrawが使用できません");
  } else {
    r.Line("CoCreateInstance : 不明");
    r.Raw("Video Memory     : 不明");
    // The leading line feed only ends the Video Memory line, which Raw left open. After a text
    // written by Line, the same line feed gives a blank line.
    r.Raw("\n[DirectDraw HAL Caps]\n");
    for (const char* cap : {"Hardware Support", "3D-HAL Support  ", "Blt             ", "Blt Color Fill  ",
                            "Blt Stretch     ", "Color Key       ", "Overlay         "})
      r.Line(Format("%s : 不明", cap));
  }
  r.Raw("\n[現在のディスプレイモード]\n");
  r.Line(Format("%4d×%4d %2dbit", screen.width, screen.height, GetScreenColorDepth()));
  if (GetDisplayObject()) {
    r.Raw("\n[有効なディスプレイモード]\n");
    DisplayModeList modes;
    EnumerateDisplayModes(modes);
    for (const DisplayMode& m : modes) {
      // Depths other than 16 are all printed as R8G8B8, and a refresh rate of 0 is shown as
      // unknown.
      const char* format = m.bitsPerPixel == 16 ? "R5G6B5" : "R8G8B8";
      const std::string fps = m.refreshRate ? Format("FPS:%d", m.refreshRate) : std::string("FPS:不明");
      r.Line(Format("%4d×%4d %2dbit(%s) %s", m.width, m.height, m.bitsPerPixel, format, fps.c_str()));
    }
  } else {
    r.Line("DirectDrawが使用できません");
  }
  r.Small("サウンド");
  r.Line("[DirectSound Caps]");
  {
    SoundDeviceReference device;
    // The failure text has no line end; the line feed that opens the next heading closes it. The
    // other text ends itself, so a blank line follows it.
    if (!device.Get() || device->GetInitResult() != SoundDevice::kReady)
      r.Raw("DirectSoundが使用できません");
    else
      r.Raw("Accelerate    : 不明\n");
  }
  r.Raw("\n[Sound Control Settings]\n");
  MixerVolume master(MixerVolume::kSpeakers), wave(MixerVolume::kWaveOut);
  // The first line tells whether the sound is on, so a mute value other than 0 prints OFF. Mute
  // and volume are read separately, and one can be unknown while the other is shown.
  auto soundLines = [&](MixerVolume& m, const char* name, const char* volume) {
    uint32_t mute = 0, v = 0;
    if (m.IsOpen() && m.GetMute(mute))
      r.Line(Format("%s : %s", name, mute ? "OFF" : "ON"));
    else
      r.Line(Format("%s : 不明", name));
    if (m.IsOpen() && m.GetVolume(v))
      r.Line(Format("%s : %u%%", volume, v));
    else
      r.Line(Format("%s : 不明", volume));
  };
  soundLines(master, "Master Sound ", "Master Volume");
  soundLines(wave, "Wave Sound   ", "Wave Volume  ");

  r.Big("モジュール情報");
  r.Line("");
  r.Line(Format("ModuleName      : %s", platform::Utf8ToCp932(module).c_str()));
  // The build's own version record.
  const std::string version = SORVANE_BUILD_VERSION;
  const std::pair<const char*, std::string> record[] = {
      {"Comments", ""},
      {"CompanyName", ""},
      {"FileDescription", "Sorvane"},
      {"FileVersion", version},
      {"InternalName", "Sorvane"},
      {"LegalCopyright", ""},
      {"LegalTrademarks", ""},
      {"OriginalFilename", "Sorvane"},
      {"PrivateBuild", ""},
      {"ProductName", "Sorvane"},
      {"ProductVersion", version},
      {"SpecialBuild", ""},
  };
  // Names are padded to 16 characters, the length of OriginalFilename, so the colons line up.
  for (const auto& [key, value] : record) r.Line(Format("%-16s: %s", key, Cut99(value).c_str()));

  r.Big("フォルダ情報");
  r.Small(NativeOf(GetBaseDirectory()));
  std::vector<platform::DirectoryEntry> entries;
  platform::ListDirectory(GetBaseDirectory(), entries);
  // Lists only the base folder's own entries, without going into subfolders: folders get a plus,
  // anything else a minus.
  for (const platform::DirectoryEntry& e : entries)
    r.Line((e.kind == platform::PathKind::Directory ? "+ " : "- ") + e.name);
  return r.Text();
}

// Builds the whole text in memory first, then writes it in one step. The window argument is not
// used, so the report does not depend on a check having run.
void DiagnosisReport(SystemCheckWindow&, const Path& path) {
  const std::string text = BuildDiagnosisReport();
  int error = 0;
  if (platform::WriteFileAtomically(path.String(), text.data(), text.size(), &error) != 0)
    ShowSaveError(kSourceSystemCheck, 569, static_cast<uint32_t>(error), path);
}
