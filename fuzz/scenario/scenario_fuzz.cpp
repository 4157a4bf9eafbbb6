// Feeds text to the scenario compiler: half the inputs as raw bytes, half as
// sequences of the language's words chosen by the input bytes (commands,
// blocks, sub-command and case lines, keys, values, directives, labels, line
// ends), so that the handlers and their checks are reached. Every failure
// must be a report, and a program that compiles keeps its pages well formed
// and its select jumps inside the unit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Error.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "scenario/ScenarioDefinitions.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParseContext.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/WaitNodes.h"

namespace {

const char* const kWords[] = {
    "\r\n", " ", "@", "-", "*", "#", "\\", ",", "=", "\"", "//", "/*", "*/", "表", "ソ",
    "back", "char", "sprite", "reset", "move", "zoom", "rotate", "opaque", "depth", "delete", "wait",
    "wait_action", "request", "effect", "node", "color", "image", "frame", "outline", "window", "action",
    "flip", "message", "oselect", "call", "clear", "include", "base_path", "base_path_back", "label",
    "name", "obj", "x", "y", "z", "ox", "oy", "sx", "sy", "alpha", "angle", "tempo", "propagation",
    "hit", "time", "step", "rel", "at", "w", "h", "shape", "part", "outline_part", "outline_shape",
    "blend", "sampling", "source_x", "flip_h", "action", "\"a\"", "\"A\"", "\"bg1\"", "\"spr\"",
    "\"p.png\"", "\"Main.txt\"", "\"Fade\"", "\"CircleCenter\"", "\"Linear\"", "\"Left, Top\"", "\"All\"",
    "\"Center\"", "\"Intact\"", "\"Default\"", "\"L\"", "\"Rect\"", "\"Normal\"", "\"Nearest\"", "\"Move\"",
    "1", "-1", "0", "2.5", "50%", "#000000", "true", "false", "@Go(a=1)", "RGBA(1,2,3,4)", "\"\"",
    // Flow, sound, log, message, text, balloon and select.
    "jump", "if", "finish", "operate", "qzr", "far_call", "trace", "disable_control", "enable_control",
    "break_short_skip", "bgm", "se", "bgm_volume", "se_volume", "bgm_stop", "se_stop", "log_title", "log_text",
    "log_border", "message_back", "text", "balloon", "select", "case", "-case", "to", "exp", "true", "false",
    "script", "sound", "ch", "volume", "pan", "frequency", "loop", "id", "voice", "log_name", "face",
    "message_name", "image", "tail", "rim_shape", "rim_color", "body_color", "text", "\"1 + 1\"", "\"1+\"",
    "\"$x = 1\"", "\"Theme\"", "\"Door\"", "\"a.ogg\"", "\"A,A\"", "\"a.ogg,a.ogg\"", "\"None\"",
    "\"Auto\"", "\"Front\"", "\"Back\"", "\"TapSoft\"", "\"Ep1\"", "\"Night\"", "\"smile\"", "\"Sub.txt\"",
    "2147473648", "@Auto()", "100.5%", "\r\n\\\r\n", "\r\nline\r\n",
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// What stands between a page end and the next page begin: the changes of
// flow and the choice set-up and wait.
bool BetweenPages(const Instruction* in) {
  return dynamic_cast<const LabelJumpNode*>(in) != nullptr || dynamic_cast<const LabelBranchNode*>(in) != nullptr ||
         dynamic_cast<const FinishNode*>(in) != nullptr || dynamic_cast<const JumpNode*>(in) != nullptr ||
         dynamic_cast<const UiCallNode*>(in) != nullptr || dynamic_cast<const SelectItemNode*>(in) != nullptr ||
         dynamic_cast<const SelectNode*>(in) != nullptr;
}

// A compiled program starts with the page begin of page 0, ends with a page
// end, and alternates begins and ends of consecutive pages.
void CheckPages(const ProgramModule& module) {
  const ScriptFunction* unit = module.Globals().FindMotion("Main");
  if (unit == nullptr) __builtin_trap();
  bool open = false;
  uint32_t next = 0;
  for (int i = 0; i < unit->EntryCount(); ++i) {
    const Instruction* in = unit->EntryAt(i)->GetInstruction();
    if (auto* begin = dynamic_cast<const PageBeginNode*>(in)) {
      if (open || begin->Page() != next) __builtin_trap();
      open = true;
    } else if (auto* end = dynamic_cast<const PageEndNode*>(in)) {
      if (!open || end->Page() != next) __builtin_trap();
      open = false;
      ++next;
    } else if (!open && !BetweenPages(in)) {
      __builtin_trap();
    }
    // A select's jumps land inside the unit.
    if (auto* jump = dynamic_cast<const JumpNode*>(in)) {
      const int target = i + 1 + jump->Offset();
      if (!jump->IsRelative() || target <= i || target >= unit->EntryCount()) __builtin_trap();
    }
  }
  if (open || next == 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    platform::SetHeadless(true);
    return true;
  }();
  (void)once;
  static ScenarioDefinitionTable tables = [] {
    ScenarioDefinitionTable t;
    t.AddDefinition("bg1");
    t.AddDefinition("spr").yDefines.insert("Top");
    t.AddChar("A");
    t.AddCharDefinition("A", "Default").xDefines.insert("Left");
    t.AddFace("A", "smile");
    t.AddEpisode("Ep1");
    t.AddMessageBack("Night");
    t.AddMusic("Theme", Path("Fuzz\\a.ogg"));
    t.AddSound("Door", Path("Fuzz\\a.ogg"));
    return t;
  }();
  std::string text;
  if (size > 0 && (data[0] & 1)) {
    for (size_t i = 1; i < size; ++i) {
      text += kWords[data[i] % kWordCount];
      if (data[i] & 0x80) text += ' ';
    }
  } else {
    text.assign(reinterpret_cast<const char*>(data), size);
  }
  ProgramModule module;
  try {
    ScenarioParseContext context;
    context.SetDefinitions(&tables);
    context.CompileSource(text, Path("Fuzz\\Main.txt"), &module, nullptr, true);
    CheckPages(module);
  } catch (const CException&) {
    // Every fault ends in a report and its exception.
  }
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  return 0;
}
