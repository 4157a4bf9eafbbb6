// sorvane-dev play: plays one scene on the adventure screen as the episode
// runner starts it (headless, under a scene manager, on the virtual clock),
// with timed input, and prints what the screen does, its boxes and its
// result; it can write pictures and the decor tree at chosen frames.

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/SceneManager.h"
#include "core/Error.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "decor/InputScript.h"
#include "game/adventure/AdventureLink.h"
#include "game/base/GameScreen.h"
#include "game/settings/GameConfig.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "scenario/AdventureScreen.h"
#include "script/vm/ScriptCache.h"
#include "text/FontDefinitions.h"
#include "text/TextStyle.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

const char kUsage[] =
    "usage: sorvane-dev play [--base <folder>] --scene <mode> <script> [--frames N]\n"
    "                        [--input <file>] [--answer yes|no] [--dump F,...]\n"
    "                        [--tree F] [--resume version:page[:label]] [--memory]\n"
    "                        [--config Key=Value]... [--trace]\n"
    "\n"
    "Plays one scene on the adventure screen as the episode runner starts it: the\n"
    "screen is called over a runner under a scene manager, headless, and runs N\n"
    "frames (default 60) of 17 ms on the virtual clock. <mode> is the play mode:\n"
    "1 a scene written as a script (started at its block Main), 2 a scenario\n"
    "file. <script> is relative to the base folder (default the current folder)\n"
    "or absolute; the layers read \"SVGeneral/Script/Adventure.txt\" and\n"
    "\"AdventureSub.txt\" from the base folder's packs, the fonts and text\n"
    "styles come from \"System/Font.def\" and \"System/TextStyle.def\" when\n"
    "present. As in the game, the first game screen reads the tables of\n"
    "\"SVSystem/\" and the player's files of \"UserData/\" in the base folder\n"
    "(made when missing), and the player's files are written there at the end.\n"
    "The whole game from its title is not played by this command yet.\n"
    "\n"
    "  --input <file>       timed input (format below) through the scene\n"
    "                       manager, before the first frame that starts at or\n"
    "                       after each event's time\n"
    "  --answer yes|no      the answer of every Yes/No box (default no)\n"
    "  --dump F,...         after each frame F (counted from 1) the 800x600\n"
    "                       picture goes to \"play-F.png\" in the current folder\n"
    "  --tree F             after frame F, one line per decor of the stage:\n"
    "                       tree <path> type=<id> pos=<x>,<y> size=<w>x<h>\n"
    "                       visible=<0|1> opacity=<o>\n"
    "  --resume v:p[:label] the resume position of a loaded game: program\n"
    "                       version v, page p, label (mode 2)\n"
    "  --memory             the scene is a gallery replay\n"
    "  --config Key=Value   a setting of \"UserData/SVConfig.ini\" (IsAutoSkip=1,\n"
    "                       AutoWait=0.5, IsCautionGoTitle=0, ...)\n"
    "  --trace              print, by frame, the state changes, auto values,\n"
    "                       action blocks, events, page markers and sub-screen\n"
    "                       requests as lines \"<frame> <what>\"\n"
    "\n"
    "Always printed: \"<frame> box <caption>|<text>\" for every box shown (line\n"
    "ends written as \\n) and \"<frame> result <result>\" when the scene ends\n"
    "(AdvEnd, GoTitle, Load); frame 0 is the activation.\n"
    "\n"
    "Exit code: 0 ran, 1 a fatal report, an unreadable file or an unwritable\n"
    "picture, 2 usage error.\n";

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

bool ReadFile(const std::string& nativePath, std::string& text) {
  std::FILE* f = std::fopen(nativePath.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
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

void PrintBoxesOfFrame(size_t& shown, int32_t frame) {
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  for (; shown < boxes.size(); ++shown) std::printf("%d box %s\n", frame, BoxLine(boxes[shown]).c_str());
}

void PrintTree(Decor& d, const std::string& path) {
  double x = 0, y = 0, opacity = 0;
  int32_t w = 0, h = 0;
  d.GetPosition(x, y);
  d.GetOpacity(&opacity);
  d.GetSize(&w, &h);
  std::printf("tree %s type=%d pos=%g,%g size=%dx%d visible=%d opacity=%g\n",
              platform::Cp932ToUtf8(path).c_str(), d.GetTypeId(), x, y, w, h, d.IsVisible() ? 1 : 0, opacity);
  for (const auto& [name, child] : d.ChildrenByName()) PrintTree(*child, path.empty() ? name : path + "/" + name);
}

int RunPlay(const std::vector<std::string>& args) {
  std::string baseFolder = ".";
  bool baseGiven = false;
  int32_t mode = 0;
  std::string scene;
  std::string inputFile;
  int32_t frames = 60;
  std::set<int32_t> dumps;
  int32_t treeFrame = -1;
  Resume resume;
  bool memory = false;
  bool trace = false;
  std::vector<std::string> settings;
  platform::BoxAnswer answer = platform::BoxAnswer::No;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    auto fail = [&](const std::string& why) {
      std::fprintf(stderr, "sorvane-dev play: %s\n", why.c_str());
      return 2;
    };
    if (a == "--base" && hasValue) {
      baseFolder = args[++i];
      baseGiven = true;
    } else if (a == "--scene" && i + 2 < args.size()) {
      if (!ParseCount(args[i + 1], mode) || (mode != 1 && mode != 2))
        return fail("--scene needs the play mode 1 or 2, not '" + args[i + 1] + "'");
      scene = args[i + 2];
      i += 2;
    } else if (a == "--frames" && hasValue) {
      if (!ParseCount(args[++i], frames)) return fail("--frames needs a count, not '" + args[i] + "'");
    } else if (a == "--input" && hasValue) {
      inputFile = args[++i];
    } else if (a == "--answer" && hasValue && (args[i + 1] == "yes" || args[i + 1] == "no")) {
      answer = args[++i] == "yes" ? platform::BoxAnswer::Yes : platform::BoxAnswer::No;
    } else if (a == "--dump" && hasValue) {
      if (!ParseFrameList(args[++i], dumps)) return fail("--dump needs frame numbers F,..., not '" + args[i] + "'");
    } else if (a == "--tree" && hasValue) {
      if (!ParseCount(args[++i], treeFrame)) return fail("--tree needs a frame number, not '" + args[i] + "'");
    } else if (a == "--resume" && hasValue) {
      if (!ParseResume(args[++i], resume))
        return fail("--resume needs version:page[:label], not '" + args[i] + "'");
    } else if (a == "--memory") {
      memory = true;
    } else if (a == "--config" && hasValue) {
      settings.push_back(args[++i]);
    } else if (a == "--trace") {
      trace = true;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (scene.empty()) {
    std::fprintf(stderr,
                 "sorvane-dev play: give the scene with --scene <mode> <script> (playing the whole game from its "
                 "title is not a part of this command yet)\n");
    return 2;
  }

  // The input file is read from the current folder, before the base folder
  // changes.
  InputScript input;
  if (!inputFile.empty()) {
    std::string text;
    if (!ReadFile(inputFile, text)) {
      std::fprintf(stderr, "sorvane-dev play: cannot open the input file %s\n",
                   AbsoluteNativePath(inputFile, CurrentNativeFolder()).c_str());
      return 1;
    }
    std::string why;
    if (!input.Parse(text, &why)) {
      std::fprintf(stderr, "sorvane-dev play: %s, %s\n", AbsoluteNativePath(inputFile, CurrentNativeFolder()).c_str(),
                   why.c_str());
      return 1;
    }
  }
  const std::string dumpFolder = CurrentNativeFolder();

  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(answer);
  InstallAllCommandHandlers();
  InstallAdventureScreens();
  ScriptSetup setup;
  std::string error;
  if (!setup.Prepare(baseFolder, baseGiven, scene, error)) {
    std::fprintf(stderr, "sorvane-dev play: %s\n", error.c_str());
    return 1;
  }
  const std::string userData = setup.NativeBase() + "/UserData";
  const std::string userDataEngine = platform::EnginePathFromNative(userData);
  if (platform::GetPathKind(userDataEngine) != platform::PathKind::Directory &&
      !platform::MakeDirectory(userDataEngine)) {
    std::fprintf(stderr, "sorvane-dev play: cannot make the folder %s\n", userData.c_str());
    return 1;
  }

  bool fatal = false;
  size_t shown = 0;
  FramePrinter printer;
  printer.trace = trace;
  try {
    if (PackEntryExists(Path("System/Font.def"))) LoadFontDefinitions(Path("System/Font.def"));
    if (PackEntryExists(Path("System/TextStyle.def")))
      LoadTextStyles(TextStyleTable::Instance(), Path("System/TextStyle.def"));
    SceneManager manager;
    manager.KeyFilter().SetSender(
        [&manager](WindowHandle w, uint32_t m, WParam wp, LParam lp) { return manager.Dispatch(w, m, wp, lp); });
    const InputScript::Sender send = [&manager](uint32_t m, WParam w, LParam l) {
      return manager.Dispatch(nullptr, m, w, l);
    };
    PixelBuffer back;
    back.CreateFilled(ScriptScreen::kWidth, ScriptScreen::kHeight, 0xFF000000u);
    const Transform2D identity;
    // The runner the scene returns to; as the first game screen it loads
    // the game data.
    auto* runner = new GameScreen(Path(), CommandValue());
    // The settings given go over those the game data brought.
    if (!ApplyConfig(settings, error)) {
      std::fprintf(stderr, "sorvane-dev play: %s\n", error.c_str());
      delete runner;
      return 2;
    }
    auto* screen = new AdventureScreen(mode, Path(setup.Script().c_str()), CommandValue(mode == 1 ? "Main" : ""),
                                       nullptr);
    screen->SetTraceSink(&printer);
    screen->IsMemory = memory;
    if (resume.given) screen->SetStartPosition(resume.version, resume.page, resume.label);
    try {
      manager.Start(runner);
      runner->CallSubScreen(screen);
      PrintBoxesOfFrame(shown, 0);
      uint32_t elapsed = 0;
      for (int32_t frame = 1; frame <= frames; ++frame) {
        printer.frame = frame;
        input.DeliverUntil(elapsed, send);
        const uint32_t ms = 17;
        if (platform::IsVirtualClock()) platform::AdvanceVirtualAudio(ms);
        elapsed += ms;
        manager.BeginFrame();
        manager.Update(ms);
        manager.PrepareDraw(identity);
        manager.Draw(back, identity, back.Bounds());
        PrintBoxesOfFrame(shown, frame);
        if (dumps.count(frame) != 0) {
          const std::string native = dumpFolder + "/play-" + std::to_string(frame) + ".png";
          if (SavePng(&back, Path(platform::EnginePathFromNative(native).c_str())) != kSavePngOk) {
            std::fprintf(stderr, "sorvane-dev play: cannot write the picture %s\n", native.c_str());
            fatal = true;
            break;
          }
        }
        if (frame == treeFrame) {
          if (auto* current = dynamic_cast<ScriptScreen*>(manager.GetCurrentScene())) PrintTree(current->Stage(), "");
        }
      }
    } catch (CException&) {
      fatal = true;
    }
    PrintBoxesOfFrame(shown, printer.frame);
    try {
      manager.Shutdown();
    } catch (CException&) {
      fatal = true;
    }
  } catch (CException&) {
    fatal = true;
  }
  PrintBoxesOfFrame(shown, printer.frame);
  try {
    ProgramRegistry::Instance().Shutdown();
  } catch (CException&) {
    fatal = true;
  }
  return fatal ? 1 : 0;
}

const std::string kHelp = std::string(kUsage) + "\n" + InputScriptHelp();

const DevCommandRegistrar kRegistrar({"play", "play one scene on the adventure screen, headless, with timed input",
                                      kHelp.c_str(), RunPlay});

}  // namespace
