// sorvane-dev stage: runs a script in a sub-stage on the headless stage
// (800 x 600, virtual clock), prints every label started and every box
// shown, then the decor tree, and can write the picture.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Path.h"
#include "decor/Control.h"
#include "decor/HeadlessStage.h"
#include "decor/InputScript.h"
#include "decor/InputServices.h"
#include "decor/SubStage.h"
#include "decors/DecorCreateCommands.h"
#include "render3d/Commands3D.h"
#include "graphics/ImageFormats.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "script/vm/ScriptCache.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Builds a HeadlessStage, adds a TracingSubStage that starts the script, and steps the stage frame
// by frame, printing new boxes and focus changes after each step. With an input file, StageInput
// connects the stage to the key filter and the focus objects, and the timed messages are delivered
// ahead of each frame. An exception from the engine sets a flag instead of ending the command, so
// the tree, the picture and the remaining boxes still come out where possible. The stage is
// destroyed before the program registry is shut down.
const char kUsage[] =
    "usage: sorvane-dev stage <base-folder> <script> [--begin <label>] [--frames N]\n"
    "                         [--frame-ms M] [--png <out.png>] [--input <file>]\n"
    "\n"
    "Runs <script> (relative to <base-folder>; a loose script is packed first,\n"
    "see sorvane-dev compile --help) in a sub-stage on the headless stage, an\n"
    "800x600 screen on the virtual clock, for N frames (default 60) of M ms\n"
    "(default 17). The script starts at <label> (default Main).\n"
    "\n"
    "Prints \"label <name>\" for every label the sub-stage starts and \"box\n"
    "<caption>|<text>\" for every box shown (line ends written as \\n), in\n"
    "order, then one line per decor of the stage's tree:\n"
    "  <path> type=<id> pos=<x>,<y> opacity=<o> visible=<0|1> depth=<d> ops=<kinds>\n"
    "where kinds lists the decor's own running operations (move, zoom,\n"
    "opacity, rotate, effect, tempo) or \"-\". --png writes the picture.\n"
    "\n"
    "--input plays the timed input of <file> (format below) into the stage: the\n"
    "key filter, a focus handler and control groups serve it as a screen's do.\n"
    "Each control event prints as \"event <path> <name>\" (with \" <param>=<value>\"\n"
    "for the slider's notices) and each change of the keyboard focus as \"focus\n"
    "<path>\" (\"focus -\" when none has it), in order with the labels.\n"
    "\n"
    "Every Yes/No box is answered No, so a script that never yields ends the run\n"
    "at its InfiniteLoop box.\n"
    "\n"
    "Exit code: 0 ran, 1 a fatal report, an unwritable picture or an unreadable\n"
    "input file, 2 usage error.\n";

// A sub-stage that tells which labels it starts.
class TracingSubStage : public SubStage {
 public:
  using SubStage::SubStage;
  // The line is printed before the base class acts, so it stands ahead of whatever the label's
  // start prints.
  void StartLabel(const CommandValue& message) override {
    std::printf("label %s\n", platform::Cp932ToUtf8(message.Name()).c_str());
    SubStage::StartLabel(message);
  }
  // A call into another script prints its label in the same form; the script's own name is not
  // shown.
  void FarCall(const Path& script, const CommandValue& message) override {
    std::printf("label %s\n", platform::Cp932ToUtf8(message.Name()).c_str());
    SubStage::FarCall(script, message);
  }
};

// %g keeps six significant digits and drops trailing zeros, so 100.0 prints as 100 and 12.50 as
// 12.5, while 1234567 becomes 1.23457e+06.
std::string Number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// Operations sit in slots that only a Node has, so a decor of another kind gives "-", the same as
// a Node with nothing running.
std::string OperationKinds(Decor& d) {
  auto* node = dynamic_cast<Node*>(&d);
  if (node == nullptr) return "-";
  static const std::pair<int32_t, const char*> kSlots[] = {
      {kFamilyMover, "move"},     {kFamilyZoom, "zoom"},     {kFamilyOpacity, "opacity"},
      {kFamilyRotation, "rotate"}, {kFamilyEffect, "effect"}, {kFamilyTempo, "tempo"},
  };
  std::string out;
  // The names follow the table's order, not the order in which the operations began, so a decor
  // that fades and moves always gives "move,opacity".
  for (const auto& [family, name] : kSlots) {
    if (node->GetSlot(family) == nullptr) continue;
    if (!out.empty()) out += ",";
    out += name;
  }
  return out.empty() ? "-" : out;
}

// Prints a decor's children, each followed at once by its own subtree, and never the decor it is
// called with. From the root with an empty path, the first level prints as "stage" and a child "a"
// below it as "stage/a".
void PrintTree(Decor& d, const std::string& path) {
  for (const auto& [name, child] : d.ChildrenByName()) {
    const std::string p = path.empty() ? name : path + "/" + name;
    // The zeros are what gets printed if a decor leaves one of these values unset.
    double x = 0, y = 0, opacity = 0;
    child->GetPosition(x, y);
    child->GetOpacity(&opacity);
    std::printf("%s type=%d pos=%s,%s opacity=%s visible=%d depth=%d ops=%s\n", platform::Cp932ToUtf8(p).c_str(),
                child->GetTypeId(), Number(x).c_str(), Number(y).c_str(), Number(opacity).c_str(),
                child->IsVisible() ? 1 : 0, child->GetDepth(), OperationKinds(*child).c_str());
    PrintTree(*child, p);
  }
}

// What a screen gives its controls: the key filter, the focus handler and
// the control groups; prints the controls' events and the focus changes.
class StageInput {
 public:
  // Runs on exceptions as well, so the observer never outlasts the run. Clearing it does no harm
  // when Install was not called.
  ~StageInput() { SetControlEventObserver(nullptr); }
  // The stage gets the addresses of members of this object, and the sender below holds a reference
  // to the stage. This object therefore must not move once installed, and the filter must not send
  // after the stage is gone.
  void Install(HeadlessStage& stage) {
    stage.SetFocusServices(&keys_, &groups_);
    keys_.Attach(&stage.Listeners());
    // What the filter sends goes back through the stage's own listeners, so its messages take the
    // same way as delivered input.
    filter_.SetSender([&stage](WindowHandle w, uint32_t m, WParam wp, LParam lp) {
      return stage.Listeners().Dispatch(w, m, wp, lp);
    });
    filter_.Install(&stage.Listeners());
    installed_ = true;
    SetControlEventObserver([](Decor& control, const CommandValue& event) {
      std::string line = "event " + control.GetFullPath() + " " + event.Name();
      for (int i = 0; i < event.ParamCount(); ++i) {
        const NamedItem* item = event.ParamAt(i);
        line += " " + item->Name() + "=" + item->Value().ToString();
      }
      std::printf("%s\n", platform::Cp932ToUtf8(line).c_str());
    });
  }
  // Prints only when the path differs from the last one printed. Comparing a stored path instead
  // of a stored pointer means that a control destroyed since the last call is never touched.
  // Without an input file nothing is installed and no focus line appears.
  void PrintFocus() {
    if (!installed_) return;
    FocusTarget* now = keys_.GetFocused();
    const std::string path = now != nullptr ? now->GetPath() : std::string("-");
    if (path == last_) return;
    last_ = path;
    std::printf("focus %s\n", platform::Cp932ToUtf8(path).c_str());
  }

 private:
  FocusKeyHandler keys_;
  FocusManager groups_;
  KeyMessageFilter filter_;
  bool installed_ = false;
  // Starts as the sign for no focus, so a stage that begins without a focused control prints no
  // line.
  std::string last_ = "-";
};

int RunStage(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string begin = "Main";
  std::string png;
  std::string inputFile;
  int32_t frames = 60;
  int32_t frameMs = 17;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--begin" && hasValue) {
      begin = args[++i];
    } else if (a == "--frames" && hasValue) {
      // The index moves on inside the call, so args[i] in the message below is the rejected value,
      // not the option.
      if (!ParseCount(args[++i], frames)) {
        std::fprintf(stderr, "sorvane-dev stage: --frames needs a count, not '%s'\n", args[i].c_str());
        return 2;
      }
    } else if (a == "--frame-ms" && hasValue) {
      if (!ParseCount(args[++i], frameMs)) {
        std::fprintf(stderr, "sorvane-dev stage: --frame-ms needs milliseconds, not '%s'\n", args[i].c_str());
        return 2;
      }
    } else if (a == "--png" && hasValue) {
      png = args[++i];
    } else if (a == "--input" && hasValue) {
      inputFile = args[++i];
    } else if (!a.empty() && a[0] != '-') {
      positional.push_back(a);
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  // Both the base folder and the script are required here, and an empty label is refused instead
  // of falling back to Main.
  if (positional.size() != 2 || begin.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // The picture's path is taken from the current folder, before the base
  // folder changes.
  const std::string pngPath = png.empty() ? std::string() : platform::EnginePathFromNative(png);
  // The input file too (a native path, relative to the current folder).
  InputScript input;
  if (!inputFile.empty()) {
    std::string why;
    if (!input.Load(inputFile, &why)) {
      std::fprintf(stderr, "sorvane-dev stage: %s\n", why.c_str());
      return 1;
    }
  }
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  // Every Yes/No box answers No: a script that never yields ends the run
  // at its InfiniteLoop box, as the game ends at it.
  platform::SetYesNoAnswer(platform::BoxAnswer::No);
  // The scripts create and move decors as a game's do.
  InstallAllCommandHandlers();
  ScriptSetup setup;
  std::string error;
  // The base folder is a required argument, so it is always passed as given by the user.
  if (!setup.Prepare(positional[0], true, positional[1], error)) {
    std::fprintf(stderr, "sorvane-dev stage: %s\n", error.c_str());
    return 1;
  }
  const std::string& script = setup.Script();

  // Failures are noted in flags and not returned at once, so that the stage is taken down, the
  // last boxes are printed and the registry is shut down first.
  bool fatal = false;
  bool unwritable = false;
  // Carried from one PrintNewBoxes call to the next, so that each box is printed once.
  size_t shown = 0;
  try {
    // Declared before the stage: its decors leave them when it goes.
    StageInput services;
    HeadlessStage stage;
    if (!inputFile.empty()) services.Install(stage);
    // The inner try covers only the run. When a frame fails the stage still exists, and the tree
    // and picture below show how far the script came; the outer catch takes failures in building
    // the stage or in that output.
    try {
      // Handed to the stage by Add and not deleted here.
      auto* sub = new TracingSubStage(0, 0, 0, Path(script.c_str()), CommandValue(platform::Utf8ToCp932(begin)));
      stage.Add("stage", sub);
      // Adding the sub-stage may already show boxes or move the focus, so both are printed before
      // the first frame, and also when the count is 0.
      PrintNewBoxes(shown);
      services.PrintFocus();
      for (int32_t frame = 0; frame < frames; ++frame) {
        if (!inputFile.empty()) {
          // Takes the time elapsed before this frame. The focus is looked at after every message,
          // not just once per frame, so two focus changes in one delivery give two lines.
          input.DeliverUntil(stage.Elapsed(), [&stage, &services](uint32_t m, WParam w, LParam l) {
            const int32_t answer = stage.SendMessage(m, w, l);
            services.PrintFocus();
            return answer;
          });
        }
        stage.Frame(frameMs);
        services.PrintFocus();
        PrintNewBoxes(shown);
      }
    } catch (CException&) {
      fatal = true;
    }
    // Prints the boxes of a frame that was cut short, ahead of the tree.
    PrintNewBoxes(shown);
    PrintTree(stage.Root(), std::string());
    if (!pngPath.empty() && SavePng(&stage.BackBuffer(), Path(pngPath.c_str())) != 0) unwritable = true;
  } catch (CException&) {
    fatal = true;
  }
  // Stage and services are gone by now, so this catches boxes shown while they were taken down or
  // by a failure in the output above.
  PrintNewBoxes(shown);
  try {
    // Comes after the stage's scope has ended, so that no sub-stage is still running a script when
    // the registry shuts down. A failure here counts as fatal too.
    ProgramRegistry::Instance().Shutdown();
  } catch (CException&) {
    fatal = true;
  }
  // Reported last, after all cleanup. It gives the same exit code as a fatal run but adds its own
  // message.
  if (unwritable) {
    std::fprintf(stderr, "sorvane-dev stage: cannot write the picture %s\n", png.c_str());
    return 1;
  }
  return fatal ? 1 : 0;
}

// The usage followed by the input file's format.
const std::string kHelp = std::string(kUsage) + "\n" + InputScriptHelp();

// Takes a pointer into kHelp, which therefore has to be defined above it and keep its text for the
// life of the program.
const DevCommandRegistrar kRegistrar({"stage", "run a script in a sub-stage on the headless stage and print its tree",
                                      kHelp.c_str(), RunStage});

}  // namespace
