// Feeds text to the script compiler: half the inputs as raw bytes, half as
// sequences of the language's words chosen by the input bytes, so that deep
// and odd but well-tokenised programs are reached. The compiler's own
// statements are all there; a few command handlers are installed so that
// parameters by type code and deferred commands are compiled too. Every
// failure must be a report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Error.h"
#include "core/TextScanner.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

const char* const kWords[] = {
    "motion", "unpass", "class", "struct", "function", "method", "int",  "float",  "string", "bool",
    "map",    "list",   "vector", "set",   "variant", "void",    "command", "percent", "color", "S",
    "C",      "M",      "F",      "x",     "y",       "$",       "(",    ")",      "{",      "}",
    "<",      ">",      "[",      "]",     ",",       ";",       "=",    ":",      "#",      "include",
    "embed",  "version", "base_instruction", "base_path", "define", "\"Main.txt\"", "\"a\"", "1", "01", "2.5",
    "50%",    "+",      "*",      "true",  "return",  "if",      "Draw", "Move",   "to",     "ease",
    "\"Linear\"", "blend", "\"Dodge\"", "name", "\"a*\"", "wait", "call", "while", "\r\n", " ",
    "/*",     "*/",     "//",     "\"",    "表",      "operate", "$x",   "Trace",  "time",   "channel",
    "for",    "do",     "switch", "case",  "default", "break",   "continue", "select", "ready", "pass",
    "label",  "far_call", "quit", "finish", "WaitKey", "WaitDecor", "WaitSound", "Wait", "limit", "else",
    "\"Infinite\"", "$i", "++", "==",    "-1",      "action",  "\"All\"", "decor_action", "false", "Sub",
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

void DrawHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  c.ParseNamedParams(call, {});
  if (!c.CheckOnly()) block.AppendInstruction(new DrawNode);
}

void MoveHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  std::string to, name, channel;
  int32_t x = 0, blend = 1;
  float time = 0;
  EasingFunction ease = EaseLinear;
  c.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("x", x),
                            Param<kParamFloat>("time", time), Param<kParamEasing>("ease", ease),
                            Param<kParamBlend>("blend", blend), Param<kParamObjectName>("name", name),
                            Param<kParamSoundChannel>("channel", channel)});
  if (!c.CheckOnly()) block.AppendTargetOperation(to, new DrawNode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    platform::SetHeadless(true);
    InstallCommandHandlers({{"Draw", DrawHandler}, {"Move", MoveHandler}, {"Trace", DrawHandler}});
    return true;
  }();
  (void)once;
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
    ScriptCompiler compiler(nullptr, nullptr, (size & 2) != 0 ? 100 : 500);
    compiler.CompileSource(text, Path("Fuzz\\Main.txt"), &module, (size & 4) != 0);
  } catch (const CException&) {
    // Every fault ends in a report and its exception.
  }
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  return 0;
}
