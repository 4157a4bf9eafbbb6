// sorvane-dev screen: runs one UI script on a game screen (a state screen
// under a scene manager, headless, on the virtual clock) and prints its
// boxes, the orders it sends its screen, its controls' events, the changes
// of its thread's state and, where the input file asks, the picture's hash.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/SceneManager.h"
#include "core/Error.h"
#include "core/Path.h"
#include "decor/Control.h"
#include "decor/InputScript.h"
#include "game/base/StateScreen.h"
#include "graphics/PixelBuffer.h"
#include "graphics/PixelHash.h"
#include "graphics/Transform2D.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptServices.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

const char kUsage[] =
    "usage: sorvane-dev screen [--base <folder>] <script> [block] [--input <file>]\n"
    "                          [--frames N] [--frame-ms M]\n"
    "\n"
    "Runs <script> (relative to the base folder, default the current folder, or\n"
    "absolute; a loose script's folder is packed first, see sorvane-dev compile\n"
    "--help) as the UI script of a game screen: an 800x600 stage under a scene\n"
    "manager, headless, on the virtual clock. The screen starts the script at\n"
    "[block] (default Main) at once, up to its first wait, then runs N frames\n"
    "(default 60, or as many as the input file needs) of M ms (default 17).\n"
    "\n"
    "Prints, in order:\n"
    "  box <caption>|<text>          every box shown (line ends written as \\n)\n"
    "  order <name> [<k>=<v>]...     every order of the script's System command\n"
    "  event <path> <name> [...]     every event of the stage's controls\n"
    "  thread <state>                each change of the script thread's state:\n"
    "                                running, sleeping, waiting or halted\n"
    "  hash <ms> <hex>               the FNV-1a hash of the picture (see below)\n"
    "\n"
    "--input plays the timed input of <file> (format below) into the screen\n"
    "through the scene manager's key filter, before the first frame that starts\n"
    "at or after each event's time. The file may also hold lines\n"
    "  <ms> hash\n"
    "each of which prints the hash of the picture drawn by the first frame that\n"
    "ends at or after <ms>.\n"
    "\n"
    "Every Yes/No box is answered No, so a script that never waits ends the run\n"
    "at its InfiniteLoop box.\n"
    "\n"
    "Exit code: 0 ran, 1 a fatal report, a script that does not compile or an\n"
    "unreadable input file, 2 usage error.\n";

std::string ParamText(const CommandValue& value) {
  std::string line;
  for (int i = 0; i < value.ParamCount(); ++i) {
    const NamedItem* item = value.ParamAt(i);
    line += " " + item->Name() + "=" + item->Value().ToString();
  }
  return line;
}

void PrintLine(const std::string& cp932) { std::printf("%s\n", platform::Cp932ToUtf8(cp932).c_str()); }

// The screen the tool runs: prints the script's orders.
class ToolScreen : public StateScreen {
 public:
  using StateScreen::StateScreen;
  void OnEvent(const CommandValue& order) override { PrintLine("order " + order.Name() + ParamText(order)); }
};

const char* ThreadState(ScriptScreen& screen) {
  if (screen.Thread().IsHalted()) return "halted";
  if (screen.CurrentWait() != nullptr) return "waiting";
  if (screen.Thread().IsWaiting()) return "sleeping";
  return "running";
}

// Splits the "<ms> hash" lines off the input text (their places become
// comments, so the lines keep their numbers in the parser's messages).
std::vector<uint32_t> TakeHashLines(std::string& text) {
  std::vector<uint32_t> times;
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    char word[16] = {};
    unsigned long ms = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), " %lu %15s %n", &ms, word, &used) == 2 && std::string(word) == "hash" &&
        static_cast<size_t>(used) >= line.find_last_not_of(" \t\r") + 1 && ms <= 0x7FFFFFFFul) {
      times.push_back(static_cast<uint32_t>(ms));
      line = "#";
    }
    out += line;
    if (end < text.size()) out += "\n";
    pos = end + 1;
  }
  text = out;
  return times;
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

int RunScreen(const std::vector<std::string>& args) {
  std::string baseFolder = ".";
  bool baseGiven = false;
  std::vector<std::string> positional;
  std::string inputFile;
  int32_t frames = -1;
  int32_t frameMs = 17;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--base" && hasValue) {
      baseFolder = args[++i];
      baseGiven = true;
    } else if (a == "--input" && hasValue) {
      inputFile = args[++i];
    } else if (a == "--frames" && hasValue) {
      if (!ParseCount(args[++i], frames)) {
        std::fprintf(stderr, "sorvane-dev screen: --frames needs a count, not '%s'\n", args[i].c_str());
        return 2;
      }
    } else if (a == "--frame-ms" && hasValue) {
      if (!ParseCount(args[++i], frameMs) || frameMs == 0) {
        std::fprintf(stderr, "sorvane-dev screen: --frame-ms needs milliseconds above 0, not '%s'\n",
                     args[i].c_str());
        return 2;
      }
    } else if (!a.empty() && a[0] != '-') {
      positional.push_back(a);
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (positional.empty() || positional.size() > 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const std::string block = positional.size() == 2 ? positional[1] : std::string("Main");

  // The input file is read from the current folder, before the base folder
  // changes.
  InputScript input;
  std::vector<uint32_t> hashTimes;
  uint32_t lastTime = 0;
  if (!inputFile.empty()) {
    std::string text;
    if (!ReadFile(inputFile, text)) {
      std::fprintf(stderr, "sorvane-dev screen: cannot open the input file %s\n", inputFile.c_str());
      return 1;
    }
    hashTimes = TakeHashLines(text);
    std::sort(hashTimes.begin(), hashTimes.end());
    std::string why;
    if (!input.Parse(text, &why)) {
      std::fprintf(stderr, "sorvane-dev screen: %s, %s\n", inputFile.c_str(), why.c_str());
      return 1;
    }
    for (const InputScriptEvent& e : input.Events()) lastTime = e.ms > lastTime ? e.ms : lastTime;
    for (uint32_t t : hashTimes) lastTime = t > lastTime ? t : lastTime;
  }
  if (frames < 0) {
    // Enough frames to reach the last time of the input file.
    const int32_t needed = inputFile.empty() ? 0 : static_cast<int32_t>(lastTime / static_cast<uint32_t>(frameMs)) + 1;
    frames = needed > 60 ? needed : 60;
  }

  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(platform::BoxAnswer::No);
  InstallAllCommandHandlers();
  ScriptSetup setup;
  std::string error;
  if (!setup.Prepare(baseFolder, baseGiven, positional[0], error)) {
    std::fprintf(stderr, "sorvane-dev screen: %s\n", error.c_str());
    return 1;
  }

  bool fatal = false;
  size_t shown = 0;
  SetControlEventObserver([](Decor& control, const CommandValue& event) {
    PrintLine("event " + control.GetFullPath() + " " + event.Name() + ParamText(event));
  });
  try {
    SceneManager manager;
    manager.KeyFilter().SetSender(
        [&manager](WindowHandle w, uint32_t m, WParam wp, LParam lp) { return manager.Dispatch(w, m, wp, lp); });
    const InputScript::Sender send = [&manager](uint32_t m, WParam w, LParam l) {
      return manager.Dispatch(nullptr, m, w, l);
    };
    PixelBuffer back;
    back.CreateFilled(ScriptScreen::kWidth, ScriptScreen::kHeight, 0xFF000000u);
    const Transform2D identity;
    auto* screen = new ToolScreen(Path(setup.Script().c_str()), CommandValue(platform::Utf8ToCp932(block)));
    std::string state;
    auto printState = [&] {
      const std::string now = ThreadState(*screen);
      if (now == state) return;
      state = now;
      std::printf("thread %s\n", now.c_str());
    };
    try {
      manager.Start(screen);
      PrintNewBoxes(shown);
      printState();
      uint32_t elapsed = 0;
      size_t nextHash = 0;
      for (int32_t frame = 0; frame < frames; ++frame) {
        input.DeliverUntil(elapsed, send);
        const uint32_t ms = static_cast<uint32_t>(frameMs);
        if (platform::IsVirtualClock()) platform::AdvanceVirtualAudio(ms);
        elapsed += ms;
        manager.BeginFrame();
        manager.Update(ms);
        manager.PrepareDraw(identity);
        manager.Draw(back, identity, back.Bounds());
        PrintNewBoxes(shown);
        printState();
        for (; nextHash < hashTimes.size() && hashTimes[nextHash] <= elapsed; ++nextHash)
          std::printf("hash %u %016llx\n", elapsed, static_cast<unsigned long long>(HashPixels(back)));
      }
    } catch (CException&) {
      fatal = true;
    }
    PrintNewBoxes(shown);
    try {
      manager.Shutdown();
    } catch (CException&) {
      fatal = true;
    }
  } catch (CException&) {
    fatal = true;
  }
  SetControlEventObserver(nullptr);
  PrintNewBoxes(shown);
  try {
    ProgramRegistry::Instance().Shutdown();
  } catch (CException&) {
    fatal = true;
  }
  return fatal ? 1 : 0;
}

// The usage followed by the input file's format.
const std::string kHelp = std::string(kUsage) + "\n" + InputScriptHelp();

const DevCommandRegistrar kRegistrar({"screen", "run a UI script on a game screen, headless, and print its frames' hashes",
                                      kHelp.c_str(), RunScreen});

}  // namespace
