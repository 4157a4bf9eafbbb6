// Feeds text to the episode reader: half the inputs as raw bytes, half as
// sequences of the format's words chosen by the input bytes. What it reads
// is then bound as the runner binds scenes. Every failure must be a report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Error.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "game/episode/EpisodeParser.h"
#include "game/episode/SceneArgs.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/values/ExpressionEval.h"
#include "script/values/ScriptType.h"

namespace {

const char* const kWords[] = {
    "scene", "Main", "(",       ")",      "{",        "}",        "[",       "]",      ";",        ",",
    "=",     "#",    "base_path", "\"d\"", "\"\"",    "if",       "else",    "while",  "operate",  "end",
    "episode", "\"Ep\"", "QZR", "ADV_QZR", "ADV_MSG", "System",   "script",  "call",   "skip",     "accel",
    "auto_fade", "order", "scene", "$b",  "$n",       "true",     "false",   "1",      "+",        "==",
    "@Go()", "\"a.txt\"", "/*", "*/",     "//",       "\r\n",     " ",       "名",     "!",        "`",
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SimpleScriptContext* variables = [] {
    platform::SetHeadless(true);
    auto* v = new SimpleScriptContext;
    v->Set("b", Variable(TypeSpec(TypeKind::Bool), MakeBoolValue(true)));
    v->Set("n", Variable(TypeSpec(TypeKind::Int), MakeIntValue(2)));
    return v;
  }();
  std::string text;
  const uint8_t mode = size > 0 ? data[0] : 0;
  if (mode & 1) {
    for (size_t i = 1; i < size; ++i) {
      text += kWords[data[i] % kWordCount];
      if (data[i] & 0x80) text += ' ';
    }
  } else if (size > 0) {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  OperatorTable symbols;
  symbols.RegisterDefaults();
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(symbols);
  ScriptEnvironment env(variables, nullptr);
  EpisodeParser parser(env, nullptr, "Fuzz\\");
  EpisodeElementList list;
  try {
    parser.ParseFile(scanner, list);
  } catch (const CException&) {
    // Every fault ends in a report and its exception.
    list.clear();
  }
  for (const auto& e : list) {
    if (e->Kind() != kEpisodeScene) continue;
    SceneArgs args;
    try {
      BindSceneArgs(static_cast<const SceneElement&>(*e).Args(), env, parser.BasePath(), args);
    } catch (const CException&) {
    }
  }
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  return 0;
}
