// Everything a script writes to make its thread wait: the statements wait
// and WaitKey, the commands WaitDecor, WaitSound and Wait, and the ready
// block, which brackets decor-creating statements between two host
// notifications.

#include "core/TextScanner.h"
#include "script/values/ExprNodes.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/WaitNodes.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "script/vm/compiler/Statements.h"
#include "sound/SoundChannel.h"

namespace {

[[noreturn]] void Syntax(int line) { ReportCompilerSyntaxError(kSourceCompilerWaits, line); }

}  // namespace

namespace {

struct NamedCode {
  const char* name;
  int32_t code;
};

// The code of a name in a table (exact, case-sensitive); 0 when absent.
template <size_t N>
int32_t CodeOf(const NamedCode (&table)[N], const std::string& name) {
  for (const NamedCode& entry : table) {
    if (name == entry.name) return entry.code;
  }
  return 0;
}

}  // namespace

int32_t DecorWaitActionCode(const std::string& name) {
  static const NamedCode kActions[] = {
      {"All", kOperationAny},       {"Move", kOperationMove},      {"Zoom", kOperationZoom},
      {"Rotate", kOperationRotate}, {"Opaque", kOperationOpacity}, {"Effect", kOperationEffect},
      {"Tempo", kOperationTempo},
  };
  return CodeOf(kActions, name);
}

int32_t SoundWaitActionCode(const std::string& name) {
  static const NamedCode kActions[] = {
      {"All", kSoundActionAny}, {"Play", kSoundActionPlaying},        {"Volume", kSoundActionVolume},
      {"Pan", kSoundActionPan}, {"Frequency", kSoundActionFrequency},
  };
  return CodeOf(kActions, name);
}

// wait <int expression>; a constant becomes a fixed wait, anything else is
// evaluated each time the statement runs.
void CompileWaitStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  Expression time;
  c.ParseExpression(scanner, time);
  if (!time.type.IsPlain(TypeKind::Int)) Syntax(61);
  c.ExpectSemicolon(scanner);
  if (time.IsConstant()) {
    Variant value;
    c.EvaluateConstant(value, time);
    // A negative time can never be waited; it would end the program when
    // reached.
    if (value.Kind() != TypeKind::Int || value.IntValue() < 0) Syntax(68);
    block.AppendInstruction(new WaitNode(value.IntValue()));
  } else {
    block.AppendInstruction(new WaitExprNode(time));
  }
}

// WaitKey(limit = ...): the string "Infinite" (the default) or an int. A
// limit that is not constant must be an int and is evaluated when the wait
// begins.
void CompileWaitKeyStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  CallArgs args;
  c.ParseArgumentList(scanner, "WaitKey", args);
  c.ExpectSemicolon(scanner);
  const NamedArg* given = nullptr;
  bool unknown = false;
  for (int i = 0; i < args.ParamCount(); ++i) {
    if (args.ParamAt(i)->Name() != "limit") unknown = true;
    else given = args.ParamAt(i);
  }
  if (unknown) {
    // A name the statement does not take is refused by the parameter
    // reader, with its boxes, like any other statement's or command's.
    Variant limit;
    c.ParseNamedParams(args, {Param<kParamAny>("limit", limit)});
    Syntax(93);
  }
  WaitKeyNode* node = nullptr;
  if (given != nullptr && !given->Expression()->IsConstant()) {
    if (!given->Expression()->type.IsPlain(TypeKind::Int)) Syntax(97);
    node = new WaitKeyNode(*given->Expression());
  } else {
    Variant limit = MakeStringValue("Infinite");
    c.ParseNamedParams(args, {Param<kParamAny>("limit", limit)});
    if (limit.Type().IsPlain(TypeKind::String) && limit.Text() == "Infinite") {
      node = new WaitKeyNode(-1);
    } else if (limit.Type().IsPlain(TypeKind::Int)) {
      node = new WaitKeyNode(limit.IntValue());
    } else {
      Syntax(107);
    }
  }
  c.CloseStatementMarker(block);
  block.AppendInstruction(node);
  c.OpenStatementMarker(block);
}

// ready(time = ...) { ... }: the block compiles as a constructor body (it
// may create decors, it may not wait), and neither break nor continue can
// leave it.
void CompileReadyStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  CallArgs args;
  c.ParseArgumentList(scanner, "ready", args);
  Expression time;
  c.ParseNamedExpressions(args, {NamedExpression{"time", &time}});
  if (time.Root() == nullptr) time = Expression(TypeSpec(TypeKind::Int), new ConstantExpr(MakeIntValue(0)));
  if (!time.type.IsPlain(TypeKind::Int)) Syntax(124);
  c.CloseStatementMarker(block);
  block.AppendInstruction(new ReadyBeginNode(time));
  {
    const int keptMode = c.Mode();
    const int keptLoops = c.LoopDepth();
    c.LoopDepth() = 0;
    c.SetMode(kModeConstructor);
    c.CompileBlock(scanner, block);
    c.SetMode(keptMode);
    c.LoopDepth() = keptLoops;
  }
  block.AppendInstruction(new ReadyEndNode);
  ScriptCompiler::CheckUnitSize(block);
  c.OpenStatementMarker(block);
}

namespace {

// WaitDecor and WaitSound: a target list ("to", of its own code) and an
// action name mapped by the command's table.
template <int TargetCode, typename Node>
void CompileTargetWait(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block,
                       int32_t (*actionCode)(const std::string&)) {
  std::string to = "*";
  std::string action = "All";
  c.ParseNamedParams(call, {Param<TargetCode>("to", to), Param<kParamString>("action", action)});
  const int32_t code = actionCode(action);
  if (code == 0) Syntax(152);
  if (!c.CheckOnly()) block.AppendInstruction(new Node(to, code));
}

}  // namespace

void CompileWaitDecorCommand(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  CompileTargetWait<kParamTargetPaths, WaitDecorNode>(c, call, block, DecorWaitActionCode);
}

void CompileWaitSoundCommand(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  CompileTargetWait<kParamSoundPatterns, WaitSoundNode>(c, call, block, SoundWaitActionCode);
}

void CompileWaitCommand(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  int32_t time = 0;
  std::string decor;
  std::string decorAction = "All";
  std::string sound;
  std::string soundAction = "All";
  c.ParseNamedParams(call, {Param<kParamInt>("time", time), Param<kParamTargetPaths>("decor", decor),
                            Param<kParamString>("decor_action", decorAction),
                            Param<kParamSoundPatterns>("sound", sound),
                            Param<kParamString>("sound_action", soundAction)});
  const int32_t decorCode = DecorWaitActionCode(decorAction);
  if (decorCode == 0) Syntax(177);
  const int32_t soundCode = SoundWaitActionCode(soundAction);
  if (soundCode == 0) Syntax(179);
  if (c.CheckOnly()) return;
  auto* node = new WaitTimeNode;
  if (time != 0) node->SetTime(time);
  if (!decor.empty()) node->SetDecorCondition(decor, decorCode);
  if (!sound.empty()) node->SetSoundCondition(sound, soundCode);
  block.AppendInstruction(node);
}
