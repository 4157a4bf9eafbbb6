// Feeds text to the expression compiler: half the inputs as raw bytes, half
// as sequences of the language's tokens chosen by the input bytes, so that
// deep and odd but well-tokenised expressions are reached. What compiles is
// also evaluated (every failure must be an engine exception).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Error.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/Expression.h"
#include "script/values/ExpressionEval.h"
#include "script/values/ScriptEnvironment.h"

namespace {

const char* const kWords[] = {
    "1",     "0",      "2147483647", "4294967296", "07",     "1.5",    "50",     "%",      ".",     "+",
    "-",     "*",      "/",          "=",          "+=",     "-=",     "*=",     "/=",     "++",    "--",
    "==",    "!=",     "<",          ">",          "<=",     ">=",     "&&",     "||",     "!",     "?",
    ":",     "(",      ")",          "[",          "]",      "{",      "}",      ",",      "$",     "i",
    "f",     "v",      "b",          "c",          "p",      "@",      "Cmd",    "a",      "x",     "size",
    "Name",  "Param",  "abs",        "sin",        "random", "mod",    "Int",    "Float",  "String", "Text",
    "RGB",   "HSB",    "\"str\"",    "true",       "red",    "#",      "f00",    "ff000080", "'q'", ";",
    "/*",    "*/",     "//",         "\r\n",       " ",      "round",  "Percent", "at",    "push_back", "表",
    "\"",    "\t",     "ColorHue",   "fmod",       "0.0",    "srand",  "pi",     "Bool",   "Command", "Color",
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// Words whose evaluation can grow a value without bound through nesting.
bool MayGrowWithoutBound(const std::string& text) {
  for (const char* w : {"resize", "Replace", "Operate", "Add", "+=", "*="}) {
    if (text.find(w) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    platform::SetHeadless(true);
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

  SimpleScriptContext context;
  context.Set("i", Variable(TypeSpec(TypeKind::Int), MakeIntValue(3)));
  context.Set("f", Variable(TypeSpec(TypeKind::Float), MakeNumberValue(0.5)));
  context.Set("p", Variable(TypeSpec(TypeKind::Percent), MakePercentValue(10.0)));
  context.Set("b", Variable(TypeSpec(TypeKind::Bool), MakeBoolValue(true)));
  CommandValue cmd("Cmd");
  cmd.AddInt("a", 1);
  context.Set("c", Variable(TypeSpec(TypeKind::Command), MakeCommandValue(cmd)));
  Variant vector(TypeSpec::Container(TypeKind::Vector, TypeSpec(TypeKind::Int)));
  vector.Vector()->PushBack(MakeIntValue(1));
  context.Set("v", Variable(vector.Type(), vector));

  ScriptEnvironment env(&context, nullptr);
  try {
    Expression e;
    env.CompileExpressionText(e, text, false);
    if (e.Root() != nullptr) {
      e.Root()->ToString();
      e.Root()->HasSideEffect(env);
      if (!MayGrowWithoutBound(text)) {
        Variant value;
        env.Evaluate(value, e);
        if (value.Kind() != TypeKind::None && value.Kind() != TypeKind::Void) value.ToString();
      }
    }
  } catch (const CException&) {
    // Syntax errors, refused operands and run-time faults end here.
  }
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  return 0;
}
