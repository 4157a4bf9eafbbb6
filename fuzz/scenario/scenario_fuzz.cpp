// Feeds text to the scenario compiler: half the inputs as raw bytes, half as
// sequences of the language's words chosen by the input bytes (commands,
// sub-command lines, keys, values, directives, labels, line ends), so that
// the handlers and their checks are reached. Every failure must be a
// report, and a program that compiles keeps its pages well formed.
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
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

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
    } else if (!open) {
      __builtin_trap();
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
