// sorvane-dev play: runs a whole game headless from its start (the title
// screen), on the virtual clock with a fixed local time and random seed,
// and prints what a tester follows: the screens and their states, the
// boxes, the player's files written and, where the input file asks, the
// picture's hash. With --scene it plays one scene on the adventure screen
// as the episode runner starts it, and prints what the screen does.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SceneManager.h"
#include "app/SoundSettingsBridge.h"
#include "app/settings/SystemConfig.h"
#include "core/CRand.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "game/adventure/AdventureLink.h"
#include "gamedata/base/GameScreen.h"
#include "game/episode/AdventureScreens.h"
#include "game/backlog/BackLogScreen.h"
#include "game/episode/EpisodeScreen.h"
#include "game/gallery/CGViewScreen.h"
#include "game/gallery/GalleryScreen.h"
#include "game/saveload/SaveLoadScreen.h"
#include "game/screens/ConfigScreen.h"
#include "game/screens/SkippableScreen.h"
#include "game/screens/TitleScreen.h"
#include "gamedata/settings/GameConfig.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "scenario/AdventureScreen.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"
#include "decor/DirtyRegionGrid.h"
#include "decor/SubStage.h"
#include "text/DynamicTextDecor.h"
#include "text/FontDefinitions.h"
#include "text/TextStyle.h"
#include "script/vm/ScriptCache.h"
#include "tools/dev/DevCommand.h"
#include "gamedata/base/PlayData.h"
#include "tools/dev/LogListing.h"
#include "tools/dev/ScriptSetup.h"

namespace {

const char kUsage[] =
    "usage: sorvane-dev play [--base <folder>] [--input <file>] [--frames N] [--frame-ms M] [--log]\n"
    "                        [--png <out.png>] [--pngs <folder>] [--capture <out.wav>] [--states]\n"
    "                        [--focus] [--text] [--redraw-check N]\n"
    "       sorvane-dev play [--base <folder>] --scene <mode> <script> [--input <file>]\n"
    "                        [--png <out.png>] [--pngs <folder>] [--capture <out.wav>]\n"
    "                        [--frames N] [--frame-ms M] [--answer yes|no] [--dump F,...]\n"
    "                        [--tree F,...] [--resume version:page[:label]] [--memory]\n"
    "                        [--config Key=Value]... [--trace] [--log] [--text]\n"
    "                        [--redraw-check N]\n"
    "\n"
    "Runs the game of the game folder (--base, else the current folder) from\n"
    "its start as the game does, headless: the system settings of\n"
    "UserData/Config.ini when it is there (the volumes, ...), the title\n"
    "screen first (it loads the game's tables and the player's files of\n"
    "UserData/, made when missing), then every screen the game opens, under a\n"
    "scene manager on the virtual clock, for N frames of M ms (default 17).\n"
    "Without --frames the run lasts 600 frames, and with an input file 600\n"
    "frames past the time of its last line (what its last events cause is\n"
    "played too); with --frames it ends after N frames, whatever the input file\n"
    "holds after that. A close the game asks for ends it sooner. The local time is\n"
    "fixed (2026-01-01 00:00:00 plus the virtual clock), the random numbers\n"
    "start from a fixed seed and the processor's time-stamp counter (the\n"
    "balloons' outlines) is a virtual one that runs with the virtual clock,\n"
    "so two runs print and draw the same. The sound plays at the volumes of\n"
    "the settings, and a setting changed during the run (a volume on the\n"
    "config screen) is told to the sound and the screens as the game's\n"
    "window tells it.\n"
    "\n"
    "Prints, in order:\n"
    "  screen <name> <state>         each change of the current screen (also to\n"
    "                                a new one of the same kind) or of its state\n"
    "                                (Title, Episode, Skippable, SaveLoad,\n"
    "                                Config, Adventure, or the class id)\n"
    "  music <file> <state>          each change of the music on channel 0 of\n"
    "                                the background-music group: the file\n"
    "                                (relative to the game folder) and playing,\n"
    "                                paused or stopped; \"music none\" when the\n"
    "                                channel goes away\n"
    "  box <caption>|<text>          every box shown (line ends written as \\n)\n"
    "  file <path> [removed]         each player file written or removed\n"
    "  hash <ms> <hex> [<name>]      the FNV-1a hash of the picture at a hash\n"
    "                                line of the input, with its name if it has\n"
    "                                one\n"
    "  voice <file>                  each voice started (a message's or a replay\n"
    "                                from the backlog), relative to the game folder,\n"
    "                                in lower case, as the message log names it\n"
    "  close <ms>                    the game asked to close (Exit, EndGame): the\n"
    "                                run ends there\n"
    "  state <name> <state> [mode=<m>]  with --states: every state a screen\n"
    "                                takes, also one entered and left within a\n"
    "                                frame (never the changing state 1); the\n"
    "                                adventure screen adds its play mode, also\n"
    "                                when a new scene changes it\n"
    "  focus <path>|-                with --focus, each change of the control that\n"
    "                                has the current screen's keyboard focus (its\n"
    "                                decor path in UTF-8; - for none)\n"
    "  text <ms> \"<mark-up>\"|-      with --text, after each hash line: the mark-up\n"
    "                                the message window of the adventure screen\n"
    "                                holds (its \"Message/Text\" in the game layer,\n"
    "                                in UTF-8), when that screen is the current one\n"
    "                                (with --scene: the scene's screen); - when it\n"
    "                                is not, or has no message text\n"
    "  stale <ms> <n> pixels differ in <l>,<t>-<r>,<b>, first at (<x>, <y>):\n"
    "      painted <argb>, full <argb>\n"
    "                                with --redraw-check N, every N frames when\n"
    "                                the picture the current screen painted\n"
    "                                through its changed regions differs from a\n"
    "                                full redraw of its tree: a stale region\n"
    "\n"
    "--input plays timed input into the game as sorvane-dev screen does (same\n"
    "format, below, with its \"<ms> hash [name]\" lines). Every Yes/No box is\n"
    "answered No. Scenario scenes play on the adventure screen.\n"
    "\n"
    "--png (both forms) writes the 800x600 picture of the last frame played\n"
    "(the frame the game closed at, when it closed).\n"
    "\n"
    "--pngs <folder> (both forms) writes the picture of each hash line as\n"
    "\"<folder>/<name>.png\", or \"<folder>/<ms>.png\" for a line without a name\n"
    "(<ms> as printed); the folder, relative to the current folder or\n"
    "absolute, is made when missing. A name is letters, digits, '-', '_' and\n"
    "'.' (not first), each name once in a file.\n"
    "\n"
    "--capture <out.wav> (both forms) records the mix of the virtual sound\n"
    "output, every sound the game plays at its volume and pan, as a 16-bit\n"
    "stereo WAV file at 44100 Hz (relative to the current folder or absolute).\n"
    "The output is opened before the first frame and held to the end (as the\n"
    "game holds its sound device), so the file's time is the run's time: the\n"
    "sample at <ms> x 44.1 is what plays at <ms>.\n"
    "\n"
    "With --scene, one scene plays on the adventure screen as the episode\n"
    "runner starts it: the screen is called over a runner, for N frames\n"
    "(default 60, and with an input file 60 past the time of its last line).\n"
    "<mode> is the play mode: 1 a scene written as a script\n"
    "(started at its block Main), 2 a scenario file; <script> is relative to\n"
    "the game folder or absolute. The layers read \"SVGeneral/Script/\n"
    "Adventure.txt\" and \"AdventureSub.txt\", the balloon paddings, fonts\n"
    "and text styles come from \"System/BalloonPadding.def\", \"System/Font.def\"\n"
    "and \"System/TextStyle.def\" when present; the runner, the first game\n"
    "screen, reads the tables and the player's files as the game does\n"
    "(UserData/ is made when missing and written at the end).\n"
    "Always printed: the boxes, \"<frame> result <result>\" when the scene\n"
    "ends (AdvEnd, GoTitle, Load) and \"close <ms>\" when the game asks to\n"
    "close (EndGame), which ends the run; frame 0 is the activation.\n"
    "  --answer yes|no      the answer of every Yes/No box (default no)\n"
    "  --dump F,...         after each frame F (counted from 1) the 800x600\n"
    "                       picture goes to \"play-F.png\" in the current folder\n"
    "  --tree F,...         after each frame F, one line per decor of the stage:\n"
    "                       tree <path> type=<id> pos=<x>,<y> size=<w>x<h>\n"
    "                       visible=<0|1> opacity=<o>\n"
    "                       (with several frames, each listing comes after a\n"
    "                       line \"after frame F\")\n"
    "  --resume v:p[:label] the resume position of a loaded game: program\n"
    "                       version v, page p, label (mode 2)\n"
    "  --memory             the scene is a gallery replay\n"
    "  --config Key=Value   a setting of \"UserData/SVConfig.ini\" (IsAutoSkip=1,\n"
    "                       AutoWait=0.5, IsCautionGoTitle=0, ...)\n"
    "  --trace              print, by frame, the state changes, auto values,\n"
    "                       action blocks, events, page markers and sub-screen\n"
    "                       requests as lines \"<frame> <what>\"\n"
    "\n"
    "--log (both forms): at the end, the message log of the live play data,\n"
    "one line per entry in order: \"log heading \\\"<episode>\\\"\", \"log border\",\n"
    "\"log text \\\"<text>\\\"\", \"log message <id>,... face=<face> \\\"<text>\\\"\n"
    "[voices=<file>,...]\" (withdrawn entries left out).\n"
    "\n"
        "--redraw-check N (both forms): after every N-th frame (counted from the\n"
    "first), the picture as the current screen painted it (only the regions\n"
    "that changed, as the game paints) is compared with a full redraw of the\n"
    "screen's decor tree on black, and each difference is printed as a\n"
    "\"stale\" line (above); the run then exits 1.\n"
    "\n"
    "Exit code: 0 ran, 1 a fatal report or a box that ended the game (a share\n"
    "file of another layout whose reset is answered No ends it at its start, as\n"
    "it ends the game), no title script in the game folder, an unreadable file\n"
    "or a file that cannot be written, a stale picture (--redraw-check), 2 usage\n"
    "error.\n";

std::string ScreenName(Scene* scene);

// --states: the line of a state a screen takes, with the adventure
// screen's play mode.
const StateScreen* g_modeScreen = nullptr;  // the adventure screen of the last mode printed
int32_t g_mode = 0;

void PrintState(StateScreen& screen, int32_t state) {
  if (state == StateScreen::kStateStarted) return;
  std::string line = "state " + ScreenName(&screen) + " " + std::to_string(state);
  if (auto* adventure = dynamic_cast<AdventureScreen*>(&screen)) {
    line += " mode=" + std::to_string(adventure->PlayMode());
    g_modeScreen = adventure;
    g_mode = adventure->PlayMode();
  }
  std::printf("%s\n", line.c_str());
}

std::string ScreenName(Scene* scene) {
  if (dynamic_cast<TitleScreen*>(scene)) return "Title";
  if (dynamic_cast<EpisodeScreen*>(scene)) return "Episode";
  if (dynamic_cast<SkippableScreen*>(scene)) return "Skippable";
  if (dynamic_cast<SaveLoadScreen*>(scene)) return "SaveLoad";
  if (dynamic_cast<ConfigScreen*>(scene)) return "Config";
  if (dynamic_cast<GalleryScreen*>(scene)) return "Gallery";
  if (dynamic_cast<CGViewScreen*>(scene)) return "CGView";
  if (dynamic_cast<BackLogScreen*>(scene)) return "BackLog";
  if (auto* screen = dynamic_cast<ScriptScreen*>(scene)) {
    if (screen->GetClassId() == kAdventureScreenClassId) return "Adventure";
    return "class" + std::to_string(screen->GetClassId());
  }
  return scene != nullptr ? "stage" : "none";
}

// What the background music's first channel holds: "<file> <state>", or
// "none" without the channel.
std::string MusicState(SceneManager& manager) {
  SoundChannelGroup& group = manager.Sound().BGM();
  if (!group.HasChannel(0)) return "none";
  SoundHandle& sound = group.FindChannel(0)->GetHandle();
  const char* state = sound.IsPlaying() ? "playing" : sound.IsPaused() ? "paused" : "stopped";
  std::string file = platform::Cp932ToUtf8(sound.GetPath().RelativeString());
  for (char& c : file)
    if (c == '\\') c = '/';
  return file + " " + state;
}

// The player's files and a hash of each, to tell which were written.
using FileHashes = std::map<std::string, uint64_t>;

FileHashes HashUserFiles(const std::string& nativeFolder) {
  FileHashes hashes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(nativeFolder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::FILE* f = std::fopen(entry.path().c_str(), "rb");
    if (f == nullptr) continue;
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the bytes
    int c = 0;
    while ((c = std::fgetc(f)) != EOF) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    std::fclose(f);
    hashes[entry.path().filename().string()] = h;
  }
  return hashes;
}

void PrintFileChanges(const std::string& nativeFolder, FileHashes& known) {
  FileHashes now = HashUserFiles(nativeFolder);
  for (const auto& [name, h] : now) {
    auto it = known.find(name);
    if (it == known.end() || it->second != h) std::printf("file UserData/%s\n", name.c_str());
  }
  for (const auto& [name, h] : known)
    if (now.count(name) == 0) std::printf("file UserData/%s removed\n", name.c_str());
  known = std::move(now);
}

bool ParseFrameList(const std::string& text, std::set<int32_t>& out) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    int32_t frame = 0;
    if (!ParseCount(text.substr(pos, end - pos), frame) || frame == 0) return false;
    out.insert(frame);
    pos = end + 1;
  }
  return !out.empty();
}

struct Resume {
  bool given = false;
  int32_t version = 0;
  int32_t page = 0;
  std::string label;
};

bool ParseResume(const std::string& text, Resume& out) {
  const size_t first = text.find(':');
  if (first == std::string::npos) return false;
  const size_t second = text.find(':', first + 1);
  if (!ParseCount(text.substr(0, first), out.version)) return false;
  if (!ParseCount(text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1),
                  out.page))
    return false;
  if (second != std::string::npos) out.label = platform::Utf8ToCp932(text.substr(second + 1));
  out.given = true;
  return true;
}

// The value the settings file holds for key ("" when it has no such key).
std::string StoredValue(const std::string& file, const std::string& key) {
  size_t at = 0;
  while ((at = file.find(key, at)) != std::string::npos) {
    const bool lineStart = at == 0 || file[at - 1] == '\n';
    const size_t after = at + key.size();
    if (lineStart && after < file.size() && (file[after] == '\t' || file[after] == ' ' || file[after] == '=')) {
      const size_t eq = file.find('=', after);
      const size_t end = file.find('\r', eq);
      if (eq == std::string::npos) return std::string();
      std::string value = file.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
      while (!value.empty() && value.front() == ' ') value.erase(value.begin());
      return value;
    }
    at = after;
  }
  return std::string();
}

// Applies "Key=Value" settings through the settings file's own reader (a
// bool also takes 1 and 0); false naming the first key the settings do not
// have.
bool ApplyConfig(const std::vector<std::string>& settings, std::string& error) {
  if (settings.empty()) return true;
  GameConfig& config = GetGameConfig();
  std::string text = config.Serialize();
  const std::string stored = text;
  for (const std::string& setting : settings) {
    const size_t eq = setting.find('=');
    const std::string key = eq == std::string::npos ? setting : setting.substr(0, eq);
    const std::string now = StoredValue(stored, key);
    if (eq == std::string::npos || key.empty() || now.empty()) {
      error = "no setting '" + setting + "' (Key=Value with a key of UserData/SVConfig.ini)";
      return false;
    }
    std::string value = setting.substr(eq + 1);
    if ((now == "true" || now == "false") && (value == "1" || value == "0")) value = value == "1" ? "true" : "false";
    text += key + " = " + value + "\r\n";
  }
  const std::string native = CurrentNativeFolder() + "/.sorvane-dev-play-config.ini";
  std::FILE* f = std::fopen(native.c_str(), "wb");
  if (f == nullptr) {
    error = "cannot write the settings to " + native;
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  std::fclose(f);
  const uint32_t result = written ? config.Read(Path(platform::EnginePathFromNative(native).c_str()), nullptr) : 1;
  std::remove(native.c_str());
  if (result != 0) {
    error = "cannot pass the settings through " + native;
    return false;
  }
  return true;
}

// The system settings (the volumes, the screen mode, ...) from
// "UserData/Config.ini" of the game folder when it is there, as the game
// reads them at its start; the defaults without it. False, said on standard
// error, when the file cannot be read (where the game would ask whether to
// start over with the defaults).
bool ReadSystemSettings() {
  SystemConfig& config = GetSystemConfig();
  config.Reset();
  const Path path("UserData\\Config.ini");
  if (!LooseFileExists(path) || config.Read(path) == 0) {
    // The sound takes its volumes and switches from these settings, as in
    // the game (and is not used when they turn it off).
    InstallSoundSettingsBridge(SoundAvailable);
    return true;
  }
  config.Reset();
  std::fprintf(stderr, "sorvane-dev play: cannot read the settings %s\n",
               platform::NativePath(GetBaseDirectory() + "UserData\\Config.ini").c_str());
  return false;
}

// Prints what the screen traces, by frame.
class FramePrinter : public AdventureTraceSink {
 public:
  int32_t frame = 0;
  bool trace = false;
  void OnAdventureTrace(const std::string& line) override {
    const bool always = line.rfind("result ", 0) == 0;
    if (trace || always) std::printf("%d %s\n", frame, platform::Cp932ToUtf8(line).c_str());
  }
};

// Writes the picture of each hash line into a folder (--pngs): named
// "<name>.png", else "<ms>.png". The first failure is said and ends the
// writing.
class CheckpointPictures {
 public:
  // folder as given (relative to the current folder or absolute); false
  // with a message when it cannot be made.
  bool Prepare(const std::string& folder, std::string& error) {
    if (folder.empty()) return true;
    native_ = AbsoluteNativePath(folder, CurrentNativeFolder());
    std::error_code ec;
    std::filesystem::create_directories(native_, ec);
    if (!std::filesystem::is_directory(native_, ec)) {
      error = "cannot make the picture folder " + native_;
      return false;
    }
    return true;
  }
  bool Failed() const { return failed_; }
  HashedPicture Writer() {
    if (native_.empty()) return HashedPicture();
    return [this](const HashPoint& point, uint32_t ms, const PixelBuffer& picture) {
      if (failed_) return;
      const std::string file = native_ + "/" + (point.name.empty() ? std::to_string(ms) : point.name) + ".png";
      if (SavePng(&picture, Path(platform::EnginePathFromNative(file).c_str())) != kSavePngOk) {
        std::fprintf(stderr, "sorvane-dev play: cannot write the picture %s\n", file.c_str());
        failed_ = true;
      }
    };
  }

 private:
  std::string native_;
  bool failed_ = false;
};

// Records the virtual output's mix over a run (--capture): the sound device
// is held from before the first frame to the end.
class MixCapture {
 public:
  // out as given; false with a message when the virtual output does not
  // open.
  bool Start(const std::string& out, std::string& error) {
    if (out.empty()) return true;
    native_ = AbsoluteNativePath(out, CurrentNativeFolder());
    platform::SetVirtualAudioRate(kRate);
    device_ = std::make_unique<SoundDeviceReference>();
    if (device_->Get() == nullptr || device_->Get()->GetInitResult() != SoundDevice::kReady) {
      error = "the virtual sound output does not open, nothing is captured to " + native_;
      device_.reset();
      return false;
    }
    platform::StartVirtualAudioCapture();
    return true;
  }
  // Writes the file; false after saying why.
  bool Finish() {
    if (!device_) return true;
    const std::vector<int16_t> mix = platform::StopVirtualAudioCapture();
    device_.reset();
    if (!platform::WriteWavFile(native_, mix, kRate)) {
      std::fprintf(stderr, "sorvane-dev play: cannot write the captured mix %s\n", native_.c_str());
      return false;
    }
    return true;
  }

 private:
  static constexpr uint32_t kRate = 44100;
  std::string native_;
  std::unique_ptr<SoundDeviceReference> device_;
};

// --redraw-check N: every N frames, the picture the current screen painted
// through its dirty regions against a full redraw of its tree (on black,
// as the run's picture starts). A difference is a stale region: a change
// whose area was never repainted, or a repaint that left part of the
// area. Each is said as "stale <ms> <count> pixels differ in
// <left>,<top>-<right>,<bottom>, first at (<x>, <y>): painted <argb>, full
// <argb>".
class RedrawCheck {
 public:
  int32_t every = 0;  // 0: no check
  int32_t Stale() const { return stale_; }
  DrawnFrame Checker() {
    if (every <= 0) return DrawnFrame();
    return [this](SceneManager& manager, uint32_t ms, const PixelBuffer& picture) {
      if (++frame_ % every != 0) return;
      auto* screen = dynamic_cast<ScriptScreen*>(manager.GetCurrentScene());
      if (screen == nullptr) return;
      if (full_.Width() != picture.Width() || full_.Height() != picture.Height()) full_.Create(picture.Width(), picture.Height());
      full_.Fill(0xFF000000u);
      const RectI all = picture.Bounds();
      screen->Stage().DrawAll(full_, Transform2D(), &all);
      Compare(ms, picture);
    };
  }

 private:
  void Compare(uint32_t ms, const PixelBuffer& picture) {
    int32_t differ = 0, fx = 0, fy = 0;
    RectI area;
    for (int32_t y = 0; y < picture.Height(); ++y) {
      const uint32_t* a = picture.Row(y);
      const uint32_t* b = full_.Row(y);
      if (std::memcmp(a, b, static_cast<size_t>(picture.Width()) * 4u) == 0) continue;
      for (int32_t x = 0; x < picture.Width(); ++x) {
        if (a[x] == b[x]) continue;
        if (differ++ == 0) fx = x, fy = y, area = RectI(x, y, x + 1, y + 1);
        UnionRectInto(area, area, RectI(x, y, x + 1, y + 1));
      }
    }
    if (differ == 0) return;
    ++stale_;
    std::printf("stale %u %d pixels differ in %d,%d-%d,%d, first at (%d, %d): painted %08X, full %08X\n", ms, differ,
                area.left, area.top, area.right, area.bottom, fx, fy, picture.Row(fy)[fx], full_.Row(fy)[fx]);
  }

  int32_t frame_ = 0;
  int32_t stale_ = 0;
  PixelBuffer full_;
};

// The options of a scene run.
struct SceneOptions {
  int32_t mode = 0;
  std::string script;
  std::set<int32_t> dumps;
  std::set<int32_t> trees;
  Resume resume;
  bool memory = false;
  bool trace = false;
  bool text = false;  // --text
  std::vector<std::string> settings;
  platform::BoxAnswer answer = platform::BoxAnswer::No;
};

// Prints each voice a channel of the voice group starts.
class VoicePrinter : public SoundPlayObserver {
 public:
  void OnSoundPlay(const Path& path) override {
    std::printf("voice %s\n", platform::Cp932ToUtf8(path.RelativeString()).c_str());
  }
};

// The live play data's message log, one line per entry.
void PrintLog() {
  for (const std::string& line : DescribeMessageLog(GetPlayData().Log)) std::printf("log %s\n", line.c_str());
}

// --text: the message window's mark-up when the current screen is an
// adventure screen.
void PrintMessageText(uint32_t ms, Scene* current) {
  auto* adventure = dynamic_cast<AdventureScreen*>(current);
  SubStage* game = adventure != nullptr ? adventure->GetGameLayer() : nullptr;
  auto* text = game != nullptr ? dynamic_cast<DynamicTextDecor*>(game->FindChild("Message/Text")) : nullptr;
  if (text == nullptr) {
    std::printf("text %u -\n", ms);
    return;
  }
  std::printf("text %u \"%s\"\n", ms, platform::Cp932ToUtf8(text->GetMarkup(false)).c_str());
}

int RunScene(const std::string& base, const SceneOptions& o, TimedInputFile& timed, int32_t frames,
             int32_t frameMs, const std::string& pngPath, bool& pngWritten, CheckpointPictures& pictures,
             const std::string& captureFile, RedrawCheck& redraw) {
  const std::string dumpFolder = CurrentNativeFolder();
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(o.answer);
  InstallAllCommandHandlers();
  InstallAdventureScreens();
  ScriptSetup setup;
  std::string error;
  if (!setup.Prepare(base, true, o.script, error)) {
    std::fprintf(stderr, "sorvane-dev play: %s\n", error.c_str());
    return 1;
  }
  CreateDirectoryIfMissing(Path("UserData"));
  if (!ReadSystemSettings()) return 1;
  MixCapture capture;
  if (!capture.Start(captureFile, error)) {
    std::fprintf(stderr, "sorvane-dev play: %s\n", error.c_str());
    return 1;
  }
  FramePrinter printer;
  printer.trace = o.trace;
  bool configFailed = false;
  bool dumpFailed = false;
  AdventureScreen* screen = nullptr;
  GameScreen* runner = nullptr;
  const HashedPicture writer = pictures.Writer();
  HashedPicture hashed = writer;
  if (o.text) {
    hashed = [&screen, writer](const HashPoint& point, uint32_t ms, const PixelBuffer& picture) {
      if (writer) writer(point, ms, picture);
      PrintMessageText(ms, screen);
    };
  }
  int32_t reports = 0;
  bool ran = false;
  try {
    if (!LoadGameDefinitions(error)) {
      std::fprintf(stderr, "sorvane-dev play: %s\n", error.c_str());
      return 1;
    }
    // The runner the scene returns to; as the first game screen it loads
    // the game data.
    runner = new GameScreen(Path(), CommandValue());
    ran = RunHeadless(runner, timed, frames, frameMs, [&](SceneManager& manager) {
      const int32_t frame = reports++;
      if (frame == 0) {
        // The settings given go over those the game data brought.
        if (!ApplyConfig(o.settings, error)) {
          configFailed = true;
          throw CException_Internal(error.c_str());
        }
        screen = new AdventureScreen(o.mode, Path(setup.Script().c_str()), CommandValue(o.mode == 1 ? "Main" : ""),
                                     nullptr);
        screen->SetTraceSink(&printer);
        screen->IsMemory = o.memory;
        if (o.resume.given) screen->SetStartPosition(o.resume.version, o.resume.page, o.resume.label);
        printer.frame = 0;
        runner->CallSubScreen(screen);
        printer.frame = 1;
        return;
      }
      printer.frame = frame + 1;
      auto* current = dynamic_cast<ScriptScreen*>(manager.GetCurrentScene());
      if (current == nullptr) return;
      if (o.dumps.count(frame) != 0 && !dumpFailed) {
        std::unique_ptr<PixelBuffer> picture(current->CaptureImage());
        const std::string native = dumpFolder + "/play-" + std::to_string(frame) + ".png";
        if (!picture || SavePng(picture.get(), Path(platform::EnginePathFromNative(native).c_str())) != kSavePngOk) {
          std::fprintf(stderr, "sorvane-dev play: cannot write the picture %s\n", native.c_str());
          dumpFailed = true;
        }
      }
      if (o.trees.count(frame) != 0) {
        if (o.trees.size() > 1) std::printf("after frame %d\n", frame);
        PrintDecorTree(current->Stage(), "");
      }
    }, pngPath, &pngWritten, hashed, redraw.Checker());
  } catch (CException&) {
    // A failure before the first frame (the first game screen loads the
    // game's tables): the run never printed its boxes.
    size_t shown = 0;
    PrintNewBoxes(shown);
    ran = false;
  }
  const bool captured = capture.Finish();
  if (configFailed) {
    std::fprintf(stderr, "sorvane-dev play: %s\n", error.c_str());
    return 2;
  }
  return ran && captured && !dumpFailed && !pictures.Failed() && redraw.Stale() == 0 ? 0 : 1;
}

int RunPlay(const std::vector<std::string>& args) {
  std::string base = ".";
  std::string inputFile;
  int32_t frames = -1;
  int32_t frameMs = 17;
  SceneOptions scene;
  bool log = false;
  bool states = false;
  std::string pngFolder;
  std::string captureFile;
  bool focus = false;
  bool text = false;
  RedrawCheck redraw;
  bool sceneOnly = false;  // an option of the scene runs was given
  std::string png;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    auto fail = [&](const std::string& why) {
      std::fprintf(stderr, "sorvane-dev play: %s\n", why.c_str());
      return 2;
    };
    if (a == "--base" && hasValue) {
      base = args[++i];
    } else if (a == "--input" && hasValue) {
      inputFile = args[++i];
    } else if (const int frameOption = ParseFrameOption(args, i, "play", frames, frameMs)) {
      if (frameOption == 2) return 2;
    } else if (a == "--scene" && i + 2 < args.size()) {
      if (!ParseCount(args[i + 1], scene.mode) || (scene.mode != 1 && scene.mode != 2))
        return fail("--scene needs the play mode 1 or 2, not '" + args[i + 1] + "'");
      scene.script = args[i + 2];
      i += 2;
    } else if (a == "--answer" && hasValue && (args[i + 1] == "yes" || args[i + 1] == "no")) {
      scene.answer = args[++i] == "yes" ? platform::BoxAnswer::Yes : platform::BoxAnswer::No;
      sceneOnly = true;
    } else if (a == "--dump" && hasValue) {
      if (!ParseFrameList(args[++i], scene.dumps)) return fail("--dump needs frame numbers F,..., not '" + args[i] + "'");
      sceneOnly = true;
    } else if (a == "--tree" && hasValue) {
      if (!ParseFrameList(args[++i], scene.trees))
        return fail("--tree needs frame numbers F,..., not '" + args[i] + "'");
      sceneOnly = true;
    } else if (a == "--resume" && hasValue) {
      if (!ParseResume(args[++i], scene.resume))
        return fail("--resume needs version:page[:label], not '" + args[i] + "'");
      sceneOnly = true;
    } else if (a == "--memory") {
      scene.memory = true;
      sceneOnly = true;
    } else if (a == "--config" && hasValue) {
      scene.settings.push_back(args[++i]);
      sceneOnly = true;
    } else if (a == "--trace") {
      scene.trace = true;
      sceneOnly = true;
    } else if (a == "--log") {
      log = true;
    } else if (a == "--png" && hasValue) {
      png = args[++i];
    } else if (a == "--states") {
      states = true;
    } else if (a == "--pngs" && hasValue) {
      pngFolder = args[++i];
    } else if (a == "--capture" && hasValue) {
      captureFile = args[++i];
    } else if (a == "--focus") {
      focus = true;
    } else if (a == "--text") {
      text = true;
    } else if (a == "--redraw-check" && hasValue) {
      if (!ParseCount(args[++i], redraw.every) || redraw.every == 0)
        return fail("--redraw-check needs a count of frames above 0, not '" + args[i] + "'");
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (sceneOnly && scene.script.empty()) {
    std::fprintf(stderr, "sorvane-dev play: --answer, --dump, --tree, --resume, --memory, --config and --trace "
                         "need --scene <mode> <script>\n");
    return 2;
  }
  // The input file is read from the current folder, before the base folder
  // changes.
  TimedInputFile timed;
  if (!inputFile.empty()) {
    std::string why;
    if (!ReadTimedInput(AbsoluteNativePath(inputFile, CurrentNativeFolder()), timed, why)) {
      std::fprintf(stderr, "sorvane-dev play: %s\n", why.c_str());
      return 1;
    }
  }
  if (frames < 0) {
    // The default count, after the input file's last line when there is
    // one: what its last events cause is played too.
    const int32_t runOn = scene.script.empty() ? 600 : 60;
    const int32_t needed = inputFile.empty() ? 0 : static_cast<int32_t>(timed.lastTime / static_cast<uint32_t>(frameMs)) + 1;
    frames = needed + runOn;
  }
  // Named from the current folder, before the base folder changes.
  const std::string pngNative = png.empty() ? std::string() : AbsoluteNativePath(png, CurrentNativeFolder());
  const std::string pngPath = png.empty() ? std::string() : platform::EnginePathFromNative(pngNative);
  bool pngWritten = true;
  const auto pictureWritten = [&] {
    if (pngWritten) return true;
    std::fprintf(stderr, "sorvane-dev play: cannot write the picture %s\n", pngNative.c_str());
    return false;
  };
  if (states && !scene.script.empty()) {
    std::fprintf(stderr, "sorvane-dev play: --states follows the whole game, not --scene (see --trace)\n");
    return 2;
  }
  // The picture folder is relative to the current folder too.
  CheckpointPictures pictures;
  {
    std::string why;
    if (!pictures.Prepare(pngFolder, why)) {
      std::fprintf(stderr, "sorvane-dev play: %s\n", why.c_str());
      return 1;
    }
  }
  if (!scene.script.empty()) {
    if (focus) {
      std::fprintf(stderr, "sorvane-dev play: --focus plays the whole game, not with --scene\n");
      return 2;
    }
    scene.text = text;
    int rc = RunScene(base, scene, timed, frames, frameMs, pngPath, pngWritten, pictures, captureFile, redraw);
    if (log) PrintLog();
    if (!pictureWritten()) rc = 1;
    return rc;
  }

  const std::string baseNative = AbsoluteNativePath(base, CurrentNativeFolder());
  std::error_code ec;
  if (!std::filesystem::is_directory(baseNative, ec)) {
    std::fprintf(stderr, "sorvane-dev play: the game folder %s does not exist\n", baseNative.c_str());
    return 1;
  }
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(platform::BoxAnswer::No);
  SetBaseDirectory(platform::EnginePathFromNative(baseNative.back() == '/' ? baseNative : baseNative + "/"));
  ClearPackIndex();
  if (!PackEntryExists(Path("SVGeneral\\Script\\Title.txt"))) {
    std::fprintf(stderr, "sorvane-dev play: no title script SVGeneral/Script/Title.txt in the packs of %s\n",
                 baseNative.c_str());
    return 1;
  }
  CreateDirectoryIfMissing(Path("UserData"));
  if (!ReadSystemSettings()) return 1;
  // The game's balloon paddings, fonts and text styles, as the game loads
  // them at its start.
  {
    std::string why;
    if (!LoadGameDefinitions(why)) {
      std::fprintf(stderr, "sorvane-dev play: %s\n", why.c_str());
      return 1;
    }
  }
  const std::string userData = baseNative + (baseNative.back() == '/' ? "" : "/") + "UserData";
  InstallAllCommandHandlers();
  RegisterEpisodeRunner();
  RegisterGalleryWithTitle();
  InstallAdventureScreens();
  CRand::Runtime().Seed(CRand::kDefaultSeed);
  platform::SetVirtualTimeStamp(0);  // the balloons' outlines come from it
  MixCapture capture;
  {
    std::string why;
    if (!capture.Start(captureFile, why)) {
      std::fprintf(stderr, "sorvane-dev play: %s\n", why.c_str());
      return 1;
    }
  }

  std::string lastMusic = "none";
  FileHashes files = HashUserFiles(userData);
  std::string last;
  const Scene* lastScene = nullptr;
  if (states) SetStateObserver(PrintState);
  VoicePrinter voices;
  std::string lastFocus = "-";
  Scene* currentScreen = nullptr;  // the current screen after the last frame
  const HashedPicture writer = pictures.Writer();
  HashedPicture hashed = writer;
  if (text) {
    hashed = [&currentScreen, writer](const HashPoint& point, uint32_t ms, const PixelBuffer& picture) {
      if (writer) writer(point, ms, picture);
      PrintMessageText(ms, currentScreen);
    };
  }
  // The title, the first game screen, loads the game data as it is made: a
  // box there can end the game before it runs (a share file of another
  // layout whose reset the player refuses), and the game then ends quietly.
  Scene* title = nullptr;
  try {
    title = new TitleScreen();
  } catch (CException&) {
    size_t shown = 0;
    PrintNewBoxes(shown);
    PrintFileChanges(userData, files);
    SetStateObserver(nullptr);
    capture.Finish();
    try {
      ProgramRegistry::Instance().Shutdown();
    } catch (CException&) {
    }
    std::fprintf(stderr, "sorvane-dev play: the game ended while its title loaded the game data (see the box)\n");
    return 1;
  }
  const bool ran = RunHeadless(title, timed, frames, frameMs, [&](SceneManager& manager) {
    manager.Sound().Voice().SetObserver(&voices);
    PrintFileChanges(userData, files);
    Scene* current = manager.GetCurrentScene();
    currentScreen = current;
    // A new scene in another play mode on the same adventure screen. The
    // screen of the last mode printed is forgotten as soon as another one
    // is current: it may be deleted then, and a new adventure screen given
    // its memory is no mode change of it.
    if (current != g_modeScreen) g_modeScreen = nullptr;
    if (auto* adventure = dynamic_cast<AdventureScreen*>(current);
        states && adventure != nullptr && adventure == g_modeScreen && adventure->PlayMode() != g_mode)
      PrintState(*adventure, adventure->GetState());
    if (focus) {
      auto* screen = dynamic_cast<ScriptScreen*>(current);
      FocusTarget* target = screen != nullptr ? screen->FocusKeys().GetFocused() : nullptr;
      const std::string now = target != nullptr ? platform::Cp932ToUtf8(target->GetPath()) : "-";
      if (now != lastFocus) std::printf("focus %s\n", now.c_str());
      lastFocus = now;
    }
    std::string now = ScreenName(current);
    if (auto* state = dynamic_cast<StateScreen*>(current)) now += " " + std::to_string(state->GetState());
    // A new screen in place of one of the same kind and state (a scene on
    // a new adventure screen) is a change too. A screen left is deleted at
    // the next update, so one that takes its place within an update never
    // has its address.
    if (now != last || current != lastScene) std::printf("screen %s\n", now.c_str());
    last = now;
    lastScene = current;
    // The music after the screen: a screen's start often starts it.
    const std::string music = MusicState(manager);
    if (music != lastMusic) std::printf("music %s\n", music.c_str());
    lastMusic = music;
  }, pngPath, &pngWritten, hashed, redraw.Checker());
  SetStateObserver(nullptr);
  PrintFileChanges(userData, files);  // the last game screen writes the player's files
  const bool captured = capture.Finish();
  if (log) PrintLog();
  return ran && captured && pictureWritten() && !pictures.Failed() && redraw.Stale() == 0 ? 0 : 1;
}

const std::string kHelp = std::string(kUsage) + "\n" + InputScriptHelp();

const DevCommandRegistrar kRegistrar({"play", "run a whole game, or one scene on the adventure screen, headless",
                                      kHelp.c_str(), RunPlay});

}  // namespace
