// sorvane-dev screen: runs one UI script on a game screen (a state screen
// under a scene manager, headless, on the virtual clock) and prints its
// boxes, the orders it sends its screen, its controls' events, the changes
// of its thread's state and, where the input file asks, the picture's hash.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Path.h"
#include "decor/Control.h"
#include "decor/InputScript.h"
#include "gamedata/base/StateScreen.h"
#include "gamedata/base/SystemFunctions.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "script/vm/ScriptServices.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Turns the arguments into a script path, a start block, timed input and a frame count, then lets
// RunHeadless drive a ToolScreen built for that script. The lines printed here come from the
// screen's OnEvent for orders, from a control observer for events, and from a callback given to
// RunHeadless for thread states and the tree. Whatever is named from the current folder, the input
// file and the picture, is settled before ScriptSetup prepares the base folder. The registrar at
// the end makes RunScreen known as a command while static objects are being built.
const char kUsage[] =
    "usage: sorvane-dev screen [--base <folder>] <script> [block] [--input <file>]\n"
    "                          [--frames N] [--frame-ms M] [--png <out.png>] [--tree]\n"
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
    "  hash <ms> <hex> [<name>]      the FNV-1a hash of the picture (see below)\n"
    "  close <ms>                    the screen asked the game to close (the run\n"
    "                                ends there)\n"
    "\n"
    "--png writes the picture of the last frame. --tree prints, after the last\n"
    "frame, one line per decor of the stage:\n"
    "  tree <path> type=<id> pos=<x>,<y> size=<w>x<h> visible=<0|1> opacity=<o>\n"
    "\n"
    "--input plays the timed input of <file> (format below) into the screen\n"
    "through the scene manager's key filter, before the first frame that starts\n"
    "at or after each event's time. The file may also hold lines\n"
    "  <ms> hash [name]\n"
    "each of which prints the hash of the picture drawn by the first frame that\n"
    "ends at or after <ms>, followed by the name when the line has one.\n"
    "\n"
    "Every Yes/No box is answered No, so a script that never waits ends the run\n"
    "at its InfiniteLoop box.\n"
    "\n"
    "Exit code: 0 ran, 1 a fatal report, a script that does not compile or an\n"
    "unreadable input file, 2 usage error.\n";

// Each parameter brings its own leading space, so the result can be appended straight to a name:
// x=3 and y=4 give " x=3 y=4", and a value without parameters gives an empty string. The text
// stays in CP932; PrintLine converts it.
std::string ParamText(const CommandValue& value) {
  std::string line;
  for (int i = 0; i < value.ParamCount(); ++i) {
    const NamedItem* item = value.ParamAt(i);
    line += " " + item->Name() + "=" + item->Value().ToString();
  }
  return line;
}

// Callers join the whole line in CP932 and it is converted once here, so a piece already in UTF-8
// must not be mixed in.
void PrintLine(const std::string& cp932) { std::printf("%s\n", platform::Cp932ToUtf8(cp932).c_str()); }

// The screen the tool runs: prints the script's orders.
// Its script knows the game's system functions (GetConfig_ and the rest)
// besides the screen functions, as a game screen's script does.
class ToolScreen : public StateScreen {
 public:
  using StateScreen::StateScreen;
  // The order ends here: it is printed and not passed on to StateScreen, so nothing in this tool
  // acts on it.
  void OnEvent(const CommandValue& order) override { PrintLine("order " + order.Name() + ParamText(order)); }

  // This and the three overrides below ask the system functions first and the base class second.
  // The order has to stay the same in all four, or a name known to both would be checked as one
  // function and called as the other.
  bool HasScreenFunction(NameRef name) override {
    return SystemFunctionRegistry().Has(name) || StateScreen::HasScreenFunction(name);
  }
  TypeSpec& CheckScreenFunction(TypeSpec& result, const std::string& name,
                                const std::vector<TypeSpec>& argTypes) override {
    FunctionMap& system = SystemFunctionRegistry();
    if (system.Has(name)) return system.Check(result, name, argTypes, nullptr);
    return StateScreen::CheckScreenFunction(result, name, argTypes);
  }
  // The return value tells whether the name was found, and the flag itself travels in out, so a
  // function whose flag is false still returns true here.
  bool GetScreenFunctionFlag(const std::string& name, bool& out) override {
    if (SystemFunctionRegistry().HasSideEffect(name, out)) return true;
    return StateScreen::GetScreenFunctionFlag(name, out);
  }
  // The screen passes itself to Invoke, so a system function is run on behalf of this screen.
  Variant& CallScreenFunction(Variant& result, const CallRecord& call) override {
    FunctionMap& system = SystemFunctionRegistry();
    if (system.Has(call.Id())) return system.Invoke(result, this, call);
    return StateScreen::CallScreenFunction(result, call);
  }
};

// The order of the tests decides the word when several hold: a halted thread is "halted" whatever
// else is set, and a thread with a current wait is "waiting" even if IsWaiting is also true.
// "sleeping" is thus left for a waiting thread with no wait object.
const char* ThreadState(ScriptScreen& screen) {
  if (screen.Thread().IsHalted()) return "halted";
  if (screen.CurrentWait() != nullptr) return "waiting";
  if (screen.Thread().IsWaiting()) return "sleeping";
  return "running";
}

int RunScreen(const std::vector<std::string>& args) {
  std::string baseFolder = ".";
  bool baseGiven = false;
  std::vector<std::string> positional;
  std::string inputFile;
  std::string png;
  bool tree = false;
  // A negative count means that --frames was not given; the real default needs the input file's
  // last time and is worked out further down.
  int32_t frames = -1;
  int32_t frameMs = 17;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but stands last fails its own test, falls through to the final
    // branch because of its dash, and ends in the usage text.
    const bool hasValue = i + 1 < args.size();
    if (a == "--base" && hasValue) {
      baseFolder = args[++i];
      baseGiven = true;
    } else if (a == "--input" && hasValue) {
      inputFile = args[++i];
    } else if (a == "--png" && hasValue) {
      png = args[++i];
    } else if (a == "--tree") {
      tree = true;
    } else if (const int frameOption = ParseFrameOption(args, i, "screen", frames, frameMs)) {
      // A nonzero result means the argument was taken as a frame option. Of these, 2 stops with
      // the usage exit code and the others go on to the next argument.
      if (frameOption == 2) return 2;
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
  TimedInputFile timed;
  if (!inputFile.empty()) {
    std::string why;
    if (!ReadTimedInput(inputFile, timed, why)) {
      std::fprintf(stderr, "sorvane-dev screen: %s\n", why.c_str());
      return 1;
    }
  }
  const uint32_t lastTime = timed.lastTime;
  // With a last time of 2000 and 17 ms frames, 2000 / 17 gives 117, plus one makes 118 frames,
  // which end at 2006 ms. A last time of 500 needs just 30, so the minimum of 60 applies. A count
  // given by the user is left as it is.
  if (frames < 0) {
    // Enough frames to reach the last time of the input file.
    const int32_t needed = inputFile.empty() ? 0 : static_cast<int32_t>(lastTime / static_cast<uint32_t>(frameMs)) + 1;
    frames = needed > 60 ? needed : 60;
  }

  // Named from the current folder, before the base folder changes.
  const std::string pngPath = png.empty() ? std::string() : platform::EnginePathFromNative(png);
  // The headless mode, the empty box record and the No answer are set before the script is
  // prepared, so they already hold for boxes raised while it is being compiled or started.
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(platform::BoxAnswer::No);
  InstallAllCommandHandlers();
  ScriptSetup setup;
  std::string error;
  // baseGiven lets Prepare tell a "." typed by the user from the default one. From here on the
  // script is named by setup.Script(), not by the argument.
  if (!setup.Prepare(baseFolder, baseGiven, positional[0], error)) {
    std::fprintf(stderr, "sorvane-dev screen: %s\n", error.c_str());
    return 1;
  }

  // Set before the screen is built, so that events raised while the script starts are printed too.
  // The observer captures nothing and so depends on no local variable.
  SetControlEventObserver([](Decor& control, const CommandValue& event) {
    PrintLine("event " + control.GetFullPath() + " " + event.Name() + ParamText(event));
  });
  // The pointer goes to RunHeadless and is neither deleted nor used here after that call; the
  // callback reads it during the run. The block name arrives as UTF-8 and is converted to the
  // scripts' CP932.
  auto* screen = new ToolScreen(Path(setup.Script().c_str()), CommandValue(platform::Utf8ToCp932(block)));
  // ThreadState never returns an empty string, so the first report always prints a state.
  std::string state;
  bool written = true;
  int32_t reports = 0;  // the start, then one after each frame
  const bool ran = RunHeadless(
      screen, timed, frames, frameMs,
      [&](SceneManager&) {
        // The count starts at 0 for the report at the start, so it equals frames at the report
        // after the last frame: with 60 frames that is the 61st call. With 0 frames the start
        // report itself prints the tree.
        if (tree && reports++ == frames) PrintDecorTree(screen->Stage(), "");
        const std::string now = ThreadState(*screen);
        if (now == state) return;
        state = now;
        std::printf("thread %s\n", now.c_str());
      },
      pngPath, &written);
  // Removed before either result is checked, so each way out below leaves no observer behind.
  SetControlEventObserver(nullptr);
  // written starts as true, so a run without --png does not end here. A picture that could not be
  // written gives 1 even if the script itself ran.
  if (!written) {
    std::fprintf(stderr, "sorvane-dev screen: cannot write the picture %s\n", png.c_str());
    return 1;
  }
  return ran ? 0 : 1;
}

// The usage followed by the input file's format.
const std::string kHelp = std::string(kUsage) + "\n" + InputScriptHelp();

// kHelp must be defined above this object: statics of one source file are built in order, and the
// registrar takes a pointer into the string's buffer.
const DevCommandRegistrar kRegistrar({"screen", "run a UI script on a game screen, headless, and print its frames' hashes",
                                      kHelp.c_str(), RunScreen});

}  // namespace
