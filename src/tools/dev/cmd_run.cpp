// sorvane-dev run: runs a motion of a script on the headless script host,
// frame by frame, and prints the globals, the boxes and the thread's state.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "commands/CommandHandlers.h"
#include "decors/DecorCreateCommands.h"
#include "text/TextCommands.h"
#include "render3d/Commands3D.h"
#include "core/Path.h"
#include "decor/InputScript.h"
#include "decor/InputServices.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "platform/WindowMessages.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptServices.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Plays a script motion without a window and reports what is left afterwards. Run parses the
// options, loads the timed input, prepares and compiles the script, then loops over the frames: it
// delivers the input due, updates the host and checks for a stop request. Input comes from two
// sources, the frame-numbered list that Deliver sends and the timed InputScript. Globals, boxes
// and the thread state are collected during the run and printed only after the host is destroyed
// and the program registry shut down.
const char kUsage[] =
    "usage: sorvane-dev run [--base <folder>] <script> <motion> <frames>\n"
    "                       [--key F:VK]... [--click F:X,Y]... [--input <file>]\n"
    "                       [--answer yes|no]\n"
    "\n"
    "Compiles <script> (relative to the base folder, default the current folder,\n"
    "or absolute) as a screen's script cache does (see sorvane-dev compile --help;\n"
    "a loose script's folder is packed first, other folders are read from their\n"
    "packs in the base folder), starts <motion> on the headless script host and\n"
    "runs <frames> frames of 17 ms each.\n"
    "\n"
    "  --key F:VK      before frame F (counted from 1) the key with virtual-key\n"
    "                  code VK is pressed (13 Enter, 32 Space, 37..40 arrows)\n"
    "  --click F:X,Y   before frame F the left button is pressed at X,Y of the\n"
    "                  800x600 picture\n"
    "  --input <file>  the timed input of <file> (format below) goes to the host\n"
    "                  through the key filter, before the first frame that\n"
    "                  starts at or after each event's time\n"
    "  --answer yes|no the answer of every Yes/No box (default no, so a fatal\n"
    "                  path ends the run as it ends the game)\n"
    "\n"
    "Prints each global of the script as \"name=<text form>\", then every box\n"
    "shown, in order, as \"caption|text\" (line ends written as \\n), then, when\n"
    "an exception of the script ended the run without a box (an index out of\n"
    "range, a division by zero), \"exception=<ExceptionClass>\" (e.g.\n"
    "OperateException), then \"thread=<state>\": running, sleeping (a timed\n"
    "wait), waiting (a blocking wait such as WaitKey or select) or halted (its\n"
    "motion ended or it was stopped). A script that ended the application\n"
    "(quit) prints \"quit\" and the run ends with that frame.\n"
    "\n"
    "Exit code: 0 ran, 1 a fatal report or an exception (compilation or run),\n"
    "2 usage error.\n";

// One --key or --click option. The click flag tells which fields count: x and y for a click, key
// otherwise; the unused ones stay zero.
struct Input {
  int frame;
  bool click;
  int32_t key;
  int32_t x, y;
};

// The whole text must be a decimal number from -2147483647 to 2147483647. On failure out keeps its
// old value.
bool ParseInt(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || value < -0x7FFFFFFFL || value > 0x7FFFFFFFL) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// "F:VK" or "F:X,Y".
bool ParseInput(const std::string& text, bool click, Input& out) {
  // The text before the colon is the frame, which must be 1 or more. With click set, "3:400,300"
  // gives frame 3, x 400 and y 300; without it, "3:13" gives frame 3 and key 13.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  int32_t frame = 0;
  if (!ParseInt(text.substr(0, colon), frame) || frame < 1) return false;
  out = Input{frame, click, 0, 0, 0};
  const std::string rest = text.substr(colon + 1);
  if (!click) return ParseInt(rest, out.key);
  const size_t comma = rest.find(',');
  return comma != std::string::npos && ParseInt(rest.substr(0, comma), out.x) &&
         ParseInt(rest.substr(comma + 1), out.y);
}

// Sends one input to the host at once; a click is a move, a press and a release in a row, with no
// frame between them.
void Deliver(HeadlessScriptHost& host, const Input& input) {
  namespace msg = platform::msg;
  if (input.click) {
    ScriptSystemServices& services = GetScriptSystemServices();
    // The shared cursor position is set before the messages go out, so code that reads it while
    // handling them finds the place of the click.
    services.cursorX = input.x;
    services.cursorY = input.y;
    // The point packs y into the high 16 bits and x into the low 16. For 400,300 that is
    // 0x012C0190. The masks keep a negative x from spilling into y.
    const LParam point = static_cast<LParam>((static_cast<uint32_t>(input.y & 0xFFFF) << 16) |
                                             static_cast<uint32_t>(input.x & 0xFFFF));
    host.SendMessage(msg::MouseMove, 0, point);
    host.SendMessage(msg::LButtonDown, platform::kMkLButton, point);
    host.SendMessage(msg::LButtonUp, 0, point);
  } else {
    host.SendMessage(msg::KeyFirstPress, static_cast<WParam>(input.key), 0);
  }
}

// The order of the tests decides the answer: a halted thread is reported as such whatever else
// holds, and a blocking wait is named ahead of a timed one.
const char* ThreadState(HeadlessScriptHost& host) {
  if (host.Thread().IsHalted()) return "halted";
  if (host.CurrentWait() != nullptr) return "waiting";
  if (host.Thread().IsWaiting()) return "sleeping";
  return "running";
}

int Run(const std::vector<std::string>& args) {
  std::string baseFolder = ".";
  bool baseGiven = false;
  std::vector<std::string> positional;
  std::vector<Input> inputs;
  platform::BoxAnswer answer = platform::BoxAnswer::No;
  std::string inputFile;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    Input input{};
    if (a == "--base" && i + 1 < args.size()) {
      baseFolder = args[++i];
      baseGiven = true;
    } else if ((a == "--key" || a == "--click") && i + 1 < args.size()) {
      // The reference a still names the option after i has moved on to its value, so the
      // comparison and the error message below use the option.
      if (!ParseInput(args[++i], a == "--click", input)) {
        std::fprintf(stderr, "sorvane-dev run: %s needs %s\n", a.c_str(), a == "--key" ? "F:VK" : "F:X,Y");
        return 2;
      }
      inputs.push_back(input);
    } else if (a == "--input" && i + 1 < args.size()) {
      inputFile = args[++i];
    } else if (a == "--answer" && i + 1 < args.size() && (args[i + 1] == "yes" || args[i + 1] == "no")) {
      answer = args[++i] == "yes" ? platform::BoxAnswer::Yes : platform::BoxAnswer::No;
    } else if (!a.empty() && a[0] != '-') {
      positional.push_back(a);
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  int32_t frames = 0;
  // Zero frames is allowed: the motion is started but the host is never updated.
  if (positional.size() != 3 || !ParseInt(positional[2], frames) || frames < 0) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const std::string motion = platform::Utf8ToCp932(positional[1]);
  InputScript timed;
  if (!inputFile.empty()) {
    std::string why;
    if (!timed.Load(inputFile, &why)) {
      std::fprintf(stderr, "sorvane-dev run: %s\n", why.c_str());
      return 1;
    }
  }

  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(answer);
  // The command handlers are installed before the script is prepared and compiled.
  InstallAllCommandHandlers();
  ScriptSetup setup;
  std::string error;
  if (!setup.Prepare(baseFolder, baseGiven, positional[0], error)) {
    std::fprintf(stderr, "sorvane-dev run: %s\n", error.c_str());
    return 1;
  }
  const std::string& script = setup.Script();

  bool fatal = false;
  bool quit = false;
  // An exception that no box reported (a fatal report has shown its box).
  std::string escaped;
  std::string escapedText;
  std::vector<std::string> globals;
  // This value stays when the script does not compile, since there is then no host to ask.
  std::string state = "halted";
  try {
    // The filter is declared before the host, which is given a pointer to it, so it is destroyed
    // after the host.
    KeyMessageFilter filter;
    HeadlessScriptHost host{Path(script)};
    filter.SetSender([&host](WindowHandle, uint32_t m, WParam w, LParam l) { return host.SendMessage(m, w, l); });
    host.AddMessageListener(&filter, 0);
    const InputScript::Sender send = [&host](uint32_t m, WParam w, LParam l) { return host.SendMessage(m, w, l); };
    try {
      host.Start(CommandValue(motion));
      for (int frame = 1; frame <= frames && !quit; ++frame) {
        // Inputs for the same frame are delivered in the order of the command line, ahead of the
        // timed input.
        for (const Input& input : inputs) {
          if (input.frame == frame) Deliver(host, input);
        }
        // The time passed is the start of the frame: 0 for frame 1, 17 for frame 2, 34 for frame
        // 3. An event at 20 ms therefore arrives before frame 3.
        timed.DeliverUntil(static_cast<uint32_t>((frame - 1) * 17), send);
        host.Update(17);
        // Read after the update, so the frame in which the script quits is completed and no
        // further frame starts.
        quit = GetScriptSystemServices().stopRequested;
      }
    } catch (CException_Internal&) {
      fatal = true;
    } catch (CException& e) {
      fatal = true;
      escaped = e.GetName();
      escapedText = e.Message();
    }
    // Placed after the inner handlers, so the globals are collected even when the run ended in an
    // exception. They are turned into text here because the host is gone when they are printed.
    for (const auto& [name, variable] : host.Globals().Items()) {
      globals.push_back(platform::Cp932ToUtf8(name + "=" + variable.Value().ToString()));
    }
    state = ThreadState(host);
  } catch (CException&) {
    fatal = true;  // the script did not compile
  }
  // Runs after the host is destroyed and before the boxes are printed, so a box recorded during
  // shutdown is still in the output. An exception here also makes the exit code 1.
  try {
    ProgramRegistry::Instance().Shutdown();
  } catch (CException&) {
    fatal = true;
  }

  for (const std::string& line : globals) std::printf("%s\n", line.c_str());
  for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
  if (!escaped.empty()) std::printf("exception=%s\n", escaped.c_str());
  // What the fault was and where, as the game's box shows it, for the author.
  if (!escapedText.empty()) std::fprintf(stderr, "%s\n", platform::Cp932ToUtf8(escapedText).c_str());
  std::printf("thread=%s\n", state.c_str());
  if (quit) std::printf("quit\n");
  return fatal ? 1 : 0;
}

// The usage followed by the input file's format.
const std::string kHelp = std::string(kUsage) + "\n" + InputScriptHelp();

// Takes a pointer into kHelp, so kHelp must be defined above it and live as long as the registrar.
const DevCommandRegistrar kRegistrar({"run", "run a motion of a script on the headless host", kHelp.c_str(), Run});

}  // namespace
