/*
 * Compiles the flow commands of a scenario line into nodes of the script function being built. A
 * handler binds the command's keys to locals that already hold the defaults, checks or compiles
 * what it was given, and only then appends to the unit. Commands that move the story elsewhere
 * close the current page first and open a new one after their node, so that the node stands
 * between two pages; the others add to the page around them. Labels stay plain strings in the
 * nodes.
 */
#include "scenario/commands/ScenarioFlowCommands.h"

#include "core/CrlfScanner.h"
#include "graphics/effects/WipeRenderer.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParameters.h"
#include "scenario/ScenarioParseContext.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"

namespace {

using namespace handler_line;

// The whole text as one expression over the context's variables; a text
// that is no expression is an "Internal Error" at the line given.
Expression CompileWholeExpression(ScenarioParseContext& context, const std::string& text, int line) {
  // Names in the text resolve through the scope the scenario context supplies, so that if and
  // operate see the same variables.
  ScriptEnvironment environment(context.ExpressionScope(), nullptr);
  Expression expression;
  environment.CompileExpressionText(expression, text, true);
  // A missing root is the only sign of failure tested here, so it must be looked at before the
  // expression goes into a node.
  if (expression.Root() == nullptr) ScenarioInternalError(kSourceScenarioHandlers, line);
  return expression;
}

// Shared body of the three screen orders, which differ only in the word put into the node. Binding
// with an empty key list shows that an order takes no parameters of its own. The page is left
// open.
void AppendOrder(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit,
                 const char* order) {
  BindCommandParameters(context, command, {});
  unit.AppendInstruction(new SystemOrderNode(CommandValue(order)));
}

}  // namespace

void ScenarioJump(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string to;
  BindCommandParameters(context, command, {Key<kScenarioString>("to", to)});
  // The label is looked up when the jump runs.
  context.EndPage(unit);
  // Must come after EndPage and before BeginPage: the jump closes off the old page, and whatever
  // follows the command starts in a fresh one.
  unit.AppendInstruction(new LabelJumpNode(to));
  context.BeginPage(unit);
}

// Both label names go into one branch node together with the compiled condition, so the choice
// between them is made at run time. The names are not compared with any label here.
void ScenarioIf(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                ScriptFunction& unit) {
  std::string exp, whenTrue, whenFalse;
  BindCommandParameters(context, command, {Key<kScenarioString>("exp", exp), Key<kScenarioString>("true", whenTrue),
                                           Key<kScenarioString>("false", whenFalse)});
  // Compiled before the scanner moves on and before the page is closed, so a bad expression is
  // reported with the unit still untouched.
  Expression condition = CompileWholeExpression(context, exp, kIfExpression);
  // Steps past the command's own line, since a block command is handed the scanner and must leave
  // it at the text that follows.
  scanner.NextLine();
  context.EndPage(unit);
  unit.AppendInstruction(new LabelBranchNode(condition, whenTrue, whenFalse));
  context.BeginPage(unit);
}

void ScenarioFinish(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  BindCommandParameters(context, command, {});
  context.EndPage(unit);
  // Anything written after the command still gets a page of its own, reachable for instance
  // through a label.
  unit.AppendInstruction(new FinishNode());
  context.BeginPage(unit);
}

void ScenarioOperate(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string exp;
  BindCommandParameters(context, command, {Key<kScenarioString>("exp", exp)});
  // No page marker: the line belongs to the page around it.
  unit.AppendInstruction(new OperateNode(CompileWholeExpression(context, exp, kOperateExpression)));
}

// Without "at" the call goes to "Main". The page stays open around the call, unlike the one around
// an included scenario.
void ScenarioQzr(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  Path script;
  CommandValue at("Main");
  BindCommandParameters(context, command, {Key<kScenarioFile>("script", script), Key<kScenarioCommand>("at", at)});
  // The object script is read when the call runs, not now.
  unit.AppendInstruction(new FarCallNode(CallArgs(at), script));
}

void ScenarioFarCall(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  Path script;
  BindCommandParameters(context, command, {Key<kScenarioFile>("script", script)});
  // The other file is compiled here, with this compile's counters and base
  // folders; a file already being compiled is refused as an include is.
  context.EndPage(unit);
  // The same unit is passed on, with its page already closed, so the other file begins outside any
  // page of this one.
  context.IncludeFile(script, unit);
  context.BeginPage(unit);
}

// Binds both keys but appends no node, so the command leaves nothing in the compiled scenario.
void ScenarioTrace(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  (void)unit;
  std::string text, sound = "None";
  BindCommandParameters(context, command, {Key<kScenarioString>("text", text), Key<kScenarioString>("sound", sound)});
}

void ScenarioDisableControl(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  AppendOrder(context, command, unit, "DisableControl");
}

void ScenarioEnableControl(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  AppendOrder(context, command, unit, "EnableControl");
}

void ScenarioBreakShortSkip(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  AppendOrder(context, command, unit, "BreakShortSkip");
}

// Clears the stage behind a transition. Without parameters it is a linear "Fade" with a time of
// 200.
void ScenarioClear(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  std::string effect = "Fade";
  int32_t time = 200;
  EasingFunction step = EaseLinear;
  BindCommandParameters(context, command, {Key<kScenarioString>("effect", effect), Key<kScenarioInt>("time", time),
                                           Key<kScenarioEasing>("step", step)});
  // "Fade" is accepted by name before the wipe shapes are searched; any other effect must be the
  // name of a shape.
  if (effect != "Fade" && FindWipeShape(effect.c_str()) == nullptr) {
    ScenarioSyntaxError(kSourceScenarioHandlers, kClearEffect);
  }
  // Zero is allowed; -1 is refused.
  if (time < 0) ScenarioSyntaxError(kSourceScenarioHandlers, kClearTime);
  unit.AppendInstruction(new ClearNode());
  unit.AppendInstruction(new FlipBeginNode());
  // The clearing itself is instant and stands between flip begin and flip end. The effect, time
  // and easing the user chose go to the flip end alone, so the order of these nodes matters.
  unit.AppendInstruction(new ClearSpaceNode("Instant", 0, EaseLinear));
  unit.AppendInstruction(new FlipEndNode(effect, time, step));
}
